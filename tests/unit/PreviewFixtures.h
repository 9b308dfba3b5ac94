// Files of every preview kind, made byte by byte (or with the writers of
// the libraries the makers read them with), for the maker tests and the
// fuzzers' seeds; and hostile variants of each.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace PreviewFixtures {
// Pictures of w x h in a colour gradient.
std::string Jpeg(int w, int h);
std::string Png(int w, int h);
std::string Gif(int w, int h);
std::string Tiff(int w, int h);
std::string Bmp(int w, int h);  // 24-bit, bottom-up
// A PNG whose header declares w x h with no pixels after it.
std::string PngHeaderOnly(uint32_t w, uint32_t h);
// A GIF of 29 bytes whose screen and one frame claim w x h.
std::string GifHeaderOnly(uint16_t w, uint16_t h);

// A zip of the entries (name, data) in order; names ending in "/" are folders.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries,
                bool compress = true);
// A docx of the paragraphs, a page break before page2 when it is not empty.
std::string Docx(const std::vector<std::string>& page1, const std::vector<std::string>& page2);
// A docx whose document part is zeros unpacking to this many bytes.
std::string DocxBomb(size_t unpacked);
// An xlsx of cols x rows cells: "R<row>C<col>" as shared strings, numbers
// in the second column.
std::string Xlsx(int cols, int rows);
// An xls (BIFF8 in a compound file) of cols x rows cells like the xlsx's.
std::string Xls(int cols, int rows);
// A RAR 5 archive of stored entries; names ending in "/" are folders.
std::string Rar(const std::vector<std::pair<std::string, std::string>>& entries);
// Local headers of n empty stored files, as a zip that is read front to back.
std::string ZipOfManyEntries(size_t n);

struct TExeSpec {
  std::string FileVersion, Description, Copyright;
  bool Icon = true;
  bool LoopNames = false;  // the name level points back at the root
};
std::string Exe(const TExeSpec& spec);
// The bytes of the one icon image Exe puts in.
std::string ExeIconImage();

std::string Mp3WithId3v1(const std::string& title, const std::string& artist,
                         const std::string& album, const std::string& year);
std::string Mp3WithId3v2(const std::string& title, const std::string& artist,
                         const std::string& album, const std::string& year);
std::string Mp3WithoutTags();
}  // namespace PreviewFixtures
