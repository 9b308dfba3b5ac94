#include "send/SendControl.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "core/AppData.h"
#include "core/SizeUtil.h"
#include "net/Client.h"
#include "net/NetPcInfo.h"
#include "net/PcInfo.h"
#include "net/PcMsg.h"
#include "platform/Platform.h"
#include "send/SendHandler.h"
#include "send/SendRoots.h"
#include "send/SendStatus.h"
#include "send/SendXml.h"
#include "store/StateSection.h"
#include "store/XmlChange.h"
#include "store/XmlDoc.h"
#include "transfer/SaveFolder.h"

namespace fs = std::filesystem;

namespace {
using TKey = std::pair<std::string, std::string>;  // root, source

std::mutex gViewLock;
std::map<TKey, TSendItemView>& Items() {
  static std::map<TKey, TSendItemView> m;
  return m;
}
std::map<std::string, TSendRootView>& Roots() {
  static std::map<std::string, TSendRootView> m;
  return m;
}
std::deque<std::string>& NoticeList() {
  static std::deque<std::string> d;
  return d;
}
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
void Notice(const std::string& text) {
  std::lock_guard g(gViewLock);
  NoticeList().push_back(text);
  while (NoticeList().size() > 100) NoticeList().pop_front();
}
void Forget(const std::string& root, const std::string& source) {
  std::lock_guard g(gViewLock);
  Items().erase({root, source});
}

void SendToPc(const std::string& pcId, std::unique_ptr<TMsgBase> msg) {
  if (auto* c = MyClient.load()) c->SendMsgToPc(pcId, std::move(msg));
}
template <class Msg>
std::unique_ptr<Msg> ItemMsg(const std::string& root, const std::string& source) {
  auto m = std::make_unique<Msg>();
  m->PcID = PcInfoSnapshot().PcID;
  m->ReceiveRootPath = SplitNetworkRootId(root).RootPath;
  m->SourcePath = source;
  return m;
}
void SendAddMsg(const std::string& root, const std::string& source, bool isFile) {
  auto m = ItemMsg<TSendItemAddMsg>(root, source);
  m->IsFile = isFile;
  SendToPc(SplitNetworkRootId(root).PcID, std::move(m));
}
template <class Msg>
void SendItemMsg(const std::string& root, const std::string& source) {
  SendToPc(SplitNetworkRootId(root).PcID, ItemMsg<Msg>(root, source));
}

bool RootIsLocal(const std::string& root) {
  TSendInfoAccess a;
  TSendRootItemInfo* r = a.Info().FindRoot(root);
  return r && r->IsLocal();
}

// Marks the item sending unless it is already: the one start of a job.
bool BeginSending(const std::string& root, const std::string& source) {
  bool wasCompleted = false;
  {
    TSendInfoAccess a;
    TSendItemInfo* i = a.Info().FindItem(root, source);
    if (!i || i->IsSending) return false;
    wasCompleted = i->IsCompleted;
    i->IsSending = true;
    i->IsCompleted = false;
    i->IsLostConn = false;
    if (auto* n = dynamic_cast<TNetworkSendItemInfo*>(i)) n->IsDesBusy = false;
  }
  // Stored too, and at once: after a crash in the middle of sending again,
  // the item must come back unfinished and be taken up, not shown done with
  // files missing.
  if (wasCompleted) {
    StateSections::MarkChanged(kSendSection);
    SaveStateSoon();
  }
  return true;
}

std::string FileNameOf(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return fs::path(p).filename().string();
}
}  // namespace

// ---- view state
namespace SendView {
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
  auto item = SendItemInfoReadUtil::ReadItem(root, source);
  if (!item) return false;
  TSendItemView v = Item(root, source);
  in.IsCompleted = item->IsCompleted;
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
  if (RootIsLocal(root)) {
    in.IsConnected = true;
    in.AvailableSpace = MyHardDisk::getHardDiskFreeSize(root);
  } else {
    TSendRootStatus s = SendRootStatus::Read(root);
    in.IsOnline = s.IsOnline;
    in.IsConnected = v.IsConnected || s.AvailableSpace >= 0;
    in.AvailableSpace = s.AvailableSpace;
  }
  return SendRootStatusText(in);
}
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
}  // namespace SendView

