/*
 * Wires the download subsystem into the program's lifecycle and supplies the three retry actions
 * its timers call. At the ShareDown create step it builds the model and handlers, routes incoming
 * connections and two peer messages to the connect handler, and registers four timer actions. The
 * XML read section loads stored items and then starts the local ones. The StartTimers step adds
 * the heartbeat and, when an environment value is positive, re-adds the retry timers with that
 * interval. Each Check function reads a key list from the model and asks StartRun for a run, which
 * does nothing for items already running.
 */
#include "sharedown/AutoShareDown.h"

#include <cstdlib>
#include <filesystem>

#include "core/App.h"
#include "core/AppData.h"
#include "core/Timer.h"
#include "net/Listener.h"
#include "net/NetPcInfo.h"
#include "net/PcMsg.h"
#include "platform/Platform.h"
#include "sharedown/ShareDownControl.h"
#include "sharedown/ShareDownInfo.h"
#include "sharedown/ShareDownJobs.h"
#include "sharedown/ShareDownRun.h"
#include "sharedown/ShareDownXml.h"
#include "sharedown/ShareExplorer.h"
#include "sharedown/SharePreviewJob.h"
#include "store/XmlRead.h"

namespace {
// These names must match the TimerActions registrations below. Only these three take the override
// interval; the heartbeat keeps its 20.
constexpr const char* kRetryTimers[] = {"ShareDownBusy", "ShareDownLostConn",
                                        "ShareDownIncompleted"};
}  // namespace

namespace MyAutoShareDownApi {
void CheckShareDownBusy() {
  for (const auto& [sharePath, ownerId] : ShareDownInfoReadUtil::ReadDesBusyList())
    ShareDownUserApi::DownSelectNetworkItem(sharePath, ownerId);
}
void CheckShareDownLostConn() {
  for (const auto& [sharePath, ownerId] : ShareDownInfoReadUtil::ReadLostConnList())
    ShareDownUserApi::DownSelectNetworkItem(sharePath, ownerId);
}
void CheckShareDownIncompleted() {
  // While the user has stopped downloads nothing is retried here. The busy and lost-connection
  // retries above have no such check.
  if (TMyShareDownHandler::DownloadsPaused) return;
  // ReadIncompletedList yields only network items that are not busy, not lost, not running and not
  // stored complete. Items whose owner is offline are skipped; the online event registered in
  // RegisterShareDownControlHandlers starts them later.
  for (const auto& [sharePath, ownerId] : ShareDownInfoReadUtil::ReadIncompletedList())
    if (MyNetPcInfoReadUtil::ReadIsOnline(ownerId))
      ShareDownUserApi::DownSelectNetworkItem(sharePath, ownerId);
}
}  // namespace MyAutoShareDownApi

void RegisterShareDownLifecycle() {
  TAppLifecycle::OnCreate(TCreateStep::ShareDown, [] {
    CreateShareDownInfo();
    CreateShareDownHandlers();
    // The handler runs each queued job through ShareDownRun::Run.
    MyShareDownHandler().SetRunner(ShareDownRun::Run);
    RegisterShareExplorerRunners();
    RegisterSharePreviewRunner();
    RegisterShareDownControlHandlers();
    // Sockets routed under this name are moved into the connect handler as back connections, so
    // the handler owns them from here on.
    ConnRouting::Register("ShareDown", [](std::unique_ptr<TTcpSocket> s) {
      MyShareDownConnectHandler().AddBackConn(std::move(s));
    });
    // These two peer messages tell the connect handler that the sending PC's back connection was
    // busy or failed.
    PcMsgHandlers::Register(
        "sp_dbcc", [](TPcMsgBase& m) { MyShareDownConnectHandler().BackConnBusy(m.PcID); });
    PcMsgHandlers::Register(
        "sp_dbcr", [](TPcMsgBase& m) { MyShareDownConnectHandler().BackConnError(m.PcID); });
    TimerActions::Register("ShareDownBusy", MyAutoShareDownApi::CheckShareDownBusy);
    TimerActions::Register("ShareDownLostConn", MyAutoShareDownApi::CheckShareDownLostConn);
    TimerActions::Register("ShareDownIncompleted", MyAutoShareDownApi::CheckShareDownIncompleted);
    TimerActions::Register("ShareDownConnHeart",
                           [] { MyShareDownConnectHandler().LastConnRefresh(); });
  });
  XmlReadRegistry::AddSection("ShareDown Xml Read", [] {
    // The local items start even when the section could not be read whole.
    struct TStartLocal {
      // The destructor runs when the lambda's scope ends, whether ReadShareDownXml returns or
      // throws, so local items start in both cases.
      ~TStartLocal() { StartLocalDownloadsAtStartup(); }
    } startLocal;
    ReadShareDownXml();
  });
  XmlReadRegistry::AddFirstRunDefault([] {
    // An empty result leaves the save-path history untouched.
    std::string disk = MyHardDisk::getBiggestHardDIsk();
    if (!disk.empty())
      ShareSavePathHistory::AddItem(
          (std::filesystem::path(disk) / "Dovecotebridge.Download").string());
  });
  TAppLifecycle::OnCreate(TCreateStep::StartTimers, [] {
    auto* timers = MyTimerHandler.load();
    if (!timers) return;
    timers->AddTimer("ShareDownConnHeart", 20);
    // atoi yields 0 for an empty or non-numeric value, which turns the override off. For example,
    // "30" makes each retry timer fire every 30 s.
    int seconds = std::atoi(platform::EnvValue("DB_SHAREDOWN_RETRY_SECONDS").c_str());
    if (seconds <= 0) return;
    // Each retry timer is taken down and added again with the override interval.
    for (const char* name : kRetryTimers) {
      timers->RemoveTimer(name);
      timers->AddTimer(name, seconds);
    }
  });
  TAppLifecycle::OnStop(TStopSlot::ShareDownConnect, [] { MyShareDownConnectHandler().StopRun(); });
  TAppLifecycle::OnStop(TStopSlot::ShareDown, [] { MyShareDownHandler().StopRun(); });
  TAppLifecycle::OnStop(TStopSlot::ShareExplorer, [] { MyShareExplorerHandler().StopRun(); });
  TAppLifecycle::OnStop(TStopSlot::SharePreview, [] { MySharePreviewHandler().StopRun(); });
  TAppLifecycle::OnStop(TStopSlot::ShareSearch, [] { MyShareSearchHandler().StopRun(); });
  // Handlers are freed first. Anything reading the model after FreeShareDownInfo gets the empty
  // fallback model.
  TAppLifecycle::OnFree(TFreeStep::ShareDown, [] {
    FreeShareDownHandlers();
    FreeShareDownInfo();
  });
}
