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
#include "core/WorkerPool.h"
#include "net/SocketUtil.h"

class TMyMasterReceiveHandler {
 public:
  static constexpr size_t kMaxThreads = 10;
  ~TMyMasterReceiveHandler();
  // Answers "IsBusy" true when all threads are taken; never queues.
  void ReceiveConn(std::unique_ptr<TTcpSocket> socket);
  bool getIsRuning();
  void StopRun(int deadlineMs = 3000);
  size_t ThreadCount() { return pool_.ThreadCount(); }

  // The "ad" exchange (direct connection); takes the socket.
  inline static std::function<void(std::unique_ptr<TTcpSocket>)> AdvanceHandler;

 private:
  static void Serve(std::unique_ptr<TTcpSocket> socket);
  TWorkerPool pool_{"TMasterReceiveThread", kMaxThreads, 0};
};

extern std::atomic<TMyMasterReceiveHandler*> MyMasterReceiveHandler;

// The acceptor sides of the exchanges (the socket may be taken by a role).
void AnswerPing(std::unique_ptr<TTcpSocket>& socket);
void AnswerConfirmConnect(TTcpSocket& socket);
