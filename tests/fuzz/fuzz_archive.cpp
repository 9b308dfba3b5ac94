// Fuzz target: the archive listing (zip and rar) and its reply text.
#include "preview/PreviewMakers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TPreviewSource src(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<TPreviewArchiveEntry> entries;
  PreviewMaker::ArchiveEntries(src, TPreviewBudget(std::chrono::seconds(2)), entries);
  ArchiveReply::Parse(ArchiveReply::Build(entries));
  return 0;
}
