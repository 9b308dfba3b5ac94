// The uninstall survey window ("卸载问卷") and the "ra" mode that shows it:
// the lock marker, a first empty submission, the window, a second
// submission when the user confirms, and the markers the uninstaller reads.
//
// Thread rules: UI thread.
#pragma once

#include <QDialog>
#include <QTimer>
#include <array>
#include <string>

#include "ui/view/UninstallSurvey.h"

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class TfrmUnstall : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmUnstall(const std::string& appData, QWidget* parent = nullptr);
  // What the second submission sends (after the cuts of "卸载").
  std::string Reasons() const;
  std::string Suggestion() const;
  std::string Email() const;
  QListWidget* ReasonList() const { return reasons_; }
  QLineEdit* OtherBox() const { return other_; }
  QPlainTextEdit* SuggestionBox() const { return suggestion_; }
  QLineEdit* EmailBox() const { return email_; }
  QPushButton* UninstallButton() const { return uninstall_; }
  QPushButton* CancelButton() const { return cancel_; }
  void UpdateButton();  // what the half-second timer does

 private:
  void Uninstall();
  std::string appData_;
  QListWidget* reasons_;
  QLineEdit *other_, *email_;
  QPlainTextEdit* suggestion_;
  QPushButton *uninstall_, *cancel_;
  QTimer check_;
};

// The whole "ra" mode; the exit code.
int RunUninstallSurvey(int argc, char** argv, const std::string& appData);
