#include "core/ChangeQueue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <new>
#include <shared_mutex>

#include "core/Log.h"
#include "core/UiThread.h"
#include "core/ViewState.h"
#include "platform/Platform.h"

std::atomic<TMyFaceChange*> MyFaceChange{nullptr};
std::atomic<TMyXmlChange*> MyXmlChange{nullptr};

namespace {
// Producers hold this shared while they queue; freeing a queue holds it
// exclusively, so no producer still uses a queue that is being deleted.
std::shared_mutex& QueuesLock() {
  static std::shared_mutex lock;
  return lock;
}

// Queues to the global queue, or frees the change when there is none (before
// the create sequence made it, or after the destroy sequence freed it).
template <class Queue>
void QueueTo(std::atomic<Queue*>& queue, TChangeInfo* change, bool front) {
  std::shared_lock g(QueuesLock());
  Queue* q = queue.load();
  if (!q) {
    delete change;
    return;
  }
  if (front) {
    q->InsertChange(change);
  } else {
    q->AddChange(change);
  }
}
}  // namespace

void FreeFaceChangeQueue() {
  TMyFaceChange* q;
  {
    std::unique_lock g(QueuesLock());
    q = MyFaceChange.exchange(nullptr);
  }
  delete q;
}

void FreeXmlChangeQueue() {
  TMyXmlChange* q;
  {
    std::unique_lock g(QueuesLock());
    q = MyXmlChange.exchange(nullptr);
  }
  delete q;
}

void TFnFaceChange::Update() {
  apply_();
  NotifyMainViewChanged();
}

void TFaceChangeInfo::AddChange() {
  QueueTo(MyFaceChange, this, false);
}
void TFaceChangeInfo::InsertChange() {
  QueueTo(MyFaceChange, this, true);
}
void TXmlChangeInfo::AddChange() {
  QueueTo(MyXmlChange, this, false);
}
void TXmlChangeInfo::InsertChange() {
  QueueTo(MyXmlChange, this, true);
}

TChangeInfoBox::~TChangeInfoBox() {
  for (TChangeInfo* c : ChangeInfoList) delete c;
}

void TChangeInfoBox::AddChangeInfo(TChangeInfo* change) {
  std::lock_guard g(Lock);
  ChangeInfoList.push_back(change);
}

void TChangeInfoBox::InsertChangeInfo(TChangeInfo* change) {
  std::lock_guard g(Lock);
  ChangeInfoList.push_front(change);
}

TChangeInfo* TChangeInfoBox::getChangeInfo() {
  std::lock_guard g(Lock);
  if (ChangeInfoList.empty()) return nullptr;
  TChangeInfo* c = ChangeInfoList.front();
  ChangeInfoList.pop_front();
  return c;
}

size_t TChangeInfoBox::Count() {
  std::lock_guard g(Lock);
  return ChangeInfoList.size();
}

TChangeHanldeThread::TChangeHanldeThread(std::string className, TChangeInfoBox* box)
    : TDebugThread(std::move(className)), ChangeInfoBox(box) {}

TChangeHanldeThread::~TChangeHanldeThread() {
  StopAndWait();
}

void TChangeHanldeThread::Execute() {
  // A worker that handles all (the XML one) ends only once termination was
  // requested and the box is empty, also when the stop comes before it ever
  // took a change; the UI worker ends as soon as termination is requested.
  auto busySince = std::chrono::steady_clock::now();
  for (;;) {
    if (Terminated() && !IsHandleAll) break;
    TChangeInfo* change = ChangeInfoBox->getChangeInfo();
    if (!change) {
      if (Terminated()) {
        // Changes queued between the empty look and the stop are seen now:
        // the stop comes after them.
        if (IsHandleAll && ChangeInfoBox->Count() > 0) continue;
        break;
      }
      WaitForChange();
      busySince = std::chrono::steady_clock::now();
      continue;
    }
    try {
      HandleChange(change);
    } catch (...) {
      LogCaught(ClassName().c_str());
    }
    delete change;
    // A long burst of changes yields now and then so it does not starve the
    // UI thread; paced by time, not by changes, so a burst of small ones (a
    // folder of many files) is not held up 1 ms per handful of them.
    if (std::chrono::steady_clock::now() - busySince >= std::chrono::milliseconds(20)) {
      platform::SleepMs(1);
      busySince = std::chrono::steady_clock::now();
    }
  }
}

