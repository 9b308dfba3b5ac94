// The windowed shell: the lifecycle's view of the main window and the exit
// confirmation. UI thread only.
#pragma once

#include "core/App.h"

class TfrmMainForm;
class TfrmExitConfirm;

class TQtShell : public TAppShell {
 public:
  TQtShell(TfrmMainForm* form, TfrmExitConfirm* confirm) : form_(form), confirm_(confirm) {}
  bool IsHeadless() const override { return false; }
  bool ConfirmExit() override;
  void HideMainWindow() override;
  void RestoreMainWindow() override;
  void SaveLayout() override;
  void CloseMainWindow() override;

 private:
  TfrmMainForm* form_;
  TfrmExitConfirm* confirm_;
};
