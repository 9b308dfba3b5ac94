/*
 * Holds the process's send model (destinations with their send items, the speed limit, the two
 * histories and a counter) along with every write and read of it. Most operations open a
 * TSendInfoAccess, which gets the model from MySendInfo under gOwnerLock and then keeps the
 * model's lock until the access leaves scope. Lookups go by root id first, then by source path,
 * using a linear search in list order. Writes change the model in place and, for stored values,
 * then call Stored to mark the send section changed. Reads copy values out, so callers never hold
 * references into the model. CreateSendInfo and FreeSendInfo bound the model's life and attach or
 * detach its state section.
 */
#include "send/SendInfo.h"

#include <algorithm>
#include <mutex>

#include "core/Log.h"
#include "core/SizeUtil.h"
#include "core/TimeUtil.h"
#include "send/SendXml.h"
#include "store/StateSection.h"

namespace {
// Guards only gSendInfo and gSendInfoFreed while the model is fetched, made or dropped; the
// model's own data is locked separately by TSendInfoAccess.
std::mutex gOwnerLock;
// Set by FreeSendInfo and cleared by CreateSendInfo, so MySendInfo can tell a model never made
// from one already freed.
bool gSendInfoFreed = false;  // under gOwnerLock
// The single model, owned here; DesItemList and its items are owned through unique_ptr chains
// below it.
std::unique_ptr<TMySendInfo> gSendInfo;

// Runs fn on the item when root and item exist.
template <class Fn>
void WithItem(const std::string& root, const std::string& source, Fn fn) {
  // The access keeps the model locked until fn returns, so fn must not call another operation of
  // this file.
  TSendInfoAccess a;
  // A missing root or source path skips fn silently, which is why every write is a no-op on
  // unknown keys.
  if (TSendItemInfo* item = a.Info().FindItem(root, source)) fn(*item);
}
template <class Fn>
void WithNetworkItem(const std::string& root, const std::string& source, Fn fn) {
  // Items that are not TNetworkSendItemInfo, that is local items, are skipped just like missing
  // ones.
  WithItem(root, source, [&](TSendItemInfo& item) {
    if (auto* net = dynamic_cast<TNetworkSendItemInfo*>(&item)) fn(*net);
  });
}
template <class T, class Fn>
T ReadItemField(const std::string& root, const std::string& source, T fallback, Fn fn) {
  TSendInfoAccess a;
  const TSendItemInfo* item = a.Info().FindItem(root, source);
  return item ? fn(*item) : fallback;
}
template <class Fn>
std::vector<std::string> SourcesWhere(const std::string& root, Fn pred) {
  TSendInfoAccess a;
  std::vector<std::string> out;
  if (TSendRootItemInfo* r = a.Info().FindRoot(root))
    for (const auto& item : r->SendItemList)
      if (pred(*item)) out.push_back(item->SourcePath);
  return out;
}
// Returns nullptr for local items, so predicates can test the network flags only where they exist.
const TNetworkSendItemInfo* AsNetwork(const TSendItemInfo& item) {
  return dynamic_cast<const TNetworkSendItemInfo*>(&item);
}
// Copies the fields every item type shares. IsLostConn, IsSending, the filters, resume records and
// logs keep their defaults.
void FillItem(TSendItemInfo& item, const TSendItemParams& p) {
  item.SourcePath = p.SourcePath;
  item.IsFile = p.IsFile;
  item.IsCompleted = p.IsCompleted;
  item.FileCount = p.FileCount;
  item.ItemSize = p.ItemSize;
  item.CompletedSize = p.CompletedSize;
  item.IsZip = p.IsZip;
  item.ZipPath = p.ZipPath;
  item.ScheduleType = p.ScheduleType;
  item.ScheduleValue1 = p.ScheduleValue1;
  item.ScheduleValue2 = p.ScheduleValue2;
  item.LastSendTime = p.LastSendTime;
  // NextSendTime is never taken from the params; it is derived from the schedule fields copied
  // just above, so those must be set first.
  item.ComputeNextSendTime();
}
template <class Entry, class Fn>
int IndexWhere(const std::vector<Entry>& list, Fn same) {
  for (size_t i = 0; i < list.size(); ++i)
    if (same(list[i])) return static_cast<int>(i);
  return -1;
}
}  // namespace

