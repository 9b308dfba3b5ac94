/*
 * Keeps two shared data sets: the known computers keyed by PcID and the network settings (groups,
 * direct addresses, mode). They are created by the lifecycle, or on first use otherwise. Each
 * change takes a short-lived access object that locks the data, then marks a state-document
 * section changed so its writer runs later, then updates the view. Online and offline changes also
 * notify subscribers, in the order of the feature numbers. At start-up ReadNetPcXml and
 * ReadNetworkModeXml fill both sets from the same sections the writers produce.
 */
#include "net/NetPcInfo.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "core/App.h"
#include "core/ChangeQueue.h"
#include "core/NetUtil.h"
#include "core/ViewState.h"
#include "net/NetworkView.h"
#include "net/PcInfo.h"
#include "net/TcpConn.h"
#include "store/StateSection.h"
#include "store/XmlDoc.h"
#include "store/XmlRead.h"

namespace {

std::mutex gOwnerLock;  // guards the two pointers, not the data
std::unique_ptr<TMyNetPcInfo> gNetPc;
std::unique_ptr<TMyNetworkConnInfo> gConn;

void AttachSections();

// Made on first use in tests, which run without the lifecycle.
TMyNetPcInfo& NetPc() {
  std::lock_guard g(gOwnerLock);
  if (!gNetPc) {
    gNetPc = std::make_unique<TMyNetPcInfo>();
    AttachSections();
  }
  return *gNetPc;
}

TMyNetworkConnInfo& Conn() {
  std::lock_guard g(gOwnerLock);
  if (!gConn) {
    gConn = std::make_unique<TMyNetworkConnInfo>();
    AttachSections();
  }
  return *gConn;
}

// ---- state document
const char kNetPcSection[] = "mnpi";
// The list element inside the "mnpi" section; ReadNetPcXml reads the same two names.
const char kNetPcList[] = "nph";
const char kConnSection[] = "mnci";

// Written from the models (StateSections) whenever a stored value changes.
void WriteNetPcSection(pugi::xml_node root) {
  // The access object holds the registry lock for the whole write. The map iterates in PcID order,
  // so sorting restores arrival order: "b" with seq 1 and "a" with seq 2 are written b, then a.
  TNetPcAccess a;
  // Stored in order of arrival, which the start-up read keeps.
  std::vector<const TNetPcInfo*> pcs;
  for (const auto& [id, pc] : a.Hash()) pcs.push_back(&pc);
  std::stable_sort(pcs.begin(), pcs.end(),
                   [](auto* x, auto* y) { return x->AddedSeq < y->AddedSeq; });
  pugi::xml_node s = root.child(kNetPcSection);
  // An absent section is created only when there is a computer to write; an empty registry leaves
  // the document without one.
  if (!s) {
    if (pcs.empty()) return;
    s = root.append_child(kNetPcSection);
  }
  std::vector<std::string> ids;
  for (auto* pc : pcs) ids.push_back(pc->PcID);
  // The list node is created only when there are IDs to write.
  StateLists::SyncByAttribute(StateLists::ListFor(s, kNetPcList, !ids.empty()), ids,
                              [&](size_t i, TEntryWriter& w) {
                                const TNetPcInfo& pc = *pcs[i];
                                // Other builds' entries may be keyed by "k" alone.
                                if (w.IsNew() || w.Node().child("pi")) w.Text("pi", pc.PcID);
                                w.Text("pn", pc.PcName);
                                if (!pc.IsConnect) return;  // no socket known yet
                                w.Text("ip", pc.Ip);
                                w.Text("pt", pc.Port);
                                w.Bool("ilc", pc.IsLanConn, true);  // missing: a LAN one
                              });
}

// The section is created when absent, and the writer is told it is new. Both lists are always
// created and synced by position, so their stored order is the in-memory order.
void WriteConnSection(pugi::xml_node root) {
  TNetworkConnAccess a;
  const TMyNetworkConnInfo& m = a.Info();
  pugi::xml_node s = root.child(kConnSection);
  TEntryWriter w(s ? s : root.append_child(kConnSection), !s);
  w.Text("st", m.SelectType);
  w.Text("sv1", m.SelectValue1);
  w.Text("sv2", m.SelectValue2);
  const auto& groups = m.NetworkGroupList;
  StateLists::SyncByPosition(StateLists::ListFor(w.Node(), "ngl", true), groups.size(),
                             [&](size_t i, TEntryWriter& e) {
                               e.Text("gn", groups[i].GroupName);
                               e.Text("pw", groups[i].Password);
                             });
  const auto& conns = m.NetworkPcConnList;
  StateLists::SyncByPosition(StateLists::ListFor(w.Node(), "npcl", true), conns.size(),
                             [&](size_t i, TEntryWriter& e) {
                               e.Text("dm", conns[i].Domain);
                               e.Text("pt", conns[i].Port);
                             });
}

void AttachSections() {
  StateSections::Attach(kNetPcSection, WriteNetPcSection);
  StateSections::Attach(kConnSection, WriteConnSection);
}

// Every settings change stores the section and then refreshes the network button.
void StoreConn() {
  StateSections::MarkChanged(kConnSection);
  NetworkButtonApi::Refresh();
}

// ---- view
// A computer other than this one is known: sending becomes possible.
class TOtherPcFace : public TFaceChangeInfo {
 public:
  // Runs from the change queue and enables the send-file button on the main view.
  void Update() override {
    MainView().SendFileButtonEnabled = true;
    NotifyMainViewChanged();
  }
};

// ---- events
struct TSubscriber {
  // Either handler may be empty; Fire skips an empty one.
  std::function<void(const std::string&)> online, offline;
};
std::mutex gEventsLock;
// The map is keyed by the feature's number, so iteration runs Sending, Receiving, Sharing,
// ShareDown. Subscribing a feature again replaces its pair.
std::map<int, TSubscriber>& Subscribers() {
  static std::map<int, TSubscriber> s;
  return s;
}

// Copies the handlers under the lock and calls them after releasing it, so a handler can call
// Subscribe or Clear without blocking on gEventsLock.
void Fire(const std::string& pcId, bool online) {
  std::vector<TSubscriber> subs;
  {
    std::lock_guard g(gEventsLock);
    for (auto& [order, sub] : Subscribers()) subs.push_back(sub);
  }
  for (auto& sub : subs) {
    auto& fn = online ? sub.online : sub.offline;
    if (fn) fn(pcId);
  }
}

// Applies a data step to a known computer; a copy of the result when known.
template <class Fn>
bool Change(const std::string& pcId, Fn fn, TNetPcInfo* copy = nullptr) {
  TNetPcAccess a;
  TNetPcInfo* pc = a.Find(pcId);
  if (!pc) return false;
  fn(*pc);
  if (copy) *copy = *pc;
  return true;
}

}  // namespace

