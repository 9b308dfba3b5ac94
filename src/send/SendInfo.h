// The send items model: destinations (send roots), the files and folders to
// send into each (send items) with progress, filters, schedule, resume
// records and logs, the speed limit and the send dialog's two histories.
//
// Thread rules: any thread. Every operation holds the model's lock for its
// whole duration and never calls another operation while holding it; reads
// return copies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/DataInfo.h"
#include "core/DateTime.h"
#include "transfer/Scan.h"

struct TSendSpeedInfo {
  bool IsLimit = false;
  int32_t LimitValue = 0;
  int32_t LimitType = 0;  // 0 kilobytes, 1 megabytes per second; others count as kilobytes
};

struct TSendFileHistoryInfo {
  std::vector<std::string> SendPathList;
};
struct TSendDesHistoryInfo {
  std::vector<std::string> SendDesList;
};

struct TSendContinusInfo {
  std::string FilePath;
  int64_t FileSize = 0;
  int64_t Position = 0;
  TDateTime FileTime;
};
struct TSendCompletedLogInfo {
  std::string FilePath;
  TDateTime SendTime;
};
struct TSendIncompletedLogInfo {
  std::string FilePath;
};

class TSendItemInfo {
 public:
  virtual ~TSendItemInfo() = default;
  virtual std::unique_ptr<TSendItemInfo> Clone() const = 0;
  std::string SourcePath;
  bool IsFile = false;
  bool IsCompleted = false;
  bool IsLostConn = false;
  bool IsSending = false;
  bool IsZip = false;
  std::string ZipPath;
  int32_t FileCount = -1;
  int64_t ItemSize = 0;
  int64_t CompletedSize = 0;
  int32_t ScheduleType = 0, ScheduleValue1 = 0, ScheduleValue2 = 0;
  TDateTime LastSendTime{0};
  TDateTime NextSendTime{0};
  TFileFilterList IncludeFilterList, ExcludeFilterList;
  std::vector<TSendContinusInfo> SendContinusList;
  std::vector<TSendCompletedLogInfo> SendCompletedLogList;  // newest first
  std::vector<TSendIncompletedLogInfo> SendIncompletedLogList;
  void ComputeNextSendTime();
};

class TLocalSendItemInfo : public TSendItemInfo {
 public:
  std::unique_ptr<TSendItemInfo> Clone() const override {
    return std::make_unique<TLocalSendItemInfo>(*this);
  }
  std::string SavePath;
};

class TNetworkSendItemInfo : public TSendItemInfo {
 public:
  std::unique_ptr<TSendItemInfo> Clone() const override {
    return std::make_unique<TNetworkSendItemInfo>(*this);
  }
  bool IsAddToReceive = false;
  bool IsRemoveToReceive = false;
  bool IsDesBusy = false;
  bool IsReceiveCancel = false;
};

class TSendRootItemInfo {
 public:
  virtual ~TSendRootItemInfo() = default;
  virtual bool IsLocal() const = 0;
  std::string SendRootItemID;
  std::vector<std::unique_ptr<TSendItemInfo>> SendItemList;
  TSendItemInfo* Find(const std::string& sourcePath);
};
class TLocalSendRootItemInfo : public TSendRootItemInfo {
 public:
  bool IsLocal() const override { return true; }
};
class TNetworkSendRootItemInfo : public TSendRootItemInfo {
 public:
  bool IsLocal() const override { return false; }
};

// A network root's identifier: the computer before the first ":", the folder after it.
struct TNetworkRootId {
  std::string PcID, RootPath;
};
TNetworkRootId SplitNetworkRootId(const std::string& sendRootItemId);
std::string NetworkRootId(const std::string& pcId, const std::string& rootPath);

// The model's section of the state document.
inline constexpr const char kSendSection[] = "mfsi";

