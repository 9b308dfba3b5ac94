// "The UI thread": the one thread that runs every face change, the windows and
// the create and destroy sequences. With windows it is the Qt main thread;
// headless and in tests it is a plain loop (TLoopUiThread).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TUiThread {
 public:
  virtual ~TUiThread() = default;
  // Queues a task to run on the UI thread, in posting order. Any thread.
  virtual void Post(std::function<void()> task) = 0;
  virtual bool IsUiThread() const = 0;
};

// The process's UI thread; set once at start, before any worker starts.
TUiThread* UiThread();
void SetUiThread(TUiThread* uiThread);

// Runs posted tasks in order until Quit. Either on the calling thread (Run),
// as the headless program's main loop, or on a thread of its own (StartThread),
// for tests. Tasks posted after Quit are dropped.
class TLoopUiThread : public TUiThread {
 public:
  ~TLoopUiThread() override;
  void Post(std::function<void()> task) override;
  bool IsUiThread() const override;
  void Run();          // returns after Quit
  void StartThread();  // Run on a new thread
  void Quit();         // any thread; the current task finishes first
  void Join();         // waits for the thread of StartThread

 private:
  mutable std::mutex mutex_;
  std::condition_variable cond_;
  std::deque<std::function<void()>> tasks_;
  bool quit_ = false;
  std::thread::id runner_;
  std::thread thread_;
};

// Runs fn on the UI thread and waits for it; runs it at once when called on
// the UI thread. False when it did not run within timeoutMs (the task then
// does nothing when it comes up later).
bool RunOnUiThread(const std::function<void()>& fn, int timeoutMs);
