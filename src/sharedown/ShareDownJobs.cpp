#include "sharedown/ShareDownJobs.h"

#include <chrono>

#include "core/DebugLock.h"
#include "core/WebDebug.h"
#include "net/Client.h"
#include "net/NetPcInfo.h"
#include "net/PcInfo.h"
#include "net/PcMsg.h"
#include "net/TcpConn.h"
#include "sharedown/ShareDownControl.h"
#include "transfer/FileStream.h"
#include "transfer/Listing.h"

namespace {
using Clock = std::chrono::steady_clock;

std::atomic<TMyShareDownHandler*> gDown{nullptr};
std::atomic<TMyShareDownBaseHandler*> gExplorer{nullptr};
std::atomic<TMyShareSearchHandler*> gSearch{nullptr};
std::atomic<TMyShareDownConnectHandler*> gConnect{nullptr};
}  // namespace

// ---- the queues
TMyShareDownBaseHandler::~TMyShareDownBaseHandler() {
  StopRun();
}

bool TMyShareDownBaseHandler::AddShareDownJob(TShareDownJobInfo job) {
  std::lock_guard g(ThreadLock);
  if (!IsRun || ShareDownScanList.size() >= kMaxJobs) return false;
  ShareDownScanList.push_back(std::move(job));
  if (IsCreateThread) return true;
  if (worker_.joinable()) worker_.join();  // it has ended already
  IsCreateThread = true;
  worker_ = std::thread([this] { Execute(); });
  return true;
}

bool TMyShareDownBaseHandler::HasWorker() {
  std::lock_guard g(ThreadLock);
  return IsCreateThread;
}

void TMyShareDownBaseHandler::Execute() {
  OnStart();
  for (;;) {
    TShareDownJobInfo job;
    {
      std::lock_guard g(ThreadLock);
      if (!IsRun || ShareDownScanList.empty()) {
        OnLeave();
        IsCreateThread = false;
        break;
      }
      job = std::move(ShareDownScanList.front());
      ShareDownScanList.pop_front();
    }
    DebugLock.Debug("HandleScan");
    if (run_) GuardedStep(errorTitle_.c_str(), [&] { run_(job); });
    AfterJob(job);
  }
}

void TMyShareDownBaseHandler::StopRun() {
  std::thread worker;
  {
    std::lock_guard g(ThreadLock);
    IsRun = false;
    worker = std::move(worker_);
  }
  {
    std::lock_guard g(watchLock_);
    for (TTcpSocket* s : watched_) s->Shutdown();
  }
  if (worker.joinable()) worker.join();
  std::lock_guard g(ThreadLock);
  // Jobs that never ran still reset their items.
  for (const auto& job : ShareDownScanList) AfterJob(job);
  ShareDownScanList.clear();
}

