// The network run loop: one master thread runs the network again and again:
// reset, confirm addresses and ports, start the listeners, search in the
// chosen mode, elect and join (when the election exists), then sleep until a
// restart is asked for, and tear the run down.
//
// Thread rules: RestartNetwork may be called from any thread; it only sets a
// flag and wakes the master thread. StartRun/StopRun: the lifecycle.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/DebugLock.h"
#include "net/LanBroadcast.h"
#include "net/PortMapping.h"

class TSearchServerRun {
 public:
  virtual ~TSearchServerRun() = default;
  virtual void Update() = 0;
  virtual std::string getRunNetworkStatus() { return "OK"; }
};

// Mode "Local": the broadcast socket, "StartLan", the "SearchPc" thread.
class TLanSearchRun : public TSearchServerRun {
 public:
  TLanSearchRun();
  ~TLanSearchRun() override;
  void Update() override;
  const std::string& BindResult() const { return socket_.BindResult(); }

 private:
  TBroadcastSocket socket_;
  std::unique_ptr<TLanSearchPcThread> searchThread_;
};

// Modes that have no search yet report that nothing was reached.
class TNotConnSearchRun : public TSearchServerRun {
 public:
  void Update() override {}
  std::string getRunNetworkStatus() override { return "NotConn"; }
};

// The steps the election and the roles add to a run (filled when they exist).
namespace RunLoopHooks {
inline std::function<void()> ResetMaster;
// After the search: the "RestartNetwork" timer.
inline std::function<void()> AfterSearch;
// Steps 4 to 7: wait, elect, wait, join. True when the run stays up.
inline std::function<bool(const std::string& runStatus)> ElectAndJoin;
// Step 10: the roles end their connections.
inline std::function<void()> LoseConnections;
}  // namespace RunLoopHooks

class TMySearchMasterHandler;

// The router's part of one run, beside the LAN steps so that a slow or
// hostile router never holds them: discovery, the Internet address (the
// router's, else the web service's), the mapping of the Internet port and
// its renewal. Its result lands when it comes; a mapped port other than the
// one listened on moves the Internet listener there. Stop() ends it within
// a poll's 100 ms.
class TRouterThread : public TDebugThread {
 public:
  TRouterThread(TMySearchMasterHandler& owner, std::string lanIp, int internetPort);
  ~TRouterThread() override;
  void Stop();

 protected:
  void Execute() override;

 private:
  TMySearchMasterHandler& owner_;
  std::shared_ptr<TPortMapping> mapping_;
  std::string lanIp_;
  int internetPort_;
};

class TMasterThread : public TDebugThread {
 public:
  explicit TMasterThread(TMySearchMasterHandler& owner);
  ~TMasterThread() override;
  std::string RunNetworkStatus;

 protected:
  void Execute() override;

 private:
  void RunOnce();
  void StartStep();
  void StopStep();
  void StartPortMapping();
  void StopPortMapping();
  TMySearchMasterHandler& owner_;
  std::unique_ptr<TSearchServerRun> SearchServerRun;
  std::unique_ptr<TRouterThread> routerThread_;
};

class TMySearchMasterHandler {
 public:
  TMySearchMasterHandler();
  ~TMySearchMasterHandler();
  void StartRun();
  void RestartNetwork();
  bool getIsRun() const { return IsRun && IsConnecting; }
  void StopRun();
  // Sleeps in 100 ms steps while cond holds and the run is not asked to restart.
  void WaitWhile(int minMs, const std::function<bool()>& keepWaiting);

  // The router mapping of the current run, once its discovery has ended
  // (null before and between runs): the run and the renewal timer share it.
  std::shared_ptr<TPortMapping> PortMapping();
  struct TRouterStatus {
    bool Found = false;        // a router that maps ports answered
    std::string Text = "No.";  // the status row: "No.", the control address, "NAT-PMP …"
    bool Mapped = false;       // the Internet port is forwarded here
  };
  TRouterStatus RouterStatus();
  void SetRouterMapped(bool mapped);
  // The current run's search result ("OK", "NotConn", "SecurityError", …).
  std::string NetworkStatus();

  std::atomic<bool> IsRun{true};
  std::atomic<bool> IsConnecting{false};
  std::atomic<int> RunCount{0};  // runs started so far (diagnostics)
  int FirstWaitMs = 5000;        // the waits around the election
  int SecondWaitMs = 20000;

 private:
  friend class TMasterThread;
  friend class TRouterThread;
  std::mutex mappingLock_;
  std::shared_ptr<TPortMapping> mapping_;
  TRouterStatus router_;
  std::string networkStatus_;
  std::unique_ptr<TMasterThread> MasterThread;
};

extern std::atomic<TMySearchMasterHandler*> MySearchMasterHandler;

// The first free TCP port from start upwards (at most 10,001 tried), or 0.
int FindFreePort(int start);
// Router discovery runs unless DB_PORT_MAPPING is "off" (tests: no traffic
// may leave their namespaces).
bool PortMappingEnabled();
// The renewal period of the mapping: 600 s, or DB_PORT_MAPPING_SECONDS (tests).
int PortMappingRenewSeconds();
