// Writes one file of each preview kind into a folder, for the end-to-end
// preview test: db-preview-fixtures DIR.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "PreviewFixtures.h"

namespace fx = PreviewFixtures;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: db-preview-fixtures DIR\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  auto put = [&dir](const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  };
  put("photo.JPG", fx::Jpeg(800, 600));
  put("scan.png", fx::Png(300, 900));
  put("report.docx", fx::Docx({"First page text", "More on page one"}, {"Second page"}));
  put("sheet.xlsx", fx::Xlsx(8, 50));
  put("old.xls", fx::Xls(8, 50));
  put("files.zip", fx::Zip({{"a.txt", "hello"}, {"dir/", ""}, {"dir/b.txt", "inside"}}));
  put("files.rar", fx::Rar({{"a.txt", "hello"}, {"dir/", ""}, {"dir/b.txt", "inside"}}));
  put("setup.exe", fx::Exe({"3.1.4", "Bridge Setup", "(c) 2026 Dovecote", true, false}));
  put("song.mp3", fx::Mp3WithId3v1("Morning", "The Band", "First Light", "1999"));
  put("newer.mp3", fx::Mp3WithId3v2("Evening", "Other Band", "Last Light", "2015"));
  put("notes.log", std::string(3 << 20, 'n'));
  put("blob.dat", std::string(4096, '\0'));
  return 0;
}
