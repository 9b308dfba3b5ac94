// Mode "ConnPc": this computer reaches one computer by address (or name)
// and port with the advance exchange ("ad") and, through it, its master;
// the other side of that exchange; and the retry countdown after a failed
// attempt. The search runs on the master thread of the network run; the
// responder on a master receive thread; the countdown on its own thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "core/DebugLock.h"
#include "net/SearchMaster.h"
#include "platform/Socket.h"

using platform::TTcpSocket;

namespace AdvanceExchange {
// The security text before encoding: the responder's random number, the
// initiator's security fingerprint ("<Empty>" when none) and a time.
std::string SecurityString(const std::string& random, const std::string& fingerprint,
                           const std::string& time);
// The responder's check of the encoded text: three parts, the first its
// random number, the second its own fingerprint ("<Empty>" read as empty).
bool AcceptSecurity(const std::string& encoded, const std::string& random,
                    const std::string& ownFingerprint);
// The responder's side, after the envelope "ad" (a master receive thread).
void Respond(std::unique_ptr<TTcpSocket> socket);
}  // namespace AdvanceExchange

// The connect dialog's checks (and the control client's): the error text,
// or empty when the address and port can be tried.
std::string ConnToPcInputError(const std::string& domain, const std::string& port);

// After a failed attempt: a new network run when the countdown ends
// (300 s, or DB_CONNPC_RETRY_SECONDS for tests; a group login the service
// asked to wait, its wait), unless the run ends first.
class TRestartConnectToPcThread : public TDebugThread {
 public:
  explicit TRestartConnectToPcThread(TMySearchMasterHandler& handler, int seconds = RetrySeconds());
  ~TRestartConnectToPcThread() override;
  static int RetrySeconds();

 protected:
  void Execute() override;

 private:
  TMySearchMasterHandler& handler_;
  int seconds_;
};

class TConnToPcSearchServer : public TSearchServerRun {
 public:
  TConnToPcSearchServer(TMySearchMasterHandler& handler, std::string domain, std::string port);
  ~TConnToPcSearchServer() override;
  void Update() override;
  std::string getRunNetworkStatus() override { return RunNetworkStatus; }

  // The master the reached computer reported (steps 8 to 10).
  std::string ServerPcID, ServerPcName, ServerLanIp, ServerLanPort, ServerInternetIp,
      ServerInternetPort;

 private:
  // One complete attempt; false when the computer has no master yet and
  // the attempt should be made again.
  bool Attempt();
  // "IpError" or "NotConn": the notice and the retry countdown.
  void Failed(const std::string& status);
  TMySearchMasterHandler& handler_;
  std::string Domain, Port, Ip;
  std::string RunNetworkStatus = "OK";
  std::unique_ptr<TRestartConnectToPcThread> retry_;
};