void TChangeHanldeThread::HandleChange(TChangeInfo* change) {
  change->Update();
}

void TChangeHanldeThread::WaitForChange() {
  if (!Terminated()) WaitForWake();
}

struct TFaceChangeHandleThread::HandOff {
  std::mutex m;
  std::condition_variable c;
  enum { Pending, Running, Done, Abandoned } state = Pending;
};

TFaceChangeHandleThread::TFaceChangeHandleThread(TChangeInfoBox* box)
    : TChangeHanldeThread("TFaceChangeHandleThread", box) {}

TFaceChangeHandleThread::~TFaceChangeHandleThread() {
  Terminate();
  {
    std::lock_guard g(handMutex_);
    if (current_) {
      std::lock_guard h(current_->m);
      current_->c.notify_all();
    }
  }
  StopAndWait();
}

void TFaceChangeHandleThread::HandleChange(TChangeInfo* change) {
  TUiThread* ui = UiThread();
  if (!ui) return;
  auto hand = std::make_shared<HandOff>();
  {
    std::lock_guard g(handMutex_);
    current_ = hand;
  }
  ui->Post([hand, change] {
    {
      std::lock_guard g(hand->m);
      if (hand->state != HandOff::Pending) return;
      hand->state = HandOff::Running;
    }
    try {
      change->Update();
    } catch (...) {
      LogCaught("a window change");
    }
    std::lock_guard g(hand->m);
    hand->state = HandOff::Done;
    hand->c.notify_all();
  });
  std::unique_lock g(hand->m);
  for (;;) {
    if (hand->state == HandOff::Done) break;
    if (hand->state == HandOff::Pending && Terminated()) {
      hand->state = HandOff::Abandoned;
      break;
    }
    // Termination is signalled on this condition by the destructor; the time
    // limit only guards against a missed notify.
    hand->c.wait_for(g, std::chrono::milliseconds(50));
  }
  g.unlock();
  std::lock_guard h(handMutex_);
  current_.reset();
}

TXmlChangeHandleThread::TXmlChangeHandleThread(TChangeInfoBox* box, std::recursive_mutex* xmlLock)
    : TChangeHanldeThread("TXmlChangeHandleThread", box), XmlLock(xmlLock) {
  IsHandleAll = true;
}

TXmlChangeHandleThread::~TXmlChangeHandleThread() {
  StopAndWait();
}

namespace {
std::mutex gSaverLock;
std::function<bool()> gSaver;
}  // namespace

void TXmlChangeHandleThread::SetSaver(std::function<bool()> save) {
  std::lock_guard g(gSaverLock);
  gSaver = std::move(save);
}

void TXmlChangeHandleThread::HandleChange(TChangeInfo* change) {
  std::lock_guard g(*XmlLock);
  dirty_ = true;
  try {
    change->Update();
  } catch (...) {
    LogCaught("a state document change");
  }
}

