// The three pages of the main window. Each reads its toolkit-neutral rows,
// renders them, applies its tool bar rules and turns commands into feature
// operations; nothing here decides what a row shows or when a button works.
//
// Thread rules: UI thread.
#pragma once

#include <QHash>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "ui/TreeSync.h"
#include "ui/view/ReceiveTree.h"
#include "ui/view/SendTree.h"
#include "ui/view/SharePage.h"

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

QToolBar* MakeToolBar(QWidget* parent, const char* name);
// Named actions of a page's tool bar, for the window, its tests and the
// context menu that mirrors the bar.
QAction* AddToolAction(QToolBar* bar, const char* name, const char* caption, const char* hint,
                       const char* themeIcon);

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

class TReceivePage : public QWidget {
  Q_OBJECT
 public:
  explicit TReceivePage(QWidget* parent = nullptr);
  void Refresh();
  void DropPaths(const std::vector<std::string>& paths);
  QTreeWidget* Tree() const { return tree_; }
  QToolBar* Bar() const { return bar_; }

 private:
  const TReceiveNode* FindNode(QTreeWidgetItem* item, std::string* rootId = nullptr) const;
  void UpdateToolbar();
  void Remove();
  QToolBar* bar_;
  QTreeWidget* tree_;
  std::map<std::string, QAction*> acts_;
  std::vector<TReceiveNode> roots_;
  TReceiveNewMarks marks_;
  QHash<QString, TQtRow> rowCache_;
};

class TSharePage : public QWidget {
  Q_OBJECT
 public:
  explicit TSharePage(QWidget* parent = nullptr);
  void Refresh();
  void DropPaths(const std::vector<std::string>& paths);
  QTreeWidget* ShareTree() const { return shareTree_; }
  QTreeWidget* DownTree() const { return downTree_; }

 private:
  void UpdateToolbars();
  void Download();
  // A share of owner (a computer ID, or "My Computer"): a file through the
  // download-to dialog, a folder through the explorer; false when cancelled.
  bool OpenShare(const std::string& owner, const std::string& path, bool isFile);
  // The explorer on path of ownerId ("My Computer" for this computer's own
  // shares); false when cancelled.
  bool ExploreShare(const std::string& path, const std::string& ownerId, bool isFile);
  // The share a row of the share tree stands for, with its computer's ID;
  // none for any other row.
  std::pair<std::string, const TShareShowNode*> FindShare(QTreeWidgetItem* item) const;
  void Explore();
  void FillHistoryMenu();
  void ManageShares();
  const TVstShareDownData* FocusedDown() const;
  std::vector<const TVstShareDownData*> SelectedDowns() const;
  void ShowDownLog();

  QToolBar *shareBar_, *downBar_;
  QTreeWidget *shareTree_, *downTree_;
  QWidget *downPanel_, *nothingPanel_;
  QPushButton* hideButton_;
  QMenu* historyMenu_;
  QSplitter* splitter_;
  std::map<std::string, QAction*> acts_;
  std::vector<TShareDownNode> downs_;
  bool downCollapsed_ = false;
  int downHeight_ = 160;
  TfrmTransLog* log_ = nullptr;
};
