// Mode "Group": the group service knows the group's computers. A run logs
// in with the group name and password, probes every computer of the
// answer, and keeps a heartbeat thread that tells the service it is alive
// and, while this computer is a lone master, watches the service's count
// of lone masters: a change means another one appeared, and a new run
// finds it. Freeing the search logs out.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/DebugLock.h"
#include "net/ConnToPc.h"
#include "net/SearchMaster.h"

namespace GroupText {
struct TStandardPcInfo {
  std::string PcID, PcName, LanIp, LanPort, InternetIp, InternetPort;
};
// Bounds on what the service may hand us.
inline constexpr size_t kMaxComputers = 1024;
inline constexpr size_t kMaxFieldBytes = 1024;
// The computer list: entries "<Pc/>"-separated, six "<PcPro/>" fields each;
// shorter entries (and over-long fields) are skipped, a later entry with
// the same PcID replaces an earlier one.
std::map<std::string, TStandardPcInfo> ReadPcList(const std::string& list);
// The login answer: "OK" with its list, or the service's word for why not
// ("ConnError", "CompanyNotFind", "PasswordError", anything else).
struct TLoginAnswer {
  std::string Status;
  std::string List;
};
TLoginAnswer ReadLoginAnswer(const std::string& answer);
// A server-number answer read as a number (not a number: 0), and what the
// heartbeat does with it: the number to keep, and whether to restart.
int64_t ReadServerNumber(const std::string& answer);
// Whether the answer is a number at all ("ConnError", "PasswordError" are not).
bool IsServerNumber(const std::string& answer);
struct TServerNumberStep {
  int64_t Stored = -1;
  bool Restart = false;
};
TServerNumberStep NextServerNumber(int64_t last, int64_t number);
// The heartbeat's step from an answer: one that is not a number (an outage,
// a refusal) keeps what was stored and restarts nothing.
TServerNumberStep NextServerNumber(int64_t last, const std::string& answer);
}  // namespace GroupText

// What came beside a group service's answer.
struct TGroupServiceDetail {
  std::string Why;     // why there was no answer ("ConnError"): curl's reason or the HTTP status
  int RetryAfter = 0;  // the service asks this computer to wait that long (a limited login)
};
// One request to the group service ("ConnError" on any failure).
// keepGoing false ends a request under way (a restart or the exit);
// timeoutMs: 30 s, shorter for the logout at the end of a run.
std::string GroupServiceRequest(const std::string& command, const std::string& group,
                                const std::string& password,
                                const std::function<bool()>& keepGoing = {}, long timeoutMs = 30000,
                                TGroupServiceDetail* detail = nullptr);

// The join page's checks: the error text, or empty.
std::string GroupJoinInputError(const std::string& name, const std::string& password);
// The sign-up page's checks, in order: the error text, or empty.
std::string GroupSignupInputError(const std::string& name, const std::string& email,
                                  const std::string& password, const std::string& retyped);
// The message after a sign-up the service completed.
std::string GroupSignupCompletedText(const std::string& name);
// Sign-up at the group service: "exist", "completed", or "" (no answer, or
// a refusal: detail says which); keepGoing false ends a request under way
// (the dialog went away).
std::string GroupSignup(const std::string& name, const std::string& email,
                        const std::string& password, const std::function<bool()>& keepGoing = {},
                        TGroupServiceDetail* detail = nullptr);
// The sentence a user reads for a sign-up that did not complete.
std::string GroupSignupFailedText(const TGroupServiceDetail& detail);

class TStandardHearBeatThread : public TDebugThread {
 public:
  TStandardHearBeatThread(TMySearchMasterHandler& handler, std::string group, std::string password);
  ~TStandardHearBeatThread() override;
  // The intervals: 300 s and 20 s, or DB_GROUP_HEARTBEAT_SECONDS and
  // DB_GROUP_NUMBER_SECONDS (tests).
  static int HeartbeatSeconds();
  static int NumberSeconds();

 protected:
  void Execute() override;

 private:
  TMySearchMasterHandler& handler_;
  std::string AccountName, Password;
  int64_t LastServerNumber = -1;
};

class TGroupSearchServer : public TSearchServerRun {
 public:
  explicit TGroupSearchServer(TMySearchMasterHandler& handler);
  ~TGroupSearchServer() override;  // stops the heartbeat and logs out
  void SetGroupInfo(const std::string& group, const std::string& password);
  void Update() override;
  std::string getRunNetworkStatus() override { return RunNetworkStatus; }

 private:
  TMySearchMasterHandler& handler_;
  std::string GroupName, Password;
  std::string RunNetworkStatus = "OK";
  bool loggedIn_ = false;
  std::unique_ptr<TStandardHearBeatThread> heartbeat_;
  std::unique_ptr<TRestartConnectToPcThread> retry_;  // a limited login tries again by itself
};