void TXmlChangeHandleThread::WaitForChange() {
  using Clock = std::chrono::steady_clock;
  std::function<bool()> save;
  {
    std::lock_guard g(gSaverLock);
    save = gSaver;
  }
  if (dirty_ && save && !Terminated()) {
    auto now = Clock::now();
    if (now < nextSave_) {
      // A new change wakes the wait early; the save waits for the queue to run dry.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nextSave_ - now);
      Sleep(static_cast<int>(left.count()) + 1);
      return;
    }
    // Changes that arrive while the save runs mark the document again.
    dirty_ = false;
    int64_t cpuBefore = platform::ThreadCpuMicros();
    bool saved = false;
    try {
      saved = save();
    } catch (...) {
      LogCaught("saving the state document");
    }
    if (!saved) {
      // A full disk, say: the changes stay unsaved, so the save is tried
      // again, 1 s after the first failure, doubling up to a minute.
      dirty_ = true;
      failedSaves_ = std::min(failedSaves_ + 1, 7);
      nextSave_ = Clock::now() + std::chrono::seconds(std::min(60, 1 << (failedSaves_ - 1)));
      return;
    }
    failedSaves_ = 0;
    // Paced by the processor time the save took, not by how long it lasted:
    // the flush to disk can take seconds while other files are written, and
    // pacing by that would leave changes unsaved for up to a minute, for a
    // kill to lose.
    auto cost = std::chrono::microseconds(platform::ThreadCpuMicros() - cpuBefore);
    nextSave_ = Clock::now() + std::clamp<Clock::duration>(cost * 20, std::chrono::seconds(1),
                                                           std::chrono::seconds(60));
    return;
  }
  TChangeHanldeThread::WaitForChange();
}

TMyChangeBase::TMyChangeBase() : ChangeInfoBox(std::make_unique<TChangeInfoBox>()) {}

TMyChangeBase::~TMyChangeBase() {
  // Derived destructors stop their workers; the box then frees what is left.
}

void TMyChangeBase::AddChange(TChangeInfo* change) {
  try {
    ChangeInfoBox->AddChangeInfo(change);
  } catch (const std::bad_alloc&) {
    delete change;  // the box took no ownership (out of memory)
    return;
  }
  RunAllThread();
}

void TMyChangeBase::InsertChange(TChangeInfo* change) {
  try {
    ChangeInfoBox->InsertChangeInfo(change);
  } catch (const std::bad_alloc&) {
    delete change;  // the box took no ownership (out of memory)
    return;
  }
  RunAllThread();
}

void TMyChangeBase::AddThread(int count) {
  std::lock_guard g(threadsMutex_);
  for (int i = 0; i < count; ++i) {
    auto t = CreateHandleThread();
    t->Start();  // it sleeps at once: the box is empty
    ChangeHandThreadList.push_back(std::move(t));
  }
}

void TMyChangeBase::RunAllThread() {
  std::lock_guard g(threadsMutex_);
  for (auto& t : ChangeHandThreadList) t->Wake();
}

void TMyChangeBase::StopThread() {
  std::vector<std::unique_ptr<TChangeHanldeThread>> threads;
  {
    std::lock_guard g(threadsMutex_);
    threads.swap(ChangeHandThreadList);
  }
  threads.clear();  // each worker's destructor terminates, wakes and joins it
}

TMyFaceChange::TMyFaceChange() {
  AddThread(1);
}
TMyFaceChange::~TMyFaceChange() {
  StopThread();
}
std::unique_ptr<TChangeHanldeThread> TMyFaceChange::CreateHandleThread() {
  return std::make_unique<TFaceChangeHandleThread>(ChangeInfoBox.get());
}

TMyXmlChange::TMyXmlChange() {
  AddThread(1);
}
TMyXmlChange::~TMyXmlChange() {
  StopThread();
}
std::unique_ptr<TChangeHanldeThread> TMyXmlChange::CreateHandleThread() {
  return std::make_unique<TXmlChangeHandleThread>(ChangeInfoBox.get(), &XmlLock);
}

void TMyChildFaceChange::AddChange(TFaceChangeInfo* change) {
  change->AddChange();
}
void TMyChildFaceChange::InsertChange(TFaceChangeInfo* change) {
  change->InsertChange();
}
void TMyChildXmlChange::AddChange(TXmlChangeInfo* change) {
  change->AddChange();
}
