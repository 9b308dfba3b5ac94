// Fuzz target: the Word and Excel makers (docx, xlsx from memory; xls
// through its reader, which takes a file).
#include <unistd.h>

#include "share/PreviewMakers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  TPreviewBudget budget(std::chrono::seconds(2));
  {
    TPreviewSource src(bytes);
    PreviewMaker::WordParagraphs(src, "docx", budget);
    PreviewMaker::ExcelRows(src, "xlsx", budget);
  }
  static const std::string path = "/tmp/fuzz-office-" + std::to_string(::getpid()) + ".xls";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  platform::TFile file;
  if (file.Open(path, platform::TFile::TMode::Read)) {
    TPreviewSource src(file);
    PreviewMaker::ExcelRows(src, "xls", budget);
  }
  return 0;
}
