/*
 * Posts a usage report built from this PC's identity, network mode and send and share-download
 * counters to a web endpoint. RegisterWebReports binds the "MarkAppRunTime" timer name to
 * MarkAppRunTime and adds that timer at the app's StartTimers create step. MarkAppRunTime removes
 * that timer before posting.
 */
#include "WebReports.h"

#include <cstdlib>
#include <string>

#include "core/App.h"
#include "core/AppData.h"
#include "core/Timer.h"
#include "core/WebDebug.h"
#include "net/NetPcInfo.h"
#include "net/PcInfo.h"
#include "send/SendXml.h"
#include "sharedown/ShareDownXml.h"

namespace MyDovecotebridgeAutoApi {
WebForms::TFields UsageFields() {
  TPcInfo pc = PcInfoSnapshot();
  return {{"PcID", pc.PcID},
          {"PcName", pc.PcName},
          {"NetworkMode", NetworkConnApi::ReadMode().Type},
          {"NetworkPc", std::to_string(NetworkPcApi::ItemCount())},
          {"SendFile", std::to_string(SendCounter())},
          {"ShareDown", std::to_string(ShareDownCounter())},
          {"WinOS", MyOSUtil::getOsStr()},
          {"Status", ReadIsPortMapMark() ? "PortMap" : "NoPortMap"}};
}

void MarkAppRunTime() {
  // The timer is dropped before the post, and the post still runs when there is no timer handler.
  if (auto* t = MyTimerHandler.load()) t->RemoveTimer("MarkAppRunTime");
  WebForms::Post(MyUrl::getAppRunMark(MyWebDebug::BaseUrl()), UsageFields());
}

int UsageReportSeconds() {
  const char* setting = std::getenv("DB_USAGE_REPORT_SECONDS");
  // An unset, zero, negative or non-numeric setting falls back to 60 seconds; "90" gives 90.
  int seconds = setting ? std::atoi(setting) : 0;
  return seconds > 0 ? seconds : 60;
}
}  // namespace MyDovecotebridgeAutoApi

void RegisterWebReports() {
  TimerActions::Register("MarkAppRunTime", MyDovecotebridgeAutoApi::MarkAppRunTime);
  TAppLifecycle::OnCreate(TCreateStep::StartTimers, [] {
    auto* timers = MyTimerHandler.load();
    // Without a timer handler no report timer is added.
    if (!timers) return;
    timers->AddTimer("MarkAppRunTime", MyDovecotebridgeAutoApi::UsageReportSeconds());
  });
}
