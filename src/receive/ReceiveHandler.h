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

// The folder writability test, also used for local send destinations.
bool FolderIsWritable(const std::string& folder);
// "name(1).ext" / "folder(1)": the first name under folder not taken yet.
std::string UniqueSavePath(const std::string& folder, const std::string& name, bool isFile);

// What a receive item shows besides its stored values.
struct TReceiveItemStatus {
  std::string StatusText;  // "Waiting", "Receiving" or empty
  int64_t Speed = 0;
};
namespace ReceiveStatus {
TReceiveItemStatus Read(const std::string& root, const std::string& source,
                        const std::string& owner);
}  // namespace ReceiveStatus

// Receive folders: model, state file and the announcements to other computers.
namespace ReceiveRootItemUserApi {
bool AddItem(const std::string& root);     // false when it exists already
bool RemoveItem(const std::string& root);  // false when it does not exist
void OnlineSendRootList(const std::string& pcId);
void SendAvailableSpaces();  // "sf_rrias" for every root (the client heartbeat)
}  // namespace ReceiveRootItemUserApi

namespace ReceiveItemAppApi {
// A new item under root from a sender; its unique save path is made here.
void AddItem(const std::string& root, const std::string& source, const std::string& owner,
             bool isFile, bool isZip);
// The user removes an item: the sender is told unless it cancelled it already.
void RemoveItem(const std::string& root, const std::string& source, const std::string& owner);
void SetSpaceInfo(const std::string& root, const std::string& source, const std::string& owner,
                  int32_t fileCount, int64_t itemSize, int64_t completedSpace);
}  // namespace ReceiveItemAppApi

// The receiving side's "sf_" message handlers and PC events.
void RegisterReceiveHandlers();
void RegisterReceiveHandlerLifecycle();
