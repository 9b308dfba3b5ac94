// Answers probes ("SearchServer" connections) on at most 10 threads: the
// ping ("pg") and confirm-connect ("cc") exchanges; "ad" is dispatched to a
// handler that the direct-connection feature sets.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/DebugLock.h"
#include "net/SocketUtil.h"

class TMyMasterReceiveHandler;

class TMasterReceiveThread : public TDebugThread {
 public:
  TMasterReceiveThread(TMyMasterReceiveHandler& owner, std::unique_ptr<TTcpSocket> socket);
  ~TMasterReceiveThread() override;

 protected:
  void Execute() override;

 private:
  TMyMasterReceiveHandler& owner_;
  std::unique_ptr<TTcpSocket> socket_;
};

class TMyMasterReceiveHandler {
 public:
  static constexpr size_t kMaxThreads = 10;
  ~TMyMasterReceiveHandler();
  void ReceiveConn(std::unique_ptr<TTcpSocket> socket);
  bool getIsRuning();
  void StopRun();
  size_t ThreadCount();

  // The "ad" exchange (direct connection); takes the socket.
  inline static std::function<void(std::unique_ptr<TTcpSocket>)> AdvanceHandler;

 private:
  friend class TMasterReceiveThread;
  void Remove(TMasterReceiveThread* thread);
  std::mutex ThreadLock;
  std::vector<std::unique_ptr<TMasterReceiveThread>> MasterReceiveThreadList;
  std::vector<std::unique_ptr<TMasterReceiveThread>> finished_;
  std::atomic<bool> IsRun{true};
};

extern std::atomic<TMyMasterReceiveHandler*> MyMasterReceiveHandler;

// The acceptor sides of the exchanges (the socket may be taken by a role).
void AnswerPing(std::unique_ptr<TTcpSocket>& socket);
void AnswerConfirmConnect(TTcpSocket& socket);
