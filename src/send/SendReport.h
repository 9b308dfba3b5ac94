// What a send job reports and the views show: the status, speed, errors
// and notices of items and destinations (kept in memory, never stored), and
// the reports that change the model as a job runs (progress, resume
// records, logs, completion). The send worker reports through these; the
// user's operations are in send/SendControl.h.
//
// Thread rules: any thread. Each report changes the model under its lock;
// the view state has a lock of its own.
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
// An item or a destination that went: its view state goes too.
void Forget(const std::string& root, const std::string& source);
void ForgetRoot(const std::string& root);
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
