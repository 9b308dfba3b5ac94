// How the user and the rest of the program drive sending: adding and
// removing destinations and items, starting (politely, when the worker is
// busy), stopping, the speed limit; the operations a send job uses to report
// its progress; the "sf_" answers of receiving computers; and the state the
// send views show besides the stored values.
//
// Thread rules: any thread. Each operation changes the model under its lock,
// queues its state-file change and sends its message outside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "send/SendInfo.h"

// ---- what the views show besides the model (not stored)
struct TSendErrorLine {
  std::string Kind;  // "Lost Connect Error", "Read File Error", "Send File Error", "Write File
                     // Error", "Space Insufficient"
  std::string FilePath;
  int64_t CompletedSize = 0, FileSize = 0;
  std::string Reason;  // why, as the system or the peer said it ("No space left on device")
};
struct TSendItemView {
  std::string Status;  // "Waiting", "Analyzing", "Sending" or empty
  int64_t Speed = 0;
  int64_t ScannedCount = 0;
  bool IsExist = true;
  std::vector<TSendErrorLine> Errors;
};
struct TSendRootView {
  bool IsConnected = false;
  bool IsExist = true;
  bool IsWrite = true;
  bool IsLackSpace = false;
};
namespace SendView {
inline constexpr size_t kMaxErrorLines = 100;
TSendItemView Item(const std::string& root, const std::string& source);
TSendRootView Root(const std::string& root);
std::string ItemStatusText(const std::string& root, const std::string& source);
// The same status as a word that is the same in every language (scripts).
std::string ItemStatusCode(const std::string& root, const std::string& source);
std::string RootStatusText(const std::string& root);
// The notices ("File Sending", "Send File Completed ...") in order, for the
// windows and the control client; the oldest go past 100.
std::vector<std::string> Notices();
void Clear();  // tests
}  // namespace SendView

namespace SendItemAppApi {
void SetStatus(const std::string& root, const std::string& source, const std::string& status);
void SetStartBackup(const std::string& root, const std::string& source);    // "Sending", speed 0
void SetWaitingBackup(const std::string& root, const std::string& source);  // "Waiting"
void SetAnalyzeBackup(const std::string& root, const std::string& source);  // "Analyzing"
void SetScanningCount(const std::string& root, const std::string& source, int64_t count);
// After every job: not sending, no status text.
void SetStopBackup(const std::string& root, const std::string& source);
void SetBackupCompleted(const std::string& root, const std::string& source);
void SetSpaceInfo(const std::string& root, const std::string& source, int32_t fileCount,
                  int64_t itemSize, int64_t completedSize);
// The model at once; the state file from FlushCompletedSpace.
void AddBackupCompletedSpace(const std::string& root, const std::string& source, int64_t amount);
void FlushCompletedSpace(const std::string& root, const std::string& source, int64_t amount);
void SetSpeed(const std::string& root, const std::string& source, int64_t speed);
void SetLastSendTime(const std::string& root, const std::string& source, TDateTime t);
void SetIsExist(const std::string& root, const std::string& source, bool v);
void SetIsLostConn(const std::string& root, const std::string& source, bool v);
void SetIsDesBusy(const std::string& root, const std::string& source, bool v);
void SetIsReceiveCancel(const std::string& root, const std::string& source, bool v);
void SetIsAddToReceive(const std::string& root, const std::string& source, bool v);
void SetIsRemoveToReceive(const std::string& root, const std::string& source, bool v);
void AddError(const std::string& root, const std::string& source, const TSendErrorLine& line);
void ClearErrors(const std::string& root, const std::string& source);
void AddContinus(const std::string& root, const std::string& source, const TSendContinusInfo& c);
void RemoveContinus(const std::string& root, const std::string& source, const std::string& path);
// The files of one step (a file, or an archive's files) in one change each:
// a folder of many small files makes no change per file.
void AddCompletedLogs(const std::string& root, const std::string& source,
                      const std::vector<std::string>& paths);
void AddIncompletedLogs(const std::string& root, const std::string& source,
                        const std::vector<std::string>& paths);
}  // namespace SendItemAppApi

namespace SendRootItemAppApi {
void SetIsConnected(const std::string& root, bool v);
void SetIsExist(const std::string& root, bool v);
void SetIsWrite(const std::string& root, bool v);
void SetIsLackSpace(const std::string& root, bool v);
}  // namespace SendRootItemAppApi

namespace SendRootItemUserApi {
bool AddLocalItem(const std::string& folder);  // false when it exists
bool RemoveLocalItem(const std::string& folder);
bool RemoveNetworkItem(const std::string& id);
}  // namespace SendRootItemUserApi

namespace SendItemUserApi {
// False when the destination is missing or already has that source.
bool AddNetworkItem(const std::string& root, const std::string& source, int32_t scheduleType = 0,
                    int32_t v1 = 0, int32_t v2 = 0);
bool AddLocalItem(const std::string& root, const std::string& source);
void SetIncludeFilterList(const std::string& root, const std::string& source,
                          const TFileFilterList& list);
void SetExcludeFilterList(const std::string& root, const std::string& source,
                          const TFileFilterList& list);
void SetSchedule(const std::string& root, const std::string& source, int32_t type, int32_t v1,
                 int32_t v2);
void SendSelectLocalItem(const std::string& root, const std::string& source);
void SendSelectNetworkItem(const std::string& root, const std::string& source);
// Through "sf_wsi" while the worker is busy, at once when it is idle.
void WaitingSendSelectNetworkItem(const std::string& root, const std::string& source);
// Any item of either kind, as its destination's kind says.
void SendSelectItem(const std::string& root, const std::string& source);
// A network item: removed at once when completed or cancelled, otherwise
// hidden and removed when the receiver answers "sf_rsic".
void StopNetworkItem(const std::string& root, const std::string& source);
void RemoveNetworkItem(const std::string& root, const std::string& source);
void RemoveLocalItem(const std::string& root, const std::string& source);
// Every completed or receiver-cancelled item goes.
void ClearCompleted();
// "开始": every item of every online network destination, as when its computer came online.
void StartAll();
// "停止": the running send ends and no other starts until StartAll.
void StopAll();
// What the tool bar and the control client show of the worker.
struct TSendRunState {
  bool IsSending = false;  // a job runs or waits
  bool IsPaused = false;   // stopped by the user
};
TSendRunState ReadRunState();
}  // namespace SendItemUserApi

namespace SendFileSpeedApi {
void SetLimit(bool isLimit, int32_t limitType, int32_t limitValue);
}

// Start-up: every uncompleted local item is started.
void StartLocalItemsAtStartup();
// A computer came online: pending additions and removals are sent again,
// uncompleted items are queued politely.
void SendItemsOnline(const std::string& pcId);
// Pending additions and removals only: a message lost on its way (the
// computer came online while the relay was not ready) is sent again.
void ResendPendingHandOvers(const std::string& pcId);
// The computers of the network destinations that are online, each once.
std::vector<std::string> OnlineDestinationPcs();
// The "sf_" answers of receiving computers and the PC events of sending.
void RegisterSendControlHandlers();
