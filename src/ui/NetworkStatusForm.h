// The network status dialog ("网络状态"): page "网络连接情况" with the
// connections tree, page "我的电脑状态" with this computer's sockets and the
// router, and the hint of the selected row that shows an error.
//
// Thread rules: UI thread.
#pragma once

#include <QDialog>

class QLabel;
class QTabWidget;
class QTimer;
class QTreeWidget;

class TfrmNeworkStatus : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmNeworkStatus(QWidget* parent = nullptr);
  void ShowPage(int page);  // 0 connections, 1 my computer
  void Refresh();           // after a view change; cheap while hidden

 private:
  void RefreshConnections();
  void RefreshMyComputer();
  QTabWidget* tabs_;
  QTreeWidget* connections_;
  QTreeWidget* myComputer_;
  QLabel* hint_;
  QTimer* timer_;
};
