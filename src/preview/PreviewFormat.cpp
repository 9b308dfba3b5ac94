/*
 * Maps a file path to a preview kind, and each kind to its request code and log name. It also
 * builds and parses the marker-joined texts that carry spreadsheet, archive and field replies;
 * builders cap what they emit at the reply limits, and parsers cap and reshape what a peer sent.
 * SendLength and LooksLikeText size and judge a text preview, and FindPreviewPoint places a scaled
 * picture inside a display area.
 */
#include "preview/PreviewFormat.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/Msg.h"
#include "core/TimeUtil.h"
#include "core/Utf8.h"
#include "transfer/Wire.h"

namespace {
bool OneOf(const std::string& ext, std::initializer_list<const char*> list) {
  for (const char* e : list)
    if (ext == e) return true;
  return false;
}
}  // namespace

namespace PreviewKind {
std::string Extension(const std::string& path) {
  // Both separators count, so "C:\a.b\file" yields "" because its only dot is in a folder name;
  // "x/Photo.JPG" yields "jpg" and "file." yields "".
  size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

TPreviewKind Of(const std::string& path) {
  std::string ext = Extension(path);
  if (OneOf(ext, {"wmf", "emf", "ico", "tiff", "tif", "png", "jpeg", "jpg", "gif", "bmp"}))
    return TPreviewKind::Picture;
  if (OneOf(ext, {"doc", "docx"})) return TPreviewKind::Word;
  if (OneOf(ext, {"xls", "xlsx"})) return TPreviewKind::Excel;
  if (OneOf(ext, {"zip", "rar"})) return TPreviewKind::Archive;
  if (ext == "exe") return TPreviewKind::Program;
  if (OneOf(ext, {"wma", "mp3"})) return TPreviewKind::Music;
  // Any unlisted extension, and a path without one, previews as text.
  return TPreviewKind::Text;
}
const char* Code(TPreviewKind kind) {
  switch (kind) {
    case TPreviewKind::Picture:
      return FileReq::kPreviewPicture;
    case TPreviewKind::Word:
      return FileReq::kPreviewWord;
    case TPreviewKind::Excel:
      return FileReq::kPreviewExcel;
    case TPreviewKind::Archive:
      return FileReq::kPreviewArchive;
    case TPreviewKind::Text:
      return FileReq::kPreviewText;
    case TPreviewKind::Program:
      return FileReq::kPreviewExe;
    case TPreviewKind::Music:
      return FileReq::kPreviewMusic;
  }
  return FileReq::kPreviewText;
}
bool FromCode(const std::string& code, TPreviewKind& kind) {
  // Compares against each kind's code in turn, so exactly the seven codes Code returns are
  // accepted.
  for (auto k :
       {TPreviewKind::Picture, TPreviewKind::Word, TPreviewKind::Excel, TPreviewKind::Archive,
        TPreviewKind::Text, TPreviewKind::Program, TPreviewKind::Music})
    if (code == Code(k)) {
      kind = k;
      return true;
    }
  return false;
}
const char* Name(TPreviewKind kind) {
  switch (kind) {
    case TPreviewKind::Picture:
      return "picture";
    case TPreviewKind::Word:
      return "word";
    case TPreviewKind::Excel:
      return "excel";
    case TPreviewKind::Archive:
      return "archive";
    case TPreviewKind::Text:
      return "text";
    case TPreviewKind::Program:
      return "program";
    case TPreviewKind::Music:
      return "music";
  }
  return "text";
}
}  // namespace PreviewKind

namespace PreviewText {
int64_t SendLength(int64_t fileSize) {
  // Example: a 2 MB file sends 1024 bytes, a 600 KB file 524288, a file of exactly 1048576 bytes
  // 524288 (it is not above kLargeFile), a 100-byte file all 100, and an empty one 0.
  if (fileSize <= 0) return 0;
  if (fileSize > kLargeFile) return kLargeHead;
  return std::min(fileSize, kMaxHead);
}
bool LooksLikeText(const std::string& bytes) {
  // A text loads up to its first zero byte; invalid UTF-8 loads as
  // replacement characters, so only the zero byte cuts it short.
  size_t loaded = bytes.find('\0');
  if (loaded == std::string::npos) loaded = bytes.size();
  // Example: 10 bytes with a zero at index 4 load 4, and 8 < 10 gives false; no zero byte, or no
  // bytes at all, gives true.
  return loaded * 2 >= bytes.size();
}
}  // namespace PreviewText

namespace ExcelReply {
std::string Build(const TRows& rows) {
  size_t cols = 0;
  // Only the first kMaxRows rows decide the width; the widest of them, capped at kMaxCols, sets
  // the cell count of every row.
  size_t rowCount = std::min(rows.size(), static_cast<size_t>(kMaxRows));
  for (size_t r = 0; r < rowCount; ++r) cols = std::max(cols, rows[r].size());
  cols = std::min(cols, static_cast<size_t>(kMaxCols));
  if (rowCount == 0 || cols == 0) return "";
  std::string text = std::to_string(cols);
  for (size_t r = 0; r < rowCount; ++r) {
    text += PreviewMarks::kExcelRow;
    for (size_t c = 0; c < cols; ++c) {
      // A missing or empty cell is written as kExcelEmpty. Example: rows {"a",""} and {"b"} give
      // "2", then per row kExcelRow and two cells each followed by kExcelCol: "a", kExcelEmpty;
      // "b", kExcelEmpty.
      const std::string* cell = c < rows[r].size() ? &rows[r][c] : nullptr;
      text += cell && !cell->empty() ? *cell : PreviewMarks::kExcelEmpty;
      text += PreviewMarks::kExcelCol;
    }
  }
  return text;
}

TSheet Parse(const std::string& text) {
  constexpr int kMaxParsedCols = 64;
  constexpr size_t kMaxParsedRows = 1000;
  TSheet sheet;
  auto parts = MySplitStr::SplitAll(text, PreviewMarks::kExcelRow);
  if (parts.empty()) return sheet;
  const std::string& count = parts[0];
  // The count must be one or two ASCII digits before atoi runs, so a sign, blank or long number
  // gives an empty sheet.
  if (count.empty() || count.size() > 2 ||
      !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return sheet;
  int cols = std::atoi(count.c_str());
  if (cols < 1 || cols > kMaxParsedCols) return sheet;
  sheet.ColCount = cols;
  // Piece 0 is the count, so rows start at 1; at most 1000 rows are kept whatever the sender
  // claims.
  for (size_t r = 1; r < parts.size() && sheet.Rows.size() < kMaxParsedRows; ++r) {
    auto cells = MySplitStr::SplitAll(parts[r], PreviewMarks::kExcelCol);
    // The text after the last "<Excel_Col>" is empty.
    if (!cells.empty() && cells.back().empty()) cells.pop_back();
    // Each row has exactly cols cells: extra cells are dropped, missing ones stay empty, and the
    // empty marker reads back as "".
    std::vector<std::string> row(static_cast<size_t>(cols));
    for (size_t c = 0; c < cells.size() && c < row.size(); ++c)
      row[c] = cells[c] == PreviewMarks::kExcelEmpty ? "" : cells[c];
    sheet.Rows.push_back(std::move(row));
  }
  return sheet;
}
}  // namespace ExcelReply

namespace ArchiveReply {
std::string Build(const std::vector<TPreviewArchiveEntry>& entries) {
  std::string text;
  size_t n = 0;
  for (const auto& e : entries) {
    // n is tested before it grows, so exactly kMaxEntries entries are written and the rest are
    // dropped.
    if (n++ == kMaxEntries) break;
    if (!text.empty()) text += PreviewMarks::kFileList;
    text += e.Name + PreviewMarks::kFileInfo + std::to_string(e.Size) + PreviewMarks::kFileInfo +
            MyRegionUtil::ReadRemoteTimeStr(e.Time) + PreviewMarks::kFileInfo +
            (e.IsFolder ? "-1" : "0");
  }
  return text;
}

std::vector<TPreviewArchiveEntry> Parse(const std::string& text) {
  std::vector<TPreviewArchiveEntry> out;
  if (text.empty()) return out;
  for (const auto& item : MySplitStr::SplitAll(text, PreviewMarks::kFileList)) {
    if (out.size() >= kMaxEntries) break;
    auto f = MySplitStr::SplitAll(item, PreviewMarks::kFileInfo);
    if (f.size() != 4) continue;
    TPreviewArchiveEntry e;
    e.Name = f[0];
    // A negative or unreadable size becomes 0.
    e.Size = std::max<int64_t>(0, std::strtoll(f[1].c_str(), nullptr, 10));
    e.Time = MyRegionUtil::ReadLocalTime(f[2]);
    // Besides "-1", the flag reads "1", "true" and "True" as a folder; anything else is a file.
    e.IsFolder = f[3] == "-1" || f[3] == "1" || f[3] == "true" || f[3] == "True";
    out.push_back(std::move(e));
  }
  return out;
}

bool ShowsAsFolder(const TPreviewArchiveEntry& e) {
  return e.IsFolder && e.Size == 0;
}
}  // namespace ArchiveReply

namespace FieldsReply {
std::string Build(const std::vector<std::string>& values, const char* emptyMark) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += PreviewMarks::kFileInfo;
    // A value may not carry the separator of the fields around it.
    std::string v = values[i];
    for (size_t at; (at = v.find(PreviewMarks::kFileInfo)) != std::string::npos;)
      v.erase(at, std::char_traits<char>::length(PreviewMarks::kFileInfo));
    // An empty value, including one made only of separators, is sent as emptyMark, which Parse
    // turns back into "".
    text += v.empty() ? emptyMark : v;
  }
  return text;
}

std::vector<std::string> Parse(const std::string& text, size_t count, const char* emptyMark) {
  auto parts = MySplitStr::SplitAll(text, PreviewMarks::kFileInfo);
  std::vector<std::string> values(count);
  // A shape mismatch still gives count empty strings, so callers can index 0 to count-1.
  if (parts.size() != count) return values;
  for (size_t i = 0; i < count; ++i) values[i] = parts[i] == emptyMark ? "" : parts[i];
  return values;
}
}  // namespace FieldsReply

