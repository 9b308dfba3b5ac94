/*
 * Sits between callers and the download model. User actions and run progress reports go to
 * ShareDownInfoWrite. Transient per-row view state (status word, speed, scan count, connection and
 * disk flags, error rows) lives in a map keyed by share path and owner, under its own mutex. Every
 * run starts through StartRun, which marks the item running via BeginRun and queues a job on the
 * download handler; the run reports back through ShareDownAppApi and ends with RestoreStop. Status
 * text and status code are both derived from a TShareDownStatusInput built from a model copy plus
 * the row view, checking conditions in the same priority order.
 */
#include "sharedown/ShareDownControl.h"
#include "core/FaceText.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "core/Log.h"
#include "core/SizeUtil.h"
#include "net/NetPcInfo.h"
#include "sharedown/ShareDownJobs.h"
#include "sharedown/ShareDownXml.h"
#include "store/StateSection.h"
#include "store/XmlDoc.h"
#include "transfer/SaveFolder.h"

namespace {
// Guards only the Rows map. No function here holds it together with the model's access object;
// they are always taken one after the other.
std::mutex gViewLock;
// Function-local static, so the map is built on first use regardless of static initialisation
// order.
std::map<TShareDownKey, TShareDownRowView>& Rows() {
  static std::map<TShareDownKey, TShareDownRowView> m;
  return m;
}
// Runs fn under the view lock only when a row exists. Updates for keys without a row (removed, or
// never given one by AddRow) are dropped.
template <class Fn>
void WithRow(const std::string& sharePath, const std::string& ownerId, Fn fn) {
  std::lock_guard g(gViewLock);
  auto it = Rows().find({sharePath, ownerId});
  if (it != Rows().end()) fn(it->second);
}
void ForgetRow(const std::string& sharePath, const std::string& ownerId) {
  std::lock_guard g(gViewLock);
  Rows().erase({sharePath, ownerId});
}
std::string SpeedText(int64_t bytesPerSecond) {
  return MySize::getFileSizeStr(bytesPerSecond) + "/s";
}

// The one start of a run: false when one is queued or running already.
bool BeginRun(const std::string& sharePath, const std::string& ownerId, bool& isFile,
              bool& isLocal) {
  // The check and the mark happen under one model access, so two concurrent starts of the same
  // item cannot both pass.
  TShareDownInfoAccess a;
  TShareDownInfo* i = a.Info().Find(sharePath, ownerId);
  if (!i || i->IsDownloading) return false;
  isFile = i->IsFile;
  isLocal = i->IsLocal();
  // Clearing the lost and busy flags takes the item out of ReadLostConnList and ReadDesBusyList.
  // Setting IsDownloading takes it out of ReadIncompletedList until RestoreStop clears it.
  i->IsDownloading = true;
  i->IsCompleted = false;
  i->IsLostConn = false;
  // Only network items carry IsDesBusy, hence the downcast guarded by IsLocal.
  if (!isLocal) static_cast<TShareDownNetworkInfo*>(i)->IsDesBusy = false;
  return true;
}

void StartRun(const std::string& sharePath, const std::string& ownerId) {
  bool isFile = false, isLocal = false;
  if (!BeginRun(sharePath, ownerId, isFile, isLocal)) return;
  WithRow(sharePath, ownerId, [](TShareDownRowView& r) { r.Status = "Waiting"; });
  StateSections::MarkChanged(kShareDownSection);  // BeginRun took the completed mark away
  TShareDownJobInfo job;
  job.Kind = isLocal ? TShareJobKind::DownLocal : TShareJobKind::DownNetwork;
  job.SharePath = sharePath;
  job.OwnerID = ownerId;
  job.IsFile = isFile;
  // A job that will never run must not leave the item marked as running:
  // nothing could start it again.
  if (!MyShareDownHandler().AddShareDownJob(std::move(job)))
    ShareDownAppApi::RestoreStop(sharePath, ownerId);
}

// Two items saving into one place would write, and delete, each other's
// files of the same name: a new item whose save path another item has gets
// the next free "name(1)" beside it, as a send's does.
std::string OwnSavePath(const std::string& wanted, bool isFile) {
  // Trailing slashes are stripped on both sides, so "/a/b/" and "/a/b" count as the same place; a
  // lone "/" is kept. Beyond that the comparison is exact, so paths differing only in case are
  // distinct.
  std::string path = wanted;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::set<std::string> reserved;
  // The new item is not in this list yet: AddItem calls this only for a key that ReadItem did not
  // find.
  for (const auto& item : ShareDownInfoReadUtil::ReadAll()) {
    std::string other = item->SavePath;
    while (other.size() > 1 && other.back() == '/') other.pop_back();
    reserved.insert(other);
  }
  // A free path is returned as the caller gave it, trailing slashes included.
  if (!reserved.count(path)) return wanted;
  std::filesystem::path p(path);
  // Parent folder and last component are passed separately so the new name stays beside the wanted
  // one, avoiding every reserved path.
  std::string own =
      UniqueSavePath(p.parent_path().string(), p.filename().string(), isFile, reserved);
  LogLine("download: " + path + " is another item's save path; this one saves to " + own);
  return own;
}

bool AddItem(const TShareDownAddParams& in, bool isLocal) {
  // Sizes from the caller are discarded: a new item starts not completed, with file count -1 and
  // zero sizes. For a key that already exists these values are never stored.
  TShareDownAddParams p = in;
  p.IsCompleted = false;
  p.FileCount = -1;
  p.FileSize = p.CompletedSize = 0;
  // The name is chosen and taken in one step, so two adds never share it.
  static std::mutex addLock;
  // addLock is held across the path choice and the insert, then released before the view and start
  // steps, which take other locks.
  std::unique_lock g(addLock);
  // An existing key keeps the caller's save path untouched; the insert below refuses the duplicate
  // anyway.
  if (!ShareDownInfoReadUtil::ReadItem(p.SharePath, p.OwnerPcID))
    p.SavePath = OwnSavePath(p.SavePath, p.IsFile);
  // False for a duplicate key, and also when the list is already at kMaxItems.
  bool added = ShareDownInfoWrite::AddItem(p, isLocal);
  g.unlock();
  // Only a real insert gets a view row and raises the stored counter.
  if (added) {
    ShareDownView::AddRow(p.SharePath, p.OwnerPcID);
    ShareDownInfoWrite::CountAddedItem();
  }
  // Runs even when nothing was added, so adding an existing key restarts it unless it is already
  // running. When the list was full the key is unknown and StartRun does nothing.
  StartRun(p.SharePath, p.OwnerPcID);
  return added;
}
}  // namespace

