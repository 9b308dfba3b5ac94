// Accepts TCP connections on the LAN and Internet ports, welcomes each, and
// waits for their openings on one thread (at most 1000 at once, each for the
// opening's wait): a connection that says nothing holds no handling thread.
// A connection whose opening has come is handled on a pool of at most 20
// threads (first come, first handled, at most 200 waiting) and handed to
// the receiver of its kind, which owns it from then on.
//
// Thread rules: Start/StopListen and StopRun are called by the network run
// loop and the exit; receivers register before the network starts.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/DebugLock.h"
#include "core/WorkerPool.h"
#include "net/SocketUtil.h"

// The receivers of connection kinds ("SearchServer", "Client", "Server",
// "ReceiveFile", "SendFile", "ShareFile", "ShareDown"). "TestConn" and any
// kind without a receiver are closed at once.
namespace ConnRouting {
using TReceiver = std::function<void(std::unique_ptr<TTcpSocket>)>;
void Register(const std::string& connType, TReceiver receiver);
void Route(const std::string& connType, std::unique_ptr<TTcpSocket> socket);
void Clear();  // tests
}  // namespace ConnRouting

class TMyListener;

class TListenThread : public TDebugThread {
 public:
  // overLan: the LAN port's listener (else the Internet port's).
  TListenThread(TMyListener& owner, int port, bool overLan);
  ~TListenThread() override;
  bool Listening() const { return listening_; }
  int Port() const { return port_; }

 protected:
  void Execute() override;

 private:
  TMyListener& owner_;
  platform::TTcpServer server_;
  bool listening_ = false;
  int port_;
  bool overLan_;
};

// The connections whose opening has not come yet, on one thread.
class TOpeningWaiter : public TDebugThread {
 public:
  static constexpr size_t kMaxWaiting = 1000;
  explicit TOpeningWaiter(TMyListener& owner);
  ~TOpeningWaiter() override;
  // Any thread; the waiter owns the socket from now on (closed when full
  // or closed).
  void Add(std::unique_ptr<TTcpSocket> socket, int waitSeconds, bool overLan);
  // Ends the thread and closes every waiting connection; later ones close at once.
  void Close();

 protected:
  void Execute() override;

 private:
  struct TWaiting {
    std::unique_ptr<TTcpSocket> Socket;
    std::chrono::steady_clock::time_point Until;
    bool OverLan = true;
  };
  TMyListener& owner_;
  std::mutex inboxLock_;
  std::vector<TWaiting> inbox_;
  size_t count_ = 0;  // inbox and waiting together (under inboxLock_)
  bool closed_ = false;
  std::vector<TWaiting> waiting_;  // the thread's own
};

class TMyListener {
 public:
  static constexpr size_t kMaxHandleThreads = 20;
  // Accepted connections waiting for a handling thread; more are closed at once.
  static constexpr size_t kMaxWaiting = 200;
  TMyListener();
  ~TMyListener();
  // Ports as text; false when the port could not be bound (nothing is accepted on it).
  bool StartListenLan(const std::string& port);
  bool StartListenInternet(const std::string& port);
  void StopListen();
  // Ends the handling: waiting connections are closed, running openings shut down.
  void StopRun(int deadlineMs = 3000);
  void AddTcpAccept(std::unique_ptr<TTcpSocket> socket, bool overLan = true);
  // From the opening waiter: a connection whose opening can be read.
  void HandleOpening(std::unique_ptr<TTcpSocket> socket, bool overLan);
  size_t HandleThreadCount() { return pool_.ThreadCount(); }
  size_t MaxHandleThreadsSeen() { return pool_.MaxThreadsSeen(); }
  int LanPort() const;
  int OpeningWaitSeconds = 10;

 private:
  std::unique_ptr<TListenThread> StartListen(int port, bool overLan);
  void Handle(std::unique_ptr<TTcpSocket> socket, bool overLan);
  TWorkerPool pool_{"THandleListenThread", kMaxHandleThreads, kMaxWaiting};
  std::unique_ptr<TOpeningWaiter> openings_;
  std::mutex listenLock_;
  std::unique_ptr<TListenThread> ListenLanThread;
  std::unique_ptr<TListenThread> ListenInternetThread;
};

extern std::atomic<TMyListener*> MyListener;
