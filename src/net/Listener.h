// Accepts TCP connections on the LAN and Internet ports, runs the acceptor
// side of the opening exchange on a pool of at most 20 handling threads (first
// accepted, first handled) and hands each connection to the receiver of its
// kind, which owns it from then on.
//
// Thread rules: Start/StopListen and StopRun are called by the network run
// loop and the exit; receivers register before the network starts.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/DebugLock.h"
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
  TListenThread(TMyListener& owner, int port);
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
};

class THandleListenThread : public TDebugThread {
 public:
  explicit THandleListenThread(TMyListener& owner);
  ~THandleListenThread() override;

 protected:
  void Execute() override;

 private:
  TMyListener& owner_;
};

class TMyListener {
 public:
  static constexpr size_t kMaxHandleThreads = 20;
  TMyListener();
  ~TMyListener();
  // Ports as text; false when the port could not be bound (nothing is accepted on it).
  bool StartListenLan(const std::string& port);
  bool StartListenInternet(const std::string& port);
  void StopListen();
  void StopRun();
  void AddTcpAccept(std::unique_ptr<TTcpSocket> socket);
  std::unique_ptr<TTcpSocket> getTcpAccept();
  // A handling thread's next item, or nullptr after taking it out of the pool.
  std::unique_ptr<TTcpSocket> TakeOrRetire(THandleListenThread* thread);
  size_t HandleThreadCount();
  size_t MaxHandleThreadsSeen();  // the most handling threads at once (diagnostics)
  int LanPort() const;
  int OpeningWaitSeconds = 10;

 private:
  std::unique_ptr<TListenThread> StartListen(int port);
  void RemoveThreadLocked(THandleListenThread* thread);
  std::mutex DataLock;
  std::deque<std::unique_ptr<TTcpSocket>> TcpAcceptList;
  std::mutex ThreadLock;
  std::vector<std::unique_ptr<THandleListenThread>> HandleListenThreadList;
  std::vector<std::unique_ptr<THandleListenThread>> finished_;
  size_t maxSeen_ = 0;
  std::atomic<bool> IsRun{true};
  std::mutex listenLock_;
  std::unique_ptr<TListenThread> ListenLanThread;
  std::unique_ptr<TListenThread> ListenInternetThread;
};

extern std::atomic<TMyListener*> MyListener;
