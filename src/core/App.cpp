/*
 * Keeps feature callbacks in a process-wide registry keyed by step and runs them from the create
 * and destroy sequences that the application object's constructor and destructor drive. The
 * destroy sequence stops threads slot by slot, then frees steps, deleting each change queue at its
 * own step. Exit arms a watchdog, runs the final saves, destroys the application object and closes
 * the main window.
 */
#include "core/App.h"

#include <map>
#include <mutex>

#include "core/ChangeQueue.h"
#include "core/Log.h"
#include "core/WebDebug.h"
#include "platform/Platform.h"

std::atomic<bool> IsAppExiting{false};
std::atomic<bool> IsAdminAsked{false};
TAppShell* AppShell = nullptr;

// Only the last argument is read, so "app x h" gives Hidden while "app h x" gives Normal; argc
// below 2 means there are no arguments at all.
TAppArgument ParseLastArgument(int argc, const char* const* argv) {
  if (argc < 2) return TAppArgument::Normal;
  std::string last = argv[argc - 1];
  if (last == "suo") return TAppArgument::StartupOn;
  if (last == "suc") return TAppArgument::StartupOff;
  if (last == "adm") return TAppArgument::AppDataModify;
  if (last == "ra") return TAppArgument::UninstallSurvey;
  if (last == "h") return TAppArgument::Hidden;
  if (last == "headless") return TAppArgument::Headless;
  return TAppArgument::Normal;
}

namespace {
// Keyed by each step's or slot's integer value; callbacks run in registration order.
struct Registry {
  std::map<int, std::vector<std::function<void()>>> create;
  std::map<int, std::vector<std::function<void()>>> stop;
  std::map<int, std::vector<std::function<void()>>> free;
  std::vector<std::function<void()>> finalSave;
};
Registry& Reg() {
  static Registry r;
  return r;
}
void RunAll(std::map<int, std::vector<std::function<void()>>>& m, int key) {
  auto it = m.find(key);
  if (it == m.end()) return;
  for (auto& fn : it->second) fn();
}

// Resetting it runs the destroy sequence through the destructor.
std::unique_ptr<TDovecotebridge> gApplication;
}  // namespace

void TAppLifecycle::OnCreate(TCreateStep step, std::function<void()> fn) {
  Reg().create[static_cast<int>(step)].push_back(std::move(fn));
}
void TAppLifecycle::OnStop(TStopSlot slot, std::function<void()> fn) {
  Reg().stop[static_cast<int>(slot)].push_back(std::move(fn));
}
void TAppLifecycle::OnFree(TFreeStep step, std::function<void()> fn) {
  Reg().free[static_cast<int>(step)].push_back(std::move(fn));
}
void TAppLifecycle::OnFinalSave(std::function<void()> fn) {
  Reg().finalSave.push_back(std::move(fn));
}
void TAppLifecycle::RunFinalSave() {
  for (auto& fn : Reg().finalSave) fn();
}
void TAppLifecycle::Clear() {
  Reg() = Registry();
}

void TDovecotebridgeCreate::Update() {
  GuardedStep("Dovecotebridge Create", [] {
    auto& r = Reg().create;
    auto step = [&](TCreateStep s) { RunAll(r, static_cast<int>(s)); };
    step(TCreateStep::Settings);
    step(TCreateStep::StateDocument);
    MyXmlChange = new TMyXmlChange();
    MyFaceChange = new TMyFaceChange();
    step(TCreateStep::FaceQueue);
    // Runs Timers (4) through StartTimers (14) one value at a time, so the steps between them run
    // in enum order.
    for (int s = static_cast<int>(TCreateStep::Timers);
         s <= static_cast<int>(TCreateStep::StartTimers); ++s)
      RunAll(r, s);
  });
}

