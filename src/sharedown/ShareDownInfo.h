// The download items model: the shared files and folders of other computers
// (or of this computer's local shares) the user copies to a save path, with
// progress, continuation records, logs, the explorer and save-path histories
// and the download speed limit.
//
// Thread rules: any thread. Every operation holds the model's lock for its
// whole duration and never calls another operation while holding it; reads
// return copies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/DataInfo.h"
#include "core/DateTime.h"

inline constexpr const char* kLocalOwner = "My Computer";

struct TRestoreSpeedInfo {
  bool IsLimit = false;
  int32_t LimitValue = 0;
  int32_t LimitType = 0;       // 0 kilobytes, 1 megabytes per second; others count as kilobytes
  int64_t LimitSpeed() const;  // bytes per second
};

struct TShareDownContinusInfo {
  std::string FilePath;
  int64_t FileSize = 0;
  int64_t Position = 0;
  TDateTime FileTime;
};
struct TShareDownCompletedLogInfo {
  std::string FilePath;
  TDateTime DownTime;
};
struct TShareDownIncompletedLogInfo {
  std::string FilePath;
};
struct TShareExplorerHistoryInfo {
  std::string OwnerID, FilePath;
};

class TShareDownInfo {
 public:
  virtual ~TShareDownInfo() = default;
  virtual bool IsLocal() const = 0;
  virtual std::unique_ptr<TShareDownInfo> Clone() const = 0;
  std::string SharePath, OwnerPcID;
  bool IsFile = false;
  bool IsCompleted = false;
  bool IsDownloading = false;
  bool IsLostConn = false;
  int32_t FileCount = -1;
  int64_t FileSize = 0;
  int64_t CompletedSize = 0;
  std::string SavePath;
  std::string DownCompletedType;  // "Run", "Explorer" or empty; not stored
  std::vector<TShareDownContinusInfo> ShareDownContinusList;
  std::vector<TShareDownCompletedLogInfo> ShareDownCompletedLogList;  // newest first
  std::vector<TShareDownIncompletedLogInfo> ShareDownIncompletedLogList;
};
class TShareDownLocalInfo : public TShareDownInfo {
 public:
  bool IsLocal() const override { return true; }
  std::unique_ptr<TShareDownInfo> Clone() const override {
    return std::make_unique<TShareDownLocalInfo>(*this);
  }
};
class TShareDownNetworkInfo : public TShareDownInfo {
 public:
  bool IsLocal() const override { return false; }
  std::unique_ptr<TShareDownInfo> Clone() const override {
    return std::make_unique<TShareDownNetworkInfo>(*this);
  }
  bool IsDesBusy = false;
};

// The model's section of the state document.
inline constexpr const char kShareDownSection[] = "msdi";

class TMyShareDownInfo : public TMyDataInfo {
 public:
  static constexpr size_t kMaxCompletedLog = 20;
  static constexpr size_t kMaxExplorerHistory = 15;
  static constexpr size_t kMaxSavePathHistory = 10;
  // Bounds on what the model holds, whatever arrives or is stored.
  static constexpr size_t kMaxItems = 10000;
  static constexpr size_t kMaxIncompletedLog = 10000;
  std::vector<std::unique_ptr<TShareDownInfo>> ShareDownList;
  TRestoreSpeedInfo RestoreSpeedInfo;
  std::vector<TShareExplorerHistoryInfo> ShareExplorerHistoryList;  // newest first
  std::vector<std::string> ShareSavePathList;                       // newest first
  int32_t ShareDownCounter = 0;                                     // items ever added
  TShareDownInfo* Find(const std::string& sharePath, const std::string& ownerId);
};

class TShareDownInfoAccess : public TDataAccess<TMyShareDownInfo> {
 public:
  TShareDownInfoAccess();
  TMyShareDownInfo& Info() { return Data; }
};

TMyShareDownInfo& MyShareDownInfo();
void CreateShareDownInfo();
void FreeShareDownInfo();

using TShareDownKey = std::pair<std::string, std::string>;  // share path, owner

struct TShareDownAddParams {
  std::string SharePath, OwnerPcID;
  bool IsFile = false;
  std::string SavePath;
  std::string DownCompletedType;
  // What a stored item starts with.
  bool IsCompleted = false;
  int32_t FileCount = -1;
  int64_t FileSize = 0, CompletedSize = 0;
};

