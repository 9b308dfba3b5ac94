// The receiving side of sending: incoming "ReceiveFile" connections and
// back-connections, the exchange with its access answer and request loop,
// the operations that combine model, state file, status and messages, and
// the "sf_" messages a receiver handles.
//
// Thread rules: connections run on the handler's pool (at most 30); the
// operations may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/WorkerPool.h"
#include "net/SocketUtil.h"
#include "receive/ReceiveInfo.h"
#include "transfer/SaveFolder.h"

// The most items one sender can have in one receive folder.
inline constexpr size_t kMaxItemsPerSender = 1000;

class TMyReceiveFileHandler {
 public:
  static constexpr size_t kMaxThreads = 30;
  ~TMyReceiveFileHandler();
  // A "ReceiveFile" connection from the listener: "IsBusy" "0" and served,
  // or "-1" and closed when 30 run.
  void ReceiveConn(std::unique_ptr<TTcpSocket> socket);
  // "sf_bc": connect back to the sender with kind "SendFile".
  void ReceiveBackConn(const std::string& sendPcId);
  bool getIsRun() const { return IsRun && IsReceiveRun; }
  void StopRun(int deadlineMs = 3000);
  size_t ThreadCount() { return pool_.ThreadCount(); }

  std::atomic<bool> IsRun{true};
  std::atomic<bool> IsReceiveRun{true};
  // Idle seconds between exchanges and the wait for a request (injectable for tests).
  int IdleSeconds = 60;
  int RequestWaitSeconds = 60;

 private:
  void Serve(TTcpSocket& socket);
  TWorkerPool pool_{"TReceiveFileHandleThread", kMaxThreads, 0};
};

TMyReceiveFileHandler& MyReceiveFileHandler();
void CreateReceiveFileHandler();
void FreeReceiveFileHandler();

// What the receive views show besides the stored values (toolkit-neutral).
struct TReceiveItemView {
  std::string StatusText;  // "Waiting", "Receiving" or empty
  int64_t Speed = 0;
  bool IsOnline = false;  // the sender's computer
  // The last failure of the item's exchanges, until the next one starts.
  std::string Error;
  bool IsLackSpace = false;
  // The status the views show: a lack of space while nothing runs.
  std::string ShownStatus() const {
    return IsLackSpace && StatusText.empty() ? "Space Insufficient" : StatusText;
  }
};
struct TReceiveRootView {
  int64_t AvailableSpace = -1;
  bool IsExist = true;  // as last seen by an exchange
  bool IsWrite = true;
};
namespace ReceiveView {
TReceiveItemView Item(const std::string& root, const std::string& source, const std::string& owner);
TReceiveRootView Root(const std::string& root);
void Forget(const std::string& root, const std::string& source, const std::string& owner);
void ForgetRoot(const std::string& root);
void Clear();  // tests
}  // namespace ReceiveView

// Receive folders: model, state file and the announcements to other computers.
namespace ReceiveRootItemUserApi {
bool AddItem(const std::string& root);     // false when it exists already
bool RemoveItem(const std::string& root);  // false when it does not exist
void OnlineSendRootList(const std::string& pcId);
void SendAvailableSpaces();  // "sf_rrias" for every root (the client heartbeat)
}  // namespace ReceiveRootItemUserApi

namespace ReceiveItemAppApi {
// A file of the item could not be received: why, and whether for lack of space.
void SetFailure(const std::string& root, const std::string& source, const std::string& owner,
                const std::string& reason, bool lackSpace);
// A new item under root from a sender; its unique save path is made here.
void AddItem(const std::string& root, const std::string& source, const std::string& owner,
             bool isFile, bool isZip);
// The user removes an item: the sender is told unless it cancelled it already.
void RemoveItem(const std::string& root, const std::string& source, const std::string& owner);
void SetSpaceInfo(const std::string& root, const std::string& source, const std::string& owner,
                  int32_t fileCount, int64_t itemSize, int64_t completedSpace);
// An exchange starts: receiving, not completed, "Receiving", speed 0.
void SetStartReceive(const std::string& root, const std::string& source, const std::string& owner);
// It ends: not receiving, no status text.
void SetStopReceive(const std::string& root, const std::string& source, const std::string& owner);
void SetWaitingReceive(const std::string& root, const std::string& source,
                       const std::string& owner);
// "13": the receive time, completed, and the first-receive notice once.
void SetCompletedReceive(const std::string& root, const std::string& source,
                         const std::string& owner);
void SetReceiveTime(const std::string& root, const std::string& source, const std::string& owner,
                    TDateTime t);
void SetSpeedInfo(const std::string& root, const std::string& source, const std::string& owner,
                  int64_t speed);
void SetIsCancel(const std::string& root, const std::string& source, const std::string& owner,
                 bool v);
void SetIsCompleted(const std::string& root, const std::string& source, const std::string& owner,
                    bool v);
void SetIsFirstReceive(const std::string& root, const std::string& source, const std::string& owner,
                       bool v);
// The items of that sender are shown online or offline.
void SetIsOnline(const std::string& root, const std::string& source, const std::string& owner,
                 bool online);
void SetPcIsOnline(const std::string& pcId, bool online);
void AddBackConn(const std::string& sendPcId);
}  // namespace ReceiveItemAppApi

namespace ReceiveRootItemAppApi {
void SetAvailableSpace(const std::string& root, int64_t bytes);
void SetIsExist(const std::string& root, bool v);
void SetIsWrite(const std::string& root, bool v);
}  // namespace ReceiveRootItemAppApi

// The receiving side's "sf_" message handlers and PC events.
void RegisterReceiveHandlers();
void RegisterReceiveHandlerLifecycle();
