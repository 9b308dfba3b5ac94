/*
 * Runs named periodic actions. A worker thread wakes every sleepSteps × stepMs, scans the entry
 * table under its recursive lock and runs each due entry's action, looked up by name in the
 * TimerActions table. TMyTimerHandler owns the thread, fills the table with built-in entries and
 * edits it under the same lock while IsRun holds. RegisterTimerLifecycle creates, starts, stops
 * and frees the global handler through the lifecycle steps.
 */
#include "core/Timer.h"

#include "core/Log.h"

#include <cmath>
#include <map>

#include "core/App.h"

std::atomic<TMyTimerHandler*> MyTimerHandler{nullptr};

namespace TimerActions {
namespace {
std::mutex gMutex;
std::map<std::string, std::function<void()>>& Table() {
  // A function-local static exists on first use, so Register works even before other globals are
  // set up.
  static std::map<std::string, std::function<void()>> t;
  return t;
}
}  // namespace

void Register(const std::string& name, std::function<void()> action) {
  std::lock_guard g(gMutex);
  Table()[name] = std::move(action);
}

void Run(const std::string& name) {
  std::function<void()> action;
  {
    std::lock_guard g(gMutex);
    auto it = Table().find(name);
    if (it == Table().end()) return;
    // The action is copied out so gMutex is released before it runs; an action can then call
    // Register or Run without deadlocking on this non-recursive mutex.
    action = it->second;
  }
  action();
}

void Clear() {
  std::lock_guard g(gMutex);
  Table().clear();
}
}  // namespace TimerActions

TTimerHandleThread::TTimerHandleThread(int sleepSteps, int stepMs, std::function<TDateTime()> clock)
    : TDebugThread("TTimerHandleThread"),
      Clock(std::move(clock)),
      sleepSteps_(sleepSteps),
      stepMs_(stepMs) {}

TTimerHandleThread::~TTimerHandleThread() {
  StopAndWait();
}

void TTimerHandleThread::Execute() {
  while (!Terminated()) {
    // Short sleeps let a stop request be noticed within one step instead of a whole cadence.
    for (int i = 0; i < sleepSteps_ && !Terminated(); ++i) Sleep(stepMs_);
    if (Terminated()) return;
    try {
      Scan();
    } catch (...) {
      LogCaught("the timers");
    }
  }
}

void TTimerHandleThread::Scan() {
  std::lock_guard g(DataLock);
  // Entries that an action adds during this scan wait for the next one.
  size_t count = TimerDataList.size();
  for (size_t i = 0; i < count; ++i) {
    if (i >= TimerDataList.size()) break;  // an action removed entries
    try {
      TTimerDataInfo* entry = TimerDataList[i].get();
      // The clock is read for each entry, because earlier actions in the same scan take time.
      TDateTime now = Clock();
      auto seconds = static_cast<long long>(
          std::floor(std::fabs(now.Value - entry->LastTime.Value) * 86400.0 + 1e-6));
      // Whole seconds since the last run; a NowCheck flag skips the interval test. Example: an
      // interval of 300 with 299.6 s elapsed floors to 299, so the entry is not yet due.
      if (!entry->IsNowCheck && seconds < entry->SecondInterval) continue;
      // The name is copied because the action may erase this entry and its string with it.
      std::string name = entry->HandleType;
      DebugLock.Debug("Timer", name);
      TimerActions::Run(name);
      // The action may have removed its own entry (or others): update it only
      // if it is still in the table.
      for (auto& e : TimerDataList) {
        if (e.get() == entry) {
          entry->IsNowCheck = false;
          // LastTime is taken after the action ends, so the next interval counts from the end of
          // this run.
          entry->LastTime = Clock();
          break;
        }
      }
    } catch (...) {
      LogCaught("a timer");
    }
  }
}

