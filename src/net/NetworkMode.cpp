/*
 * Handles the network mode, the status bar's connection text and the election of a master.
 * NetworkModeApi saves the chosen mode through NetworkConnApi and queues a status-bar change
 * showing it; the Enter and Join actions then restart the network through the search-master
 * handler. ConnectionStatus keeps a connecting flag and a dot counter under one mutex and queues
 * each text change to the view. RegisterElectionLifecycle plugs the run loop's hooks, the
 * connection routing, the broadcast hooks and the named timers into these pieces, and it creates,
 * stops and deletes the server, the client and the master send and receive handlers. Each of these
 * callbacks loads its global pointer and does nothing when the pointer is null.
 */
#include "net/NetworkMode.h"
#include "core/FaceText.h"

#include <mutex>

#include "core/App.h"
#include "core/ChangeQueue.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "core/ViewState.h"
#include "net/Client.h"
#include "net/ConnToPc.h"
#include "net/LanBroadcast.h"
#include "net/Listener.h"
#include "net/MasterInfo.h"
#include "net/MasterReceive.h"
#include "net/MasterSend.h"
#include "net/NetPcInfo.h"
#include "net/NetworkView.h"
#include "net/PcInfo.h"
#include "net/PcMsg.h"
#include "net/SearchMaster.h"
#include "net/Server.h"
#include "net/TcpConn.h"
#include "platform/Platform.h"

namespace NetworkModeApi {
// Saves the mode first, then builds the status text from the arguments rather than rereading the
// stored mode.
void SetNetworkMode(const std::string& type, const std::string& value1, const std::string& value2) {
  NetworkConnApi::SetMode(type, value1, value2);
  class TModeFace : public TFaceChangeInfo {
   public:
    TModeFace(std::string t, std::string icon) : text_(std::move(t)), icon_(std::move(icon)) {}
    void Update() override {
      MainView().StatusPanels[spNetworkMode].Text = text_;
      MainView().StatusPanels[spNetworkMode].Icon = icon_;
      NotifyMainViewChanged();
    }

   private:
    std::string text_, icon_;
  };
  // Any type other than Group or ConnPc, Local included, gets the LAN icon; the Security suffix is
  // added when the own cloud fingerprint is non-empty.
  const char* icon = type == "Group"    ? "status-group"
                     : type == "ConnPc" ? "status-connpc"
                                        : "status-lan";
  (new TModeFace(ConnectionStatus::ModeText(type, value1, !OwnCloudFingerprint().empty()), icon))
      ->AddChange();
}
// At every network reset: the mode as it is (the security ID may have changed).
void ShowMode() {
  // The stored values are passed back through SetNetworkMode, so the mode is written again
  // unchanged and only the queued status text can differ.
  auto m = NetworkConnApi::ReadMode();
  SetNetworkMode(m.Type, m.Value1, m.Value2);
}
void SelectLocalNetwork() {
  SetNetworkMode("Local", "", "");
}
void SelectGroup(const std::string& name) {
  SetNetworkMode("Group", name, "");
}
void SelectConnToPc(const std::string& d, const std::string& p) {
  SetNetworkMode("ConnPc", d, p);
}
void SelectLocalConn(const std::string& pcId) {
  // Acts only in Local mode and records pcId as the first value; unlike SetNetworkMode, it queues
  // no status-bar change.
  if (NetworkConnApi::ReadMode().Type == "Local") NetworkConnApi::SetMode("Local", pcId, "", false);
}
void RestartNetwork() {
  if (auto* h = MySearchMasterHandler.load()) h->RestartNetwork();
}
void EnterLan() {
  // Each Enter action saves the new mode before it requests the restart.
  SelectLocalNetwork();
  RestartNetwork();
}
void EnterGroup(const std::string& name) {
  SelectGroup(name);
  RestartNetwork();
}
void EnterConnToPc(const std::string& d, const std::string& p) {
  SelectConnToPc(d, p);
  RestartNetwork();
}
// Adds an unknown group, or stores a new password for a known group whose password differs. It
// then restarts unless this group is already selected and nothing changed. Example: rejoining the
// current group with its stored password returns with no restart, while a different password sets
// changed and forces one.
void JoinAGroup(const std::string& name, const std::string& password) {
  bool changed = false;
  if (!NetworkGroupInfoReadUtil::ReadIsExist(name)) {
    NetworkConnApi::AddGroup(name, password);
  } else if (NetworkGroupInfoReadUtil::ReadPassword(name) != password) {
    NetworkConnApi::SetPassword(name, password);
    changed = true;
  }
  auto mode = NetworkConnApi::ReadMode();
  if (mode.Type == "Group" && mode.Value1 == name && !changed) return;
  SelectGroup(name);
  RestartNetwork();
}
void ConnToAPc(const std::string& d, const std::string& p) {
  // The computer is added on every call; the restart is skipped only when the same domain and port
  // are already selected.
  NetworkConnApi::AddConnToPc(d, p);
  auto mode = NetworkConnApi::ReadMode();
  if (mode.Type == "ConnPc" && mode.Value1 == d && mode.Value2 == p) return;
  SelectConnToPc(d, p);
  RestartNetwork();
}
}  // namespace NetworkModeApi

