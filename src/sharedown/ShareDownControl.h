// How the user and the rest of the program drive downloads: adding and
// removing items, starting runs (by hand, at start-up, when an owner comes
// online), the progress reports of a run, continuation records, logs, the two
// histories and the speed limit; and the download list's view state.
//
// Thread rules: any thread. Each operation changes the model under its lock,
// queues its state-file change and updates the view state under its own lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "sharedown/ShareDownInfo.h"

// ---- what the download list shows besides the model (not stored)
struct TShareDownErrorRow {
  std::string Kind;  // "Lost Connect Error", "Receive File Error", "Read File Error", …
  std::string FilePath;
  int64_t FileSize = 0, CompletedSize = 0;
  std::string Reason;  // why, as the system or the peer said it ("Permission denied")
};
struct TShareDownRowView {
  std::string Status;  // "Waiting", "Analyzing", "Downloading" or empty
  int64_t Speed = 0;
  int64_t ScanningCount = 0;
  bool IsConnect = true;
  bool IsExist = true;
  bool IsLackSpace = false;
  bool IsWrite = true;
  bool PcOnline = false;
  std::vector<TShareDownErrorRow> Errors;
};

// Everything the status text of a row depends on.
struct TShareDownStatusInput {
  bool IsCompleted = false;  // by size, and not running
  bool IsLocal = false;
  bool PcOnline = false;
  bool IsExist = true, IsWrite = true, IsLackSpace = false, IsDesBusy = false, IsConnect = true;
  std::string Status;
  int64_t ScanningCount = 0, Speed = 0;
  int64_t FileSize = 0, CompletedSize = 0;
};
std::string ShareDownStatusText(const TShareDownStatusInput& in);
// The status as one word, the same in every language, in the text's order:
// Completed, OwnerOffline, ShareMissing, CannotWrite, SpaceInsufficient,
// OwnerBusy, CannotConnect, Waiting, Analyzing, Downloading, Incomplete.
std::string ShareDownStatusCode(const TShareDownStatusInput& in);

namespace ShareDownView {
inline constexpr size_t kMaxErrorRows = 100;
void AddRow(const std::string& sharePath, const std::string& ownerId);
TShareDownRowView Row(const std::string& sharePath, const std::string& ownerId);
std::string StatusText(const std::string& sharePath, const std::string& ownerId);
std::string StatusCode(const std::string& sharePath, const std::string& ownerId);
// "Download Speed: Unlimited" / "Download Speed: Limit to 2 MB/s".
std::string SpeedHint();
void Clear();  // tests
}  // namespace ShareDownView

namespace ShareDownUserApi {
// False when the key is there already (a new run starts all the same).
bool AddLocalItem(const TShareDownAddParams& p);
bool AddNetworkItem(const TShareDownAddParams& p);
void RemoveItem(const std::string& sharePath, const std::string& ownerId);
void DownSelectLocalItem(const std::string& sharePath, const std::string& ownerId);
void DownSelectNetworkItem(const std::string& sharePath, const std::string& ownerId);
// Either kind, as the item says ("重新下载").
void DownSelectItem(const std::string& sharePath, const std::string& ownerId);
// "开始": uncompleted network items whose owner is online now.
void StartAll();
// "停止": running and queued runs end until the user starts downloads again.
void StopAll();
// What the user asks for, from any window or the control client: downloads
// may run again and the item is added as its owner says (a file of this
// computer's own shares is copied here, not asked for over the network).
// False when the key was there already (its new run starts all the same).
bool Download(const TShareDownAddParams& p);
// "重新下载" by the user: downloads may run again and the item starts.
void Again(const std::string& sharePath, const std::string& ownerId);
// What the tool bar and the control client show of the worker.
struct TDownRunState {
  bool HasWorker = false;  // the worker thread runs
  bool IsDownRun = true;   // downloads may run (not stopped by the user)
  bool IsPaused = false;   // the worker ended while downloads were stopped
};
TDownRunState ReadRunState();
// Every item whose stored completion flag is set goes.
void ClearCompleted();
}  // namespace ShareDownUserApi

namespace ShareDownAppApi {
void SetSpaceInfo(const std::string& sharePath, const std::string& ownerId, int32_t fileCount,
                  int64_t fileSize, int64_t completedSize);
// The model at once; the document from FlushCompletedSpace.
void AddCompletedSpace(const std::string& sharePath, const std::string& ownerId, int64_t bytes);
void FlushCompletedSpace(const std::string& sharePath, const std::string& ownerId, int64_t bytes);
void SetCompletedSpace(const std::string& sharePath, const std::string& ownerId, int64_t bytes);
void SetIsCompleted(const std::string& sharePath, const std::string& ownerId, bool v);
void SetIsRestoring(const std::string& sharePath, const std::string& ownerId, bool v);
void SetIsDesBusy(const std::string& sharePath, const std::string& ownerId, bool v);
void SetIsLostConn(const std::string& sharePath, const std::string& ownerId, bool v);
void SetStatus(const std::string& sharePath, const std::string& ownerId, const std::string& s);
void SetSpeed(const std::string& sharePath, const std::string& ownerId, int64_t speed);
void SetScaningCount(const std::string& sharePath, const std::string& ownerId, int64_t n);
void SetIsConnect(const std::string& sharePath, const std::string& ownerId, bool v);
void SetIsExist(const std::string& sharePath, const std::string& ownerId, bool v);
void SetIsLackSpace(const std::string& sharePath, const std::string& ownerId, bool v);
void SetIsWrite(const std::string& sharePath, const std::string& ownerId, bool v);
void SetPcOnline(const std::string& ownerId, bool v);
void AddError(const std::string& sharePath, const std::string& ownerId,
              const TShareDownErrorRow& row);
void ClearErrors(const std::string& sharePath, const std::string& ownerId);
// After every run: not downloading, no status text.
void RestoreStop(const std::string& sharePath, const std::string& ownerId);
}  // namespace ShareDownAppApi

namespace ShareDownContinusApi {
void AddItem(const std::string& sharePath, const std::string& ownerId,
             const TShareDownContinusInfo& c);
void RemoveItem(const std::string& sharePath, const std::string& ownerId,
                const std::string& filePath);
}  // namespace ShareDownContinusApi

namespace ShareDownLogApi {
// The files of one step (a file, or an archive's files) in one change each.
void AddCompleted(const std::string& sharePath, const std::string& ownerId,
                  const std::vector<std::string>& filePaths, TDateTime time);
void AddIncompleted(const std::string& sharePath, const std::string& ownerId,
                    const std::vector<std::string>& filePaths);
void ClearCompleted(const std::string& sharePath, const std::string& ownerId);
void ClearIncompleted(const std::string& sharePath, const std::string& ownerId);
}  // namespace ShareDownLogApi

namespace ShareExplorerHistoryApi {
void AddItem(const std::string& ownerId, const std::string& folder);
void ClearItem();
}  // namespace ShareExplorerHistoryApi

namespace ShareSavePathHistory {
void AddItem(const std::string& savePath);
void ClearItem();
}  // namespace ShareSavePathHistory

namespace ShareDownSpeedApi {
void SetLimit(bool isLimit, int32_t limitType, int32_t limitValue);
}

// Start-up: every local item not stored as completed is started.
void StartLocalDownloadsAtStartup();
// The PC events of downloading: an owner online starts its uncompleted items.
void RegisterShareDownControlHandlers();
