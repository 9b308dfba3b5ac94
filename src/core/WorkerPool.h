// One bounded pool of worker threads for connection handling and probes.
//
// Threads start on demand up to maxThreads and leave when the queue is empty;
// at most maxQueue tasks wait (a task that finds the queue full is dropped, so
// whatever it owns, a socket say, is released at once). A task that throws
// frees its thread like any other. Stop ends the pool within a deadline: it
// drops queued tasks, shuts down the sockets running tasks serve (see Watch)
// and joins the threads.
//
// Thread rules: every member may be called from any thread; Stop and the
// destructor not from a task of the same pool.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Socket.h"

class TWorkerPool {
 public:
  TWorkerPool(std::string name, size_t maxThreads, size_t maxQueue);
  ~TWorkerPool();
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  // Queues a task; false (the task is dropped) when stopped or full.
  template <class F>
  bool Submit(F&& task) {
    return Add(Wrap(std::forward<F>(task)), false);
  }
  // Runs the task only when a thread can take it at once; never queues.
  template <class F>
  bool SubmitIfIdle(F&& task) {
    return Add(Wrap(std::forward<F>(task)), true);
  }

  // While the returned guard lives, Stop shuts this socket down. Declare the
  // guard after the socket, so it ends first.
  class TWatch {
   public:
    TWatch(TWorkerPool& pool, platform::TTcpSocket& socket);
    ~TWatch();
    TWatch(const TWatch&) = delete;
    TWatch& operator=(const TWatch&) = delete;

   private:
    TWorkerPool& pool_;
    platform::TTcpSocket* socket_;
  };
  TWatch Watch(platform::TTcpSocket& socket) { return TWatch(*this, socket); }
  // An accepted connection: served on a free thread (watched while it runs),
  // or not when none is free. answer(socket, taken) runs first, on the
  // caller's thread, so the task owns the socket alone once it starts.
  // False when the pool is stopping (nothing is answered).
  bool ServeIfIdle(std::unique_ptr<platform::TTcpSocket> socket,
                   const std::function<void(platform::TTcpSocket&, bool)>& answer,
                   std::function<void(platform::TTcpSocket&)> serve);
  // The pool whose task runs on the calling thread, or nullptr: code deep in
  // a task can watch the sockets it opens.
  static TWorkerPool* Current();

  bool Stopping() const { return stopping_.load(); }
  // Sleeps up to ms; false when the pool stops meanwhile.
  bool SleepFor(int ms);
  // Stops the pool; true when every thread ended within deadlineMs.
  bool Stop(int deadlineMs);

  size_t ThreadCount();
  size_t Queued();
  size_t MaxThreadsSeen();

 private:
  using TTask = std::function<void()>;
  template <class F>
  static TTask Wrap(F&& f) {
    // std::function needs a copyable callable; tasks often own a socket.
    auto held = std::make_shared<std::decay_t<F>>(std::forward<F>(f));
    return [held] { (*held)(); };
  }
  bool Add(TTask task, bool onlyIfIdle);
  void Run();
  void JoinFinishedLocked(std::vector<std::thread>& out);

  const std::string name_;
  const size_t maxThreads_, maxQueue_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<TTask> queue_;
  std::vector<std::thread> threads_;   // running or idle-exiting
  std::vector<std::thread::id> done_;  // threads that left Run
  size_t running_ = 0;                 // threads inside Run
  size_t idle_ = 0;                    // threads waiting for a task
  size_t maxSeen_ = 0;
  std::vector<platform::TTcpSocket*> watched_;
  std::atomic<bool> stopping_{false};
};

// Watches the socket in the calling task's pool, if any, for this scope.
class TWatchInCurrentPool {
 public:
  explicit TWatchInCurrentPool(platform::TTcpSocket& socket) {
    if (auto* pool = TWorkerPool::Current()) watch_.emplace(*pool, socket);
  }

 private:
  std::optional<TWorkerPool::TWatch> watch_;
};
