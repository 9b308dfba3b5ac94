/*
 * Text and state helpers for the restore and preview views. They cover the download-then choice
 * and its stored ticks, save names and paths, the lines and status text of each preview kind, a
 * wrapping case-insensitive find with its word history, and a fixed ring of preview pages. Each
 * page slot of the ring remembers the path it shows.
 */
#include "ui/view/PreviewView.h"
#include "core/FaceText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "core/AppData.h"
#include "core/DateTime.h"
#include "core/IniFile.h"
#include "core/SizeUtil.h"
#include "core/Utf8.h"
#include "transfer/SaveFolder.h"
#include "ui/view/ExplorerTree.h"
#include "ui/view/SharePage.h"

namespace SelectRestoreView {
const char* Caption(TDownThen then) {
  switch (then) {
    case TDownThen::Run:
      return FACE_NOOP("Face", "Run");
    case TDownThen::Explorer:
      return FACE_NOOP("Face", "Explorer");
    default:
      return FACE_NOOP("Face", "Download");
  }
}
// Plain download gives no completion type; Run and Explorer give their caption text.
std::string CompletedType(TDownThen then) {
  return then == TDownThen::Download ? "" : Caption(then);
}
TDownThen Load() {
  TMyIniFile ini(MyIniFile::getIniFilePath());
  // miRun wins when both are set, and miDown is never read. Save writes all three so that only one
  // is true.
  if (ini.ReadBool(kWindow, "miRun", false)) return TDownThen::Run;
  if (ini.ReadBool(kWindow, "miExplorer", false)) return TDownThen::Explorer;
  return TDownThen::Download;
}
void Save(TDownThen then) {
  TMyIniFile ini(MyIniFile::getIniFilePath());
  ini.WriteBool(kWindow, "miDown", then == TDownThen::Download);
  ini.WriteBool(kWindow, "miRun", then == TDownThen::Run);
  ini.WriteBool(kWindow, "miExplorer", then == TDownThen::Explorer);
  ini.Save();
}
std::string DefaultName(const std::string& folder, const std::string& sharePath, bool isFile) {
  std::string name = ShareSaveName(sharePath);
  // Without a folder there is nothing to be unique against, so the share's own save name stands.
  if (folder.empty()) return name;
  return std::filesystem::path(UniqueSavePath(folder, name, isFile)).filename().string();
}
std::string SavePath(const std::string& folder, const std::string& name) {
  // An empty result means the name cannot be used as a single file name in the folder.
  if (folder.empty() || name.empty() || name == "." || name == ".." ||
      name.find_first_of("/\\") != std::string::npos || name.find('\0') != std::string::npos)
    return "";
  return (std::filesystem::path(folder) / name).string();
}
}  // namespace SelectRestoreView

namespace PreviewView {
std::string Title(const std::string& path) {
  return Face::Arg(Face::tr("%1 - 预览"), {ExplorerPath::NameOf(path)});
}
std::vector<std::string> ProgramLines(const TExePreview& exe) {
  return {Face::tr("File version=") + exe.FileVersion, Face::tr("Description=") + exe.Description,
          Face::tr("Copyright=") + exe.Copyright};
}
std::vector<std::string> MusicLines(const TMusicPreview& m) {
  return {Face::tr("Title=") + m.Title, Face::tr("Artist=") + m.Artist,
          Face::tr("Album Title=") + m.Album, Face::tr("Year=") + m.Year};
}
std::vector<std::string> ExcelColumns(int count) {
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i) names.push_back(Face::tr("Column %n", "", i));
  return names;
}
// Empty means the preview has something to show. The owner's status is checked before the kind.
std::string NothingShownText(const TPreviewResult& r) {
  if (r.Status == "NotExit") return Face::tr("这个文件已不存在");
  if (r.Status == "Offline") return Face::tr("拥有者离线");
  bool nothing = false;
  switch (r.Kind) {
    case TPreviewKind::Picture:
      nothing = !r.DataMade || r.Data.empty();
      break;
    case TPreviewKind::Word:
      nothing = r.Text.empty();
      break;
    case TPreviewKind::Excel:
      nothing = r.Sheet.ColCount <= 0 || r.Sheet.Rows.empty();
      break;
    case TPreviewKind::Archive:
      nothing = r.Entries.empty();
      break;
    case TPreviewKind::Text:
      nothing = !r.DataMade || r.Data.empty();
      break;
    case TPreviewKind::Program:
      // A program shows something when it has either data or any one version field.
      nothing = (!r.DataMade || r.Data.empty()) && r.Exe.FileVersion.empty() &&
                r.Exe.Description.empty() && r.Exe.Copyright.empty();
      break;
    case TPreviewKind::Music:
      nothing = r.Music.Title.empty() && r.Music.Artist.empty() && r.Music.Album.empty() &&
                r.Music.Year.empty();
      break;
  }
  return nothing ? Face::tr("这个文件没有可显示的预览") : "";
}