// Unscheduled items (ScheduleType 0) get NextSendTime 0. Otherwise the next time is derived from
// the schedule type, the two values and LastSendTime, so every change to any of these must be
// followed by this call.
void TSendItemInfo::ComputeNextSendTime() {
  NextSendTime = ScheduleType == 0 ? TDateTime(0)
                                   : ScheduleUtil::getNextBackupTime(ScheduleType, ScheduleValue1,
                                                                     LastSendTime, ScheduleValue2);
}

// Linear search by exact string match; with duplicate paths the first would win, though AddItem
// refuses duplicates.
TSendItemInfo* TSendRootItemInfo::Find(const std::string& sourcePath) {
  for (auto& item : SendItemList)
    if (item->SourcePath == sourcePath) return item.get();
  return nullptr;
}

// Splits at the first colon only, so "pc1:C:\data" gives PcID "pc1" and RootPath "C:\data". An id
// with no colon becomes the whole PcID with an empty RootPath.
TNetworkRootId SplitNetworkRootId(const std::string& id) {
  auto colon = id.find(':');
  if (colon == std::string::npos) return {id, ""};
  return {id.substr(0, colon), id.substr(colon + 1)};
}

// The inverse of SplitNetworkRootId as long as pcId itself holds no colon.
std::string NetworkRootId(const std::string& pcId, const std::string& rootPath) {
  return pcId + ":" + rootPath;
}

// Linear search by exact id over DesItemList; nullptr when absent.
TSendRootItemInfo* TMySendInfo::FindRoot(const std::string& id) {
  for (auto& root : DesItemList)
    if (root->SendRootItemID == id) return root.get();
  return nullptr;
}

// Two-step lookup: nullptr if either the root or the source path is absent.
TSendItemInfo* TMySendInfo::FindItem(const std::string& root, const std::string& source) {
  TSendRootItemInfo* r = FindRoot(root);
  return r ? r->Find(source) : nullptr;
}

// Holds gOwnerLock only while choosing the object; the returned reference is then locked by the
// caller's TSendInfoAccess.
TMySendInfo& MySendInfo() {
  std::lock_guard g(gOwnerLock);
  if (!gSendInfo) {
    // Freed at exit: a late caller gets a stand-in that is never stored,
    // and the log says so; the real model is not made again.
    static TMySendInfo freed;
    // After FreeSendInfo, the real model is not rebuilt; callers reach the static object instead,
    // and its changes are not kept anywhere.
    if (gSendInfoFreed) {
      ReportLateUse("the send items");
      return freed;
    }
    // Lazy creation happens only when no model was ever made or freed, so code run outside the
    // create and destroy steps still gets a working model.
    gSendInfo = std::make_unique<TMySendInfo>();  // tests use it without the lifecycle
  }
  return *gSendInfo;
}

void CreateSendInfo() {
  std::lock_guard g(gOwnerLock);
  // Replaces any existing model, discarding its contents, and clears the freed flag so MySendInfo
  // returns this one.
  gSendInfo = std::make_unique<TMySendInfo>();
  gSendInfoFreed = false;
  // Attaching after the model exists means the send section is attached only while a model is
  // held.
  AttachSendSection();
}

void FreeSendInfo() {
  // Detaching comes before the reset and outside gOwnerLock, so the section is gone before the
  // model is destroyed.
  DetachSendSection();
  std::lock_guard g(gOwnerLock);
  gSendInfo.reset();
  gSendInfoFreed = true;
}

// MySendInfo is evaluated before the base class takes its lock, so gOwnerLock is already released
// when the model's lock is taken.
TSendInfoAccess::TSendInfoAccess() : TDataAccess<TMySendInfo>(MySendInfo()) {}

