/*
 * Turns the engine's message, confirm and window requests into Qt dialogs and calls on the main
 * form. TQtMessageBoxes shows modal boxes owned by whichever window is active. TQtShell passes
 * hide, restore, layout saving and closing to the main form, and it puts the exit dialog in front
 * of an exit when the settings ask for it. Every call here opens or changes widgets, so it must
 * run on the UI thread.
 */
#include "ui/QtShell.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "core/AppData.h"
#include "core/IniFile.h"
#include "store/SettingInfo.h"
#include "ui/ExitConfirm.h"
#include "ui/MainForm.h"
#include "ui/QtText.h"

using QtText::Q;

void TQtMessageBoxes::Show(const std::string& title, const std::string& text) {
  QWidget* owner = QApplication::activeWindow();
  QString t = Q(Face::tr(title.c_str())), m = QString::fromStdString(text);
  // The title is compared before it is translated. Only the exact titles "Error" and "Warning" get
  // the critical and warning icons; any other title is shown as information.
  if (title == "Error") {
    QMessageBox::critical(owner, t, m);
  } else if (title == "Warning") {
    QMessageBox::warning(owner, t, m);
  } else {
    QMessageBox::information(owner, t, m);
  }
}

bool TQtMessageBoxes::Confirm(const std::string& text) {
  QMessageBox box(QMessageBox::Question, "Dovecote Bridge", QString::fromStdString(text),
                  QMessageBox::NoButton, QApplication::activeWindow());
  box.setObjectName("ConfirmBox");
  QPushButton* yes = box.addButton(Q(Face::tr("是")), QMessageBox::YesRole);
  yes->setObjectName("btnYes");
  QPushButton* no = box.addButton(Q(Face::tr("否")), QMessageBox::NoRole);
  no->setObjectName("btnNo");
  // No is the default button. Pressing Enter, or closing the box without clicking a button, leaves
  // clickedButton not equal to yes, so the result is false.
  box.setDefaultButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

bool TQtShell::ConfirmExit() {
  // The exit goes ahead without asking when no settings are loaded or when the dialog is switched
  // off.
  if (!ApplicationSettingInfo || !ApplicationSettingInfo->IsShowDialogBeforeExist) return true;
  if (confirm_->exec() != QDialog::Accepted) return false;
  if (confirm_->DontAskAgain()) {
    // Only the file changes; this run keeps its setting.
    TMyIniFile ini(MyIniFile::getIniFilePath());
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
  // quit makes QApplication::exec return, so RunQtApp goes on to stop the runtime and clear the
  // shell pointer.
  QCoreApplication::quit();
}
