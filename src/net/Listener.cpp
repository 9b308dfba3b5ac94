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
  StopAndWait();
  server_.Close();
}

void TListenThread::Execute() {
  if (!listening_) return;  // the port could not be bound: no retry in a loop
  while (!Terminated()) {
    auto socket = server_.Accept(200);
    if (socket) owner_.AddTcpAccept(std::move(socket));
  }
}

THandleListenThread::THandleListenThread(TMyListener& owner)
    : TDebugThread("THandleListenThread"), owner_(owner) {}

THandleListenThread::~THandleListenThread() {
  StopAndWait();
}

void THandleListenThread::Execute() {
  for (;;) {
    auto socket = owner_.TakeOrRetire(this);
    if (!socket) return;  // retired: no longer in the pool
    DebugLock.Debug("Accept Conn");
    std::string kind = AcceptOpening(*socket, owner_.OpeningWaitSeconds);
    if (!kind.empty()) {
      DebugLock.Debug("Route", kind);
      try {
        ConnRouting::Route(kind, std::move(socket));
      } catch (...) {
      }
    }
  }
}

TMyListener::TMyListener() = default;

TMyListener::~TMyListener() {
  StopListen();
  StopRun();
  std::lock_guard g(ThreadLock);
  finished_.clear();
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

void TMyListener::StopRun() {
  IsRun = false;
  while (HandleThreadCount() > 0) platform::SleepMs(100);
  std::lock_guard g(ThreadLock);
  finished_.clear();
}

void TMyListener::AddTcpAccept(std::unique_ptr<TTcpSocket> socket) {
  if (!IsRun) return;  // closes the socket
  {
    std::lock_guard g(DataLock);
    TcpAcceptList.push_back(std::move(socket));
  }
  std::lock_guard g(ThreadLock);
  finished_.clear();  // threads that ended are joined here, off their own thread
  if (HandleListenThreadList.size() < kMaxHandleThreads) {
    auto thread = std::make_unique<THandleListenThread>(*this);
    thread->Start();
    HandleListenThreadList.push_back(std::move(thread));
    maxSeen_ = std::max(maxSeen_, HandleListenThreadList.size());
  }
}

std::unique_ptr<TTcpSocket> TMyListener::getTcpAccept() {
  if (!IsRun) return nullptr;
  std::lock_guard g(DataLock);
  if (TcpAcceptList.empty()) return nullptr;
  auto socket = std::move(TcpAcceptList.front());
  TcpAcceptList.pop_front();
  return socket;
}

std::unique_ptr<TTcpSocket> TMyListener::TakeOrRetire(THandleListenThread* thread) {
  // Taking the last item and leaving the pool happen as one step, so an item
  // queued meanwhile either is taken here or finds the pool with room.
  std::lock_guard g(ThreadLock);
  if (auto socket = getTcpAccept()) return socket;
  RemoveThreadLocked(thread);
  return nullptr;
}

void TMyListener::RemoveThreadLocked(THandleListenThread* thread) {
  for (auto it = HandleListenThreadList.begin(); it != HandleListenThreadList.end(); ++it) {
    if (it->get() == thread) {
      // It cannot join itself: parked until another thread clears the list.
      finished_.push_back(std::move(*it));
      HandleListenThreadList.erase(it);
      return;
    }
  }
}

size_t TMyListener::HandleThreadCount() {
  std::lock_guard g(ThreadLock);
  return HandleListenThreadList.size();
}

size_t TMyListener::MaxHandleThreadsSeen() {
  std::lock_guard g(ThreadLock);
  return maxSeen_;
}
