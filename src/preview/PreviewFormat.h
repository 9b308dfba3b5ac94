// What both ends of a file preview agree on: the kind a file is previewed
// as, the request code of each kind, the texts each reply is made of with
// their markers, how a picture is fitted into the area that shows it, and
// how many bytes of a text file are sent.
//
// The parsers take what a peer sent and never trust it: counts, rows and
// entries are capped, and a reply that does not have the expected shape
// gives what an empty reply gives.
//
// Thread rules: pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"

enum class TPreviewKind { Picture, Word, Excel, Archive, Program, Music, Text };

namespace PreviewKind {
// The lower-cased extension of the last path component ("\" or "/"), or "".
std::string Extension(const std::string& path);
// By that extension.
TPreviewKind Of(const std::string& path);
// The kind a request code ("23" to "29") asks for; false for any other code.
bool FromCode(const std::string& code, TPreviewKind& kind);
const char* Code(TPreviewKind kind);  // "23" … "29"
const char* Name(TPreviewKind kind);  // "picture", "word", … (ctl, logs)
}  // namespace PreviewKind

namespace PreviewText {
inline constexpr int64_t kLargeFile = 1048576;  // larger files send only their head
inline constexpr int64_t kLargeHead = 1024;
inline constexpr int64_t kMaxHead = 524288;
// How many bytes of a file of this size the text preview sends.
int64_t SendLength(int64_t fileSize);
// The text view shows "Can not preview this file" when the text it could
// load is shorter than half the bytes received: machine data, not text.
bool LooksLikeText(const std::string& bytes);
}  // namespace PreviewText

namespace PreviewMarks {
inline constexpr const char* kWordEnd = "<Milkwagon_Word_567>";
inline constexpr const char* kExcelRow = "<Excel_Row>";
inline constexpr const char* kExcelCol = "<Excel_Col>";
inline constexpr const char* kExcelEmpty = "<Excel_Empty>";
inline constexpr const char* kFileList = "<FileList>";
inline constexpr const char* kFileInfo = "<FileInfo>";
inline constexpr const char* kExeEmpty = "<Exe_Empty>";
inline constexpr const char* kMusicEmpty = "<Music_Empty>";
}  // namespace PreviewMarks

// The spreadsheet text: the column count, then per row "<Excel_Row>" and per
// column the cell (or "<Excel_Empty>") and "<Excel_Col>".
namespace ExcelReply {
inline constexpr int kMaxCols = 5, kMaxRows = 30;
using TRows = std::vector<std::vector<std::string>>;
std::string Build(const TRows& rows);  // rows and columns past the limits are left out
struct TSheet {
  int ColCount = 0;
  TRows Rows;  // each of ColCount cells, empty cells empty
};
// A count that is not a number from 1 to 64 gives an empty sheet.
TSheet Parse(const std::string& text);
}  // namespace ExcelReply

// The archive text: entries joined by "<FileList>"; each name, size, remote
// time text and folder flag joined by "<FileInfo>".
struct TPreviewArchiveEntry {
  std::string Name;
  int64_t Size = 0;
  TDateTime Time;
  bool IsFolder = false;
};
namespace ArchiveReply {
inline constexpr size_t kMaxEntries = 10000;
std::string Build(const std::vector<TPreviewArchiveEntry>& entries);
// Entries of exactly four parts; others are skipped.
std::vector<TPreviewArchiveEntry> Parse(const std::string& text);
// Shown as a folder only when flagged so and of size 0.
bool ShowsAsFolder(const TPreviewArchiveEntry& e);
}  // namespace ArchiveReply

// Three or four values joined by "<FileInfo>", each the kind's empty marker
// when missing.
namespace FieldsReply {
std::string Build(const std::vector<std::string>& values, const char* emptyMark);
// Exactly count values, the marker read as empty; another shape gives
// count empty values.
std::vector<std::string> Parse(const std::string& text, size_t count, const char* emptyMark);
}  // namespace FieldsReply

// The program's version text: file version, description, copyright.
struct TExePreview {
  std::string FileVersion, Description, Copyright;
  std::string Icon;  // an icon file (.ico), empty when none
};
// The music tags: title, artist, album, year.
struct TMusicPreview {
  std::string Title, Artist, Album, Year;
};

// Where a picture of SW x SH goes in an area of DW x DH.
struct TInputParams {
  int SourceWidth = 0, SourceHeight = 0, DesWidth = 0, DesHeight = 0;
  bool IsKeepSpace = false;
};
struct TOutputParams {
  int ShowX = 0, ShowY = 0, ShowWidth = 0, ShowHeigh = 0;
  bool operator==(const TOutputParams&) const = default;
};
namespace MyPictureUtil {
TOutputParams FindPreviewPoint(const TInputParams& in);
}
