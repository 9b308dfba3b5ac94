/*
 * Runs the network again and again on one master thread and keeps the router's part on a thread of
 * its own. TMasterThread::RunOnce resets the run, StartStep confirms the LAN address and free
 * ports, starts the listeners, starts TRouterThread and builds the search for the chosen mode, and
 * StopStep tears it all down. TRouterThread publishes its TPortMapping and status into the handler
 * under mappingLock_ as they arrive, so readers of PortMapping and RouterStatus never wait on a
 * router. RestartNetwork clears IsConnecting, which ends the sleep in RunOnce, and StopRun clears
 * IsRun, which ends the loop in Execute.
 */
#include "net/SearchMaster.h"

#include <algorithm>
#include <cstdlib>

#include "core/Log.h"
#include "core/NetUtil.h"
#include "core/Timer.h"
#include "core/WebDebug.h"
#include "net/ConnToPc.h"
#include "net/GroupSearch.h"
#include "net/Listener.h"
#include "net/MyPcStatus.h"
#include "net/NetPcInfo.h"
#include "net/NetworkView.h"
#include "net/PcInfo.h"
#include "net/SocketUtil.h"
#include "net/TcpConn.h"
#include "platform/Platform.h"

std::atomic<TMySearchMasterHandler*> MySearchMasterHandler{nullptr};

// Tries start up to start + 10000, capped at 65535. For example, start 60000 tries only 60000 to
// 65535, and 0, a negative start or one above 65535 gives 0 at once.
int FindFreePort(int start) {
  if (start <= 0 || start > 65535) return 0;
  for (int port = start; port <= std::min(65535, start + 10000); ++port)
    if (MyTcpUtil::getPortAvaialble(port)) return port;
  return 0;
}

bool PortMappingEnabled() {
  const char* setting = std::getenv("DB_PORT_MAPPING");
  return !setting || std::string(setting) != "off";
}

int PortMappingRenewSeconds() {
  const char* setting = std::getenv("DB_PORT_MAPPING_SECONDS");
  // A value atoi cannot read, zero or a negative number all fall back to 600.
  int seconds = setting ? std::atoi(setting) : 0;
  return seconds > 0 ? seconds : 600;
}

TLanSearchRun::TLanSearchRun() {
  // Every datagram is handed to whichever broadcast receiver is registered at that moment, and
  // none is dropped silently if none is.
  socket_.Bind([](const std::string& text, const std::string& from) {
    if (auto* r = MyBroadcastReceiver.load()) r->ReceiveBroadcast(text, from);
  });
  if (!socket_.BindResult().empty())
    LogLine("broadcast port " + std::to_string(kBroadcastPort) + ": " + socket_.BindResult());
  // The search thread shares socket_, so it is started only after the bind.
  searchThread_ = std::make_unique<TLanSearchPcThread>(socket_);
  searchThread_->Start();
}

TLanSearchRun::~TLanSearchRun() {
  // The thread is destroyed before the socket it uses is closed.
  searchThread_.reset();
  socket_.Close();
}

void TLanSearchRun::Update() {
  MyPcStatus::SetBroadcast(true, socket_.BindResult());
  socket_.SendMsg(BuildAnnouncement("StartLan"));
  ++LanAnnouncementsSent;
  // A computer to contact directly (a lone master found a larger group).
  std::string target = NetworkConnApi::ReadMode().Value1;
  if (target.empty()) return;
  std::string ip = MyNetPcInfoReadUtil::ReadIp(target);
  std::string port = MyNetPcInfoReadUtil::ReadPort(target);
  if (ip.empty() || port.empty()) return;
  NetworkPcApi::AddItem(target, MyNetPcInfoReadUtil::ReadName(target));
  if (BroadcastHooks::LanPing) BroadcastHooks::LanPing(target, ip, port);
}

TMasterThread::TMasterThread(TMySearchMasterHandler& owner)
    : TDebugThread("TMasterThread"), owner_(owner) {}

TMasterThread::~TMasterThread() {
  StopAndWait();
}

void TMasterThread::Execute() {
  while (!Terminated() && owner_.IsRun) RunOnce();
}

TRouterThread::TRouterThread(TMySearchMasterHandler& owner, std::string lanIp, int internetPort)
    : TDebugThread("TRouterThread"),
      owner_(owner),
      mapping_(std::make_shared<TPortMapping>()),
      lanIp_(std::move(lanIp)),
      internetPort_(internetPort) {}

TRouterThread::~TRouterThread() {
  Stop();
}

void TRouterThread::Stop() {
  // Cancel comes first so that the router waits end within 100 ms, and StopAndWait does not sit
  // out a whole discovery.
  mapping_->Cancel();
  StopAndWait();
}

