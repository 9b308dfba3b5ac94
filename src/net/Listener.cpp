#include "net/Listener.h"

#include <map>

#include "core/Log.h"
#include "net/TcpConn.h"
#include "platform/Platform.h"

std::atomic<TMyListener*> MyListener{nullptr};

namespace ConnRouting {
namespace {
std::mutex gMutex;
std::map<std::string, TReceiver>& Table() {
  static std::map<std::string, TReceiver> t;
  return t;
}
}  // namespace

void Register(const std::string& connType, TReceiver receiver) {
  std::lock_guard g(gMutex);
  Table()[connType] = std::move(receiver);
}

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

TListenThread::TListenThread(TMyListener& owner, int port)
    : TDebugThread("TListenThread"), owner_(owner), port_(port) {
  listening_ = server_.Listen(port);  // active before the thread runs
}

TListenThread::~TListenThread() {
  Terminate();
  server_.Shutdown();  // the accept under way ends now, not at its 200 ms
  WaitFor();
  server_.Close();
}

void TListenThread::Execute() {
  if (!listening_) return;  // the port could not be bound: no retry in a loop
  while (!Terminated()) {
    auto socket = server_.Accept(200);
    if (socket) owner_.AddTcpAccept(std::move(socket));
  }
}

TMyListener::TMyListener() = default;

TMyListener::~TMyListener() {
  StopListen();
  StopRun();
}

void TMyListener::Handle(std::unique_ptr<TTcpSocket> socket) {
  DebugLock.Debug("Accept Conn");
  std::string kind;
  {
    auto watch = pool_.Watch(*socket);
    kind = AcceptOpening(*socket, OpeningWaitSeconds);
  }
  if (kind.empty() || pool_.Stopping()) return;
  DebugLock.Debug("Route", kind);
  ConnRouting::Route(kind, std::move(socket));
}

std::unique_ptr<TListenThread> TMyListener::StartListen(int port) {
  auto thread = std::make_unique<TListenThread>(*this, port);
  if (!thread->Listening()) LogLine("cannot listen on port " + std::to_string(port));
  thread->Start();
  return thread;
}

bool TMyListener::StartListenLan(const std::string& port) {
  std::lock_guard g(listenLock_);
  ListenLanThread = StartListen(MySocketUtil::ToInt(port));
  return ListenLanThread->Listening();
}

bool TMyListener::StartListenInternet(const std::string& port) {
  std::lock_guard g(listenLock_);
  ListenInternetThread = StartListen(MySocketUtil::ToInt(port));
  return ListenInternetThread->Listening();
}

int TMyListener::LanPort() const {
  return ListenLanThread && ListenLanThread->Listening() ? ListenLanThread->Port() : 0;
}

void TMyListener::StopListen() {
  std::lock_guard g(listenLock_);
  ListenLanThread.reset();
  ListenInternetThread.reset();
}

void TMyListener::StopRun(int deadlineMs) {
  pool_.Stop(deadlineMs);
}

void TMyListener::AddTcpAccept(std::unique_ptr<TTcpSocket> socket) {
  // A full pool closes the socket here: the peer sees the end at once.
  pool_.Submit([this, s = std::move(socket)]() mutable { Handle(std::move(s)); });
}
