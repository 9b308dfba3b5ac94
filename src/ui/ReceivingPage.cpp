/*
 * Shows each receive folder as a top-level row, with the items that arrived in it as child rows,
 * and drives the toolbar actions that open, run, remove and clear items or add a folder. Refresh
 * rereads the whole tree into roots_, applies the new-arrival marks, builds row descriptions and
 * lets SyncTree update the widget. FindNode maps a tree item back to its node by position, so it
 * depends on the widget's rows standing in the same order as roots_ after each refresh. The
 * toolbar state is recomputed from the first selected node on every selection change and refresh.
 */
#include "ui/ReceivingPage.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "core/AppData.h"
#include "core/MessageBox.h"
#include "core/PathUtil.h"
#include "core/Timer.h"
#include "net/NetPcInfo.h"
#include "net/NetworkView.h"
#include "platform/System.h"
#include "receive/ReceiveHandler.h"
#include "send/SendRoots.h"
#include "share/SharePathInfo.h"
#include "sharedown/ShareDownControl.h"
#include "sharedown/ShareDownInfo.h"
#include "ui/Dialogs.h"
#include "ui/Icons.h"
#include "ui/PageParts.h"
#include "ui/QtText.h"
#include "ui/SelectRestoreForm.h"
#include "ui/ShareExplorerForm.h"
#include "ui/TreeSync.h"

namespace fs = std::filesystem;

using QtText::Q;
using QtText::U;
using namespace PageParts;

TReceivePage::TReceivePage(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  bar_ = MakeToolBar(this, "tbFileReceive");
  acts_["open"] =
      AddToolAction(bar_, "tbtnReceiveOpen", FACE_NOOP("Face", "打开文件夹"), "", "folder-open");
  acts_["run"] =
      AddToolAction(bar_, "tbtnReceiveRun", FACE_NOOP("Face", "运行文件"), "", "system-run");
  bar_->addSeparator();
  acts_["remove"] =
      AddToolAction(bar_, "tbtnReceiveRemove", "", FACE_NOOP("Face", "删除"), "edit-delete");
  acts_["clear"] =
      AddToolAction(bar_, "tbtnReceiveClear", "", FACE_NOOP("Face", "清除"), "edit-clear");
  bar_->addSeparator();
  acts_["add"] =
      AddToolAction(bar_, "tbtnReceiveAdd", FACE_NOOP("Face", "新增存储文件夹"), "", "folder-new");
  layout->addWidget(bar_);
  tree_ = MakeTree(this, "vstFileReceive", kReceiveCaptions, kReceiveColumns);
  tree_->setColumnWidth(2, 60);
  tree_->setColumnWidth(4, 70);
  tree_->setColumnWidth(5, 100);
  tree_->installEventFilter(new TKeyPresser(tree_, acts_["remove"], acts_["open"]));
  layout->addWidget(tree_);
  BindMenu(tree_, bar_);

  connect(acts_["open"], &QAction::triggered, this, [this] {
    auto items = SelectedInOrder(tree_);
    if (!items.empty()) {
      if (const TReceiveNode* n = FindNode(items.front())) MyExplore::OpenFolder(n->Data.SavePath);
      return;
    }
    // With nothing selected, Open falls back to the first receive folder. If that folder has no
    // items, its ItemID is handed to ShellOpen. Otherwise the newest item's mark is cleared and
    // that item's save folder is opened.
    if (roots_.empty()) return;
    const auto& root = roots_.front();
    if (root.Children.empty()) {
      platform::ShellOpen(root.Data.ItemID);
      return;
    }
    const auto& last = root.Children.back().Data;
    marks_.Clear({root.Data.ItemID, last.ItemID, last.OwnerID});
    MyExplore::OpenFolder(last.SavePath);
  });
  connect(acts_["run"], &QAction::triggered, this, [this] {
    auto items = SelectedInOrder(tree_);
    if (items.empty()) return;
    if (const TReceiveNode* n = FindNode(items.front())) platform::ShellOpen(n->Data.SavePath);
  });
  connect(acts_["remove"], &QAction::triggered, this, [this] { Remove(); });
  connect(acts_["clear"], &QAction::triggered, this, [this] {
    if (!MyMessageBox::ShowClearComfirm()) return;
    // Only completed or cancelled items are removed; items still in progress stay. Refresh then
    // recomputes the toolbar, so Clear is only disabled until then.
    for (const auto& r : roots_)
      for (const auto& i : r.Children)
        if (i.Data.IsCompleted || i.Data.IsCancel)
          ReceiveItemAppApi::RemoveItem(r.Data.ItemID, i.Data.ItemID, i.Data.OwnerID);
    acts_["clear"]->setEnabled(false);
    Refresh();
  });
  connect(acts_["add"], &QAction::triggered, this, [this] {
    QString dir = QFileDialog::getExistingDirectory(this, Q(Face::tr("增加一个文件夹去接收文件")));
    // A cancelled folder dialog gives an empty string. A folder that CheckLocalPath refuses is not
    // added.
    if (dir.isEmpty() ||
        !CheckLocalPath(dir.toStdString(), MyFilePath::TLocalPathUse::ReceiveFolder))
      return;
    ReceiveRootItemUserApi::AddItem(dir.toStdString());
    Refresh();
  });
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateToolbar(); });
  // Expanding or collapsing triggers a refresh because the text of a root row depends on whether
  // it is collapsed.
  connect(tree_, &QTreeWidget::itemExpanded, this, [this] { Refresh(); });
  connect(tree_, &QTreeWidget::itemCollapsed, this, [this] { Refresh(); });
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    std::string rootId;
    const TReceiveNode* n = item ? FindNode(item, &rootId) : nullptr;
    // Moving onto a new arrival clears its mark, which is keyed by root, item and owner; root rows
    // never carry the mark.
    if (n && !n->Data.IsRoot && n->Data.IsNewReceive) {
      marks_.Clear({rootId, n->Data.ItemID, n->Data.OwnerID});
      Refresh();
    }
  });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] {
    // Double-click runs the file when Run is enabled and opens its folder otherwise.
    QAction* a = acts_["run"]->isEnabled() ? acts_["run"] : acts_["open"];
    a->trigger();
  });
}