TNetPcAccess::TNetPcAccess() : TDataAccess(NetPc()) {}

// The pointer points into the map and is meant for use only while this access object holds the
// lock.
TNetPcInfo* TNetPcAccess::Find(const std::string& pcId) {
  auto it = Data.NetPcInfoHash.find(pcId);
  return it == Data.NetPcInfoHash.end() ? nullptr : &it->second;
}

TNetworkConnAccess::TNetworkConnAccess() : TDataAccess(Conn()) {}

// Checks gNetPc without creating it, unlike the TNetPcAccess constructor.
bool NetPcRegistryExists() {
  std::lock_guard g(gOwnerLock);
  return gNetPc != nullptr;
}

namespace NetworkPcApi {

namespace {
std::atomic<uint64_t> gAddedSeq{0};
}  // namespace

// Pre-increment makes the first number 1, so a stored AddedSeq is never the default 0.
uint64_t NextAddedSeq() {
  return ++gAddedSeq;
}

namespace {

// The oldest offline computer that never answered, or empty.
std::string EvictionCandidate(std::map<std::string, TNetPcInfo>& hash) {
  // Only entries neither connected nor online qualify, and the smallest AddedSeq wins. With
  // unanswered offline seqs 5 and 3 and a connected seq 1, the seq-3 computer is chosen. Returns
  // empty when none qualify.
  const TNetPcInfo* best = nullptr;
  for (const auto& [id, pc] : hash)
    if (!pc.IsConnect && !pc.IsOnline && (!best || pc.AddedSeq < best->AddedSeq)) best = &pc;
  return best ? best->PcID : "";
}
}  // namespace

// A known computer only gets its name updated and is reactivated, with no limit check. A new one
// may first push out an eviction candidate.
bool AddItem(const std::string& pcId, const std::string& pcName) {
  if (pcId.empty()) return false;
  std::string evicted;
  {
    TNetPcAccess a;
    TNetPcInfo* pc = a.Find(pcId);
    if (!pc) {
      auto& hash = a.Hash();
      size_t unanswered = static_cast<size_t>(std::count_if(
          hash.begin(), hash.end(), [](const auto& e) { return !e.second.IsConnect; }));
      // Either bound triggers eviction. For example, 300 entries of which 256 never answered
      // evicts one, even though the total is under 1024.
      if (hash.size() >= kMaxComputers || unanswered >= kMaxUnanswered) {
        evicted = EvictionCandidate(hash);
        if (evicted.empty()) return false;
        hash.erase(evicted);
      }
      // operator[] inserts a default entry, so flags start as in TNetPcInfo and IsConnect is false
      // until SetSocketInfo.
      pc = &hash[pcId];
      pc->PcID = pcId;
      pc->AddedSeq = NextAddedSeq();
    }
    pc->PcName = pcName;
    pc->IsActivate = true;
  }
  // The view and state-document steps run after the registry lock is released. The evicted row is
  // removed before the new one is added.
  if (!evicted.empty()) NetworkStatusApi::RemoveItem(evicted);
  StateSections::MarkChanged(kNetPcSection);
  NetworkStatusApi::AddItem(pcId, pcName);
  // Only a computer other than this one enables sending and hides the no-computer error.
  if (pcId != PcInfoSnapshot().PcID) {
    (new TOtherPcFace())->AddChange();
    NetworkErrorStatusApi::HideNoPcError();
  }
  return true;
}

size_t ItemCount() {
  TNetPcAccess a;
  return a.Hash().size();
}

// Setting IsConnect makes the section writer store ip, pt and ilc for this computer. An unknown
// pcId changes nothing and marks nothing.
void SetSocketInfo(const std::string& pcId, const std::string& ip, bool isLanConn,
                   const std::string& port) {
  if (!Change(pcId, [&](TNetPcInfo& pc) {
        pc.Ip = ip;
        pc.Port = port;
        pc.IsLanConn = isLanConn;
        pc.IsConnect = true;
      }))
    return;
  StateSections::MarkChanged(kNetPcSection);
  NetworkStatusApi::SetConnInfo(pcId, ip, port, isLanConn, true);
}

// IsServer is not stored in the state document, so no section is marked.
void BeServer(const std::string& pcId) {
  if (Change(pcId, [](TNetPcInfo& pc) { pc.IsServer = true; }))
    NetworkStatusApi::SetIsServer(pcId, true);
}

// Subscribers hear about the change before the status view is updated.
void PcOnline(const std::string& pcId) {
  if (!Change(pcId, [](TNetPcInfo& pc) { pc.IsOnline = true; })) return;
  Fire(pcId, true);
  NetworkStatusApi::SetIsOnline(pcId, true);
}

// Clearing IsActivate drops the computer from ReadActivatePcList. Clearing IsConnect and IsOnline
// makes it an eviction candidate. Both connect-direction flags return to true.
void PcOffline(const std::string& pcId) {
  if (!Change(pcId, [](TNetPcInfo& pc) {
        pc.IsOnline = pc.IsServer = pc.IsActivate = pc.IsConnect = false;
        pc.CanConnectTo = pc.CanConnectFrom = true;
      }))
    return;
  Fire(pcId, false);
  NetworkStatusApi::SetIsOnline(pcId, false);
}

// An unknown pcId is ignored, and the value is not stored.
void SetCanConnectTo(const std::string& pcId, bool value) {
  Change(pcId, [&](TNetPcInfo& pc) { pc.CanConnectTo = value; });
}

void SetCanConnectFrom(const std::string& pcId, bool value) {
  Change(pcId, [&](TNetPcInfo& pc) { pc.CanConnectFrom = value; });
}

// Does nothing while the run loop has not set the hook.
void RestartNetwork() {
  if (NetworkHooks::RestartNetwork) NetworkHooks::RestartNetwork();
}

// The list is taken under one lock, and each PcOffline then locks again, firing offline events for
// every active computer before the view is cleared.
void ResetNetwork() {
  for (const auto& id : MyNetPcInfoReadUtil::ReadActivatePcList()) PcOffline(id);
  NetworkStatusApi::ClearItem();
  EditionReport::Clear();
}

}  // namespace NetworkPcApi

