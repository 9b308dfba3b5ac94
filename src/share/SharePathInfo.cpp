/*
 * Keeps the set of shared paths, writes it to section "mspi" of the state document and reads it
 * back at start-up, and keeps the share tree, the share list rows and the other computers in step
 * with it. Every change goes through SharePathInfoWrite first, and its true result is what lets
 * the MySharePathApi operations go on to update the rows, the tree or the network. Network shares
 * are announced with "sp_ai" and "sp_ri", and the whole network list is sent again to each
 * computer that comes online. Reads open their own TSharePathAccess each time and return copies.
 */
#include "share/SharePathInfo.h"

#include <algorithm>
#include <atomic>

#include "core/App.h"
#include "core/ChangeQueue.h"
#include "core/Timer.h"
#include "net/Client.h"
#include "net/NetPcInfo.h"
#include "net/PcInfo.h"
#include "net/PcMsg.h"
#include "platform/Platform.h"
#include "share/ShareHandler.h"
#include "share/ShareShow.h"
#include "store/StateSection.h"
#include "store/XmlDoc.h"
#include "store/XmlRead.h"
#include "transfer/PathMapper.h"

namespace {
std::atomic<TMySharePathInfo*> gInfo{nullptr};
TMySharePathInfo gFallback;  // before creation and after freeing: an empty set

constexpr const char* kSection = "mspi";
constexpr const char* kList = "spl";

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}
void WriteSharePathSection(pugi::xml_node root);
}  // namespace

TMySharePathInfo& MySharePathInfo() {
  // When creation has not happened yet, or the set has been freed, callers get the empty fallback
  // instead of a null reference.
  auto* info = gInfo.load();
  return info ? *info : gFallback;
}
void CreateSharePathInfo() {
  if (!gInfo.load()) gInfo = new TMySharePathInfo;
  StateSections::Attach(kSection, WriteSharePathSection);
}
void FreeSharePathInfo() {
  // The section writer is detached before the set is deleted, so it cannot run against a freed
  // model.
  StateSections::Detach(kSection);
  delete gInfo.exchange(nullptr);
}

TSharePathAccess::TSharePathAccess() : TDataAccess(MySharePathInfo()) {}

TSharePathInfo* TSharePathAccess::Find(const std::string& path) {
  for (auto& e : Data.SharePathList)
    if (e->FullPath == path) return e.get();
  return nullptr;
}

bool PathIsShareOrBelow(std::string_view childPath, std::string_view sharePath) {
  // An empty share path never matches, so an empty FullPath can never make every path count as
  // shared.
  if (sharePath.empty() || childPath.size() < sharePath.size()) return false;
  if (childPath.substr(0, sharePath.size()) != sharePath) return false;
  // Exact equality is accepted; otherwise the share must be followed by a separator. For example,
  // share "/data/Share" with child "/data/Share2/x" gives '2' at index 11 and is refused, while
  // "/data/Share/x" gives '/' and is accepted.
  if (childPath.size() == sharePath.size()) return true;
  // "/" and "C:\" already end with their separator.
  return IsSeparator(sharePath.back()) || IsSeparator(childPath[sharePath.size()]);
}

namespace SharePathInfoWrite {
bool AddItem(const std::string& path, bool isFile, bool isLocal) {
  TSharePathAccess a;
  // Duplicates are checked on the exact path across both kinds, so a path shared locally cannot
  // also be added as a network share until it is removed.
  if (a.Find(path)) return false;
  std::unique_ptr<TSharePathInfo> e;
  if (isLocal) {
    e = std::make_unique<TLocalSharePathInfo>();
  } else {
    e = std::make_unique<TNetworkSharePathInfo>();
  }
  e->FullPath = path;
  e->IsFile = isFile;
  a.List().push_back(std::move(e));
  // Marking the section makes the state writer rewrite "mspi" from the model, which is how every
  // add or remove reaches the document.
  StateSections::MarkChanged(kSection);
  return true;
}
bool RemoveItem(const std::string& path) {
  TSharePathAccess a;
  if (std::erase_if(a.List(), [&](const auto& e) { return e->FullPath == path; }) == 0)
    return false;
  StateSections::MarkChanged(kSection);
  return true;
}
}  // namespace SharePathInfoWrite

namespace SharePathInfoReadUtil {
bool ReadIsExist(const std::string& sharePath) {
  TSharePathAccess a;
  return a.Find(sharePath) != nullptr;
}
bool ReadIsExistParent(std::string_view childPath) {
  // This goes through ReadShareOf, so it opens its own access and does not nest inside one.
  return !ReadShareOf(childPath).empty();
}
std::string ReadShareOf(std::string_view childPath) {
  TSharePathAccess a;
  std::string best;
  // The longest match wins. With shares "/a" and "/a/b", the child "/a/b/c" gives "/a/b".
  for (const auto& e : a.List())
    if (PathIsShareOrBelow(childPath, e->FullPath) && e->FullPath.size() > best.size())
      best = e->FullPath;
  return best;
}
namespace {
std::vector<TSharePathEntry> ReadKind(bool local) {
  TSharePathAccess a;
  std::vector<TSharePathEntry> out;
  for (const auto& e : a.List())
    if (e->IsLocal() == local) out.push_back({e->FullPath, e->IsFile});
  return out;
}
}  // namespace
std::vector<TSharePathEntry> ReadLocalShareInfoList() {
  return ReadKind(true);
}
std::vector<TSharePathEntry> ReadNetworkShareInfoList() {
  return ReadKind(false);
}
std::vector<std::string> ReadNetworkShareList() {
  std::vector<std::string> out;
  for (auto& e : ReadKind(false)) out.push_back(std::move(e.FullPath));
  return out;
}
}  // namespace SharePathInfoReadUtil