void TDovecotebridgeDestory::Update() {
  GuardedStep("Dovecotebridge Destory", [] {
    GuardedStep("Stop Run Thread", [] {
      for (int s = static_cast<int>(TStopSlot::SearchMaster);
           s <= static_cast<int>(TStopSlot::ShareSearch); ++s) {
        // The UI queue's worker stops before the FaceChange slot's own callbacks run.
        if (s == static_cast<int>(TStopSlot::FaceChange)) {
          if (TMyFaceChange* q = MyFaceChange.load()) q->StopThread();
        }
        RunAll(Reg().stop, s);
      }
    });
    for (int s = static_cast<int>(TFreeStep::Network); s <= static_cast<int>(TFreeStep::Settings);
         ++s) {
      if (s == static_cast<int>(TFreeStep::FaceQueue)) RunAll(Reg().free, s);
      // The FaceQueue callbacks ran just above; continue keeps the generic RunAll below from
      // running them again after the queue is freed.
      if (s == static_cast<int>(TFreeStep::FaceQueue)) {
        FreeFaceChangeQueue();
        continue;
      }
      if (s == static_cast<int>(TFreeStep::XmlQueue)) {
        // The XML worker applies every change queued so far, then stops.
        if (TMyXmlChange* q = MyXmlChange.load()) q->StopThread();
        // These callbacks run after the worker has drained the queue and before the queue is
        // deleted.
        RunAll(Reg().free, s);
        FreeXmlChangeQueue();
        continue;
      }
      RunAll(Reg().free, s);
    }
  });
}

TDovecotebridge::TDovecotebridge() {
  TDovecotebridgeCreate().Update();
}
TDovecotebridge::~TDovecotebridge() {
  TDovecotebridgeDestory().Update();
}

TStopAppThread::TStopAppThread(int steps, int stepMs, std::function<void()> onTimeout)
    : TDebugThread("TStopAppThread"),
      steps_(steps),
      stepMs_(stepMs),
      onTimeout_(std::move(onTimeout)) {}

TStopAppThread::~TStopAppThread() {
  StopAndWait();
}

void TStopAppThread::Execute() {
  for (int i = 0; i < steps_; ++i) {
    // Termination is checked before each sleep, so with the defaults of 50 × 100 ms the watchdog
    // acts only after about 5 s without a stop request.
    if (Terminated()) return;
    Sleep(stepMs_);
  }
  if (Terminated()) return;
  if (onTimeout_) {
    onTimeout_();
    return;
  }
  // A hung exit is a failure, whatever was saved before it.
  LogLine("exit did not finish within 5 s; ending the process with code " +
          std::to_string(kHungExitCode));
  platform::ExitNow(kHungExitCode);
}

namespace AppExitApi {

void CreateApplication() {
  if (!gApplication) gApplication = std::make_unique<TDovecotebridge>();
}

void Exit(bool confirm) {
  if (IsAppExiting) return;
  // A declined confirmation returns before IsAppExiting is set, so a later Exit can ask again.
  if (confirm && AppShell && !AppShell->ConfirmExit()) return;
  IsAppExiting = true;
  LogLine("exiting");
  if (AppShell) AppShell->HideMainWindow();
  // The watchdog starts before any save, so a hang in any step below ends the process once its
  // wait runs out.
  auto watchdog = std::make_unique<TStopAppThread>();
  watchdog->Start();
  // The final saves run before gApplication.reset, while the change queues and everything else the
  // destroy sequence frees still exist.
  GuardedStep("Dovecotebridge Destory", [] { TAppLifecycle::RunFinalSave(); });
  GuardedStep("Dovecotebridge Destory", [] {
    if (AppShell) AppShell->SaveLayout();
  });
  GuardedStep("Dovecotebridge Destory", [] { gApplication.reset(); });
  // Destroying the watchdog stops it, so an exit that gets this far in time is not ended by
  // ExitNow.
  GuardedStep("Dovecotebridge Destory", [&] { watchdog.reset(); });
  if (AppShell) AppShell->CloseMainWindow();
}

}  // namespace AppExitApi