void TRouterThread::Execute() {
  // Passed to Choose so that the web service attempts end once Stop is asked for.
  auto keepGoing = [this] { return !Terminated(); };
  if (PortMappingEnabled()) {
    mapping_->Create();
    if (!mapping_->IsPortMapable && !Terminated())
      LogLine("router: " + mapping_->LastDiscoveryError);
  }
  if (Terminated()) return;
  {
    // Published before the Internet address is chosen: the mapping and the Found flag become
    // visible while Choose still runs, and Mapped stays false until the port is forwarded.
    std::lock_guard g(owner_.mappingLock_);
    owner_.mapping_ = mapping_;
    owner_.router_ = {mapping_->IsPortMapable, mapping_->StatusText(), false};
  }
  std::string ip = InternetAddress::Choose(*mapping_, MyWebDebug::BaseUrl(), lanIp_, keepGoing);
  if (Terminated()) return;
  MyPcInfoApi::SetInternetIp(ip);

  // The router forwards the first port it accepts, from the Internet port up.
  if (!mapping_->IsPortMapable || internetPort_ <= 0) return;
  // MapFirstFreePort tries up to 101 ports. If the router takes a higher one, for example 26955
  // because 26954 is mapped elsewhere, the saved Internet port and the Internet listener move to
  // it.
  int mapped = mapping_->MapFirstFreePort(lanIp_, internetPort_);
  if (Terminated()) return;
  if (mapped > 0 && mapped != internetPort_) {
    MyPcInfoApi::SetInternetPort(std::to_string(mapped));
    if (auto* l = MyListener.load()) l->StartListenInternet(std::to_string(mapped));
  }
  LogLine("router " + mapping_->StatusText() + ": " +
          (mapped > 0 ? "port " + std::to_string(mapped) + " forwarded" : "no port forwarded"));
  // The renewal timer is added only after a run reaches this point, which needs a router that can
  // map and a port above 0.
  owner_.SetRouterMapped(mapped > 0);
  if (auto* t = MyTimerHandler.load()) t->AddTimer("PortMapping", PortMappingRenewSeconds());
}

// The addresses and ports this run listens on, at once; the router's part
// follows beside the LAN steps, from when the listeners are up.
void TMasterThread::StartPortMapping() {
  {
    std::lock_guard g(owner_.mappingLock_);
    // Cleared so that readers see no mapping and "No." until this run's discovery publishes its
    // own.
    owner_.mapping_.reset();
    owner_.router_ = {};
  }
  TPcInfo pc = PcInfoSnapshot();
  auto ips = MyIpList::get();
  std::string lanIp =
      std::find(ips.begin(), ips.end(), pc.RealLanIp) != ips.end() ? pc.RealLanIp : ips.front();
  if (lanIp != pc.LanIp) MyPcInfoApi::SetTempLanIp(lanIp);
  // Until the router or the web service tells better, the LAN address.
  if (pc.InternetIp.empty()) MyPcInfoApi::SetInternetIp(lanIp);

  int lanPort = MySocketUtil::ToInt(pc.LanPort);
  // An unset LAN port searches from 8585.
  int freeLan = FindFreePort(lanPort > 0 ? lanPort : 8585);
  if (freeLan > 0 && std::to_string(freeLan) != pc.LanPort)
    MyPcInfoApi::SetLanPort(std::to_string(freeLan));

  int internetPort = MySocketUtil::ToInt(pc.InternetPort);
  int start = internetPort > 0 ? internetPort : 26954;
  if (start == freeLan) ++start;  // the LAN listener takes that one
  int freeInternet = FindFreePort(start);
  // A search that started below freeLan can still stop on it when the ports in between are taken,
  // so it searches again above it.
  if (freeInternet == freeLan) freeInternet = FindFreePort(freeInternet + 1);
  if (freeInternet > 0 && std::to_string(freeInternet) != pc.InternetPort)
    MyPcInfoApi::SetInternetPort(std::to_string(freeInternet));

  // Started once the listeners are up: a port it maps elsewhere moves them.
  routerThread_ = std::make_unique<TRouterThread>(owner_, lanIp, freeInternet);
}

void TMasterThread::StopPortMapping() {
  if (routerThread_) routerThread_->Stop();
  routerThread_.reset();
  if (auto* t = MyTimerHandler.load()) t->RemoveTimer("PortMapping");
  std::shared_ptr<TPortMapping> mapping;
  bool mapped;
  {
    std::lock_guard g(owner_.mappingLock_);
    // Moving the pointer out and clearing Mapped under the lock means a second call finds nothing
    // to take back.
    mapping = std::move(owner_.mapping_);
    mapped = owner_.router_.Mapped;
    owner_.router_.Mapped = false;
  }
  // Only a forwarded port is taken back: a router that never answered is not asked again.
  if (mapping && mapped) mapping->RemoveMapping(PcInfoSnapshot().InternetPort);
}