// Checks run in fixed priority. Completion comes first, then owner offline (network items only),
// missing share, write, space, busy and connection. After those comes the transient status word.
// Anything left is reported as incomplete, with the percentage while it is below 100.
std::string ShareDownStatusText(const TShareDownStatusInput& in) {
  int percent = MyPercentage::getPercent(in.FileSize, in.CompletedSize);
  std::string percentText = MyPercentage::getPercentageStr(percent);
  if (in.IsCompleted) return Face::tr("文件完成");
  if (!in.IsLocal && !in.PcOnline) return Face::tr("拥有者离线");
  if (!in.IsExist) return Face::tr("Share Path Not Exist");
  if (!in.IsWrite) return Face::tr("Can not Write");
  if (in.IsLackSpace) return Face::tr("Space Insufficient");
  if (in.IsDesBusy) return Face::tr("Owner Busy");
  if (!in.IsConnect) return Face::tr("Can not Connect to Owner");
  if (in.Status == "Waiting") return Face::tr("Waiting");
  if (in.Status == "Analyzing") {
    // SetStatus resets ScanningCount to 0 on entering Analyzing, so the plain word shows until the
    // first count arrives.
    if (in.ScanningCount > 0)
      return Face::Arg(Face::tr("Analyzing %1 Files", "", in.ScanningCount),
                       {MyCount::getCountStr(in.ScanningCount)});
    return Face::tr("Analyzing");
  }
  if (in.Status == "Downloading") {
    // Speed 0 (not measured yet, or cleared by RestoreStop) shows the word instead of a rate. At
    // 100 percent the percentage is left off.
    std::string text = in.Speed > 0 ? SpeedText(in.Speed) : Face::tr("Downloading");
    return percent < 100 ? text + "   " + percentText : text;
  }
  return percent < 100 ? Face::Arg(Face::tr("文件未完成 ( %1 )"), {percentText})
                       : Face::tr("文件未完成");
}

