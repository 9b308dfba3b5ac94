/*
 * The main window's sharing page. It has a toolbar over a tree of each computer's root row with
 * its shares, and, split below it, a collapsible panel of download items, each with its error
 * rows. Refresh rebuilds every row from ShareView() and ReadShareDownList() and syncs both trees,
 * using keys prefixed "R:", "S:", "D:" and "E:" that later code compares against. downs_ keeps the
 * download list, and FocusedDown and SelectedDowns map a row back into it by position, so that
 * list and downTree_ are read as being in the same order. Toolbar actions call the share and
 * download APIs, and UpdateToolbars recomputes every action's state after each selection change.
 */
#include "ui/SharingPage.h"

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
#include "send/SendControl.h"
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

TSharePage::TSharePage(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  shareBar_ = MakeToolBar(this, "tbShareShow");
  // Later code looks actions up again by these short keys. std::map::operator[] inserts a null
  // pointer for an unknown key, so a misspelt key fails at its first use rather than at compile
  // time.
  acts_["down"] = AddToolAction(shareBar_, "tbtnShareShowDown",
                                FACE_NOOP("Face", "下载共享文件 ..."), "", "document-save");
  acts_["explore"] = AddToolAction(shareBar_, "tbtnShareShowExplorer", FACE_NOOP("Face", "浏览"),
                                   FACE_NOOP("Face", "浏览共享文件夹"), "system-search");
  acts_["history"] = AddToolAction(shareBar_, "tbtnShareShowHistory", "",
                                   FACE_NOOP("Face", "浏览历史"), "document-open-recent");
  historyMenu_ = new QMenu(this);
  historyMenu_->setObjectName("pmExplorerHistory");
  acts_["history"]->setMenu(historyMenu_);
  // The history menu is emptied and refilled each time it is about to show, so it always lists the
  // history as it is at that moment.
  connect(historyMenu_, &QMenu::aboutToShow, this, [this] { FillHistoryMenu(); });
  acts_["collapse"] = AddToolAction(shareBar_, "tbtnShareShowCollapse", "",
                                    FACE_NOOP("Face", "收缩全部节点"), "zoom-out");
  acts_["expand"] = AddToolAction(shareBar_, "tbtnShareShowExpand", "",
                                  FACE_NOOP("Face", "展开全部节点"), "zoom-in");
  acts_["remove"] =
      AddToolAction(shareBar_, "tbtnShareRemove", FACE_NOOP("Face", "删除"), "", "edit-delete");
  acts_["manage"] = AddToolAction(shareBar_, "tbtnShareManage", FACE_NOOP("Face", "管理本地共享"),
                                  "", "folder-publicshare");
  layout->addWidget(shareBar_);

  splitter_ = new QSplitter(Qt::Vertical, this);
  auto* upper = new QWidget(splitter_);
  auto* ul = new QVBoxLayout(upper);
  ul->setContentsMargins(0, 0, 0, 0);
  static const char* const kShareCaptions[] = {kShareCaption};
  shareTree_ = MakeTree(upper, "vstShareShow", kShareCaptions, 1);
  shareTree_->setAcceptDrops(false);
  ul->addWidget(shareTree_);
  nothingPanel_ = new QLabel(Q(Face::tr("没有可下载的文件或文件夹")), upper);
  nothingPanel_->setObjectName("plNoShareShow");
  // nothingPanel_ is declared as a QWidget*, so the cast is needed to reach QLabel::setAlignment.
  static_cast<QLabel*>(nothingPanel_)->setAlignment(Qt::AlignCenter);
  ul->addWidget(nothingPanel_);
  splitter_->addWidget(upper);

  downPanel_ = new QWidget(splitter_);
  downPanel_->setObjectName("plShareDown");
  auto* dl = new QVBoxLayout(downPanel_);
  dl->setContentsMargins(0, 0, 0, 0);
  auto* title = new QHBoxLayout;
  auto* caption = new QLabel(Q(Face::tr("下载历史")), downPanel_);
  QFont f = caption->font();
  f.setBold(true);
  caption->setFont(f);
  hideButton_ = new QPushButton(Q(Face::tr("<< 隐藏")), downPanel_);
  hideButton_->setObjectName("btnShareDownHide");
  hideButton_->setFlat(true);
  title->addWidget(caption);
  title->addStretch();
  title->addWidget(hideButton_);
  dl->addLayout(title);
  downBar_ = MakeToolBar(downPanel_, "tbShareDown");
  acts_["dstop"] = AddToolAction(downBar_, "tbtnShareDownStop", FACE_NOOP("Face", "停止"), "",
                                 "media-playback-stop");
  acts_["dstart"] = AddToolAction(downBar_, "tbtnShareDownStart", FACE_NOOP("Face", "开始"), "",
                                  "media-playback-start");
  acts_["dopen"] = AddToolAction(downBar_, "tbtnShareDownOpen", FACE_NOOP("Face", "打开文件夹"), "",
                                 "folder-open");
  acts_["drun"] =
      AddToolAction(downBar_, "tbtnShareDownRun", FACE_NOOP("Face", "运行文件"), "", "system-run");
  acts_["dagain"] = AddToolAction(downBar_, "tbtnShareDownAgain", FACE_NOOP("Face", "重新下载"),
                                  FACE_NOOP("Face", "Download Again"), "view-refresh");
  acts_["dremove"] =
      AddToolAction(downBar_, "tbtnShareDownRemove", "", FACE_NOOP("Face", "删除"), "edit-delete");
  acts_["dclear"] =
      AddToolAction(downBar_, "tbtnShareDownClear", "", FACE_NOOP("Face", "清除"), "edit-clear");
  acts_["dspeed"] = AddToolAction(downBar_, "tbtnShareDownSpeed", FACE_NOOP("Face", "速度"), "",
                                  "preferences-system");
  acts_["dlog"] = AddToolAction(downBar_, "tbtnShareDownLog", "", FACE_NOOP("Face", "日志文件"),
                                "text-x-generic");
  dl->addWidget(downBar_);
  downTree_ = MakeTree(downPanel_, "vstShareDown", kShareDownCaptions, kShareDownColumns);
  // Keys on the download tree go through TKeyPresser with the download remove and open-folder
  // actions; the share tree gets the same with its remove and download actions below.
  downTree_->installEventFilter(new TKeyPresser(downTree_, acts_["dremove"], acts_["dopen"]));
  dl->addWidget(downTree_);
  splitter_->addWidget(downPanel_);
  // The share tree takes three parts of the height and the download panel two.
  splitter_->setStretchFactor(0, 3);
  splitter_->setStretchFactor(1, 2);
  layout->addWidget(splitter_);
  downPanel_->hide();  // until the first download
  BindMenu(shareTree_, shareBar_);
  BindMenu(downTree_, downBar_);
  shareTree_->installEventFilter(new TKeyPresser(shareTree_, acts_["remove"], acts_["down"]));

  // Collapsing stores the download pane's height in downHeight_ and shrinks the pane to the
  // button's height. Expanding gives that stored height back and leaves the upper pane the rest,
  // but never less than 50. For example, sizes {400,160} collapse to {560+30? no: 400+160=560,
  // button height}; with 560+30=590 on restore this becomes {430,160}. value(1, downHeight_) keeps
  // the old height if the splitter reports fewer than two panes.
  connect(hideButton_, &QPushButton::clicked, this, [this] {
    downCollapsed_ = !downCollapsed_;
    QList<int> sizes = splitter_->sizes();
    if (downCollapsed_) {
      downHeight_ = sizes.value(1, downHeight_);
      downBar_->hide();
      downTree_->hide();
      hideButton_->setText(Q(Face::tr("显示 >>")));
      splitter_->setSizes({sizes.value(0) + sizes.value(1), hideButton_->sizeHint().height()});
    } else {
      downBar_->show();
      downTree_->show();
      hideButton_->setText(Q(Face::tr("<< 隐藏")));
      int total = sizes.value(0) + sizes.value(1);
      splitter_->setSizes({std::max(total - downHeight_, 50), downHeight_});
    }
  });
  ConnectShareActions();
  ConnectDownActions();
  ConnectTrees();
}

