// Comparing a source (file or folder tree) with its destination under
// include and exclude filters, producing ordered scan results: files to send,
// folders to create, files and folders to remove.
//
// Thread rules: a scan object is used by one thread for one Update.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "platform/File.h"

struct TScanFileInfo {
  std::string FileName;
  int64_t FileSize = 0;
  TDateTime FileTime;
};

struct TScanFolderInfo;
using TScanFileHash = std::map<std::string, TScanFileInfo>;
using TScanFolderHash = std::map<std::string, std::unique_ptr<TScanFolderInfo>>;

struct TScanFolderInfo {
  std::string FolderName;
  TScanFileHash ScanFileHash;
  TScanFolderHash ScanFolderHash;
  bool IsReaded = false;
};

enum class TScanResultKind { AddFile, AddFolder, RemoveFile, RemoveFolder, AddZip, GetZip };

struct TScanResultInfo {
  TScanResultKind Kind;
  std::string SourceFilePath;
  int64_t FileSize = 0;   // AddFile
  std::string ZipStream;  // AddZip: the in-memory zip
  int64_t TotalSize = 0;  // AddZip
};
using TScanResultList = std::vector<TScanResultInfo>;

// File times: the last-write time as a calendar date-time in UTC, milliseconds 0.
TDateTime FileTimeOf(int64_t unixSeconds);
// Equal when less than 5 whole seconds apart.
bool ScanTimeEquals(TDateTime a, TDateTime b);

// ---- filters
struct TFileFilterInfo {
  std::string FilterType;  // "Smallthan", "LargerThan", "SystemFile", "HiddenFile", "Mask", "Path"
  std::string FilterStr;
};
using TFileFilterList = std::vector<TFileFilterInfo>;

// What a filter needs to know of a directory entry.
struct TDirEntry {
  std::string Name;
  int64_t Size = 0;
  bool IsHidden = false;  // the name starts with "."
  bool IsSystem = false;  // no such attribute on this platform
};

namespace FileFilterUtil {
bool IsFileInclude(const std::string& path, const TDirEntry& entry, const TFileFilterList& list);
bool IsFileExclude(const std::string& path, const TDirEntry& entry, const TFileFilterList& list);
bool IsFolderInclude(const std::string& path, const TFileFilterList& list);
bool IsFolderExclude(const std::string& path, const TFileFilterList& list);
std::vector<std::string> getStringList(const TFileFilterList& list);
std::string getFilterStr(const TFileFilterList& list);
TFileFilterList getCloneFilter(const TFileFilterList& list);
// Case-insensitive wildcard match with "*", "?" and bracket sets; an invalid pattern matches
// nothing.
bool MatchMask(const std::string& mask, const std::string& name);
}  // namespace FileFilterUtil

// ---- local readers
class TLocalFolderFindHandle {
 public:
  virtual ~TLocalFolderFindHandle() = default;
  std::string FolderPath;
  TScanFileHash* ScanFileHash = nullptr;
  TScanFolderHash* ScanFolderHash = nullptr;
  int SleepCount = 0;
  // Symbolic links are left out (what a share serves must not lead out of it).
  bool SkipLinks = false;
  void Update();
  platform::TFsError LastError;  // why the folder could not be read

 protected:
  virtual bool IsFileFiltered(const std::string& path, const TDirEntry& entry) { return false; }
  virtual bool IsFolderFiltered(const std::string& path) { return false; }
  virtual void CheckSleep();
};

// Recursive, stopping its descent once DeepCount passes 4999 entries.
class TLocalFolderFindDeepHandle : public TLocalFolderFindHandle {
 public:
  int* DeepCount = nullptr;
  void UpdateDeep();
};

// Reads with the include and exclude lists of a send item.
class TBackupFolderFindHandle : public TLocalFolderFindHandle {
 public:
  const TFileFilterList* IncludeFilter = nullptr;
  const TFileFilterList* ExcludeFilter = nullptr;

 protected:
  bool IsFileFiltered(const std::string& path, const TDirEntry& entry) override;
  bool IsFolderFiltered(const std::string& path) override;
};

// ---- comparisons
class TFolderScanHandle {
 public:
  virtual ~TFolderScanHandle() = default;
  std::string SourceFolderPath;
  TScanFileHash SourceFileHash, DesFileHash;
  TScanFolderHash SourceFolderHash, DesFolderHash;
  TScanResultList* ScanResultList = nullptr;
  int32_t FileCount = 0, CompletedCount = 0;
  int64_t FileSize = 0, CompletedSize = 0;
  int SleepCount = 0;
  TDateTime ScanTime;
  bool IsSupportDeleted = true;
  bool IsDesEmpty = false;
  bool IsDesReaded = false;
  // Why this level of the source could not be read. A level that could not
  // be read is not an empty one: nothing at the destination is removed for
  // it, or an unreadable folder would delete its copy.
  platform::TFsError SourceError;
  // False when the scan stopped early.
  bool Update();

 protected:
  virtual void ReadSourceLevel();
  virtual void ReadDesLevel() {}
  virtual bool CheckNextScan() { return true; }  // the continue check
  virtual void DesEmptyHook() {}
  virtual std::unique_ptr<TFolderScanHandle> MakeChildScan(const std::string& childPath) = 0;
  // Hands the destination's child record to a child scan (deep listings).
  virtual void PrepareChild(TFolderScanHandle& child, const std::string& name) {}

 private:
  bool stopped_ = false;
};

class TFileScanHandle {
 public:
  virtual ~TFileScanHandle() = default;
  std::string SourceFilePath;
  TScanResultList* ScanResultList = nullptr;
  int32_t CompletedCount = 0;
  int64_t CompletedSize = 0;
  void Update();

 protected:
  // Each returns false when the file does not exist.
  virtual bool ReadSourceFile(int64_t& size, TDateTime& time);
  virtual bool ReadDesFile(int64_t& size, TDateTime& time) = 0;
};

// Reads one local file's size and time; false when it does not exist.
bool ReadLocalFileInfo(const std::string& path, int64_t& size, TDateTime& time);
// Joins a folder path and a name with one "/".
std::string JoinPath(const std::string& folder, const std::string& name);