namespace ConnectionStatus {
namespace {
// The status and its queued text change together, so a "connecting" tick
// that raced with the end of the connecting can never be shown after it.
std::mutex gStatusLock;
// True from ShowConnecting until ShowNotConnected or ShowConnected runs; RefreshConnecting does
// nothing while it is false.
bool gConnecting = false;
// The number of dots after the connecting text; ShowConnecting resets it to 0.
int gDots = 0;
class TStatusFace : public TFaceChangeInfo {
 public:
  TStatusFace(std::string t, std::string icon) : text_(std::move(t)), icon_(std::move(icon)) {}
  void Update() override {
    MainView().StatusPanels[spMyStatus].Text = text_;
    MainView().StatusPanels[spMyStatus].Icon = icon_;
    NotifyMainViewChanged();
  }

 private:
  std::string text_, icon_;
};
// Both callers pass false, so any dot ticking stops with this change.
void Show(const std::string& text, bool connecting, const char* icon) {
  std::lock_guard g(gStatusLock);
  gConnecting = connecting;
  (new TStatusFace(text, icon))->AddChange();
}
}  // namespace

void ShowNotConnected() {
  Show(FACE_NOOP("Face", "未连接"), false, "status-offline");
}
void ShowConnecting() {
  std::lock_guard g(gStatusLock);
  gConnecting = true;
  gDots = 0;
  (new TStatusFace(FACE_NOOP("Face", "连接中"), "status-connecting"))->AddChange();
}
void RefreshConnecting() {
  std::lock_guard g(gStatusLock);
  if (!gConnecting) return;
  // Example: at 3 dots the next tick gives (3+1)%4 = 0, so the bare connecting text shows again.
  gDots = (gDots + 1) % 4;
  (new TStatusFace(FACE_NOOP("Face", "连接中") + std::string(static_cast<size_t>(gDots), '.'),
                   "status-connecting"))
      ->AddChange();
}
void ShowConnected() {
  Show(FACE_NOOP("Face", "已连接"), false, "status-online");
}
// For LAN the value is ignored; for Group and ConnPc the value replaces the LAN text.
std::string ModeText(const std::string& type, const std::string& value, bool security) {
  std::string text = FACE_NOOP("Face", "局域网");
  if (type == "Group") text = "Group: " + value;
  if (type == "ConnPc") text = "Connect: " + value;
  return security ? text + " ( Security )" : text;
}
}  // namespace ConnectionStatus

