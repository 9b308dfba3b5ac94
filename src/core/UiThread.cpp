/*
 * Holds the process's UI thread pointer and implements TLoopUiThread, a queue of tasks run in
 * order on one thread, plus RunOnUiThread, which posts a task and waits for it with a timeout. The
 * loop's mutex guards the queue, the quit flag and the runner id. Its condition variable wakes the
 * loop for new tasks or Quit, and wakes StartThread once the runner id is set.
 */
#include "core/UiThread.h"

#include "core/Log.h"

#include <atomic>
#include <memory>

namespace {
std::atomic<TUiThread*> gUiThread{nullptr};
}

TUiThread* UiThread() {
  return gUiThread.load();
}
void SetUiThread(TUiThread* uiThread) {
  gUiThread.store(uiThread);
}

TLoopUiThread::~TLoopUiThread() {
  Quit();
  Join();
}

void TLoopUiThread::Post(std::function<void()> task) {
  std::lock_guard g(mutex_);
  // After Quit, tasks are dropped without notice.
  if (quit_) return;
  tasks_.push_back(std::move(task));
  cond_.notify_all();
}

bool TLoopUiThread::IsUiThread() const {
  std::lock_guard g(mutex_);
  return runner_ == std::this_thread::get_id();
}

void TLoopUiThread::Run() {
  {
    std::lock_guard g(mutex_);
    // The runner id is set before the first task, so IsUiThread is true inside every task.
    runner_ = std::this_thread::get_id();
    cond_.notify_all();
  }
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock g(mutex_);
      cond_.wait(g, [this] { return quit_ || !tasks_.empty(); });
      // On Quit, tasks still queued are discarded, not run.
      if (quit_) {
        tasks_.clear();
        runner_ = {};
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    try {
      // The task runs outside the lock, so it can Post further tasks.
      task();
    } catch (...) {
      LogCaught("a task of the UI thread");
    }
  }
}

void TLoopUiThread::StartThread() {
  thread_ = std::thread([this] { Run(); });
  // IsUiThread must answer correctly as soon as StartThread returns.
  std::unique_lock g(mutex_);
  // The wait also ends if Quit came first.
  cond_.wait(g, [this] { return runner_ != std::thread::id() || quit_; });
}

void TLoopUiThread::Quit() {
  std::lock_guard g(mutex_);
  quit_ = true;
  cond_.notify_all();
}

void TLoopUiThread::Join() {
  // A thread joining itself is skipped, since std::thread::join would throw on it.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool RunOnUiThread(const std::function<void()>& fn, int timeoutMs) {
  TUiThread* ui = UiThread();
  if (!ui) return false;
  // A direct call is needed here: posting and waiting from the UI thread would always time out.
  if (ui->IsUiThread()) {
    fn();
    return true;
  }
  struct Shared {
    std::mutex m;
    std::condition_variable c;
    bool done = false;
    bool abandoned = false;
  };
  // Shared ownership keeps the flags alive if the task runs after this function has returned.
  auto shared = std::make_shared<Shared>();
  ui->Post([shared, fn] {
    {
      std::lock_guard g(shared->m);
      // The abandoned flag is only checked before fn starts.
      if (shared->abandoned) return;
    }
    try {
      fn();
    } catch (...) {
      LogCaught("a task of the UI thread");
    }
    std::lock_guard g(shared->m);
    shared->done = true;
    shared->c.notify_all();
  });
  std::unique_lock g(shared->m);
  if (shared->c.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return shared->done; }))
    return true;
  // Still under the lock that wait_for returned with, so the task sees the flag consistently.
  shared->abandoned = true;
  return false;
}
