// The main window's sharing page: the shares of every computer above, the
// download items below.
//
// Thread rules: UI thread.
#pragma once

#include <QHash>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "ui/TreeSync.h"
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

class TSharePage : public QWidget {
  Q_OBJECT
 public:
  explicit TSharePage(QWidget* parent = nullptr);
  void Refresh();
  void DropPaths(const std::vector<std::string>& paths);
  QTreeWidget* ShareTree() const { return shareTree_; }
  QTreeWidget* DownTree() const { return downTree_; }

 private:
  void ConnectShareActions();
  void ConnectDownActions();
  void ConnectTrees();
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