// The share bar: download, explore, history, the tree's folding, removal, management.
void TSharePage::ConnectShareActions() {
  connect(acts_["down"], &QAction::triggered, this, [this] { Download(); });
  connect(acts_["explore"], &QAction::triggered, this, [this] { Explore(); });
  connect(acts_["history"], &QAction::triggered, this,
          [this] { historyMenu_->exec(QCursor::pos()); });
  connect(acts_["collapse"], &QAction::triggered, shareTree_, &QTreeWidget::collapseAll);
  connect(acts_["expand"], &QAction::triggered, shareTree_, &QTreeWidget::expandAll);
  connect(acts_["remove"], &QAction::triggered, this, [this] {
    // Only shares under this computer's own root are removed; selected rows of other computers,
    // and root rows, are skipped without a message. mid(2) strips the "S:" prefix, which leaves
    // the shared path.
    if (!MyMessageBox::ShowRemoveComfirm()) return;
    for (auto* item : SelectedInOrder(shareTree_))
      if (item->parent() && RowKey(item->parent()) == Q(std::string("R:") + kMyComputer))
        MySharePathApi::RemoveNetworkItem(RowKey(item).mid(2).toStdString());
  });
  connect(acts_["manage"], &QAction::triggered, this, [this] { ManageShares(); });
}