namespace {

// The client counts only once it has connected to a server; a missing client never counts.
bool IsClient() {
  auto* c = MyClient.load();
  return c && c->IsConnServer;
}

// True while any one of the master send handler, the master receive handler or the broadcast
// receiver is still running.
bool ProbesBusy() {
  auto* s = MyMasterSendHandler.load();
  auto* r = MyMasterReceiveHandler.load();
  auto* b = MyBroadcastReceiver.load();
  return (s && s->getIsRuning()) || (r && r->getIsRuning()) || (b && b->IsRunning());
}

// Polls every 100 ms while the handler runs and this computer is not yet a client, for at least
// minMs and then for as long as ProbesBusy holds. Example: with minMs 250 and idle probes, waited
// goes 0, 100, 200, 300, which is three sleeps. A status other than OK skips the wait entirely.
void WaitStep(TMySearchMasterHandler& h, int minMs, const std::string& status) {
  if (status != "OK") return;
  int waited = 0;
  while (h.getIsRun() && !IsClient() && (waited < minMs || ProbesBusy())) {
    platform::SleepMs(100);
    waited += 100;
  }
}

// Returns true when the status is not OK and the handler still runs, or when this computer ends up
// a client and the handler still runs; otherwise it returns false, and a failed join is logged as
// the network running again.
bool ElectAndJoin(const std::string& status) {
  auto* h = MySearchMasterHandler.load();
  if (!h) return false;
  WaitStep(*h, h->FirstWaitMs, status);
  std::string own = PcInfoSnapshot().PcID;
  // MaxPcID picks the candidate master from the master info gathered during the first wait.
  std::string best = MasterInfo().MaxPcID();
  LogLine("election: best candidate " + best + (best == own ? " (this computer)" : "") +
          (IsClient() ? ", already a client" : ""));
  // This computer becomes the server only when the status is OK, it is still running, it is not
  // yet a client and its own ID is the best. Every activated PC then gets a client-info send task.
  if (status == "OK" && h->getIsRun() && !IsClient() && best == own) {
    if (auto* server = MyServer.load()) server->BeServer();
    auto activated = MyNetPcInfoReadUtil::ReadActivatePcList();
    if (auto* send = MyMasterSendHandler.load()) {
      for (const auto& id : activated) {
        auto task = std::make_unique<TMasterConnClientInfo>();
        task->PcID = id;
        send->AddMasterSend(std::move(task));
      }
    }
    // The no-PC notice shows when the activated list has at most one entry.
    if (activated.size() <= 1) NetworkErrorStatusApi::ShowNoPc();
  }
  // This second wait uses SecondWaitMs under the same rules as the first.
  WaitStep(*h, h->SecondWaitMs, status);
  if (!h->getIsRun()) return false;
  if (status != "OK") {
    ConnectionStatus::ShowNotConnected();
    return true;
  }
  // When this computer is not a client, it opens a TCP connection of type Server to the stored IP
  // and port of the current best candidate, which is read again after the second wait.
  if (!IsClient()) {
    std::string master = MasterInfo().MaxPcID();
    auto socket = std::make_unique<TTcpSocket>();
    TMyTcpConn conn(*socket);
    conn.SetConnSocket(MyNetPcInfoReadUtil::ReadIp(master), MyNetPcInfoReadUtil::ReadPort(master));
    conn.SetConnType("Server");
    // The socket is passed to the client only when Conn succeeds.
    if (conn.Conn())
      if (auto* c = MyClient.load()) c->ConnectServer(socket);
  }
  // Whether this computer joined is judged by IsClient again, so either path above can lead here.
  if (IsClient()) {
    if (auto* c = MyClient.load()) LogLine("joined master " + c->ServerPcID());
    ConnectionStatus::ShowConnected();
    return h->getIsRun();
  }
  LogLine("joining master " + MasterInfo().MaxPcID() + " failed; the network runs again");
  return false;
}

void OnTimer(const char* name, std::function<void()> fn) {
  TimerActions::Register(name, std::move(fn));
}

}  // namespace

