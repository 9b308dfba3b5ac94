/*
 * Runs tasks on threads started on demand, with all bookkeeping under one mutex. One condition
 * variable wakes idle threads, Stop and SleepFor alike. Add admits a task when an idle thread can
 * take it, when another thread may start, or when the queue has room. Run takes tasks until the
 * queue stays empty through the linger time or stopping is set, then records its id. A later Add
 * or Stop joins that thread outside the lock. Watch guards register sockets so that Stop can shut
 * them down.
 */
#include "core/WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <new>
#include <system_error>

#include "core/DebugLock.h"
#include "core/Log.h"
#include "platform/Platform.h"

namespace {
// An idle thread lingers this long for the next task before it leaves.
constexpr auto kIdleLinger = std::chrono::milliseconds(500);
// Run sets this on each pool thread, so Current can find the pool from deep inside a task.
thread_local TWorkerPool* tCurrentPool = nullptr;
}  // namespace

TWorkerPool* TWorkerPool::Current() {
  return tCurrentPool;
}

TWorkerPool::TWorkerPool(std::string name, size_t maxThreads, size_t maxQueue)
    : name_(std::move(name)), maxThreads_(std::max<size_t>(maxThreads, 1)), maxQueue_(maxQueue) {}

TWorkerPool::~TWorkerPool() {
  if (!Stop(5000)) {
    // A task ignored its shutdown; joining is the only safe end for its thread.
    std::vector<std::thread> all;
    {
      std::lock_guard g(lock_);
      all.swap(threads_);
    }
    for (auto& t : all)
      if (t.joinable()) t.join();
  }
}

bool TWorkerPool::Add(TTask task, bool onlyIfIdle) {
  std::vector<std::thread> finished;
  bool added = false;
  try {
    std::lock_guard g(lock_);
    JoinFinishedLocked(finished);
    bool canStart = running_ < maxThreads_;
    // More idle threads than queued tasks means one of them is free to take this task at once.
    bool idleTakes = idle_ > queue_.size();
    size_t room = onlyIfIdle ? 0 : maxQueue_;
    // Example: maxThreads 4, 4 running, 1 idle, empty queue: idleTakes is true, so the task is
    // admitted. With onlyIfIdle and no idle thread, room is 0, and 0 < 0 fails unless a thread can
    // start.
    if (!stopping_ && (canStart || idleTakes || queue_.size() < idle_ + room)) {
      queue_.push_back(std::move(task));
      added = true;
      if (idleTakes) {
        changed_.notify_one();
      } else if (canStart) {
        ++running_;
        try {
          threads_.emplace_back([this] { Run(); });
          maxSeen_ = std::max(maxSeen_, running_);
        } catch (const std::system_error&) {  // no thread could be started
          --running_;
          // If other threads still run, one of them will take the queued task, so it stays unless
          // the caller asked for immediate service.
          if (onlyIfIdle || running_ == 0) {  // nobody would ever take it
            queue_.pop_back();
            added = false;
          }
        }
      }
    }
  } catch (const std::bad_alloc&) {
    added = false;  // out of memory: the task and what it owns are released
  }
  for (auto& t : finished) t.join();
  return added;
}

void TWorkerPool::Run() {
  uint32_t tid = platform::CurrentThreadId();
  DebugLock.AddDebug(tid, name_);
  tCurrentPool = this;
  std::unique_lock g(lock_);
  for (;;) {
    if (queue_.empty() && !stopping_) {
      ++idle_;
      // The wait lasts at most kIdleLinger; on time-out with an empty queue, the check below ends
      // the thread.
      changed_.wait_for(g, kIdleLinger, [&] { return !queue_.empty() || stopping_.load(); });
      --idle_;
    }
    if (queue_.empty() || stopping_) break;
    TTask task = std::move(queue_.front());
    queue_.pop_front();
    g.unlock();
    try {
      task();
    } catch (...) {
      LogCaught((name_ + ": a task").c_str());
    }
    task = nullptr;  // what the task owned goes before the slot is free
    g.lock();
  }
  --running_;
  // The thread is recorded rather than joined, because a thread cannot join itself; Add or Stop
  // joins it later.
  done_.push_back(std::this_thread::get_id());
  changed_.notify_all();
  g.unlock();
  DebugLock.RemoveDebug(tid);
}

