/*
 * Keeps each item's and each destination's view state, plus a list of notices, in process-wide
 * maps that share one mutex, and passes the reports that change the model on to SendInfoWrite. The
 * SendItemAppApi and SendRootItemAppApi setters write through WithView and WithRootView, which
 * create an entry the first time a key is reported. The SendView readers copy entries out under
 * the same lock and return a default view for keys never reported. Status text and codes combine
 * the item stored in the model with this view state, then pass the result to the formatters in
 * SendStatus.
 */
#include "send/SendReport.h"

#include <deque>
#include <map>
#include <mutex>
#include <utility>

#include "core/AppData.h"
#include "net/NetPcInfo.h"
#include "send/SendRoots.h"
#include "send/SendStatus.h"
#include "store/XmlChange.h"

namespace {
using TKey = std::pair<std::string, std::string>;  // root, source

// Guards all three containers below; every function in this file that touches them holds it, and
// because std::mutex is not recursive, no code run while holding it may take it again.
std::mutex gViewLock;
// A function-local static is built on first call, so the map exists whenever a report arrives,
// whatever the order of static initialization.
std::map<TKey, TSendItemView>& Items() {
  static std::map<TKey, TSendItemView> m;
  return m;
}
std::map<std::string, TSendRootView>& Roots() {
  static std::map<std::string, TSendRootView> m;
  return m;
}
// Oldest notice at the front and newest at the back; Notice trims from the front.
std::deque<std::string>& NoticeList() {
  static std::deque<std::string> d;
  return d;
}
// operator[] inserts a default view (empty Status, IsExist true) for a new key, so any report
// creates the item's entry; fn runs under gViewLock and must not call Item, Notice or any other
// function here that locks.
template <class Fn>
void WithView(const std::string& root, const std::string& source, Fn fn) {
  std::lock_guard g(gViewLock);
  fn(Items()[{root, source}]);
}
template <class Fn>
void WithRootView(const std::string& root, Fn fn) {
  std::lock_guard g(gViewLock);
  fn(Roots()[root]);
}
// Appends, then drops the oldest until at most 100 remain; for example, the 101st notice pushes
// out the first.
void Notice(const std::string& text) {
  std::lock_guard g(gViewLock);
  NoticeList().push_back(text);
  while (NoticeList().size() > 100) NoticeList().pop_front();
}
}  // namespace

