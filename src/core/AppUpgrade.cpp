/*
 * Fetches the upgrade information from the web service, parses it as INI, validates its version
 * and address, and compares that version with this program's. The runner does each check on a
 * thread of its own, one at a time: a request made during a check sets gPending so that Run loops
 * once more. Stop sets gStopping, which the check's keepGoing reads, and then joins. Results are
 * posted to the UI thread for the handler or the log.
 */
#include "core/AppUpgrade.h"

#include "core/FaceText.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "core/App.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Timer.h"
#include "core/UiThread.h"
#include "core/WebDebug.h"
#include "core/WebUrls.h"
#include "platform/Platform.h"

namespace AppUpgrade {
namespace {
std::atomic<bool> gReportNotNewer{false};

// "16.4.1" -> {16, 4, 1}; nothing for anything else (empty parts, signs,
// letters, more than 8 numbers or numbers past 9 digits).
std::optional<std::vector<long>> Numbers(const std::string& v) {
  if (v.empty() || v.size() > 64) return std::nullopt;
  std::vector<long> out;
  std::string part;
  std::istringstream in(v);
  while (std::getline(in, part, '.')) {
    // Nine digits stay below 1e9, so stol cannot overflow; a ninth number is refused before it is
    // stored.
    if (part.empty() || part.size() > 9 || out.size() >= 8) return std::nullopt;
    for (char c : part)
      if (c < '0' || c > '9') return std::nullopt;
    out.push_back(std::stol(part));
  }
  // getline yields no empty last part for "16.", so a trailing dot is caught here; a leading dot
  // gives an empty first part above.
  if (v.back() == '.') return std::nullopt;
  return out;
}
}  // namespace

std::optional<int> CompareVersions(const std::string& a, const std::string& b) {
  auto x = Numbers(a), y = Numbers(b);
  if (!x || !y) return std::nullopt;
  size_t n = std::max(x->size(), y->size());
  for (size_t i = 0; i < n; ++i) {
    // For example, "16.5" against "16.4.9": the second numbers decide (5 > 4), giving 1 before the
    // third number is looked at.
    long p = i < x->size() ? (*x)[i] : 0;
    long q = i < y->size() ? (*y)[i] : 0;
    if (p != q) return p < q ? -1 : 1;
  }
  return 0;
}

std::optional<TUpgradeInfo> ParseInfo(const std::string& text) {
  if (text.size() > kMaxInfoBytes) return std::nullopt;
  // Keys before any section count as the "[Upgrade]" section's.
  TMyIniFile ini = TMyIniFile::FromText("[Upgrade]\n" + text);
  TUpgradeInfo info;
  info.Version = IniText::Trim(ini.ReadString("Upgrade", "Version", ""));
  info.Url = IniText::Trim(ini.ReadString("Upgrade", "Url", ""));
  if (!Numbers(info.Version)) return std::nullopt;
  bool web = info.Url.rfind("http://", 0) == 0 || info.Url.rfind("https://", 0) == 0;
  // Besides the scheme, the address must be at most 2048 characters and contain no spaces, tabs,
  // quotes or angle brackets.
  if (!web || info.Url.size() > 2048 || info.Url.find_first_of(" \t\"'<>") != std::string::npos)
    return std::nullopt;
  return info;
}

TResult Check(const std::function<bool()>& keepGoing) {
  TResult result;
  std::string base = MyWebDebug::BaseUrl();
  if (base.empty()) return result;  // no request at all without a service
  std::string text;
  if (!platform::HttpGet(MyUrl::getAppUpgrade(base), 10000, 10000, kMaxInfoBytes, text,
                         keepGoing)) {
    result.Outcome = TOutcome::Unreadable;
    return result;
  }
  auto info = ParseInfo(text);
  if (!info) {
    result.Outcome = TOutcome::Unreadable;
    return result;
  }
  result.Info = *info;
  auto order = CompareVersions(info->Version, kAppVersion);
  // A program version that is not a dotted number leaves order empty, which counts as NotNewer, as
  // do equal and older versions.
  result.Outcome = order && *order > 0 ? TOutcome::Newer : TOutcome::NotNewer;
  return result;
}

std::string ResultText(const TResult& result, bool reportNotNewer) {
  switch (result.Outcome) {
    case TOutcome::Newer:
      return Face::Arg(
          Face::tr("Dovecote Bridge %1 is available (this is %2). Download it from %3"),
          {result.Info.Version, kAppVersion, result.Info.Url});
    case TOutcome::NotNewer:
      if (!reportNotNewer) return "";
      return Face::Arg(Face::tr("Dovecote Bridge %1 is the newest version."), {kAppVersion});
    case TOutcome::Unreadable:
      return reportNotNewer
                 ? Face::tr("The upgrade information could not be read. Please try again later.")
                 : "";
    case TOutcome::NoService:
      return "";
  }
  return "";
}

void SetReportNotNewer() {
  gReportNotNewer = true;
}
bool ReportNotNewer() {
  return gReportNotNewer;
}

int AutoCheckSeconds() {
  const char* setting = std::getenv("DB_UPGRADE_CHECK_SECONDS");
  int seconds = setting ? std::atoi(setting) : 0;
  // A missing, non-numeric, zero or negative setting gives 60; "5" gives 5.
  return seconds > 0 ? seconds : 60;
}

}  // namespace AppUpgrade