namespace SendInfoWrite {

namespace {
// Marks the send section changed. Every caller invokes it after its access has left scope, keeping
// the model lock and this call apart.
void Stored() {
  StateSections::MarkChanged(kSendSection);
}
template <class Root>
void AddRoot(const std::string& id) {
  TSendInfoAccess a;
  if (a.Info().FindRoot(id)) return;
  auto root = std::make_unique<Root>();
  root->SendRootItemID = id;
  a.Info().DesItemList.push_back(std::move(root));
}
template <class Item, class Extra>
void AddItem(const std::string& rootId, const TSendItemParams& p, Extra extra) {
  TSendInfoAccess a;
  TSendRootItemInfo* root = a.Info().FindRoot(rootId);
  if (!root || root->Find(p.SourcePath)) return;
  auto item = std::make_unique<Item>();
  FillItem(*item, p);
  extra(*item);
  root->SendItemList.push_back(std::move(item));
}
}  // namespace

void AddLocalRoot(const std::string& id) {
  AddRoot<TLocalSendRootItemInfo>(id);
  // Called even when AddRoot changed nothing, so a duplicate id still marks the section.
  Stored();
}
void AddNetworkRoot(const std::string& id) {
  AddRoot<TNetworkSendRootItemInfo>(id);
  Stored();
}
void RemoveRoot(const std::string& id) {
  {
    TSendInfoAccess a;
    // Removing the root destroys its items with it; an unknown id removes nothing but still marks
    // the section.
    std::erase_if(a.Info().DesItemList, [&](const auto& r) { return r->SendRootItemID == id; });
  }
  Stored();
}
void AddLocalItem(const std::string& root, const TSendItemParams& p) {
  // SavePath is taken from the params only for local items; AddNetworkItem ignores it.
  AddItem<TLocalSendItemInfo>(root, p, [&](TLocalSendItemInfo& i) { i.SavePath = p.SavePath; });
  Stored();
}
void AddNetworkItem(const std::string& root, const TSendItemParams& p) {
  // For network items only the three receive flags come from the params; IsDesBusy starts false.
  AddItem<TNetworkSendItemInfo>(root, p, [&](TNetworkSendItemInfo& i) {
    i.IsAddToReceive = p.IsAddToReceive;
    i.IsRemoveToReceive = p.IsRemoveToReceive;
    i.IsReceiveCancel = p.IsReceiveCancel;
  });
  Stored();
}
// Removes every item with this source path in the root, with no effect on other roots.
void RemoveItem(const std::string& root, const std::string& source) {
  {
    TSendInfoAccess a;
    if (TSendRootItemInfo* r = a.Info().FindRoot(root))
      std::erase_if(r->SendItemList, [&](const auto& i) { return i->SourcePath == source; });
  }
  Stored();
}
void SetIsCompleted(const std::string& root, const std::string& source, bool v) {
  WithItem(root, source, [&](TSendItemInfo& i) { i.IsCompleted = v; });
  Stored();
}
void SetIsLostConn(const std::string& root, const std::string& source, bool v) {
  // Has no Stored call, so the lost-connection flag is only marked when some other write marks the
  // section.
  WithItem(root, source, [&](TSendItemInfo& i) { i.IsLostConn = v; });
}
void SetIsSending(const std::string& root, const std::string& source, bool v) {
  // Also not marked: the sending flag changes often and is not treated as a stored value.
  WithItem(root, source, [&](TSendItemInfo& i) { i.IsSending = v; });
}
void SetIsAddToReceive(const std::string& root, const std::string& source, bool v) {
  WithNetworkItem(root, source, [&](TNetworkSendItemInfo& i) { i.IsAddToReceive = v; });
  Stored();
}
void SetIsRemoveToReceive(const std::string& root, const std::string& source, bool v) {
  WithNetworkItem(root, source, [&](TNetworkSendItemInfo& i) { i.IsRemoveToReceive = v; });
  Stored();
}
void SetIsReceiveCancel(const std::string& root, const std::string& source, bool v) {
  WithNetworkItem(root, source, [&](TNetworkSendItemInfo& i) { i.IsReceiveCancel = v; });
  Stored();
}
void SetIsDesBusy(const std::string& root, const std::string& source, bool v) {
  // Not marked either; the flag is ignored for local items through WithNetworkItem.
  WithNetworkItem(root, source, [&](TNetworkSendItemInfo& i) { i.IsDesBusy = v; });
}
// Sets the three counts together, so CompletedSize can be reset at the same time as ItemSize.
void SetSpaceInfo(const std::string& root, const std::string& source, int32_t fileCount,
                  int64_t itemSize, int64_t completedSize) {
  WithItem(root, source, [&](TSendItemInfo& i) {
    i.FileCount = fileCount;
    i.ItemSize = itemSize;
    i.CompletedSize = completedSize;
  });
  Stored();
}
void AddCompletedSpace(const std::string& root, const std::string& source, int64_t amount) {
  WithItem(root, source, [&](TSendItemInfo& i) {
    // SaturatingAdd keeps a large or repeated amount from overflowing the 64-bit total. No Stored
    // call here; StoreCompletedSpace marks the section later.
    i.CompletedSize = MySize::SaturatingAdd(i.CompletedSize, amount);
  });
}
void SetLastSendTime(const std::string& root, const std::string& source, TDateTime t) {
  WithItem(root, source, [&](TSendItemInfo& i) {
    i.LastSendTime = t;
    // Recomputes the next send time from the new LastSendTime, so the item's place in
    // ReadOnTimeSendList moves with it.
    i.ComputeNextSendTime();
  });
  Stored();
}
void SetSchedule(const std::string& root, const std::string& source, int32_t type, int32_t v1,
                 int32_t v2) {
  WithItem(root, source, [&](TSendItemInfo& i) {
    i.ScheduleType = type;
    i.ScheduleValue1 = v1;
    i.ScheduleValue2 = v2;
    // Setting type 0 clears the schedule: NextSendTime becomes 0 and the item drops out of
    // ReadOnTimeSendList.
    i.ComputeNextSendTime();
  });
  Stored();
}
void ClearIncludeFilter(const std::string& root, const std::string& source) {
  WithItem(root, source, [&](TSendItemInfo& i) { i.IncludeFilterList.clear(); });
  Stored();
}
void AddIncludeFilter(const std::string& root, const std::string& source,
                      const TFileFilterInfo& f) {
  // Filters are appended in call order with no check for duplicates; callers usually clear the
  // list first and re-add the full set.
  WithItem(root, source, [&](TSendItemInfo& i) { i.IncludeFilterList.push_back(f); });
  Stored();
}
void ClearExcludeFilter(const std::string& root, const std::string& source) {
  WithItem(root, source, [&](TSendItemInfo& i) { i.ExcludeFilterList.clear(); });
  Stored();
}
void AddExcludeFilter(const std::string& root, const std::string& source,
                      const TFileFilterInfo& f) {
  WithItem(root, source, [&](TSendItemInfo& i) { i.ExcludeFilterList.push_back(f); });
  Stored();
}
void AddContinus(const std::string& root, const std::string& source, const TSendContinusInfo& c) {
  WithItem(root, source, [&](TSendItemInfo& i) {
    // Matches by FilePath. The early return in the loop leaves only the lambda, so Stored below
    // still runs.
    for (auto& existing : i.SendContinusList) {
      if (existing.FilePath == c.FilePath) {
        existing.Position = c.Position;
        return;
      }
    }
    i.SendContinusList.push_back(c);
  });
  Stored();
}
void RemoveContinus(const std::string& root, const std::string& source,
                    const std::string& filePath) {
  WithItem(root, source, [&](TSendItemInfo& i) {
    // Removes every record for that file path; none present is not an error.
    std::erase_if(i.SendContinusList, [&](const auto& c) { return c.FilePath == filePath; });
  });
  Stored();
}
void AddCompletedLogs(const std::string& root, const std::string& source,
                      const std::vector<TSendCompletedLogInfo>& logs) {
  WithItem(root, source, [&](TSendItemInfo& i) {
    for (const auto& log : logs)
      ItemLogs::AddNewest(i.SendCompletedLogList, log, TMySendInfo::kMaxCompletedLog);
  });
  Stored();
}
std::vector<std::string> AddIncompletedLogs(const std::string& root, const std::string& source,
                                            const std::vector<std::string>& filePaths) {
  std::vector<std::string> added;
  WithItem(root, source, [&](TSendItemInfo& i) {
    for (const auto& path : filePaths) {
      // Stops at the first path the log refuses, so the result is a prefix of filePaths. Paths
      // after a refusal are not tried even if later ones would fit.
      if (!ItemLogs::AddWithinCap(i.SendIncompletedLogList, TSendIncompletedLogInfo{path},
                                  TMySendInfo::kMaxIncompletedLog))
        break;
      added.push_back(path);
    }
  });
  // The only write that skips marking when nothing changed, for example when the log was already
  // full or the item missing.
  if (!added.empty()) Stored();
  return added;
}
void ClearCompletedLog(const std::string& root, const std::string& source) {
  WithItem(root, source, [&](TSendItemInfo& i) { i.SendCompletedLogList.clear(); });
  Stored();
}
void ClearIncompletedLog(const std::string& root, const std::string& source) {
  WithItem(root, source, [&](TSendItemInfo& i) { i.SendIncompletedLogList.clear(); });
  Stored();
}
void SetSpeedLimit(bool isLimit, int32_t value, int32_t type) {
  {
    TSendInfoAccess a;
    // Overwrites all three fields together; the values are stored as given and read back by
    // SendSpeedInfoReadUtil.
    a.Info().SendSpeedInfo = {isLimit, value, type};
  }
  Stored();
}
void AddFileHistory(const std::vector<std::string>& paths) {
  {
    TSendInfoAccess a;
    auto& list = a.Info().SendFileHistoryList;
    // New entries go to the front, so index 0 is always the most recent; an identical entry
    // already in the list is not removed.
    list.insert(list.begin(), TSendFileHistoryInfo{paths});
  }
  Stored();
}
void AddDesHistory(const std::vector<std::string>& ids) {
  {
    TSendInfoAccess a;
    auto& list = a.Info().SendDesHistoryList;
    list.insert(list.begin(), TSendDesHistoryInfo{ids});
  }
  Stored();
}
void RemoveFileHistory(int index) {
  {
    TSendInfoAccess a;
    auto& list = a.Info().SendFileHistoryList;
    // Out-of-range or negative indexes remove nothing, but the section is still marked.
    if (index >= 0 && index < static_cast<int>(list.size())) list.erase(list.begin() + index);
  }
  Stored();
}
void RemoveDesHistory(int index) {
  {
    TSendInfoAccess a;
    auto& list = a.Info().SendDesHistoryList;
    if (index >= 0 && index < static_cast<int>(list.size())) list.erase(list.begin() + index);
  }
  Stored();
}
void ClearFileHistory() {
  {
    TSendInfoAccess a;
    a.Info().SendFileHistoryList.clear();
  }
  Stored();
}
void ClearDesHistory() {
  {
    TSendInfoAccess a;
    a.Info().SendDesHistoryList.clear();
  }
  Stored();
}

// Marks progress that AddCompletedSpace changed without marking it, so the running totals reach
// the state document in one step.
void StoreCompletedSpace() {
  Stored();
}
void CountAddedItem() {
  {
    TSendInfoAccess a;
    // Counts every added item; removing items never decreases it.
    ++a.Info().SendCounter;
  }
  Stored();
}
void SetSendCounter(int32_t count) {
  {
    TSendInfoAccess a;
    a.Info().SendCounter = count;
  }
  Stored();
}

}  // namespace SendInfoWrite

