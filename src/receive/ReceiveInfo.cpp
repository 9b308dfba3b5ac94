#include "receive/ReceiveInfo.h"

#include <algorithm>
#include <functional>
#include <mutex>

#include "core/App.h"
#include "core/ChangeQueue.h"
#include "core/Log.h"
#include "store/XmlChange.h"
#include "store/XmlDoc.h"
#include "store/XmlRead.h"

namespace {
std::mutex gOwnerLock;
bool gReceiveInfoFreed = false;  // under gOwnerLock
std::unique_ptr<TMyFileReceiveInfo> gReceiveInfo;

template <class Fn>
void WithItem(const std::string& root, const std::string& source, const std::string& owner, Fn fn) {
  TReceiveInfoAccess a;
  if (TReceiveRootItemInfo* r = a.Info().FindRoot(root))
    if (TReceiveItemInfo* i = r->Find(source, owner)) fn(*i);
}
template <class T, class Fn>
T ReadField(const std::string& root, const std::string& source, const std::string& owner,
            T fallback, Fn fn) {
  TReceiveInfoAccess a;
  if (TReceiveRootItemInfo* r = a.Info().FindRoot(root))
    if (TReceiveItemInfo* i = r->Find(source, owner)) return fn(*i);
  return fallback;
}
}  // namespace

TReceiveItemInfo* TReceiveRootItemInfo::Find(const std::string& source, const std::string& owner) {
  for (auto& i : ReceiveItemList)
    if (i.SourcePath == source && i.OwnerID == owner) return &i;
  return nullptr;
}

TReceiveRootItemInfo* TMyFileReceiveInfo::FindRoot(const std::string& path) {
  for (auto& r : ReceiveRootItemList)
    if (r.RootPath == path) return &r;
  return nullptr;
}

TMyFileReceiveInfo& MyFileReceiveInfo() {
  std::lock_guard g(gOwnerLock);
  if (!gReceiveInfo) {
    // Freed at exit: a late caller gets a stand-in that is never stored.
    static TMyFileReceiveInfo freed;
    if (gReceiveInfoFreed) {
      ReportLateUse("the receive items");
      return freed;
    }
    gReceiveInfo = std::make_unique<TMyFileReceiveInfo>();  // tests use it without the lifecycle
  }
  return *gReceiveInfo;
}
void CreateReceiveInfo() {
  std::lock_guard g(gOwnerLock);
  gReceiveInfo = std::make_unique<TMyFileReceiveInfo>();
  gReceiveInfoFreed = false;
}
void FreeReceiveInfo() {
  std::lock_guard g(gOwnerLock);
  gReceiveInfo.reset();
  gReceiveInfoFreed = true;
}

TReceiveInfoAccess::TReceiveInfoAccess() : TDataAccess<TMyFileReceiveInfo>(MyFileReceiveInfo()) {}

