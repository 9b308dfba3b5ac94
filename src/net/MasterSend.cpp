/*
 * Runs probes and client connects on a worker pool. AddMasterSend queues a task, and RunTask
 * dispatches on its type; a probe that finds the acceptor busy is queued again to start one second
 * later. RunProbe tries the LAN address and then the Internet one, checks the acceptor's PcID, and
 * plays the prober side of the ping or confirm-connect exchange. Its ping may hand the socket to
 * the server or client role. ConnectToClient opens a "Client" connection for the server.
 */
#include "net/MasterSend.h"

#include <optional>

#include "core/Log.h"
#include "core/TimeUtil.h"
#include "core/WebDebug.h"
#include "net/Client.h"
#include "net/MasterInfo.h"
#include "net/NetPcInfo.h"
#include "net/NetworkView.h"
#include "net/PcInfo.h"
#include "net/Server.h"
#include "net/TcpConn.h"
#include "platform/Platform.h"

std::atomic<TMyMasterSendHandler*> MyMasterSendHandler{nullptr};

TMyMasterSendHandler::~TMyMasterSendHandler() {
  StopRun();
}

void TMyMasterSendHandler::AddMasterSend(std::unique_ptr<TMasterSendTaskBase> task) {
  pool_.Submit([this, t = std::move(task)]() mutable {
    GuardedStep("Master Send Msg", [&] { RunTask(std::move(t)); });
  });
}

void TMyMasterSendHandler::AddMasterBusySend(std::unique_ptr<TMasterSendConnInfo> task) {
  // SendTime is the earliest start; RunTask sleeps until it on a pool thread.
  task->SendTime = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
  AddMasterSend(std::move(task));
}

void TMyMasterSendHandler::RunTask(std::unique_ptr<TMasterSendTaskBase> task) {
  if (dynamic_cast<TMasterConnClientInfo*>(task.get())) {
    ConnectToClient(task->PcID);
    return;
  }
  auto* conn = dynamic_cast<TMasterSendConnInfo*>(task.get());
  if (!conn) return;
  auto wait = conn->SendTime - std::chrono::steady_clock::now();
  if (wait > std::chrono::steady_clock::duration::zero()) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
    // The extra millisecond covers the truncating cast: 999.6 ms left becomes a 1000 ms sleep. A
    // false return drops the task.
    if (!pool_.SleepFor(static_cast<int>(ms) + 1)) return;
  }
  if (!RunProbe(*conn)) {
    // conn points to the same object as task, so ownership passes to the new pointer without a
    // copy.
    task.release();
    AddMasterBusySend(std::unique_ptr<TMasterSendConnInfo>(conn));
  }
}

bool TMyMasterSendHandler::getIsRuning() {
  // Queued tasks count, so a delayed retry still reads as running.
  return !pool_.Stopping() && (pool_.ThreadCount() > 0 || pool_.Queued() > 0);
}

void TMyMasterSendHandler::StopRun(int deadlineMs) {
  pool_.Stop(deadlineMs);
}

void SendOwnIdentity(TTcpSocket& s, bool isLan) {
  TPcInfo pc = PcInfoSnapshot();
  MySocketUtil::SendData(s, pc.PcID);
  MySocketUtil::SendData(s, pc.PcName);
  MySocketUtil::SendData(s, isLan ? pc.LanIp : pc.InternetIp);
  MySocketUtil::SendData(s, isLan ? pc.LanPort : pc.InternetPort);
  MySocketUtil::SendData(s, isLan);
}

namespace {
// One attempt: "SearchServer", the acceptor's PcID must be the expected one.
// A failed attempt shows in the network status as an address tried.
bool Reach(TTcpSocket& s, const std::string& ip, const std::string& port, const std::string& pcId,
           bool isLan) {
  // With no address, the attempt fails without a status entry.
  if (ip.empty() || port.empty()) return false;
  TWatchInCurrentPool watch(s);
  TMyTcpConn conn(s);
  conn.SetConnSocket(ip, port);
  conn.SetConnType("SearchServer");
  bool same = conn.Conn();
  if (same) {
    // The verdict goes back even on a mismatch, so the acceptor is not left waiting for it.
    same = MySocketUtil::RevJsonStr(s) == pcId;
    MySocketUtil::SendJsonStr(s, "IsSuccess", same);
  }
  if (!same) {
    s.Close();
    NetworkStatusApi::SetConnInfo(pcId, ip, port, isLan, false);
  }
  return same;
}
}  // namespace

