// The list of computers that run an older version ("Dovecote Bridge"):
// their addresses and names, and what to do about it.
//
// Thread rules: UI thread.
#pragma once

#include <QDialog>

class QTreeWidget;

class TfrmEditionList : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmEditionList(QWidget* parent = nullptr);
  void ShowList();
  void Refresh();  // after a view change

 private:
  QTreeWidget* list_;
};