// The tree has two levels, so an item's parent is always its top-level row. The top row's index
// picks the root in roots_, and the child index picks the child. Any index out of range gives
// nullptr. rootId is written as soon as the root is found, even when the child then is not found.
const TReceiveNode* TReceivePage::FindNode(QTreeWidgetItem* item, std::string* rootId) const {
  if (!item) return nullptr;
  QTreeWidgetItem* top = item->parent() ? item->parent() : item;
  int ri = tree_->indexOfTopLevelItem(top);
  if (ri < 0 || ri >= static_cast<int>(roots_.size())) return nullptr;
  if (rootId) *rootId = roots_[ri].Data.ItemID;
  if (!item->parent()) return &roots_[ri];
  int ci = top->indexOfChild(item);
  if (ci < 0 || ci >= static_cast<int>(roots_[ri].Children.size())) return nullptr;
  return &roots_[ri].Children[ci];
}

void TReceivePage::Refresh() {
  roots_ = ReadReceiveTree();
  // The marks are applied to the freshly read roots_ before any row is built from it.
  marks_.Apply(roots_);
  std::vector<TQtRow> rows;
  for (const auto& root : roots_) {
    TQtRow r;
    r.Key = Q("R:" + root.Data.ItemID);
    QTreeWidgetItem* existing = FindChildByKey(tree_->invisibleRootItem(), r.Key);
    // A root row's text depends on whether it is shown collapsed. A root not yet in the tree
    // counts as expanded.
    bool collapsed = existing && !existing->isExpanded();
    for (int c = 0; c < kReceiveColumns; ++c) r.Cells << Q(ReceiveCellText(root, c, collapsed));
    r.Cells[0] += "  " + Q(root.Data.MainName);
    r.Icon = TMyIcon::RowPicture(rpReceiveFolder);
    r.StatusIcon = TMyIcon::ForName(ReceiveStatusIcon(root.Data));
    r.StatusColumn = 6;
    r.Bold = true;
    for (const auto& item : root.Children) {
      const TReceiveItemData& d = item.Data;
      TRowStamp stamp;
      // The stamp covers every field that the row shows. ReceiveTime is scaled by 86400 and
      // truncated, so a change smaller than 1/86400 of its unit leaves the stamp the same.
      stamp << d.OwnerName << d.IsFile << d.IsCompleted << d.IsCancel << d.IsOnline << d.SavePath
            << d.FileCount << d.ItemSize << d.Percentage << d.Speed << d.IsNewReceive
            << static_cast<int64_t>(d.ReceiveTime.Value * 86400.0) << d.NodeStatus;
      QString key = Q("I:" + d.OwnerID + "|" + d.ItemID);
      // An unchanged row is taken from the last refresh as it was.
      QString cacheKey = Q(root.Data.ItemID) + "\n" + key;
      auto cached = rowCache_.find(cacheKey);
      // When the stamp matches, the cached row is reused whole, including its icons and hint, and
      // no text or icon is rebuilt.
      if (cached != rowCache_.end() && cached->Stamp == stamp.Value()) {
        r.Children.push_back(*cached);
        continue;
      }
      TQtRow i;
      i.Key = key;
      i.Stamp = stamp.Value();
      for (int c = 0; c < kReceiveColumns; ++c) i.Cells << Q(ReceiveCellText(item, c, false));
      QIcon kind = TMyIcon::ForName(ReceiveMainIcon(d));
      i.Icon = d.IsNewReceive ? TMyIcon::WithNewMark(kind) : kind;
      i.StatusIcon = TMyIcon::ForName(ReceiveStatusIcon(d));
      i.StatusColumn = 6;
      i.Hint = Q(ReceiveHintText(d));
      rowCache_.insert(cacheKey, i);
      r.Children.push_back(std::move(i));
    }
    rows.push_back(std::move(r));
  }
  // The cache is never pruned entry by entry. Once it holds more than twice ItemCount(rows) plus
  // 64 it is emptied whole; for a count of 100 the limit is 264. The next refresh then rebuilds
  // every row.
  if (rowCache_.size() > 2 * static_cast<qsizetype>(ItemCount(rows)) + 64) rowCache_.clear();
  SyncTree(tree_, rows);
  UpdateToolbar();
}