namespace {
void WriteSharePathSection(pugi::xml_node root) {
  TSharePathAccess a;
  std::vector<std::string> paths;
  for (const auto& e : a.List()) paths.push_back(e->FullPath);
  // If there are no shares and no section yet, nothing is written, so an empty state document gets
  // no empty "mspi" node.
  pugi::xml_node section = root.child(kSection);
  if (!section) {
    if (paths.empty()) return;
    section = root.append_child(kSection);
  }
  // The callback indexes a.List() by i, which relies on paths having been built above in list
  // order from this same access.
  StateLists::SyncKeyed(StateLists::ListFor(section, kList, !paths.empty()), "fp", paths,
                        [&](size_t i, TEntryWriter& w) {
                          const TSharePathInfo& e = *a.List()[i];
                          w.Bool("if", e.IsFile);
                          w.Text("st", e.IsLocal() ? "Local" : "Network");
                        });
}
}  // namespace

void ReadSharePathXml() {
  // The section's writer waits: a write from a half-read model would drop the rest.
  TXmlLockGuard lock;
  for (pugi::xml_node e : MyXmlUtil::Root().child(kSection).child(kList).children()) {
    // Comments and text nodes are skipped, and entries with no "fp" are dropped.
    if (e.type() != pugi::node_element) continue;
    std::string path = MyXmlUtil::GetChildValue(e, "fp");
    if (path.empty()) continue;
    bool isFile = MyXmlUtil::GetChildBoolValue(e, "if");
    // Any "st" other than "Local" is read as a network share.
    bool isLocal = MyXmlUtil::GetChildValue(e, "st") == "Local";
    // Rows are added only for paths the model accepted, so duplicate entries in the document give
    // no duplicate rows.
    if (SharePathInfoWrite::AddItem(path, isFile, isLocal))
      ShareListRows::Add(isLocal, path, isFile);
  }
  // Only local shares are put into the own tree here. Network shares read at start-up are not
  // broadcast; they reach other computers through OnlineSendShareList when those computers come
  // online.
  MySharePathApi::RefreshLocalShareList();
}

namespace {
void SendToAll(std::unique_ptr<TMsgBase> msg) {
  // Without a client the message is dropped.
  if (auto* c = MyClient.load()) c->SendMsgToAll(std::move(msg));
}
void SendToPc(const std::string& pcId, std::unique_ptr<TMsgBase> msg) {
  if (auto* c = MyClient.load()) c->SendMsgToPc(pcId, std::move(msg));
}
std::unique_ptr<TSharePathAddMsg> AddMsg(const std::string& path, bool isFile, bool isNew) {
  auto m = std::make_unique<TSharePathAddMsg>();
  m->PcID = PcInfoSnapshot().PcID;
  m->SharePath = path;
  m->IsFile = isFile;
  // isNew is true for a share the user just added and false when the list is replayed to a
  // computer coming online.
  m->IsNewShare = isNew;
  return m;
}
}  // namespace

namespace MySharePathApi {
bool AddLocalItem(const std::string& path, bool isFile) {
  if (!SharePathInfoWrite::AddItem(path, isFile, true)) return false;
  ShareListRows::Add(true, path, isFile);
  // Local shares appear only under "My Computer" and are never announced.
  MyShareShowItemApi::AddItem(kMyComputer, path, false, isFile);
  return true;
}
bool AddNetworkItem(const std::string& path, bool isFile) {
  if (!SharePathInfoWrite::AddItem(path, isFile, false)) return false;
  ShareListRows::Add(false, path, isFile);
  // The network broadcast happens only after the model has accepted the path.
  SendToAll(AddMsg(path, isFile, true));
  return true;
}
bool RemoveLocalItem(const std::string& path) {
  if (!SharePathInfoWrite::RemoveItem(path)) return false;
  ShareListRows::Remove(true, path);
  MyShareShowItemApi::RemoveItem(kMyComputer, path);
  return true;
}
bool RemoveNetworkItem(const std::string& path) {
  if (!SharePathInfoWrite::RemoveItem(path)) return false;
  ShareListRows::Remove(false, path);
  auto m = std::make_unique<TSharePathRemoveMsg>();
  m->PcID = PcInfoSnapshot().PcID;
  m->SharePath = path;
  SendToAll(std::move(m));
  return true;
}
void OnlineSendShareList(const std::string& onlinePcId) {
  for (const auto& e : SharePathInfoReadUtil::ReadNetworkShareInfoList())
    SendToPc(onlinePcId, AddMsg(e.FullPath, e.IsFile, false));
}
void RefreshLocalShareList() {
  for (const auto& e : SharePathInfoReadUtil::ReadLocalShareInfoList())
    MyShareShowItemApi::AddItem(kMyComputer, e.FullPath, false, e.IsFile);
}
void AddShareDownBackConn(const std::string& downPcId) {
  if (auto* h = MyShareFileHandlerIfAny()) h->ReceiveBackConn(downPcId);
}
}  // namespace MySharePathApi

