// The two change queues: face changes run on the UI thread, XML changes on the
// XML worker under XmlLock. Each queue is a locked FIFO plus one worker.
//
// Thread rules: AddChange/InsertChange may be called from any thread and never
// wait for a change to run. StopThread is called by the destroy sequence on
// the UI thread. Once queued, a change belongs to its queue: the producer must
// not touch it again.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/DebugLock.h"

class TChangeInfo {
 public:
  virtual ~TChangeInfo() = default;
  virtual void Update() {}
};

// A UI change. AddChange/InsertChange hand the object itself (allocated with
// new) to MyFaceChange; Update runs later on the UI thread.
class TFaceChangeInfo : public TChangeInfo {
 public:
  void AddChange();
  void InsertChange();
};

// A state-document change; same operations against MyXmlChange.
class TXmlChangeInfo : public TChangeInfo {
 public:
  void AddChange();
  void InsertChange();
};

// A face change whose work is one function (it runs on the UI thread; the
// main view's observer is told afterwards).
class TFnFaceChange : public TFaceChangeInfo {
 public:
  explicit TFnFaceChange(std::function<void()> apply) : apply_(std::move(apply)) {}
  void Update() override;

 private:
  std::function<void()> apply_;
};
inline void QueueFaceChange(std::function<void()> apply) {
  (new TFnFaceChange(std::move(apply)))->AddChange();
}

class TChangeInfoBox {
 public:
  ~TChangeInfoBox();  // frees the changes left, unrun
  void AddChangeInfo(TChangeInfo* change);
  void InsertChangeInfo(TChangeInfo* change);
  TChangeInfo* getChangeInfo();  // first change, removed; nullptr when empty
  size_t Count();

 private:
  std::mutex Lock;
  std::deque<TChangeInfo*> ChangeInfoList;
};

class TChangeHanldeThread : public TDebugThread {
 public:
  TChangeHanldeThread(std::string className, TChangeInfoBox* box);
  ~TChangeHanldeThread() override;
  TChangeInfoBox* ChangeInfoBox;
  bool IsHandleAll = false;
  // Wakes the worker; a wake-up between its empty test and its sleep is kept.
  void Wake() { WakeUp(); }

 protected:
  void Execute() override;
  virtual void HandleChange(TChangeInfo* change);
  virtual void WaitForChange();
};

// Hands each change to the UI thread and waits until its Update returned, or
// until the worker is told to stop: a hand-off still waiting then is abandoned
// and never runs, so the UI thread can stop this worker without a deadlock.
class TFaceChangeHandleThread : public TChangeHanldeThread {
 public:
  explicit TFaceChangeHandleThread(TChangeInfoBox* box);
  ~TFaceChangeHandleThread() override;

 protected:
  void HandleChange(TChangeInfo* change) override;

 private:
  struct HandOff;
  std::mutex handMutex_;
  std::shared_ptr<HandOff> current_;
};

class TXmlChangeHandleThread : public TChangeHanldeThread {
 public:
  TXmlChangeHandleThread(TChangeInfoBox* box, std::recursive_mutex* xmlLock);
  ~TXmlChangeHandleThread() override;
  std::recursive_mutex* XmlLock;

  // What saves the document (set by the store). A program killed between
  // two timer saves would lose what the user did, so once the queue runs
  // dry after changes the document is saved: within a second of the first
  // change, then never more often than twenty times the processor time the
  // last save took (at most a minute apart), so big documents do not make
  // the worker busy; the wait for the disk does not count. save returns
  // false when the document was not written: it stays unsaved and the save
  // is tried again with a growing pause (1 s, 2 s, … a minute).
  static void SetSaver(std::function<bool()> save);

 protected:
  void HandleChange(TChangeInfo* change) override;
  void WaitForChange() override;

 private:
  bool dirty_ = false;
  int failedSaves_ = 0;
  std::chrono::steady_clock::time_point nextSave_ = std::chrono::steady_clock::now();
};

class TMyChangeBase {
 public:
  TMyChangeBase();
  virtual ~TMyChangeBase();
  void AddChange(TChangeInfo* change);
  void InsertChange(TChangeInfo* change);
  void AddThread(int count);
  void StopThread();
  size_t PendingCount() { return ChangeInfoBox->Count(); }

 protected:
  virtual std::unique_ptr<TChangeHanldeThread> CreateHandleThread() = 0;
  void RunAllThread();

  std::unique_ptr<TChangeInfoBox> ChangeInfoBox;
  std::mutex threadsMutex_;
  std::vector<std::unique_ptr<TChangeHanldeThread>> ChangeHandThreadList;
  bool stopped_ = false;
};

class TMyFaceChange : public TMyChangeBase {
 public:
  TMyFaceChange();
  ~TMyFaceChange() override;

 protected:
  std::unique_ptr<TChangeHanldeThread> CreateHandleThread() override;
};

class TMyXmlChange : public TMyChangeBase {
 public:
  TMyXmlChange();
  ~TMyXmlChange() override;
  void EnterXml() { XmlLock.lock(); }
  void LeaveXml() { XmlLock.unlock(); }
  std::recursive_mutex XmlLock;

 protected:
  std::unique_ptr<TChangeHanldeThread> CreateHandleThread() override;
};

// Stateless forwarders that feature code holds instead of the queue.
class TMyChildFaceChange {
 public:
  void AddChange(TFaceChangeInfo* change);
  void InsertChange(TFaceChangeInfo* change);
};
class TMyChildXmlChange {
 public:
  void AddChange(TXmlChangeInfo* change);
};

// Process-wide queues; set and cleared by the create and destroy sequences.
extern std::atomic<TMyFaceChange*> MyFaceChange;
extern std::atomic<TMyXmlChange*> MyXmlChange;
// Take the queue out of reach of producers first, then delete it.
void FreeFaceChangeQueue();
void FreeXmlChangeQueue();