// ---- view state
namespace SendView {
// Uses find instead of operator[], so reading an unknown key inserts nothing and yields the
// default view; the copy lets the caller use it after the lock is released.
TSendItemView Item(const std::string& root, const std::string& source) {
  std::lock_guard g(gViewLock);
  auto it = Items().find({root, source});
  return it == Items().end() ? TSendItemView{} : it->second;
}
TSendRootView Root(const std::string& root) {
  std::lock_guard g(gViewLock);
  auto it = Roots().find(root);
  return it == Roots().end() ? TSendRootView{} : it->second;
}
namespace {
// What an item's status line is made from; false when there is no item.
bool StatusInput(const std::string& root, const std::string& source, TSendItemStatusInput& in) {
  // With no item in the model, false is returned and both ItemStatusText and ItemStatusCode give
  // "".
  auto item = SendItemInfoReadUtil::ReadItem(root, source);
  if (!item) return false;
  // Item takes gViewLock itself, which is safe here only because this function holds no lock.
  TSendItemView v = Item(root, source);
  in.IsCompleted = item->IsCompleted;
  // Only network items carry the receive-cancel and destination-busy flags; for other items these
  // keep the input's defaults.
  if (auto* n = dynamic_cast<TNetworkSendItemInfo*>(item.get())) {
    in.IsReceiveCancel = n->IsReceiveCancel;
    in.IsDesBusy = n->IsDesBusy;
  }
  in.IsExist = v.IsExist;
  in.Status = v.Status;
  in.ScannedCount = v.ScannedCount;
  in.Speed = v.Speed;
  in.ItemSize = item->ItemSize;
  in.CompletedSize = item->CompletedSize;
  return true;
}
}  // namespace
std::string ItemStatusText(const std::string& root, const std::string& source) {
  TSendItemStatusInput in;
  return StatusInput(root, source, in) ? SendItemStatusText(in) : "";
}
std::string ItemStatusCode(const std::string& root, const std::string& source) {
  TSendItemStatusInput in;
  return StatusInput(root, source, in) ? SendItemStatusCode(in) : "";
}
std::string RootStatusText(const std::string& root) {
  TSendRootView v = Root(root);
  TSendRootStatusInput in;
  in.IsExist = v.IsExist;
  in.IsWrite = v.IsWrite;
  in.IsLackSpace = v.IsLackSpace;
  // A local destination counts as connected, and its free space comes straight from the disk.
  if (SendRootItemInfoReadUtil::ReadIsLocal(root)) {
    in.IsConnected = true;
    in.AvailableSpace = MyHardDisk::getHardDiskFreeSize(root);
  } else {
    TSendRootStatus s = SendRootStatus::Read(root);
    in.IsOnline = s.IsOnline;
    // For a remote destination, either a job's report or a receiver that announced its free space
    // (anything but -1) marks it connected; with -1 and no report it stays unconnected.
    in.IsConnected = v.IsConnected || s.AvailableSpace >= 0;
    in.AvailableSpace = s.AvailableSpace;
  }
  return SendRootStatusText(in);
}
// Copies the notices, oldest first, so the caller can use them without the lock.
std::vector<std::string> Notices() {
  std::lock_guard g(gViewLock);
  return {NoticeList().begin(), NoticeList().end()};
}
void Clear() {
  std::lock_guard g(gViewLock);
  Items().clear();
  Roots().clear();
  NoticeList().clear();
}
void Forget(const std::string& root, const std::string& source) {
  std::lock_guard g(gViewLock);
  Items().erase({root, source});
}
void ForgetRoot(const std::string& root) {
  std::lock_guard g(gViewLock);
  Roots().erase(root);
}
}  // namespace SendView

