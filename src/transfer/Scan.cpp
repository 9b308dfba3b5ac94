/*
 * Compares a source with its destination one level at a time and appends add and remove results to
 * a shared list. TLocalFolderFindHandle reads one folder level into maps keyed by name, with
 * virtual filter hooks. TBackupFolderFindHandle fills those hooks from include and exclude lists
 * through FileFilterUtil, and TLocalFolderFindDeepHandle repeats the read down the tree.
 * TFolderScanHandle::Update reads both sides of a level, compares the files, then recurses into
 * each source folder through a child made by MakeChildScan, passing counters down and taking them
 * back. TFileScanHandle makes the same comparison for a single file.
 */
#include "transfer/Scan.h"

#include <fnmatch.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>

#include "core/Log.h"
#include "core/SizeUtil.h"
#include "platform/Platform.h"

TDateTime FileTimeOf(int64_t unixSeconds) {
  // Unix seconds become days plus a fixed offset: 0 gives 25569.0, 43200 gives 25569.5 and 86400
  // gives 25570.0.
  return TDateTime(static_cast<double>(unixSeconds) / 86400.0 + 25569.0);
}

bool ScanTimeEquals(TDateTime a, TDateTime b) {
  // The difference in days becomes seconds and is floored. The 1e-6 keeps an exact 5-second
  // difference that computes as 4.9999999 from flooring to 4. Example: 4.9 s floors to 4 and
  // counts as equal; 5.0 s floors to 5 and does not.
  auto seconds = static_cast<int64_t>(std::floor(std::fabs(a.Value - b.Value) * 86400.0 + 1e-6));
  return seconds < 5;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  // An empty folder gives the name alone, and a folder already ending in "/" gets no second one:
  // "/a/" and "f" give "/a/f".
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool ReadLocalFileInfo(const std::string& path, int64_t& size, TDateTime& time) {
  platform::TPathInfo st;
  if (!platform::StatPath(path, st, true) || !st.IsFile) return false;
  size = st.Size;
  time = FileTimeOf(st.ModifiedUnix);
  return true;
}

namespace {
// One result of a comparison (an archive's fields stay empty).
TScanResultInfo Result(TScanResultKind kind, std::string path, int64_t size = 0) {
  TScanResultInfo r;
  r.Kind = kind;
  r.SourceFilePath = std::move(path);
  r.FileSize = size;
  return r;
}
}  // namespace

namespace FileFilterUtil {

namespace {
int64_t ParseSize(const std::string& s) {
  int64_t v = 0;
  // Digits are read up to the first non-digit, and a failed parse leaves 0: "100KB" gives 100, ""
  // gives 0.
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}
bool EqualsOrBelow(const std::string& path, const std::string& filter) {
  if (path == filter) return true;
  // Anchored: the filter path itself or a path beneath it, never a path that
  // merely contains it somewhere (an exclude of /a/b must not drop /x/a/b/f).
  std::string prefix = filter;
  // "/a/b" becomes "/a/b/", so "/a/bc" does not match but "/a/b/f" does. An empty filter becomes
  // "/", and every absolute path lies below that.
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  return path.compare(0, prefix.size(), prefix) == 0;
}
}  // namespace

bool MatchMask(const std::string& mask, const std::string& name) {
  return ::fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD | FNM_NOESCAPE) == 0;
}

bool IsFileInclude(const std::string& path, const TDirEntry& entry, const TFileFilterList& list) {
  bool hasMask = false, maskMatched = false, hasPath = false, pathMatched = false;
  for (const auto& f : list) {
    // In an include list the size types keep files within the bound: "Smallthan" 100 rejects a
    // 101-byte file. Any failed size test rejects at once.
    if (f.FilterType == "Smallthan") {
      if (entry.Size > ParseSize(f.FilterStr)) return false;
    } else if (f.FilterType == "LargerThan") {
      if (entry.Size < ParseSize(f.FilterStr)) return false;
    } else if (f.FilterType == "Mask") {
      hasMask = true;
      if (MatchMask(f.FilterStr, entry.Name)) maskMatched = true;
    } else if (f.FilterType == "Path") {
      hasPath = true;
      if (EqualsOrBelow(path, f.FilterStr)) pathMatched = true;
    }
  }
  // Masks are OR-ed among themselves, paths likewise, and the two kinds are AND-ed. A kind absent
  // from the list does not restrict.
  return (!hasMask || maskMatched) && (!hasPath || pathMatched);
}

bool IsFileExclude(const std::string& path, const TDirEntry& entry, const TFileFilterList& list) {
  for (const auto& f : list) {
    // In an exclude list any single match excludes. The size bounds here are strict, so a file
    // exactly at the bound stays.
    if (f.FilterType == "Smallthan" && entry.Size < ParseSize(f.FilterStr)) return true;
    if (f.FilterType == "LargerThan" && entry.Size > ParseSize(f.FilterStr)) return true;
    if (f.FilterType == "SystemFile" && entry.IsSystem) return true;
    if (f.FilterType == "HiddenFile" && entry.IsHidden) return true;
    if (f.FilterType == "Mask" && MatchMask(f.FilterStr, entry.Name)) return true;
    if (f.FilterType == "Path" && EqualsOrBelow(path, f.FilterStr)) return true;
  }
  return false;
}

bool IsFolderInclude(const std::string& path, const TFileFilterList& list) {
  bool hasPath = false;
  for (const auto& f : list) {
    if (f.FilterType != "Path") continue;
    hasPath = true;
    if (EqualsOrBelow(path, f.FilterStr)) return true;
  }
  // Without Path filters every folder is included; other filter types never decide for folders.
  return !hasPath;
}

bool IsFolderExclude(const std::string& path, const TFileFilterList& list) {
  for (const auto& f : list)
    if (f.FilterType == "Path" && EqualsOrBelow(path, f.FilterStr)) return true;
  return false;
}

std::vector<std::string> getStringList(const TFileFilterList& list) {
  std::vector<std::string> lines;
  for (const auto& f : list) {
    if (f.FilterType == "Smallthan") {
      lines.push_back("Smaller Than  " + f.FilterStr);
    } else if (f.FilterType == "LargerThan") {
      lines.push_back("Larger Than  " + f.FilterStr);
    } else if (f.FilterType == "SystemFile") {
      lines.push_back("System Files");
    } else if (f.FilterType == "HiddenFile") {
      lines.push_back("Hidden Files");
    } else if (f.FilterType == "Path" && platform::FolderExists(f.FilterStr)) {
      std::string p = f.FilterStr;
      if (p.back() != '/') p += '/';
      lines.push_back(p + "*.*");
    } else {
      lines.push_back(f.FilterStr);
    }
  }
  return lines;
}

std::string getFilterStr(const TFileFilterList& list) {
  std::string out;
  for (const auto& line : getStringList(list)) {
    if (!out.empty()) out += "\n";
    out += line;
  }
  return out;
}

TFileFilterList getCloneFilter(const TFileFilterList& list) {
  return list;
}

}  // namespace FileFilterUtil

