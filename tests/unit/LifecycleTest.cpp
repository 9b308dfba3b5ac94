// The command-line rule, the order of the create and destroy sequences, the
// exit procedure and its watchdog.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>

#include "core/App.h"
#include "core/ChangeQueue.h"
#include "core/WebDebug.h"
#include "platform/Platform.h"

namespace {

// ParseLastArgument looks only at the last element of argv and needs an exact, case-sensitive
// match. With nothing beyond the program name the result is Normal.
TEST(LastArgument, OnlyTheLastArgumentCounts) {
  struct Case {
    std::vector<const char*> args;
    TAppArgument expected;
  } cases[] = {
      {{"prog"}, TAppArgument::Normal},
      {{"prog", "x", "h"}, TAppArgument::Hidden},
      {{"prog", "h", "x"}, TAppArgument::Normal},
      {{"prog", "suo"}, TAppArgument::StartupOn},
      {{"prog", "suc"}, TAppArgument::StartupOff},
      {{"prog", "adm"}, TAppArgument::AppDataModify},
      {{"prog", "ra"}, TAppArgument::UninstallSurvey},
      {{"prog", "H"}, TAppArgument::Normal},  // exact and case-sensitive
      {{"prog", "h", "headless"}, TAppArgument::Headless},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseLastArgument(static_cast<int>(c.args.size()), c.args.data()), c.expected)
        << c.args.back();
}

// With 5 x 10 ms, the callback should fire well within the loop's one-second poll. A watchdog
// destroyed before its time runs out never fires.
TEST(StopAppThread, FiresOnlyWhenNotStoppedInTime) {
  std::atomic<bool> fired{false};
  {
    TStopAppThread watchdog(5, 10, [&] { fired = true; });
    watchdog.Start();
    for (int i = 0; i < 200 && !fired; ++i) usleep(5000);
  }
  EXPECT_TRUE(fired);
  fired = false;
  {
    TStopAppThread watchdog(50, 100, [&] { fired = true; });
    watchdog.Start();
  }  // freed at once, as exit step 8 does
  EXPECT_FALSE(fired);
}

TEST(StopAppThreadDeathTest, AHungExitEndsTheProcessWithItsOwnCode) {
  // The threadsafe style re-runs the test binary for the child, so the watchdog's thread starts in
  // a fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Getting kHungExitCode rather than 9 shows the watchdog ended the process while the sleep hung.
  EXPECT_EXIT(
      {
        TStopAppThread watchdog;  // 50 x 100 ms
        watchdog.Start();
        sleep(30);  // a shutdown step that hangs
        std::exit(9);
      },
      ::testing::ExitedWithCode(kHungExitCode), "");
}

// Each test starts and ends with no registered steps and no exit in progress. The report sender is
// replaced so that report fields 2 and 3 are recorded in reports.
class SequenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TAppLifecycle::Clear();
    IsAppExiting = false;
    MyWebDebug::SetBaseUrl("http://reports/");
    MyWebDebug::SetSender([this](const std::string&, const platform::FormFields& f) {
      reports.push_back(f[2].second + ": " + f[3].second);
      return true;
    });
  }
  void TearDown() override {
    TAppLifecycle::Clear();
    MyWebDebug::SetSender(nullptr);
    MyWebDebug::SetBaseUrl("");
    IsAppExiting = false;
  }
  std::function<void()> Log(const std::string& what) {
    return [this, what] { log.push_back(what); };
  }
  std::vector<std::string> log;
  std::vector<std::string> reports;
};

