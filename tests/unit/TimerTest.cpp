// Named timers, driven by a clock the test moves, scanned without sleeping.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/Timer.h"

namespace {

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TimerActions::Clear();
    // The handler reads its time only through this lambda, so the clock stands still unless a test
    // calls Advance, and no test waits on real time.
    timers_ = std::make_unique<TMyTimerHandler>(10, 100, [this] { return TDateTime(now_); });
  }
  void TearDown() override {
    // The handler goes before the actions are cleared, so no entry is left naming an action that
    // has just been removed.
    timers_.reset();
    TimerActions::Clear();
  }
  // TDateTime counts days, so seconds are divided by 86400: Advance(600) moves now_ by about
  // 0.00694.
  void Advance(double seconds) { now_ += seconds / 86400.0; }
  // Runs one pass of the handler's thread body on the test's own thread, so each due entry fires
  // exactly when the test asks.
  void Scan() { timers_->Thread()->Scan(); }
  void Count(const std::string& name) {
    // TimerActions is shared by every handler, so SetUp and TearDown clear it; this action records
    // the name once for each firing of any entry with that name.
    TimerActions::Register(name, [this, name] { fired.push_back(name); });
  }
  int Fired(const std::string& name) {
    return static_cast<int>(std::count(fired.begin(), fired.end(), name));
  }
  // A fixed start in days; the tests only move it forward or back from here.
  double now_ = 46000.0;
  std::unique_ptr<TMyTimerHandler> timers_;
  std::vector<std::string> fired;
};

// Each built-in timer fires at its interval, not a tenth of a second before.
TEST_F(TimerTest, NineBuiltInTimersFireAtTheirIntervals) {
  // Names and intervals in seconds of the entries every handler creates on its own, with no
  // AddTimer call.
  const std::pair<const char*, int> builtIn[] = {
      {"RefreshSpeed", 1},       {"SendBusy", 300},
      {"SendLostConn", 60},      {"SendIncompleted", 300},
      {"AutoSend", 60},          {"ShareDownBusy", 300},
      {"ShareDownLostConn", 60}, {"ShareDownIncompleted", 300},
      {"SaveXml", 600}};
  // Nine entries, one for each name above.
  EXPECT_EQ(timers_->Entries().size(), std::size(builtIn));
  for (const auto& [name, seconds] : builtIn) {
    SCOPED_TRACE(name);
    // now_ keeps growing from one pass to the next, so a fresh handler makes each entry start
    // measuring from the current clock.
    timers_ = std::make_unique<TMyTimerHandler>(10, 100, [this] { return TDateTime(now_); });
    fired.clear();
    Count(name);
    // For SaveXml this is 599.9 s, which is not due; the 0.1 s that follows makes exactly 600 s,
    // which is.
    Advance(seconds - 0.1);
    Scan();
    EXPECT_EQ(Fired(name), 0);
    Advance(0.1);
    Scan();
    EXPECT_EQ(Fired(name), 1);
  }
}

TEST_F(TimerTest, IntervalsInWholeSecondsAndIntervalZero) {
  Count("SaveXml");
  Count("Zero");
  // An interval of zero is due on every scan, even with no clock movement.
  timers_->AddTimer("Zero", 0);
  Scan();
  EXPECT_EQ(Fired("Zero"), 1);
  Scan();
  EXPECT_EQ(Fired("Zero"), 2);  // every scan
  Advance(599.9);
  Scan();
  EXPECT_EQ(Fired("SaveXml"), 0);
  Advance(0.1);
  Scan();
  EXPECT_EQ(Fired("SaveXml"), 1);
  Scan();
  // Firing sets LastTime to the firing time, so the next SaveXml is due 600 s later.
  EXPECT_EQ(Fired("SaveXml"), 1);  // measured again from the firing
}

TEST_F(TimerTest, ClockSetBackMakesEntriesDue) {
  Count("SaveXml");
  // An hour back puts now before LastTime, and the handler counts that as due rather than waiting
  // an hour longer.
  Advance(-3600);
  Scan();
  EXPECT_EQ(Fired("SaveXml"), 1);
}

