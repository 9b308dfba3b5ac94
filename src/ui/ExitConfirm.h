// "软件退出确认": asks "你确定要退出吗？" with the box "下次不再询问".
#pragma once

#include <QDialog>

class QCheckBox;

class TfrmExitConfirm : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmExitConfirm(QWidget* parent = nullptr);
  bool DontAskAgain() const;

 private:
  QCheckBox* chkNotAsk_;
};
