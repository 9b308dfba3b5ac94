// Probes of other computers ("SearchServer" connections): the queue of probe
// tasks and at most 10 threads that run them, and the master's connections to
// its future clients.
// Thread rules: AddMasterSend from any thread; tasks are taken in order.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/DebugLock.h"
#include "core/WorkerPool.h"
#include "net/SocketUtil.h"

struct TMasterSendTaskBase {
  virtual ~TMasterSendTaskBase() = default;
  std::string PcID;
};

struct TMasterSendConnInfo : TMasterSendTaskBase {
  std::string Ip, Port;
  std::chrono::steady_clock::time_point SendTime = std::chrono::steady_clock::now();
  virtual bool HasInternet() const { return false; }
  virtual bool IsConfirm() const { return false; }
};
struct TMasterSendLanPingInfo : TMasterSendConnInfo {};
struct TMasterSendInternerInfo : TMasterSendConnInfo {
  std::string InternetIp, InternetPort;
  bool HasInternet() const override { return true; }
};
struct TMasterSendInternetPingInfo : TMasterSendInternerInfo {};
struct TMasterSendConfirmConnectInfo : TMasterSendInternerInfo {
  bool IsConfirm() const override { return true; }
};
struct TMasterConnClientInfo : TMasterSendTaskBase {};  // PcID = the client

class TMyMasterSendHandler {
 public:
  static constexpr size_t kMaxThreads = 10;
  static constexpr size_t kMaxWaiting = 500;
  ~TMyMasterSendHandler();
  void AddMasterSend(std::unique_ptr<TMasterSendTaskBase> task);
  // A probe the acceptor answered busy: tried again after a second.
  void AddMasterBusySend(std::unique_ptr<TMasterSendConnInfo> task);
  bool getIsRuning();
  void StopRun(int deadlineMs = 3000);

 private:
  void RunTask(std::unique_ptr<TMasterSendTaskBase> task);
  TWorkerPool pool_{"TMasterSendThread", kMaxThreads, kMaxWaiting};
};

extern std::atomic<TMyMasterSendHandler*> MyMasterSendHandler;

// Queues a probe of a computer at its LAN socket first, then at its
// Internet socket (nothing while the handler is gone).
template <class Task>
void QueueProbe(const std::string& pcId, const std::string& lanIp, const std::string& lanPort,
                const std::string& internetIp, const std::string& internetPort) {
  auto* handler = MyMasterSendHandler.load();
  if (!handler) return;
  auto task = std::make_unique<Task>();
  task->PcID = pcId;
  task->Ip = lanIp;
  task->Port = lanPort;
  task->InternetIp = internetIp;
  task->InternetPort = internetPort;
  handler->AddMasterSend(std::move(task));
}

// One probe, initiator side; false when the acceptor was busy (requeue).
bool RunProbe(TMasterSendConnInfo& task);
// The master connects to a future client and runs the server handshake.
void ConnectToClient(const std::string& clientPcId);
// This computer's values sent in a ping or confirm-connect.
void SendOwnIdentity(TTcpSocket& s, bool isLan);