namespace ReceiveInfoWrite {
void AddRoot(const std::string& root) {
  TReceiveInfoAccess a;
  if (!a.Info().FindRoot(root)) a.Info().ReceiveRootItemList.push_back({root, {}});
}
void RemoveRoot(const std::string& root) {
  TReceiveInfoAccess a;
  std::erase_if(a.Info().ReceiveRootItemList, [&](const auto& r) { return r.RootPath == root; });
}
void AddItem(const std::string& root, const TReceiveItemInfo& item) {
  TReceiveInfoAccess a;
  TReceiveRootItemInfo* r = a.Info().FindRoot(root);
  if (!r || r->Find(item.SourcePath, item.OwnerID)) return;
  r->ReceiveItemList.push_back(item);
  r->ReceiveItemList.back().IsReceiving = false;
}
void RemoveItem(const std::string& root, const std::string& source, const std::string& owner) {
  TReceiveInfoAccess a;
  if (TReceiveRootItemInfo* r = a.Info().FindRoot(root))
    std::erase_if(r->ReceiveItemList,
                  [&](const auto& i) { return i.SourcePath == source && i.OwnerID == owner; });
}
void SetSpaceInfo(const std::string& root, const std::string& source, const std::string& owner,
                  int32_t fileCount, int64_t itemSize, int64_t completedSpace) {
  WithItem(root, source, owner, [&](TReceiveItemInfo& i) {
    i.FileCount = fileCount;
    i.ItemSize = itemSize;
    i.CompletedSpace = completedSpace;
  });
}
void AddCompletedSpace(const std::string& root, const std::string& source, const std::string& owner,
                       int64_t amount) {
  WithItem(root, source, owner, [&](TReceiveItemInfo& i) { i.CompletedSpace += amount; });
}
void SetIsReceiving(const std::string& root, const std::string& source, const std::string& owner,
                    bool v) {
  WithItem(root, source, owner, [&](TReceiveItemInfo& i) { i.IsReceiving = v; });
}
void SetIsCompleted(const std::string& root, const std::string& source, const std::string& owner,
                    bool v) {
  WithItem(root, source, owner, [&](TReceiveItemInfo& i) { i.IsCompleted = v; });
}
void SetIsCancel(const std::string& root, const std::string& source, const std::string& owner,
                 bool v) {
  WithItem(root, source, owner, [&](TReceiveItemInfo& i) { i.IsCancel = v; });
}
void SetIsFirstReceive(const std::string& root, const std::string& source, const std::string& owner,
                       bool v) {
  WithItem(root, source, owner, [&](TReceiveItemInfo& i) { i.IsFirstReceive = v; });
}
void SetReceiveTime(const std::string& root, const std::string& source, const std::string& owner,
                    TDateTime t) {
  WithItem(root, source, owner, [&](TReceiveItemInfo& i) { i.ReceiveTime = t; });
}
}  // namespace ReceiveInfoWrite

namespace ReceiveRootInfoReadUtil {
std::vector<std::string> ReadPathList() {
  TReceiveInfoAccess a;
  std::vector<std::string> out;
  for (const auto& r : a.Info().ReceiveRootItemList) out.push_back(r.RootPath);
  return out;
}
bool ReadIsExist(const std::string& root) {
  TReceiveInfoAccess a;
  return a.Info().FindRoot(root) != nullptr;
}
std::vector<std::string> ReadOwnerList(const std::string& root) {
  TReceiveInfoAccess a;
  std::vector<std::string> out;
  if (TReceiveRootItemInfo* r = a.Info().FindRoot(root))
    for (const auto& i : r->ReceiveItemList)
      if (std::find(out.begin(), out.end(), i.OwnerID) == out.end()) out.push_back(i.OwnerID);
  return out;
}
std::vector<TReceiveItemInfo> ReadOwnerPathList(const std::string& root, const std::string& owner) {
  TReceiveInfoAccess a;
  std::vector<TReceiveItemInfo> out;
  if (TReceiveRootItemInfo* r = a.Info().FindRoot(root))
    for (const auto& i : r->ReceiveItemList)
      if (i.OwnerID == owner) out.push_back(i);
  return out;
}
}  // namespace ReceiveRootInfoReadUtil

namespace ReceiveItemInfoReadUtil {
bool ReadIsExist(const std::string& root, const std::string& source, const std::string& owner) {
  return ReadField(root, source, owner, false, [](const TReceiveItemInfo&) { return true; });
}
std::string ReadSavePath(const std::string& root, const std::string& source,
                         const std::string& owner) {
  return ReadField(root, source, owner, std::string(),
                   [](const TReceiveItemInfo& i) { return i.SavePath; });
}
bool ReadIsFile(const std::string& root, const std::string& source, const std::string& owner) {
  return ReadField(root, source, owner, false, [](const TReceiveItemInfo& i) { return i.IsFile; });
}
bool ReadIsZip(const std::string& root, const std::string& source, const std::string& owner) {
  return ReadField(root, source, owner, false, [](const TReceiveItemInfo& i) { return i.IsZip; });
}
bool ReadIsFirstReceive(const std::string& root, const std::string& source,
                        const std::string& owner) {
  return ReadField(root, source, owner, false,
                   [](const TReceiveItemInfo& i) { return i.IsFirstReceive; });
}
bool ReadIsSendCancel(const std::string& root, const std::string& source,
                      const std::string& owner) {
  return ReadField(root, source, owner, false,
                   [](const TReceiveItemInfo& i) { return i.IsCancel; });
}
bool ReadIsSpaceCompleted(const std::string& root, const std::string& source,
                          const std::string& owner) {
  return ReadField(root, source, owner, false,
                   [](const TReceiveItemInfo& i) { return i.CompletedSpace >= i.ItemSize; });
}
bool ReadItem(const std::string& root, const std::string& source, const std::string& owner,
              TReceiveItemInfo& out) {
  return ReadField(root, source, owner, false, [&](const TReceiveItemInfo& i) {
    out = i;
    return true;
  });
}
}  // namespace ReceiveItemInfoReadUtil