// The download bar: stop, start, open, run, again, remove, clear, speed, log.
void TSharePage::ConnectDownActions() {
  connect(acts_["dstop"], &QAction::triggered, this, [this] {
    // The button is disabled before StopAll runs, and the next UpdateToolbars sets its state
    // again.
    acts_["dstop"]->setEnabled(false);
    ShareDownUserApi::StopAll();
  });
  connect(acts_["dstart"], &QAction::triggered, this, [this] {
    acts_["dstart"]->setVisible(false);
    ShareDownUserApi::StartAll();
  });
  connect(acts_["dopen"], &QAction::triggered, this, [this] {
    // With a selection, the first selected job's folder is opened. Without one, the shell opens
    // the parent folder of the first job's save path.
    auto sel = SelectedDowns();
    if (!sel.empty()) {
      MyExplore::OpenFolder(sel.front()->SavePath);
    } else if (!downs_.empty()) {
      platform::ShellOpen(fs::path(downs_.front().Data.SavePath).parent_path().string());
    }
  });
  connect(acts_["drun"], &QAction::triggered, this, [this] {
    // FocusedDown can return an error row, so this may run the file of a child row as well as of a
    // job.
    if (const auto* d = FocusedDown()) platform::ShellOpen(d->SavePath);
  });
  connect(acts_["dagain"], &QAction::triggered, this, [this] {
    // SelectedDowns skips error rows, so only whole jobs are queued again.
    for (const auto* d : SelectedDowns()) ShareDownUserApi::Again(d->SharePath, d->OwnerPcID);
    acts_["dagain"]->setEnabled(false);
  });
  connect(acts_["dremove"], &QAction::triggered, this, [this] {
    if (!MyMessageBox::ShowRemoveComfirm()) return;
    for (const auto* d : SelectedDowns()) ShareDownUserApi::RemoveItem(d->SharePath, d->OwnerPcID);
    Refresh();
  });
  connect(acts_["dclear"], &QAction::triggered, this, [this] {
    if (!MyMessageBox::ShowClearComfirm()) return;
    ShareDownUserApi::ClearCompleted();
    acts_["dclear"]->setEnabled(false);
    Refresh();
  });
  connect(acts_["dspeed"], &QAction::triggered, this, [this] {
    // The current limit is read, kept in before, and edited in place by the dialog. It is written
    // back only when the dialog is accepted and the result differs from before.
    TSpeedLimit limit{RestoreSpeedInfoReadUtil::getIsLimit(),
                      RestoreSpeedInfoReadUtil::getLimitType(),
                      RestoreSpeedInfoReadUtil::getLimitValue()};
    TSpeedLimit before = limit;
    TfrmSpeedLimit dialog(Q(Face::tr("下载速度")), Q(Face::tr("限制到：  ")), this);
    if (dialog.ResetLimit(limit) && !(limit == before))
      ShareDownSpeedApi::SetLimit(limit.IsLimit, limit.Type, limit.Value);
  });
  connect(acts_["dlog"], &QAction::triggered, this, [this] { ShowDownLog(); });
}

