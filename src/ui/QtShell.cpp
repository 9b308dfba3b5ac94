#include "ui/QtShell.h"

#include <QCoreApplication>

#include "core/IniFile.h"
#include "store/SettingInfo.h"
#include "ui/ExitConfirm.h"
#include "ui/MainForm.h"

bool TQtShell::ConfirmExit() {
  if (!ApplicationSettingInfo || !ApplicationSettingInfo->IsShowDialogBeforeExist) return true;
  if (confirm_->exec() != QDialog::Accepted) return false;
  if (confirm_->DontAskAgain()) {
    // Only the file changes; this run keeps its setting.
    TMyIniFile ini(SettingsFile::ConfigPath());
    ini.WriteBool(SettingsFile::kSection, "chkShowAppExistDialog", false);
    ini.Save();
  }
  return true;
}

void TQtShell::HideMainWindow() {
  form_->HideForm();
}
void TQtShell::RestoreMainWindow() {
  form_->RestoreForm();
}
void TQtShell::SaveLayout() {
  form_->SaveLayout();
}

void TQtShell::CloseMainWindow() {
  form_->close();
  QCoreApplication::quit();
}