bool TMyShareDownBaseHandler::WaitIdle(int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (HasWorker()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void TMyShareDownBaseHandler::Watch(TTcpSocket* s) {
  std::lock_guard g(watchLock_);
  watched_.insert(s);
  if (!IsRun) s->Shutdown();
}
void TMyShareDownBaseHandler::Unwatch(TTcpSocket* s) {
  std::lock_guard g(watchLock_);
  watched_.erase(s);
}

void TMyShareDownHandler::StopDownloads() {
  // Paused from now on, not only once the worker drained its queue: a retry
  // in between must not start the worker again.
  DownloadsPaused = true;
  IsDownRun = false;
}
void TMyShareDownHandler::ResumeDownloads() {
  DownloadsPaused = false;
  IsDownRun = true;
}
void TMyShareDownHandler::OnStart() {
  DownloadsPaused = false;
  IsDownRun = true;
}
void TMyShareDownHandler::OnLeave() {
  if (!IsDownRun) DownloadsPaused = true;
}
void TMyShareDownHandler::AfterJob(const TShareDownJobInfo& job) {
  ShareDownAppApi::RestoreStop(job.SharePath, job.OwnerID);
}

// ---- connections
std::unique_ptr<TTcpSocket> TMyShareDownConnectHandler::getShareConn(
    const std::string& sharePath, const std::string& ownerId, const std::function<bool()>& running,
    TShareConnOutcome& outcome) {
  ++ConnectAttempts;
  outcome = {};
  std::lock_guard g(ConnectLock);
  std::unique_ptr<TTcpSocket> s = kept_.Reuse(ownerId);
  if (!s) {
    if (!MyNetPcInfoReadUtil::ReadIsOnline(ownerId)) return nullptr;
    bool busy = false;
    if (MyNetPcInfoReadUtil::ReadIsCanConnectTo(ownerId)) s = NewConn(ownerId, busy);
    if (busy) {
      outcome.Busy = true;
      return nullptr;
    }
    if (!s) {
      if (!MyNetPcInfoReadUtil::ReadIsCanConnectFrom(ownerId)) {
        outcome.NotConnected = true;
        return nullptr;
      }
      s = BackConn(ownerId, running, outcome);
    }
    if (!s) return nullptr;
    ++NewConnections;
  }
  if (!MySocketUtil::SendData(*s, sharePath) || !MySocketUtil::SendData(*s, PcInfoSnapshot().PcID))
    return nullptr;
  return s;
}

std::unique_ptr<TTcpSocket> TMyShareDownConnectHandler::NewConn(const std::string& ownerId,
                                                                bool& busy) {
  auto s = std::make_unique<TTcpSocket>();
  TMyTcpConn conn(*s);
  conn.SetConnSocket(MyNetPcInfoReadUtil::ReadIp(ownerId), MyNetPcInfoReadUtil::ReadPort(ownerId));
  conn.SetConnType("ShareFile");
  {
    std::lock_guard g(backLock_);
    if (stopped_) return nullptr;
    connecting_ = s.get();
  }
  bool connected = conn.Conn();
  // Anything but "0", silence included, is a busy owner.
  bool isBusy = connected && MySocketUtil::ToBool(MySocketUtil::RevData(*s, 60), true);
  {
    std::lock_guard g(backLock_);
    connecting_ = nullptr;
    if (stopped_) return nullptr;
  }
  if (!connected) {
    NetworkPcApi::SetCanConnectTo(ownerId, false);
    return nullptr;
  }
  if (isBusy) {
    busy = true;
    return nullptr;
  }
  return s;
}

std::unique_ptr<TTcpSocket> TMyShareDownConnectHandler::BackConn(
    const std::string& ownerId, const std::function<bool()>& running, TShareConnOutcome& outcome) {
  DebugLock.Debug("BackConnHandle");
  {
    std::lock_guard g(backLock_);
    BackConnSocket.reset();
    waiting_ = true;
    IsConnSuccess = IsConnBusy = IsConnError = false;
    waitingPc_ = ownerId;
    waitingIp_ = MyNetPcInfoReadUtil::ReadIp(ownerId);
  }
  auto msg = std::make_unique<TShareDownBackConnMsg>();
  msg->PcID = PcInfoSnapshot().PcID;
  if (auto* c = MyClient.load()) c->SendMsgToPc(ownerId, std::move(msg));
  auto deadline = Clock::now() + std::chrono::seconds(BackConnWaitSeconds);
  for (;;) {
    {
      std::lock_guard g(backLock_);
      if (IsConnSuccess || IsConnBusy || IsConnError) break;
    }
    if (!running() || Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::lock_guard g(backLock_);
  waiting_ = false;
  if (IsConnSuccess) return std::move(BackConnSocket);
  if (IsConnBusy) {
    outcome.Busy = true;
  } else if (IsConnError) {
    NetworkPcApi::SetCanConnectFrom(ownerId, false);
    outcome.NotConnected = true;
  }
  return nullptr;
}

void TMyShareDownConnectHandler::AddBackConn(std::unique_ptr<TTcpSocket> socket) {
  std::lock_guard g(backLock_);
  // Nobody waits for it, or it comes from another computer: it closes.
  if (!waiting_ || IsConnSuccess || socket->PeerIp() != waitingIp_) return;
  BackConnSocket = std::move(socket);
  IsConnSuccess = true;
}

void TMyShareDownConnectHandler::BackConnBusy(const std::string& pcId) {
  std::lock_guard g(backLock_);
  if (waiting_ && pcId == waitingPc_) IsConnBusy = true;
}

void TMyShareDownConnectHandler::BackConnError(const std::string& pcId) {
  std::lock_guard g(backLock_);
  if (waiting_ && pcId == waitingPc_) IsConnError = true;
}

void TMyShareDownConnectHandler::StopRun() {
  {
    std::lock_guard g(backLock_);
    stopped_ = true;
    if (connecting_) connecting_->Shutdown();
  }
  kept_.StopRun();
}

void TMyShareDownConnectHandler::AddLastConn(const std::string& ownerId,
                                             std::unique_ptr<TTcpSocket> socket) {
  kept_.AddLastConn(ownerId, std::move(socket));
}

// ---- the singletons
TMyShareDownHandler& MyShareDownHandler() {
  static TMyShareDownHandler idle;
  auto* h = gDown.load();
  return h ? *h : idle;
}
TMyShareDownBaseHandler& MyShareExplorerHandler() {
  static TMyShareDownBaseHandler idle("Share Down File Error");
  auto* h = gExplorer.load();
  return h ? *h : idle;
}
TMyShareSearchHandler& MyShareSearchHandler() {
  static TMyShareSearchHandler idle;
  auto* h = gSearch.load();
  return h ? *h : idle;
}
TMyShareDownConnectHandler& MyShareDownConnectHandler() {
  static TMyShareDownConnectHandler idle;
  auto* c = gConnect.load();
  return c ? *c : idle;
}
void CreateShareDownHandlers() {
  if (!gConnect.load()) gConnect = new TMyShareDownConnectHandler;
  if (!gDown.load()) gDown = new TMyShareDownHandler;
  if (!gExplorer.load()) gExplorer = new TMyShareDownBaseHandler("Share Down File Error");
  if (!gSearch.load()) gSearch = new TMyShareSearchHandler;
}
void FreeShareDownHandlers() {
  delete gSearch.exchange(nullptr);
  delete gExplorer.exchange(nullptr);
  delete gDown.exchange(nullptr);
  delete gConnect.exchange(nullptr);
}
