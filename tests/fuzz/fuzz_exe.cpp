// Fuzz target: the reader of a program's version and icon resources.
#include <cstring>

#include "preview/PreviewMakers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TPreviewSource src(std::string(reinterpret_cast<const char*>(data), size));
  TExePreview exe = PreviewMaker::Program(src, TPreviewBudget(std::chrono::seconds(2)));
  // An icon, when one came out, is a whole icon file.
  if (!exe.Icon.empty() && std::memcmp(exe.Icon.data(), "\0\0\1\0", 4) != 0) __builtin_trap();
  return 0;
}
