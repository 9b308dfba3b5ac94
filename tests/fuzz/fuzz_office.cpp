// Fuzz target: the Word and Excel makers of the zip-based formats (docx, xlsx).
#include "preview/PreviewMakers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TPreviewSource src(std::string(reinterpret_cast<const char*>(data), size));
  TPreviewBudget budget(std::chrono::seconds(2));
  PreviewMaker::WordParagraphs(src, "docx", budget);
  PreviewMaker::ExcelRows(src, "xlsx", budget);
  return 0;
}
