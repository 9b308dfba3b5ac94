// What the receive views show besides the stored values, and the operations
// that change an item's model, state file and view together.
#include <map>
#include <mutex>
#include <tuple>

#include "core/ChangeQueue.h"
#include "core/Log.h"
#include "core/TimeUtil.h"
#include "core/ViewState.h"
#include "net/NetPcInfo.h"
#include "receive/ReceiveHandler.h"
#include "store/SettingInfo.h"

namespace {
using TKey = std::tuple<std::string, std::string, std::string>;  // root, source, owner
// One mutex guards both maps, so an item edit and a root edit never run at the same time.
std::mutex gLock;
// The map is a function-local static, built on first use. Its key is (root, source, owner), so the
// same source sent by two computers gets two views.
std::map<TKey, TReceiveItemView>& Items() {
  static std::map<TKey, TReceiveItemView> items;
  return items;
}
std::map<std::string, TReceiveRootView>& Roots() {
  static std::map<std::string, TReceiveRootView> roots;
  return roots;
}
// Items()[key] creates a default view when none exists, so any edit of an unknown item adds it. fn
// runs with gLock held, so it must not call any function here that locks again: std::mutex is not
// recursive.
template <class Fn>
void EditItem(const std::string& root, const std::string& source, const std::string& owner, Fn fn) {
  std::lock_guard g(gLock);
  fn(Items()[{root, source, owner}]);
}
template <class Fn>
void EditRoot(const std::string& root, Fn fn) {
  std::lock_guard g(gLock);
  fn(Roots()[root]);
}
}  // namespace

namespace ReceiveView {
// find does not insert, unlike the edits. An unknown item yields a default-built view, and the
// caller always gets a copy.
TReceiveItemView Item(const std::string& root, const std::string& source,
                      const std::string& owner) {
  std::lock_guard g(gLock);
  auto it = Items().find({root, source, owner});
  return it == Items().end() ? TReceiveItemView{} : it->second;
}
TReceiveRootView Root(const std::string& root) {
  std::lock_guard g(gLock);
  auto it = Roots().find(root);
  return it == Roots().end() ? TReceiveRootView{} : it->second;
}
void Forget(const std::string& root, const std::string& source, const std::string& owner) {
  std::lock_guard g(gLock);
  Items().erase({root, source, owner});
}
// The root's items go with it, matched on the first element of the key, whatever their source or
// owner.
void ForgetRoot(const std::string& root) {
  std::lock_guard g(gLock);
  Roots().erase(root);
  std::erase_if(Items(), [&](const auto& e) { return std::get<0>(e.first) == root; });
}
void Clear() {
  std::lock_guard g(gLock);
  Items().clear();
  Roots().clear();
}
}  // namespace ReceiveView