// The trees: the bars follow the selection; a double click does the main thing.
void TSharePage::ConnectTrees() {
  for (auto* tree : {shareTree_, downTree_})
    connect(tree, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateToolbars(); });
  connect(downTree_, &QTreeWidget::currentItemChanged, this, [this] { UpdateToolbars(); });
  // The view data itself is changed (IsNewShare cleared), then Refresh redraws the row without its
  // new-share mark. The return ends the loops at once, since Refresh rebuilds the rows.
  connect(shareTree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (!item || !item->parent()) return;
    // A newly shared path loses its mark once it has the focus.
    for (auto& root : ShareView().Roots)
      if (Q("R:" + root.Data.ItemID) == RowKey(item->parent()))
        for (auto& share : root.Children)
          if (Q("S:" + share.Data.ItemID) == RowKey(item) && share.Data.IsNewShare) {
            share.Data.IsNewShare = false;
            Refresh();
            return;
          }
  });
  connect(shareTree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    // Root rows have no parent and are ignored; a share row downloads only while the download
    // action is enabled.
    if (item->parent() && acts_["down"]->isEnabled()) Download();
  });
  connect(downTree_, &QTreeWidget::itemDoubleClicked, this,
          [this] { (acts_["drun"]->isEnabled() ? acts_["drun"] : acts_["dopen"])->trigger(); });
}

void TSharePage::Refresh() {
  const TShareViewState& view = ShareView();
  std::vector<TQtRow> rows;
  for (const auto& root : view.Roots) {
    TQtRow r;
    r.Key = Q("R:" + root.Data.ItemID);
    // This computer's own root is named in the window's language.
    bool mine = root.Data.ItemID == kMyComputer;
    // The root's label is its name, or the translated "My Computer" for this computer, followed by
    // the extra text ShareRootSecondText builds.
    r.Cells << Q(mine ? Face::tr("My Computer") : root.Data.ShowName) +
                   Q(ShareRootSecondText(root));
    r.Icon = TMyIcon::RowPicture(root.Data.MainIcon);
    r.Bold = true;
    r.Hidden = !root.Visible;
    for (const auto& share : root.Children) {
      TQtRow s;
      s.Key = Q("S:" + share.Data.ItemID);
      s.Cells << Q(share.Data.ShowName);
      QIcon kind = TMyIcon::ForName(ShareMainIcon(share.Data));
      s.Icon = share.Data.IsNewShare ? TMyIcon::WithNewMark(kind) : kind;
      s.Hint = Q(share.Data.ItemID);
      r.Children.push_back(std::move(s));
    }
    rows.push_back(std::move(r));
  }
  SyncTree(shareTree_, rows);

  downs_ = ReadShareDownList();
  std::vector<TQtRow> downRows;
  for (const auto& d : downs_) {
    TQtRow r;
    // A job's key joins its owner and share path, e.g. "D:pc1|/docs", so the same path from two
    // owners gives two rows.
    r.Key = Q("D:" + d.Data.OwnerPcID + "|" + d.Data.SharePath);
    for (int c = 0; c < kShareDownColumns; ++c) r.Cells << Q(ShareDownCellText(d.Data, c));
    r.Icon = TMyIcon::ForName(ShareDownMainIcon(d.Data));
    r.StatusIcon = TMyIcon::ForName(ShareDownStatusIcon(d.Data));
    r.StatusColumn = 5;
    r.Hint = Q(ShareDownHintText(d.Data));
    int n = 0;
    for (const auto& e : d.Children) {
      TQtRow er;
      // Error rows are keyed by path plus a running index, so two errors on the same path stay
      // distinct: "E:a.txt#0", "E:a.txt#1".
      er.Key = Q("E:" + e.Data.SharePath + "#" + std::to_string(n++));
      for (int c = 0; c < kShareDownColumns; ++c) er.Cells << Q(ShareDownCellText(e.Data, c));
      er.Icon = TMyIcon::getIconByFileExt(e.Data.SharePath);
      er.StatusIcon = TMyIcon::ForName(ShareDownStatusIcon(e.Data));
      er.StatusColumn = 5;
      r.Children.push_back(std::move(er));
    }
    downRows.push_back(std::move(r));
  }
  SyncTree(downTree_, downRows);
  // The panel is only ever shown here, never hidden. Once a download has appeared, it stays even
  // if the list later empties.
  if (!downs_.empty() && downPanel_->isHidden()) downPanel_->show();
  // This is decided after the panel's visibility is settled, because the choice depends on it.
  bool nothing = ShareNothingPanelVisible(view, downPanel_->isVisible());
  shareTree_->setVisible(!nothing);
  nothingPanel_->setVisible(nothing);
  UpdateToolbars();
}

