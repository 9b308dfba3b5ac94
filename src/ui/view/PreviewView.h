// What the download-to dialog ("下载到 ...") and the preview window ("预览")
// show, without a toolkit: the completion choice with its caption and stored
// keys, the preset file name; the ring of five picture pages, the lines of
// the program and music pages, the sheet's columns, the archive's rows, the
// text page's decision and its find.
//
// Thread rules: UI thread.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/FaceText.h"
#include "preview/PreviewFormat.h"
#include "sharedown/SharePreviewJob.h"

// ---- the download-to dialog
enum class TDownThen { Download, Run, Explorer };
namespace SelectRestoreView {
inline constexpr const char* kWindow = "frmSelectRestore";
const char* Caption(TDownThen then);        // "Download", "Run", "Explorer"
std::string CompletedType(TDownThen then);  // the download item's action: "", "Run", "Explorer"
TDownThen Load();                           // keys miDown, miRun, miExplorer
void Save(TDownThen then);
// The share's name made unique in folder.
std::string DefaultName(const std::string& folder, const std::string& sharePath, bool isFile);
// The save path OK gives; empty when the name is not one name.
std::string SavePath(const std::string& folder, const std::string& name);
}  // namespace SelectRestoreView

// ---- the preview window
namespace PreviewView {
inline constexpr const char* kWindow = "frmPreView";
inline constexpr const char* kCannotPreview = FACE_NOOP("Face", "Can not preview this file");
inline constexpr size_t kMaxFindHistory = 10;
std::string Title(const std::string& path);  // "name - 预览"
std::vector<std::string> ProgramLines(const TExePreview& exe);
std::vector<std::string> MusicLines(const TMusicPreview& music);
std::vector<std::string> ExcelColumns(int count);  // "Column 1", …
// What the window says instead of a blank page: the file is gone, its owner
// offline, or the owner's maker had nothing for it (a kind no decoder reads,
// an empty sheet); empty when the result has something to show.
std::string NothingShownText(const TPreviewResult& r);
int ExcelColumnWidth(int viewWidth, int count);
struct TArchiveRow {
  std::string Name, Size, Time;
  bool IsFolder = false;
};
std::vector<TArchiveRow> ArchiveRows(const std::vector<TPreviewArchiveEntry>& entries);
// The text page: the bytes as text, or kCannotPreview (canPreview false).
std::string TextPage(const std::string& bytes, bool& canPreview);
// Case-insensitive search for word from position from on, wrapping to the
// start once; std::string::npos when it is nowhere.
size_t FindNext(const std::string& text, const std::string& word, size_t from);
// Newest first, no duplicates, at most ten.
void AddFindWord(std::vector<std::string>& history, const std::string& word);
}  // namespace PreviewView

// Five picture pages used in turn: a picture already on a page is brought
// to the front without asking again; a new one takes the page at ImagePos.
class TPreviewPageRing {
 public:
  static constexpr int kPages = 5;
  int Find(const std::string& path) const;  // its page, or -1
  // The page for a new picture: records the path there and moves on.
  int Take(const std::string& path);
  // A result for path belongs on page only if that page still shows it.
  bool Holds(int page, const std::string& path) const;
  // A picture that could not be made does not stay on its page.
  void Forget(int page);
  void Clear();
  int ImagePos() const { return imagePos_; }

 private:
  std::array<std::string, kPages> paths_;
  int imagePos_ = 0;
};
