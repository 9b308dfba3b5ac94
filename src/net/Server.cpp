/*
 * Relays messages between the client computers connected to this one. ConnectClient runs a
 * handshake, registers a TServerClient under the client's key and gives it a reader task and a
 * writer task in pool_. The reader turns each SendClient message into a message that carries the
 * sender's id, and its Update checks the sender and posts the text to one outbox or to all of
 * them. Each outbox is bounded by count and bytes, and a client whose writer makes no progress is
 * dropped. Losing a client unregisters it and, while serving, tells the others it is offline.
 */
#include "net/Server.h"

#include <vector>

#include "core/Log.h"
#include "core/TimedLock.h"
#include "core/WebDebug.h"
#include "net/PcInfo.h"
#include "net/PcMsg.h"
#include "platform/Platform.h"

std::atomic<TMyServer*> MyServer{nullptr};

namespace {
class TSendClientFactory : public TMsgFactory {
 public:
  explicit TSendClientFactory(std::string from)
      : TMsgFactory("SendClientMsg"), from_(std::move(from)) {}
  // Every message built here carries the id of the client it was read from, which FromItsSender
  // compares with the id the message names. Other message types get nullptr.
  std::unique_ptr<TMsgBase> get() override {
    if (MsgType == "SendClientMsg_SendPc") {
      auto m = std::make_unique<TSendClientMsg>();
      m->FromPcID = from_;
      return m;
    }
    if (MsgType == "SendClientMsg_SendAll") {
      auto m = std::make_unique<TSendClientAllMsg>();
      m->FromPcID = from_;
      return m;
    }
    return nullptr;
  }

 private:
  std::string from_;
};

// Every computer's message names its sender; one that names another
// computer than the client it came from is a forgery (a third computer
// answering "busy" for the one awaited, say) and is not passed on.
bool FromItsSender(const std::string& envelope, const std::string& from) {
  // A message with no known sender, or one that names no sender, is passed on.
  if (from.empty()) return true;
  TPcMsgBase named;
  named.SetMsgStr(MsgUtil::getMsgStr(envelope));
  if (named.PcID.empty() || named.PcID == from) return true;
  LogLine("master: dropped a message from " + from + " that names " + named.PcID +
          " as its sender");
  return false;
}
}  // namespace

void TSendClientMsg::Update() {
  if (!FromItsSender(SendMsgStr, FromPcID)) return;
  if (auto* s = MyServer.load()) s->SendToPc(TargetPcID, SendMsgStr);
}

void TSendClientAllMsg::Update() {
  if (!FromItsSender(SendMsgStr, FromPcID)) return;
  if (auto* s = MyServer.load()) s->SendToAll(SendMsgStr);
}

TServerClient::TServerClient(std::string pcId, std::unique_ptr<TTcpSocket> socket)
    : ClientPcID(std::move(pcId)), socket_(std::move(socket)) {}

bool TServerClient::Post(const std::string& text) {
  std::unique_lock g(lock_);
  auto fits = [&] {
    // A dropped client counts as fitting, so that waiting posters wake and return false.
    return dropped_ ||
           (outbox_.size() < kMaxOutboxTexts && outboxBytes_ + text.size() <= kMaxOutboxBytes);
  };
  // A full outbox of a client that keeps reading drains soon; one whose
  // writer took nothing for the stall bound is lost.
  while (!fits()) {
    uint64_t taken = taken_;
    if (room_.wait_for(g, kStallBound, fits)) break;
    // If the writer took some text but room is still short, the loop waits again; only a writer
    // with no progress at all for a whole stall bound leads to the drop.
    if (taken_ == taken) {
      // Drop takes lock_ itself, so the lock is released first.
      g.unlock();
      LogLine("client " + ClientPcID + " does not read: dropped");
      Drop();
      return false;
    }
  }
  if (dropped_) return false;
  outbox_.push_back(text);
  outboxBytes_ += text.size();
  posted_.notify_one();
  return true;
}

void TServerClient::Drop() {
  {
    std::lock_guard g(lock_);
    // Clearing the outbox and waking both waits lets blocked posters and the writer return. The
    // shutdown ends the socket calls still under way.
    dropped_ = true;
    outbox_.clear();
    outboxBytes_ = 0;
  }
  posted_.notify_all();
  room_.notify_all();
  socket_->Shutdown();
}

void TServerClient::RunWriter() {
  std::unique_lock g(lock_);
  for (;;) {
    posted_.wait(g, [&] { return dropped_ || !outbox_.empty(); });
    if (dropped_) return;
    std::string text = std::move(outbox_.front());
    outbox_.pop_front();
    outboxBytes_ -= text.size();
    // The count of texts taken lets Post tell a slow client from one that has stopped reading.
    ++taken_;
    room_.notify_all();
    g.unlock();
    // The send runs without the lock, so posters are not held up by a slow socket.
    bool sent = MySocketUtil::SendString(*socket_, text) >= 0;
    g.lock();
    if (!sent) break;
  }
  g.unlock();
  Drop();
}

void TServerClient::RunReader(int waitSeconds) {
  TSendClientFactory factory(ClientPcID);
  std::vector<TMsgFactory*> factories{&factory};
  for (;;) {
    std::string text = MySocketUtil::RevData(*socket_, waitSeconds);
    // An empty read ends the reader, which then drops the client.
    if (text.empty()) break;
    DebugLock.Debug("Server Rev", MsgUtil::getMsgType(text));
    GuardedStep("Server Rev Msg", [&] { DispatchMsg(factories, text); });
  }
  Drop();
}