void TWorkerPool::JoinFinishedLocked(std::vector<std::thread>& out) {
  for (auto id : done_) {
    auto it = std::find_if(threads_.begin(), threads_.end(),
                           [&](const std::thread& t) { return t.get_id() == id; });
    if (it != threads_.end()) {
      out.push_back(std::move(*it));
      threads_.erase(it);
    }
  }
  done_.clear();
}

TWorkerPool::TWatch::TWatch(TWorkerPool& pool, platform::TTcpSocket& socket)
    : pool_(pool), socket_(&socket) {
  std::lock_guard g(pool_.lock_);
  pool_.watched_.push_back(socket_);
  // A watch taken after Stop began shuts its socket down at once.
  if (pool_.stopping_) socket_->Shutdown();
}

TWorkerPool::TWatch::~TWatch() {
  std::lock_guard g(pool_.lock_);
  auto& w = pool_.watched_;
  auto it = std::find(w.begin(), w.end(), socket_);
  if (it != w.end()) w.erase(it);
}

bool TWorkerPool::SleepFor(int ms) {
  std::unique_lock g(lock_);
  changed_.wait_for(g, std::chrono::milliseconds(ms), [&] { return stopping_.load(); });
  return !stopping_;
}

bool TWorkerPool::Stop(int deadlineMs) {
  std::deque<TTask> dropped;
  std::vector<std::thread> finished;
  bool allEnded;
  {
    std::unique_lock g(lock_);
    stopping_ = true;
    // Queued tasks are moved out and destroyed only after the lock is released, when dropped goes
    // out of scope.
    dropped.swap(queue_);
    for (auto* s : watched_) s->Shutdown();
    changed_.notify_all();
    // Idle threads wake and leave; busy ones lower running_ as their task returns, and the
    // shut-down sockets speed that up.
    allEnded =
        changed_.wait_for(g, std::chrono::milliseconds(deadlineMs), [&] { return running_ == 0; });
    JoinFinishedLocked(finished);
  }
  for (auto& t : finished) t.join();
  if (!allEnded) LogLine(name_ + ": a task did not end in time");
  return allEnded;
}

size_t TWorkerPool::ThreadCount() {
  std::lock_guard g(lock_);
  return running_;
}

size_t TWorkerPool::Queued() {
  std::lock_guard g(lock_);
  return queue_.size();
}

size_t TWorkerPool::MaxThreadsSeen() {
  std::lock_guard g(lock_);
  return maxSeen_;
}

bool TWorkerPool::ServeIfIdle(std::unique_ptr<platform::TTcpSocket> socket,
                              const std::function<void(platform::TTcpSocket&, bool)>& answer,
                              std::function<void(platform::TTcpSocket&)> serve) {
  // A stopping pool refuses before answer runs, so nothing is written to the socket.
  if (Stopping()) return false;
  auto held = std::make_shared<std::unique_ptr<platform::TTcpSocket>>(std::move(socket));
  auto ready = std::make_shared<std::promise<void>>();
  auto go = ready->get_future().share();
  bool taken = SubmitIfIdle([this, held, go, serve = std::move(serve)] {
    // The task may start before answer has replied, so it waits here; the socket then has one user
    // at a time.
    go.wait();
    if (!*held) return;
    platform::TTcpSocket& s = **held;
    auto watch = Watch(s);
    serve(s);
  });
  answer(**held, taken);
  // Released in both cases. A refused task is already destroyed, and the socket goes with this
  // function's last reference.
  ready->set_value();
  return true;
}
