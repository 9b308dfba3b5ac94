/*
 * Keeps the single download model behind an atomic pointer and reaches it only through
 * TShareDownInfoAccess. Write helpers change items, continuation records, logs, histories and the
 * speed limit, then mark the ShareDown state section changed. Read helpers return copies (clones,
 * vectors or key lists), so no caller keeps a pointer into the list. Items are found by a linear
 * search on share path and owner; network items are a subclass reached by a downcast after an
 * IsLocal check. Several setters (downloading, busy, lost, completed type, added space) change
 * memory only and queue no store.
 */
#include "sharedown/ShareDownInfo.h"
#include "core/SizeUtil.h"
#include "sharedown/ShareDownXml.h"
#include "store/StateSection.h"

#include <algorithm>
#include <atomic>

namespace {
// Null before CreateShareDownInfo and after FreeShareDownInfo.
std::atomic<TMyShareDownInfo*> gInfo{nullptr};

// An unknown key is ignored silently. fn runs while the access object is alive.
template <class Fn>
void OnItem(const std::string& sharePath, const std::string& ownerId, Fn fn) {
  TShareDownInfoAccess a;
  if (TShareDownInfo* i = a.Info().Find(sharePath, ownerId)) fn(*i);
}
// Returns `none` for an unknown key. fn returns by value, so nothing from the item outlives the
// access scope.
template <class T, class Fn>
T ReadOf(const std::string& sharePath, const std::string& ownerId, T none, Fn fn) {
  TShareDownInfoAccess a;
  TShareDownInfo* i = a.Info().Find(sharePath, ownerId);
  return i ? fn(*i) : none;
}
// Returns keys rather than pointers, and callers act on them later through separate calls. By then
// an item may have changed or been removed.
template <class Pred>
std::vector<TShareDownKey> KeysWhere(Pred pred) {
  TShareDownInfoAccess a;
  std::vector<TShareDownKey> out;
  for (const auto& i : a.Info().ShareDownList)
    if (pred(*i)) out.emplace_back(i->SharePath, i->OwnerPcID);
  return out;
}
// nullptr for local items, so a predicate can test the kind and network fields in one expression.
const TShareDownNetworkInfo* AsNetwork(const TShareDownInfo& i) {
  return i.IsLocal() ? nullptr : static_cast<const TShareDownNetworkInfo*>(&i);
}
// The unsigned char cast keeps tolower's argument in range for bytes above 127.
std::string Lower(const std::string& s) {
  std::string out = s;
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}
// Every persistent change ends with this call.
void Stored() {
  StateSections::MarkChanged(kShareDownSection);
}
}  // namespace

// For example, LimitValue 512 with type 0 gives 524288 bytes/s. The value is widened to 64 bits
// before multiplying, so large limits do not overflow 32 bits.
int64_t TRestoreSpeedInfo::LimitSpeed() const {
  return static_cast<int64_t>(LimitValue) * (LimitType == 1 ? 1048576 : 1024);
}

// A linear scan. Keys are unique because AddItem refuses a duplicate.
TShareDownInfo* TMyShareDownInfo::Find(const std::string& sharePath, const std::string& ownerId) {
  for (auto& i : ShareDownList)
    if (i->SharePath == sharePath && i->OwnerPcID == ownerId) return i.get();
  return nullptr;
}

TShareDownInfoAccess::TShareDownInfoAccess() : TDataAccess(MyShareDownInfo()) {}

TMyShareDownInfo& MyShareDownInfo() {
  // Reads before the model exists (or after it is freed) see an empty one.
  static TMyShareDownInfo empty;
  // With no model, writes also land in the static empty fallback.
  auto* i = gInfo.load();
  return i ? *i : empty;
}
void CreateShareDownInfo() {
  // A second create keeps the existing model; the section is attached again either way.
  if (!gInfo.load()) gInfo = new TMyShareDownInfo;
  AttachShareDownSection();
}
void FreeShareDownInfo() {
  DetachShareDownSection();
  // The pointer is swapped to null before deleting, so later calls get the fallback.
  delete gInfo.exchange(nullptr);
}

