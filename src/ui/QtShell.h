// The windowed shell: the lifecycle's view of the main window and the exit
// confirmation. UI thread only.
#pragma once

#include "core/App.h"
#include "core/MessageBox.h"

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

class TQtMessageBoxes : public TMessageBoxes {
 public:
  void Show(const std::string& title, const std::string& text) override;
  bool Confirm(const std::string& text) override;
};