namespace SendItemInfoReadUtil {
bool ReadIsEnable(const std::string& root, const std::string& source) {
  // True exactly when the root has an item with this source path; no field is read.
  return ReadItemField(root, source, false, [](const TSendItemInfo&) { return true; });
}
bool ReadIsFile(const std::string& root, const std::string& source) {
  return ReadItemField(root, source, false, [](const TSendItemInfo& i) { return i.IsFile; });
}
bool ReadIsZip(const std::string& root, const std::string& source) {
  return ReadItemField(root, source, false, [](const TSendItemInfo& i) { return i.IsZip; });
}
std::string ReadZipPath(const std::string& root, const std::string& source) {
  return ReadItemField(root, source, std::string(),
                       [](const TSendItemInfo& i) { return i.ZipPath; });
}
std::string ReadLocalSavePath(const std::string& root, const std::string& source) {
  return ReadItemField(root, source, std::string(), [](const TSendItemInfo& i) {
    // A network item, like a missing one, gives an empty string.
    auto* local = dynamic_cast<const TLocalSendItemInfo*>(&i);
    return local ? local->SavePath : std::string();
  });
}
bool ReadIsCompleted(const std::string& root, const std::string& source) {
  return ReadItemField(root, source, false, [](const TSendItemInfo& i) { return i.IsCompleted; });
}
bool ReadIsLostConn(const std::string& root, const std::string& source) {
  return ReadItemField(root, source, false, [](const TSendItemInfo& i) { return i.IsLostConn; });
}
bool ReadIsBackuping(const std::string& root, const std::string& source) {
  // Reads IsSending, the same flag SetIsSending writes.
  return ReadItemField(root, source, false, [](const TSendItemInfo& i) { return i.IsSending; });
}
bool ReadIsAddToReceive(const std::string& root, const std::string& source) {
  return ReadItemField(root, source, false, [](const TSendItemInfo& i) {
    auto* n = AsNetwork(i);
    // Local items have no such flag and read as false.
    return n && n->IsAddToReceive;
  });
}
bool ReadIsRemoveToReceive(const std::string& root, const std::string& source) {
  return ReadItemField(root, source, false, [](const TSendItemInfo& i) {
    auto* n = AsNetwork(i);
    return n && n->IsRemoveToReceive;
  });
}
bool ReadIsReceiveCancel(const std::string& root, const std::string& source) {
  return ReadItemField(root, source, false, [](const TSendItemInfo& i) {
    auto* n = AsNetwork(i);
    return n && n->IsReceiveCancel;
  });
}
bool ReadIsCompletedSpace(const std::string& root, const std::string& source) {
  // An item whose ItemSize is still 0 reads as complete; with ItemSize 100 and CompletedSize 60 it
  // reads false.
  return ReadItemField(root, source, false,
                       [](const TSendItemInfo& i) { return i.CompletedSize >= i.ItemSize; });
}
TFileFilterList ReadIncludeFilter(const std::string& root, const std::string& source) {
  return ReadItemField(root, source, TFileFilterList(),
                       [](const TSendItemInfo& i) { return i.IncludeFilterList; });
}
TFileFilterList ReadExcludeFilter(const std::string& root, const std::string& source) {
  return ReadItemField(root, source, TFileFilterList(),
                       [](const TSendItemInfo& i) { return i.ExcludeFilterList; });
}
std::vector<TSendContinusInfo> ReadContinuesList(const std::string& root,
                                                 const std::string& source) {
  return ReadItemField(root, source, std::vector<TSendContinusInfo>(),
                       [](const TSendItemInfo& i) { return i.SendContinusList; });
}
std::vector<TSendCompletedLogInfo> ReadCompletedLogList(const std::string& root,
                                                        const std::string& source) {
  return ReadItemField(root, source, std::vector<TSendCompletedLogInfo>(),
                       [](const TSendItemInfo& i) { return i.SendCompletedLogList; });
}
std::vector<TSendIncompletedLogInfo> ReadIncompletedLogList(const std::string& root,
                                                            const std::string& source) {
  return ReadItemField(root, source, std::vector<TSendIncompletedLogInfo>(),
                       [](const TSendItemInfo& i) { return i.SendIncompletedLogList; });
}
std::unique_ptr<TSendItemInfo> ReadItem(const std::string& root, const std::string& source) {
  TSendInfoAccess a;
  const TSendItemInfo* item = a.Info().FindItem(root, source);
  // Clone keeps the runtime type, so the caller can cast the copy to the local or network item
  // type. The copy is independent of the model after the lock is released.
  return item ? item->Clone() : nullptr;
}
}  // namespace SendItemInfoReadUtil