void TMasterThread::StartStep() {
  GuardedStep("Run Network", [this] {
    DebugLock.Debug("Run Network");
    owner_.IsConnecting = true;
    // The ports are settled before the listeners start on them.
    StartPortMapping();
    TPcInfo pc = PcInfoSnapshot();
    if (auto* l = MyListener.load()) {
      l->StartListenLan(pc.LanPort);
      l->StartListenInternet(pc.InternetPort);
    }
    // routerThread_ is always set by StartPortMapping just above.
    routerThread_->Start();
    auto mode = NetworkConnApi::ReadMode();
    if (mode.Type == "ConnPc") {
      SearchServerRun = std::make_unique<TConnToPcSearchServer>(owner_, mode.Value1, mode.Value2);
    } else if (mode.Type == "Group") {
      auto group = std::make_unique<TGroupSearchServer>(owner_);
      group->SetGroupInfo(mode.Value1, NetworkGroupInfoReadUtil::ReadPassword(mode.Value1));
      SearchServerRun = std::move(group);
    } else {
      SearchServerRun = std::make_unique<TLanSearchRun>();
    }
    SearchServerRun->Update();
    RunNetworkStatus = SearchServerRun->getRunNetworkStatus();
    {
      std::lock_guard g(owner_.mappingLock_);
      // Copied under mappingLock_ for NetworkStatus, which other threads read.
      owner_.networkStatus_ = RunNetworkStatus;
    }
    if (RunLoopHooks::AfterSearch) RunLoopHooks::AfterSearch();
  });
}

void TMasterThread::StopStep() {
  GuardedStep("Stop Network", [this] {
    DebugLock.Debug("Stop Network");
    // The router's part first: it may move the Internet listener, which
    // must not come back after the listeners stop.
    if (routerThread_) routerThread_->Stop();
    if (RunLoopHooks::LoseConnections) RunLoopHooks::LoseConnections();
    SearchServerRun.reset();
    if (auto* l = MyListener.load()) l->StopListen();
    // Runs last: the router thread is already stopped, so the mapping it published can no longer
    // change.
    StopPortMapping();
  });
}

void TMasterThread::RunOnce() {
  ++owner_.RunCount;
  MyPcStatus::ResetRun();
  MyPcStatus::SetBroadcast(NetworkConnApi::ReadMode().Type == "Local", "");
  // Each run starts from an empty list of computers and a reset status.
  NetworkPcApi::ResetNetwork();
  if (RunLoopHooks::ResetMaster) RunLoopHooks::ResetMaster();
  RunNetworkStatus = "OK";
  StartStep();
  bool stay =
      RunLoopHooks::ElectAndJoin ? RunLoopHooks::ElectAndJoin(RunNetworkStatus) : owner_.getIsRun();
  if (stay) {
    // Asleep until a restart or the exit wakes us.
    while (!Terminated() && owner_.getIsRun()) WaitForWake();
  }
  // Runs whether or not the run stayed, so every StartStep is matched by a teardown.
  StopStep();
}

TMySearchMasterHandler::TMySearchMasterHandler()
    : MasterThread(std::make_unique<TMasterThread>(*this)) {}

TMySearchMasterHandler::~TMySearchMasterHandler() {
  StopRun();
}

void TMySearchMasterHandler::StartRun() {
  if (MasterThread) MasterThread->Start();
}

void TMySearchMasterHandler::RestartNetwork() {
  if (!IsRun) return;
  NetworkErrorStatusApi::HideError();
  NetworkButtonApi::SetEnabled(false);
  // Clearing IsConnecting makes getIsRun false, so the woken master leaves its sleep, tears the
  // run down and, with IsRun still true, starts the next one.
  IsConnecting = false;
  if (MasterThread) MasterThread->WakeUp();
}

void TMySearchMasterHandler::StopRun() {
  // IsRun false ends the loop in Execute after the current teardown, and StopAndWait waits for
  // that.
  IsRun = false;
  IsConnecting = false;
  if (MasterThread) MasterThread->StopAndWait();
}

void TMySearchMasterHandler::WaitWhile(int minMs, const std::function<bool()>& keepWaiting) {
  int waited = 0;
  // Sleeps in whole 100 ms steps, so minMs 250 waits at least 300 ms. A restart or a stop ends the
  // wait at once, even before minMs has passed.
  while (getIsRun() && (waited < minMs || keepWaiting())) {
    platform::SleepMs(100);
    waited += 100;
  }
}

std::shared_ptr<TPortMapping> TMySearchMasterHandler::PortMapping() {
  std::lock_guard g(mappingLock_);
  return mapping_;
}

TMySearchMasterHandler::TRouterStatus TMySearchMasterHandler::RouterStatus() {
  std::lock_guard g(mappingLock_);
  return router_;
}

void TMySearchMasterHandler::SetRouterMapped(bool mapped) {
  std::lock_guard g(mappingLock_);
  router_.Mapped = mapped;
}

std::string TMySearchMasterHandler::NetworkStatus() {
  std::lock_guard g(mappingLock_);
  return networkStatus_;
}
