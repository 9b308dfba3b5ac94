/*
 * Sets up a connection to another computer in a fixed order, holding one mutex per computer: a
 * kept connection, then a direct connection, then a connection the peer opens back after a message
 * asks for it. peersLock_ guards only the table of per-computer mutexes. lock_ guards stopped_,
 * the sockets being connected and the back-connection waits, and is released around each blocking
 * step except the condition wait. AddBackConn, BackConnBusy and BackConnError finish a wait that
 * BackConn registered in waits_. StopRun ends those waits and shuts down sockets still connecting.
 */
#include "transfer/PeerConnector.h"

#include <chrono>

#include "core/DebugLock.h"
#include "net/Client.h"
#include "net/NetPcInfo.h"
#include "net/PcInfo.h"
#include "net/TcpConn.h"

using Clock = std::chrono::steady_clock;

// The table holds weak pointers, so a mutex lives only while some Connect call holds it. Lookup
// and creation both happen under peersLock_, so two callers asking for the same pcId at once get
// the same mutex.
std::shared_ptr<std::mutex> TPeerConnector::PeerLock(const std::string& pcId) {
  std::lock_guard g(peersLock_);
  // Locks of computers nobody connects to any more go; the table stays as
  // small as the set-ups under way.
  for (auto it = peerLocks_.begin(); it != peerLocks_.end();)
    it = it->second.expired() ? peerLocks_.erase(it) : std::next(it);
  auto& weak = peerLocks_[pcId];
  auto lock = weak.lock();
  if (!lock) {
    lock = std::make_shared<std::mutex>();
    weak = lock;
  }
  return lock;
}

std::unique_ptr<TTcpSocket> TPeerConnector::Connect(const std::string& pcId,
                                                    const std::function<bool()>& running,
                                                    TConnectOutcome& outcome) {
  // Counted before any check, so calls refused after StopRun count too.
  ++ConnectAttempts;
  outcome = {};
  auto peer = PeerLock(pcId);
  std::lock_guard g(*peer);
  {
    std::lock_guard s(lock_);
    if (stopped_) return nullptr;
  }
  std::unique_ptr<TTcpSocket> s = kept_.Reuse(pcId);
  if (s) return s;
  // An offline peer returns with neither outcome flag set.
  if (!MyNetPcInfoReadUtil::ReadIsOnline(pcId)) return nullptr;
  bool busy = false;
  // A peer not marked connectable-to skips the direct attempt and goes straight to the
  // back-connection below.
  if (MyNetPcInfoReadUtil::ReadIsCanConnectTo(pcId)) s = NewConn(pcId, busy);
  if (busy) {
    outcome.Busy = true;
    return nullptr;
  }
  if (!s) {
    if (!MyNetPcInfoReadUtil::ReadIsCanConnectFrom(pcId)) {
      outcome.NotConnected = true;
      return nullptr;
    }
    s = BackConn(pcId, running, outcome);
  }
  // A reused kept connection has already returned, so only direct connections and back-connections
  // are counted here.
  if (s) ++NewConnections;
  return s;
}

std::unique_ptr<TTcpSocket> TPeerConnector::NewConn(const std::string& pcId, bool& busy) {
  auto s = std::make_unique<TTcpSocket>();
  TMyTcpConn conn(*s);
  conn.SetConnSocket(MyNetPcInfoReadUtil::ReadIp(pcId), MyNetPcInfoReadUtil::ReadPort(pcId));
  conn.SetConnType(kind_.ConnType);
  conn.Stopped = [this] {
    std::lock_guard g(lock_);
    return stopped_;
  };
  {
    std::lock_guard g(lock_);
    if (stopped_) return nullptr;
    // Registered so that StopRun can shut the socket down and break a blocking Conn. It is removed
    // again before s can be destroyed.
    connecting_.insert(s.get());
  }
  bool connected = conn.Conn();
  // Anything but "0", silence included, is a busy peer.
  bool isBusy = connected && kind_.ReadBusy(*s);
  {
    std::lock_guard g(lock_);
    connecting_.erase(s.get());
    if (stopped_) return nullptr;
  }
  if (!connected) {
    // Later Connect calls for this peer skip the direct attempt.
    NetworkPcApi::SetCanConnectTo(pcId, false);
    return nullptr;
  }
  if (isBusy) {
    busy = true;
    // The socket is destroyed on return, which drops the connection the peer answered as busy.
    return nullptr;
  }
  return s;
}

