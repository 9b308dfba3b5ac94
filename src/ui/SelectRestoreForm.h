// The dialog "下载到 ..." for a shared file: where to save it, under which
// name, and what to do when it has arrived (download only, run it, open its
// folder); "预览" looks into it first.
//
// Thread rules: UI thread.
#pragma once

#include <QDialog>
#include <string>

#include "ui/view/PreviewView.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class TfrmPreView;

class TfrmSelectRestore : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSelectRestore(QWidget* parent = nullptr);
  // Waits for OK: the save path, and the completion action in completedType.
  std::string ShowSelect(const std::string& sharePath, const std::string& ownerId,
                         const std::string& ownerName, bool isFile, std::string& completedType);
  // Fills the dialog without waiting (tests, pictures).
  void Prepare(const std::string& sharePath, const std::string& ownerId,
               const std::string& ownerName, bool isFile);
  // What OK would give: empty when the folder or the name is not usable.
  std::string SavePath() const;
  TDownThen Then() const { return then_; }
  void SetThen(TDownThen then);
  QComboBox* SaveFolder() const { return saveCombo_; }
  QLineEdit* FileName() const { return name_; }

 protected:
  void done(int r) override;

 private:
  std::string sharePath_, ownerId_;
  bool isFile_ = true;
  TDownThen then_ = TDownThen::Download;
  QLabel *path_, *owner_, *icon_;
  QComboBox* saveCombo_;
  QLineEdit* name_;
  QToolButton* thenButton_;
  TfrmPreView* preview_;
};
