// Composition of the program: which services plug into the lifecycle, and the
// control commands. Shared by the windowed and the headless program.
#pragma once

#include <string>

#include "core/App.h"

struct TAppOptions {
  bool Headless = false;
  bool Hidden = false;  // started with "h"
};

// Registers every feature with the lifecycle and the control table. Call once
// on the main thread before the create sequence.
void RegisterServices(const TAppOptions& options);

// The shell without windows: the view state still changes, nothing is shown.
class THeadlessShell : public TAppShell {
 public:
  explicit THeadlessShell(std::function<void()> quit) : quit_(std::move(quit)) {}
  bool IsHeadless() const override { return true; }
  bool ConfirmExit() override { return true; }
  void HideMainWindow() override;
  void RestoreMainWindow() override;
  void CloseMainWindow() override { quit_(); }

 private:
  std::function<void()> quit_;
};

// Runs the program without windows until it exits; the exit code.
int RunHeadless(const TAppOptions& options);