TEST_F(TimerTest, DuplicatesAndRemoval) {
  Count("Dup");
  timers_->AddTimer("Dup", 5);
  // The same name added twice keeps two entries, and both call the one action, so 5 s gives two
  // firings.
  timers_->AddTimer("Dup", 5);
  Advance(5);
  Scan();
  EXPECT_EQ(Fired("Dup"), 2);
  // Only one entry of the name goes; the one left fires once more, which makes 3.
  timers_->RemoveTimer("Dup");
  Advance(5);
  Scan();
  EXPECT_EQ(Fired("Dup"), 3);
  // Unknown names change nothing: no entry goes, nothing fires.
  size_t entries = timers_->Entries().size();
  timers_->RemoveTimer("Unknown");
  timers_->NowCheck("Unknown");
  Scan();
  EXPECT_EQ(timers_->Entries().size(), entries);
  EXPECT_EQ(fired.size(), 3u);
}

TEST_F(TimerTest, NowCheckFiresAtTheNextScan) {
  Count("AutoSend");
  Scan();
  EXPECT_EQ(Fired("AutoSend"), 0);
  // NowCheck makes the entry due at the next scan only; the scan after it waits the full 60 s
  // again.
  timers_->NowCheck("AutoSend");
  Scan();
  EXPECT_EQ(Fired("AutoSend"), 1);
  Scan();
  EXPECT_EQ(Fired("AutoSend"), 1);
}

// The scan walks entries by position, so when A removes itself B slides into A's slot and that
// pass goes on to C; B fires only on the following scan.
TEST_F(TimerTest, RemovalDuringAScanSkipsTheNextEntry) {
  timers_->AddTimer("A", 0);
  timers_->AddTimer("B", 0);
  timers_->AddTimer("C", 0);
  TimerActions::Register("A", [this] {
    fired.push_back("A");
    timers_->RemoveTimer("A");  // its own entry: B moves into A's place
  });
  Count("B");
  Count("C");
  Scan();
  EXPECT_EQ(Fired("B"), 0);
  EXPECT_EQ(Fired("C"), 1);
  Scan();
  EXPECT_EQ(Fired("B"), 1);
}

TEST_F(TimerTest, ReAddedWithANewIntervalWaitsForIt) {
  // The entry added again inside its own action measures 30 s from the re-adding, so 29 s is not
  // enough and 30 is.
  timers_->AddTimer("Once", 10);
  TimerActions::Register("Once", [this] {
    fired.push_back("Once");
    timers_->RemoveTimer("Once");
    timers_->AddTimer("Once", 30);
  });
  Advance(10);
  Scan();
  EXPECT_EQ(Fired("Once"), 1);
  Advance(29);
  Scan();
  EXPECT_EQ(Fired("Once"), 1);
  Advance(1);
  Scan();
  EXPECT_EQ(Fired("Once"), 2);
}

// A throwing action does not stop the scan and leaves LastTime as it was, so the entry is still
// due and runs on every scan.
TEST_F(TimerTest, AFailingActionIsDueAgain) {
  int calls = 0;
  timers_->AddTimer("Bad", 100);
  TimerActions::Register("Bad", [&] {
    ++calls;
    throw std::runtime_error("x");
  });
  Advance(100);
  Scan();
  Scan();
  EXPECT_EQ(calls, 2);  // LastTime was not updated
}

TEST_F(TimerTest, AfterStopRunCallsDoNothing) {
  // Once StopRun has returned, AddTimer leaves the entries unchanged.
  timers_->StopRun();
  timers_->AddTimer("Late", 1);
  for (const auto& e : timers_->Entries()) EXPECT_NE(e.HandleType, "Late");
}

// The real thread: a short cadence, a zero interval, and a prompt stop.
TEST(TimerThread, ScansRepeatedlyAndStopsPromptly) {
  // Clears actions left by the fixture tests, since this test does not use the fixture.
  TimerActions::Clear();
  std::atomic<int> count{0};
  TimerActions::Register("Tick", [&] { ++count; });
  TMyTimerHandler timers(2, 5);
  timers.AddTimer("Tick", 0);
  timers.StartRun();
  // Polls for up to 400 × 5 ms = 2 s, and stops as soon as the real thread has fired Tick three
  // times.
  for (int i = 0; i < 400 && count < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(count.load(), 3);
  auto start = std::chrono::steady_clock::now();
  timers.StopRun();
  // StopRun must wake the thread and join it within 500 ms.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  TimerActions::Clear();
}

}  // namespace