// ---- what jobs report
namespace SendItemAppApi {
void SetStatus(const std::string& root, const std::string& source, const std::string& status) {
  WithView(root, source, [&](TSendItemView& v) { v.Status = status; });
}
void SetStartBackup(const std::string& root, const std::string& source) {
  WithView(root, source, [](TSendItemView& v) {
    v.Status = "Sending";
    v.Speed = 0;
  });
}
void SetWaitingBackup(const std::string& root, const std::string& source) {
  SetStatus(root, source, "Waiting");
}
void SetAnalyzeBackup(const std::string& root, const std::string& source) {
  WithView(root, source, [](TSendItemView& v) {
    v.Status = "Analyzing";
    v.ScannedCount = 0;
  });
  Notice("File Sending");
}
void SetScanningCount(const std::string& root, const std::string& source, int64_t count) {
  WithView(root, source, [&](TSendItemView& v) { v.ScannedCount = count; });
}
void SetStopBackup(const std::string& root, const std::string& source) {
  SendInfoWrite::SetIsSending(root, source, false);
  WithView(root, source, [](TSendItemView& v) {
    v.Status.clear();
    v.Speed = 0;
  });
}
void SetBackupCompleted(const std::string& root, const std::string& source) {
  SendInfoWrite::SetIsCompleted(root, source, true);
  std::string where =
      RootIsLocal(root) ? root : MyNetPcInfoReadUtil::ReadName(SplitNetworkRootId(root).PcID);
  Notice("Send File Completed " + where);
}
void SetSpaceInfo(const std::string& root, const std::string& source, int32_t fileCount,
                  int64_t itemSize, int64_t completedSize) {
  SendInfoWrite::SetSpaceInfo(root, source, fileCount, itemSize, completedSize);
}
void AddBackupCompletedSpace(const std::string& root, const std::string& source, int64_t amount) {
  SendInfoWrite::AddCompletedSpace(root, source, amount);
}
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
  for (size_t i = first; i < paths.size(); ++i) logs.push_back({paths[i], now});
  SendInfoWrite::AddCompletedLogs(root, source, logs);
}
void AddIncompletedLogs(const std::string& root, const std::string& source,
                        const std::vector<std::string>& paths) {
  SendInfoWrite::AddIncompletedLogs(root, source, paths);
}
}  // namespace SendItemAppApi