namespace ReceiveItemAppApi {
// The stored receiving flag is set and the completed flag cleared first, then the view is reset. A
// retried receive starts with no speed, error or lack-of-space mark from an earlier try.
void SetStartReceive(const std::string& root, const std::string& source, const std::string& owner) {
  ReceiveInfoWrite::SetIsReceiving(root, source, owner, true);
  SetIsCompleted(root, source, owner, false);
  EditItem(root, source, owner, [](TReceiveItemView& v) {
    v.StatusText = "Receiving";
    v.Speed = 0;
    v.Error.clear();
    v.IsLackSpace = false;
    v.IsOnline = true;  // it is sending to us
  });
}
void SetFailure(const std::string& root, const std::string& source, const std::string& owner,
                const std::string& reason, bool lackSpace) {
  // The lack-of-space mark only ever turns on here. A later failure without lackSpace keeps it
  // set, and only a start or a completion clears it. The error text is replaced each time.
  EditItem(root, source, owner, [&](TReceiveItemView& v) {
    v.Error = reason;
    v.IsLackSpace = v.IsLackSpace || lackSpace;
  });
}
// The stored receiving flag is cleared. In the view, the status text and speed are emptied, while
// any error is kept.
void SetStopReceive(const std::string& root, const std::string& source, const std::string& owner) {
  ReceiveInfoWrite::SetIsReceiving(root, source, owner, false);
  EditItem(root, source, owner, [](TReceiveItemView& v) {
    v.StatusText.clear();
    v.Speed = 0;
  });
}
void SetWaitingReceive(const std::string& root, const std::string& source,
                       const std::string& owner) {
  EditItem(root, source, owner, [](TReceiveItemView& v) { v.StatusText = "Waiting"; });
}
// The receive time and the completed flag go to the state file before the view is touched. Errors
// and the lack-of-space mark are then cleared.
void SetCompletedReceive(const std::string& root, const std::string& source,
                         const std::string& owner) {
  SetReceiveTime(root, source, owner, DateTimeUtil::Now());
  SetIsCompleted(root, source, owner, true);
  // What failed on the way (an earlier connection lost) is behind it now.
  EditItem(root, source, owner, [](TReceiveItemView& v) {
    v.Error.clear();
    v.IsLackSpace = false;
  });
  // The first-receive flag is read and then set false, so the log line and the notice belong only
  // to the first completion of an item. A later receive of the same item completes silently.
  if (ReceiveItemInfoReadUtil::ReadIsFirstReceive(root, source, owner)) {
    std::string savePath = ReceiveItemInfoReadUtil::ReadSavePath(root, source, owner);
    LogLine("Receive File Completed: " + savePath);
    SetIsFirstReceive(root, source, owner, false);
    bool isFile = ReceiveItemInfoReadUtil::ReadIsFile(root, source, owner);
    std::string from = MyNetPcInfoReadUtil::ReadName(owner);
    // savePath, from and isFile are captured by value because the change runs later, on the queue.
    // The hint setting is read when the change runs, not when it is queued.
    QueueFaceChange([savePath, from, isFile] {
      if (HintSettingInfo && HintSettingInfo->IsShowReceiveCompleted)
        MyHintAppApi::ShowReceiveCompleted(savePath, from, isFile);
    });
  }
}
void SetReceiveTime(const std::string& root, const std::string& source, const std::string& owner,
                    TDateTime t) {
  ReceiveInfoWrite::SetReceiveTime(root, source, owner, t);
}
void SetSpeedInfo(const std::string& root, const std::string& source, const std::string& owner,
                  int64_t speed) {
  EditItem(root, source, owner, [&](TReceiveItemView& v) { v.Speed = speed; });
}
void SetIsCancel(const std::string& root, const std::string& source, const std::string& owner,
                 bool v) {
  ReceiveInfoWrite::SetIsCancel(root, source, owner, v);
}
void SetIsCompleted(const std::string& root, const std::string& source, const std::string& owner,
                    bool v) {
  ReceiveInfoWrite::SetIsCompleted(root, source, owner, v);
}
void SetIsFirstReceive(const std::string& root, const std::string& source, const std::string& owner,
                       bool v) {
  ReceiveInfoWrite::SetIsFirstReceive(root, source, owner, v);
}
void SetIsOnline(const std::string& root, const std::string& source, const std::string& owner,
                 bool online) {
  EditItem(root, source, owner, [&](TReceiveItemView& v) { v.IsOnline = online; });
}
// Every item across all roots whose owner is pcId gets the flag. The owner slot of the key is the
// computer id, so the view and the owner list agree on it.
void SetPcIsOnline(const std::string& pcId, bool online) {
  for (const auto& root : ReceiveRootInfoReadUtil::ReadPathList())
    for (const auto& item : ReceiveRootInfoReadUtil::ReadOwnerPathList(root, pcId))
      EditItem(root, item.SourcePath, pcId, [&](TReceiveItemView& v) { v.IsOnline = online; });
}
}  // namespace ReceiveItemAppApi

namespace ReceiveRootItemAppApi {
// EditRoot's operator[] creates a root view on first use, so the space, exist and write setters
// need no earlier add.
void SetAvailableSpace(const std::string& root, int64_t bytes) {
  EditRoot(root, [&](TReceiveRootView& v) { v.AvailableSpace = bytes; });
}
void SetIsExist(const std::string& root, bool v) {
  EditRoot(root, [&](TReceiveRootView& r) { r.IsExist = v; });
}
void SetIsWrite(const std::string& root, bool v) {
  EditRoot(root, [&](TReceiveRootView& r) { r.IsWrite = v; });
}
}  // namespace ReceiveRootItemAppApi