namespace ShareDownInfoWrite {
bool AddItem(const TShareDownAddParams& p, bool isLocal) {
  TShareDownInfoAccess a;
  auto& list = a.Info().ShareDownList;
  // A duplicate key or a full list returns false without storing anything.
  if (a.Info().Find(p.SharePath, p.OwnerPcID) || list.size() >= TMyShareDownInfo::kMaxItems)
    return false;
  std::unique_ptr<TShareDownInfo> item;
  // Only the network subclass has IsDesBusy.
  if (isLocal) {
    item = std::make_unique<TShareDownLocalInfo>();
  } else {
    item = std::make_unique<TShareDownNetworkInfo>();
  }
  item->SharePath = p.SharePath;
  item->OwnerPcID = p.OwnerPcID;
  item->IsFile = p.IsFile;
  item->SavePath = p.SavePath;
  item->DownCompletedType = p.DownCompletedType;
  item->IsCompleted = p.IsCompleted;
  item->FileCount = p.FileCount;
  item->FileSize = p.FileSize;
  item->CompletedSize = p.CompletedSize;
  list.push_back(std::move(item));
  Stored();
  return true;
}
// Erases every match, at most one since keys are unique. A store is queued even when nothing
// matched, and Stored runs after the access scope has closed.
void RemoveItem(const std::string& sharePath, const std::string& ownerId) {
  {
    TShareDownInfoAccess a;
    auto& list = a.Info().ShareDownList;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const auto& i) {
                                return i->SharePath == sharePath && i->OwnerPcID == ownerId;
                              }),
               list.end());
  }
  Stored();
}
void SetSpaceInfo(const std::string& sharePath, const std::string& ownerId, int32_t fileCount,
                  int64_t fileSize, int64_t completedSize) {
  OnItem(sharePath, ownerId, [&](TShareDownInfo& i) {
    i.FileCount = fileCount;
    i.FileSize = fileSize;
    i.CompletedSize = completedSize;
  });
  Stored();
}
void AddCompletedSpace(const std::string& sharePath, const std::string& ownerId, int64_t bytes) {
  OnItem(sharePath, ownerId, [&](TShareDownInfo& i) {
    // SaturatingAdd clamps instead of wrapping. No store is queued; the value persists when
    // something else marks the section, such as StoreCompletedSpace.
    i.CompletedSize = MySize::SaturatingAdd(i.CompletedSize, bytes);
  });
}
void SetCompletedSpace(const std::string& sharePath, const std::string& ownerId, int64_t bytes) {
  OnItem(sharePath, ownerId, [&](TShareDownInfo& i) { i.CompletedSize = bytes; });
  Stored();
}
void SetIsCompleted(const std::string& sharePath, const std::string& ownerId, bool v) {
  OnItem(sharePath, ownerId, [&](TShareDownInfo& i) { i.IsCompleted = v; });
  Stored();
}
void SetIsDownloading(const std::string& sharePath, const std::string& ownerId, bool v) {
  // Queues no store.
  OnItem(sharePath, ownerId, [&](TShareDownInfo& i) { i.IsDownloading = v; });
}
void SetIsDesBusy(const std::string& sharePath, const std::string& ownerId, bool v) {
  OnItem(sharePath, ownerId, [&](TShareDownInfo& i) {
    if (!i.IsLocal()) static_cast<TShareDownNetworkInfo&>(i).IsDesBusy = v;
  });
}
void SetIsLostConn(const std::string& sharePath, const std::string& ownerId, bool v) {
  OnItem(sharePath, ownerId, [&](TShareDownInfo& i) {
    if (!i.IsLocal()) i.IsLostConn = v;
  });
}
void ClearCompletedType(const std::string& sharePath, const std::string& ownerId) {
  // Queues no store.
  OnItem(sharePath, ownerId, [&](TShareDownInfo& i) { i.DownCompletedType.clear(); });
}
// The same file path only updates its Position; otherwise the record is appended. An unknown key
// returns false and stores nothing.
bool AddContinus(const std::string& sharePath, const std::string& ownerId,
                 const TShareDownContinusInfo& c) {
  bool found = false;
  OnItem(sharePath, ownerId, [&](TShareDownInfo& i) {
    found = true;
    for (auto& r : i.ShareDownContinusList) {
      if (r.FilePath == c.FilePath) {
        r.Position = c.Position;
        return;
      }
    }
    i.ShareDownContinusList.push_back(c);
  });
  if (found) Stored();
  return found;
}
// Removes the first match only, and queues a store even when nothing was removed.
void RemoveContinus(const std::string& sharePath, const std::string& ownerId,
                    const std::string& filePath) {
  OnItem(sharePath, ownerId, [&](TShareDownInfo& i) {
    auto& l = i.ShareDownContinusList;
    auto it =
        std::find_if(l.begin(), l.end(), [&](const auto& r) { return r.FilePath == filePath; });
    if (it != l.end()) l.erase(it);
  });
  Stored();
}
void AddCompletedLogs(const std::string& sharePath, const std::string& ownerId,
                      const std::vector<TShareDownCompletedLogInfo>& logs) {
  OnItem(sharePath, ownerId, [&](TShareDownInfo& i) {
    // Each log goes through ItemLogs::AddNewest with kMaxCompletedLog as the cap.
    for (const auto& log : logs)
      ItemLogs::AddNewest(i.ShareDownCompletedLogList, log, TMyShareDownInfo::kMaxCompletedLog);
  });
  Stored();
}
void AddIncompletedLogs(const std::string& sharePath, const std::string& ownerId,
                        const std::vector<std::string>& filePaths) {
  OnItem(sharePath, ownerId, [&](TShareDownInfo& i) {
    // Stops at the first path AddWithinCap refuses, so the rest of the batch is not tried.
    for (const auto& path : filePaths)
      if (!ItemLogs::AddWithinCap(i.ShareDownIncompletedLogList, TShareDownIncompletedLogInfo{path},
                                  TMyShareDownInfo::kMaxIncompletedLog))
        break;
  });
  Stored();
}
void ClearCompletedLog(const std::string& sharePath, const std::string& ownerId) {
  OnItem(sharePath, ownerId, [&](TShareDownInfo& i) { i.ShareDownCompletedLogList.clear(); });
  Stored();
}
void ClearIncompletedLog(const std::string& sharePath, const std::string& ownerId) {
  OnItem(sharePath, ownerId, [&](TShareDownInfo& i) { i.ShareDownIncompletedLogList.clear(); });
  Stored();
}
void SetSpeedLimit(bool isLimit, int32_t type, int32_t value) {
  {
    TShareDownInfoAccess a;
    // The brace order is IsLimit, LimitValue, LimitType, unlike the parameter order, which puts
    // type before value.
    a.Info().RestoreSpeedInfo = {isLimit, value, type};
  }
  Stored();
}
// Persists earlier AddCompletedSpace changes by marking the section.
void StoreCompletedSpace() {
  Stored();
}
void CountAddedItem() {
  {
    TShareDownInfoAccess a;
    // Raised by one for each real add. SetCounter overwrites it.
    ++a.Info().ShareDownCounter;
  }
  Stored();
}
void SetCounter(int32_t count) {
  {
    TShareDownInfoAccess a;
    a.Info().ShareDownCounter = count;
  }
  Stored();
}
}  // namespace ShareDownInfoWrite

