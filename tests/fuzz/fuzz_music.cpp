// Fuzz target: music tags of an mp3 (ID3v1, ID3v2) and a wma (ASF).
#include "preview/PreviewMakers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  TPreviewSource src(bytes);
  PreviewMaker::Music(src, "mp3");
  PreviewMaker::Music(src, "wma");
  return 0;
}
