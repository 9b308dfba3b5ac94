// Program lifecycle: the command-line rule, the create and destroy sequences,
// the exit procedure and its watchdog.
//
// Features plug into the sequences through TAppLifecycle before the create
// sequence runs; their callbacks run at the named step, in registration
// order. Thread rules: registration happens on the main thread before any
// worker starts; the sequences and the exit procedure run on the UI thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/DebugLock.h"

extern std::atomic<bool> IsAppExiting;
extern std::atomic<bool> IsAdminAsked;

// ---- command line: only the last argument counts
enum class TAppArgument {
  Normal,
  StartupOn,
  StartupOff,
  AppDataModify,
  UninstallSurvey,
  Hidden,
  Headless
};
TAppArgument ParseLastArgument(int argc, const char* const* argv);

// ---- what the lifecycle needs of the windows (a Qt shell or the headless one)
class TAppShell {
 public:
  virtual ~TAppShell() = default;
  virtual bool IsHeadless() const = 0;
  // The exit confirmation; true to go on. Headless never asks.
  virtual bool ConfirmExit() = 0;
  virtual void HideMainWindow() = 0;
  virtual void RestoreMainWindow() = 0;  // message 5120: show, raise, IsHideForm := false
  virtual void SaveLayout() {}
  virtual void CloseMainWindow() = 0;  // ends the message loop
};
extern TAppShell* AppShell;

// ---- the sequences
enum class TCreateStep {
  Settings = 1,
  StateDocument = 2,  // runs before the XML queue is made
  FaceQueue = 3,      // runs after the UI queue is made
  Timers = 4,
  Sending = 5,
  Receiving = 6,
  Sharing = 7,
  ShareDown = 8,
  Network = 9,
  ApplySettings = 10,
  ReadXml = 11,
  StartNetwork = 12,
  WebTimers = 13,
  StartTimers = 14,
};
// The running threads, stopped in this order as one guarded block.
enum class TStopSlot {
  SearchMaster,
  Listener,
  MasterSend,
  MasterReceive,
  Client,
  Server,
  FaceChange,
  Timer,
  SendConnect,
  SendScan,
  Receive,
  ShareDownConnect,
  ShareDown,
  Share,
  ShareExplorer,
  SharePreview,
  ShareSearch,
};
enum class TFreeStep {
  Network = 2,
  Sharing = 3,
  ShareDown = 4,
  Receiving = 5,
  Sending = 6,
  Timers = 7,
  FaceQueue = 8,
  XmlQueue = 9,
  Settings = 10,
};

class TAppLifecycle {
 public:
  static void OnCreate(TCreateStep step, std::function<void()> fn);
  static void OnStop(TStopSlot slot, std::function<void()> fn);
  static void OnFree(TFreeStep step, std::function<void()> fn);
  // Exit step 4, the final save of the state document.
  static void OnFinalSave(std::function<void()> fn);
  static void RunFinalSave();
  static void Clear();  // tests

  friend class TDovecotebridgeCreate;
  friend class TDovecotebridgeDestory;
};

class TDovecotebridgeCreate {
 public:
  void Update();
};

class TDovecotebridgeDestory {
 public:
  void Update();
};

// The application object: its construction runs the create sequence, its
// destruction the destroy sequence.
class TDovecotebridge {
 public:
  TDovecotebridge();
  ~TDovecotebridge();
};

// The exit watchdog: ends the process with kHungExitCode when the exit has
// not finished within 50 steps of 100 ms.
inline constexpr int kHungExitCode = 3;
class TStopAppThread : public TDebugThread {
 public:
  explicit TStopAppThread(int steps = 50, int stepMs = 100,
                          std::function<void()> onTimeout = nullptr);
  ~TStopAppThread() override;

 protected:
  void Execute() override;

 private:
  int steps_;
  int stepMs_;
  std::function<void()> onTimeout_;
};

namespace AppExitApi {
// Makes the application object on the UI thread (the window calls it once
// every window exists).
void CreateApplication();
// The exit procedure on the UI thread. confirm = false skips the question
// (signals, the control client). Does nothing when already exiting.
void Exit(bool confirm);
}  // namespace AppExitApi