void TReceivePage::UpdateToolbar() {
  auto items = SelectedInOrder(tree_);
  // Only the first selected item decides the toolbar state.
  const TReceiveNode* first = items.empty() ? nullptr : FindNode(items.front());
  TReceiveToolbar t =
      ReceiveToolbarState(first ? &first->Data : nullptr, ReceiveHasFinished(roots_));
  Apply(acts_["open"], t.OpenFolder);
  Apply(acts_["run"], t.RunFile);
  Apply(acts_["remove"], t.Remove);
  Apply(acts_["clear"], t.Clear);
  Apply(acts_["add"], t.AddFolder);
}

void TReceivePage::Remove() {
  if (!MyMessageBox::ShowRemoveComfirm()) return;
  // Refresh runs only after the loop, so roots_ and the tree stay in step while FindNode is called
  // on each selected item.
  for (auto* item : SelectedInOrder(tree_)) {
    std::string rootId;
    const TReceiveNode* n = FindNode(item, &rootId);
    if (!n) continue;
    if (n->Data.IsRoot) {
      ReceiveRootItemUserApi::RemoveItem(n->Data.ItemID);
    } else if (!item->parent()->isSelected()) {
      ReceiveItemAppApi::RemoveItem(rootId, n->Data.ItemID, n->Data.OwnerID);
    }
  }
  Refresh();
}

void TReceivePage::DropPaths(const std::vector<std::string>& paths) {
  // ReceiveDropFolders picks the folders to use from the dropped paths, and each of them is added
  // as a receive root.
  for (const auto& folder : ReceiveDropFolders(paths)) ReceiveRootItemUserApi::AddItem(folder);
  Refresh();
}