class TMySendInfo : public TMyDataInfo {
 public:
  static constexpr size_t kMaxCompletedLog = 20;
  static constexpr size_t kMaxIncompletedLog = 10000;
  static constexpr size_t kMaxHistory = 10;
  std::vector<std::unique_ptr<TSendRootItemInfo>> DesItemList;
  TSendSpeedInfo SendSpeedInfo;
  std::vector<TSendFileHistoryInfo> SendFileHistoryList;  // newest first
  std::vector<TSendDesHistoryInfo> SendDesHistoryList;    // newest first
  int32_t SendCounter = 0;                                // items ever added
  TSendRootItemInfo* FindRoot(const std::string& id);
  TSendItemInfo* FindItem(const std::string& root, const std::string& source);
  friend class TSendInfoAccess;
};

// Locks the model for its lifetime.
class TSendInfoAccess : public TDataAccess<TMySendInfo> {
 public:
  TSendInfoAccess();
  TMySendInfo& Info() { return Data; }
};

// The process's model: made at create step 5, freed at destroy step 6.
TMySendInfo& MySendInfo();
void CreateSendInfo();
void FreeSendInfo();

// What an added item starts with.
struct TSendItemParams {
  std::string SourcePath;
  bool IsFile = false, IsCompleted = false;
  int32_t FileCount = -1;
  int64_t ItemSize = 0, CompletedSize = 0;
  bool IsZip = false;
  std::string ZipPath;
  int32_t ScheduleType = 0, ScheduleValue1 = 0, ScheduleValue2 = 0;
  TDateTime LastSendTime{0};
  std::string SavePath;                                                             // local items
  bool IsAddToReceive = false, IsRemoveToReceive = false, IsReceiveCancel = false;  // network items
};

// Model writes; a missing root or item makes each do nothing. Each write of
// a stored value marks the model's section, so it reaches the state document.
namespace SendInfoWrite {
void AddLocalRoot(const std::string& id);
void AddNetworkRoot(const std::string& id);
void RemoveRoot(const std::string& id);
void AddLocalItem(const std::string& root, const TSendItemParams& p);
void AddNetworkItem(const std::string& root, const TSendItemParams& p);
void RemoveItem(const std::string& root, const std::string& source);
void SetIsCompleted(const std::string& root, const std::string& source, bool v);
void SetIsLostConn(const std::string& root, const std::string& source, bool v);
void SetIsSending(const std::string& root, const std::string& source, bool v);
void SetIsAddToReceive(const std::string& root, const std::string& source, bool v);
void SetIsRemoveToReceive(const std::string& root, const std::string& source, bool v);
void SetIsReceiveCancel(const std::string& root, const std::string& source, bool v);
void SetIsDesBusy(const std::string& root, const std::string& source, bool v);
void SetSpaceInfo(const std::string& root, const std::string& source, int32_t fileCount,
                  int64_t itemSize, int64_t completedSize);
// Progress moves with every block: it is stored only at StoreCompletedSpace.
void AddCompletedSpace(const std::string& root, const std::string& source, int64_t amount);
void StoreCompletedSpace();
void SetLastSendTime(const std::string& root, const std::string& source, TDateTime t);
void SetSchedule(const std::string& root, const std::string& source, int32_t type, int32_t v1,
                 int32_t v2);
void ClearIncludeFilter(const std::string& root, const std::string& source);
void AddIncludeFilter(const std::string& root, const std::string& source, const TFileFilterInfo& f);
void ClearExcludeFilter(const std::string& root, const std::string& source);
void AddExcludeFilter(const std::string& root, const std::string& source, const TFileFilterInfo& f);
// A record for the file already there keeps its size and time; only Position moves.
void AddContinus(const std::string& root, const std::string& source, const TSendContinusInfo& c);
void RemoveContinus(const std::string& root, const std::string& source,
                    const std::string& filePath);
// At the front, in order; the oldest go when 20 are there.
void AddCompletedLogs(const std::string& root, const std::string& source,
                      const std::vector<TSendCompletedLogInfo>& logs);
// In order while there is room; returns the paths that were added.
std::vector<std::string> AddIncompletedLogs(const std::string& root, const std::string& source,
                                            const std::vector<std::string>& filePaths);
void ClearCompletedLog(const std::string& root, const std::string& source);
void ClearIncompletedLog(const std::string& root, const std::string& source);
void SetSpeedLimit(bool isLimit, int32_t value, int32_t type);
void AddFileHistory(const std::vector<std::string>& paths);  // at the front
void AddDesHistory(const std::vector<std::string>& ids);     // at the front
void RemoveFileHistory(int index);                           // past the end: nothing
void RemoveDesHistory(int index);
void ClearFileHistory();
void ClearDesHistory();
void CountAddedItem();
void SetSendCounter(int32_t count);  // the start-up read
}  // namespace SendInfoWrite