// A checked path found in current is removed from the copy, so whatever is left over is Removed.
// For example, checked {"/b","/b"} against current {"/a"} gives Added {"/b"} once (the none_of
// test drops the repeat) and Removed {"/a"}.
TShareListDiff DiffShareList(const std::vector<std::string>& checked,
                             const std::vector<std::string>& current) {
  TShareListDiff diff;
  std::vector<std::string> old = current;
  for (const auto& path : checked) {
    auto it = std::find(old.begin(), old.end(), path);
    if (it != old.end()) {
      old.erase(it);
    } else if (std::none_of(diff.Added.begin(), diff.Added.end(),
                            [&](const TSharePathEntry& e) { return e.FullPath == path; })) {
      // IsFile is taken from platform::FileExists on the path at the moment of the diff.
      diff.Added.push_back({path, platform::FileExists(path)});
    }
  }
  diff.Removed = std::move(old);
  return diff;
}

void ApplyNetworkShareList(const std::vector<std::string>& checked) {
  TShareListDiff diff = DiffShareList(checked, SharePathInfoReadUtil::ReadNetworkShareList());
  // Each add and remove goes through the API, so each one changes the rows and sends its own
  // message.
  for (const auto& e : diff.Added) MySharePathApi::AddNetworkItem(e.FullPath, e.IsFile);
  for (const auto& path : diff.Removed) MySharePathApi::RemoveNetworkItem(path);
}

namespace {
// What a computer may announce: a bounded path without NUL.
bool AcceptablePeerPath(const std::string& path) {
  return !path.empty() && path.size() <= PeerPath::kMaxPathBytes &&
         path.find('\0') == std::string::npos;
}
}  // namespace

void RegisterSharePathHandlers() {
  PcMsgHandlers::Register("sp_ai", [](TPcMsgBase& base) {
    // A message of another type registered under this code is ignored rather than trusted.
    auto* m = dynamic_cast<TSharePathAddMsg*>(&base);
    if (!m || !AcceptablePeerPath(m->SharePath)) return;
    // A share is marked new only when another computer announces it as new; this computer's own
    // announcement is never marked new.
    bool isNew = m->IsNewShare && m->PcID != PcInfoSnapshot().PcID;
    MyShareShowItemApi::AddItem(m->PcID, m->SharePath, isNew, m->IsFile);
  });
  PcMsgHandlers::Register("sp_ri", [](TPcMsgBase& base) {
    auto* m = dynamic_cast<TSharePathRemoveMsg*>(&base);
    if (!m || !AcceptablePeerPath(m->SharePath)) return;
    MyShareShowItemApi::RemoveItem(m->PcID, m->SharePath);
  });
  PcMsgHandlers::Register("sp_dbc",
                          [](TPcMsgBase& m) { MySharePathApi::AddShareDownBackConn(m.PcID); });
}

void RegisterSharePathLifecycle() {
  TAppLifecycle::OnCreate(TCreateStep::Sharing, [] {
    CreateSharePathInfo();
    MyShareShowRootItemApi::AddLocalItem(kMyComputer);
    RegisterSharePathHandlers();
    // When a computer comes online its root is added first, then the network shares are sent to
    // it; when it goes offline its root is removed.
    PcEvents::Subscribe(
        TPcEventFeature::Sharing,
        [](const std::string& pcId) {
          MyShareShowRootItemApi::AddNetworkItem(pcId);
          MySharePathApi::OnlineSendShareList(pcId);
        },
        [](const std::string& pcId) { MyShareShowRootItemApi::RemoveItem(pcId); });
    // Each connection starts the five-second "CheckNotShare" timer, and the timer action
    // registered below decides whether the panel saying nothing is shared should show.
    NetworkHooks::OnClientConnected = [] { MyShareShowRootItemApi::CheckExistShare(); };
    TimerActions::Register("CheckNotShare", [] { MyShareShowRootItemApi::CheckNotShareNow(); });
  });
  XmlReadRegistry::AddSection("SharePath Xml Read", ReadSharePathXml);
  TAppLifecycle::OnFree(TFreeStep::Sharing, [] {
    // The hook is cleared before the set is freed, so a late connection does not start the timer
    // after shutdown.
    NetworkHooks::OnClientConnected = nullptr;
    FreeSharePathInfo();
  });
}