namespace MyNetPcInfoReadUtil {

namespace {
// fn runs under the registry lock, and missing is returned for an unknown ID.
template <class T, class Fn>
T Read(const std::string& pcId, T missing, Fn fn) {
  TNetPcAccess a;
  TNetPcInfo* pc = a.Find(pcId);
  return pc ? fn(*pc) : missing;
}
// The text before the first ':', or the whole string when there is none: "pc1:share" gives "pc1".
std::string DesPcId(const std::string& desItemId) {
  return desItemId.substr(0, desItemId.find(':'));
}
}  // namespace

std::vector<std::string> ReadActivatePcList() {
  std::vector<std::string> ids;
  TNetPcAccess a;
  for (const auto& [id, pc] : a.Hash())
    if (pc.IsActivate) ids.push_back(id);
  return ids;
}

bool ReadIsKnown(const std::string& pcId) {
  TNetPcAccess a;
  return a.Find(pcId) != nullptr;
}
std::string ReadName(const std::string& pcId) {
  return Read(pcId, pcId, [](const TNetPcInfo& p) { return p.PcName; });
}
std::string ReadIp(const std::string& pcId) {
  return Read(pcId, std::string(), [](const TNetPcInfo& p) { return p.Ip; });
}
std::string ReadPort(const std::string& pcId) {
  return Read(pcId, std::string(), [](const TNetPcInfo& p) { return p.Port; });
}
bool ReadIsOnline(const std::string& pcId) {
  return Read(pcId, false, [](const TNetPcInfo& p) { return p.IsOnline; });
}
bool ReadIsConnect(const std::string& pcId) {
  return Read(pcId, false, [](const TNetPcInfo& p) { return p.IsConnect; });
}
bool ReadIsCanConnectTo(const std::string& pcId) {
  return Read(pcId, false, [](const TNetPcInfo& p) { return p.CanConnectTo; });
}
bool ReadIsCanConnectFrom(const std::string& pcId) {
  return Read(pcId, false, [](const TNetPcInfo& p) { return p.CanConnectFrom; });
}

// An unknown computer counts as LAN. The IP is copied and the lock released before getIsLanIp
// runs.
bool ReadIsLanPc(const std::string& pcId) {
  std::string ip;
  {
    TNetPcAccess a;
    TNetPcInfo* pc = a.Find(pcId);
    if (!pc) return true;
    ip = pc->Ip;
  }
  return MyNetworkConnUtil::getIsLanIp(ip);
}

int ReadOnlineCount() {
  TNetPcAccess a;
  return static_cast<int>(std::count_if(a.Hash().begin(), a.Hash().end(),
                                        [](const auto& kv) { return kv.second.IsOnline; }));
}

// Returns the first match in PcID order, or empty when no computer has that IP.
std::string ReadPcNameByIp(const std::string& ip) {
  TNetPcAccess a;
  for (const auto& [id, pc] : a.Hash())
    if (pc.Ip == ip) return pc.PcName;
  return "";
}

bool ReadDesIsOnline(const std::string& desItemId) {
  return ReadIsOnline(DesPcId(desItemId));
}
std::string ReadDesItemShow(const std::string& desItemId) {
  return ReadName(DesPcId(desItemId));
}

std::vector<TNetPcInfo> ReadAll() {
  std::vector<TNetPcInfo> all;
  TNetPcAccess a;
  for (const auto& [id, pc] : a.Hash()) all.push_back(pc);
  return all;
}

}  // namespace MyNetPcInfoReadUtil

