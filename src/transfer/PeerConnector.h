// How a send or a download gets its connection to another computer: a kept
// connection that still answers, else a new one (which the peer may answer
// as busy), else one the peer makes back to us on request. Sending and
// downloading differ only in the connection kind, the message that asks for
// the back-connection and how the busy line is read.
//
// Thread rules: any thread. Set-ups towards different computers run at once;
// towards one computer one at a time, so a computer that does not answer
// holds up only its own jobs. StopRun shuts down every set-up under way.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "net/PcMsg.h"
#include "transfer/KeptConnections.h"

struct TConnectOutcome {
  bool Busy = false;          // the peer serves enough others already
  bool NotConnected = false;  // the peer cannot be reached either way
};

class TPeerConnector {
 public:
  struct TKind {
    std::string ConnType;  // the connection kind a new connection announces
    // The status message asking the peer to connect back.
    std::function<std::unique_ptr<TPcMsgBase>()> BackConnMsg;
    // The peer's first line on a new connection: true when it is busy.
    std::function<bool(TTcpSocket&)> ReadBusy;
  };
  explicit TPeerConnector(TKind kind) : kind_(std::move(kind)) {}
  ~TPeerConnector() { StopRun(); }
  TPeerConnector(const TPeerConnector&) = delete;
  TPeerConnector& operator=(const TPeerConnector&) = delete;

  // A connection to pcId, or none (outcome says why; an offline peer gives
  // neither). running: the asking job still runs (ends a back-connection wait).
  std::unique_ptr<TTcpSocket> Connect(const std::string& pcId, const std::function<bool()>& running,
                                      TConnectOutcome& outcome);
  // The peer's connection back to us: taken only by the set-up waiting for
  // that computer, and only from the address the registry has for it.
  void AddBackConn(std::unique_ptr<TTcpSocket> socket);
  // The peer's answers to a back-connection request.
  void BackConnBusy(const std::string& pcId);
  void BackConnError(const std::string& pcId);
  void AddLastConn(const std::string& pcId, std::unique_ptr<TTcpSocket> socket);
  void LastConnRefresh() { kept_.LastConnRefresh(); }
  size_t KeptCount() { return kept_.Count(); }
  // Exit: kept connections close, set-ups under way are shut down, waits end.
  void StopRun();

  int BackConnWaitSeconds = 60;         // injectable for tests
  std::atomic<int> ConnectAttempts{0};  // connections asked for (tests, diagnostics)
  std::atomic<int> NewConnections{0};   // of those, opened anew rather than reused

 private:
  struct TBackWait {
    std::string Ip;
    std::unique_ptr<TTcpSocket> Socket;
    bool Success = false, Busy = false, Error = false;
  };
  std::shared_ptr<std::mutex> PeerLock(const std::string& pcId);
  void Answer(const std::string& pcId, bool TBackWait::*flag);
  std::unique_ptr<TTcpSocket> NewConn(const std::string& pcId, bool& busy);
  std::unique_ptr<TTcpSocket> BackConn(const std::string& pcId,
                                       const std::function<bool()>& running,
                                       TConnectOutcome& outcome);
  TKind kind_;
  TKeptSocketList kept_;
  std::mutex peersLock_;
  std::map<std::string, std::weak_ptr<std::mutex>> peerLocks_;
  std::mutex lock_;  // what follows
  std::condition_variable changed_;
  std::map<std::string, TBackWait*> waits_;  // by the computer waited for
  std::set<TTcpSocket*> connecting_;
  bool stopped_ = false;
};
