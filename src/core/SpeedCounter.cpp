#include "core/SpeedCounter.h"

#include <atomic>
#include <string>

#include "core/ChangeQueue.h"
#include "core/SizeUtil.h"
#include "core/ViewState.h"

namespace {
std::atomic<int64_t> gUpload{0}, gDownload{0};
}  // namespace

namespace MyRefreshSpeedHandler {
void AddUpload(int64_t bytes) {
  if (bytes > 0) gUpload += bytes;
}
void AddDownload(int64_t bytes) {
  if (bytes > 0) gDownload += bytes;
}
void RefreshSpeed() {
  std::string up = MySize::getFileSizeStr(gUpload.exchange(0)) + "/s";
  std::string down = MySize::getFileSizeStr(gDownload.exchange(0)) + "/s";
  QueueFaceChange([up, down] {
    MainView().StatusPanels[spUploadSpeed].Text = up;
    MainView().StatusPanels[spDownloadSpeed].Text = down;
  });
}
int64_t PeekUpload() {
  return gUpload.load();
}
int64_t PeekDownload() {
  return gDownload.load();
}
}  // namespace MyRefreshSpeedHandler