struct TOnlineSendInfo {
  std::string SendRootItemID, SourcePath;
};
struct TNetworkOnlineSendInfo : TOnlineSendInfo {
  bool IsAddToReceive = false, IsRemoveToReceive = false;
};

namespace SendItemInfoReadUtil {
bool ReadIsEnable(const std::string& root, const std::string& source);
bool ReadIsFile(const std::string& root, const std::string& source);
bool ReadIsZip(const std::string& root, const std::string& source);
std::string ReadZipPath(const std::string& root, const std::string& source);
std::string ReadLocalSavePath(const std::string& root, const std::string& source);
bool ReadIsCompleted(const std::string& root, const std::string& source);
bool ReadIsLostConn(const std::string& root, const std::string& source);
bool ReadIsBackuping(const std::string& root, const std::string& source);
bool ReadIsAddToReceive(const std::string& root, const std::string& source);
bool ReadIsRemoveToReceive(const std::string& root, const std::string& source);
bool ReadIsReceiveCancel(const std::string& root, const std::string& source);
bool ReadIsCompletedSpace(const std::string& root, const std::string& source);
TFileFilterList ReadIncludeFilter(const std::string& root, const std::string& source);
TFileFilterList ReadExcludeFilter(const std::string& root, const std::string& source);
std::vector<TSendContinusInfo> ReadContinuesList(const std::string& root,
                                                 const std::string& source);
std::vector<TSendCompletedLogInfo> ReadCompletedLogList(const std::string& root,
                                                        const std::string& source);
std::vector<TSendIncompletedLogInfo> ReadIncompletedLogList(const std::string& root,
                                                            const std::string& source);
// A copy of the item, or nullptr.
std::unique_ptr<TSendItemInfo> ReadItem(const std::string& root, const std::string& source);
}  // namespace SendItemInfoReadUtil

namespace SendRootItemInfoReadUtil {
bool ReadIsExist(const std::string& root);
bool ReadIsLocal(const std::string& root);  // false when it is not there
bool ReadExistSend(const std::string& root);
std::vector<std::string> ReadBackupList(const std::string& root);
std::vector<std::string> ReadDesBusyList(const std::string& root);
std::vector<std::string> ReadLostConnList(const std::string& root);
std::vector<std::string> ReadIncompletedList(const std::string& root);
std::vector<std::string> ReadOnTimeSendList(const std::string& root, TDateTime now);
std::vector<std::string> ReadOnTimeSendList(const std::string& root);
std::vector<std::string> ReadLocaDesList();
std::vector<std::string> ReadNetworkDesList();
std::vector<TOnlineSendInfo> ReadLocalOnline();
std::vector<TNetworkOnlineSendInfo> ReadPcOnline(const std::string& pcId);
}  // namespace SendRootItemInfoReadUtil

namespace SendFileHistoryInfoReadUtil {
int ReadCount();
std::vector<std::string> ReadEntry(int index);
int ReadIndex(const std::vector<std::string>& paths);  // -1 when none is equal
}  // namespace SendFileHistoryInfoReadUtil

namespace SendDesHistoryInfoReadUtil {
int ReadCount();
std::vector<std::string> ReadEntry(int index);
int ReadIndex(const std::vector<std::string>& ids);
}  // namespace SendDesHistoryInfoReadUtil

namespace SendSpeedInfoReadUtil {
bool getIsLimit();
int32_t getLimitType();
int32_t getLimitValue();
int64_t getLimitSpeed();  // bytes per second
}  // namespace SendSpeedInfoReadUtil
