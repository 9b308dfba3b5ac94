/*
 * Carries this computer's client connection to a master. ConnectServer runs the handshake under
 * ClientLock. It then stores, under sendLock_, the master's addresses and the socket, and starts a
 * send thread fed by Queue and a receive thread that dispatches each text through the client
 * factories. Outgoing messages are wrapped for one target or for all, and are queued only while
 * running and connected. ClientLostConn takes the socket and threads out under sendLock_, shuts
 * the socket down, and destroys them outside the lock.
 */
#include "net/Client.h"

#include "core/TimedLock.h"
#include "core/Timer.h"
#include "core/WebDebug.h"
#include "net/NetPcInfo.h"
#include "net/PcInfo.h"
#include "net/PcMsg.h"
#include "net/Server.h"

std::atomic<TMyClient*> MyClient{nullptr};

TClientSendMsgThread::TClientSendMsgThread(TTcpSocket& socket)
    : TDebugThread("TClientSendMsgThread"), TcpSocket(socket) {}

TClientSendMsgThread::~TClientSendMsgThread() {
  StopAndWait();
}

void TClientSendMsgThread::AddMsg(const std::string& text) {
  {
    std::lock_guard g(MsgLock);
    // A master that takes nothing for long: the oldest texts give way.
    if (SendMsgList.size() >= kMaxQueued) SendMsgList.pop_front();
    SendMsgList.push_back(text);
  }
  WakeUp();
}

void TClientSendMsgThread::Execute() {
  while (!Terminated()) {
    std::string text;
    bool have = false;
    {
      std::lock_guard g(MsgLock);
      if (!SendMsgList.empty()) {
        text = std::move(SendMsgList.front());
        SendMsgList.pop_front();
        have = true;
      }
    }
    if (!have) {
      WaitForWake();
      continue;
    }
    if (MySocketUtil::SendString(TcpSocket, text) < 0) return;  // the reader notices the loss
  }
}

TClientRevMsgThread::TClientRevMsgThread(TTcpSocket& socket, int waitSeconds)
    : TDebugThread("TClientRevMsgThread"),
      TcpSocket(socket),
      waitSeconds_(waitSeconds),
      MsgFactoryList(MakeClientFactories()) {}

TClientRevMsgThread::~TClientRevMsgThread() {
  StopAndWait();
}

void TClientRevMsgThread::Execute() {
  std::vector<TMsgFactory*> factories;
  for (auto& f : MsgFactoryList) factories.push_back(f.get());
  while (!Terminated()) {
    std::string text = MySocketUtil::RevData(TcpSocket, waitSeconds_);
    // An empty read ends the thread. The client hears of the loss only when this thread was not
    // told to stop.
    if (text.empty()) {
      if (!Terminated())
        if (auto* c = MyClient.load()) c->ServerLostConn();
      return;
    }
    DebugLock.Debug("HandleRev", MsgUtil::getMsgType(text));
    // A message whose handling throws is reported, and the loop keeps reading.
    GuardedStep("Client Rev Msg", [&] { DispatchMsg(factories, text); });
  }
}

TMyClient::~TMyClient() {
  StopRun();
  ClientLostConn();
}

std::string TMyClient::ServerPcID() {
  std::lock_guard g(idLock_);
  return serverPcId_;
}

