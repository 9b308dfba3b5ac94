/*
 * Keeps one receive model for the process, gives lock-scoped helpers to change and read it, and
 * maps it to and from the "mfri" section of the state document. Every helper opens a
 * TReceiveInfoAccess for its whole body and looks roots up by path and items by source and owner.
 * Writes to stored values call Stored, which marks the section so StateSections later runs
 * WriteReceiveSection. At start-up ReadReceiveXml rebuilds the model through those same write
 * helpers. The lifecycle creates the model before attaching the writer, and detaches the writer
 * before freeing the model.
 */
#include "receive/ReceiveInfo.h"

#include <algorithm>
#include <functional>
#include <mutex>

#include "core/App.h"
#include "core/Log.h"
#include "store/StateSection.h"
#include "store/XmlDoc.h"
#include "store/XmlRead.h"

namespace {
// Guards only the owner pointer and the freed flag, not the model's contents.
std::mutex gOwnerLock;
// Set by FreeReceiveInfo and cleared by CreateReceiveInfo, so MyFileReceiveInfo can tell "not
// created yet" apart from "already freed".
bool gReceiveInfoFreed = false;  // under gOwnerLock
std::unique_ptr<TMyFileReceiveInfo> gReceiveInfo;

// Runs fn on the matching item while the access is held; a missing root or item means fn never
// runs and nothing is reported.
template <class Fn>
void WithItem(const std::string& root, const std::string& source, const std::string& owner, Fn fn) {
  TReceiveInfoAccess a;
  if (TReceiveRootItemInfo* r = a.Info().FindRoot(root))
    if (TReceiveItemInfo* i = r->Find(source, owner)) fn(*i);
}
// Same lookup as WithItem but returns fn's result, or fallback when the root or item is missing;
// for example, ReadIsSendCancel on an unknown item returns false.
template <class T, class Fn>
T ReadField(const std::string& root, const std::string& source, const std::string& owner,
            T fallback, Fn fn) {
  TReceiveInfoAccess a;
  if (TReceiveRootItemInfo* r = a.Info().FindRoot(root))
    if (TReceiveItemInfo* i = r->Find(source, owner)) return fn(*i);
  return fallback;
}
// Only marks the section; the document itself is written later by StateSections through
// WriteReceiveSection.
void Stored() {
  StateSections::MarkChanged(kReceiveSection);
}
void WriteReceiveSection(pugi::xml_node root);
}  // namespace

// Both source and owner must match, so one source path sent by two computers makes two items. The
// pointer points into the vector and is valid only while the access is held and the list is not
// changed.
TReceiveItemInfo* TReceiveRootItemInfo::Find(const std::string& source, const std::string& owner) {
  for (auto& i : ReceiveItemList)
    if (i.SourcePath == source && i.OwnerID == owner) return &i;
  return nullptr;
}

// Exact string comparison: two spellings of the same folder are two roots.
TReceiveRootItemInfo* TMyFileReceiveInfo::FindRoot(const std::string& path) {
  for (auto& r : ReceiveRootItemList)
    if (r.RootPath == path) return &r;
  return nullptr;
}

// Lazily creates the model if it was never created; after FreeReceiveInfo it returns the static
// fallback instead.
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
// The model exists before Attach, so the section writer never runs without one.
void CreateReceiveInfo() {
  {
    std::lock_guard g(gOwnerLock);
    gReceiveInfo = std::make_unique<TMyFileReceiveInfo>();
    gReceiveInfoFreed = false;
  }
  StateSections::Attach(kReceiveSection, WriteReceiveSection);
}
// Detaching first means no section write can run against the freed fallback model.
void FreeReceiveInfo() {
  StateSections::Detach(kReceiveSection);
  std::lock_guard g(gOwnerLock);
  gReceiveInfo.reset();
  gReceiveInfoFreed = true;
}

TReceiveInfoAccess::TReceiveInfoAccess() : TDataAccess<TMyFileReceiveInfo>(MyFileReceiveInfo()) {}

