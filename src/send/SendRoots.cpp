/*
 * Keeps a mutex-guarded table of online flag and free space per network destination id, fed by
 * messages from other computers and by their online and offline events. RegisterSendRootHandlers
 * installs the handlers: "sf_arri" adds a destination within bounds and records it as online with
 * its space, "sf_rrri" removes one that has no send items, and "sf_rrias" updates the space of one
 * already known. Messages with an empty computer id or this computer's own id are ignored. Read
 * returns a copy, or for an unknown id the default (offline, space -1).
 */
#include "send/SendRoots.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "core/SizeUtil.h"
#include "net/NetPcInfo.h"
#include "net/PcInfo.h"
#include "net/PcMsg.h"
#include "send/SendInfo.h"
#include "send/SendStatus.h"
#include "send/SendXml.h"

namespace {
// Guards Table; each access in this file takes it.
std::mutex gLock;
std::map<std::string, TSendRootStatus>& Table() {
  static std::map<std::string, TSendRootStatus> t;
  return t;
}
bool FromOtherPc(const TPcMsgBase& m) {
  return !m.PcID.empty() && m.PcID != PcInfoSnapshot().PcID;
}
}  // namespace

namespace SendRootStatus {
TSendRootStatus Read(const std::string& id) {
  std::lock_guard g(gLock);
  auto it = Table().find(id);
  return it == Table().end() ? TSendRootStatus{} : it->second;
}
// The destination list is read without the lock, which is taken only per matching id; an id not
// yet in the table gets an entry whose space stays -1.
void SetPcOnline(const std::string& pcId, bool online) {
  for (const auto& id : SendRootItemInfoReadUtil::ReadNetworkDesList()) {
    if (SplitNetworkRootId(id).PcID != pcId) continue;
    std::lock_guard g(gLock);
    Table()[id].IsOnline = online;
  }
}
void SetAvailableSpace(const std::string& id, int64_t bytes) {
  std::lock_guard g(gLock);
  Table()[id].AvailableSpace = bytes;
}
void Clear() {
  std::lock_guard g(gLock);
  Table().clear();
}
}  // namespace SendRootStatus

std::string SendRootStatusText(const std::string& id) {
  TSendRootStatus s = SendRootStatus::Read(id);
  TSendRootStatusInput in;
  in.IsOnline = s.IsOnline;
  // An entry made only by SetPcOnline has space -1 and so counts as not connected.
  in.IsConnected = s.AvailableSpace >= 0;  // a receiver that told its free space
  in.AvailableSpace = s.AvailableSpace;
  return SendRootStatusText(in);
}

void RegisterSendRootHandlers() {
  PcMsgHandlers::Register("sf_arri", [](TPcMsgBase& base) {
    auto* m = dynamic_cast<TSfRootSpaceMsg*>(&base);
    if (!m || !FromOtherPc(*m) || m->ReceiveRootPath.empty()) return;
    if (m->ReceiveRootPath.size() > kMaxAnnouncedPathBytes) return;
    std::string id = NetworkRootId(m->PcID, m->ReceiveRootPath);
    // The bounds apply only to new ids; an id already known just has its status refreshed below.
    if (!SendRootItemInfoReadUtil::ReadIsExist(id)) {
      // Announcements are not trusted to be few: each computer gets a bounded
      // number of destinations here, and all of them together too.
      auto all = SendRootItemInfoReadUtil::ReadNetworkDesList();
      size_t mine = static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](const auto& d) {
        return SplitNetworkRootId(d).PcID == m->PcID;
      }));
      // Counted before adding, so one computer can reach at most kMaxDestinationsPerPc
      // destinations and all computers together at most kMaxNetworkDestinations.
      if (mine >= kMaxDestinationsPerPc || all.size() >= kMaxNetworkDestinations) return;
      SendInfoWrite::AddNetworkRoot(id);
    }
    {
      std::lock_guard g(gLock);
      // Replaces the whole entry, marking it online with the announced space.
      Table()[id] = {true, m->AvailableSpace};
    }
  });
  PcMsgHandlers::Register("sf_rrri", [](TPcMsgBase& base) {
    auto* m = dynamic_cast<TSfRootMsg*>(&base);
    if (!m || !FromOtherPc(*m)) return;
    std::string id = NetworkRootId(m->PcID, m->ReceiveRootPath);
    // Only a known destination without send items is removed, from the model and from the table.
    if (!SendRootItemInfoReadUtil::ReadIsExist(id) || SendRootItemInfoReadUtil::ReadExistSend(id))
      return;  // a destination with items stays until they go
    SendInfoWrite::RemoveRoot(id);
    std::lock_guard g(gLock);
    Table().erase(id);
  });
  PcMsgHandlers::Register("sf_rrias", [](TPcMsgBase& base) {
    auto* m = dynamic_cast<TSfRootSpaceMsg*>(&base);
    if (!m || !FromOtherPc(*m)) return;
    std::string id = NetworkRootId(m->PcID, m->ReceiveRootPath);
    // An unknown id is ignored, so space messages never create entries.
    if (SendRootItemInfoReadUtil::ReadIsExist(id))
      SendRootStatus::SetAvailableSpace(id, m->AvailableSpace);
  });
  // Online and offline events for the Sending feature set the flag on every destination of that
  // computer.
  PcEvents::Subscribe(
      TPcEventFeature::Sending,
      [](const std::string& pcId) { SendRootStatus::SetPcOnline(pcId, true); },
      [](const std::string& pcId) { SendRootStatus::SetPcOnline(pcId, false); });
}
