// The upgrade check. The web service's upgrade information file
// ("Download/MilkwagonUpgrade.inf" below its base address) is a small INI
// text:
//
//   [Upgrade]
//   Version=16.5
//   Url=https://example.org/dovecotebridge_16.5_amd64.deb
//
// A version newer than this program's (compared number by number) is
// offered with its download address, which the user opens in the browser:
// packages are upgraded by the package manager, the program replaces no
// file itself. The automatic check, a minute after the start, stays silent
// unless a newer version exists; once the user asked for a check, a check
// that finds none says so too.
//
// Thread rules: Check blocks (at most the two 10 s time-outs) and runs on
// any thread but the UI thread; the rest is any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/AppVersion.h"  // generated from debian/changelog

namespace AppUpgrade {
// This program's version (the package's): the check and the about window.
inline constexpr char kAppVersion[] = DB_APP_VERSION;
inline constexpr size_t kMaxInfoBytes = 65536;

struct TUpgradeInfo {
  std::string Version, Url;
};
// The information file's values; nothing when its version is not a dotted
// number or its address is not an http(s) address.
std::optional<TUpgradeInfo> ParseInfo(const std::string& text);
// Negative, zero or positive as a is older, the same or newer than b,
// number by number ("16.10" is newer than "16.9"; missing numbers are 0).
// Nothing when either is not a dotted number.
std::optional<int> CompareVersions(const std::string& a, const std::string& b);

enum class TOutcome { Newer, NotNewer, Unreadable, NoService };
struct TResult {
  TOutcome Outcome = TOutcome::NoService;
  TUpgradeInfo Info;
};
// Reads the information file and compares. keepGoing false ends it early.
TResult Check(const std::function<bool()>& keepGoing = {});
// The text for the user, or empty when the result is to stay silent
// (nothing newer and no check asked for by the user yet, or no service).
std::string ResultText(const TResult& result, bool reportNotNewer);

// A check the user asked for switches on the report of the no-newer case,
// for the rest of the run.
void SetReportNotNewer();
bool ReportNotNewer();

// The automatic check's delay: 60 s, or DB_UPGRADE_CHECK_SECONDS (tests).
int AutoCheckSeconds();
}  // namespace AppUpgrade

// The checks run here one at a time, each on a thread of its own; the
// result reaches the handler on the UI thread.
namespace AppUpgradeRunner {
// UI thread; empty: the text goes to the log (headless).
void SetHandler(std::function<void(const AppUpgrade::TResult&, const std::string& text)> handler);
// Any thread. userAsked switches on the report of the no-newer case first.
// While a check runs, another request waits for it and runs after it.
void CheckSoon(bool userAsked);
// Ends a check under way and waits for its thread (the exit).
void Stop();
// The automatic check's timer and its stop at the exit.
void RegisterLifecycle();
}  // namespace AppUpgradeRunner