// The current row maps to downs_ by its top-level index, and a child row further by its index
// under that parent. It returns null when either index falls outside downs_. The pointer points
// into downs_, so it must not be kept past the next Refresh, which reassigns that vector.
const TVstShareDownData* TSharePage::FocusedDown() const {
  QTreeWidgetItem* item = downTree_->currentItem();
  if (!item) return nullptr;
  QTreeWidgetItem* top = item->parent() ? item->parent() : item;
  int i = downTree_->indexOfTopLevelItem(top);
  if (i < 0 || i >= static_cast<int>(downs_.size())) return nullptr;
  if (!item->parent()) return &downs_[i].Data;
  int c = top->indexOfChild(item);
  if (c < 0 || c >= static_cast<int>(downs_[i].Children.size())) return nullptr;
  return &downs_[i].Children[c].Data;
}

// Only top-level rows count, each mapped to downs_ by its index; indexes outside downs_ are
// dropped.
std::vector<const TVstShareDownData*> TSharePage::SelectedDowns() const {
  std::vector<const TVstShareDownData*> out;
  for (auto* item : downTree_->selectedItems()) {
    if (item->parent()) continue;  // error rows are not jobs
    int i = downTree_->indexOfTopLevelItem(item);
    if (i >= 0 && i < static_cast<int>(downs_.size())) out.push_back(&downs_[i].Data);
  }
  return out;
}

void TSharePage::UpdateToolbars() {
  const TShareViewState& view = ShareView();
  QTreeWidgetItem* focus = shareTree_->currentItem();
  std::string focusRoot;
  if (focus) {
    QTreeWidgetItem* top = focus->parent() ? focus->parent() : focus;
    // focusRoot is the computer ID of the focused row's root, its key without the "R:" prefix.
    focusRoot = RowKey(top).mid(2).toStdString();
  }
  TShareToolbar st = ShareToolbarState(view, focusRoot);
  bool anyShare = false;
  for (const auto& r : view.Roots) anyShare = anyShare || !r.Children.empty();
  // Download stays enabled whenever any root has a share, because Download() can offer a menu of
  // shares even with nothing selected.
  st.Download.Enabled = st.Download.Enabled || anyShare;
  Apply(acts_["down"], st.Download);
  Apply(acts_["collapse"], st.Collapse);
  Apply(acts_["expand"], st.Expand);
  Apply(acts_["remove"], st.Remove);
  Apply(acts_["manage"], st.Manage);
  // Exploring needs a share row in focus.
  acts_["explore"]->setEnabled(focus && focus->parent());
  TShareDownPageFlags flags;
  auto run = ShareDownUserApi::ReadRunState();
  flags.WorkerRunning = run.HasWorker;
  flags.DownloadsPaused = run.IsPaused;
  // HasFinished is true when at least one job is completed.
  for (const auto& d : downs_) flags.HasFinished = flags.HasFinished || d.Data.IsCompleted;
  TShareDownToolbar dt =
      ShareDownToolbarState(FocusedDown(), downTree_->selectedItems().size(), flags);
  Apply(acts_["dstop"], dt.Stop);
  Apply(acts_["dstart"], dt.Start);
  Apply(acts_["dopen"], dt.OpenFolder);
  Apply(acts_["drun"], dt.RunFile);
  Apply(acts_["dagain"], dt.DownAgain);
  Apply(acts_["dremove"], dt.Remove);
  Apply(acts_["dclear"], dt.Clear);
  Apply(acts_["dspeed"], dt.Speed);
  Apply(acts_["dlog"], dt.Log);
  acts_["dspeed"]->setToolTip(Q(ShareDownView::SpeedHint()));
}