bool TMyClient::ConnectServer(std::unique_ptr<TTcpSocket>& socket) {
  // Bounded for the same reason as the server half's lock.
  std::unique_lock g(ClientLock, std::defer_lock);
  // Returns false when another handshake holds ClientLock past the limit.
  if (!TryLockFor(g, std::chrono::seconds(TMyServer::kHandshakeLockSeconds))) return false;
  if (!IsRun) return false;
  TTcpSocket& s = *socket;
  if (!MySocketUtil::ToBool(MySocketUtil::RevJsonStr(s))) return false;  // "IsBeServer"
  bool already = IsConnServer;
  MySocketUtil::SendJsonStr(s, "IsConnServer", already);
  // The peer is told before the return that this side is already connected.
  if (already) return false;
  TPcInfo pc = PcInfoSnapshot();
  MySocketUtil::SendJsonStr(s, "PcID", pc.PcID);
  std::string exists = MySocketUtil::RevJsonStr(s);
  if (MySocketUtil::ToBool(exists, true)) return false;  // unreadable: exists
  MySocketUtil::SendJsonStr(s, "PcID", pc.PcID);
  std::string serverId = MySocketUtil::RevJsonStr(s);
  std::string lanIp = MySocketUtil::RevJsonStr(s);
  std::string lanPort = MySocketUtil::RevJsonStr(s);
  std::string internetIp = MySocketUtil::RevJsonStr(s);
  std::string internetPort = MySocketUtil::RevJsonStr(s);
  if (serverId.empty()) return false;
  {
    std::lock_guard id(idLock_);
    serverPcId_ = serverId;
  }
  {
    std::lock_guard sl(sendLock_);
    ServerLanIp = lanIp;
    ServerLanPort = lanPort;
    ServerInternetIp = internetIp;
    ServerInternetPort = internetPort;
    // The socket moves into the client only here; on every earlier return it stays with the
    // caller.
    ClientSocket = std::move(socket);
    // Both threads keep a reference to *ClientSocket, so ClientLostConn must end them before the
    // socket is released.
    ClientSendMsgThread = std::make_unique<TClientSendMsgThread>(*ClientSocket);
    ClientSendMsgThread->Start();
    ClientRevMsgThread = std::make_unique<TClientRevMsgThread>(*ClientSocket, ReceiveWaitSeconds);
    ClientRevMsgThread->Start();
  }
  if (auto* t = MyTimerHandler.load()) t->AddTimer("ClientHeartBeat", 180);
  NetworkPcApi::BeServer(serverId);
  // Set after the threads start and before the online message, because SendMsgToAll drops
  // everything while this is false.
  IsConnServer = true;
  auto online = std::make_unique<TPcOnlineMsg>();
  online->FillFromThisPc();
  SendMsgToAll(std::move(online));
  if (NetworkHooks::OnClientConnected) NetworkHooks::OnClientConnected();
  return true;
}

void TMyClient::AcceptServer(std::unique_ptr<TTcpSocket> socket) {
  // The result is ignored; on failure the socket is destroyed with this parameter.
  ConnectServer(socket);
}

void TMyClient::Queue(const std::string& text) {
  std::lock_guard sl(sendLock_);
  // No send thread means no connection, so the text is discarded.
  if (ClientSendMsgThread) ClientSendMsgThread->AddMsg(text);
}

void TMyClient::SendMsgToPc(const std::string& pcId, std::unique_ptr<TMsgBase> msg) {
  if (!IsRun || !IsConnServer || !msg) return;
  TSendClientMsg wrapper;
  wrapper.SendMsgStr = msg->getMsg();
  wrapper.TargetPcID = pcId;
  Queue(wrapper.getMsg());
}

void TMyClient::SendMsgToAll(std::unique_ptr<TMsgBase> msg) {
  if (!IsRun || !IsConnServer || !msg) return;
  TSendClientAllMsg wrapper;
  wrapper.SendMsgStr = msg->getMsg();
  Queue(wrapper.getMsg());
}

void TMyClient::ServerLostConn() {
  // Only a live connection triggers a network restart. A reader ending after ClientLostConn finds
  // the flag already false.
  if (IsConnServer) NetworkPcApi::RestartNetwork();
}

void TMyClient::ClientLostConn() {
  // Never waits for a handshake: the connection's parts are taken out under
  // the short lock and ended outside it.
  std::unique_ptr<TTcpSocket> socket;
  std::unique_ptr<TClientRevMsgThread> reader;
  std::unique_ptr<TClientSendMsgThread> writer;
  {
    std::lock_guard sl(sendLock_);
    // A second call, or the destructor's call after a loss, finds nothing to end.
    if (!IsConnServer && !ClientSocket) return;
    IsConnServer = false;
    socket = std::move(ClientSocket);
    reader = std::move(ClientRevMsgThread);
    writer = std::move(ClientSendMsgThread);
  }
  // Shutting down first unblocks the reader's receive, so destroying the reader below does not
  // wait out its time-out.
  if (socket) socket->Shutdown();
  if (reader) reader->Terminate();
  reader.reset();
  // The writer goes before the socket it references.
  writer.reset();
  socket.reset();
  if (auto* t = MyTimerHandler.load()) t->RemoveTimer("ClientHeartBeat");
  std::lock_guard id(idLock_);
  serverPcId_.clear();
}

void TMyClient::StopRun() {
  IsRun = false;
}