namespace {
constexpr const char* kSection = "mfri";

void Queue(std::function<void()> apply) {
  QueueXmlChange(std::move(apply));
}
pugi::xml_node Roots() {
  return MyXmlUtil::AddChild(MyXmlUtil::AddChild(MyXmlUtil::Root(), kSection), "rril");
}
pugi::xml_node RootEntry(pugi::xml_node roots, const std::string& root) {
  return FindListEntry(roots, "rp", root);
}
pugi::xml_node ItemEntry(pugi::xml_node rootEntry, const std::string& source,
                         const std::string& owner) {
  for (pugi::xml_node e : rootEntry.child("ril").children())
    if (e.type() == pugi::node_element && MyXmlUtil::GetChildValue(e, "srp") == source &&
        MyXmlUtil::GetChildValue(e, "oi") == owner)
      return e;
  return {};
}
void OnItem(const std::string& root, const std::string& source, const std::string& owner,
            std::function<void(pugi::xml_node)> fn) {
  Queue([=, fn = std::move(fn)] {
    if (pugi::xml_node r = RootEntry(Roots(), root))
      if (pugi::xml_node i = ItemEntry(r, source, owner)) fn(i);
  });
}
}  // namespace

namespace ReceiveXmlChange {
void AddRoot(const std::string& root) {
  Queue([root] {
    pugi::xml_node roots = Roots();
    if (RootEntry(roots, root)) return;
    MyXmlUtil::AddChild(MyXmlUtil::AddListChild(roots), "rp", root);
  });
}
void RemoveRoot(const std::string& root) {
  Queue([root] {
    if (pugi::xml_node r = RootEntry(Roots(), root)) r.parent().remove_child(r);
  });
}
void AddItem(const std::string& root, const TReceiveItemInfo& i, TDateTime receiveTime) {
  Queue([root, i, receiveTime] {
    pugi::xml_node r = RootEntry(Roots(), root);
    if (!r || ItemEntry(r, i.SourcePath, i.OwnerID)) return;
    pugi::xml_node e = MyXmlUtil::AddListChild(MyXmlUtil::AddChild(r, "ril"));
    MyXmlUtil::AddChild(e, "srp", i.SourcePath);
    MyXmlUtil::AddChild(e, "oi", i.OwnerID);
    MyXmlUtil::AddChild(e, "if", i.IsFile);
    MyXmlUtil::AddChild(e, "ic", i.IsCompleted);
    MyXmlUtil::AddChild(e, "icl", i.IsCancel);
    MyXmlUtil::AddChild(e, "iz", i.IsZip);
    MyXmlUtil::AddChild(e, "fc", i.FileCount);
    MyXmlUtil::AddChild(e, "is", i.ItemSize);
    MyXmlUtil::AddChild(e, "cs", i.CompletedSpace);
    MyXmlUtil::AddChild(e, "sp", i.SavePath);
    MyXmlUtil::AddChild(e, "rt", receiveTime);
    MyXmlUtil::AddChild(e, "ifr", i.IsFirstReceive);
  });
}
void RemoveItem(const std::string& root, const std::string& source, const std::string& owner) {
  OnItem(root, source, owner, [](pugi::xml_node i) { i.parent().remove_child(i); });
}
void SetSpace(const std::string& root, const std::string& source, const std::string& owner,
              int32_t fileCount, int64_t itemSize, int64_t completedSpace) {
  OnItem(root, source, owner, [=](pugi::xml_node i) {
    MyXmlUtil::AddChild(i, "fc", fileCount);
    MyXmlUtil::AddChild(i, "is", itemSize);
    MyXmlUtil::AddChild(i, "cs", completedSpace);
  });
}
void AddCompletedSpace(const std::string& root, const std::string& source, const std::string& owner,
                       int64_t amount) {
  OnItem(root, source, owner, [amount](pugi::xml_node i) {
    MyXmlUtil::AddChild(i, "cs", MyXmlUtil::GetChildInt64Value(i, "cs") + amount);
  });
}
void SetCompleted(const std::string& root, const std::string& source, const std::string& owner,
                  bool v) {
  OnItem(root, source, owner, [v](pugi::xml_node i) { MyXmlUtil::AddChild(i, "ic", v); });
}
void SetCancel(const std::string& root, const std::string& source, const std::string& owner,
               bool v) {
  OnItem(root, source, owner, [v](pugi::xml_node i) { MyXmlUtil::AddChild(i, "icl", v); });
}
void SetReceiveTime(const std::string& root, const std::string& source, const std::string& owner,
                    TDateTime t) {
  OnItem(root, source, owner, [t](pugi::xml_node i) { MyXmlUtil::AddChild(i, "rt", t); });
}
void SetFirstReceive(const std::string& root, const std::string& source, const std::string& owner,
                     bool v) {
  OnItem(root, source, owner, [v](pugi::xml_node i) { MyXmlUtil::AddChild(i, "ifr", v); });
}
}  // namespace ReceiveXmlChange

