// Named timers: one thread scans a table about once a second and runs the
// due entries' actions, chosen by name.
//
// Thread rules: AddTimer, RemoveTimer and NowCheck may be called from any
// thread, also from inside an action (the table lock is re-entrant). The
// table lock is held for the whole scan, actions included: an action must
// not wait for a thread that may be waiting to add or remove a timer, and
// must never wait for the UI thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/DebugLock.h"

struct TTimerDataInfo {
  std::string HandleType;
  int SecondInterval = 0;
  TDateTime LastTime;
  bool IsNowCheck = false;
};

// The name-to-action table; features register their actions at start. A
// name without an action fires and does nothing.
namespace TimerActions {
void Register(const std::string& name, std::function<void()> action);
void Run(const std::string& name);
void Clear();  // tests
}  // namespace TimerActions

class TTimerHandleThread : public TDebugThread {
 public:
  TTimerHandleThread(int sleepSteps, int stepMs, std::function<TDateTime()> clock);
  ~TTimerHandleThread() override;
  void Scan();  // one pass over the table, under DataLock

  std::recursive_mutex DataLock;
  std::vector<std::unique_ptr<TTimerDataInfo>> TimerDataList;
  std::function<TDateTime()> Clock;

 protected:
  void Execute() override;

 private:
  int sleepSteps_;
  int stepMs_;
};

class TMyTimerHandler {
 public:
  // The scan cadence is sleepSteps x stepMs (10 x 100 ms); clock gives "now".
  explicit TMyTimerHandler(int sleepSteps = 10, int stepMs = 100,
                           std::function<TDateTime()> clock = nullptr);
  ~TMyTimerHandler();
  void AddTimer(const std::string& handleType, int secondInterval);
  void RemoveTimer(const std::string& handleType);
  void NowCheck(const std::string& handleType);
  void StartRun();
  void StopRun();
  // A copy of the table (tests, diagnostics).
  std::vector<TTimerDataInfo> Entries();
  TTimerHandleThread* Thread() { return TimerHandleThread.get(); }

  std::atomic<bool> IsRun{true};

 private:
  void IniTimerData();
  std::unique_ptr<TTimerHandleThread> TimerHandleThread;
};

extern std::atomic<TMyTimerHandler*> MyTimerHandler;

// Hooks the timer service into the lifecycle: made at create step 4,
// started at step 14, stopped and freed at exit.
void RegisterTimerLifecycle();