namespace ReceiveInfoWrite {
// The access ends before Stored, so the section is marked without the model held. A root that
// already exists is not added again, but the section is still marked.
void AddRoot(const std::string& root) {
  {
    TReceiveInfoAccess a;
    if (!a.Info().FindRoot(root)) a.Info().ReceiveRootItemList.push_back({root, {}});
  }
  Stored();
}
// Drops every root with that path together with all its items.
void RemoveRoot(const std::string& root) {
  {
    TReceiveInfoAccess a;
    std::erase_if(a.Info().ReceiveRootItemList, [&](const auto& r) { return r.RootPath == root; });
  }
  Stored();
}
// The copy's IsReceiving is forced to false because that flag is never stored. A missing root or a
// duplicate item returns before Stored, so the section is not marked.
void AddItem(const std::string& root, const TReceiveItemInfo& item) {
  {
    TReceiveInfoAccess a;
    TReceiveRootItemInfo* r = a.Info().FindRoot(root);
    if (!r || r->Find(item.SourcePath, item.OwnerID)) return;
    r->ReceiveItemList.push_back(item);
    r->ReceiveItemList.back().IsReceiving = false;
  }
  Stored();
}
// Removes every item matching source and owner; it marks the section even when nothing matched.
void RemoveItem(const std::string& root, const std::string& source, const std::string& owner) {
  {
    TReceiveInfoAccess a;
    if (TReceiveRootItemInfo* r = a.Info().FindRoot(root))
      std::erase_if(r->ReceiveItemList,
                    [&](const auto& i) { return i.SourcePath == source && i.OwnerID == owner; });
  }
  Stored();
}
// The three values are always replaced together. The section is marked even for a missing item.
void SetSpaceInfo(const std::string& root, const std::string& source, const std::string& owner,
                  int32_t fileCount, int64_t itemSize, int64_t completedSpace) {
  WithItem(root, source, owner, [&](TReceiveItemInfo& i) {
    i.FileCount = fileCount;
    i.ItemSize = itemSize;
    i.CompletedSpace = completedSpace;
  });
  Stored();
}
// Changes nothing in the model; it only makes the progress gathered by AddCompletedSpace reach the
// document.
void StoreCompletedSpace() {
  Stored();
}
// Not marked: after two 65536-byte blocks, CompletedSpace in the model grows by 131072, but the
// document keeps the old value until StoreCompletedSpace.
void AddCompletedSpace(const std::string& root, const std::string& source, const std::string& owner,
                       int64_t amount) {
  WithItem(root, source, owner, [&](TReceiveItemInfo& i) { i.CompletedSpace += amount; });
}
// IsReceiving is never stored, so this does not mark the section.
void SetIsReceiving(const std::string& root, const std::string& source, const std::string& owner,
                    bool v) {
  WithItem(root, source, owner, [&](TReceiveItemInfo& i) { i.IsReceiving = v; });
}
void SetIsCompleted(const std::string& root, const std::string& source, const std::string& owner,
                    bool v) {
  WithItem(root, source, owner, [&](TReceiveItemInfo& i) { i.IsCompleted = v; });
  Stored();
}
void SetIsCancel(const std::string& root, const std::string& source, const std::string& owner,
                 bool v) {
  WithItem(root, source, owner, [&](TReceiveItemInfo& i) { i.IsCancel = v; });
  Stored();
}
void SetIsFirstReceive(const std::string& root, const std::string& source, const std::string& owner,
                       bool v) {
  WithItem(root, source, owner, [&](TReceiveItemInfo& i) { i.IsFirstReceive = v; });
  Stored();
}
void SetReceiveTime(const std::string& root, const std::string& source, const std::string& owner,
                    TDateTime t) {
  WithItem(root, source, owner, [&](TReceiveItemInfo& i) { i.ReceiveTime = t; });
  Stored();
}
}  // namespace ReceiveInfoWrite