// Must keep the same check order as ShareDownStatusText so that code and text always name the same
// case.
std::string ShareDownStatusCode(const TShareDownStatusInput& in) {
  if (in.IsCompleted) return "Completed";
  if (!in.IsLocal && !in.PcOnline) return "OwnerOffline";
  if (!in.IsExist) return "ShareMissing";
  if (!in.IsWrite) return "CannotWrite";
  if (in.IsLackSpace) return "SpaceInsufficient";
  if (in.IsDesBusy) return "OwnerBusy";
  if (!in.IsConnect) return "CannotConnect";
  // Any other non-empty status word falls through to Incomplete.
  if (in.Status == "Waiting" || in.Status == "Analyzing" || in.Status == "Downloading")
    return in.Status;
  return "Incomplete";
}

namespace ShareDownView {
// operator[] creates a default row (connected, existing, writable, no status) or reuses the
// existing one; only PcOnline is recomputed. Local items always count as online.
void AddRow(const std::string& sharePath, const std::string& ownerId) {
  std::lock_guard g(gViewLock);
  TShareDownRowView& r = Rows()[{sharePath, ownerId}];
  r.PcOnline = ownerId == kLocalOwner || MyNetPcInfoReadUtil::ReadIsOnline(ownerId);
}
// Returns a copy, so the caller reads it without the lock. An unknown key gives a default row,
// whose PcOnline is false.
TShareDownRowView Row(const std::string& sharePath, const std::string& ownerId) {
  std::lock_guard g(gViewLock);
  auto it = Rows().find({sharePath, ownerId});
  return it == Rows().end() ? TShareDownRowView{} : it->second;
}
namespace {
// Combines a cloned model item with the row view. The two reads take their locks one after the
// other, so they may reflect slightly different moments.
bool StatusInput(const std::string& sharePath, const std::string& ownerId,
                 TShareDownStatusInput& in) {
  auto item = ShareDownInfoReadUtil::ReadItem(sharePath, ownerId);
  if (!item) return false;
  TShareDownRowView row = Row(sharePath, ownerId);
  // The stored completion flag counts only while no run is active, so a restarted item shows its
  // run state instead.
  in.IsCompleted = item->IsCompleted && !item->IsDownloading;
  in.IsLocal = item->IsLocal();
  in.PcOnline = row.PcOnline;
  in.IsExist = row.IsExist;
  in.IsWrite = row.IsWrite;
  in.IsLackSpace = row.IsLackSpace;
  in.IsDesBusy = !item->IsLocal() && static_cast<TShareDownNetworkInfo&>(*item).IsDesBusy;
  in.IsConnect = row.IsConnect;
  in.Status = row.Status;
  in.ScanningCount = row.ScanningCount;
  in.Speed = row.Speed;
  in.FileSize = item->FileSize;
  in.CompletedSize = item->CompletedSize;
  return true;
}
}  // namespace
std::string StatusText(const std::string& sharePath, const std::string& ownerId) {
  TShareDownStatusInput in;
  // An empty string for a key the model does not have.
  return StatusInput(sharePath, ownerId, in) ? ShareDownStatusText(in) : "";
}
std::string StatusCode(const std::string& sharePath, const std::string& ownerId) {
  TShareDownStatusInput in;
  return StatusInput(sharePath, ownerId, in) ? ShareDownStatusCode(in) : "";
}
// LimitSpeed turns value and type into bytes per second: type 1 means MB and any other type KB.
// For example, value 2 with type 1 gives 2097152.
std::string SpeedHint() {
  TRestoreSpeedInfo s{RestoreSpeedInfoReadUtil::getIsLimit(),
                      RestoreSpeedInfoReadUtil::getLimitValue(),
                      RestoreSpeedInfoReadUtil::getLimitType()};
  std::string limit = Face::tr("Unlimited");
  if (s.IsLimit) limit = Face::Arg(Face::tr("Limit to %1"), {SpeedText(s.LimitSpeed())});
  return Face::Arg(Face::tr("Download Speed: %1"), {limit});
}
void Clear() {
  std::lock_guard g(gViewLock);
  Rows().clear();
}
}  // namespace ShareDownView

