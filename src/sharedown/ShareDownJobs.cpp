/*
 * Runs the share job queues and the connections their jobs use. Each queue handler keeps a deque
 * of jobs under ThreadLock and starts a worker thread only when a job arrives and none is running;
 * the worker takes jobs one at a time until the queue is empty or stopped, then clears
 * IsCreateThread and wakes WaitIdle. StopRun blocks new jobs, shuts the running job's watched
 * sockets, joins the worker, and still calls AfterJob on every queued job. The handlers live
 * behind global atomic pointers set by CreateShareDownHandlers; outside that span the accessors
 * return idle static instances that take no job.
 */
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

// Non-null only between CreateShareDownHandlers and FreeShareDownHandlers.
std::atomic<TMyShareDownHandler*> gDown{nullptr};
std::atomic<TMyShareDownBaseHandler*> gExplorer{nullptr};
std::atomic<TMyShareDownBaseHandler*> gPreview{nullptr};
std::atomic<TMyShareSearchHandler*> gSearch{nullptr};
std::atomic<TMyShareDownConnectHandler*> gConnect{nullptr};
}  // namespace

// ---- the queues
TMyShareDownBaseHandler::~TMyShareDownBaseHandler() {
  StopRun();
}

// The worker is created here on demand. A worker that has already ended leaves its std::thread
// joinable, so it is joined before reassignment, because assigning to a joinable std::thread calls
// std::terminate.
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
      // This exit check and the IsCreateThread reset share ThreadLock with the push in
      // AddShareDownJob, so a job added at the same moment is either taken by this loop or starts
      // a new worker, never left waiting.
      if (!IsRun || ShareDownScanList.empty()) {
        OnLeave();
        IsCreateThread = false;
        idle_.notify_all();
        break;
      }
      job = std::move(ShareDownScanList.front());
      ShareDownScanList.pop_front();
    }
    DebugLock.Debug("HandleScan");
    // AfterJob runs even when no runner is set or the runner fails inside GuardedStep.
    if (run_) GuardedStep(errorTitle_.c_str(), [&] { run_(job); });
    AfterJob(job);
  }
}

void TMyShareDownBaseHandler::StopRun() {
  std::thread worker;
  {
    std::lock_guard g(ThreadLock);
    // Once IsRun is false, AddShareDownJob refuses jobs, so no new worker can replace the one
    // moved out here.
    IsRun = false;
    worker = std::move(worker_);
  }
  {
    std::lock_guard g(watchLock_);
    // Shutting the sockets before the join lets a job blocked in a read return at once. The join
    // runs without ThreadLock because the worker needs that lock to leave its loop.
    for (TTcpSocket* s : watched_) s->Shutdown();
  }
  if (worker.joinable()) worker.join();
  std::lock_guard g(ThreadLock);
  // Jobs that never ran still reset their items.
  for (const auto& job : ShareDownScanList) AfterJob(job);
  ShareDownScanList.clear();
}

bool TMyShareDownBaseHandler::WaitIdle(int timeoutMs) {
  std::unique_lock g(ThreadLock);
  return idle_.wait_for(g, std::chrono::milliseconds(timeoutMs),
                        [this] { return !IsCreateThread; });
}