void TLocalFolderFindHandle::CheckSleep() {
  // A long scan leaves the disk and the processor to others now and then:
  // 1 ms after every 100 ms of reading. Paced by time, not by entries, so a
  // folder of many small files is not held up 1 ms per 100 of them.
  if (++SleepCount < 100) return;
  SleepCount = 0;
  // Because it is thread_local, every reader on one thread shares one pause clock, the children of
  // a deep scan included. Its first value is taken on the thread's first check.
  thread_local auto lastPause = std::chrono::steady_clock::now();
  auto now = std::chrono::steady_clock::now();
  if (now - lastPause < std::chrono::milliseconds(100)) return;
  platform::SleepMs(1);
  lastPause = std::chrono::steady_clock::now();
}

void TLocalFolderFindHandle::Update() {
  std::vector<std::string> names;
  // A folder that cannot be listed leaves the maps untouched and LastError set.
  if (!platform::ListFolder(FolderPath, names, &LastError)) return;
  std::vector<platform::TPathInfo> infos;
  std::vector<char> found;
  // infos and found run parallel to names. found[i] is false for a name that could not be stat'ed,
  // such as one removed after listing.
  platform::StatNames(FolderPath, names, !SkipLinks, infos, found);
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    // Called before the found check, so every listed name counts toward the pacing.
    CheckSleep();
    if (!found[i]) continue;
    std::string path = JoinPath(FolderPath, name);
    const platform::TPathInfo& st = infos[i];
    if (st.IsLink && SkipLinks) continue;
    if (st.IsFolder) {
      // A folder entry replaces any earlier one of the same name with a fresh, empty record. A
      // null map drops the entry.
      if (IsFolderFiltered(path) || !ScanFolderHash) continue;
      auto folder = std::make_unique<TScanFolderInfo>();
      folder->FolderName = name;
      (*ScanFolderHash)[name] = std::move(folder);
    } else if (st.IsFile) {
      // Hidden means a leading dot; the system flag stays false.
      TDirEntry entry{name, st.Size, !name.empty() && name[0] == '.', false};
      if (IsFileFiltered(path, entry) || !ScanFileHash) continue;
      (*ScanFileHash)[name] = {name, st.Size, FileTimeOf(st.ModifiedUnix)};
    }
  }
}

