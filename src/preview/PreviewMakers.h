// The owner's preview makers: each turns one shared file into the small
// reply of its kind. A shared file is anyone's input (a sender can deliver
// into a receive folder that is also shared), so every maker works within
// fixed bounds (bytes read and unpacked, pixels, entries, XML size, table
// offsets) and a time budget; a maker that fails or runs over gives what a
// failure gives (an empty text, no picture). No maker runs another program.
//
// Thread rules: any thread; a source belongs to the thread that made it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/File.h"
#include "preview/PreviewFormat.h"

// Random access to the file being previewed, already opened beneath its
// share (or bytes in memory, for tests and fuzzing).
class TPreviewSource {
 public:
  explicit TPreviewSource(platform::TFile& file) : file_(&file), size_(file.Size()) {}
  explicit TPreviewSource(std::string bytes)
      : bytes_(std::move(bytes)), size_(static_cast<int64_t>(bytes_.size())) {}
  int64_t Size() const { return size_; }
  // Exactly n bytes at pos, or false.
  bool ReadAt(int64_t pos, size_t n, std::string& out);
  // The whole file when it has at most max bytes.
  bool ReadAll(size_t max, std::string& out);
  // A name path-based libraries open to reach this very file, or empty for
  // bytes in memory.
  std::string OpenName() const;

 private:
  platform::TFile* file_ = nullptr;
  std::string bytes_;
  int64_t size_ = 0;
};

// The time a maker may take.
class TPreviewBudget {
 public:
  using Clock = std::chrono::steady_clock;
  explicit TPreviewBudget(std::chrono::milliseconds span = kDefault)
      : deadline_(Clock::now() + span) {}
  bool Expired() const { return Clock::now() >= deadline_; }
  Clock::time_point Deadline() const { return deadline_; }
  static constexpr std::chrono::milliseconds kDefault{10000};

 private:
  Clock::time_point deadline_;
};

namespace PreviewMaker {
// Bounds shared by the makers.
inline constexpr int64_t kMaxPixels = 100'000'000;  // declared in a picture's header
// What one picture preview may decode into: the preview's share of the
// memory budget.
inline constexpr int64_t kPictureBytes = 48LL << 20;
// The most pixels a picture of this kind (by its first bytes, at least 29
// of them) may declare: a loader that shrinks while it reads (JPEG, WebP, a
// PNG not interlaced) up to kMaxPixels; one that holds the whole frame
// (GIF, TIFF, an interlaced PNG, BMP and icons) as many as kPictureBytes
// hold at its bytes per pixel.
int64_t MaxPicturePixels(const std::string& head);
inline constexpr int kMaxPreviewSide = 4096;          // a requested width or height
inline constexpr size_t kMaxXmlBytes = 32u << 20;     // one unpacked document part
inline constexpr size_t kMaxPackageEntries = 20000;   // entries in a docx or xlsx
inline constexpr size_t kMaxScannedEntries = 200000;  // entries an archive listing reads
inline constexpr size_t kMaxWordText = 256u << 10;    // the Word reply
inline constexpr int64_t kMaxXlsBytes = 64LL << 20;   // an xls is read whole by its reader
inline constexpr size_t kMaxIconBytes = 2u << 20;     // the icon of a program
inline constexpr size_t kMaxJpegBytes = 8u << 20;     // a thumbnail's JPEG

// "23": a JPEG of the picture fitted into width x height (no margin).
bool Picture(TPreviewSource& src, int width, int height, const TPreviewBudget& budget,
             std::string& jpeg);
// "24": the text of the first page of a "docx" (up to the first page break,
// else all), as paragraphs; "doc" gives none.
std::vector<std::string> WordParagraphs(TPreviewSource& src, const std::string& ext,
                                        const TPreviewBudget& budget);
// "25": up to 5 columns of up to 30 rows of the first sheet.
ExcelReply::TRows ExcelRows(TPreviewSource& src, const std::string& ext,
                            const TPreviewBudget& budget);
// The program that reads xls files for ExcelRows (never in this process),
// and what it runs: the first rows and columns of the file's first sheet.
inline constexpr char kReaderProgram[] = "dovecotebridge-reader";
ExcelReply::TRows XlsRowsInThisProcess(const std::string& name, const TPreviewBudget& budget);
// "26": the top-level entries of a zip or rar archive, in archive order.
bool ArchiveEntries(TPreviewSource& src, const TPreviewBudget& budget,
                    std::vector<TPreviewArchiveEntry>& entries);
// "27": the head of the file by the text rule.
bool TextHead(TPreviewSource& src, std::string& bytes);
// "28": the version strings and the first icon of a Windows program.
TExePreview Program(TPreviewSource& src, const TPreviewBudget& budget);
// "29": the tags of an mp3 (ID3v1, else ID3v2) or a wma (ASF).
TMusicPreview Music(TPreviewSource& src, const std::string& ext);
}  // namespace PreviewMaker

// What one kind's maker made; the fields of the other kinds stay empty.
struct TPreviewMade {
  bool DataMade = false;  // a picture, a text's head or a program's icon in Data
  std::string Data;
  std::vector<std::string> Paragraphs;
  ExcelReply::TRows Rows;
  std::vector<TPreviewArchiveEntry> Entries;
  TExePreview Exe;
  TMusicPreview Music;
};
namespace PreviewMaker {
// The kind's maker on the file (ext: its lower-cased extension; width and
// height: a picture's area): what requesters are served and what this
// computer's own shares preview as.
TPreviewMade Make(TPreviewKind kind, TPreviewSource& src, const std::string& ext, int width,
                  int height, const TPreviewBudget& budget);
}  // namespace PreviewMaker