void RegisterElectionLifecycle() {
  // Incoming connections are routed by their type name. When the matching handler is missing, the
  // unique_ptr socket is destroyed as the lambda returns.
  ConnRouting::Register("SearchServer", [](std::unique_ptr<TTcpSocket> s) {
    if (auto* r = MyMasterReceiveHandler.load()) r->ReceiveConn(std::move(s));
  });
  TMyMasterReceiveHandler::AdvanceHandler = AdvanceExchange::Respond;
  ConnRouting::Register("Client", [](std::unique_ptr<TTcpSocket> s) {
    if (auto* c = MyClient.load()) c->AcceptServer(std::move(s));
  });
  ConnRouting::Register("Server", [](std::unique_ptr<TTcpSocket> s) {
    if (auto* server = MyServer.load()) server->AcceptClient(std::move(s));
  });
  BroadcastHooks::LanPing = [](const std::string& id, const std::string& ip,
                               const std::string& port) {
    auto* send = MyMasterSendHandler.load();
    if (!send) return;
    // Each LAN ping becomes a send task that carries the pinging PC's ID, IP and port.
    auto task = std::make_unique<TMasterSendLanPingInfo>();
    task->PcID = id;
    task->Ip = ip;
    task->Port = port;
    send->AddMasterSend(std::move(task));
  };
  BroadcastHooks::IsServer = [] {
    auto* s = MyServer.load();
    return s && s->IsBeServer;
  };
  BroadcastHooks::ClientCount = [] {
    auto* s = MyServer.load();
    return s ? s->ClientCount() : 0;
  };
  // At each reset the mode is shown again if the registry exists, and the master info restarts
  // from this PC alone, with 0 as its second field. The connecting tick timer starts, the status
  // shows connecting, and the network button is enabled.
  RunLoopHooks::ResetMaster = [] {
    if (NetPcRegistryExists()) NetworkModeApi::ShowMode();
    TPcInfo pc = PcInfoSnapshot();
    MasterInfo().ResetMasterPc({pc.PcID, 0, pc.StartTime, pc.RanNum});
    if (auto* t = MyTimerHandler.load()) t->AddTimer("RefreshConnecting", 1);
    ConnectionStatus::ShowConnecting();
    NetworkButtonApi::SetEnabled(true);
  };
  RunLoopHooks::AfterSearch = [] {
    // The restart timer is armed with 10 when the LAN IP is loopback and 600 otherwise, in the
    // timer's own units.
    if (auto* t = MyTimerHandler.load())
      t->AddTimer("RestartNetwork", PcInfoSnapshot().LanIp == "127.0.0.1" ? 10 : 600);
  };
  RunLoopHooks::ElectAndJoin = [](const std::string& status) {
    bool stay = ElectAndJoin(status);
    // The tick timer is removed after every election, whatever its result, so no more dots are
    // queued.
    if (auto* t = MyTimerHandler.load()) t->RemoveTimer("RefreshConnecting");
    return stay;
  };
  RunLoopHooks::LoseConnections = [] {
    // Notifies the restart hook first, then drops the client's and the server's connections,
    // removes the restart timer and shows not connected.
    if (NetworkHooks::OnNetworkRestart) NetworkHooks::OnNetworkRestart();
    if (auto* c = MyClient.load()) c->ClientLostConn();
    if (auto* s = MyServer.load()) s->ServerLostConn();
    if (auto* t = MyTimerHandler.load()) t->RemoveTimer("RestartNetwork");
    ConnectionStatus::ShowNotConnected();
  };
  OnTimer("RefreshConnecting", [] { ConnectionStatus::RefreshConnecting(); });
  // The mapping is renewed (routers forget mappings when they restart).
  OnTimer("PortMapping", [] {
    // Skipped while the handler is missing or not running. When it has a port mapping, the result
    // of adding this PC's LAN IP and internet port is stored through SetRouterMapped.
    auto* h = MySearchMasterHandler.load();
    if (!h || !h->getIsRun()) return;
    if (auto mapping = h->PortMapping()) {
      TPcInfo pc = PcInfoSnapshot();
      h->SetRouterMapped(mapping->AddMapping(pc.LanIp, pc.InternetPort));
    }
  });
  OnTimer("RestartNetwork", [] {
    auto* h = MySearchMasterHandler.load();
    auto* s = MyServer.load();
    // Restarts only when this computer is the server and has at most one client; a server with two
    // or more clients keeps running.
    if (h && h->getIsRun() && s && s->IsBeServer && s->ClientCount() <= 1) h->RestartNetwork();
  });
  OnTimer("ClientHeartBeat", [] {
    auto* c = MyClient.load();
    if (!c) return;
    // Each tick sends a heartbeat carrying this PC's ID to all through the client, then calls the
    // optional heartbeat hook.
    auto beat = std::make_unique<TPcHeartBeatMsg>();
    beat->PcID = PcInfoSnapshot().PcID;
    c->SendMsgToAll(std::move(beat));
    if (NetworkHooks::OnClientHeartBeat) NetworkHooks::OnClientHeartBeat();
  });

  TAppLifecycle::OnCreate(TCreateStep::Network, [] {
    MyServer = new TMyServer();
    MyClient = new TMyClient();
    MyMasterSendHandler = new TMyMasterSendHandler();
    MyMasterReceiveHandler = new TMyMasterReceiveHandler();
  });
  TAppLifecycle::OnStop(TStopSlot::MasterSend, [] {
    if (auto* s = MyMasterSendHandler.load()) s->StopRun();
  });
  TAppLifecycle::OnStop(TStopSlot::MasterReceive, [] {
    if (auto* r = MyMasterReceiveHandler.load()) r->StopRun();
  });
  TAppLifecycle::OnStop(TStopSlot::Client, [] {
    if (auto* c = MyClient.load()) c->StopRun();
  });
  TAppLifecycle::OnStop(TStopSlot::Server, [] {
    if (auto* s = MyServer.load()) s->StopRun();
  });
  TAppLifecycle::OnFree(TFreeStep::Network, [] {
    // Deleted in the reverse order of creation; each global is null before its object is deleted.
    delete MyMasterReceiveHandler.exchange(nullptr);
    delete MyMasterSendHandler.exchange(nullptr);
    delete MyClient.exchange(nullptr);
    delete MyServer.exchange(nullptr);
  });
}