namespace ShareDownUserApi {
bool AddLocalItem(const TShareDownAddParams& p) {
  return AddItem(p, true);
}
bool AddNetworkItem(const TShareDownAddParams& p) {
  return AddItem(p, false);
}
// The model item goes first, then the row. A report arriving in between finds no model item but
// can still touch the row.
void RemoveItem(const std::string& sharePath, const std::string& ownerId) {
  ShareDownInfoWrite::RemoveItem(sharePath, ownerId);
  ForgetRow(sharePath, ownerId);
}
// All three DownSelect entry points are the same start. The item's kind is read from the stored
// item inside BeginRun.
void DownSelectLocalItem(const std::string& sharePath, const std::string& ownerId) {
  StartRun(sharePath, ownerId);
}
void DownSelectNetworkItem(const std::string& sharePath, const std::string& ownerId) {
  StartRun(sharePath, ownerId);
}
void DownSelectItem(const std::string& sharePath, const std::string& ownerId) {
  StartRun(sharePath, ownerId);
}
// Network items with an offline owner are skipped here. Running items are in both lists, and
// StartRun skips them.
void StartAll() {
  MyShareDownHandler().ResumeDownloads();
  for (const auto& [sharePath, ownerId] : ShareDownInfoReadUtil::ReadNeworkStartRestore())
    if (MyNetPcInfoReadUtil::ReadIsOnline(ownerId)) StartRun(sharePath, ownerId);
  for (const auto& [sharePath, ownerId] : ShareDownInfoReadUtil::ReadLocalStartRestore())
    StartRun(sharePath, ownerId);
}
void StopAll() {
  MyShareDownHandler().StopDownloads();
}
// Three values read separately, not as one consistent snapshot.
TDownRunState ReadRunState() {
  auto& h = MyShareDownHandler();
  return {h.HasWorker(), h.IsDownRun.load(), TMyShareDownHandler::DownloadsPaused.load()};
}
bool Download(const TShareDownAddParams& p) {
  MyShareDownHandler().ResumeDownloads();
  // kLocalOwner alone decides whether the item is local or network.
  return p.OwnerPcID == kLocalOwner ? AddLocalItem(p) : AddNetworkItem(p);
}
void Again(const std::string& sharePath, const std::string& ownerId) {
  MyShareDownHandler().ResumeDownloads();
  DownSelectItem(sharePath, ownerId);
}
// Works on clones from ReadAll and removes one key at a time. Items flagged completed but running
// again are kept.
void ClearCompleted() {
  for (const auto& item : ShareDownInfoReadUtil::ReadAll())
    if (item->IsCompleted && !item->IsDownloading) RemoveItem(item->SharePath, item->OwnerPcID);
}
}  // namespace ShareDownUserApi

