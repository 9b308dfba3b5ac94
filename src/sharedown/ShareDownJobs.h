// Every request this computer makes to a share owner is a job on one of four
// queues (downloads, listings, previews, searches), each run by its own
// worker thread; every job gets its connection to the owner from one
// connection handler: a kept one (after "37"), a direct "ShareFile" one, or
// one the owner makes back to us ("ShareDown") after "sp_dbc".
//
// Thread rules: AddShareDownJob, the stops and the connection operations may
// be called from any thread; jobs run on their queue's worker only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "net/SocketUtil.h"
#include "transfer/PeerConnector.h"

enum class TShareJobKind {
  DownLocal,
  DownNetwork,
  ExplorerLocal,
  ExplorerNetwork,
  Search,
  Preview
};

struct TShareDownJobInfo {
  TShareJobKind Kind = TShareJobKind::DownNetwork;
  std::string SharePath, OwnerID;
  bool IsFile = false;
  bool IsSearch = false;                    // listings: results go to the search tree
  std::string SearchName;                   // searches
  int SessionID = 0;                        // listings, searches and previews: where results go
  int PreviewWidth = 0, PreviewHeight = 0;  // a picture's preview area
};

class TMyShareDownBaseHandler {
 public:
  static constexpr size_t kMaxJobs = 100000;
  using TRunFn = std::function<void(const TShareDownJobInfo&)>;
  explicit TMyShareDownBaseHandler(std::string errorTitle) : errorTitle_(std::move(errorTitle)) {}
  virtual ~TMyShareDownBaseHandler();
  void SetRunner(TRunFn run) { run_ = std::move(run); }
  // False when the queue is stopping or full: the job will never run.
  bool AddShareDownJob(TShareDownJobInfo job);
  virtual bool getIsRun() const { return IsRun; }
  bool HasWorker();
  // Exit: no job runs again; the connections of running jobs are shut down.
  void StopRun();
  // Until no worker exists (tests, the control client); false on time-out.
  bool WaitIdle(int timeoutMs);
  // Connections of the running job: shut down at exit instead of waiting
  // for their reads to time out.
  void Watch(TTcpSocket* s);
  void Unwatch(TTcpSocket* s);
  std::atomic<bool> IsRun{true};

 protected:
  virtual void OnStart() {}
  virtual void OnLeave() {}
  virtual void AfterJob(const TShareDownJobInfo&) {}

 private:
  void Execute();
  std::string errorTitle_;
  TRunFn run_;
  std::mutex ThreadLock;
  std::condition_variable idle_;  // under ThreadLock: the worker ended
  std::deque<TShareDownJobInfo> ShareDownScanList;
  bool IsCreateThread = false;
  std::thread worker_;
  std::mutex watchLock_;
  std::set<TTcpSocket*> watched_;
};

class TMyShareDownHandler : public TMyShareDownBaseHandler {
 public:
  TMyShareDownHandler() : TMyShareDownBaseHandler("Share Down File Error") {}
  ~TMyShareDownHandler() override { StopRun(); }  // before the overrides go
  bool getIsRun() const override { return IsRun && IsDownRun; }
  // The user's stop: running and queued runs end; the worker reports a pause.
  void StopDownloads();
  // "开始": downloads may run again.
  void ResumeDownloads();
  std::atomic<bool> IsDownRun{true};
  // Set when the worker ended while downloads were stopped; cleared when one starts.
  static inline std::atomic<bool> DownloadsPaused{false};

 protected:
  void OnStart() override;
  void OnLeave() override;
  void AfterJob(const TShareDownJobInfo& job) override;
};

class TMyShareSearchHandler : public TMyShareDownBaseHandler {
 public:
  TMyShareSearchHandler() : TMyShareDownBaseHandler("Share Down File Error") {}
  ~TMyShareSearchHandler() override { StopRun(); }
  bool getIsRun() const override { return IsRun && IsSearchRun; }
  std::atomic<bool> IsSearchRun{true};

 protected:
  void OnStart() override { IsSearchRun = true; }
};

// Why no connection was given.
using TShareConnOutcome = TConnectOutcome;

// The connection of a download, explorer or search job: the one connector
// of sending and downloading; this adds what a requester says first on it.
class TMyShareDownConnectHandler : public TPeerConnector {
 public:
  TMyShareDownConnectHandler();
  // A connection on which the owner has just received the share path and
  // this computer's ID, or none (outcome says why; offline gives neither).
  // running: the asking queue still runs (ends a back-connection wait).
  std::unique_ptr<TTcpSocket> getShareConn(const std::string& sharePath, const std::string& ownerId,
                                           const std::function<bool()>& running,
                                           TShareConnOutcome& outcome);
};

// The root exchange of a listing, search or preview job: a connection whose
// share path the owner answered "OK", or none with status saying why ("Owner
// Busy", "Cannot Connect to Owner", "NotExit" or "Offline").
std::unique_ptr<TTcpSocket> OpenShareRoot(const TShareDownJobInfo& job,
                                          const std::function<bool()>& running,
                                          std::string& status);
// Ends the root exchange ("-1") and keeps the connection for the next job.
void KeepShareRoot(const std::string& ownerId, std::unique_ptr<TTcpSocket> s);

TMyShareDownHandler& MyShareDownHandler();
TMyShareDownBaseHandler& MyShareExplorerHandler();
TMyShareDownBaseHandler& MySharePreviewHandler();
TMyShareSearchHandler& MyShareSearchHandler();
TMyShareDownConnectHandler& MyShareDownConnectHandler();
void CreateShareDownHandlers();
void FreeShareDownHandlers();
