/*
 * Keeps a locked list of running threads, each with its last two progress messages. It also
 * provides TDebugThread, a worker whose OS thread starts in the constructor but runs Execute only
 * after Start. The constructor waits until the new thread has published its id, then enters it in
 * the list. The destructor stops, joins and removes it. Debug updates the caller's entry by thread
 * id, and TrackDebug renders all entries as text.
 */
#include "core/DebugLock.h"

#include <new>

#include "core/Log.h"
#include "platform/Platform.h"

TDebugLock& DebugLockInstance() {
  static TDebugLock* instance = new TDebugLock();  // never freed: threads may outlive statics
  return *instance;
}

void TDebugLock::AddDebug(uint32_t threadId, const std::string& threadName) {
  std::lock_guard g(FLock);
  // A new entry starts with both messages empty and the current tick.
  FList.push_back({threadId, threadName, "", "", platform::TickCount()});
}

void TDebugLock::RemoveDebug(uint32_t threadId) {
  std::lock_guard g(FLock);
  // Only the first entry with the id is removed.
  for (auto it = FList.begin(); it != FList.end(); ++it) {
    if (it->ThreadId == threadId) {
      FList.erase(it);
      return;
    }
  }
}

void TDebugLock::Debug(const std::string& msg) {
  uint32_t id = platform::CurrentThreadId();
  std::lock_guard g(FLock);
  // A thread without an entry, such as one whose AddDebug ran out of memory, is ignored.
  for (auto& item : FList) {
    if (item.ThreadId == id) {
      // The previous message moves to Msg, so each entry holds the last two.
      item.Msg = item.MsgLast;
      item.MsgLast = msg;
      item.LastTick = platform::TickCount();
      return;
    }
  }
}

void TDebugLock::Debug(const std::string& msgType, const std::string& msgStr) {
  Debug(msgType + ": " + msgStr);
}

void TDebugLock::DebugFile(const std::string& msg, const std::string& filePath) {
  auto pos = filePath.find_last_of("/\\");
  std::string name = pos == std::string::npos ? filePath : filePath.substr(pos + 1);
  // A path that ends in a separator keeps its whole text.
  if (name.empty()) name = filePath;
  Debug(msg + ": " + name);
}

std::string TDebugLock::TrackDebug() {
  std::lock_guard g(FLock);
  std::string s = "--TDebugLock.TrackDebug--\r\n\r\n";
  uint32_t now = platform::TickCount();
  for (const auto& item : FList) {
    s += "ThreadId: " + std::to_string(item.ThreadId) + "\r\n";
    s += "ThreadName: " + item.ThreadName + "\r\n";
    s += "Msg: " + item.Msg + "\r\n";
    s += "LastMsg: " + item.MsgLast + "\r\n";
    // Unsigned subtraction gives the elapsed ticks even when the tick counter has wrapped.
    s += "LastTick: " + std::to_string(static_cast<uint32_t>(now - item.LastTick)) + "\r\n";
    s += "\r\n";
  }
  return s;
}

void TDebugLock::Clean() {
  std::lock_guard g(FLock);
  FList.clear();
}

std::vector<TDebugLockItem> TDebugLock::Items() {
  std::lock_guard g(FLock);
  // Returns a copy, so callers read it without holding FLock.
  return FList;
}

namespace MyThreadDebugUtil {
void AddDebug(TDebugThread& thread) {
  try {
    DebugLock.AddDebug(thread.ThreadId(), thread.ClassName());
  } catch (const std::bad_alloc&) {
    // The debug list is diagnostics: a thread runs without its entry.
  }
}
void RemoveDebug(TDebugThread& thread) {
  DebugLock.RemoveDebug(thread.ThreadId());
}
}  // namespace MyThreadDebugUtil

TDebugThread::TDebugThread(std::string className) : className_(std::move(className)) {
  // Body blocks after publishing its id until Start or WaitFor, so Execute does not run until
  // Start is called.
  thread_ = std::thread([this] { Body(); });
  std::unique_lock g(mutex_);
  // AddDebug needs the id, which only the new thread can read of itself.
  cond_.wait(g, [this] { return idKnown_; });
  g.unlock();
  MyThreadDebugUtil::AddDebug(*this);
}

TDebugThread::~TDebugThread() {
  // Derived members are already destroyed here, so a derived class whose Execute uses its own
  // members stops the thread in its own destructor first.
  StopAndWait();
  MyThreadDebugUtil::RemoveDebug(*this);
}

void TDebugThread::Body() {
  {
    std::unique_lock g(mutex_);
    threadId_ = platform::CurrentThreadId();
    idKnown_ = true;
    cond_.notify_all();
    cond_.wait(g, [this] { return started_ || cancelled_; });
    // WaitFor before Start ends the thread without calling Execute.
    if (cancelled_ && !started_) {
      finished_ = true;
      return;
    }
  }
  try {
    Execute();
  } catch (...) {
    // A worker's failure ends the worker, never the process.
    LogCaught(ClassName().c_str());
  }
  std::lock_guard g(mutex_);
  finished_ = true;
}

void TDebugThread::Start() {
  std::lock_guard g(mutex_);
  // A cancelled thread can no longer be started.
  if (!cancelled_) started_ = true;
  cond_.notify_all();
}

void TDebugThread::Terminate() {
  std::lock_guard g(mutex_);
  terminated_ = true;
  cond_.notify_all();
}

bool TDebugThread::Terminated() const {
  std::lock_guard g(mutex_);
  return terminated_;
}

bool TDebugThread::Finished() const {
  std::lock_guard g(mutex_);
  return finished_;
}

void TDebugThread::WakeUp() {
  std::lock_guard g(mutex_);
  woken_ = true;
  cond_.notify_all();
}

void TDebugThread::WaitFor() {
  {
    std::lock_guard g(mutex_);
    if (!started_) cancelled_ = true;  // a thread never started ends without running
    cond_.notify_all();
  }
  // A thread cannot join itself, so a call from the worker only sets the flags.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TDebugThread::StopAndWait() {
  Terminate();
  WakeUp();
  WaitFor();
}

bool TDebugThread::Sleep(int ms) {
  std::unique_lock g(mutex_);
  bool full =
      !cond_.wait_for(g, std::chrono::milliseconds(ms), [this] { return terminated_ || woken_; });
  woken_ = false;
  return full;
}

void TDebugThread::WaitForWake() {
  std::unique_lock g(mutex_);
  cond_.wait(g, [this] { return terminated_ || woken_; });
  woken_ = false;
}
