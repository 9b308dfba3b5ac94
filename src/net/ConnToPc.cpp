/*
 * Handles direct connections between computers by address. AdvanceExchange answers an incoming
 * probe: it sends a random number and checks the peer's encoded reply against it and this
 * computer's fingerprint. It then says whether this computer is a client and whether it is the
 * master, and either hands the socket to the server role or relays the peer's details to the
 * master. TConnToPcSearchServer is the probing side of the same exchange. It retries while the far
 * side is busy or has no master, and after a failure starts a countdown that restarts the network.
 */
#include "net/ConnToPc.h"
#include "core/FaceText.h"

#include <chrono>
#include <cstdlib>
#include <random>

#include "core/DateTime.h"
#include "core/Identity.h"
#include "core/Log.h"
#include "core/Msg.h"
#include "core/NetUtil.h"
#include "core/TimeUtil.h"
#include "net/Client.h"
#include "net/LanBroadcast.h"
#include "net/MasterSend.h"
#include "net/NetPcInfo.h"
#include "net/NetworkView.h"
#include "net/PcInfo.h"
#include "net/PcMsg.h"
#include "net/Server.h"
#include "net/SocketUtil.h"
#include "net/TcpConn.h"
#include "platform/Platform.h"

namespace {
constexpr char kSplit[] = "<Split>";
constexpr char kEmpty[] = "<Empty>";
constexpr int kBusyWaitMs = 5000;
constexpr int kNoMasterWaitMs = 5000;
constexpr int kBecomeClientMs = 20000;
// A peer's values are short texts; anything longer is refused.
constexpr size_t kMaxValueBytes = 1024;

std::string Bounded(std::string text) {
  // Oversized values become empty rather than truncated, so an oversized id fails the emptiness
  // checks that follow its read.
  return text.size() <= kMaxValueBytes ? text : std::string();
}
}  // namespace

namespace AdvanceExchange {

std::string SecurityString(const std::string& random, const std::string& fingerprint,
                           const std::string& time) {
  // Example: random "42", no fingerprint and time T give "42<Split><Empty><Split>T". The marker
  // stands in for an empty fingerprint, so splitting still yields three parts.
  return random + kSplit + (fingerprint.empty() ? std::string(kEmpty) : fingerprint) + kSplit +
         time;
}

bool AcceptSecurity(const std::string& encoded, const std::string& random,
                    const std::string& ownFingerprint) {
  auto parts = MySplitStr::SplitAll(MyEncrypt::DecodeStr(encoded), kSplit);
  // The time part is only required to exist; the first part must echo the random number sent.
  if (parts.size() != 3 || parts[0] != random) return false;
  std::string theirs = parts[1] == kEmpty ? std::string() : parts[1];
  return theirs == ownFingerprint;
}

void Respond(std::unique_ptr<TTcpSocket> socket) {
  TTcpSocket& s = *socket;
  // One generator per thread, seeded once, so concurrent responders never share its state.
  static thread_local std::mt19937 gen{std::random_device{}()};
  std::string random = std::to_string(std::uniform_int_distribution<int>(0, 999999999)(gen));
  MySocketUtil::SendJsonStr(s, "RandomNumber", random);
  bool accepted =
      AcceptSecurity(Bounded(MySocketUtil::RevJsonStr(s)), random, OwnCloudFingerprint());
  MySocketUtil::SendJsonStr(s, "IsSuccess", accepted);
  // A rejected peer learns this through IsSuccess, and the socket is released when this function
  // returns.
  if (!accepted) return;
  auto* client = MyClient.load();
  bool isClient = client && client->IsConnServer;
  MySocketUtil::SendJsonStr(s, "IsConnectServer", isClient);
  if (!isClient) return;
  auto* server = MyServer.load();
  bool isMaster = server && server->IsBeServer;
  MySocketUtil::SendJsonStr(s, "IsBeServer", isMaster);
  if (isMaster) {
    server->ConnectClient(socket);  // the role keeps the socket when it succeeds
    return;
  }
  // This computer is a client but not the master. It tells the peer who its master is and where to
  // reach it, then forwards the peer's own details to that master.
  std::string master = client->ServerPcID();
  MySocketUtil::SendJsonStr(s, "ServerPcID", master);
  MySocketUtil::SendJsonStr(s, "MasterName", MyNetPcInfoReadUtil::ReadName(master));
  MySocketUtil::SendJsonStr(s, "ServerLanIp", client->ServerLanIp);
  MySocketUtil::SendJsonStr(s, "ServerLanPort", client->ServerLanPort);
  MySocketUtil::SendJsonStr(s, "ServerInternetIp", client->ServerInternetIp);
  MySocketUtil::SendJsonStr(s, "ServerInternetPort", client->ServerInternetPort);
  auto msg = std::make_unique<TAdvancePcConnMsg>();
  msg->PcID = PcInfoSnapshot().PcID;
  msg->ConnPcID = Bounded(MySocketUtil::RevJsonStr(s));
  msg->ConnPcName = Bounded(MySocketUtil::RevJsonStr(s));
  msg->LanIp = Bounded(MySocketUtil::RevJsonStr(s));
  msg->LanPort = Bounded(MySocketUtil::RevJsonStr(s));
  msg->InternetIp = Bounded(MySocketUtil::RevJsonStr(s));
  msg->InternetPort = Bounded(MySocketUtil::RevJsonStr(s));
  // Without the peer's id, nothing is relayed.
  if (msg->ConnPcID.empty()) return;
  client->SendMsgToPc(master, std::move(msg));
}

}  // namespace AdvanceExchange