// The row is matched by comparing keys against ShareView(). Null items, root rows and rows with no
// match give an empty ID and a null node.
std::pair<std::string, const TShareShowNode*> TSharePage::FindShare(QTreeWidgetItem* item) const {
  if (!item || !item->parent()) return {"", nullptr};
  for (const auto& root : ShareView().Roots)
    if (Q("R:" + root.Data.ItemID) == RowKey(item->parent()))
      for (const auto& share : root.Children)
        if (Q("S:" + share.Data.ItemID) == RowKey(item)) return {root.Data.ItemID, &share};
  return {"", nullptr};
}

// The shares come from the selected rows in tree order, otherwise from the focused row, otherwise
// from a menu of every visible computer that has shares. Each chosen share is opened in turn, and
// the first cancel skips the rest; Refresh runs either way.
void TSharePage::Download() {
  std::vector<std::pair<std::string, const TShareShowNode*>> chosen;  // owner, share
  const TShareViewState& view = ShareView();
  for (auto* item : SelectedInOrder(shareTree_))
    if (auto s = FindShare(item); s.second) chosen.push_back(s);
  if (chosen.empty())
    if (auto s = FindShare(shareTree_->currentItem()); s.second) chosen.push_back(s);
  if (chosen.empty()) {
    // No share chosen: a menu of every visible computer's shares.
    QMenu menu(this);
    for (const auto& root : view.Roots) {
      if (!root.Visible || root.Children.empty()) continue;
      QMenu* sub = menu.addMenu(TMyIcon::RowPicture(root.Data.MainIcon), Q(root.Data.ShowName));
      for (const auto& share : root.Children) {
        QAction* a =
            sub->addAction(TMyIcon::ForName(ShareMainIcon(share.Data)), Q(share.Data.ShowName));
        // Each entry carries [computer ID, share ID]; after the menu closes, the share is found
        // again by these IDs.
        a->setData(QStringList{Q(root.Data.ItemID), Q(share.Data.ItemID)});
      }
    }
    // exec blocks until the menu closes and returns null when it is dismissed without a choice.
    QAction* picked = menu.exec(QCursor::pos());
    if (!picked) return;
    QStringList key = picked->data().toStringList();
    for (const auto& root : view.Roots)
      if (Q(root.Data.ItemID) == key.value(0))
        for (const auto& share : root.Children)
          if (Q(share.Data.ItemID) == key.value(1)) chosen.push_back({root.Data.ItemID, &share});
  }
  for (const auto& [owner, share] : chosen)
    if (!OpenShare(owner, share->Data.ItemID, share->Data.IsFile))
      break;  // the first cancel ends it
  Refresh();
}

// This computer's own shares use kLocalOwner as the owner ID. Folders go to the explorer. For a
// file, ShowSelect returns the save path and fills `then` with the after-completion choice, which
// becomes DownCompletedType; an empty save path counts as a cancel.
bool TSharePage::OpenShare(const std::string& owner, const std::string& path, bool isFile) {
  bool local = owner == kMyComputer;
  std::string ownerId = local ? std::string(kLocalOwner) : owner;
  if (!isFile) return ExploreShare(path, ownerId, false);
  TfrmSelectRestore dialog(this);
  std::string then;
  std::string ownerName = local ? std::string(kLocalOwner) : MyNetPcInfoReadUtil::ReadName(owner);
  std::string savePath = dialog.ShowSelect(path, ownerId, ownerName, true, then);
  if (savePath.empty()) return false;
  TShareDownAddParams p;
  p.SharePath = path;
  p.OwnerPcID = ownerId;
  p.IsFile = true;
  p.SavePath = savePath;
  p.DownCompletedType = then;
  ShareDownUserApi::Download(p);
  return true;
}

