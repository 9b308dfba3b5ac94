/*
 * Keeps two running byte totals that transfers add to from any thread. On each refresh, each total
 * is sampled into its own time window under gWindowsLock, and the resulting rates are stored for
 * LastRates. The rates are then formatted into the two status-bar texts, which are queued as a
 * face change.
 */
#include "core/SpeedCounter.h"

#include <atomic>
#include <mutex>
#include <string>

#include "core/ChangeQueue.h"
#include "core/SizeUtil.h"
#include "core/ViewState.h"

int64_t TRateWindow::Sample(int64_t total, Clock::time_point t) {
  readings_.emplace_back(t, total);
  // Keep one reading at or before the window's start as its base.
  while (readings_.size() > 2 && readings_[1].first <= t - span_) readings_.pop_front();
  const auto& [from, base] = readings_.front();
  double seconds = std::chrono::duration<double>(t - from).count();
  if (readings_.size() < 2 || seconds <= 0) return 0;
  // Example: a total of 0 at 0 s and 3000 at 1.5 s gives 2000 bytes per second.
  return static_cast<int64_t>(static_cast<double>(total - base) / seconds);
}

namespace {
std::atomic<int64_t> gUpload{0}, gDownload{0};
std::mutex gWindowsLock;
TRateWindow gUpWindow, gDownWindow;
std::atomic<int64_t> gUpRate{0}, gDownRate{0};
}  // namespace

namespace MyRefreshSpeedHandler {
void AddUpload(int64_t bytes) {
  // Zero and negative amounts are ignored, so the totals never fall.
  if (bytes > 0) gUpload += bytes;
}
void AddDownload(int64_t bytes) {
  if (bytes > 0) gDownload += bytes;
}
void RefreshSpeed() {
  {
    std::lock_guard g(gWindowsLock);
    auto now = TRateWindow::Clock::now();
    gUpRate = gUpWindow.Sample(gUpload.load(), now);
    gDownRate = gDownWindow.Sample(gDownload.load(), now);
  }
  std::string up = MySize::getFileSizeStr(gUpRate.load()) + "/s";
  std::string down = MySize::getFileSizeStr(gDownRate.load()) + "/s";
  // The texts are captured by value; the queued change reads no counter when it runs later.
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
std::pair<int64_t, int64_t> LastRates() {
  return {gUpRate.load(), gDownRate.load()};
}
}  // namespace MyRefreshSpeedHandler