std::string ConnToPcInputError(const std::string& domain, const std::string& port) {
  // Returns the first problem as translated text; an empty result means both inputs pass.
  if (domain.empty()) return Face::tr("Please input Domain or Ip");
  if (!MyParseHost::IsPortStr(port))
    return Face::tr("Port number is incorrect. Please Input a number between 1 and 65535");
  return "";
}

TRestartConnectToPcThread::TRestartConnectToPcThread(TMySearchMasterHandler& handler, int seconds)
    : TDebugThread("TRestartConnectToPcThread"), handler_(handler), seconds_(seconds) {}

TRestartConnectToPcThread::~TRestartConnectToPcThread() {
  StopAndWait();
}

int TRestartConnectToPcThread::RetrySeconds() {
  const char* setting = std::getenv("DB_CONNPC_RETRY_SECONDS");
  // An unset, non-numeric or non-positive setting falls back to 300 seconds; atoi gives 0 for text
  // like "abc".
  int seconds = setting ? std::atoi(setting) : 0;
  return seconds > 0 ? seconds : 300;
}

void TRestartConnectToPcThread::Execute() {
  auto start = std::chrono::steady_clock::now();
  const int total = seconds_;
  for (;;) {
    auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    // Counted on the steady clock, so a wall-clock change does not stretch the countdown; each
    // pass shows the seconds left.
    int64_t remaining = total - elapsed;
    if (remaining <= 0) {
      handler_.RestartNetwork();
      return;
    }
    NetworkErrorStatusApi::ShowConnAgainRemain(remaining);
    // When Sleep returns false and the thread is terminated, the countdown ends without a restart.
    if (!Sleep(1000) && Terminated()) return;
  }
}

TConnToPcSearchServer::TConnToPcSearchServer(TMySearchMasterHandler& handler, std::string domain,
                                             std::string port)
    : handler_(handler), Domain(std::move(domain)), Port(std::move(port)) {}

TConnToPcSearchServer::~TConnToPcSearchServer() {
  // The countdown thread's destructor stops it and waits for it.
  retry_.reset();
}

void TConnToPcSearchServer::Failed(const std::string& status) {
  RunNetworkStatus = status;
  LogLine("direct connection to " + Domain + ":" + Port + ": " + status);
  if (status == "IpError") {
    NetworkErrorStatusApi::ShowIpError(Domain, Port);
  } else {
    NetworkErrorStatusApi::ShowCannotConn(Domain, Port);
  }
  // A new countdown replaces any earlier one; the old one is stopped and waited for when the
  // pointer is reassigned.
  retry_ = std::make_unique<TRestartConnectToPcThread>(handler_);
  retry_->Start();
}

void TConnToPcSearchServer::Update() {
  // Attempt returns false only when the peer has no master yet; success and every failure end the
  // loop.
  while (!Attempt() && handler_.getIsRun()) {
    // The other computer has no master yet: again in 5 seconds.
    handler_.WaitWhile(kNoMasterWaitMs, [] { return false; });
  }
}

