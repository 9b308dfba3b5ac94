/*
 * Serves the acceptor side of probe connections. ReceiveConn sends the own PcID and reads the
 * prober's verdict, then runs the exchange on a pool thread only if one is idle, answering IsBusy
 * either way. Serve reads the message kind: a ping swaps election data and may hand the socket to
 * the server or client role, and a confirm-connect registers the peer.
 */
#include "net/MasterReceive.h"

#include <future>

#include "core/TimeUtil.h"
#include "core/WebDebug.h"
#include "net/Client.h"
#include "net/MasterInfo.h"
#include "net/MyPcStatus.h"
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

// Fields come in the order SendOwnIdentity writes them: PcID, name, IP, port, LAN flag.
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
  // A connection from this computer's own PcID does not mark the port as accepted.
  if (p.PcID != PcInfoSnapshot().PcID) MyPcStatus::SetAccepted(p.IsLan);
  NetworkPcApi::AddItem(p.PcID, p.PcName);
  NetworkPcApi::SetSocketInfo(p.PcID, p.Ip, p.IsLan, p.Port);
}
}  // namespace

// The reads and sends mirror RunProbe's ping step by step. Even with an empty PcID every answer is
// sent, so the prober does not stall, but nothing is registered and no role takes the socket.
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
  // This is the mirror of the prober's decision. A master takes a peer that is neither master nor
  // client, and a computer that is neither joins a peer that is a master.
  if (ownMaster && !otherMaster && !otherClient && server) {
    server->ConnectClient(socket);
  } else if (otherMaster && !ownMaster && !ownClient && client) {
    client->ConnectServer(socket);
  }
}

void AnswerConfirmConnect(TTcpSocket& socket) {
  Register(ReadPeer(socket));
}

void TMyMasterReceiveHandler::Serve(std::unique_ptr<TTcpSocket> socket) {
  GuardedStep("Master Receive Msg", [&] {
    std::string kind;
    {
      // The watch covers only the kind read; AnswerPing sets none of its own.
      TWatchInCurrentPool watch(*socket);
      kind = MySocketUtil::RevJsonStr(*socket);
    }
    DebugLock.Debug("Master Receive", kind);
    if (kind == "pg") {
      AnswerPing(socket);
    } else if (kind == "cc") {
      TWatchInCurrentPool watch(*socket);
      AnswerConfirmConnect(*socket);
    } else if (kind == "ad" && AdvanceHandler) {
      AdvanceHandler(std::move(socket));
    }
  });
  // The socket closes here unless a role took it.
}

TMyMasterReceiveHandler::~TMyMasterReceiveHandler() {
  StopRun();
}

void TMyMasterReceiveHandler::ReceiveConn(std::unique_ptr<TTcpSocket> socket) {
  if (pool_.Stopping()) return;
  MySocketUtil::SendJsonStr(*socket, "PcID", PcInfoSnapshot().PcID);
  // A false verdict means the prober expected another PcID; the socket closes on return.
  if (!MySocketUtil::ToBool(MySocketUtil::RevJsonStr(*socket))) return;  // "IsSuccess"
  // The answer goes out before the task runs, so the task owns the socket
  // alone; a refused task leaves it here for the busy answer.
  auto held = std::make_shared<std::unique_ptr<TTcpSocket>>(std::move(socket));
  auto ready = std::make_shared<std::promise<void>>();
  auto go = ready->get_future().share();
  bool taken = pool_.SubmitIfIdle([held, go] {
    go.wait();
    if (*held) Serve(std::move(*held));
  });
  if (!taken) {
    MySocketUtil::SendJsonStr(**held, "IsBusy", true);
    return;
  }
  MySocketUtil::SendJsonStr(**held, "IsBusy", false);
  ready->set_value();
}

bool TMyMasterReceiveHandler::getIsRuning() {
  // Counts as running only while at least one pool thread exists.
  return !pool_.Stopping() && pool_.ThreadCount() > 0;
}

void TMyMasterReceiveHandler::StopRun(int deadlineMs) {
  pool_.Stop(deadlineMs);
}
