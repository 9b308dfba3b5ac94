// "Bug 报告": the thread tracker's report and its list of threads. It does
// not refresh by itself. UI thread only.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QTreeWidget;

class TfrmDebug : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmDebug(QWidget* parent = nullptr);
  void Refresh();  // "刷新"
  QTreeWidget* List() const { return list_; }
  QPlainTextEdit* Details() const { return details_; }

 private:
  QPlainTextEdit* details_;
  QTreeWidget* list_;
};
