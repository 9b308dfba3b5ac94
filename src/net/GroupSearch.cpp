#include "net/GroupSearch.h"

#include <chrono>
#include <cstdlib>

#include "core/Identity.h"
#include "core/Log.h"
#include "core/Msg.h"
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

TLoginAnswer ReadLoginAnswer(const std::string& answer) {
  size_t at = answer.find("<Result/>");
  if (at == std::string::npos) return {answer, ""};
  return {answer.substr(0, at), answer.substr(at + 9)};
}

int64_t ReadServerNumber(const std::string& answer) {
  long long v = 0;
  std::string text = answer;
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  if (text.empty() || text.size() > 18) return 0;
  for (char c : text)
    if (c < '0' || c > '9') return 0;
  v = std::stoll(text);
  return v;
}

TServerNumberStep NextServerNumber(int64_t last, int64_t number) {
  if (last == -1) return {number, false};
  return {number, number != last};
}

}  // namespace GroupText

namespace {
constexpr long kTimeoutMs = 30000;
constexpr long kLogoutTimeoutMs = 5000;
constexpr size_t kMaxAnswerBytes = 4u << 20;  // a full list of 1024 computers fits many times

int EnvSeconds(const char* name, int fallback) {
  const char* setting = std::getenv(name);
  int seconds = setting ? std::atoi(setting) : 0;
  return seconds > 0 ? seconds : fallback;
}

bool LoneMaster() {
  auto* server = MyServer.load();
  return server && server->IsBeServer && server->ClientCount() <= 1;
}
}  // namespace

std::string GroupServiceRequest(const std::string& command, const std::string& group,
                                const std::string& password, const std::function<bool()>& keepGoing,
                                long timeoutMs) {
  std::string base = MyWebDebug::BaseUrl();
  if (base.empty()) return "ConnError";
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
  std::string answer;
  if (!platform::HttpPostForm(MyUrl::getGroupPcList(base) + "?cmd=" + command, fields, timeoutMs,
                              timeoutMs, kMaxAnswerBytes, answer, keepGoing))
    return "ConnError";
  return answer;
}

std::string GroupJoinInputError(const std::string& name, const std::string& password) {
  if (name.empty()) return "Please input Group Name";
  if (password.empty()) return "Please input Password";
  return "";
}

std::string GroupSignupInputError(const std::string& name, const std::string& email,
                                  const std::string& password, const std::string& retyped) {
  if (name.empty()) return "Please input Group Name";
  if (email.empty()) return "Please input email adress";
  if (!MyEmail::IsVaildEmailAddr(email)) return "Email address is invalid";
  if (!password.empty() && password != retyped)
    return "Password and Retype Password are not matched";
  if (password.empty()) return "Please input Password";
  return "";
}

std::string GroupSignupCompletedText(const std::string& name) {
  return "You have successfully signed up a remote network group account.\n"
         "Please also run Dovecote Bridge on other computers and join the network group \"" +
         name + "\".";
}

std::string GroupSignup(const std::string& name, const std::string& email,
                        const std::string& password, const std::function<bool()>& keepGoing) {
  std::string base = MyWebDebug::BaseUrl();
  if (base.empty()) return "";
  std::string answer;
  if (!platform::HttpPostForm(MyUrl::GroupSignupHandle(base),
                              {{"groupname", name}, {"email", email}, {"password", password}},
                              kTimeoutMs, kTimeoutMs, 4096, answer, keepGoing))
    return "";
  return answer;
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
  const auto beatEvery = std::chrono::seconds(HeartbeatSeconds());
  const auto numberEvery = std::chrono::seconds(NumberSeconds());
  auto nextBeat = Clock::now() + beatEvery;
  auto nextNumber = Clock::now();
  auto running = [this] { return !Terminated(); };
  while (!Terminated()) {
    auto now = Clock::now();
    if (now >= nextBeat) {
      GroupServiceRequest("heartbeat", AccountName, Password, running);
      nextBeat = now + beatEvery;
    }
    if ((now >= nextNumber || LastServerNumber == -1) && LoneMaster()) {
      nextNumber = now + numberEvery;
      const char* command = LastServerNumber == -1 ? "addservernumber" : "readservernumber";
      int64_t number =
          GroupText::ReadServerNumber(GroupServiceRequest(command, AccountName, Password, running));
      auto step = GroupText::NextServerNumber(LastServerNumber, number);
      LastServerNumber = step.Stored;
      if (step.Restart) {
        LogLine("group " + AccountName + ": another lone master; the network runs again");
        handler_.RestartNetwork();
        return;
      }
    }
    if (!Sleep(100) && Terminated()) return;
  }
}

TGroupSearchServer::TGroupSearchServer(TMySearchMasterHandler& handler) : handler_(handler) {}

TGroupSearchServer::~TGroupSearchServer() {
  heartbeat_.reset();
  // Bounded: an unreachable service must not hold up a restart or the exit.
  if (loggedIn_) GroupServiceRequest("logout", GroupName, Password, {}, kLogoutTimeoutMs);
}

void TGroupSearchServer::SetGroupInfo(const std::string& group, const std::string& password) {
  GroupName = group;
  Password = password;
}

void TGroupSearchServer::Update() {
  RunNetworkStatus = "OK";
  std::string answer =
      GroupServiceRequest("login", GroupName, Password, [this] { return handler_.getIsRun(); });
  if (answer == "ConnError") {
    LogLine("group " + GroupName + ": the group service cannot be reached");
    return;
  }
  if (answer == "CompanyNotFind") {
    RunNetworkStatus = "GroupNotExist";
    TNetworkDialogRequest ask;
    ask.Box = "Account name \"" + GroupName + "\" does not exist.";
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
    ask.Box = "Password is incorrect.Please input password again.";
    ask.Name = GroupName;
    NetworkDialogApi::Ask(ask);
    NetworkErrorStatusApi::ShowGroupPasswordError(GroupName);
    LogLine("group " + GroupName + ": GroupPassowrdError");
    return;
  }
  auto login = GroupText::ReadLoginAnswer(answer);
  if (login.Status != "OK") return;
  loggedIn_ = true;
  TPcInfo own = PcInfoSnapshot();
  for (const auto& [id, pc] : GroupText::ReadPcList(login.List)) {
    // This computer probes itself with its own sockets, never the list's.
    const auto& p = pc;
    bool self = id == own.PcID;
    if (!self && !NetworkPcApi::AddItem(id, p.PcName)) continue;
    if (self) {
      QueueProbe<TMasterSendInternetPingInfo>(id, own.LanIp, own.LanPort, own.InternetIp,
                                              own.InternetPort);
    } else {
      QueueProbe<TMasterSendInternetPingInfo>(id, p.LanIp, p.LanPort, p.InternetIp, p.InternetPort);
    }
  }
  heartbeat_ = std::make_unique<TStandardHearBeatThread>(handler_, GroupName, Password);
  heartbeat_->Start();
}