void TLocalFolderFindDeepHandle::UpdateDeep() {
  Update();
  // The count adds the sizes of this level's maps, so any entries already in them before this read
  // are counted as well.
  if (DeepCount)
    *DeepCount += static_cast<int>((ScanFileHash ? ScanFileHash->size() : 0) +
                                   (ScanFolderHash ? ScanFolderHash->size() : 0));
  if (!ScanFolderHash) return;
  for (auto& [name, folder] : *ScanFolderHash) {
    // Checked before each child, so one subtree can push the count well past 4999. Folders after
    // the stop keep IsReaded false.
    if (DeepCount && *DeepCount > 4999) break;
    TLocalFolderFindDeepHandle child;
    child.FolderPath = JoinPath(FolderPath, name);
    child.ScanFileHash = &folder->ScanFileHash;
    child.ScanFolderHash = &folder->ScanFolderHash;
    // SleepCount goes down to the child and comes back, so the pacing carries on across levels.
    child.SleepCount = SleepCount;
    child.SkipLinks = SkipLinks;
    child.DeepCount = DeepCount;
    child.UpdateDeep();
    SleepCount = child.SleepCount;
    folder->IsReaded = true;
  }
}

bool TBackupFolderFindHandle::IsFileFiltered(const std::string& path, const TDirEntry& entry) {
  static const TFileFilterList kEmpty;
  // A missing list counts as empty: an empty include list lets everything in, and an empty exclude
  // list drops nothing.
  const auto& inc = IncludeFilter ? *IncludeFilter : kEmpty;
  const auto& exc = ExcludeFilter ? *ExcludeFilter : kEmpty;
  // Filtered when not included, or when excluded.
  return !(FileFilterUtil::IsFileInclude(path, entry, inc) &&
           !FileFilterUtil::IsFileExclude(path, entry, exc));
}

bool TBackupFolderFindHandle::IsFolderFiltered(const std::string& path) {
  static const TFileFilterList kEmpty;
  const auto& inc = IncludeFilter ? *IncludeFilter : kEmpty;
  const auto& exc = ExcludeFilter ? *ExcludeFilter : kEmpty;
  return !(FileFilterUtil::IsFolderInclude(path, inc) &&
           !FileFilterUtil::IsFolderExclude(path, exc));
}

void TFolderScanHandle::ReadSourceLevel() {
  // A plain reader: it applies no filters, and SkipLinks stays false, so links are followed.
  TLocalFolderFindHandle reader;
  reader.FolderPath = SourceFolderPath;
  reader.ScanFileHash = &SourceFileHash;
  reader.ScanFolderHash = &SourceFolderHash;
  reader.SleepCount = SleepCount;
  reader.Update();
  SleepCount = reader.SleepCount;
  SourceError = reader.LastError;
}

