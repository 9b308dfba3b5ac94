// Queue order, draining versus discarding at stop, failing changes, and the
// hand-off to the UI thread.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/ChangeQueue.h"
#include "core/UiThread.h"
#include "platform/Platform.h"

namespace {

struct Journal {
  std::mutex m;
  std::vector<std::string> ran;
  std::atomic<int> freed{0};
  std::vector<std::thread::id> threads;
  void Ran(const std::string& name) {
    std::lock_guard g(m);
    ran.push_back(name);
    threads.push_back(std::this_thread::get_id());
  }
  std::vector<std::string> Ran() {
    std::lock_guard g(m);
    return ran;
  }
};

template <class Base>
class TRecordChange : public Base {
 public:
  TRecordChange(Journal& j, std::string name, bool throws = false)
      : j_(j), name_(std::move(name)), throws_(throws) {}
  ~TRecordChange() override { ++j_.freed; }
  void Update() override {
    j_.Ran(name_);
    if (throws_) throw std::runtime_error("fails on purpose");
  }

 private:
  Journal& j_;
  std::string name_;
  bool throws_;
};

// Holds its queue's worker until released.
template <class Base>
class TBlockChange : public TRecordChange<Base> {
 public:
  TBlockChange(Journal& j, std::shared_future<void> release)
      : TRecordChange<Base>(j, "block"), release_(std::move(release)) {}
  void Update() override {
    release_.wait();
    TRecordChange<Base>::Update();
  }