namespace ShareDownHistoryWrite {
namespace {
// Moves an entry to the front: it drops the first equal entry, pops from the back until the size
// is below max, then inserts at index 0. Each returned index is the position at the moment of that
// removal. Example: adding b to [a,b,c] with max 3 removes index 1, leaving [b,a,c] and returning
// {1}. Adding d instead removes index 2, leaving [d,a,b] and returning {2}.
template <class T, class Same>
std::vector<int> AddWithRule(std::vector<T>& list, T entry, size_t max, Same same) {
  std::vector<int> removed;
  for (size_t i = 0; i < list.size(); ++i) {
    if (same(list[i], entry)) {
      list.erase(list.begin() + static_cast<long>(i));
      removed.push_back(static_cast<int>(i));
      break;
    }
  }
  while (list.size() >= max) {
    removed.push_back(static_cast<int>(list.size() - 1));
    list.pop_back();
  }
  list.insert(list.begin(), std::move(entry));
  return removed;
}
}  // namespace

std::vector<int> AddExplorer(const std::string& ownerId, const std::string& folder) {
  std::vector<int> removed;
  {
    TShareDownInfoAccess a;
    // Explorer entries count as the same only when owner and folder both match exactly.
    removed =
        AddWithRule(a.Info().ShareExplorerHistoryList, TShareExplorerHistoryInfo{ownerId, folder},
                    TMyShareDownInfo::kMaxExplorerHistory, [](const auto& x, const auto& y) {
                      return x.OwnerID == y.OwnerID && x.FilePath == y.FilePath;
                    });
  }
  Stored();
  return removed;
}
void ClearExplorer() {
  {
    TShareDownInfoAccess a;
    a.Info().ShareExplorerHistoryList.clear();
  }
  Stored();
}
std::vector<int> AddSavePath(const std::string& savePath) {
  std::vector<int> removed;
  {
    TShareDownInfoAccess a;
    // Save paths match case-insensitively, and the new spelling replaces the old one at the front.
    removed = AddWithRule(
        a.Info().ShareSavePathList, savePath, TMyShareDownInfo::kMaxSavePathHistory,
        [](const std::string& x, const std::string& y) { return Lower(x) == Lower(y); });
  }
  Stored();
  return removed;
}
void ClearSavePath() {
  {
    TShareDownInfoAccess a;
    a.Info().ShareSavePathList.clear();
  }
  Stored();
}
}  // namespace ShareDownHistoryWrite

