// The main window's sending page: its tree of destinations and items, its
// tool bar and the send dialog's way in. It reads toolkit-neutral rows,
// renders them, applies its tool bar rules and turns commands into feature
// operations.
//
// Thread rules: UI thread.
#pragma once

#include <QHash>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "ui/TreeSync.h"
#include "ui/view/SendTree.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TfrmSelectSendItem;
class TfrmTransLog;

class TSendPage : public QWidget {
  Q_OBJECT
 public:
  explicit TSendPage(QWidget* parent = nullptr);
  void Refresh();
  void SetPcFilter(int filter);
  int PcFilter() const { return filter_; }
  void DropPaths(const std::vector<std::string>& paths);
  QTreeWidget* Tree() const { return tree_; }
  QToolBar* Bar() const { return bar_; }
  QAction* NetworkAction() const { return acts_.at("network"); }
  QAction* StatusAction() const { return statusAction_; }
  // The network notice area goes between the tool bar and the tree.
  void InsertAboveTree(QWidget* widget);
  TfrmSelectSendItem* SendDialog();
  // The send dialog's rows for every destination.
  static std::vector<struct TSendDesRow> DestinationRows();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TSel {
    TFileSendData Data;
    std::string RootId;
    bool IsRoot = false;
  };
  std::vector<TSel> Selection();
  void UpdateToolbar();
  void Resend();
  void Schedule();
  void SendFiles(const std::vector<std::string>& sources);
  void Remove();
  void ShowLog();
  void ChooseGroupFilter();
  const TSendNode* FindNode(QTreeWidgetItem* item) const;

  QToolBar* bar_;
  QTreeWidget* tree_;
  QMenu* filterMenu_;
  QAction* statusAction_ = nullptr;
  std::map<std::string, QAction*> acts_;
  std::vector<TSendNode> roots_;
  int filter_ = pfOnline;
  std::vector<std::string> groupIds_;
  std::string dragRoot_;
  TFileSendData dragNode_;
  bool dragOnNode_ = false;
  QHash<QString, TQtRow> rowCache_;
  TfrmSelectSendItem* sendDialog_ = nullptr;
  TfrmTransLog* log_ = nullptr;
};