// ---- what jobs report
namespace SendItemAppApi {
void SetStatus(const std::string& root, const std::string& source, const std::string& status) {
  WithView(root, source, [&](TSendItemView& v) { v.Status = status; });
}
// Resets the speed so that no figure left from an earlier run shows; the status text reads
// "Sending" until a speed above 0 is reported.
void SetStartBackup(const std::string& root, const std::string& source) {
  WithView(root, source, [](TSendItemView& v) {
    v.Status = "Sending";
    v.Speed = 0;
  });
}
void SetWaitingBackup(const std::string& root, const std::string& source) {
  SetStatus(root, source, "Waiting");
}
// Also resets the scanned count so that "Analyzing N Files" counts up from zero again.
void SetAnalyzeBackup(const std::string& root, const std::string& source) {
  WithView(root, source, [](TSendItemView& v) {
    v.Status = "Analyzing";
    v.ScannedCount = 0;
  });
  // Called after WithView has released gViewLock, because Notice takes the same lock.
  Notice("File Sending");
}
void SetScanningCount(const std::string& root, const std::string& source, int64_t count) {
  WithView(root, source, [&](TSendItemView& v) { v.ScannedCount = count; });
}
// Clears the model's sending flag, then the status; an empty status on an uncompleted item shows
// the incomplete text with its percentage.
void SetStopBackup(const std::string& root, const std::string& source) {
  SendInfoWrite::SetIsSending(root, source, false);
  WithView(root, source, [](TSendItemView& v) {
    v.Status.clear();
    v.Speed = 0;
  });
}
void SetBackupCompleted(const std::string& root, const std::string& source) {
  SendInfoWrite::SetIsCompleted(root, source, true);
  // A local destination is named by its path, a network one by the name of the computer taken from
  // its root id.
  std::string where = SendRootItemInfoReadUtil::ReadIsLocal(root)
                          ? root
                          : MyNetPcInfoReadUtil::ReadName(SplitNetworkRootId(root).PcID);
  Notice("Send File Completed " + where);
}
void SetSpaceInfo(const std::string& root, const std::string& source, int32_t fileCount,
                  int64_t itemSize, int64_t completedSize) {
  SendInfoWrite::SetSpaceInfo(root, source, fileCount, itemSize, completedSize);
}
void AddBackupCompletedSpace(const std::string& root, const std::string& source, int64_t amount) {
  SendInfoWrite::AddCompletedSpace(root, source, amount);
}
// amount only decides whether to store anything at all; root and source are not used.
void FlushCompletedSpace(const std::string& root, const std::string& source, int64_t amount) {
  if (amount != 0) SendInfoWrite::StoreCompletedSpace();
}
void SetSpeed(const std::string& root, const std::string& source, int64_t speed) {
  WithView(root, source, [&](TSendItemView& v) { v.Speed = speed; });
}
void SetLastSendTime(const std::string& root, const std::string& source, TDateTime t) {
  SendInfoWrite::SetLastSendTime(root, source, t);
}
void SetIsExist(const std::string& root, const std::string& source, bool v) {
  WithView(root, source, [&](TSendItemView& view) { view.IsExist = v; });
}
void SetIsLostConn(const std::string& root, const std::string& source, bool v) {
  SendInfoWrite::SetIsLostConn(root, source, v);
}
void SetIsDesBusy(const std::string& root, const std::string& source, bool v) {
  SendInfoWrite::SetIsDesBusy(root, source, v);
}
void SetIsReceiveCancel(const std::string& root, const std::string& source, bool v) {
  SendInfoWrite::SetIsReceiveCancel(root, source, v);
}
void SetIsAddToReceive(const std::string& root, const std::string& source, bool v) {
  SendInfoWrite::SetIsAddToReceive(root, source, v);
}
void SetIsRemoveToReceive(const std::string& root, const std::string& source, bool v) {
  SendInfoWrite::SetIsRemoveToReceive(root, source, v);
}
void AddError(const std::string& root, const std::string& source, const TSendErrorLine& line) {
  WithView(root, source, [&](TSendItemView& v) {
    // Past kMaxErrorLines, new lines are dropped and the earlier ones stay, unlike notices, where
    // the oldest go.
    if (v.Errors.size() < SendView::kMaxErrorLines) v.Errors.push_back(line);
  });
}
void ClearErrors(const std::string& root, const std::string& source) {
  WithView(root, source, [](TSendItemView& v) { v.Errors.clear(); });
}
void AddContinus(const std::string& root, const std::string& source, const TSendContinusInfo& c) {
  SendInfoWrite::AddContinus(root, source, c);
}
void RemoveContinus(const std::string& root, const std::string& source, const std::string& path) {
  SendInfoWrite::RemoveContinus(root, source, path);
}
void AddCompletedLogs(const std::string& root, const std::string& source,
                      const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  // Only the newest ones stay in the list.
  size_t first = paths.size() > TMySendInfo::kMaxCompletedLog
                     ? paths.size() - TMySendInfo::kMaxCompletedLog
                     : 0;
  TDateTime now = DateTimeUtil::Now();
  std::vector<TSendCompletedLogInfo> logs;
  logs.reserve(paths.size() - first);
  // Every log of this call gets the same timestamp.
  for (size_t i = first; i < paths.size(); ++i) logs.push_back({paths[i], now});
  SendInfoWrite::AddCompletedLogs(root, source, logs);
}
void AddIncompletedLogs(const std::string& root, const std::string& source,
                        const std::vector<std::string>& paths) {
  // Passed on as is, with no trimming here.
  SendInfoWrite::AddIncompletedLogs(root, source, paths);
}
}  // namespace SendItemAppApi

namespace SendRootItemAppApi {
// Like the item setters, each root setter creates the destination's view entry on first use.
void SetIsConnected(const std::string& root, bool v) {
  WithRootView(root, [&](TSendRootView& r) { r.IsConnected = v; });
}
void SetIsExist(const std::string& root, bool v) {
  WithRootView(root, [&](TSendRootView& r) { r.IsExist = v; });
}
void SetIsWrite(const std::string& root, bool v) {
  WithRootView(root, [&](TSendRootView& r) { r.IsWrite = v; });
}
void SetIsLackSpace(const std::string& root, bool v) {
  WithRootView(root, [&](TSendRootView& r) { r.IsLackSpace = v; });
}
}  // namespace SendRootItemAppApi

// ---- what the user does