namespace SendRootItemInfoReadUtil {
bool ReadIsLocal(const std::string& root) {
  TSendInfoAccess a;
  TSendRootItemInfo* r = a.Info().FindRoot(root);
  // false both for network roots and for unknown ids.
  return r && r->IsLocal();
}
bool ReadIsExist(const std::string& root) {
  TSendInfoAccess a;
  return a.Info().FindRoot(root) != nullptr;
}
bool ReadExistSend(const std::string& root) {
  TSendInfoAccess a;
  TSendRootItemInfo* r = a.Info().FindRoot(root);
  // true only when the root exists and holds at least one item.
  return r && !r->SendItemList.empty();
}
std::vector<std::string> ReadBackupList(const std::string& root) {
  // Every source path in the root, in list order.
  return SourcesWhere(root, [](const TSendItemInfo&) { return true; });
}
std::vector<std::string> ReadDesBusyList(const std::string& root) {
  return SourcesWhere(root, [](const TSendItemInfo& i) {
    auto* n = AsNetwork(i);
    return n && n->IsDesBusy;
  });
}
std::vector<std::string> ReadLostConnList(const std::string& root) {
  // Only network items count; a local item with IsLostConn set is left out.
  return SourcesWhere(root, [](const TSendItemInfo& i) { return AsNetwork(i) && i.IsLostConn; });
}
std::vector<std::string> ReadIncompletedList(const std::string& root) {
  return SourcesWhere(root, [](const TSendItemInfo& i) {
    auto* n = AsNetwork(i);
    // Network items that are idle on every flag and not yet completed, which are the ones still
    // waiting for their first or resumed send.
    return n && !n->IsDesBusy && !n->IsReceiveCancel && !n->IsAddToReceive &&
           !n->IsRemoveToReceive && !i.IsLostConn && !i.IsSending && !i.IsCompleted;
  });
}
std::vector<std::string> ReadOnTimeSendList(const std::string& root, TDateTime now) {
  return SourcesWhere(root, [&](const TSendItemInfo& i) {
    // Only finished, idle, scheduled items are due. With NextSendTime equal to now the item is
    // included, because the comparison is <=.
    return !i.IsSending && i.IsCompleted && i.ScheduleType != 0 &&
           i.NextSendTime.Value <= now.Value;
  });
}
std::vector<std::string> ReadOnTimeSendList(const std::string& root) {
  // Uses the current time; the overload above takes now so a caller can fix the moment, for
  // example in tests.
  return ReadOnTimeSendList(root, DateTimeUtil::Now());
}
std::vector<std::string> ReadLocaDesList() {
  TSendInfoAccess a;
  std::vector<std::string> out;
  for (const auto& r : a.Info().DesItemList)
    if (r->IsLocal()) out.push_back(r->SendRootItemID);
  return out;
}
std::vector<std::string> ReadNetworkDesList() {
  TSendInfoAccess a;
  std::vector<std::string> out;
  for (const auto& r : a.Info().DesItemList)
    if (!r->IsLocal()) out.push_back(r->SendRootItemID);
  return out;
}
std::vector<TOnlineSendInfo> ReadLocalOnline() {
  TSendInfoAccess a;
  std::vector<TOnlineSendInfo> out;
  for (const auto& r : a.Info().DesItemList)
    if (r->IsLocal())
      for (const auto& i : r->SendItemList)
        if (!i->IsCompleted) out.push_back({r->SendRootItemID, i->SourcePath});
  return out;
}
std::vector<TNetworkOnlineSendInfo> ReadPcOnline(const std::string& pcId) {
  TSendInfoAccess a;
  std::vector<TNetworkOnlineSendInfo> out;
  for (const auto& r : a.Info().DesItemList) {
    // Matches the computer by the part before the first colon, so roots "pc1:/a" and "pc1:/b" both
    // match pcId "pc1".
    if (r->IsLocal() || SplitNetworkRootId(r->SendRootItemID).PcID != pcId) continue;
    for (const auto& i : r->SendItemList) {
      if (i->IsCompleted) continue;
      TNetworkOnlineSendInfo info;
      info.SendRootItemID = r->SendRootItemID;
      info.SourcePath = i->SourcePath;
      // A non-network item under a network root keeps both flags false.
      if (auto* n = AsNetwork(*i)) {
        info.IsAddToReceive = n->IsAddToReceive;
        info.IsRemoveToReceive = n->IsRemoveToReceive;
      }
      out.push_back(info);
    }
  }
  return out;
}
}  // namespace SendRootItemInfoReadUtil

