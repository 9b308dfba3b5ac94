/*
 * Runs two background threads. One turns exit signals into an exit posted to the UI thread. The
 * other serves a control socket when a path for it can be made and opened.
 */
#include "core/Runtime.h"

#include "core/App.h"
#include "core/Control.h"
#include "core/Log.h"
#include "core/UiThread.h"
#include "platform/Ipc.h"
#include "platform/Platform.h"

// Turns SIGTERM and SIGINT into the exit procedure (without the question) on
// the UI thread.
class TSignalWatchThread : public TDebugThread {
 public:
  TSignalWatchThread() : TDebugThread("TSignalWatchThread") {}
  ~TSignalWatchThread() override { StopAndWait(); }

 protected:
  void Execute() override {
    while (!Terminated()) {
      // A result of 0 means no signal came, so Terminated is checked again after each wait.
      int sig = platform::WaitExitSignal(200);
      if (sig == 0) continue;
      LogLine("signal " + std::to_string(sig) + " received");
      // Without a UI thread, the signal is only logged.
      if (TUiThread* ui = UiThread()) ui->Post([] { AppExitApi::Exit(false); });
    }
  }
};

TAppRuntime::TAppRuntime() = default;
TAppRuntime::~TAppRuntime() {
  Stop();
}

void TAppRuntime::Start() {
  signals_ = std::make_unique<TSignalWatchThread>();
  signals_->Start();
  control_ = std::make_unique<TControlServerThread>();
  std::string path = platform::ControlSocketPath(platform::AppDataFolder());
  if (path.empty()) {
    LogLine(
        "the control socket folder in /tmp is not ours or is writable by others: no control "
        "socket");
  } else if (control_->Listen(path)) {
    control_->Start();
  } else {
    LogLine("the control socket could not be opened");
  }
}

void TAppRuntime::Stop() {
  // The destructor calls this again. Resetting a pointer that is already empty does nothing, so a
  // second Stop is harmless.
  control_.reset();
  signals_.reset();
}
