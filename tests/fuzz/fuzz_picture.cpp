// Fuzz target: the picture maker over any bytes, at a few preview sizes.
#include "preview/PreviewMakers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TPreviewSource src(std::string(reinterpret_cast<const char*>(data), size));
  std::string jpeg;
  int side = size > 0 ? 16 + data[0] % 240 : 64;
  PreviewMaker::Picture(src, side, side / 2 + 1, TPreviewBudget(std::chrono::seconds(2)), jpeg);
  return 0;
}