bool RunProbe(TMasterSendConnInfo& task) {
  DebugLock.Debug("Probe", task.PcID);
  auto socket = std::make_unique<TTcpSocket>();
  bool isLan = true;
  std::string ip = task.Ip, port = task.Port;
  if (!Reach(*socket, ip, port, task.PcID, true)) {
    bool reached = false;
    if (task.HasInternet()) {
      // The cast relies on HasInternet() being true only for a TMasterSendInternerInfo.
      auto& net = static_cast<TMasterSendInternerInfo&>(task);
      isLan = false;
      ip = net.InternetIp;
      port = net.InternetPort;
      socket = std::make_unique<TTcpSocket>();
      reached = Reach(*socket, ip, port, task.PcID, false);
    }
    if (!reached) {
      LogLine("cannot reach " + task.PcID + " at " + task.Ip + ":" + task.Port);
      return true;  // finished: not retried in this run
    }
  }
  // Until a role takes the socket, stopping the pool ends this exchange.
  std::optional<TWatchInCurrentPool> watch(std::in_place, *socket);
  std::string busy = MySocketUtil::RevJsonStr(*socket);
  // A busy acceptor makes RunTask queue the task again.
  if (MySocketUtil::ToBool(busy)) return false;
  NetworkPcApi::SetSocketInfo(task.PcID, ip, isLan, port);
  TTcpSocket& s = *socket;
  // A confirm sends only the identity; the socket then closes.
  if (task.IsConfirm()) {
    MySocketUtil::SendJsonStr(s, "MsgType", "cc");
    SendOwnIdentity(s, isLan);
    return true;
  }
  MySocketUtil::SendJsonStr(s, "MsgType", "pg");
  // The order matches AnswerPing's reads and answers exactly, or both sides misread the stream.
  TPcInfo pc = PcInfoSnapshot();
  SendOwnIdentity(s, isLan);
  auto* server = MyServer.load();
  auto* client = MyClient.load();
  MySocketUtil::SendData(s, int32_t(server ? server->ClientCount() : 0));
  MySocketUtil::SendData(s, MyRegionUtil::ReadRemoteTimeStr(pc.StartTime));
  MySocketUtil::SendData(s, pc.RanNum);
  TMasterInfoAddParams other;
  other.PcID = task.PcID;
  other.ClientCount = MySocketUtil::RevIntData(s);
  other.StartTime = MyRegionUtil::ReadLocalTime(MySocketUtil::RevData(s));
  other.RanNum = MySocketUtil::RevIntData(s);
  MasterInfo().AddItem(other);
  bool ownMaster = server && server->IsBeServer;
  bool ownClient = client && client->IsConnServer;
  MySocketUtil::SendData(s, ownMaster);
  MySocketUtil::SendData(s, ownClient);
  bool otherMaster = MySocketUtil::RevBoolData(s);
  bool otherClient = MySocketUtil::RevBoolData(s);
  // The watch ends before the role decision, which mirrors AnswerPing so that both sides pick
  // opposite roles.
  watch.reset();
  if (ownMaster && !otherMaster && !otherClient && server) {
    server->ConnectClient(socket);
  } else if (otherMaster && !ownMaster && !ownClient && client) {
    client->ConnectServer(socket);
  }
  return true;  // a socket no role took closes here
}

void ConnectToClient(const std::string& clientPcId) {
  auto* server = MyServer.load();
  // Without a server nothing is tried; a failed connect closes the socket on return.
  if (!server) return;
  auto socket = std::make_unique<TTcpSocket>();
  TMyTcpConn conn(*socket);
  conn.SetConnSocket(MyNetPcInfoReadUtil::ReadIp(clientPcId),
                     MyNetPcInfoReadUtil::ReadPort(clientPcId));
  conn.SetConnType("Client");
  if (conn.Conn()) server->ConnectClient(socket);
}
