// Thread tracker and the worker-thread base.
//
// Thread rules: every TDebugLock operation may be called from any thread; each
// holds FLock only for one scan of the list. TDebugThread's Start, Terminate,
// WakeUp and WaitFor may be called from any thread except the worker itself
// (WaitFor from the worker would wait for itself).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TDebugLockItem {
  uint32_t ThreadId = 0;
  std::string ThreadName;
  std::string Msg;      // the message before the latest one
  std::string MsgLast;  // the latest message
  uint32_t LastTick = 0;
};

class TDebugLock {
 public:
  void AddDebug(uint32_t threadId, const std::string& threadName);
  void RemoveDebug(uint32_t threadId);
  void Debug(const std::string& msg);
  void Debug(const std::string& msgType, const std::string& msgStr);
  void DebugFile(const std::string& msg, const std::string& filePath);
  std::string TrackDebug();
  void Lock() { FLock.lock(); }
  void Unlock() { FLock.unlock(); }
  void Clean();
  // A copy of the entries, for the report window's list.
  std::vector<TDebugLockItem> Items();

 private:
  std::recursive_mutex FLock;
  std::vector<TDebugLockItem> FList;
};

// Process-wide tracker; exists for the whole process.
TDebugLock& DebugLockInstance();
#define DebugLock (DebugLockInstance())

// Base of every worker thread. Created suspended: the OS thread exists from
// construction (so its ID is registered at once) but runs Execute only after
// Start. The owner stops it with Terminate + WakeUp + WaitFor; a derived class
// whose Execute touches its own members must call StopAndWait() in its own
// destructor, before those members go away.
class TDebugThread {
 public:
  explicit TDebugThread(std::string className);
  virtual ~TDebugThread();
  TDebugThread(const TDebugThread&) = delete;
  TDebugThread& operator=(const TDebugThread&) = delete;

  void Start();
  void Terminate();
  bool Terminated() const;
  void WakeUp();  // ends a Sleep or WaitForWake early
  void WaitFor();
  void StopAndWait();  // Terminate, WakeUp, WaitFor
  uint32_t ThreadId() const { return threadId_; }
  const std::string& ClassName() const { return className_; }
  bool Finished() const;

 protected:
  virtual void Execute() = 0;
  // Sleeps up to ms; returns early (false) when terminated or woken.
  bool Sleep(int ms);
  // Sleeps until WakeUp or Terminate; a wake-up given before the wait is not lost.
  void WaitForWake();

 private:
  void Body();

  std::string className_;
  uint32_t threadId_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable cond_;
  bool started_ = false;
  bool cancelled_ = false;  // freed before it was ever started
  bool terminated_ = false;
  bool woken_ = false;
  bool finished_ = false;
  bool idKnown_ = false;
  std::thread thread_;
};

namespace MyThreadDebugUtil {
void AddDebug(TDebugThread& thread);
void RemoveDebug(TDebugThread& thread);
}  // namespace MyThreadDebugUtil
