// The main window's receiving page: receive folders and what arrived in them.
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

class TReceivePage : public QWidget {
  Q_OBJECT
 public:
  explicit TReceivePage(QWidget* parent = nullptr);
  void Refresh();
  void DropPaths(const std::vector<std::string>& paths);
  QTreeWidget* Tree() const { return tree_; }
  QToolBar* Bar() const { return bar_; }

 private:
  // Returns the node behind a tree item by row position and, when asked, the ID of its root.
  // Returns nullptr when the tree and roots_ disagree.
  const TReceiveNode* FindNode(QTreeWidgetItem* item, std::string* rootId = nullptr) const;
  void UpdateToolbar();
  void Remove();
  QToolBar* bar_;
  QTreeWidget* tree_;
  // Toolbar actions by key: "open", "run", "remove", "clear" and "add", all set by the
  // constructor.
  std::map<std::string, QAction*> acts_;
  // Rebuilt by each Refresh; the tree's rows follow its order.
  std::vector<TReceiveNode> roots_;
  TReceiveNewMarks marks_;
  // Rows keyed by root ID and row key, reused while their stamp is unchanged.
  QHash<QString, TQtRow> rowCache_;
};
