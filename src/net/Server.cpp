#include "net/Server.h"

#include <vector>

#include "core/WebDebug.h"
#include "net/PcInfo.h"
#include "net/PcMsg.h"
#include "platform/Platform.h"

std::atomic<TMyServer*> MyServer{nullptr};

namespace {
class TSendClientFactory : public TMsgFactory {
 public:
  TSendClientFactory() : TMsgFactory("SendClientMsg") {}
  std::unique_ptr<TMsgBase> get() override {
    if (MsgType == "SendClientMsg_SendPc") return std::make_unique<TSendClientMsg>();
    if (MsgType == "SendClientMsg_SendAll") return std::make_unique<TSendClientAllMsg>();
    return nullptr;
  }
};
}  // namespace

void TSendClientMsg::Update() {
  if (auto* s = MyServer.load()) s->SendToPc(TargetPcID, SendMsgStr);
}

void TSendClientAllMsg::Update() {
  if (auto* s = MyServer.load()) s->SendToAll(SendMsgStr);
}

TServerRevMsgThread::TServerRevMsgThread(std::string clientPcId, std::unique_ptr<TTcpSocket> socket)
    : TDebugThread("TServerRevMsgThread"),
      ClientPcID(std::move(clientPcId)),
      TcpSocket(std::move(socket)) {}

TServerRevMsgThread::~TServerRevMsgThread() {
  TcpSocket->Shutdown();
  StopAndWait();
}

void TServerRevMsgThread::Execute() {
  TSendClientFactory factory;
  std::vector<TMsgFactory*> factories{&factory};
  int wait = MyServer.load() ? MyServer.load()->ReceiveWaitSeconds : 600;
  while (!Terminated()) {
    std::string text = MySocketUtil::RevData(*TcpSocket, wait);
    if (text.empty()) break;
    DebugLock.Debug("Server Rev", MsgUtil::getMsgType(text));
    GuardedStep("Server Rev Msg", [&] { DispatchMsg(factories, text); });
  }
  if (auto* s = MyServer.load()) s->ClientLostConn(ClientPcID);
}

TMyServer::~TMyServer() {
  StopRun();
  ServerLostConn();
  std::lock_guard g(ClientListLock);
  finished_.clear();
}

void TMyServer::BeServer() {
  std::lock_guard g(ClientListLock);
  IsBeServer = true;
  clientCount_ = 0;
}

int TMyServer::ClientCount() {
  std::lock_guard g(ClientListLock);
  return clientCount_;
}

void TMyServer::ReapFinished() {
  // Threads that ended are joined here, never on their own thread.
  std::vector<std::unique_ptr<TServerRevMsgThread>> done;
  {
    std::lock_guard g(ClientListLock);
    for (auto it = finished_.begin(); it != finished_.end();) {
      if ((*it)->Finished()) {
        done.push_back(std::move(*it));
        it = finished_.erase(it);
      } else {
        ++it;
      }
    }
  }
}

bool TMyServer::ConnectClient(std::unique_ptr<TTcpSocket>& socket) {
  ReapFinished();
  // Handshakes talk to the peer while holding the lock; two computers that
  // open handshakes towards each other at once would wait on each other's
  // locks until the 60 s reads ran out. A bounded wait gives one of them up.
  std::unique_lock g(ClientListLock, std::defer_lock);
  if (!g.try_lock_for(std::chrono::seconds(10))) return false;
  if (!IsRun) return false;
  TTcpSocket& s = *socket;
  MySocketUtil::SendJsonStr(s, "IsBeServer", bool(IsBeServer));
  std::string conn = MySocketUtil::RevJsonStr(s);
  if (conn.empty() || MySocketUtil::ToBool(conn)) return false;  // default: already a client
  std::string pcId = MySocketUtil::RevJsonStr(s);
  bool exists = pcId.empty() || ServerRevMsgThreadHash.count(pcId) > 0;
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
  auto thread = std::make_unique<TServerRevMsgThread>(key, std::move(socket));
  thread->Start();
  auto& slot = ServerRevMsgThreadHash[key];
  if (slot) finished_.push_back(std::move(slot));
  slot = std::move(thread);
  ++clientCount_;
  return true;
}

void TMyServer::AcceptClient(std::unique_ptr<TTcpSocket> socket) {
  ConnectClient(socket);  // a refused socket closes here
}

void TMyServer::ClientLostConn(const std::string& pcId) {
  if (!IsRun) return;
  bool tell = false;
  {
    std::lock_guard g(ClientListLock);
    auto it = ServerRevMsgThreadHash.find(pcId);
    // Only the thread of this very connection removes it: a newer connection
    // of the same computer may have replaced the entry meanwhile.
    if (it != ServerRevMsgThreadHash.end() &&
        it->second->ThreadId() == platform::CurrentThreadId()) {
      finished_.push_back(std::move(it->second));
      ServerRevMsgThreadHash.erase(it);
      if (clientCount_ > 0) --clientCount_;
      tell = IsBeServer;
    }
  }
  if (tell) {
    TPcOfflineMsg msg;
    msg.PcID = pcId;
    SendToAll(msg.getMsg());
  }
}

void TMyServer::ServerLostConn() {
  {
    std::lock_guard g(ClientListLock);
    IsBeServer = false;
    for (auto& [id, thread] : ServerRevMsgThreadHash) thread->TcpSocket->Shutdown();
  }
  // Wait until every client thread has ended (each removes itself while the
  // role still runs; at exit they only end).
  for (int i = 0; i < 100; ++i) {
    bool allDone = true;
    {
      std::lock_guard g(ClientListLock);
      for (auto& [id, thread] : ServerRevMsgThreadHash)
        if (!thread->Finished()) allDone = false;
    }
    if (allDone) break;
    platform::SleepMs(100);
  }
  std::lock_guard g(ClientListLock);
  for (auto& [id, thread] : ServerRevMsgThreadHash) finished_.push_back(std::move(thread));
  ServerRevMsgThreadHash.clear();
  clientCount_ = 0;
}

void TMyServer::StopRun() {
  IsRun = false;
}

void TMyServer::SendToPc(const std::string& pcId, const std::string& text) {
  std::lock_guard g(ClientListLock);
  auto it = ServerRevMsgThreadHash.find(pcId);
  if (it != ServerRevMsgThreadHash.end()) MySocketUtil::SendString(*it->second->TcpSocket, text);
}

void TMyServer::SendToAll(const std::string& text) {
  std::lock_guard g(ClientListLock);
  for (auto& [id, thread] : ServerRevMsgThreadHash)
    MySocketUtil::SendString(*thread->TcpSocket, text);
}