// Model writes; a missing item makes each do nothing. Each write of a
// stored value marks the model's section, so it reaches the state document.
namespace ShareDownInfoWrite {
bool AddItem(const TShareDownAddParams& p, bool isLocal);  // false when the key exists
void RemoveItem(const std::string& sharePath, const std::string& ownerId);
void SetSpaceInfo(const std::string& sharePath, const std::string& ownerId, int32_t fileCount,
                  int64_t fileSize, int64_t completedSize);
// Progress moves with every block: it is stored only at StoreCompletedSpace.
void AddCompletedSpace(const std::string& sharePath, const std::string& ownerId, int64_t bytes);
void StoreCompletedSpace();
void SetCompletedSpace(const std::string& sharePath, const std::string& ownerId, int64_t bytes);
void SetIsCompleted(const std::string& sharePath, const std::string& ownerId, bool v);
void SetIsDownloading(const std::string& sharePath, const std::string& ownerId, bool v);
void SetIsDesBusy(const std::string& sharePath, const std::string& ownerId, bool v);
void SetIsLostConn(const std::string& sharePath, const std::string& ownerId, bool v);
void ClearCompletedType(const std::string& sharePath, const std::string& ownerId);
// A record for a path already there only moves its Position; false when
// nothing changed (no such item).
bool AddContinus(const std::string& sharePath, const std::string& ownerId,
                 const TShareDownContinusInfo& c);
void RemoveContinus(const std::string& sharePath, const std::string& ownerId,
                    const std::string& filePath);
// At the front, in order; the oldest go when 20 are there.
void AddCompletedLogs(const std::string& sharePath, const std::string& ownerId,
                      const std::vector<TShareDownCompletedLogInfo>& logs);
// In order while there is room.
void AddIncompletedLogs(const std::string& sharePath, const std::string& ownerId,
                        const std::vector<std::string>& filePaths);
void ClearCompletedLog(const std::string& sharePath, const std::string& ownerId);
void ClearIncompletedLog(const std::string& sharePath, const std::string& ownerId);
void SetSpeedLimit(bool isLimit, int32_t type, int32_t value);
void CountAddedItem();
void SetCounter(int32_t count);  // the start-up read
}  // namespace ShareDownInfoWrite

// The two histories' add rule: an equal entry is removed, the oldest goes
// when the list is full, the new one goes first. Each returns the model
// indices removed, in order.
namespace ShareDownHistoryWrite {
std::vector<int> AddExplorer(const std::string& ownerId, const std::string& folder);
void ClearExplorer();
std::vector<int> AddSavePath(const std::string& savePath);  // case-insensitive match
void ClearSavePath();
}  // namespace ShareDownHistoryWrite

namespace ShareDownInfoReadUtil {
bool ReadIsExist(const std::string& sharePath, const std::string& ownerId);
bool ReadIsCompleted(const std::string& sharePath, const std::string& ownerId);  // by size
bool ReadIsStoredCompleted(const std::string& sharePath, const std::string& ownerId);
bool ReadIsDownloading(const std::string& sharePath, const std::string& ownerId);
bool ReadIsFile(const std::string& sharePath, const std::string& ownerId);
bool ReadIsLocal(const std::string& sharePath, const std::string& ownerId);
bool ReadIsLostConn(const std::string& sharePath, const std::string& ownerId);
std::string ReadSavePath(const std::string& sharePath, const std::string& ownerId);
std::string ReadCompletedType(const std::string& sharePath, const std::string& ownerId);
std::vector<TShareDownContinusInfo> ReadContinuesList(const std::string& sharePath,
                                                      const std::string& ownerId);
std::vector<TShareDownCompletedLogInfo> ReadCompletedLogList(const std::string& sharePath,
                                                             const std::string& ownerId);
std::vector<TShareDownIncompletedLogInfo> ReadIncompletedLogList(const std::string& sharePath,
                                                                 const std::string& ownerId);
std::unique_ptr<TShareDownInfo> ReadItem(const std::string& sharePath, const std::string& ownerId);
std::vector<std::unique_ptr<TShareDownInfo>> ReadAll();
std::vector<TShareDownKey> ReadDesBusyList();
std::vector<TShareDownKey> ReadLostConnList();
// Network items neither busy, lost, downloading nor stored as completed.
std::vector<TShareDownKey> ReadIncompletedList();
std::vector<TShareDownKey> ReadNeworkStartRestore();
std::vector<TShareDownKey> ReadLocalStartRestore();
std::vector<TShareDownKey> ReadOnlineRestore(const std::string& onlinePcId);
std::vector<TShareExplorerHistoryInfo> ReadExplorerHistory();
std::vector<std::string> ReadSavePathHistory();
}  // namespace ShareDownInfoReadUtil

namespace RestoreSpeedInfoReadUtil {
bool getIsLimit();
int32_t getLimitType();
int32_t getLimitValue();
int64_t getLimitSpeed();  // bytes per second
}  // namespace RestoreSpeedInfoReadUtil