namespace ShareDownAppApi {
void SetSpaceInfo(const std::string& sharePath, const std::string& ownerId, int32_t fileCount,
                  int64_t fileSize, int64_t completedSize) {
  ShareDownInfoWrite::SetSpaceInfo(sharePath, ownerId, fileCount, fileSize, completedSize);
}
void AddCompletedSpace(const std::string& sharePath, const std::string& ownerId, int64_t bytes) {
  ShareDownInfoWrite::AddCompletedSpace(sharePath, ownerId, bytes);
}
// The key and byte count matter only for the zero check. Any non-zero flush marks the whole
// section changed; a zero flush does nothing.
void FlushCompletedSpace(const std::string& sharePath, const std::string& ownerId, int64_t bytes) {
  if (bytes != 0) ShareDownInfoWrite::StoreCompletedSpace();
}
void SetCompletedSpace(const std::string& sharePath, const std::string& ownerId, int64_t bytes) {
  ShareDownInfoWrite::SetCompletedSpace(sharePath, ownerId, bytes);
}
void SetIsCompleted(const std::string& sharePath, const std::string& ownerId, bool v) {
  ShareDownInfoWrite::SetIsCompleted(sharePath, ownerId, v);
}
// Maps onto the model's IsDownloading flag and, like the busy and lost setters below, queues no
// store.
void SetIsRestoring(const std::string& sharePath, const std::string& ownerId, bool v) {
  ShareDownInfoWrite::SetIsDownloading(sharePath, ownerId, v);
}
void SetIsDesBusy(const std::string& sharePath, const std::string& ownerId, bool v) {
  ShareDownInfoWrite::SetIsDesBusy(sharePath, ownerId, v);
}
// Ignored for local items, as is the busy flag.
void SetIsLostConn(const std::string& sharePath, const std::string& ownerId, bool v) {
  ShareDownInfoWrite::SetIsLostConn(sharePath, ownerId, v);
}
// Entering Analyzing restarts the scan count so the previous run's count is not shown.
void SetStatus(const std::string& sharePath, const std::string& ownerId, const std::string& s) {
  WithRow(sharePath, ownerId, [&](TShareDownRowView& r) {
    r.Status = s;
    if (s == "Analyzing") r.ScanningCount = 0;
  });
}
void SetSpeed(const std::string& sharePath, const std::string& ownerId, int64_t speed) {
  WithRow(sharePath, ownerId, [&](TShareDownRowView& r) { r.Speed = speed; });
}
void SetScaningCount(const std::string& sharePath, const std::string& ownerId, int64_t n) {
  WithRow(sharePath, ownerId, [&](TShareDownRowView& r) { r.ScanningCount = n; });
}
void SetIsConnect(const std::string& sharePath, const std::string& ownerId, bool v) {
  WithRow(sharePath, ownerId, [&](TShareDownRowView& r) { r.IsConnect = v; });
}
void SetIsExist(const std::string& sharePath, const std::string& ownerId, bool v) {
  WithRow(sharePath, ownerId, [&](TShareDownRowView& r) { r.IsExist = v; });
}
void SetIsLackSpace(const std::string& sharePath, const std::string& ownerId, bool v) {
  WithRow(sharePath, ownerId, [&](TShareDownRowView& r) { r.IsLackSpace = v; });
}
void SetIsWrite(const std::string& sharePath, const std::string& ownerId, bool v) {
  WithRow(sharePath, ownerId, [&](TShareDownRowView& r) { r.IsWrite = v; });
}
// Scans the whole map because the owner is the key's second part; every row of that owner changes.
void SetPcOnline(const std::string& ownerId, bool v) {
  std::lock_guard g(gViewLock);
  for (auto& [key, row] : Rows())
    if (key.second == ownerId) row.PcOnline = v;
}
void AddError(const std::string& sharePath, const std::string& ownerId,
              const TShareDownErrorRow& row) {
  WithRow(sharePath, ownerId, [&](TShareDownRowView& r) {
    // Once kMaxErrorRows are held, later errors are dropped and the earliest ones stay.
    if (r.Errors.size() < ShareDownView::kMaxErrorRows) r.Errors.push_back(row);
  });
}
void ClearErrors(const std::string& sharePath, const std::string& ownerId) {
  WithRow(sharePath, ownerId, [](TShareDownRowView& r) { r.Errors.clear(); });
}
// Clearing the running flag lets a later StartRun pass BeginRun again. The completed flag and the
// error rows are left as they are.
void RestoreStop(const std::string& sharePath, const std::string& ownerId) {
  ShareDownInfoWrite::SetIsDownloading(sharePath, ownerId, false);
  WithRow(sharePath, ownerId, [](TShareDownRowView& r) {
    r.Status.clear();
    r.Speed = 0;
  });
}
}  // namespace ShareDownAppApi