// Creation runs steps in TCreateStep order: the state document step sees no XML queue yet, and the
// face queue step sees both queues. Destruction runs the stop slots and then the free steps, and
// the XML queue step finds the face queue already gone.
TEST_F(SequenceTest, CreateAndDestroyRunInTheirFixedOrder) {
  // Registered out of order on purpose: the step decides, not the call order.
  TAppLifecycle::OnCreate(TCreateStep::StartTimers, Log("start timers"));
  TAppLifecycle::OnCreate(TCreateStep::Network, Log("network"));
  TAppLifecycle::OnCreate(TCreateStep::Settings, Log("settings"));
  TAppLifecycle::OnCreate(TCreateStep::StateDocument, [this] {
    log.push_back(MyXmlChange.load() ? "document after queue" : "document");
  });
  TAppLifecycle::OnCreate(TCreateStep::FaceQueue, [this] {
    log.push_back(MyFaceChange.load() && MyXmlChange.load() ? "queues made" : "no queues");
  });
  TAppLifecycle::OnStop(TStopSlot::Timer, Log("stop timer"));
  TAppLifecycle::OnStop(TStopSlot::SearchMaster, Log("stop search master"));
  TAppLifecycle::OnFree(TFreeStep::Settings, Log("free settings"));
  TAppLifecycle::OnFree(TFreeStep::Network, Log("free network"));
  TAppLifecycle::OnFree(TFreeStep::XmlQueue, [this] {
    log.push_back(MyFaceChange.load() ? "xml stop with face queue" : "xml stop");
  });
  {
    TDovecotebridge app;
    EXPECT_NE(MyXmlChange.load(), nullptr);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"settings", "document", "queues made", "network",
                                           "start timers", "stop search master", "stop timer",
                                           "free network", "xml stop", "free settings"}));
  // After destruction, both global queue pointers are null.
  EXPECT_EQ(MyXmlChange.load(), nullptr);
  EXPECT_EQ(MyFaceChange.load(), nullptr);
  EXPECT_TRUE(reports.empty());
}

// A throwing create step skips the later create steps, and a throwing stop slot skips the later
// slots, but the free steps still run. Each failure is reported once under its block's name.
TEST_F(SequenceTest, FailuresSkipTheRestOfTheirBlockOnly) {
  TAppLifecycle::OnCreate(TCreateStep::Sending, [] { throw std::runtime_error("no disk"); });
  TAppLifecycle::OnCreate(TCreateStep::Network, Log("network"));
  TAppLifecycle::OnStop(TStopSlot::Listener, [] { throw std::runtime_error("stuck"); });
  TAppLifecycle::OnStop(TStopSlot::Server, Log("stop server"));
  TAppLifecycle::OnFree(TFreeStep::Sending, Log("free sending"));
  { TDovecotebridge app; }
  EXPECT_EQ(log, (std::vector<std::string>{"free sending"}));
  EXPECT_EQ(reports,
            (std::vector<std::string>{"Dovecotebridge Create: no disk", "Stop Run Thread: stuck"}));
  EXPECT_EQ(MyXmlChange.load(), nullptr);
}

// A headless shell that records each call so the exit order can be checked.
class TFakeShell : public TAppShell {
 public:
  bool answer = true;
  std::vector<std::string> calls;
  bool IsHeadless() const override { return true; }
  bool ConfirmExit() override {
    calls.push_back("confirm");
    return answer;
  }
  void HideMainWindow() override { calls.push_back("hide"); }
  void RestoreMainWindow() override { calls.push_back("restore"); }
  void SaveLayout() override { calls.push_back("layout"); }
  void CloseMainWindow() override { calls.push_back("close"); }
};

// Declining the confirmation leaves IsAppExiting false and calls nothing after confirm.
TEST_F(SequenceTest, ExitAnsweredNoChangesNothing) {
  TFakeShell shell;
  AppShell = &shell;
  shell.answer = false;
  AppExitApi::Exit(true);
  EXPECT_FALSE(IsAppExiting);
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"confirm"}));
  AppShell = nullptr;
}

// Exit hides the window, runs the final save, saves the layout and runs the destroy sequence. Only
// then does it close the main window.
TEST_F(SequenceTest, ExitSavesThenDestroysThenCloses) {
  TFakeShell shell;
  AppShell = &shell;
  TAppLifecycle::OnFinalSave([&] { shell.calls.push_back("final save"); });
  TAppLifecycle::OnFree(TFreeStep::Settings, [&] { shell.calls.push_back("destroyed"); });
  AppExitApi::CreateApplication();
  AppExitApi::Exit(false);  // signals and the control client do not ask
  EXPECT_TRUE(IsAppExiting);
  EXPECT_EQ(shell.calls,
            (std::vector<std::string>{"hide", "final save", "layout", "destroyed", "close"}));
  AppExitApi::Exit(true);  // already exiting: nothing more
  EXPECT_EQ(shell.calls.size(), 5u);
  AppShell = nullptr;
}

}  // namespace