TDateTime ReadStoredReceiveTime(const std::string& root, const std::string& source,
                                const std::string& owner) {
  TXmlLockGuard lock;
  pugi::xml_node r = RootEntry(MyXmlUtil::Root().child(kSection).child("rril"), root);
  pugi::xml_node i = r ? ItemEntry(r, source, owner) : pugi::xml_node();
  return i && i.child("rt") ? MyXmlUtil::GetChildDateTimeValue(i, "rt") : TDateTime(0);
}

void ReadReceiveXml() {
  // "nrc" may be present; it is read by nobody.
  for (pugi::xml_node r : MyXmlUtil::Root().child(kSection).child("rril").children()) {
    if (r.type() != pugi::node_element) continue;
    std::string root = MyXmlUtil::GetChildValue(r, "rp");
    ReceiveInfoWrite::AddRoot(root);
    for (pugi::xml_node e : r.child("ril").children()) {
      if (e.type() != pugi::node_element) continue;
      TReceiveItemInfo i;
      i.SourcePath = MyXmlUtil::GetChildValue(e, "srp");
      i.OwnerID = MyXmlUtil::GetChildValue(e, "oi");
      i.IsFile = MyXmlUtil::GetChildBoolValue(e, "if");
      i.IsCompleted = MyXmlUtil::GetChildBoolValue(e, "ic");
      i.IsCancel = MyXmlUtil::GetChildBoolValue(e, "icl");
      i.IsZip = MyXmlUtil::GetChildBoolValue(e, "iz");
      i.FileCount = MyXmlUtil::GetChildIntValue(e, "fc");
      i.ItemSize = MyXmlUtil::GetChildInt64Value(e, "is");
      i.CompletedSpace = MyXmlUtil::GetChildInt64Value(e, "cs");
      i.SavePath = MyXmlUtil::GetChildValue(e, "sp");
      i.IsFirstReceive = MyXmlUtil::GetChildBoolValue(e, "ifr");  // absent: already notified
      if (e.child("rt")) i.ReceiveTime = MyXmlUtil::GetChildDateTimeValue(e, "rt");
      ReceiveInfoWrite::AddItem(root, i);
    }
  }
}

void RegisterReceiveLifecycle() {
  TAppLifecycle::OnCreate(TCreateStep::Receiving, [] { CreateReceiveInfo(); });
  XmlReadRegistry::AddSection("FileReceive Xml Read", ReadReceiveXml);
  TAppLifecycle::OnFree(TFreeStep::Receiving, [] { FreeReceiveInfo(); });
}
