// Running send jobs: one worker thread takes the queued items one after
// another; a network job gets a connection to the receiving computer (a kept
// one, a new one, or one the receiver makes back to us), resumes interrupted
// files, compares, packs small files, transfers and completes; a local job
// does the same into a folder on this computer.
//
// Thread rules: AddScanJob, StopSend and the connection operations may be
// called from any thread; jobs run on the worker only.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "net/SocketUtil.h"
#include "transfer/PeerConnector.h"

struct TSendJobInfo {
  std::string DesItemID;
  std::string SendPath;
  bool IsLocal = false;
};

class TMyFileSendHandler {
 public:
  ~TMyFileSendHandler();
  void AddScanJob(TSendJobInfo job);
  bool getIsRun() const { return IsRun && IsSendRun; }
  bool getIsSending();  // a worker exists
  // The user's stop: running and queued jobs end; the worker reports a pause.
  void StopSend();
  // Exit: no job runs again; waits for the worker.
  void StopScan();
  // Waits until no worker exists (tests, the control client); false on time-out.
  bool WaitIdle(int timeoutMs);
  // The connection the running job talks on, so that the exit can shut it
  // down instead of waiting for its reads to time out.
  void SetActiveSocket(TTcpSocket* socket);

  std::atomic<bool> IsRun{true};
  std::atomic<bool> IsSendRun{true};
  // Set when the worker ended after the user's stop; cleared when one starts.
  static inline std::atomic<bool> SendingPaused{false};

 private:
  void Execute();
  void RunJob(const TSendJobInfo& job);
  std::mutex ThreadLock;
  std::condition_variable idle_;  // under ThreadLock: the worker ended
  std::deque<TSendJobInfo> SendJobList;
  bool IsCreateThread = false;
  std::thread FileSendHandleThread;
  std::mutex activeLock_;
  TTcpSocket* active_ = nullptr;
};

// The connection of a send job: one connector for sending and downloading;
// this adds what a send says first on it.
class TMyFileSendConnectHandler : public TPeerConnector {
 public:
  TMyFileSendConnectHandler();
  // A connection to the destination's computer, the opening fields sent; or
  // none (a busy receiver or one that cannot be reached is marked so).
  std::unique_ptr<TTcpSocket> getSendPcConn(const std::string& desItemId,
                                            const std::string& sourcePath);
};

TMyFileSendHandler& MyFileSendHandler();
TMyFileSendConnectHandler& MyFileSendConnectHandler();
void CreateFileSendHandler();
void FreeFileSendHandler();

// The worker, the connections, the "SendFile" routing and the timers.
void RegisterSendHandlerLifecycle();