TMyTimerHandler::TMyTimerHandler(int sleepSteps, int stepMs, std::function<TDateTime()> clock) {
  if (!clock) clock = [] { return DateTimeUtil::Now(); };
  TimerHandleThread = std::make_unique<TTimerHandleThread>(sleepSteps, stepMs, std::move(clock));
  // Runs after the thread exists, since AddTimer takes that thread's lock; IsRun is still true
  // from its initializer.
  IniTimerData();
}

TMyTimerHandler::~TMyTimerHandler() {
  StopRun();
}

void TMyTimerHandler::IniTimerData() {
  static const std::pair<const char*, int> kBuiltIn[] = {
      {"RefreshSpeed", 1},       {"SendBusy", 300},
      {"SendLostConn", 60},      {"SendIncompleted", 300},
      {"AutoSend", 60},          {"ShareDownBusy", 300},
      {"ShareDownLostConn", 60}, {"ShareDownIncompleted", 300},
      {"SaveXml", 600},
  };
  // Intervals are in seconds; "RefreshSpeed" fires every second.
  for (const auto& [name, interval] : kBuiltIn) AddTimer(name, interval);
}

void TMyTimerHandler::AddTimer(const std::string& handleType, int secondInterval) {
  // After StopRun, every table edit is ignored.
  if (!IsRun) return;
  auto* t = TimerHandleThread.get();
  std::lock_guard g(t->DataLock);
  auto entry = std::make_unique<TTimerDataInfo>();
  entry->HandleType = handleType;
  entry->SecondInterval = secondInterval;
  entry->LastTime = t->Clock();
  t->TimerDataList.push_back(std::move(entry));
}

void TMyTimerHandler::RemoveTimer(const std::string& handleType) {
  if (!IsRun) return;
  auto* t = TimerHandleThread.get();
  std::lock_guard g(t->DataLock);
  for (auto it = t->TimerDataList.begin(); it != t->TimerDataList.end(); ++it) {
    if ((*it)->HandleType == handleType) {
      // Only the first entry with the name is removed; AddTimer does not reject duplicates.
      t->TimerDataList.erase(it);
      return;
    }
  }
}

void TMyTimerHandler::NowCheck(const std::string& handleType) {
  if (!IsRun) return;
  auto* t = TimerHandleThread.get();
  std::lock_guard g(t->DataLock);
  for (auto& e : t->TimerDataList) {
    if (e->HandleType == handleType) {
      // Only the first entry with the name is flagged. It runs at the next scan whatever its
      // interval, and the flag clears after the run.
      e->IsNowCheck = true;
      return;
    }
  }
}

void TMyTimerHandler::StartRun() {
  if (TimerHandleThread) TimerHandleThread->Start();
}

void TMyTimerHandler::StopRun() {
  IsRun = false;
  // A scan in progress finishes first. The table itself goes with the
  // handler, so a caller that passed the IsRun test just before still finds it.
  if (TimerHandleThread) TimerHandleThread->StopAndWait();
}

std::vector<TTimerDataInfo> TMyTimerHandler::Entries() {
  std::vector<TTimerDataInfo> copy;
  if (!TimerHandleThread) return copy;
  std::lock_guard g(TimerHandleThread->DataLock);
  for (auto& e : TimerHandleThread->TimerDataList) copy.push_back(*e);
  return copy;
}

void RegisterTimerLifecycle() {
  // The handler is created with the default cadence of 10 × 100 ms and the system clock.
  TAppLifecycle::OnCreate(TCreateStep::Timers, [] { MyTimerHandler = new TMyTimerHandler(); });
  TAppLifecycle::OnCreate(TCreateStep::StartTimers, [] {
    if (auto* t = MyTimerHandler.load()) t->StartRun();
  });
  TAppLifecycle::OnStop(TStopSlot::Timer, [] {
    if (auto* t = MyTimerHandler.load()) t->StopRun();
  });
  // exchange clears the global before the delete, and the destructor stops the thread.
  TAppLifecycle::OnFree(TFreeStep::Timers, [] { delete MyTimerHandler.exchange(nullptr); });
}