namespace ShareDownInfoReadUtil {
bool ReadIsExist(const std::string& s, const std::string& o) {
  return ReadOf(s, o, false, [](const TShareDownInfo&) { return true; });
}
bool ReadIsCompleted(const std::string& s, const std::string& o) {
  // Decided by size alone. A new item with CompletedSize 0 and FileSize 0 reads true.
  return ReadOf(s, o, false, [](const TShareDownInfo& i) { return i.CompletedSize >= i.FileSize; });
}
bool ReadIsStoredCompleted(const std::string& s, const std::string& o) {
  return ReadOf(s, o, false, [](const TShareDownInfo& i) { return i.IsCompleted; });
}
bool ReadIsDownloading(const std::string& s, const std::string& o) {
  return ReadOf(s, o, false, [](const TShareDownInfo& i) { return i.IsDownloading; });
}
bool ReadIsFile(const std::string& s, const std::string& o) {
  return ReadOf(s, o, false, [](const TShareDownInfo& i) { return i.IsFile; });
}
bool ReadIsLocal(const std::string& s, const std::string& o) {
  return ReadOf(s, o, false, [](const TShareDownInfo& i) { return i.IsLocal(); });
}
bool ReadIsLostConn(const std::string& s, const std::string& o) {
  return ReadOf(s, o, false, [](const TShareDownInfo& i) { return i.IsLostConn; });
}
std::string ReadSavePath(const std::string& s, const std::string& o) {
  return ReadOf(s, o, std::string(), [](const TShareDownInfo& i) { return i.SavePath; });
}
std::string ReadCompletedType(const std::string& s, const std::string& o) {
  return ReadOf(s, o, std::string(), [](const TShareDownInfo& i) { return i.DownCompletedType; });
}
std::vector<TShareDownContinusInfo> ReadContinuesList(const std::string& s, const std::string& o) {
  return ReadOf(s, o, std::vector<TShareDownContinusInfo>{},
                [](const TShareDownInfo& i) { return i.ShareDownContinusList; });
}
std::vector<TShareDownCompletedLogInfo> ReadCompletedLogList(const std::string& s,
                                                             const std::string& o) {
  return ReadOf(s, o, std::vector<TShareDownCompletedLogInfo>{},
                [](const TShareDownInfo& i) { return i.ShareDownCompletedLogList; });
}
std::vector<TShareDownIncompletedLogInfo> ReadIncompletedLogList(const std::string& s,
                                                                 const std::string& o) {
  return ReadOf(s, o, std::vector<TShareDownIncompletedLogInfo>{},
                [](const TShareDownInfo& i) { return i.ShareDownIncompletedLogList; });
}
std::unique_ptr<TShareDownInfo> ReadItem(const std::string& s, const std::string& o) {
  TShareDownInfoAccess a;
  TShareDownInfo* i = a.Info().Find(s, o);
  // Clone gives the caller its own copy, valid after the access ends.
  return i ? i->Clone() : nullptr;
}
std::vector<std::unique_ptr<TShareDownInfo>> ReadAll() {
  TShareDownInfoAccess a;
  std::vector<std::unique_ptr<TShareDownInfo>> out;
  for (const auto& i : a.Info().ShareDownList) out.push_back(i->Clone());
  return out;
}
std::vector<TShareDownKey> ReadDesBusyList() {
  return KeysWhere([](const TShareDownInfo& i) {
    auto* n = AsNetwork(i);
    return n && n->IsDesBusy;
  });
}
std::vector<TShareDownKey> ReadLostConnList() {
  return KeysWhere([](const TShareDownInfo& i) { return AsNetwork(i) && i.IsLostConn; });
}
// Busy, lost and running items are excluded because they have their own retry lists or are in
// progress; items stored as completed are excluded too.
std::vector<TShareDownKey> ReadIncompletedList() {
  return KeysWhere([](const TShareDownInfo& i) {
    auto* n = AsNetwork(i);
    return n && !n->IsDesBusy && !i.IsLostConn && !i.IsDownloading && !i.IsCompleted;
  });
}
std::vector<TShareDownKey> ReadNeworkStartRestore() {
  // Includes running items; StartRun skips those.
  return KeysWhere([](const TShareDownInfo& i) { return AsNetwork(i) && !i.IsCompleted; });
}
std::vector<TShareDownKey> ReadLocalStartRestore() {
  return KeysWhere([](const TShareDownInfo& i) { return i.IsLocal() && !i.IsCompleted; });
}
std::vector<TShareDownKey> ReadOnlineRestore(const std::string& onlinePcId) {
  return KeysWhere([&](const TShareDownInfo& i) {
    return AsNetwork(i) && !i.IsCompleted && i.OwnerPcID == onlinePcId;
  });
}
std::vector<TShareExplorerHistoryInfo> ReadExplorerHistory() {
  TShareDownInfoAccess a;
  return a.Info().ShareExplorerHistoryList;
}
std::vector<std::string> ReadSavePathHistory() {
  TShareDownInfoAccess a;
  return a.Info().ShareSavePathList;
}
}  // namespace ShareDownInfoReadUtil

namespace RestoreSpeedInfoReadUtil {
// Each getter takes the access separately, so values read one after another may come from
// different SetSpeedLimit calls.
bool getIsLimit() {
  TShareDownInfoAccess a;
  return a.Info().RestoreSpeedInfo.IsLimit;
}
int32_t getLimitType() {
  TShareDownInfoAccess a;
  return a.Info().RestoreSpeedInfo.LimitType;
}
int32_t getLimitValue() {
  TShareDownInfoAccess a;
  return a.Info().RestoreSpeedInfo.LimitValue;
}
int64_t getLimitSpeed() {
  TShareDownInfoAccess a;
  return a.Info().RestoreSpeedInfo.LimitSpeed();
}
}  // namespace RestoreSpeedInfoReadUtil