namespace MyPictureUtil {
TOutputParams FindPreviewPoint(const TInputParams& in) {
  TOutputParams out;
  const int64_t sw = in.SourceWidth, sh = in.SourceHeight, dw = in.DesWidth, dh = in.DesHeight;
  // Any non-positive side gives all zeros.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return out;
  int64_t w1 = sw, h1 = sh, w2 = sw, h2 = sh;
  if (sw > dw) {
    w1 = dw;
    h1 = std::max<int64_t>(1, sh * dw / sw);
  }
  if (sh > dh) {
    w2 = std::max<int64_t>(1, sw * dh / sh);
    h2 = dh;
  }
  // When only one candidate fits, it wins; otherwise the one whose integer width-to-height ratio
  // is closer to the area's integer ratio is chosen, ties going to the height-fitted one.
  bool fits1 = h1 <= dh, fits2 = w2 <= dw;
  bool useWidth;
  if (fits1 != fits2) {
    useWidth = fits1;
  } else {
    int64_t target = dw / dh;
    useWidth = std::llabs(w1 / h1 - target) < std::llabs(w2 / h2 - target);
  }
  int64_t w = useWidth ? w1 : w2, h = useWidth ? h1 : h2;
  // Example: 800x600 into 400x400 gives 400x300 (fits) against 533x400 (too wide), so 400x300 at x
  // 0, y 50; with IsKeepSpace the width gap of 0 is under 20, so 20 is cut: width 380, x 10.
  int64_t x = w < dw ? (dw - w) / 2 : 0, y = h < dh ? (dh - h) / 2 : 0;
  if (in.IsKeepSpace) {
    if (dw - w < 20) {
      int64_t cut = 20 - (dw - w);
      w -= cut;
      x += cut / 2;
    }
    if (dh - h < 20) {
      int64_t cut = 20 - (dh - h);
      h -= cut;
      y += cut / 2;
    }
  }
  out.ShowX = static_cast<int>(x);
  out.ShowY = static_cast<int>(y);
  // IsKeepSpace can cut a side below zero; it is reported as 0.
  out.ShowWidth = static_cast<int>(std::max<int64_t>(w, 0));
  out.ShowHeigh = static_cast<int>(std::max<int64_t>(h, 0));
  return out;
}
}  // namespace MyPictureUtil
