#include "net/MasterReceive.h"

#include "core/TimeUtil.h"
#include "core/WebDebug.h"
#include "net/Client.h"
#include "net/MasterInfo.h"
#include "net/NetPcInfo.h"
#include "net/PcInfo.h"
#include "net/Server.h"
#include "platform/Platform.h"

std::atomic<TMyMasterReceiveHandler*> MyMasterReceiveHandler{nullptr};

namespace {
struct TPeer {
  std::string PcID, PcName, Ip, Port;
  bool IsLan = false;
};

TPeer ReadPeer(TTcpSocket& s) {
  TPeer p;
  p.PcID = MySocketUtil::RevData(s);
  p.PcName = MySocketUtil::RevData(s);
  p.Ip = MySocketUtil::RevData(s);
  p.Port = MySocketUtil::RevData(s);
  p.IsLan = MySocketUtil::RevBoolData(s);
  return p;
}

void Register(const TPeer& p) {
  if (p.PcID.empty()) return;
  NetworkPcApi::AddItem(p.PcID, p.PcName);
  NetworkPcApi::SetSocketInfo(p.PcID, p.Ip, p.IsLan, p.Port);
}
}  // namespace

void AnswerPing(std::unique_ptr<TTcpSocket>& socket) {
  TTcpSocket& s = *socket;
  TPeer peer = ReadPeer(s);
  TMasterInfoAddParams other;
  other.PcID = peer.PcID;
  other.ClientCount = MySocketUtil::RevIntData(s);
  other.StartTime = MyRegionUtil::ReadLocalTime(MySocketUtil::RevData(s));
  other.RanNum = MySocketUtil::RevIntData(s);
  Register(peer);
  if (!peer.PcID.empty()) MasterInfo().AddItem(other);
  auto* server = MyServer.load();
  auto* client = MyClient.load();
  TPcInfo pc = PcInfoSnapshot();
  MySocketUtil::SendData(s, int32_t(server ? server->ClientCount() : 0));
  MySocketUtil::SendData(s, MyRegionUtil::ReadRemoteTimeStr(pc.StartTime));
  MySocketUtil::SendData(s, pc.RanNum);
  bool otherMaster = MySocketUtil::RevBoolData(s);
  bool otherClient = MySocketUtil::RevBoolData(s);
  bool ownMaster = server && server->IsBeServer;
  bool ownClient = client && client->IsConnServer;
  MySocketUtil::SendData(s, ownMaster);
  MySocketUtil::SendData(s, ownClient);
  if (peer.PcID.empty()) return;
  if (ownMaster && !otherMaster && !otherClient && server) {
    server->ConnectClient(socket);
  } else if (otherMaster && !ownMaster && !ownClient && client) {
    client->ConnectServer(socket);
  }
}

void AnswerConfirmConnect(TTcpSocket& socket) {
  Register(ReadPeer(socket));
}

TMasterReceiveThread::TMasterReceiveThread(TMyMasterReceiveHandler& owner,
                                           std::unique_ptr<TTcpSocket> socket)
    : TDebugThread("TMasterReceiveThread"), owner_(owner), socket_(std::move(socket)) {}

TMasterReceiveThread::~TMasterReceiveThread() {
  if (socket_) socket_->Shutdown();
  StopAndWait();
}

void TMasterReceiveThread::Execute() {
  GuardedStep("Master Receive Msg", [this] {
    std::string kind = MySocketUtil::RevJsonStr(*socket_);
    DebugLock.Debug("Master Receive", kind);
    if (kind == "pg") {
      AnswerPing(socket_);
    } else if (kind == "cc") {
      AnswerConfirmConnect(*socket_);
    } else if (kind == "ad" && TMyMasterReceiveHandler::AdvanceHandler) {
      TMyMasterReceiveHandler::AdvanceHandler(std::move(socket_));
    }
  });
  socket_.reset();  // closed unless a role took it
  owner_.Remove(this);
}

TMyMasterReceiveHandler::~TMyMasterReceiveHandler() {
  StopRun();
  std::lock_guard g(ThreadLock);
  finished_.clear();
}

void TMyMasterReceiveHandler::ReceiveConn(std::unique_ptr<TTcpSocket> socket) {
  if (!IsRun) return;
  MySocketUtil::SendJsonStr(*socket, "PcID", PcInfoSnapshot().PcID);
  if (!MySocketUtil::ToBool(MySocketUtil::RevJsonStr(*socket))) return;  // "IsSuccess"
  std::lock_guard g(ThreadLock);
  finished_.clear();
  if (MasterReceiveThreadList.size() >= kMaxThreads) {
    MySocketUtil::SendJsonStr(*socket, "IsBusy", true);
    return;
  }
  MySocketUtil::SendJsonStr(*socket, "IsBusy", false);
  auto thread = std::make_unique<TMasterReceiveThread>(*this, std::move(socket));
  thread->Start();
  MasterReceiveThreadList.push_back(std::move(thread));
}

void TMyMasterReceiveHandler::Remove(TMasterReceiveThread* thread) {
  std::lock_guard g(ThreadLock);
  for (auto it = MasterReceiveThreadList.begin(); it != MasterReceiveThreadList.end(); ++it) {
    if (it->get() == thread) {
      finished_.push_back(std::move(*it));
      MasterReceiveThreadList.erase(it);
      return;
    }
  }
}

size_t TMyMasterReceiveHandler::ThreadCount() {
  std::lock_guard g(ThreadLock);
  return MasterReceiveThreadList.size();
}

bool TMyMasterReceiveHandler::getIsRuning() {
  return IsRun && ThreadCount() > 0;
}

void TMyMasterReceiveHandler::StopRun() {
  IsRun = false;
  while (ThreadCount() > 0) platform::SleepMs(100);
}