namespace SendRootItemAppApi {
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
namespace SendRootItemUserApi {
bool AddLocalItem(const std::string& folder) {
  if (SendRootItemInfoReadUtil::ReadIsExist(folder)) return false;
  SendInfoWrite::AddLocalRoot(folder);
  return true;
}
namespace {
bool RemoveRoot(const std::string& id) {
  if (!SendRootItemInfoReadUtil::ReadIsExist(id)) return false;
  for (const auto& source : SendRootItemInfoReadUtil::ReadBackupList(id)) Forget(id, source);
  SendInfoWrite::RemoveRoot(id);
  std::lock_guard g(gViewLock);
  Roots().erase(id);
  return true;
}
}  // namespace
bool RemoveLocalItem(const std::string& folder) {
  return RemoveRoot(folder);
}
bool RemoveNetworkItem(const std::string& id) {
  return RemoveRoot(id);
}
}  // namespace SendRootItemUserApi

namespace SendItemUserApi {
bool AddNetworkItem(const std::string& root, const std::string& source, int32_t scheduleType,
                    int32_t v1, int32_t v2) {
  if (!SendRootItemInfoReadUtil::ReadIsExist(root) || RootIsLocal(root) ||
      SendItemInfoReadUtil::ReadItem(root, source))
    return false;
  TSendItemParams p;
  p.SourcePath = source;
  p.IsFile = platform::FileExists(source);
  p.ScheduleType = scheduleType;
  p.ScheduleValue1 = v1;
  p.ScheduleValue2 = v2;
  p.IsAddToReceive = true;
  SendInfoWrite::AddNetworkItem(root, p);
  SendInfoWrite::CountAddedItem();
  SendAddMsg(root, source, p.IsFile);
  return true;
}
bool AddLocalItem(const std::string& root, const std::string& source) {
  // The name is chosen and taken in one step, so two adds never share it.
  static std::mutex addLock;
  std::lock_guard g(addLock);
  if (!SendRootItemInfoReadUtil::ReadIsExist(root) || !RootIsLocal(root) ||
      SendItemInfoReadUtil::ReadItem(root, source))
    return false;
  TSendItemParams p;
  p.SourcePath = source;
  p.IsFile = platform::FileExists(source);
  std::set<std::string> reserved;
  for (const auto& other : SendRootItemInfoReadUtil::ReadBackupList(root))
    reserved.insert(SendItemInfoReadUtil::ReadLocalSavePath(root, other));
  p.SavePath = UniqueSavePath(root, FileNameOf(source), p.IsFile, reserved);
  SendInfoWrite::AddLocalItem(root, p);
  SendInfoWrite::CountAddedItem();
  return true;
}
void SetIncludeFilterList(const std::string& root, const std::string& source,
                          const TFileFilterList& list) {
  SendInfoWrite::ClearIncludeFilter(root, source);
  for (const auto& f : list) SendInfoWrite::AddIncludeFilter(root, source, f);
}
void SetExcludeFilterList(const std::string& root, const std::string& source,
                          const TFileFilterList& list) {
  SendInfoWrite::ClearExcludeFilter(root, source);
  for (const auto& f : list) SendInfoWrite::AddExcludeFilter(root, source, f);
}
void SetSchedule(const std::string& root, const std::string& source, int32_t type, int32_t v1,
                 int32_t v2) {
  SendInfoWrite::SetSchedule(root, source, type, v1, v2);
}
void SendSelectLocalItem(const std::string& root, const std::string& source) {
  if (!BeginSending(root, source)) return;
  SendItemAppApi::SetWaitingBackup(root, source);
  SendInfoWrite::ClearIncompletedLog(root, source);
  MyFileSendHandler().AddScanJob({root, source, true});
}
void SendSelectNetworkItem(const std::string& root, const std::string& source) {
  auto item = SendItemInfoReadUtil::ReadItem(root, source);
  auto* n = dynamic_cast<TNetworkSendItemInfo*>(item.get());
  if (!n) return;
  if (n->IsAddToReceive) {
    SendAddMsg(root, source, n->IsFile);
    return;
  }
  if (n->IsRemoveToReceive) {
    SendItemMsg<TSendItemRemoveMsg>(root, source);
    return;
  }
  if (!BeginSending(root, source)) return;
  SendItemAppApi::SetWaitingBackup(root, source);
  SendInfoWrite::ClearIncompletedLog(root, source);
  MyFileSendHandler().AddScanJob({root, source, false});
}
void WaitingSendSelectNetworkItem(const std::string& root, const std::string& source) {
  if (MyFileSendHandler().getIsSending()) {
    SendItemMsg<TSendItemWaitingMsg>(root, source);
  } else {
    SendSelectNetworkItem(root, source);
  }
}
void SendSelectItem(const std::string& root, const std::string& source) {
  if (RootIsLocal(root)) {
    SendSelectLocalItem(root, source);
  } else {
    WaitingSendSelectNetworkItem(root, source);
  }
}
void RemoveNetworkItem(const std::string& root, const std::string& source) {
  Forget(root, source);
  SendInfoWrite::RemoveItem(root, source);
}
void RemoveLocalItem(const std::string& root, const std::string& source) {
  RemoveNetworkItem(root, source);
}
void StopNetworkItem(const std::string& root, const std::string& source) {
  auto item = SendItemInfoReadUtil::ReadItem(root, source);
  auto* n = dynamic_cast<TNetworkSendItemInfo*>(item.get());
  if (!n) return;
  if (n->IsReceiveCancel || n->IsCompleted) {
    RemoveNetworkItem(root, source);
    return;
  }
  SendItemAppApi::SetIsRemoveToReceive(root, source, true);
  SendItemMsg<TSendItemRemoveMsg>(root, source);
}
void ClearCompleted() {
  auto clear = [](const std::string& root, bool local) {
    for (const auto& source : SendRootItemInfoReadUtil::ReadBackupList(root)) {
      auto item = SendItemInfoReadUtil::ReadItem(root, source);
      if (!item) continue;
      auto* n = dynamic_cast<TNetworkSendItemInfo*>(item.get());
      if (item->IsCompleted || (n && n->IsReceiveCancel)) {
        if (local) {
          RemoveLocalItem(root, source);
        } else {
          RemoveNetworkItem(root, source);
        }
      }
    }
  };
  for (const auto& root : SendRootItemInfoReadUtil::ReadLocaDesList()) clear(root, true);
  for (const auto& root : SendRootItemInfoReadUtil::ReadNetworkDesList()) clear(root, false);
}
void StopAll() {
  MyFileSendHandler().StopSend();
}
TSendRunState ReadRunState() {
  return {MyFileSendHandler().getIsSending(), TMyFileSendHandler::SendingPaused.load()};
}
void StartAll() {
  // A worker still draining after the stop runs what is queued from now on.
  MyFileSendHandler().IsSendRun = true;
  TMyFileSendHandler::SendingPaused = false;
  for (const auto& pc : OnlineDestinationPcs()) SendItemsOnline(pc);
}
}  // namespace SendItemUserApi

namespace SendFileSpeedApi {
void SetLimit(bool isLimit, int32_t limitType, int32_t limitValue) {
  SendInfoWrite::SetSpeedLimit(isLimit, limitValue, limitType);
}
}  // namespace SendFileSpeedApi

void StartLocalItemsAtStartup() {
  for (const auto& i : SendRootItemInfoReadUtil::ReadLocalOnline())
    SendItemUserApi::SendSelectLocalItem(i.SendRootItemID, i.SourcePath);
}

namespace {
// False when the item has no hand-over pending.
bool ResendHandOver(const TNetworkOnlineSendInfo& i) {
  if (i.IsAddToReceive) {
    auto item = SendItemInfoReadUtil::ReadItem(i.SendRootItemID, i.SourcePath);
    SendAddMsg(i.SendRootItemID, i.SourcePath, item && item->IsFile);
    return true;
  }
  if (i.IsRemoveToReceive) {
    SendItemMsg<TSendItemRemoveMsg>(i.SendRootItemID, i.SourcePath);
    return true;
  }
  return false;
}
}  // namespace

void SendItemsOnline(const std::string& pcId) {
  for (const auto& i : SendRootItemInfoReadUtil::ReadPcOnline(pcId))
    if (!ResendHandOver(i))
      SendItemUserApi::WaitingSendSelectNetworkItem(i.SendRootItemID, i.SourcePath);
}

std::vector<std::string> OnlineDestinationPcs() {
  std::vector<std::string> pcs;
  for (const auto& root : SendRootItemInfoReadUtil::ReadNetworkDesList()) {
    std::string pc = SplitNetworkRootId(root).PcID;
    if (MyNetPcInfoReadUtil::ReadIsOnline(pc) && std::find(pcs.begin(), pcs.end(), pc) == pcs.end())
      pcs.push_back(pc);
  }
  return pcs;
}

void ResendPendingHandOvers(const std::string& pcId) {
  for (const auto& i : SendRootItemInfoReadUtil::ReadPcOnline(pcId)) ResendHandOver(i);
}

void RegisterSendControlHandlers() {
  auto item = [](TPcMsgBase& base, auto fn) {
    auto* m = dynamic_cast<TSfItemMsg*>(&base);
    if (!m || m->PcID == PcInfoSnapshot().PcID) return;
    std::string root = NetworkRootId(m->PcID, m->ReceiveRootPath);
    if (!SendItemInfoReadUtil::ReadItem(root, m->SourcePath)) return;
    fn(root, m->SourcePath);
  };
  PcMsgHandlers::Register("sf_asic", [item](TPcMsgBase& m) {
    item(m, [](const std::string& root, const std::string& source) {
      SendItemAppApi::SetIsAddToReceive(root, source, false);
      SendItemUserApi::WaitingSendSelectNetworkItem(root, source);
    });
  });
  PcMsgHandlers::Register(
      "sf_wsic", [item](TPcMsgBase& m) { item(m, SendItemUserApi::SendSelectNetworkItem); });
  PcMsgHandlers::Register("sf_rsic",
                          [item](TPcMsgBase& m) { item(m, SendItemUserApi::RemoveNetworkItem); });
  PcMsgHandlers::Register("sf_rri", [item](TPcMsgBase& m) {
    item(m, [](const std::string& root, const std::string& source) {
      SendItemAppApi::SetIsReceiveCancel(root, source, true);
    });
  });
  PcMsgHandlers::Register("sf_bcc",
                          [](TPcMsgBase& m) { MyFileSendConnectHandler().BackConnBusy(m.PcID); });
  PcMsgHandlers::Register("sf_bcr",
                          [](TPcMsgBase& m) { MyFileSendConnectHandler().BackConnError(m.PcID); });
  PcEvents::Subscribe(
      TPcEventFeature::Sending,
      [](const std::string& pcId) {
        SendRootStatus::SetPcOnline(pcId, true);
        SendItemsOnline(pcId);
      },
      [](const std::string& pcId) { SendRootStatus::SetPcOnline(pcId, false); });
}