namespace SendFileHistoryInfoReadUtil {
int ReadCount() {
  TSendInfoAccess a;
  return static_cast<int>(a.Info().SendFileHistoryList.size());
}
std::vector<std::string> ReadEntry(int index) {
  TSendInfoAccess a;
  auto& list = a.Info().SendFileHistoryList;
  // Out of range gives an empty list, which cannot be told apart from an entry holding no paths.
  if (index < 0 || index >= static_cast<int>(list.size())) return {};
  return list[static_cast<size_t>(index)].SendPathList;
}
int ReadIndex(const std::vector<std::string>& paths) {
  TSendInfoAccess a;
  // Equality is element by element and order-sensitive: {"a","b"} does not match {"b","a"}.
  return IndexWhere(a.Info().SendFileHistoryList,
                    [&](const TSendFileHistoryInfo& h) { return h.SendPathList == paths; });
}
}  // namespace SendFileHistoryInfoReadUtil

namespace SendDesHistoryInfoReadUtil {
int ReadCount() {
  TSendInfoAccess a;
  return static_cast<int>(a.Info().SendDesHistoryList.size());
}
std::vector<std::string> ReadEntry(int index) {
  TSendInfoAccess a;
  auto& list = a.Info().SendDesHistoryList;
  if (index < 0 || index >= static_cast<int>(list.size())) return {};
  // Same range rule as the file history: an invalid index gives an empty list.
  return list[static_cast<size_t>(index)].SendDesList;
}
int ReadIndex(const std::vector<std::string>& ids) {
  TSendInfoAccess a;
  // The first equal entry wins, which is the most recent since new entries go to the front.
  return IndexWhere(a.Info().SendDesHistoryList,
                    [&](const TSendDesHistoryInfo& h) { return h.SendDesList == ids; });
}
}  // namespace SendDesHistoryInfoReadUtil

namespace SendSpeedInfoReadUtil {
bool getIsLimit() {
  TSendInfoAccess a;
  return a.Info().SendSpeedInfo.IsLimit;
}
int32_t getLimitType() {
  TSendInfoAccess a;
  return a.Info().SendSpeedInfo.LimitType;
}
int32_t getLimitValue() {
  TSendInfoAccess a;
  return a.Info().SendSpeedInfo.LimitValue;
}
int64_t getLimitSpeed() {
  TSendInfoAccess a;
  const auto& s = a.Info().SendSpeedInfo;
  // Widens to 64 bits before multiplying: value 5 with type 1 gives 5 × 1048576 = 5242880, and
  // with type 0 or any other type it gives 5 × 1024 = 5120. IsLimit is not consulted.
  return int64_t(s.LimitValue) * (s.LimitType == 1 ? 1048576 : 1024);
}
}  // namespace SendSpeedInfoReadUtil