namespace ReceiveRootInfoReadUtil {
// Copies of the root paths, in the order the roots were added.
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
// Deduplicates by a linear search. For example, items owned by A, B, A give [A, B].
std::vector<std::string> ReadOwnerList(const std::string& root) {
  TReceiveInfoAccess a;
  std::vector<std::string> out;
  if (TReceiveRootItemInfo* r = a.Info().FindRoot(root))
    for (const auto& i : r->ReceiveItemList)
      if (std::find(out.begin(), out.end(), i.OwnerID) == out.end()) out.push_back(i.OwnerID);
  return out;
}
// Copies, so callers may keep them after the access ends.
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
// The lambda always returns true, so the result is simply whether the item was found.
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
// Items start with ItemSize 0 and CompletedSpace 0, so an item whose space info was never set
// counts as completed. ItemSize 500 with CompletedSpace 500 gives true; a missing item gives
// false.
bool ReadIsSpaceCompleted(const std::string& root, const std::string& source,
                          const std::string& owner) {
  return ReadField(root, source, owner, false,
                   [](const TReceiveItemInfo& i) { return i.CompletedSpace >= i.ItemSize; });
}
// out is left untouched when the item is missing.
bool ReadItem(const std::string& root, const std::string& source, const std::string& owner,
              TReceiveItemInfo& out) {
  return ReadField(root, source, owner, false, [&](const TReceiveItemInfo& i) {
    out = i;
    return true;
  });
}
}  // namespace ReceiveItemInfoReadUtil

namespace {
// Writes nothing when there is no section and no roots, so an empty model adds no section. Roots
// are keyed by "rp" and items by the pair "srp" and "oi". IsReceiving is never written.
void WriteReceiveSection(pugi::xml_node root) {
  TReceiveInfoAccess a;
  const auto& roots = a.Info().ReceiveRootItemList;
  pugi::xml_node s = root.child(kReceiveSection);
  if (!s) {
    if (roots.empty()) return;
    s = root.append_child(kReceiveSection);
  }
  std::vector<std::string> paths;
  for (const auto& r : roots) paths.push_back(r.RootPath);
  StateLists::SyncKeyed(
      StateLists::ListFor(s, "rril", !paths.empty()), "rp", paths, [&](size_t i, TEntryWriter& w) {
        const auto& items = roots[i].ReceiveItemList;
        std::vector<std::vector<std::string>> keys;
        for (const auto& item : items) keys.push_back({item.SourcePath, item.OwnerID});
        StateLists::SyncKeyed(StateLists::ListFor(w.Node(), "ril", !keys.empty()), {"srp", "oi"},
                              keys, [&](size_t j, TEntryWriter& e) {
                                const TReceiveItemInfo& item = items[j];
                                e.Bool("if", item.IsFile);
                                e.Bool("ic", item.IsCompleted);
                                e.Bool("icl", item.IsCancel);
                                e.Bool("iz", item.IsZip);
                                e.Int("fc", item.FileCount);
                                e.Int("is", item.ItemSize);
                                e.Int("cs", item.CompletedSpace);
                                e.Text("sp", item.SavePath);
                                e.Date("rt", item.ReceiveTime);
                                e.Bool("ifr", item.IsFirstReceive);  // absent: already notified
                              });
      });
}
}  // namespace

// Goes through AddRoot and AddItem, so a root or item repeated in the document is added only once
// and the first copy wins. Each add marks the section, but the writer waits on the XML lock taken
// below.
void ReadReceiveXml() {
  // The section's writer waits: a write from a half-read model would drop the rest.
  TXmlLockGuard lock;
  // "nrc" may be present; it is read by nobody (and kept).
  for (pugi::xml_node r : MyXmlUtil::Root().child(kReceiveSection).child("rril").children()) {
    // Text, comment and other non-element children are skipped.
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
      // Without "rt", ReceiveTime keeps 0, meaning not received yet.
      if (e.child("rt")) i.ReceiveTime = MyXmlUtil::GetChildDateTimeValue(e, "rt");
      ReceiveInfoWrite::AddItem(root, i);
    }
  }
}

// Registers creation, the start-up read of "mfri" and freeing under the Receiving steps, so the
// model exists before the section is read.
void RegisterReceiveLifecycle() {
  TAppLifecycle::OnCreate(TCreateStep::Receiving, [] { CreateReceiveInfo(); });
  XmlReadRegistry::AddSection("FileReceive Xml Read", ReadReceiveXml);
  TAppLifecycle::OnFree(TFreeStep::Receiving, [] { FreeReceiveInfo(); });
}
