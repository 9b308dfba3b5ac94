/*
 * Accepts TCP connections on one listen thread per port, sends each the welcome, then parks it in
 * the opening waiter, which polls every waiting socket from one thread and hands a readable one to
 * the handling pool. A pool thread reads the connection kind, marks the status as accepted when
 * the peer is another computer, and passes the socket to the receiver registered for that kind in
 * ConnRouting. StopListen ends the listen threads. StopRun closes the waiter before it stops the
 * pool.
 */
#include "net/Listener.h"

#include <map>

#include "core/Log.h"
#include "net/MyPcStatus.h"
#include "net/TcpConn.h"
#include "platform/Platform.h"
#include "platform/System.h"

std::atomic<TMyListener*> MyListener{nullptr};

namespace {
bool IsOwnAddress(const std::string& ip) {
  if (ip.empty() || ip.rfind("127.", 0) == 0) return true;
  for (const auto& i : platform::Ipv4Interfaces())
    if (i.Ip == ip) return true;
  return false;
}
}  // namespace

namespace ConnRouting {
namespace {
std::mutex gMutex;
// The table is a function-local static, so it exists on first use whatever order static objects
// are built in.
std::map<std::string, TReceiver>& Table() {
  static std::map<std::string, TReceiver> t;
  return t;
}
}  // namespace

void Register(const std::string& connType, TReceiver receiver) {
  std::lock_guard g(gMutex);
  Table()[connType] = std::move(receiver);
}

// The receiver is copied out under the lock and called after the lock is released, so a slow
// receiver does not block other routing and a receiver that registers does not deadlock.
// "TestConn" is never routed, even when a receiver is registered for it.
void Route(const std::string& connType, std::unique_ptr<TTcpSocket> socket) {
  TReceiver receiver;
  {
    std::lock_guard g(gMutex);
    auto it = Table().find(connType);
    if (connType != "TestConn" && it != Table().end()) receiver = it->second;
  }
  if (receiver) receiver(std::move(socket));
  // Otherwise the socket closes here.
}

void Clear() {
  std::lock_guard g(gMutex);
  Table().clear();
}
}  // namespace ConnRouting

TListenThread::TListenThread(TMyListener& owner, int port, bool overLan)
    : TDebugThread("TListenThread"), owner_(owner), port_(port), overLan_(overLan) {
  // Binding in the constructor lets the caller read Listening() before Start.
  listening_ = server_.Listen(port);  // active before the thread runs
}

// Order matters: the flag is set, the accept under way is woken, the thread is joined, and only
// then is the server socket closed, so no accept runs on a closed socket.
TListenThread::~TListenThread() {
  Terminate();
  server_.Shutdown();  // the accept under way ends now, not at its 200 ms
  WaitFor();
  server_.Close();
}

void TListenThread::Execute() {
  if (!listening_) return;  // the port could not be bound: no retry in a loop
  while (!Terminated()) {
    // The 200 ms accept bounds how late Terminated() is seen; a timeout yields a null socket,
    // which is skipped.
    auto socket = server_.Accept(200);
    if (socket) owner_.AddTcpAccept(std::move(socket), overLan_);
  }
}

TOpeningWaiter::TOpeningWaiter(TMyListener& owner)
    : TDebugThread("TOpeningWaiter"), owner_(owner) {}

TOpeningWaiter::~TOpeningWaiter() {
  StopAndWait();
}

// The thread is stopped first because waiting_ belongs to it; closed_ then makes every later Add
// drop its socket.
void TOpeningWaiter::Close() {
  StopAndWait();
  std::lock_guard g(inboxLock_);
  closed_ = true;
  inbox_.clear();
  waiting_.clear();
  count_ = 0;
}

void TOpeningWaiter::Add(std::unique_ptr<TTcpSocket> socket, int waitSeconds, bool overLan) {
  std::lock_guard g(inboxLock_);
  // count_ covers both the inbox and the thread's list. With 1000 already counted, the next socket
  // is dropped and closed when its pointer leaves this scope.
  if (closed_ || count_ >= kMaxWaiting) return;  // the socket closes here
  ++count_;
  inbox_.push_back(
      {std::move(socket), std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds)});
}

