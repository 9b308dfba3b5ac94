/*
 * Holds idle connections to peers in one vector, oldest first, guarded by SocketLock; every method
 * only takes entries out or puts them back under the lock and talks to peers after releasing it.
 * AddLastConn appends and evicts the oldest past the cap, Reuse pops entries for a peer until one
 * answers the reuse code, and LastConnRefresh moves the whole list out, heartbeats it and merges
 * the survivors back. StopRun sets stopped_ and shuts down the sockets that are outside the list
 * at that moment (asking_, refreshing_), so blocked reads in Reuse or LastConnRefresh return.
 */
#include "transfer/KeptConnections.h"

#include "transfer/FileStream.h"
#include "transfer/Listing.h"

// The end code goes only to a socket still reporting connected, but the socket is closed either
// way; callers run this outside the lock because it writes to the peer.
void TKeptSocketList::Release(TKeptSocketInfo& info) {
  if (info.TcpSocket && info.TcpSocket->Connected())
    MySocketUtil::SendData(*info.TcpSocket, std::string(FileReq::kEnd));
  if (info.TcpSocket) info.TcpSocket->Close();
}

void TKeptSocketList::AddLastConn(const std::string& pcId, std::unique_ptr<TTcpSocket> socket) {
  if (!socket || !socket->Connected()) return;
  std::vector<TKeptSocketInfo> dropped;
  {
    std::lock_guard g(SocketLock);
    // Eviction happens before the push, so with kMaxKept 10 an 11th connection drops the front
    // (oldest) entry and the vector stays oldest first.
    while (KeptList.size() >= kMaxKept) {
      dropped.push_back(std::move(KeptList.front()));
      KeptList.erase(KeptList.begin());
    }
    KeptList.push_back({pcId, std::move(socket), now_()});
  }
  for (auto& d : dropped) Release(d);
}

std::unique_ptr<TTcpSocket> TKeptSocketList::Reuse(const std::string& pcId, int waitSeconds) {
  for (;;) {
    std::unique_ptr<TTcpSocket> socket;
    {
      std::lock_guard g(SocketLock);
      // The first match is the oldest connection to pcId; after a refusal the outer loop comes
      // back for the next oldest.
      for (auto it = KeptList.begin(); it != KeptList.end(); ++it) {
        if (it->PcID != pcId) continue;
        socket = std::move(it->TcpSocket);
        KeptList.erase(it);
        break;
      }
    }
    if (!socket) return nullptr;
    {
      // The exit shuts it down rather than wait for the answer.
      std::lock_guard g(SocketLock);
      if (stopped_) socket->Shutdown();
      asking_ = socket.get();
    }
    MySocketUtil::SendData(*socket, std::string(FileReq::kReuse));
    // A receiving computer answers "37" as a field, a share owner as a plain line.
    bool reused = FieldMsg::RevAny(*socket, waitSeconds) == FileReq::kReuse;
    {
      std::lock_guard g(SocketLock);
      asking_ = nullptr;
    }
    // Only a socket that answered the reuse code leaves the list alive; any other answer or a
    // timeout closes it.
    if (reused) return socket;
    socket->Close();
  }
}

void TKeptSocketList::LastConnRefresh() {
  std::vector<TKeptSocketInfo> taken;
  {
    std::lock_guard g(SocketLock);
    if (stopped_) return;
    taken.swap(KeptList);
    // A stop meanwhile shuts these down rather than wait for their heartbeats.
    for (auto& t : taken) refreshing_.push_back(t.TcpSocket.get());
  }
  auto now = now_();
  std::vector<TKeptSocketInfo> kept;
  // Newest first.
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) {
    if (now - it->LastTime < kKeepFor && it->TcpSocket->Connected() &&
        MySocketUtil::SendData(*it->TcpSocket, std::string(FileReq::kHeartBeat))) {
      // Walking newest first but inserting at the front rebuilds the survivors in their original
      // oldest-first order.
      kept.insert(kept.begin(), std::move(*it));
    } else {
      Release(*it);
    }
  }
  std::vector<TKeptSocketInfo> dropped;
  {
    std::lock_guard g(SocketLock);
    refreshing_.clear();
    if (stopped_) {
      // Stopped while they were away from the list: they end here.
      dropped.swap(kept);
    } else {
      // Connections kept meanwhile are newer than these.
      for (auto& k : KeptList) kept.push_back(std::move(k));
      // Survivors go before entries added during the heartbeat round, so the front is still the
      // oldest and the trim below drops survivors first.
      KeptList.swap(kept);
      while (KeptList.size() > kMaxKept) {
        dropped.push_back(std::move(KeptList.front()));
        KeptList.erase(KeptList.begin());
      }
    }
  }
  for (auto& d : dropped) Release(d);
}

void TKeptSocketList::StopRun() {
  std::vector<TKeptSocketInfo> taken;
  {
    std::lock_guard g(SocketLock);
    stopped_ = true;
    if (asking_) asking_->Shutdown();
    for (auto* r : refreshing_) r->Shutdown();
    taken.swap(KeptList);
  }
  for (auto& t : taken) Release(t);
}

size_t TKeptSocketList::Count() {
  std::lock_guard g(SocketLock);
  return KeptList.size();
}
