/*
 * Talks to the group web service and runs the group mode's search. GroupText reads the service's
 * answers: the computer list, the login status and the lone-master count. Exchange posts one form,
 * and GroupServiceRequest adds this computer's identity to it. TGroupSearchServer::Update logs in,
 * probes the listed computers and then starts TStandardHearBeatThread, which keeps the service
 * told this computer is alive and, while it is a lone master, restarts the network when the
 * service's count changes. The destructor stops both threads before the logout, which is sent only
 * after a login that succeeded.
 */
#include "net/GroupSearch.h"
#include "core/FaceText.h"

#include <chrono>
#include <cstdlib>

#include "core/Identity.h"
#include "core/Log.h"
#include "core/Msg.h"
#include "core/TimeUtil.h"
#include "core/WebDebug.h"
#include "core/WebUrls.h"
#include "net/ConnToPc.h"
#include "net/LanBroadcast.h"
#include "net/MasterSend.h"
#include "net/NetPcInfo.h"
#include "net/NetworkView.h"
#include "net/PcInfo.h"
#include "net/Server.h"
#include "net/SocketUtil.h"
#include "platform/Platform.h"

namespace GroupText {

// An entry needs at least six fields and a non-empty PcID, and each of its first six fields must
// be at most kMaxFieldBytes. Once kMaxComputers IDs are held, a new PcID is dropped, but an ID
// already held can still be replaced. Fields past the sixth are ignored.
std::map<std::string, TStandardPcInfo> ReadPcList(const std::string& list) {
  std::map<std::string, TStandardPcInfo> out;
  for (const auto& entry : MySplitStr::getList(list, "<Pc/>")) {
    auto f = MySplitStr::SplitAll(entry, "<PcPro/>");
    if (f.size() < 6 || f[0].empty()) continue;
    bool bounded = true;
    for (size_t i = 0; i < 6; ++i) bounded = bounded && f[i].size() <= kMaxFieldBytes;
    if (!bounded) continue;
    if (!out.count(f[0]) && out.size() >= kMaxComputers) continue;
    out[f[0]] = {f[0], f[1], f[2], f[3], f[4], f[5]};
  }
  return out;
}

// Splits at the first "<Result/>", which is 9 characters long: "OK<Result/>a<Pc/>b" gives Status
// "OK" and List "a<Pc/>b". Without the marker the whole answer is the status and the list is
// empty.
TLoginAnswer ReadLoginAnswer(const std::string& answer) {
  size_t at = answer.find("<Result/>");
  if (at == std::string::npos) return {answer, ""};
  return {answer.substr(0, at), answer.substr(at + 9)};
}

// Trailing CR, LF and spaces are dropped, then only 1 to 18 decimal digits pass. Eighteen digits
// stay below the int64_t limit, so the std::stoll below cannot overflow; a leading space or a sign
// fails.
bool IsServerNumber(const std::string& answer) {
  std::string text = answer;
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  if (text.empty() || text.size() > 18) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// For example, "42\r\n" gives 42, because std::stoll stops at the line end.
int64_t ReadServerNumber(const std::string& answer) {
  return IsServerNumber(answer) ? std::stoll(answer) : 0;
}

// -1 means nothing is stored yet, so the first number is kept without a restart. With last 3,
// number 4 stores 4 and restarts; number 3 stores 3 and does not.
TServerNumberStep NextServerNumber(int64_t last, int64_t number) {
  if (last == -1) return {number, false};
  return {number, number != last};
}

// With last 3, "ConnError" keeps 3 and restarts nothing.
TServerNumberStep NextServerNumber(int64_t last, const std::string& answer) {
  if (!IsServerNumber(answer)) return {last, false};
  return NextServerNumber(last, ReadServerNumber(answer));
}

}  // namespace GroupText

namespace {
constexpr long kTimeoutMs = 30000;
constexpr long kLogoutTimeoutMs = 5000;
constexpr size_t kMaxAnswerBytes = 4u << 20;  // a full list of 1024 computers fits many times

// A missing, non-numeric, zero or negative setting gives the fallback: "abc" and "0" give the
// fallback, and "15" gives 15.
int EnvSeconds(const char* name, int fallback) {
  const char* setting = std::getenv(name);
  int seconds = setting ? std::atoi(setting) : 0;
  return seconds > 0 ? seconds : fallback;
}

// True only while a server exists, is master and has at most one client.
bool LoneMaster() {
  auto* server = MyServer.load();
  return server && server->IsBeServer && server->ClientCount() <= 1;
}
}  // namespace

namespace {
// A form to the service: its answer, or "ConnError" with the reason in
// detail. An HTTP error status is no answer the program reads.
std::string Exchange(const std::string& url, const platform::FormFields& fields, long timeoutMs,
                     size_t maxAnswerBytes, const std::function<bool()>& keepGoing,
                     TGroupServiceDetail* detail) {
  // The total time-out is twice the connect time-out: 30000 ms to connect allows 60000 ms in all.
  // RetryAfter is copied for every answer, successful ones too. A status of 400 or above is
  // reported like no answer at all.
  platform::THttpRequest request;
  request.Method = "POST";
  request.Url = url;
  request.Headers = {"Content-Type: application/x-www-form-urlencoded", "Expect:"};
  request.Body = platform::FormBody(fields);
  request.ConnectTimeoutMs = timeoutMs;
  request.TotalTimeoutMs = 2 * timeoutMs;
  request.MaxAnswerBytes = maxAnswerBytes;
  request.KeepGoing = keepGoing;
  platform::THttpAnswer answer = platform::HttpExchange(request);
  if (detail) detail->RetryAfter = answer.RetryAfter;
  if (answer.Answered && answer.Status < 400) return answer.Body;
  if (detail) detail->Why = answer.Reason();
  return "ConnError";
}
}  // namespace

std::string GroupServiceRequest(const std::string& command, const std::string& group,
                                const std::string& password, const std::function<bool()>& keepGoing,
                                long timeoutMs, TGroupServiceDetail* detail) {
  std::string base = MyWebDebug::BaseUrl();
  if (base.empty()) {
    if (detail) detail->Why = "no web service is set";
    return "ConnError";
  }
  // Every command sends the same form: the group, the password, this computer's identity and
  // addresses, and its fingerprint passed through MyEncrypt::EncodeMD5String. The command itself
  // goes in the query string.
  TPcInfo pc = PcInfoSnapshot();
  std::string fingerprint = OwnCloudFingerprint();
  platform::FormFields fields{{"CompanyName", group},
                              {"Password", password},
                              {"PcID", pc.PcID},
                              {"PcName", pc.PcName},
                              {"LanIp", pc.LanIp},
                              {"LanPort", pc.LanPort},
                              {"InternetIp", pc.InternetIp},
                              {"InternetPort", pc.InternetPort},
                              {"CloudIDNumber", MyEncrypt::EncodeMD5String(fingerprint)}};
  return Exchange(MyUrl::getGroupPcList(base) + "?cmd=" + command, fields, timeoutMs,
                  kMaxAnswerBytes, keepGoing, detail);
}

std::string GroupJoinInputError(const std::string& name, const std::string& password) {
  if (name.empty()) return Face::tr("Please input Group Name");
  if (password.empty()) return Face::tr("Please input Password");
  return "";
}

std::string GroupSignupInputError(const std::string& name, const std::string& email,
                                  const std::string& password, const std::string& retyped) {
  // The first failing check wins. A mismatch is reported only for a non-empty password, so an
  // empty password with any retyped text gives "Please input Password".
  if (name.empty()) return Face::tr("Please input Group Name");
  // The service's own rule: a name it would refuse is refused here first.
  if (!MyGroupName::IsValid(name))
    return Face::tr(
        "Group name is invalid: at most 128 bytes, not only spaces, no control characters and no "
        "\"<\"");
  if (email.empty()) return Face::tr("Please input email adress");
  if (!MyEmail::IsVaildEmailAddr(email)) return Face::tr("Email address is invalid");
  if (!password.empty() && password != retyped)
    return Face::tr("Password and Retype Password are not matched");
  if (password.empty()) return Face::tr("Please input Password");
  return "";
}

std::string GroupSignupCompletedText(const std::string& name) {
  return Face::Arg(Face::tr("You have successfully signed up a remote network group account.\n"
                            "Please also run Dovecote Bridge on other computers and join the "
                            "network group \"%1\"."),
                   {name});
}

std::string GroupSignup(const std::string& name, const std::string& email,
                        const std::string& password, const std::function<bool()>& keepGoing,
                        TGroupServiceDetail* detail) {
  std::string base = MyWebDebug::BaseUrl();
  if (base.empty()) {
    if (detail) detail->Why = "no web service is set";
    return "";
  }
  // Only "ConnError" becomes "", with the reason kept in detail; any other answer, capped at 4096
  // bytes, is returned unread.
  std::string answer = Exchange(MyUrl::GroupSignupHandle(base),
                                {{"groupname", name}, {"email", email}, {"password", password}},
                                kTimeoutMs, 4096, keepGoing, detail);
  return answer == "ConnError" ? "" : answer;
}

std::string GroupSignupFailedText(const TGroupServiceDetail& detail) {
  // RetryAfter is checked first, so a rate limit outranks any reason. An empty Why means no
  // failure reason was recorded, and the sentence then names a refusal.
  if (detail.RetryAfter > 0)
    return Face::Arg(Face::tr("The group service allows no more sign-ups from this address now. "
                              "Please try again after %1."),
                     {TimeTypeUtil::getSecondShowStr(detail.RetryAfter)});
  if (detail.Why.empty())
    return Face::tr(
        "The group service refused the sign-up: the group name or the e-mail address is not "
        "accepted.");
  return Face::Arg(Face::tr("The group service did not answer (%1). Please try again later."),
                   {detail.Why});
}

TStandardHearBeatThread::TStandardHearBeatThread(TMySearchMasterHandler& handler, std::string group,
                                                 std::string password)
    : TDebugThread("TStandardHearBeatThread"),
      handler_(handler),
      AccountName(std::move(group)),
      Password(std::move(password)) {}

TStandardHearBeatThread::~TStandardHearBeatThread() {
  StopAndWait();
}

int TStandardHearBeatThread::HeartbeatSeconds() {
  return EnvSeconds("DB_GROUP_HEARTBEAT_SECONDS", 300);
}

int TStandardHearBeatThread::NumberSeconds() {
  return EnvSeconds("DB_GROUP_NUMBER_SECONDS", 20);
}

void TStandardHearBeatThread::Execute() {
  using Clock = std::chrono::steady_clock;
  // The first heartbeat goes out one interval after the start, while the lone-master check is due
  // at once. Both share the 100 ms loop, so each fires within about 100 ms of its due time. The
  // heartbeat's answer is not read.
  const auto beatEvery = std::chrono::seconds(HeartbeatSeconds());
  const auto numberEvery = std::chrono::seconds(NumberSeconds());
  auto nextBeat = Clock::now() + beatEvery;
  auto nextNumber = Clock::now();
  auto running = [this] { return !Terminated(); };
  bool numberFailed = false;
  while (!Terminated()) {
    auto now = Clock::now();
    if (now >= nextBeat) {
      GroupServiceRequest("heartbeat", AccountName, Password, running);
      nextBeat = now + beatEvery;
    }
    // A computer that just became the lone master adds itself at once; one
    // whose last try failed waits out the interval like any read.
    if ((now >= nextNumber || (LastServerNumber == -1 && !numberFailed)) && LoneMaster()) {
      nextNumber = now + numberEvery;
      // While nothing is stored, the service is asked to add this computer to the count; after
      // that the count is only read.
      const char* command = LastServerNumber == -1 ? "addservernumber" : "readservernumber";
      std::string answer = GroupServiceRequest(command, AccountName, Password, running);
      // An outage or a refusal is no sign of another lone master: the count
      // is read again next time rather than taken as 0.
      numberFailed = !GroupText::IsServerNumber(answer);
      if (numberFailed && !Terminated())
        LogLine("group " + AccountName + ": " + command + " answered " + answer);
      auto step = GroupText::NextServerNumber(LastServerNumber, answer);
      // A failed answer leaves the stored value as it was, so after a failed add it stays -1 and
      // the next due time asks to add again.
      LastServerNumber = step.Stored;
      if (step.Restart) {
        LogLine("group " + AccountName + ": another lone master; the network runs again");
        // Returning ends this thread, so one change of the count causes one restart.
        handler_.RestartNetwork();
        return;
      }
    }
    if (!Sleep(100) && Terminated()) return;
  }
}

TGroupSearchServer::TGroupSearchServer(TMySearchMasterHandler& handler) : handler_(handler) {}

TGroupSearchServer::~TGroupSearchServer() {
  // The heartbeat's destructor waits for its thread, so none of its requests can run after the
  // logout below.
  retry_.reset();
  heartbeat_.reset();
  // Bounded: an unreachable service must not hold up a restart or the exit.
  if (loggedIn_) GroupServiceRequest("logout", GroupName, Password, {}, kLogoutTimeoutMs);
}

// Update logs in with these values.
void TGroupSearchServer::SetGroupInfo(const std::string& group, const std::string& password) {
  GroupName = group;
  Password = password;
}

void TGroupSearchServer::Update() {
  // The status is reset to "OK" on each run. An unreachable service is only logged: the status
  // stays "OK" and no countdown starts. The login stops early once handler_.getIsRun() turns
  // false.
  RunNetworkStatus = "OK";
  TGroupServiceDetail detail;
  std::string answer = GroupServiceRequest(
      "login", GroupName, Password, [this] { return handler_.getIsRun(); }, 30000, &detail);
  if (answer == "ConnError") {
    LogLine("group " + GroupName + ": the group service cannot be reached: " + detail.Why);
    return;
  }
  // This branch must come before the plain PasswordError branch. Otherwise a rate-limited login
  // would ask the user for a new password.
  if (answer == "PasswordError" && detail.RetryAfter > 0) {
    // Failed logins from this address: the service waits, and so do we,
    // then log in again without asking the user for the password.
    RunNetworkStatus = "NotConn";
    LogLine("group " + GroupName + ": the service asks to wait " +
            std::to_string(detail.RetryAfter) + " s before the next login");
    // The countdown uses the service's wait instead of RetrySeconds(): a RetryAfter of 120
    // restarts the network after 120 s.
    retry_ = std::make_unique<TRestartConnectToPcThread>(handler_, detail.RetryAfter);
    retry_->Start();
    return;
  }
  if (answer == "CompanyNotFind") {
    RunNetworkStatus = "GroupNotExist";
    TNetworkDialogRequest ask;
    ask.Box = Face::Arg(Face::tr("Account name \"%1\" does not exist."), {GroupName});
    ask.Name = GroupName;
    ask.Password = Password;
    NetworkDialogApi::Ask(ask);
    NetworkErrorStatusApi::ShowGroupNotExist(GroupName);
    LogLine("group " + GroupName + ": GroupNotExist");
    return;
  }
  if (answer == "PasswordError") {
    RunNetworkStatus = "GroupPassowrdError";
    TNetworkDialogRequest ask;
    ask.Box = Face::tr("Password is incorrect.Please input password again.");
    ask.Name = GroupName;
    NetworkDialogApi::Ask(ask);
    NetworkErrorStatusApi::ShowGroupPasswordError(GroupName);
    LogLine("group " + GroupName + ": GroupPassowrdError");
    return;
  }
  auto login = GroupText::ReadLoginAnswer(answer);
  // Any status other than "OK" returns with loggedIn_ still false, so no logout is sent and no
  // heartbeat starts.
  if (login.Status != "OK") return;
  loggedIn_ = true;
  TPcInfo own = PcInfoSnapshot();
  auto listed = GroupText::ReadPcList(login.List);
  // The service leaves out a computer it cannot list (a name or address it
  // refuses, or too many new computers from one address): the others will
  // never see this one, so the user is told why nothing arrives.
  if (!listed.count(own.PcID)) {
    NetworkErrorStatusApi::ShowGroupNotListed(GroupName);
    LogLine("group " + GroupName + ": the service did not list this computer" +
            (MyPcName::Problem(own.PcName).empty() ? "" : " (its name cannot be listed)"));
  }
  for (const auto& [id, pc] : listed) {
    // This computer probes itself with its own sockets, never the list's.
    const auto& p = pc;
    bool self = id == own.PcID;
    // Other computers are probed only when NetworkPcApi::AddItem accepts them.
    if (!self && !NetworkPcApi::AddItem(id, p.PcName)) continue;
    if (self) {
      QueueProbe<TMasterSendInternetPingInfo>(id, own.LanIp, own.LanPort, own.InternetIp,
                                              own.InternetPort);
    } else {
      QueueProbe<TMasterSendInternetPingInfo>(id, p.LanIp, p.LanPort, p.InternetIp, p.InternetPort);
    }
  }
  // The heartbeat starts only after a login that succeeded.
  heartbeat_ = std::make_unique<TStandardHearBeatThread>(handler_, GroupName, Password);
  heartbeat_->Start();
}