namespace NetworkConnApi {

// A duplicate name returns without storing, and the existing password stays.
void AddGroup(const std::string& name, const std::string& password) {
  {
    TNetworkConnAccess a;
    auto& list = a.Info().NetworkGroupList;
    if (std::any_of(list.begin(), list.end(), [&](auto& g) { return g.GroupName == name; })) return;
    list.push_back({name, password});
  }
  StoreConn();
}

// Removes every group with that name and stores even when none matched.
void RemoveGroup(const std::string& name) {
  {
    TNetworkConnAccess a;
    std::erase_if(a.Info().NetworkGroupList, [&](auto& g) { return g.GroupName == name; });
  }
  StoreConn();
}

// An unknown name changes nothing but still stores.
void SetPassword(const std::string& name, const std::string& password) {
  {
    TNetworkConnAccess a;
    for (auto& g : a.Info().NetworkGroupList)
      if (g.GroupName == name) g.Password = password;
  }
  StoreConn();
}

// A duplicate is the same domain and port pair; the same domain with another port is a new entry.
void AddConnToPc(const std::string& domain, const std::string& port) {
  {
    TNetworkConnAccess a;
    auto& list = a.Info().NetworkPcConnList;
    if (std::any_of(list.begin(), list.end(),
                    [&](auto& c) { return c.Domain == domain && c.Port == port; }))
      return;
    list.push_back({domain, port});
  }
  StoreConn();
}

void RemoveConnToPc(const std::string& domain, const std::string& port) {
  {
    TNetworkConnAccess a;
    std::erase_if(a.Info().NetworkPcConnList,
                  [&](auto& c) { return c.Domain == domain && c.Port == port; });
  }
  StoreConn();
}

// An empty type becomes "Local". Passing store false skips StoreConn, which the start-up reader
// uses.
void SetMode(const std::string& type, const std::string& value1, const std::string& value2,
             bool store) {
  {
    TNetworkConnAccess a;
    a.Info().SelectType = type.empty() ? "Local" : type;
    a.Info().SelectValue1 = value1;
    a.Info().SelectValue2 = value2;
  }
  if (store) StoreConn();
}

TMode ReadMode() {
  TNetworkConnAccess a;
  return {a.Info().SelectType, a.Info().SelectValue1, a.Info().SelectValue2};
}

}  // namespace NetworkConnApi