void TOpeningWaiter::Execute() {
  while (!Terminated()) {
    {
      std::lock_guard g(inboxLock_);
      // New entries move over under the lock, but the wait below runs outside it, so Add is never
      // held up by the 100 ms poll.
      for (auto& w : inbox_) waiting_.push_back(std::move(w));
      inbox_.clear();
    }
    std::vector<TTcpSocket*> sockets;
    for (auto& w : waiting_) sockets.push_back(w.Socket.get());
    std::vector<size_t> ready = platform::WaitAnyReadable(sockets, 100);
    auto now = std::chrono::steady_clock::now();
    std::vector<TWaiting> still;
    size_t next = 0, done = 0;
    // ready is walked alongside waiting_, which relies on ready listing indices in ascending
    // order. For example, with three waiting and ready {0,2}, sockets 0 and 2 go to handling and
    // socket 1 stays or is dropped by its deadline.
    for (size_t i = 0; i < waiting_.size(); ++i) {
      bool readable = next < ready.size() && ready[next] == i;
      if (readable) ++next;
      if (readable) {
        owner_.HandleOpening(std::move(waiting_[i].Socket), waiting_[i].OverLan);
        ++done;
      } else if (now >= waiting_[i].Until) {
        ++done;  // silent for the whole wait: closed here
      } else {
        still.push_back(std::move(waiting_[i]));
      }
    }
    waiting_.swap(still);
    std::lock_guard g(inboxLock_);
    // Freed slots are returned under the lock, so Add sees room again from the next call.
    count_ -= done;
  }
}

TMyListener::TMyListener() : openings_(std::make_unique<TOpeningWaiter>(*this)) {
  // The waiter runs from construction, before any port listens.
  openings_->Start();
}

TMyListener::~TMyListener() {
  StopListen();
  StopRun();
}

void TMyListener::HandleOpening(std::unique_ptr<TTcpSocket> socket, bool overLan) {
  // A full pool closes the socket here: the peer sees the end at once.
  pool_.Submit(
      [this, overLan, s = std::move(socket)]() mutable { Handle(std::move(s), overLan); });
}

void TMyListener::Handle(std::unique_ptr<TTcpSocket> socket, bool overLan) {
  DebugLock.Debug("Accept Conn");
  std::string kind;
  {
    // The watch lives only while the opening is read, so StopRun can shut down a read under way;
    // it ends before routing.
    auto watch = pool_.Watch(*socket);
    // The opening's first bytes are here; the rest follows within the wait.
    kind = ReadOpening(*socket, OpeningWaitSeconds);
  }
  // An empty kind means no usable opening came. On return the socket closes.
  if (kind.empty() || pool_.Stopping()) return;
  // Another computer got through to this port: the status row says so (a
  // connection from this computer's own address proves nothing).
  if (!IsOwnAddress(socket->PeerIp())) MyPcStatus::SetAccepted(overLan);
  DebugLock.Debug("Route", kind);
  ConnRouting::Route(kind, std::move(socket));
}

std::unique_ptr<TListenThread> TMyListener::StartListen(int port, bool overLan) {
  auto thread = std::make_unique<TListenThread>(*this, port, overLan);
  if (!thread->Listening()) LogLine("cannot listen on port " + std::to_string(port));
  // The thread is started even when the bind failed; Execute then returns at once.
  thread->Start();
  return thread;
}

bool TMyListener::StartListenLan(const std::string& port) {
  std::lock_guard g(listenLock_);
  // The new thread binds before the assignment destroys the old one, if any.
  ListenLanThread = StartListen(MySocketUtil::ToInt(port), true);
  return ListenLanThread->Listening();
}

bool TMyListener::StartListenInternet(const std::string& port) {
  std::lock_guard g(listenLock_);
  ListenInternetThread = StartListen(MySocketUtil::ToInt(port), false);
  return ListenInternetThread->Listening();
}

int TMyListener::LanPort() const {
  // 0 when there is no LAN listener or its port could not be bound.
  return ListenLanThread && ListenLanThread->Listening() ? ListenLanThread->Port() : 0;
}

void TMyListener::StopListen() {
  std::lock_guard g(listenLock_);
  ListenLanThread.reset();
  ListenInternetThread.reset();
}

void TMyListener::StopRun(int deadlineMs) {
  // Waiting connections close with the waiter; then the handling ends.
  openings_->Close();
  pool_.Stop(deadlineMs);
}

void TMyListener::AddTcpAccept(std::unique_ptr<TTcpSocket> socket, bool overLan) {
  // A connection whose welcome cannot be sent is closed here and never waited on.
  if (!SendOpeningWelcome(*socket)) return;
  openings_->Add(std::move(socket), OpeningWaitSeconds, overLan);
}