std::unique_ptr<TTcpSocket> TPeerConnector::BackConn(const std::string& pcId,
                                                     const std::function<bool()>& running,
                                                     TConnectOutcome& outcome) {
  DebugLock.Debug("BackConnHandle");
  TBackWait wait;
  wait.Ip = MyNetPcInfoReadUtil::ReadIp(pcId);
  {
    std::lock_guard g(lock_);
    if (stopped_) return nullptr;
    // The pointer refers to this stack frame, so the entry is erased under lock_ before any
    // return. The per-peer lock allows only one wait per computer.
    waits_[pcId] = &wait;
  }
  auto msg = kind_.BackConnMsg();
  msg->PcID = PcInfoSnapshot().PcID;
  // With no client the message is not sent, and the wait runs to its deadline.
  if (auto* c = MyClient.load()) c->SendMsgToPc(pcId, std::move(msg));
  auto deadline = Clock::now() + std::chrono::seconds(BackConnWaitSeconds);
  std::unique_lock g(lock_);
  // The answers wake the wait; the short steps only look at running(),
  // which is asked without the lock.
  while (!wait.Success && !wait.Busy && !wait.Error && !stopped_ && Clock::now() < deadline) {
    g.unlock();
    bool run = running();
    g.lock();
    // The job ending leaves the loop with no outcome flag set, as a timeout does.
    if (!run) break;
    changed_.wait_for(g, std::chrono::milliseconds(100),
                      [&] { return wait.Success || wait.Busy || wait.Error || stopped_; });
  }
  waits_.erase(pcId);
  // A socket that arrives after StopRun is dropped along with the wait.
  if (wait.Success && !stopped_) return std::move(wait.Socket);
  if (wait.Busy) {
    outcome.Busy = true;
  } else if (wait.Error) {
    // lock_ is released first, so it is not held across the registry call.
    g.unlock();
    NetworkPcApi::SetCanConnectFrom(pcId, false);
    outcome.NotConnected = true;
  }
  return nullptr;
}

void TPeerConnector::AddBackConn(std::unique_ptr<TTcpSocket> socket) {
  std::lock_guard g(lock_);
  // Nobody waits for it, or it comes from another computer: it closes.
  for (auto& [pc, wait] : waits_) {
    // The socket goes to the first unanswered wait, in pcId order, whose registry address equals
    // the peer's address. A wait with an empty address takes nothing, and a socket that matches no
    // wait is destroyed on return.
    if (wait->Success || wait->Ip.empty() || socket->PeerIp() != wait->Ip) continue;
    wait->Socket = std::move(socket);
    wait->Success = true;
    changed_.notify_all();
    return;
  }
}

void TPeerConnector::BackConnBusy(const std::string& pcId) {
  Answer(pcId, &TBackWait::Busy);
}

void TPeerConnector::BackConnError(const std::string& pcId) {
  Answer(pcId, &TBackWait::Error);
}

// flag is a pointer to member, so both answers share one path. An answer for a computer no longer
// waited for is ignored.
void TPeerConnector::Answer(const std::string& pcId, bool TBackWait::*flag) {
  std::lock_guard g(lock_);
  auto it = waits_.find(pcId);
  if (it == waits_.end()) return;
  it->second->*flag = true;
  changed_.notify_all();
}

void TPeerConnector::AddLastConn(const std::string& pcId, std::unique_ptr<TTcpSocket> socket) {
  kept_.AddLastConn(pcId, std::move(socket));
}

void TPeerConnector::StopRun() {
  {
    std::lock_guard g(lock_);
    stopped_ = true;
    for (TTcpSocket* s : connecting_) s->Shutdown();
    changed_.notify_all();
  }
  // kept_ is stopped after lock_ is released.
  kept_.StopRun();
}