namespace ShareDownContinusApi {
// The result of AddContinus, false for an unknown key, is dropped.
void AddItem(const std::string& sharePath, const std::string& ownerId,
             const TShareDownContinusInfo& c) {
  ShareDownInfoWrite::AddContinus(sharePath, ownerId, c);
}
void RemoveItem(const std::string& sharePath, const std::string& ownerId,
                const std::string& filePath) {
  ShareDownInfoWrite::RemoveContinus(sharePath, ownerId, filePath);
}
}  // namespace ShareDownContinusApi

namespace ShareDownLogApi {
void AddCompleted(const std::string& sharePath, const std::string& ownerId,
                  const std::vector<std::string>& filePaths, TDateTime time) {
  // For example, if kMaxCompletedLog were 3 and five paths came in, first would be 2 and only
  // paths 2 to 4 would be logged. An empty list returns early, so no store is queued.
  if (filePaths.empty()) return;
  // Only the newest ones stay in the list.
  size_t first = filePaths.size() > TMyShareDownInfo::kMaxCompletedLog
                     ? filePaths.size() - TMyShareDownInfo::kMaxCompletedLog
                     : 0;
  std::vector<TShareDownCompletedLogInfo> logs;
  for (size_t i = first; i < filePaths.size(); ++i) logs.push_back({filePaths[i], time});
  ShareDownInfoWrite::AddCompletedLogs(sharePath, ownerId, logs);
}
void AddIncompleted(const std::string& sharePath, const std::string& ownerId,
                    const std::vector<std::string>& filePaths) {
  if (filePaths.empty()) return;
  ShareDownInfoWrite::AddIncompletedLogs(sharePath, ownerId, filePaths);
}
void ClearCompleted(const std::string& sharePath, const std::string& ownerId) {
  ShareDownInfoWrite::ClearCompletedLog(sharePath, ownerId);
}
void ClearIncompleted(const std::string& sharePath, const std::string& ownerId) {
  ShareDownInfoWrite::ClearIncompletedLog(sharePath, ownerId);
}
}  // namespace ShareDownLogApi

namespace ShareExplorerHistoryApi {
void AddItem(const std::string& ownerId, const std::string& folder) {
  ShareDownHistoryWrite::AddExplorer(ownerId, folder);
}
void ClearItem() {
  ShareDownHistoryWrite::ClearExplorer();
}
}  // namespace ShareExplorerHistoryApi

namespace ShareSavePathHistory {
// The removed indices that AddSavePath returns are discarded here.
void AddItem(const std::string& savePath) {
  ShareDownHistoryWrite::AddSavePath(savePath);
}
void ClearItem() {
  ShareDownHistoryWrite::ClearSavePath();
}
}  // namespace ShareSavePathHistory

namespace ShareDownSpeedApi {
void SetLimit(bool isLimit, int32_t limitType, int32_t limitValue) {
  ShareDownInfoWrite::SetSpeedLimit(isLimit, limitType, limitValue);
}
}  // namespace ShareDownSpeedApi

// Called from the XML read section once stored items are loaded. Only local items are started, and
// StartRun skips running ones.
void StartLocalDownloadsAtStartup() {
  for (const auto& [sharePath, ownerId] : ShareDownInfoReadUtil::ReadLocalStartRestore())
    ShareDownUserApi::DownSelectLocalItem(sharePath, ownerId);
}

// Online marks every row of that owner online, then starts each of its network items not stored as
// completed. Offline only updates the rows.
void RegisterShareDownControlHandlers() {
  PcEvents::Subscribe(
      TPcEventFeature::ShareDown,
      [](const std::string& pcId) {
        ShareDownAppApi::SetPcOnline(pcId, true);
        for (const auto& [sharePath, ownerId] : ShareDownInfoReadUtil::ReadOnlineRestore(pcId))
          ShareDownUserApi::DownSelectNetworkItem(sharePath, ownerId);
      },
      [](const std::string& pcId) { ShareDownAppApi::SetPcOnline(pcId, false); });
}