void TMyShareDownBaseHandler::Watch(TTcpSocket* s) {
  std::lock_guard g(watchLock_);
  watched_.insert(s);
  // A socket registered after StopRun is shut immediately, so a job that connects late does not
  // wait either.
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
// The worker ended while the user had downloads stopped, so the pause is reported; OnStart clears
// it when a worker starts again.
void TMyShareDownHandler::OnLeave() {
  if (!IsDownRun) DownloadsPaused = true;
}
void TMyShareDownHandler::AfterJob(const TShareDownJobInfo& job) {
  // Each download job, whether it ran or was dropped at exit, ends with RestoreStop for its item.
  ShareDownAppApi::RestoreStop(job.SharePath, job.OwnerID);
}

// ---- connections
TMyShareDownConnectHandler::TMyShareDownConnectHandler()
    : TPeerConnector({"ShareFile", [] { return std::make_unique<TShareDownBackConnMsg>(); },
                      [](TTcpSocket& s) {
                        return MySocketUtil::ToBool(MySocketUtil::RevData(s, 60), true);
                      }}) {}

std::unique_ptr<TTcpSocket> TMyShareDownConnectHandler::getShareConn(
    const std::string& sharePath, const std::string& ownerId, const std::function<bool()>& running,
    TShareConnOutcome& outcome) {
  std::unique_ptr<TTcpSocket> s = Connect(ownerId, running, outcome);
  if (!s) return nullptr;
  // The owner receives the share path and then this computer's ID; a failed send drops the
  // connection.
  if (!MySocketUtil::SendData(*s, sharePath) || !MySocketUtil::SendData(*s, PcInfoSnapshot().PcID))
    return nullptr;
  return s;
}

std::unique_ptr<TTcpSocket> OpenShareRoot(const TShareDownJobInfo& job,
                                          const std::function<bool()>& running,
                                          std::string& status) {
  TShareConnOutcome outcome;
  auto s = MyShareDownConnectHandler().getShareConn(job.SharePath, job.OwnerID, running, outcome);
  if (!s) {
    // Busy takes precedence over NotConnected; neither flag set means the owner is offline.
    status = outcome.Busy           ? "Owner Busy"
             : outcome.NotConnected ? "Cannot Connect to Owner"
                                    : "Offline";
    return nullptr;
  }
  std::string answer = MySocketUtil::RevData(*s, 60);
  if (answer == "OK") return s;
  status = answer == "NotExit" ? "NotExit" : "Cannot Connect to Owner";
  // Any answer other than "OK" still leaves a live connection, so it ends the exchange and is kept
  // for reuse instead of being closed.
  KeepShareRoot(job.OwnerID, std::move(s));
  return nullptr;
}

void KeepShareRoot(const std::string& ownerId, std::unique_ptr<TTcpSocket> s) {
  if (!s || !s->Connected()) return;
  MySocketUtil::SendData(*s, std::string(FileReq::kEnd));
  MyShareDownConnectHandler().AddLastConn(ownerId, std::move(s));
}

// ---- the singletons
TMyShareDownHandler& MyShareDownHandler() {
  static TMyShareDownHandler idle;
  auto* h = gDown.load();
  if (h) return *h;
  // With IsRun false, AddShareDownJob returns false, so jobs sent here never run.
  idle.IsRun = false;  // before the start or after the exit: takes no job
  return idle;
}
TMyShareDownBaseHandler& MyShareExplorerHandler() {
  static TMyShareDownBaseHandler idle("Share Down File Error");
  auto* h = gExplorer.load();
  if (h) return *h;
  idle.IsRun = false;  // before the start or after the exit: takes no job
  return idle;
}
TMyShareDownBaseHandler& MySharePreviewHandler() {
  static TMyShareDownBaseHandler idle("Share Down File Error");
  auto* h = gPreview.load();
  if (h) return *h;
  idle.IsRun = false;  // before the start or after the exit: takes no job
  return idle;
}
TMyShareSearchHandler& MyShareSearchHandler() {
  static TMyShareSearchHandler idle;
  auto* h = gSearch.load();
  if (h) return *h;
  idle.IsRun = false;  // before the start or after the exit: takes no job
  return idle;
}
TMyShareDownConnectHandler& MyShareDownConnectHandler() {
  static TMyShareDownConnectHandler idle;
  auto* c = gConnect.load();
  if (c) return *c;
  idle.StopRun();  // connects nowhere
  return idle;
}
void CreateShareDownHandlers() {
  // Only null pointers are filled, so a second call keeps the existing handlers.
  if (!gConnect.load()) gConnect = new TMyShareDownConnectHandler;
  if (!gDown.load()) gDown = new TMyShareDownHandler;
  if (!gExplorer.load()) gExplorer = new TMyShareDownBaseHandler("Share Down File Error");
  if (!gSearch.load()) gSearch = new TMyShareSearchHandler;
  if (!gPreview.load()) gPreview = new TMyShareDownBaseHandler("Share Down File Error");
}
void FreeShareDownHandlers() {
  // exchange clears each pointer before its delete, so other callers get the idle instance. The
  // connector is deleted last because the queue destructors' StopRun waits for running jobs that
  // obtain connections through it.
  delete gPreview.exchange(nullptr);
  delete gSearch.exchange(nullptr);
  delete gExplorer.exchange(nullptr);
  delete gDown.exchange(nullptr);
  delete gConnect.exchange(nullptr);
}