int ExcelColumnWidth(int viewWidth, int count) {
  // The width is split evenly after 20 is held back: 420 over 4 columns gives 100, and a view
  // narrower than 20 gives 0.
  return count <= 0 ? 0 : std::max(0, viewWidth - 20) / count;
}
std::vector<TArchiveRow> ArchiveRows(const std::vector<TPreviewArchiveEntry>& entries) {
  std::vector<TArchiveRow> rows;
  for (const auto& e : entries) {
    bool folder = ArchiveReply::ShowsAsFolder(e);
    rows.push_back(
        {e.Name, folder ? "" : MySize::getFileSizeStr(e.Size), DateTimeUtil::Text(e.Time), folder});
  }
  return rows;
}
std::string TextPage(const std::string& bytes, bool& canPreview) {
  // canPreview is always set. Bytes that do not look like text get the translated "cannot preview"
  // text instead.
  canPreview = PreviewText::LooksLikeText(bytes);
  return canPreview ? MyUtf8::Repair(bytes) : Face::tr(kCannotPreview);
}
size_t FindNext(const std::string& text, const std::string& word, size_t from) {
  if (word.empty() || word.size() > text.size()) return std::string::npos;
  auto lower = [](unsigned char c) { return std::tolower(c); };
  auto match = [&](size_t at) {
    for (size_t i = 0; i < word.size(); ++i)
      if (lower(text[at + i]) != lower(word[i])) return false;
    return true;
  };
  size_t last = text.size() - word.size();
  // Matching is case-insensitive and wraps around. In "abcab" with "ab" from 1, the first loop
  // finds 3. From 4, which is past last = 3, the first loop finds nothing and the wrap finds 0.
  from = std::min(from, last + 1);
  for (size_t at = from; at <= last; ++at)
    if (match(at)) return at;
  for (size_t at = 0; at < from && at <= last; ++at)
    if (match(at)) return at;
  return std::string::npos;
}
void AddFindWord(std::vector<std::string>& history, const std::string& word) {
  if (word.empty()) return;
  // A repeated word moves to the front (compared case-sensitively) and the list is cut to
  // kMaxFindHistory.
  history.erase(std::remove(history.begin(), history.end(), word), history.end());
  history.insert(history.begin(), word);
  if (history.size() > kMaxFindHistory) history.resize(kMaxFindHistory);
}
}  // namespace PreviewView

int TPreviewPageRing::Find(const std::string& path) const {
  for (int i = 0; i < kPages; ++i)
    if (!path.empty() && paths_[i] == path) return i;
  return -1;
}
int TPreviewPageRing::Take(const std::string& path) {
  // Slots are reused in turn, so the oldest page is overwritten. An out-of-range position falls
  // back to the last slot.
  int page = imagePos_ >= 0 && imagePos_ < kPages ? imagePos_ : kPages - 1;
  paths_[page] = path;
  imagePos_ = (imagePos_ + 1) % kPages;
  return page;
}
bool TPreviewPageRing::Holds(int page, const std::string& path) const {
  // Lets a caller check that a page still shows its path after Take may have given the slot away.
  return page >= 0 && page < kPages && paths_[page] == path;
}
void TPreviewPageRing::Forget(int page) {
  if (page >= 0 && page < kPages) paths_[page].clear();
}
void TPreviewPageRing::Clear() {
  paths_ = {};
  imagePos_ = 0;
}
