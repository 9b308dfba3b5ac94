// Fuzz target: the xls maker (its reader takes a file, and runs in a child
// process: what breaks it there must not reach this process).
#include <unistd.h>

#include <cstdio>

#include "preview/PreviewMakers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/fuzz-xls-" + std::to_string(::getpid()) + ".xls";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  platform::TFile file;
  if (file.Open(path, platform::TFile::TMode::Read)) {
    TPreviewSource src(file);
    PreviewMaker::ExcelRows(src, "xls", TPreviewBudget(std::chrono::seconds(2)));
  }
  return 0;
}
