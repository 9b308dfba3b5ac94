// The threads every running program has besides its services: the exit
// signal watcher and the control server. Owned by the program's main.
#pragma once

#include <memory>

class TControlServerThread;
class TSignalWatchThread;

class TAppRuntime {
 public:
  TAppRuntime();
  ~TAppRuntime();
  // Needs the UI thread to be set: signals and control requests go there.
  void Start();
  void Stop();

 private:
  std::unique_ptr<TSignalWatchThread> signals_;
  std::unique_ptr<TControlServerThread> control_;
};
