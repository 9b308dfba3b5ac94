/*
 * Keeps a bounded, oldest-first list of idle send connections, each tagged with its destination
 * computer and the time it was kept. A job hands its connection back through AddLastConn, and the
 * next job for that computer takes one with Reuse, which confirms it with a reuse exchange.
 * LastConnRefresh runs from a timer: it drops connections kept too long or no longer answering,
 * and sends a heartbeat on the rest. Network I/O is always done outside SocketLock; each method
 * takes entries out under the lock and releases them afterwards.
 */
#include "send/SendConnections.h"

#include "transfer/FileStream.h"
#include "transfer/Listing.h"

// The end request goes out only when the socket is still connected. The socket is closed either
// way.
void TSendFileSocketList::Release(TSendFileSocketInfo& info) {
  if (info.TcpSocket && info.TcpSocket->Connected())
    MySocketUtil::SendData(*info.TcpSocket, std::string(FileReq::kEnd));
  if (info.TcpSocket) info.TcpSocket->Close();
}

void TSendFileSocketList::AddLastConn(const std::string& pcId, std::unique_ptr<TTcpSocket> socket) {
  if (!socket || !socket->Connected()) return;
  std::vector<TSendFileSocketInfo> dropped;
  {
    std::lock_guard g(SocketLock);
    // The oldest entries sit at the front. The check is >=, so room is made before the push and
    // the list never exceeds kMaxKept.
    while (SendFileSocketList.size() >= kMaxKept) {
      dropped.push_back(std::move(SendFileSocketList.front()));
      SendFileSocketList.erase(SendFileSocketList.begin());
    }
    SendFileSocketList.push_back({pcId, std::move(socket), now_()});
  }
  // Released after the lock is dropped, since Release writes to the socket.
  for (auto& d : dropped) Release(d);
}

// Tries this computer's kept connections oldest first. One that does not answer the reuse request
// within waitSeconds is closed, and the next is tried. Returns null once none is left.
std::unique_ptr<TTcpSocket> TSendFileSocketList::Reuse(const std::string& pcId, int waitSeconds) {
  for (;;) {
    std::unique_ptr<TTcpSocket> socket;
    {
      std::lock_guard g(SocketLock);
      for (auto it = SendFileSocketList.begin(); it != SendFileSocketList.end(); ++it) {
        if (it->DesPcID != pcId) continue;
        socket = std::move(it->TcpSocket);
        SendFileSocketList.erase(it);
        break;
      }
    }
    if (!socket) return nullptr;
    MySocketUtil::SendData(*socket, std::string(FileReq::kReuse));
    if (FieldMsg::Rev(*socket, waitSeconds) == FileReq::kReuse) return socket;
    socket->Close();
  }
}

void TSendFileSocketList::LastConnRefresh() {
  std::vector<TSendFileSocketInfo> taken;
  {
    std::lock_guard g(SocketLock);
    // The whole list is taken out, so the heartbeats run without the lock. AddLastConn can
    // meanwhile fill the emptied list.
    taken.swap(SendFileSocketList);
  }
  auto now = now_();
  std::vector<TSendFileSocketInfo> kept;
  // Newest first.
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
    if (now - it->LastTime < kKeepFor && it->TcpSocket->Connected() &&
        MySocketUtil::SendData(*it->TcpSocket, std::string(FileReq::kHeartBeat))) {
      // Walking newest first and inserting at the front keeps the survivors in their original
      // oldest-first order.
      kept.insert(kept.begin(), std::move(*it));
    } else {
      Release(*it);
    }
  }
  std::vector<TSendFileSocketInfo> dropped;
  {
    std::lock_guard g(SocketLock);
    // Connections kept meanwhile are newer than these.
    for (auto& k : SendFileSocketList) kept.push_back(std::move(k));
    SendFileSocketList.swap(kept);
    // The merge can exceed the limit, so the oldest entries are dropped here and released outside
    // the lock.
    while (SendFileSocketList.size() > kMaxKept) {
      dropped.push_back(std::move(SendFileSocketList.front()));
      SendFileSocketList.erase(SendFileSocketList.begin());
    }
  }
  for (auto& d : dropped) Release(d);
}

void TSendFileSocketList::StopRun() {
  std::vector<TSendFileSocketInfo> taken;
  {
    std::lock_guard g(SocketLock);
    // Every kept connection is taken out and released, ending each with the end request when it is
    // still connected.
    taken.swap(SendFileSocketList);
  }
  for (auto& t : taken) Release(t);
}

size_t TSendFileSocketList::Count() {
  std::lock_guard g(SocketLock);
  return SendFileSocketList.size();
}
