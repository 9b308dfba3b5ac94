/*
 * Entry points that change send destinations and items and start or stop their jobs. For a network
 * destination, adding or removing an unfinished item is a hand-over. A flag is stored, a message
 * goes to the receiving computer, and its "sf_" answer finishes the step. The flags stay set until
 * then, so the hand-over is sent again when that computer comes online or on the lost-connection
 * timer. A start goes through BeginSending, which marks the item sending only once, and then
 * queues a scan job on the send worker. A network start made while the worker is busy sends a
 * waiting message instead, and the "sf_wsic" answer starts the item later.
 */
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
void SendToPc(const std::string& pcId, std::unique_ptr<TMsgBase> msg) {
  // With no client the message is simply not sent; nothing is queued for later.
  if (auto* c = MyClient.load()) c->SendMsgToPc(pcId, std::move(msg));
}
template <class Msg>
std::unique_ptr<Msg> ItemMsg(const std::string& root, const std::string& source) {
  auto m = std::make_unique<Msg>();
  // The message carries our own computer id and the root path part of the destination id. The
  // receiver's answer rebuilds the same id from them.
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
    // Only network items have the busy flag. A new start clears it together with the
    // lost-connection flag, because both mark an item waiting for a retry.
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

namespace SendRootItemUserApi {
bool AddLocalItem(const std::string& folder) {
  // Adding an existing destination is refused rather than merged.
  if (SendRootItemInfoReadUtil::ReadIsExist(folder)) return false;
  SendInfoWrite::AddLocalRoot(folder);
  return true;
}
namespace {
bool RemoveRoot(const std::string& id) {
  if (!SendRootItemInfoReadUtil::ReadIsExist(id)) return false;
  // The views are forgotten before the root leaves the send info, because the list of sources is
  // read from it.
  for (const auto& source : SendRootItemInfoReadUtil::ReadBackupList(id))
    SendView::Forget(id, source);
  SendInfoWrite::RemoveRoot(id);
  SendView::ForgetRoot(id);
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
  // Refused for an unknown destination, a local destination or a source the destination already
  // has.
  if (!SendRootItemInfoReadUtil::ReadIsExist(root) || SendRootItemInfoReadUtil::ReadIsLocal(root) ||
      SendItemInfoReadUtil::ReadItem(root, source))
    return false;
  TSendItemParams p;
  p.SourcePath = source;
  // File or folder is decided from the disk now, so a path that does not exist yet is added as a
  // folder.
  p.IsFile = platform::FileExists(source);
  p.ScheduleType = scheduleType;
  p.ScheduleValue1 = v1;
  p.ScheduleValue2 = v2;
  // The item stays a pending addition until "sf_asic" clears the flag. Until then any start only
  // resends the add message.
  p.IsAddToReceive = true;
  SendInfoWrite::AddNetworkItem(root, p);
  SendInfoWrite::CountAddedItem();
  // The message goes after the item is stored, because the answer handler ignores answers for
  // items it cannot find.
  SendAddMsg(root, source, p.IsFile);
  return true;
}
bool AddLocalItem(const std::string& root, const std::string& source) {
  // The name is chosen and taken in one step, so two adds never share it.
  static std::mutex addLock;
  std::lock_guard g(addLock);
  if (!SendRootItemInfoReadUtil::ReadIsExist(root) ||
      !SendRootItemInfoReadUtil::ReadIsLocal(root) || SendItemInfoReadUtil::ReadItem(root, source))
    return false;
  TSendItemParams p;
  p.SourcePath = source;
  p.IsFile = platform::FileExists(source);
  // The save paths of every item already in this root are reserved. Two sources both named
  // "photos" get different save folders, as UniqueSavePath picks against this set.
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
  // The whole list is replaced: cleared, then refilled in order. An empty list leaves no filter.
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
  // BeginSending goes first, so a second start of a running item queues no second job.
  if (!BeginSending(root, source)) return;
  SendItemAppApi::SetWaitingBackup(root, source);
  SendInfoWrite::ClearIncompletedLog(root, source);
  MyFileSendHandler().AddScanJob({root, source, true});
}
void SendSelectNetworkItem(const std::string& root, const std::string& source) {
  auto item = SendItemInfoReadUtil::ReadItem(root, source);
  auto* n = dynamic_cast<TNetworkSendItemInfo*>(item.get());
  if (!n) return;
  // A pending addition or removal is sent again instead of starting. The item is scanned only
  // after the receiver's answer.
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
  // While the worker thread exists, the receiver is asked to wait. Otherwise the item starts at
  // once.
  if (MyFileSendHandler().getIsSending()) {
    SendItemMsg<TSendItemWaitingMsg>(root, source);
  } else {
    SendSelectNetworkItem(root, source);
  }
}
void SendSelectItem(const std::string& root, const std::string& source) {
  if (SendRootItemInfoReadUtil::ReadIsLocal(root)) {
    SendSelectLocalItem(root, source);
  } else {
    WaitingSendSelectNetworkItem(root, source);
  }
}
void RemoveNetworkItem(const std::string& root, const std::string& source) {
  SendView::Forget(root, source);
  SendInfoWrite::RemoveItem(root, source);
}
void RemoveLocalItem(const std::string& root, const std::string& source) {
  RemoveNetworkItem(root, source);
}
void StopNetworkItem(const std::string& root, const std::string& source) {
  auto item = SendItemInfoReadUtil::ReadItem(root, source);
  auto* n = dynamic_cast<TNetworkSendItemInfo*>(item.get());
  if (!n) return;
  // A completed or receiver-cancelled item needs no hand-over and is removed locally at once.
  if (n->IsReceiveCancel || n->IsCompleted) {
    RemoveNetworkItem(root, source);
    return;
  }
  // The flag is stored before the message, so a lost message is sent again by the resends that
  // read it.
  SendItemAppApi::SetIsRemoveToReceive(root, source, true);
  SendItemMsg<TSendItemRemoveMsg>(root, source);
}
void ClearCompleted() {
  auto clear = [](const std::string& root, bool local) {
    for (const auto& source : SendRootItemInfoReadUtil::ReadBackupList(root)) {
      auto item = SendItemInfoReadUtil::ReadItem(root, source);
      if (!item) continue;
      auto* n = dynamic_cast<TNetworkSendItemInfo*>(item.get());
      // Local items count when completed. Network items count when completed or cancelled by the
      // receiver.
      if (item->IsCompleted || (n && n->IsReceiveCancel)) {
        if (local) {
          RemoveLocalItem(root, source);
        } else {
          RemoveNetworkItem(root, source);
        }
      }
    }
  };
  // Local roots first, then network roots. Both removals end in the same RemoveNetworkItem.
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
  // The pause is cleared before the starts below. Otherwise the unfinished-items timer would keep
  // skipping its work.
  TMyFileSendHandler::SendingPaused = false;
  // Only computers online now are started; the others start through the PC online event.
  for (const auto& pc : OnlineDestinationPcs()) SendItemsOnline(pc);
}
}  // namespace SendItemUserApi

namespace SendFileSpeedApi {
void SetLimit(bool isLimit, int32_t limitType, int32_t limitValue) {
  // The send info takes the value before the type, the reverse of this function's parameters.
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
  // An addition is resent in preference to a removal when both flags are set. An item already gone
  // is announced as a folder.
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
  // An item with a pending hand-over only has its message resent in this pass. The others are
  // started politely.
  for (const auto& i : SendRootItemInfoReadUtil::ReadPcOnline(pcId))
    if (!ResendHandOver(i))
      SendItemUserApi::WaitingSendSelectNetworkItem(i.SendRootItemID, i.SourcePath);
}

std::vector<std::string> OnlineDestinationPcs() {
  std::vector<std::string> pcs;
  for (const auto& root : SendRootItemInfoReadUtil::ReadNetworkDesList()) {
    std::string pc = SplitNetworkRootId(root).PcID;
    // Each computer appears once, in the order its first network destination is listed.
    if (MyNetPcInfoReadUtil::ReadIsOnline(pc) && std::find(pcs.begin(), pcs.end(), pc) == pcs.end())
      pcs.push_back(pc);
  }
  return pcs;
}

void ResendPendingHandOvers(const std::string& pcId) {
  // Only the messages are resent; no item is started here.
  for (const auto& i : SendRootItemInfoReadUtil::ReadPcOnline(pcId)) ResendHandOver(i);
}

void RegisterSendControlHandlers() {
  auto item = [](TPcMsgBase& base, auto fn) {
    // Ignored are messages of another type, messages with our own id, and answers for an item this
    // side no longer has.
    auto* m = dynamic_cast<TSfItemMsg*>(&base);
    if (!m || m->PcID == PcInfoSnapshot().PcID) return;
    // The destination id is rebuilt from the answering computer's id and the receive root path,
    // mirroring SplitNetworkRootId in ItemMsg.
    std::string root = NetworkRootId(m->PcID, m->ReceiveRootPath);
    if (!SendItemInfoReadUtil::ReadItem(root, m->SourcePath)) return;
    fn(root, m->SourcePath);
  };
  PcMsgHandlers::Register("sf_asic", [item](TPcMsgBase& m) {
    item(m, [](const std::string& root, const std::string& source) {
      // The pending-add flag is cleared first. Otherwise the start below would only send the add
      // message again.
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
      // Only the flag is set; the item stays until ClearCompleted or StopNetworkItem removes it.
      SendItemAppApi::SetIsReceiveCancel(root, source, true);
    });
  });
  PcMsgHandlers::Register("sf_bcc",
                          [](TPcMsgBase& m) { MyFileSendConnectHandler().BackConnBusy(m.PcID); });
  PcMsgHandlers::Register("sf_bcr",
                          [](TPcMsgBase& m) { MyFileSendConnectHandler().BackConnError(m.PcID); });
  // Coming online updates the root status and then starts that computer's items. Going offline
  // only updates the status.
  PcEvents::Subscribe(
      TPcEventFeature::Sending,
      [](const std::string& pcId) {
        SendRootStatus::SetPcOnline(pcId, true);
        SendItemsOnline(pcId);
      },
      [](const std::string& pcId) { SendRootStatus::SetPcOnline(pcId, false); });
}