namespace NetworkGroupInfoReadUtil {
bool ReadIsExist(const std::string& name) {
  TNetworkConnAccess a;
  auto& list = a.Info().NetworkGroupList;
  return std::any_of(list.begin(), list.end(), [&](auto& g) { return g.GroupName == name; });
}
std::string ReadPassword(const std::string& name) {
  TNetworkConnAccess a;
  for (auto& g : a.Info().NetworkGroupList)
    if (g.GroupName == name) return g.Password;
  return "";
}
}  // namespace NetworkGroupInfoReadUtil

namespace NetworkConnToPcInfoReadUtil {
bool ReadIsExist(const std::string& domain, const std::string& port) {
  TNetworkConnAccess a;
  auto& list = a.Info().NetworkPcConnList;
  return std::any_of(list.begin(), list.end(),
                     [&](auto& c) { return c.Domain == domain && c.Port == port; });
}
}  // namespace NetworkConnToPcInfoReadUtil

namespace PcEvents {
void Subscribe(TPcEventFeature feature, std::function<void(const std::string&)> online,
               std::function<void(const std::string&)> offline) {
  std::lock_guard g(gEventsLock);
  Subscribers()[static_cast<int>(feature)] = {std::move(online), std::move(offline)};
}
void Clear() {
  std::lock_guard g(gEventsLock);
  Subscribers().clear();
}
}  // namespace PcEvents