bool TSharePage::ExploreShare(const std::string& path, const std::string& ownerId, bool isFile) {
  TfrmRestoreExplorer explorer(this);
  // The explorer treats the owner as local only when the ID is kLocalOwner.
  bool ok = explorer.ShowExplorer(path, ownerId, ownerId == kLocalOwner, isFile);
  Refresh();
  return ok;
}

// This works only with a share row in focus; root rows and empty focus do nothing.
void TSharePage::Explore() {
  auto [owner, share] = FindShare(shareTree_->currentItem());
  if (!share) return;
  ExploreShare(share->Data.ItemID, owner == kMyComputer ? std::string(kLocalOwner) : owner,
               share->Data.IsFile);
}

void TSharePage::FillHistoryMenu() {
  historyMenu_->clear();
  for (const auto& h : ShareDownInfoReadUtil::ReadExplorerHistory()) {
    std::string name = MyNetPcInfoReadUtil::ReadName(h.OwnerID);
    // When no name is known for the owner, the owner ID is shown in its place, followed by the
    // path in brackets.
    QAction* a =
        historyMenu_->addAction(Q((name.empty() ? h.OwnerID : name) + " ( " + h.FilePath + " )"));
    // Copies are captured by value, so each action keeps its own owner and path after the loop
    // moves on. History entries always open as folders (isFile false).
    std::string owner = h.OwnerID, path = h.FilePath;
    connect(a, &QAction::triggered, this,
            [this, owner, path] { ExploreShare(path, owner, false); });
  }
  historyMenu_->addSeparator();
  QAction* clear = historyMenu_->addAction(Q(Face::tr("清除历史记录")));
  clear->setObjectName("miClearExplorerHistory");
  connect(clear, &QAction::triggered, this, [] { ShareExplorerHistoryApi::ClearItem(); });
}

void TSharePage::ManageShares() {
  std::vector<std::string> current = SharePathInfoReadUtil::ReadNetworkShareList();
  TfrmSelectShare dialog(this);
  std::vector<std::string> result;
  // The share list is applied only when the dialog is confirmed.
  if (!dialog.ShowSelect(current, result)) return;
  ApplyNetworkShareList(result);
}

void TSharePage::ShowDownLog() {
  const TVstShareDownData* d = FocusedDown();
  // Error nodes and an empty focus have no log, so nothing is shown for them.
  if (!d || d->NodeType == "Error") return;
  std::vector<TLogRow> done, failed;
  for (const auto& l : ShareDownInfoReadUtil::ReadCompletedLogList(d->SharePath, d->OwnerPcID))
    done.push_back({l.FilePath, LogTimeText(l.DownTime)});
  for (const auto& l : ShareDownInfoReadUtil::ReadIncompletedLogList(d->SharePath, d->OwnerPcID))
    failed.push_back({l.FilePath, ""});
  // The log window is created once as a child of the page and reused on later calls.
  if (!log_) log_ = new TfrmTransLog(this);
  log_->ShowLog(d->SharePath, done, failed);
}

void TSharePage::DropPaths(const std::vector<std::string>& paths) {
  std::error_code ec;
  // Each path must pass CheckLocalPath. A regular file is shared as a file and anything else as a
  // folder. The error_code overload keeps is_regular_file from throwing, so an error counts as not
  // a file.
  for (const auto& p : paths)
    if (CheckLocalPath(p, MyFilePath::TLocalPathUse::ShareFolderOrFile))
      MySharePathApi::AddNetworkItem(p, fs::is_regular_file(p, ec));
}