TMyServer::~TMyServer() {
  StopRun();
  ServerLostConn();
}

void TMyServer::BeServer() {
  IsBeServer = true;
}

bool TMyServer::ConnectClient(std::unique_ptr<TTcpSocket>& socket) {
  // Two computers that open handshakes towards each other at once would wait
  // on each other's locks until the reads ran out: the wait is bounded.
  std::unique_lock g(HandshakeLock, std::defer_lock);
  if (!TryLockFor(g, std::chrono::seconds(kHandshakeLockSeconds))) return false;
  if (!IsRun) return false;
  TTcpSocket& s = *socket;
  // The handshake order: this side's IsBeServer flag, then the peer's flag, its PcID,
  // IsExistClient, its key, and finally this computer's id, addresses and ports. A failed last
  // send refuses the client.
  MySocketUtil::SendJsonStr(s, "IsBeServer", bool(IsBeServer));
  std::string conn = MySocketUtil::RevJsonStr(s);
  // An answer ToBool cannot read counts as true, so it refuses the connection just as a client
  // would.
  if (MySocketUtil::ToBool(conn, true)) return false;  // unreadable: already a client
  std::string pcId = MySocketUtil::RevJsonStr(s);
  bool exists;
  {
    std::lock_guard c(clientsLock_);
    // An empty PcID is answered as already present, which ends the handshake.
    exists = pcId.empty() || clients_.count(pcId) > 0;
  }
  MySocketUtil::SendJsonStr(s, "IsExistClient", exists);
  if (exists) return false;
  std::string key = MySocketUtil::RevJsonStr(s);
  if (key.empty()) return false;
  TPcInfo pc = PcInfoSnapshot();
  MySocketUtil::SendJsonStr(s, "PcID", pc.PcID);
  MySocketUtil::SendJsonStr(s, "LanIp", pc.LanIp);
  MySocketUtil::SendJsonStr(s, "LanPort", pc.LanPort);
  MySocketUtil::SendJsonStr(s, "InternetIp", pc.InternetIp);
  if (!MySocketUtil::SendJsonStr(s, "InternetPort", pc.InternetPort)) return false;
  auto client = std::make_shared<TServerClient>(key, std::move(socket));
  std::shared_ptr<TServerClient> replaced;
  {
    std::lock_guard c(clientsLock_);
    // The kMaxClients cap applies only to new keys; a client that reconnects under a key it
    // already holds replaces its old entry.
    if (clients_.size() >= kMaxClients && !clients_.count(key)) return false;
    auto& slot = clients_[key];
    replaced = std::move(slot);
    slot = client;
    if (!replaced) ++clientCount_;
  }
  // The old client is dropped outside clientsLock_, and its own ClientLostConn will find the new
  // one in its slot and leave it there.
  if (replaced) replaced->Drop();
  int wait = ReceiveWaitSeconds;
  bool started = pool_.Submit([this, client, wait] {
    client->RunReader(wait);
    ClientLostConn(client);
  });
  if (started) started = pool_.Submit([client] { client->RunWriter(); });
  // If only the reader started, its later ClientLostConn finds the slot already empty, so the
  // count is lowered only once.
  if (!started) {
    client->Drop();
    ClientLostConn(client);
    return false;
  }
  return true;
}

void TMyServer::AcceptClient(std::unique_ptr<TTcpSocket> socket) {
  ConnectClient(socket);  // a refused socket closes here
}

void TMyServer::ClientLostConn(const std::shared_ptr<TServerClient>& client) {
  client->Drop();
  bool tell = false;
  {
    std::lock_guard c(clientsLock_);
    auto it = clients_.find(client->ClientPcID);
    // Only the instance still registered is erased, so the end of a replaced client neither
    // removes its successor nor announces it offline.
    if (it != clients_.end() && it->second == client) {
      clients_.erase(it);
      --clientCount_;
      tell = IsBeServer && IsRun;
    }
  }
  if (tell) {
    TPcOfflineMsg msg;
    msg.PcID = client->ClientPcID;
    SendToAll(msg.getMsg());
  }
}

void TMyServer::ServerLostConn() {
  std::map<std::string, std::shared_ptr<TServerClient>> gone;
  {
    std::lock_guard c(clientsLock_);
    IsBeServer = false;
    // The map is swapped out under the lock, and the clients are dropped after it is released.
    gone.swap(clients_);
    clientCount_ = 0;
  }
  for (auto& [id, client] : gone) client->Drop();
}

void TMyServer::StopRun(int deadlineMs) {
  IsRun = false;
  {
    std::lock_guard c(clientsLock_);
    // Each Drop takes the client's lock_ while clientsLock_ is held, the same order as everywhere
    // else in this code.
    for (auto& [id, client] : clients_) client->Drop();
  }
  pool_.Stop(deadlineMs);
}

void TMyServer::SendToPc(const std::string& pcId, const std::string& text) {
  std::shared_ptr<TServerClient> target;
  {
    std::lock_guard c(clientsLock_);
    auto it = clients_.find(pcId);
    // The client is copied out so that Post, which can wait up to the stall bound, runs without
    // clientsLock_.
    if (it != clients_.end()) target = it->second;
  }
  if (target) target->Post(text);
}

void TMyServer::SendToAll(const std::string& text) {
  std::vector<std::shared_ptr<TServerClient>> targets;
  {
    std::lock_guard c(clientsLock_);
    for (auto& [id, client] : clients_) targets.push_back(client);
  }
  for (auto& t : targets) t->Post(text);
}