// The ID comes from "pi", or else the "k" attribute, and entries with neither are skipped. Every
// entry read is active and connected, and the add limits are not applied. A repeated ID overwrites
// the earlier fields and takes the newer AddedSeq. A missing "ilc" means LAN, matching the writer.
void ReadNetPcXml() {
  TXmlLockGuard lock;  // the section's writer waits for the whole read
  pugi::xml_node list = MyXmlUtil::Root().child(kNetPcSection).child(kNetPcList);
  TNetPcAccess a;
  for (pugi::xml_node item : list.children()) {
    std::string id = MyXmlUtil::GetChildValue(item, "pi");
    if (id.empty()) id = item.attribute("k").value();
    if (id.empty()) continue;
    TNetPcInfo& pc = a.Hash()[id];
    pc.PcID = id;
    pc.AddedSeq = NetworkPcApi::NextAddedSeq();  // document order is arrival order
    pc.PcName = MyXmlUtil::GetChildValue(item, "pn");
    pc.IsActivate = true;
    pc.Ip = MyXmlUtil::GetChildValue(item, "ip");
    pc.Port = MyXmlUtil::GetChildValue(item, "pt");
    pc.IsLanConn = item.child("ilc") ? MyXmlUtil::GetChildBoolValue(item, "ilc") : true;
    pc.IsConnect = true;
  }
}

// A missing section is a null node, so both lists end up empty and the mode becomes "Local".
void ReadNetworkModeXml() {
  TXmlLockGuard lock;
  pugi::xml_node s = MyXmlUtil::Root().child(kConnSection);
  {
    // This access is closed before SetMode opens its own.
    TNetworkConnAccess a;
    auto& info = a.Info();
    info.NetworkGroupList.clear();
    for (pugi::xml_node item : s.child("ngl").children())
      info.NetworkGroupList.push_back(
          {MyXmlUtil::GetChildValue(item, "gn"), MyXmlUtil::GetChildValue(item, "pw")});
    info.NetworkPcConnList.clear();
    for (pugi::xml_node item : s.child("npcl").children())
      info.NetworkPcConnList.push_back(
          {MyXmlUtil::GetChildValue(item, "dm"), MyXmlUtil::GetChildValue(item, "pt")});
  }
  std::string st = MyXmlUtil::GetChildValue(s, "st");
  NetworkConnApi::SetMode(st.empty() ? "Local" : st, MyXmlUtil::GetChildValue(s, "sv1"),
                          MyXmlUtil::GetChildValue(s, "sv2"), false);
}

void RegisterNetPcLifecycle() {
  // Both sets are created under gOwnerLock, and the writers are attached after it is released.
  TAppLifecycle::OnCreate(TCreateStep::Network, [] {
    {
      std::lock_guard g(gOwnerLock);
      gNetPc = std::make_unique<TMyNetPcInfo>();
      gConn = std::make_unique<TMyNetworkConnInfo>();
    }
    AttachSections();
  });
  XmlReadRegistry::AddSection("NetPc Xml Read", ReadNetPcXml);
  XmlReadRegistry::AddSection("NetworkMode Xml Read", ReadNetworkModeXml);
  XmlReadRegistry::AddFirstRunDefault([] { NetworkConnApi::SetMode("Local", "", ""); });
  // Writers are detached before the data sets are destroyed.
  TAppLifecycle::OnFree(TFreeStep::Network, [] {
    StateSections::Detach(kNetPcSection);
    StateSections::Detach(kConnSection);
    std::lock_guard g(gOwnerLock);
    gNetPc.reset();
    gConn.reset();
  });
}