bool TConnToPcSearchServer::Attempt() {
  RunNetworkStatus = "OK";
  const std::string where = Domain + ":" + Port;
  if (MyParseHost::IsIpStr(Domain)) {
    Ip = Domain;
  } else if (!MyParseHost::HostToIP(Domain, Ip)) {
    Failed("IpError");
    return true;
  }
  // This computer knows itself, as every run does.
  TPcInfo own = PcInfoSnapshot();
  if (BroadcastHooks::LanPing) BroadcastHooks::LanPing(own.PcID, own.LanIp, own.LanPort);

  auto socket = std::make_unique<TTcpSocket>();
  for (;;) {
    // A fresh socket for each try, since the busy peer's connection is dropped before the wait.
    socket = std::make_unique<TTcpSocket>();
    TMyTcpConn conn(*socket);
    conn.SetConnSocket(Ip, Port);
    conn.SetConnType("SearchServer");
    bool connected = conn.Conn();
    if (connected) {
      MySocketUtil::RevJsonStr(*socket);  // the responder's PcID: not needed here
      MySocketUtil::SendJsonStr(*socket, "IsSuccess", true);
      // An empty answer counts as a failed connection. A true answer means the peer is busy, so
      // this waits 5 s and dials again.
      std::string busy = MySocketUtil::RevJsonStr(*socket);
      connected = !busy.empty();
      if (connected && MySocketUtil::ToBool(busy)) {
        handler_.WaitWhile(kBusyWaitMs, [] { return false; });
        if (!handler_.getIsRun()) return true;
        continue;
      }
    }
    if (!connected) {
      Failed("NotConn");
      return true;
    }
    break;
  }
  TTcpSocket& s = *socket;
  // From here both sides follow Respond's order: random number, encoded security string, then
  // IsSuccess, IsConnectServer and IsBeServer.
  MySocketUtil::SendJsonStr(s, "MsgType", "ad");
  std::string random = Bounded(MySocketUtil::RevJsonStr(s));
  std::string security = AdvanceExchange::SecurityString(
      random, OwnCloudFingerprint(), MyRegionUtil::ReadRemoteTimeStr(DateTimeUtil::Now()));
  MySocketUtil::SendJsonStr(s, "CloudIdStr", MyEncrypt::EncodeStr(security));
  if (!MySocketUtil::ToBool(MySocketUtil::RevJsonStr(s))) {
    RunNetworkStatus = "SecurityError";
    TNetworkDialogRequest ask;
    ask.Kind = TNetworkDialogRequest::SecurityId;
    ask.Box = Face::Arg(
        Face::tr("Your Security ID Number and %1 Security ID Number are not matched"), {where});
    NetworkDialogApi::Ask(ask);
    NetworkErrorStatusApi::ShowSecurityError(Domain, Port);
    LogLine("direct connection to " + where + ": SecurityError");
    return true;
  }
  if (!MySocketUtil::ToBool(MySocketUtil::RevJsonStr(s))) return false;  // no master there yet
  if (MySocketUtil::ToBool(MySocketUtil::RevJsonStr(s))) {
    // The other computer is the master: this socket becomes the client connection.
    if (auto* client = MyClient.load()) client->ConnectServer(socket);
    return true;
  }
  // The peer is a client, so these six values arrive in Respond's order and name its master and
  // that master's addresses.
  ServerPcID = Bounded(MySocketUtil::RevJsonStr(s));
  ServerPcName = Bounded(MySocketUtil::RevJsonStr(s));
  ServerLanIp = Bounded(MySocketUtil::RevJsonStr(s));
  ServerLanPort = Bounded(MySocketUtil::RevJsonStr(s));
  ServerInternetIp = Bounded(MySocketUtil::RevJsonStr(s));
  ServerInternetPort = Bounded(MySocketUtil::RevJsonStr(s));
  // A master that names this very computer is not taken: its own record stays.
  if (ServerPcID.empty() || ServerPcID == own.PcID) return true;
  NetworkPcApi::AddItem(ServerPcID, ServerPcName);
  // Respond reads these six into the connection message it relays to the master.
  MySocketUtil::SendJsonStr(s, "PcID", own.PcID);
  MySocketUtil::SendJsonStr(s, "PcName", own.PcName);
  MySocketUtil::SendJsonStr(s, "LanIp", own.LanIp);
  MySocketUtil::SendJsonStr(s, "LanPort", own.LanPort);
  MySocketUtil::SendJsonStr(s, "InternetIp", own.InternetIp);
  MySocketUtil::SendJsonStr(s, "InternetPort", own.InternetPort);
  socket.reset();
  // The master normally connects here after "ap_"; else this computer asks it.
  auto* client = MyClient.load();
  // Polls every 100 ms for up to 20 s, stopping early when this computer becomes a client or the
  // handler stops.
  for (int waited = 0; waited < kBecomeClientMs && handler_.getIsRun(); waited += 100) {
    if (client && client->IsConnServer) return true;
    platform::SleepMs(100);
  }
  if (!handler_.getIsRun() || (client && client->IsConnServer)) return true;
  // Only when that wait fails is the master probed directly, with the addresses it gave.
  QueueProbe<TMasterSendInternetPingInfo>(ServerPcID, ServerLanIp, ServerLanPort, ServerInternetIp,
                                          ServerInternetPort);
  return true;
}