 private:
  std::shared_future<void> release_;
};

using XmlRecord = TRecordChange<TXmlChangeInfo>;
using FaceRecord = TRecordChange<TFaceChangeInfo>;

bool WaitUntil(const std::function<bool()>& cond, int ms = 5000) {
  for (int i = 0; i < ms / 5; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return cond();
}

class XmlQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { MyXmlChange = queue_ = new TMyXmlChange(); }
  void TearDown() override { delete MyXmlChange.exchange(nullptr); }
  TMyXmlChange* queue_;
  Journal j_;
};

TEST_F(XmlQueueTest, InsertedChangesOvertakeWaitingOnesInReverseOrder) {
  std::promise<void> release;
  (new TBlockChange<TXmlChangeInfo>(j_, release.get_future().share()))->AddChange();
  ASSERT_TRUE(WaitUntil([&] { return queue_->PendingCount() == 0; }));  // the worker holds it
  (new XmlRecord(j_, "A"))->AddChange();
  (new XmlRecord(j_, "B"))->AddChange();
  (new XmlRecord(j_, "C"))->InsertChange();
  (new XmlRecord(j_, "D"))->InsertChange();
  release.set_value();
  ASSERT_TRUE(WaitUntil([&] { return j_.Ran().size() == 5; }));
  EXPECT_EQ(j_.Ran(), (std::vector<std::string>{"block", "D", "C", "A", "B"}));
}

TEST_F(XmlQueueTest, StopAppliesEveryChangeQueuedBeforeIt) {
  std::promise<void> release;
  (new TBlockChange<TXmlChangeInfo>(j_, release.get_future().share()))->AddChange();
  for (int i = 0; i < 100; ++i) (new XmlRecord(j_, std::to_string(i)))->AddChange();
  auto stopped = std::async(std::launch::async, [&] { queue_->StopThread(); });
  EXPECT_EQ(stopped.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  release.set_value();
  stopped.get();
  EXPECT_EQ(j_.Ran().size(), 101u);
  EXPECT_EQ(j_.freed, 101);
}

// The stop may come before the worker has taken anything: still nothing is lost.
TEST(XmlQueueStop, ChangesQueuedJustBeforeAnImmediateStopAreApplied) {
  for (int round = 0; round < 200; ++round) {
    Journal j;
    MyXmlChange = new TMyXmlChange();
    for (int i = 0; i < 3; ++i) (new XmlRecord(j, "x"))->AddChange();
    MyXmlChange.load()->StopThread();
    ASSERT_EQ(j.Ran().size(), 3u) << "round " << round;
    delete MyXmlChange.exchange(nullptr);
  }
}

TEST_F(XmlQueueTest, AFailingUpdateIsFreedAndTheNextChangeStillRuns) {
  (new XmlRecord(j_, "fails", true))->AddChange();
  (new XmlRecord(j_, "next"))->AddChange();
  ASSERT_TRUE(WaitUntil([&] { return j_.freed == 2; }));
  EXPECT_EQ(j_.Ran(), (std::vector<std::string>{"fails", "next"}));
}

TEST_F(XmlQueueTest, ChangesRunUnderXmlLock) {
  queue_->EnterXml();
  (new XmlRecord(j_, "A"))->AddChange();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(j_.Ran().empty());
  queue_->LeaveXml();
  EXPECT_TRUE(WaitUntil([&] { return j_.Ran().size() == 1; }));
}

TEST(ChangeQueueWithoutQueue, AChangeWithNoQueueIsFreed) {
  Journal j;
  ASSERT_EQ(MyXmlChange.load(), nullptr);
  (new XmlRecord(j, "orphan"))->AddChange();
  EXPECT_EQ(j.freed, 1);
  EXPECT_TRUE(j.Ran().empty());
}

// The XML queue of one case, gone before what its saver and changes refer
// to, also when an assertion ends the case early.
struct TXmlQueueScope {
  TXmlQueueScope() { MyXmlChange = new TMyXmlChange(); }
  ~TXmlQueueScope() {
    delete MyXmlChange.exchange(nullptr);
    TXmlChangeHandleThread::SetSaver({});
  }
};

// The document is saved within a second of a change, then paced by what the
// last save cost: its processor time, not the wait for the disk, which can
// last seconds while other files are written and would leave a change
// unsaved for a kill to lose.
TEST(XmlQueueSave, TheNextSaveIsPacedByTheProcessorTimeOfTheLastOne) {
  using Clock = std::chrono::steady_clock;
  struct Case {
    const char* name;
    bool busy;  // the first save works the processor, or waits
    int costMs;
    int minGapMs, maxGapMs;  // from the second change to its save
  };
  const Case cases[] = {
      {"a save that waits for the disk", false, 200, 0, 2500},  // paced by its wait: 4 s
      {"a save that works the processor", true, 100, 1500, 6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mutex m;
    std::vector<Clock::time_point> saves;
    TXmlChangeHandleThread::SetSaver([&] {
      bool first;
      {
        std::lock_guard g(m);
        saves.push_back(Clock::now());
        first = saves.size() == 1;
      }
      if (!first) return true;
      if (c.busy) {
        int64_t until = platform::ThreadCpuMicros() + int64_t{c.costMs} * 1000;
        while (platform::ThreadCpuMicros() < until) {
        }
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(c.costMs));
      }
      return true;
    });
    auto count = [&] {
      std::lock_guard g(m);
      return saves.size();
    };
    Journal j;
    TXmlQueueScope scope;
    (new XmlRecord(j, "first"))->AddChange();
    ASSERT_TRUE(WaitUntil([&] { return count() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(c.costMs + 20));  // the save is over
    auto changed = Clock::now();
    (new XmlRecord(j, "second"))->AddChange();
    ASSERT_TRUE(WaitUntil([&] { return count() == 2; }, 10000));
    auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(saves[1] - changed).count();
    EXPECT_GE(gap, c.minGapMs);
    EXPECT_LE(gap, c.maxGapMs);
  }
}

// A save that fails (a full disk) leaves the changes unsaved: it is tried
// again without a new change, after a growing pause, until it succeeds.
TEST(XmlQueueSave, AFailedSaveIsTriedAgainUntilItSucceeds) {
  using Clock = std::chrono::steady_clock;
  std::mutex m;
  std::vector<Clock::time_point> tries;
  int failuresLeft = 2;
  TXmlChangeHandleThread::SetSaver([&] {
    std::lock_guard g(m);
    tries.push_back(Clock::now());
    return failuresLeft-- <= 0;
  });
  auto count = [&] {
    std::lock_guard g(m);
    return tries.size();
  };
  Journal j;
  TXmlQueueScope scope;
  (new XmlRecord(j, "one change"))->AddChange();
  ASSERT_TRUE(WaitUntil([&] { return count() == 3; }, 10000));
  // The pauses grow: about 1 s, then 2 s.
  auto gap = [&](size_t i) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(tries[i] - tries[i - 1]).count();
  };
  EXPECT_GE(gap(1), 900);
  EXPECT_GE(gap(2), 1900);
  // Saved: no more tries without a change.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(count(), 3u);
}

TEST(ChangeQueueWake, NoWakeUpIsLostUnderABurstFromManyThreads) {
  Journal j;
  MyXmlChange = new TMyXmlChange();
  std::vector<std::thread> producers;
  for (int t = 0; t < 4; ++t)
    producers.emplace_back([&] {
      for (int i = 0; i < 500; ++i) (new XmlRecord(j, "x"))->AddChange();
    });
  for (auto& p : producers) p.join();
  EXPECT_TRUE(WaitUntil([&] { return j.freed == 2000; }, 20000));
  delete MyXmlChange.exchange(nullptr);
}

class FaceQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_.StartThread();
    SetUiThread(&ui_);
    MyFaceChange = queue_ = new TMyFaceChange();
  }
  void TearDown() override {
    delete MyFaceChange.exchange(nullptr);
    SetUiThread(nullptr);
    ui_.Quit();
    ui_.Join();
  }
  TLoopUiThread ui_;
  TMyFaceChange* queue_;
  Journal j_;
};

TEST_F(FaceQueueTest, UpdatesRunOnTheUiThreadInQueueOrder) {
  std::thread::id uiId;
  RunOnUiThread([&] { uiId = std::this_thread::get_id(); }, 1000);
  for (int i = 0; i < 20; ++i) (new FaceRecord(j_, std::to_string(i)))->AddChange();
  ASSERT_TRUE(WaitUntil([&] { return j_.freed == 20; }));
  auto ran = j_.Ran();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(ran[i], std::to_string(i));
  for (auto id : j_.threads) EXPECT_EQ(id, uiId);
}

TEST_F(FaceQueueTest, StopDiscardsPendingChangesWithoutRunningThem) {
  // Keep the UI thread busy so that the first hand-off cannot complete.
  std::promise<void> release;
  auto released = release.get_future().share();
  ui_.Post([released] { released.wait(); });
  for (int i = 0; i < 10; ++i) (new FaceRecord(j_, std::to_string(i)))->AddChange();
  queue_->StopThread();  // must not wait for the busy UI thread
  delete MyFaceChange.exchange(nullptr);
  release.set_value();
  RunOnUiThread([] {}, 2000);  // let the abandoned hand-off come up on the UI thread
  EXPECT_TRUE(j_.Ran().empty());
  EXPECT_EQ(j_.freed, 10);
}

TEST_F(FaceQueueTest, AFailingUpdateDoesNotStopTheQueue) {
  (new FaceRecord(j_, "fails", true))->AddChange();
  (new FaceRecord(j_, "next"))->AddChange();
  ASSERT_TRUE(WaitUntil([&] { return j_.freed == 2; }));
  EXPECT_EQ(j_.Ran(), (std::vector<std::string>{"fails", "next"}));
}

}  // namespace