namespace AppUpgradeRunner {
namespace {
std::mutex gLock;
std::thread gThread;
bool gRunning = false, gPending = false, gStopping = false;
std::function<void(const AppUpgrade::TResult&, const std::string&)> gHandler;  // UI thread

void Deliver(const AppUpgrade::TResult& result) {
  // The text is chosen on the worker thread, using the report flag as it is at that moment; with
  // no UI thread the result is dropped.
  std::string text = AppUpgrade::ResultText(result, AppUpgrade::ReportNotNewer());
  if (TUiThread* ui = UiThread()) {
    ui->Post([result, text] {
      if (gHandler) {
        gHandler(result, text);
      } else if (!text.empty()) {
        LogLine("upgrade check: " + text);
      }
    });
  }
}

void Run() {
  for (;;) {
    // keepGoing reads gStopping under the lock, so Stop can end the request early.
    AppUpgrade::TResult result = AppUpgrade::Check([] {
      std::lock_guard g(gLock);
      return !gStopping;
    });
    {
      std::lock_guard g(gLock);
      if (gStopping) {
        gRunning = false;
        return;
      }
    }
    Deliver(result);
    std::lock_guard g(gLock);
    // gRunning is cleared under the same lock CheckSoon takes, so each request either is seen as
    // pending here or starts a new thread; because gPending is a flag, any number of requests
    // during one check lead to a single extra check.
    if (!gPending) {
      gRunning = false;
      return;
    }
    gPending = false;
  }
}
}  // namespace

void SetHandler(std::function<void(const AppUpgrade::TResult&, const std::string&)> handler) {
  gHandler = std::move(handler);
}

void CheckSoon(bool userAsked) {
  if (userAsked) AppUpgrade::SetReportNotNewer();
  std::lock_guard g(gLock);
  if (gStopping) return;
  if (gRunning) {
    gPending = true;
    return;
  }
  // Joining while holding gLock cannot deadlock: the old thread held gLock until it returned, so
  // it released the lock only as it finished.
  if (gThread.joinable()) gThread.join();  // the last one has ended
  gRunning = true;
  gThread = std::thread(Run);
}

void Stop() {
  std::thread done;
  {
    std::lock_guard g(gLock);
    gStopping = true;
    // The thread is joined outside the lock, because Run needs gLock to finish.
    done = std::move(gThread);
  }
  if (done.joinable()) done.join();
}

void RegisterLifecycle() {
  TimerActions::Register("CheckAppUpdate", [] {
    // The timer removes itself, so the automatic check fires once per start.
    if (auto* t = MyTimerHandler.load()) t->RemoveTimer("CheckAppUpdate");
    CheckSoon(false);
  });
  TAppLifecycle::OnCreate(TCreateStep::StartTimers, [] {
    {
      std::lock_guard g(gLock);
      // After a Stop, gStopping stays true until this point, so checks can run again once a new
      // create sequence reaches StartTimers.
      gStopping = false;
    }
    if (auto* t = MyTimerHandler.load())
      t->AddTimer("CheckAppUpdate", AppUpgrade::AutoCheckSeconds());
  });
  TAppLifecycle::OnStop(TStopSlot::Timer, [] { Stop(); });
}
}  // namespace AppUpgradeRunner