bool TFolderScanHandle::Update() {
  ReadSourceLevel();
  // A level that could not be listed yields empty maps. Without this guard, every destination
  // entry would be queued for removal.
  const bool removeExtra = IsSupportDeleted && !SourceError;
  if (IsSupportDeleted && SourceError)
    LogLine("scan: " + SourceError.Text + "; nothing is removed from its copy");
  // A destination known to be empty is not read; the hook stands in for the read.
  if (IsDesEmpty) {
    DesEmptyHook();
  } else {
    ReadDesLevel();
    IsDesReaded = true;
    // A destination with no folders is marked empty, and children inherit that.
    if (DesFolderHash.empty()) IsDesEmpty = true;
  }
  // Files come first. Each destination match is erased, so what remains in DesFileHash afterwards
  // exists only at the destination.
  for (const auto& [name, file] : SourceFileHash) {
    if (!CheckNextScan()) return false;
    FileSize = MySize::SaturatingAdd(FileSize, file.FileSize);
    ++FileCount;
    std::string path = JoinPath(SourceFolderPath, name);
    auto des = DesFileHash.find(name);
    if (des == DesFileHash.end()) {
      ScanResultList->push_back(Result(TScanResultKind::AddFile, path, file.FileSize));
      continue;
    }
    // The same size with times within 5 seconds counts as done. Otherwise the copy is replaced,
    // with RemoveFile queued before AddFile.
    if (des->second.FileSize == file.FileSize &&
        ScanTimeEquals(des->second.FileTime, file.FileTime)) {
      CompletedSize = MySize::SaturatingAdd(CompletedSize, file.FileSize);
      ++CompletedCount;
    } else {
      ScanResultList->push_back(Result(TScanResultKind::RemoveFile, path));
      ScanResultList->push_back(Result(TScanResultKind::AddFile, path, file.FileSize));
    }
    DesFileHash.erase(des);
  }
  // Extra destination entries are named by source-side paths.
  if (removeExtra)
    for (const auto& [name, file] : DesFileHash)
      ScanResultList->push_back(
          Result(TScanResultKind::RemoveFile, JoinPath(SourceFolderPath, name)));
  for (const auto& [name, folder] : SourceFolderHash) {
    if (!CheckNextScan()) return false;
    std::string path = JoinPath(SourceFolderPath, name);
    if (!DesFolderHash.count(name))
      ScanResultList->push_back(Result(TScanResultKind::AddFolder, path));
    auto child = MakeChildScan(path);
    child->ScanResultList = ScanResultList;
    child->IsSupportDeleted = IsSupportDeleted;
    // A folder missing at the destination makes its whole subtree skip destination reads.
    child->IsDesEmpty = IsDesEmpty || !DesFolderHash.count(name);
    child->FileCount = FileCount;
    child->FileSize = FileSize;
    child->CompletedCount = CompletedCount;
    child->CompletedSize = CompletedSize;
    child->SleepCount = SleepCount;
    child->ScanTime = ScanTime;
    PrepareChild(*child, name);
    bool ok = child->Update();
    // Counters come back from the child even when it stopped early, so the totals stay cumulative
    // over the whole tree.
    FileCount = child->FileCount;
    FileSize = child->FileSize;
    CompletedCount = child->CompletedCount;
    CompletedSize = child->CompletedSize;
    SleepCount = child->SleepCount;
    ScanTime = child->ScanTime;
    // A stop anywhere below ends this level too; results already queued stay in the list.
    if (!ok) return false;
    // Erased so that the final loop sees only folders that exist at the destination alone.
    DesFolderHash.erase(name);
  }
  if (removeExtra)
    for (const auto& [name, folder] : DesFolderHash)
      ScanResultList->push_back(
          Result(TScanResultKind::RemoveFolder, JoinPath(SourceFolderPath, name)));
  return true;
}

bool TFileScanHandle::ReadSourceFile(int64_t& size, TDateTime& time) {
  return ReadLocalFileInfo(SourceFilePath, size, time);
}

void TFileScanHandle::Update() {
  // Counters restart on each call.
  CompletedCount = 0;
  CompletedSize = 0;
  int64_t size = 0, desSize = 0;
  TDateTime time, desTime;
  // A missing source adds nothing to the list.
  if (!ReadSourceFile(size, time)) return;
  if (!ReadDesFile(desSize, desTime)) {
    ScanResultList->push_back(Result(TScanResultKind::AddFile, SourceFilePath, size));
    return;
  }
  if (desSize == size && ScanTimeEquals(desTime, time)) {
    CompletedCount = 1;
    CompletedSize = size;
    return;
  }
  ScanResultList->push_back(Result(TScanResultKind::RemoveFile, SourceFilePath));
  ScanResultList->push_back(Result(TScanResultKind::AddFile, SourceFilePath, size));
}
