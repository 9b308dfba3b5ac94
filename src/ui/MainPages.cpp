/*
 * Builds the three pages of the main window: sending, receiving and sharing. Each page is a
 * toolbar of QActions over one or two QTreeWidgets. Each page's Refresh reads a fresh node list,
 * turns it into TQtRow lists keyed by prefixed ids ("R:", "I:", "S:", "D:", "E:") and hands them
 * to SyncTree. It then recomputes every button's state through UpdateToolbar or UpdateToolbars.
 * Button handlers call the feature APIs and usually end with Refresh; key presses, double clicks,
 * context menus and drag-and-drop are routed back into those same actions. The send and receive
 * pages map a tree item back to its node by its row position, so those lookups hold only while the
 * tree matches the node list from the last Refresh.
 */
#include "ui/MainPages.h"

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
#include "core/DateTime.h"
#include "core/IniFile.h"
#include "core/MessageBox.h"
#include "core/PathUtil.h"
#include "core/Timer.h"
#include "core/ViewState.h"
#include "net/NetPcInfo.h"
#include "net/NetworkMode.h"
#include "net/NetworkView.h"
#include "platform/System.h"
#include "receive/ReceiveHandler.h"
#include "send/SendControl.h"
#include "send/SendRoots.h"
#include "send/SendStatus.h"
#include "send/SendXml.h"
#include "share/SharePathInfo.h"
#include "sharedown/ShareDownControl.h"
#include "sharedown/ShareDownInfo.h"
#include "ui/Dialogs.h"
#include "ui/Icons.h"
#include "ui/QtText.h"
#include "ui/SelectRestoreForm.h"
#include "ui/ShareExplorerForm.h"
#include "ui/TreeSync.h"

namespace fs = std::filesystem;

using QtText::Q;
using QtText::U;

namespace {

// Every UpdateToolbar sets its buttons through this, copying both the visibility and the enabled
// flag from the computed state, so a button is only as current as the last toolbar update.
void Apply(QAction* a, const TToolButtonState& s) {
  a->setVisible(s.Visible);
  a->setEnabled(s.Enabled);
}

// Builds a multi-select, whole-row tree whose header labels are the translated captions; count
// must not exceed the captions array. Column 0 stretches, the last column gets 150 px and the ones
// between get 80 px. For example, count 3 gives column 1 80 px and column 2 150 px. Callers may
// override single widths afterwards. The context menu is left to the caller through
// customContextMenuRequested.
QTreeWidget* MakeTree(QWidget* parent, const char* name, const char* const* captions, int count) {
  auto* tree = new QTreeWidget(parent);
  tree->setObjectName(name);
  QStringList labels;
  for (int i = 0; i < count; ++i) labels << Q(Face::tr(captions[i]));
  tree->setHeaderLabels(labels);
  tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tree->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree->setUniformRowHeights(true);
  tree->setIconSize(QSize(16, 16));
  tree->setToolTipDuration(30000);
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  // Stretch goes to the first column only, so the name column takes the spare room instead of the
  // last column.
  tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  tree->header()->setStretchLastSection(false);
  tree->setTextElideMode(Qt::ElideMiddle);  // paths keep their start and their name
  // Starts at 1 because column 0 stretches; with count 1 the loop does nothing.
  for (int i = 1; i < count; ++i) tree->setColumnWidth(i, i == count - 1 ? 150 : 80);
  return tree;
}

// Right-clicking the tree pops up the menu MirrorToolbar returns for this bar; the position
// arrives in viewport coordinates and is mapped to global before the popup.
void BindMenu(QTreeWidget* tree, QToolBar* bar) {
  QMenu* menu = MirrorToolbar(bar, tree);
  QObject::connect(
      tree, &QTreeWidget::customContextMenuRequested, tree,
      [tree, menu](const QPoint& p) { menu->popup(tree->viewport()->mapToGlobal(p)); });
}

// Delete presses the page's remove button and Enter its main button, each
// only when that button works.
class TKeyPresser : public QObject {
 public:
  TKeyPresser(QObject* parent, QAction* remove, QAction* main)
      : QObject(parent), remove_(remove), main_(main) {}
  // Only key presses are examined. Returning true consumes the key so the tree does not act on it
  // too. A disabled or hidden button returns false, which leaves the key to the tree's own
  // handling.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    int key = static_cast<QKeyEvent*>(e)->key();
    QAction* a = key == Qt::Key_Delete                           ? remove_
                 : key == Qt::Key_Return || key == Qt::Key_Enter ? main_
                                                                 : nullptr;
    if (a && a->isEnabled() && a->isVisible()) {
      a->trigger();
      return true;
    }
    return false;
  }

 private:
  QAction *remove_, *main_;
};

// A file opens its containing folder and a folder opens itself; for example ("/a/b.txt", true)
// gives "/a" and ("/a/b", false) gives "/a/b".
std::string FolderToOpen(const std::string& path, bool isFile) {
  return isFile ? fs::path(path).parent_path().string() : path;
}

// Only local-file URLs are kept; any other dropped URL is skipped without notice, and a drop with
// none gives an empty list.
std::vector<std::string> DroppedPaths(const QMimeData* mime) {
  std::vector<std::string> paths;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  return paths;
}

// Counts top-level rows plus their direct children, leaving out deeper rows. For example, two
// roots with 3 and 0 children give 5. The row caches use this count as their size bound.
size_t ItemCount(const std::vector<TQtRow>& rows) {
  size_t n = 0;
  for (const auto& r : rows) n += 1 + r.Children.size();
  return n;
}

// Completed entries carry their formatted send time; incomplete ones carry only the path and an
// empty time cell.
std::vector<TLogRow> SendLogRows(const TSendItemInfo& item, bool completed) {
  std::vector<TLogRow> rows;
  if (completed) {
    for (const auto& l : item.SendCompletedLogList)
      rows.push_back({l.FilePath, LogTimeText(l.SendTime)});
  } else {
    for (const auto& l : item.SendIncompletedLogList) rows.push_back({l.FilePath, ""});
  }
  return rows;
}
}  // namespace

QToolBar* MakeToolBar(QWidget* parent, const char* name) {
  auto* bar = new QToolBar(parent);
  bar->setObjectName(name);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bar->setIconSize(QSize(16, 16));
  return bar;
}

// An empty caption makes the hint the button text, and an empty hint makes the caption the
// tooltip. For example, caption "" with a hint gives the hint as both text and tooltip, which
// makes an icon button with a readable name.
QAction* AddToolAction(QToolBar* bar, const char* name, const char* caption, const char* hint,
                       const char* themeIcon) {
  QString text = Q(Face::tr(caption && *caption ? caption : hint));
  QIcon icon = TMyIcon::ToolIcon(themeIcon);
  auto* a = bar->addAction(icon, text);
  a->setObjectName(name);
  a->setToolTip(Q(Face::tr(hint && *hint ? hint : caption)));
  return a;
}

// ---- sending page

TSendPage::TSendPage(QWidget* parent) : QWidget(parent) {
  // Builds the sending page: the toolbar, the send tree, the computer filter menu and the network
  // menu. It then reads the saved group selection and filter from the ini file and connects every
  // action. The constructor ends by applying the saved filter through SetPcFilter.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  bar_ = MakeToolBar(this, "tbFileSend");
  acts_["resend"] =
      AddToolAction(bar_, "tbtnSendAgain", FACE_NOOP("Face", "重传"), "", "view-refresh");
  acts_["schedule"] =
      AddToolAction(bar_, "tbtnSchedule", FACE_NOOP("Face", "日程安排"), "", "x-office-calendar");
  acts_["sendfile"] =
      AddToolAction(bar_, "tbtnSendFile", FACE_NOOP("Face", "传送文件 ..."), "", "document-send");
  acts_["stop"] =
      AddToolAction(bar_, "tbtnSendStop", FACE_NOOP("Face", "停止"), "", "media-playback-stop");
  acts_["start"] =
      AddToolAction(bar_, "tbtnSendStart", FACE_NOOP("Face", "开始"), "", "media-playback-start");
  bar_->addSeparator();
  // These four buttons pass an empty caption, so AddToolAction uses the hint as both their text
  // and their tooltip.
  acts_["remove"] =
      AddToolAction(bar_, "tbtnSendRemove", "", FACE_NOOP("Face", "删除"), "edit-delete");
  acts_["clear"] =
      AddToolAction(bar_, "tbtnSendClear", "", FACE_NOOP("Face", "清除日志"), "edit-clear");
  acts_["speed"] =
      AddToolAction(bar_, "tbtnSendSpeed", FACE_NOOP("Face", "速度"), "", "preferences-system");
  acts_["open"] =
      AddToolAction(bar_, "tbtnSendOpen", "", FACE_NOOP("Face", "打开文件夹"), "folder-open");
  acts_["log"] =
      AddToolAction(bar_, "tbtnSendLog", "", FACE_NOOP("Face", "日志文件"), "text-x-generic");
  bar_->addSeparator();
  acts_["view"] =
      AddToolAction(bar_, "tbtnSendView", FACE_NOOP("Face", "查看"), "", "view-list-details");
  acts_["network"] =
      AddToolAction(bar_, "tbtnNetwork", FACE_NOOP("Face", "连接方式"), "", "network-workgroup");
  layout->addWidget(bar_);
  tree_ = MakeTree(this, "VstFileSend", kSendCaptions, kSendColumns);
  // Widths for columns 1, 3, 4 and 5 replace the defaults MakeTree set.
  tree_->setColumnWidth(1, 60);
  tree_->setColumnWidth(3, 100);
  tree_->setColumnWidth(4, 100);
  tree_->setColumnWidth(5, 70);
  // Both the tree and its viewport must accept drops. Drag events reach the viewport, whose filter
  // is this page's eventFilter.
  tree_->setAcceptDrops(true);
  tree_->viewport()->setAcceptDrops(true);
  tree_->viewport()->installEventFilter(this);
  tree_->viewport()->setToolTip(Q(Face::tr(kSendEmptyHint)));
  // On the send tree Delete presses remove and Enter presses resend. The filter object is parented
  // to the tree, so it goes away with it.
  tree_->installEventFilter(new TKeyPresser(tree_, acts_["remove"], acts_["resend"]));
  layout->addWidget(tree_);
  BindMenu(tree_, bar_);

  // The computer filter menu of "查看".
  filterMenu_ = new QMenu(this);
  // The action group makes the three filter entries mutually exclusive, so checking one unchecks
  // the others.
  auto* group = new QActionGroup(filterMenu_);
  for (int i = 0; i < 3; ++i) {
    QAction* a = filterMenu_->addAction(Q(Face::tr(kSendPcFilterCaptions[i])));
    a->setCheckable(true);
    a->setObjectName(QString("miPcFilter%1").arg(i));
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, i] {
      // The group entry opens the selection dialog instead of switching at once; the filter
      // becomes the group filter only if that dialog is accepted.
      if (i == pfGroup) {
        ChooseGroupFilter();
      } else {
        SetPcFilter(i);
      }
    });
  }
  filterMenu_->addSeparator();
  statusAction_ = filterMenu_->addAction(Q(Face::tr("网络状态")));
  acts_["view"]->setMenu(filterMenu_);

  // The network menu is the network windows' (it follows the groups and
  // computers known); they put it on this button.
  acts_["network"]->setMenu(new QMenu(this));
  // InstantPopup makes a click on these two buttons open their menu instead of triggering the
  // action.
  for (const char* name : {"view", "network"})
    if (auto* b = qobject_cast<QToolButton*>(bar_->widgetForAction(acts_[name])))
      b->setPopupMode(QToolButton::InstantPopup);

  // The saved group ids are read before any Refresh can use them. Reading stops at 10000 entries
  // whatever the stored count says, and a missing entry reads as an empty id.
  TMyIniFile ini(MyIniFile::getIniFilePath());
  int count = ini.ReadInteger("frmSendPcFilter", "vstGroupPc.Count", 0);
  for (int i = 0; i < count && i < 10000; ++i)
    groupIds_.push_back(ini.ReadString("frmSendPcFilter", "vstGroupPc." + std::to_string(i), ""));

  connect(acts_["resend"], &QAction::triggered, this, [this] { Resend(); });
  connect(acts_["schedule"], &QAction::triggered, this, [this] { Schedule(); });
  connect(acts_["sendfile"], &QAction::triggered, this, [this] { SendFiles({}); });
  connect(acts_["stop"], &QAction::triggered, this, [this] {
    // The button is disabled at once so a second click cannot repeat the call before the next
    // toolbar update recomputes it.
    acts_["stop"]->setEnabled(false);
    SendItemUserApi::StopAll();
  });
  connect(acts_["start"], &QAction::triggered, this, [this] {
    // The start button hides itself immediately; its visibility is recomputed from the run state
    // on the next toolbar update.
    acts_["start"]->setVisible(false);
    SendItemUserApi::StartAll();
  });
  connect(acts_["remove"], &QAction::triggered, this, [this] { Remove(); });
  // Asks for confirmation, removes the finished items, disables the button and refreshes so the
  // tree drops the cleared rows.
  connect(acts_["clear"], &QAction::triggered, this, [this] {
    if (!MyMessageBox::ShowClearComfirm()) return;
    SendItemUserApi::ClearCompleted();
    acts_["clear"]->setEnabled(false);
    Refresh();
  });
  connect(acts_["speed"], &QAction::triggered, this, [this] {
    // Reads the current limit and lets the dialog edit a copy. The limit is written back only if
    // the dialog returns true and the result differs from the value read.
    TSpeedLimit limit{SendSpeedInfoReadUtil::getIsLimit(), SendSpeedInfoReadUtil::getLimitType(),
                      SendSpeedInfoReadUtil::getLimitValue()};
    TSpeedLimit before = limit;
    TfrmSpeedLimit dialog(Q(Face::tr("传输速度")), Q(Face::tr("限制在:  ")), this);
    if (dialog.ResetLimit(limit) && !(limit == before))
      SendFileSpeedApi::SetLimit(limit.IsLimit, limit.Type, limit.Value);
  });
  connect(acts_["open"], &QAction::triggered, this, [this] {
    // Only the first selected row is used. A root row always opens its ItemID as a folder, because
    // IsRoot forces isFile to false. A child that is a file opens its parent folder.
    auto sel = Selection();
    if (sel.empty()) return;
    const auto& d = sel.front().Data;
    platform::ShellOpen(FolderToOpen(d.ItemID, !sel.front().IsRoot && d.IsFile));
  });
  connect(acts_["log"], &QAction::triggered, this, [this] { ShowLog(); });
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateToolbar(); });
  // Expanding or collapsing triggers a refresh because a root row's text depends on whether it is
  // collapsed; see the collapsed flag passed to SendCellText.
  connect(tree_, &QTreeWidget::itemExpanded, this, [this] { Refresh(); });
  connect(tree_, &QTreeWidget::itemCollapsed, this, [this] { Refresh(); });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    // Double-clicking any child row resends when resend is allowed. A root without children opens
    // the send dialog instead, and a root with children gets no extra action here.
    if (item->parent()) {
      if (acts_["resend"]->isEnabled()) acts_["resend"]->trigger();
    } else if (item->childCount() == 0 && acts_["sendfile"]->isEnabled()) {
      acts_["sendfile"]->trigger();
    }
  });
  // The saved filter is validated before use, and SetPcFilter validates it again.
  SetPcFilter(ValidSendPcFilter(ini.ReadInteger("frmMainForm", "PmSendPc", 0)));
}

// Clamps the filter to a valid value, checks only the matching menu entry and makes it the default
// action. The rows are refreshed only while the page is visible; a hidden page keeps its old rows
// until its next Refresh.
void TSendPage::SetPcFilter(int filter) {
  filter_ = ValidSendPcFilter(filter);
  for (int i = 0; i < 3; ++i)
    if (auto* a = filterMenu_->findChild<QAction*>(QString("miPcFilter%1").arg(i))) {
      a->setChecked(i == filter_);
      if (i == filter_) filterMenu_->setDefaultAction(a);
    }
  if (isVisible()) Refresh();
}

// Runs a modal dialog that lists every network root from roots_ as it stood at the last Refresh,
// each with a checkbox ticked if its id is already in groupIds_. Each row keeps the root id in
// UserRole and the online flag in UserRole + 1. On OK the ticked ids replace groupIds_, are
// written to the ini file and the group filter is applied. On cancel nothing is stored.
void TSendPage::ChooseGroupFilter() {
  QDialog dialog(this);
  dialog.setObjectName("frmSendPcFilter");
  dialog.setWindowTitle(Q(Face::tr("选择主窗口显示的文件夹")));
  dialog.resize(460, 320);
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QTreeWidget(&dialog);
  list->setObjectName("vstGroupPc");
  list->setHeaderLabels({Q(Face::tr("PC 名称")), Q(Face::tr("目录"))});
  list->setRootIsDecorated(false);
  for (const auto& r : roots_) {
    // Only network roots can be picked; the local root is always shown regardless of the filter,
    // as Refresh shows.
    if (r.Data.NodeType != "NetworkRoot") continue;
    auto* item = new QTreeWidgetItem(list);
    item->setData(0, Qt::UserRole, Q(r.Data.ItemID));
    item->setData(0, Qt::UserRole + 1, r.Data.IsOnline);
    item->setText(0, Q(r.Data.MainName));
    item->setText(1, Q(SplitNetworkRootId(r.Data.ItemID).RootPath));
    item->setIcon(0, TMyIcon::RowPicture(r.Data.MainIcon));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    bool ticked = std::find(groupIds_.begin(), groupIds_.end(), r.Data.ItemID) != groupIds_.end();
    item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
  }
  layout->addWidget(list);
  auto* row = new QHBoxLayout;
  auto tick = [list](int mode) {  // 0 online, 1 all, 2 none
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      auto* item = list->topLevelItem(i);
      // Mode 0 ticks only rows whose stored online flag is true, mode 1 ticks every row, and mode
      // 2 clears all of them.
      bool on = mode == 1 || (mode == 0 && item->data(0, Qt::UserRole + 1).toBool());
      item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
  };
  const char* captions[] = {FACE_NOOP("Face", "全选在线 PC"), FACE_NOOP("Face", "全选 PC"),
                            FACE_NOOP("Face", "取消全选")};
  for (int m = 0; m < 3; ++m) {
    auto* b = new QPushButton(Q(Face::tr(captions[m])), &dialog);
    // The lambda captures by value, so each button keeps its own copy of m and of the tick lambda
    // after the loop moves on.
    connect(b, &QPushButton::clicked, &dialog, [=] { tick(m); });
    row->addWidget(b);
  }
  row->addStretch();
  auto* buttons = new QDialogButtonBox(&dialog);
  buttons->addButton(Q(Face::tr("确定")), QDialogButtonBox::AcceptRole)->setObjectName("btnOK");
  buttons->addButton(Q(Face::tr("取消")), QDialogButtonBox::RejectRole)->setObjectName("btnCancel");
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  row->addWidget(buttons);
  layout->addLayout(row);
  if (dialog.exec() != QDialog::Accepted) {
    // Triggering the group entry already moved the action group's check mark onto it. Reapplying
    // the current filter puts the mark back on the filter that is actually in force.
    SetPcFilter(filter_);  // the menu marks the filter that still holds
    return;
  }
  groupIds_.clear();
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->checkState(0) == Qt::Checked)
      groupIds_.push_back(list->topLevelItem(i)->data(0, Qt::UserRole).toString().toStdString());
  TMyIniFile ini(MyIniFile::getIniFilePath());
  // The count is written first and the ids follow. Entries left past a smaller new count stay in
  // the file, but the constructor reads only up to the count.
  ini.WriteInteger("frmSendPcFilter", "vstGroupPc.Count", static_cast<int>(groupIds_.size()));
  for (size_t i = 0; i < groupIds_.size(); ++i)
    ini.WriteString("frmSendPcFilter", "vstGroupPc." + std::to_string(i), groupIds_[i]);
  ini.Save();
  SetPcFilter(pfGroup);
}

void TSendPage::InsertAboveTree(QWidget* widget) {
  // Index 1 places the widget between the toolbar (index 0) and the tree. This relies on the
  // page's layout being the QVBoxLayout made in the constructor.
  static_cast<QVBoxLayout*>(layout())->insertWidget(1, widget);
}

// Rebuilds roots_ from ReadSendTree at the current time, then builds one row per root, per item
// and per item's error entries. Each root row reads whether its current tree item is collapsed
// before its text is made. Roots the filter rejects are marked Hidden rather than left out, except
// the local root, which always shows. Item rows without error children are reused from rowCache_
// when their stamp is unchanged.
void TSendPage::Refresh() {
  TDateTime now = DateTimeUtil::Now();
  roots_ = ReadSendTree(now);
  std::vector<TQtRow> rows;
  for (const auto& root : roots_) {
    TQtRow r;
    r.Key = Q("R:" + root.Data.ItemID);
    QTreeWidgetItem* existing = FindChildByKey(tree_->invisibleRootItem(), r.Key);
    bool collapsed = existing && !existing->isExpanded();
    for (int c = 0; c < kSendColumns; ++c) r.Cells << Q(SendCellText(root, c, collapsed));
    if (!root.Data.DesName.empty()) r.Cells[0] += "  " + Q(root.Data.DesName);
    r.Icon = TMyIcon::RowPicture(root.Data.MainIcon);
    r.StatusIcon = TMyIcon::ForName(SendStatusIcon(root.Data));
    r.StatusColumn = 6;
    // Offline network roots are drawn dim and not bold; every other root is bold.
    r.Bold = !(root.Data.NodeType == "NetworkRoot" && !root.Data.IsOnline);
    r.Dim = !r.Bold;
    r.Hidden = !SendRootVisible(root.Data, filter_, groupIds_) && root.Data.NodeType != "LocalRoot";
    for (const auto& item : root.Children) {
      const TFileSendData& d = item.Data;
      QString key = Q("I:" + d.ItemID);
      // The stamp collects every field the item row can show, so any change to them forces the row
      // to be rebuilt. LastSendTime is taken as days and cut to whole seconds; for example, 0.5
      // days gives 43200, so changes under a second do not count.
      TRowStamp stamp;
      stamp << root.Data.ItemID << root.Data.MainName << root.Data.DesName << d.IsFile
            << d.IsCompleted << d.IsSending << d.IsReceiveCancel << d.IsDesBusy << d.IsExist
            << d.FileCount << d.ItemSize << d.CompletedSize << d.Speed << d.AnalyizeCount
            << d.NodeStatus << d.ScheduleType << d.ScheduleValue1 << d.ScheduleValue2
            << static_cast<int64_t>(d.LastSendTime.Value * 86400.0) << d.NextSendTimeStr
            << d.IncludeFilterStr << d.ExcludeFilterStr << d.SavePath;
      // An unchanged row without error rows is taken from the last refresh.
      QString cacheKey = Q(root.Data.ItemID) + "\n" + key;
      auto cached = rowCache_.find(cacheKey);
      // Only rows without error children are reused, since error rows are not covered by the
      // stamp.
      if (item.Children.empty() && cached != rowCache_.end() && cached->Stamp == stamp.Value()) {
        r.Children.push_back(*cached);
        continue;
      }
      TQtRow i;
      i.Key = key;
      // An item with error rows gets no Stamp, and the check before the cache insert keeps such
      // rows out of the cache.
      if (item.Children.empty()) i.Stamp = stamp.Value();
      for (int c = 0; c < kSendColumns; ++c) i.Cells << Q(SendCellText(item, c, false));
      i.Icon = TMyIcon::ForName(SendMainIcon(item.Data));
      i.StatusIcon = TMyIcon::ForName(SendStatusIcon(item.Data));
      i.StatusColumn = 6;
      i.Hint = Q(SendHintText(item.Data, root.Data));
      int n = 0;
      for (const auto& error : item.Children) {
        TQtRow e;
        // The running number keeps keys unique when two error entries share an ItemID.
        e.Key = Q("E:" + error.Data.ItemID + "#" + std::to_string(n++));
        for (int c = 0; c < kSendColumns; ++c) e.Cells << Q(SendCellText(error, c, false));
        e.Icon = TMyIcon::getIconByFileExt(error.Data.MainName);
        e.StatusIcon = TMyIcon::ForName(SendStatusIcon(error.Data));
        e.StatusColumn = 6;
        i.Children.push_back(std::move(e));
      }
      if (i.Stamp) rowCache_.insert(cacheKey, i);
      r.Children.push_back(std::move(i));
    }
    rows.push_back(std::move(r));
  }
  // When the cache grows past twice the current row count plus 64, it is emptied, which also drops
  // entries for items that are gone. For example, 10 counted rows allow 84 cached entries.
  if (rowCache_.size() > 2 * static_cast<qsizetype>(ItemCount(rows)) + 64) rowCache_.clear();
  SyncTree(tree_, rows);
  UpdateToolbar();
}

// Collects the item's ancestors root-first, then walks down roots_ using each item's index at its
// level. If any index falls outside the node list it returns nullptr. This only holds while the
// tree's rows stand in the same order as roots_ and their Children.
const TSendNode* TSendPage::FindNode(QTreeWidgetItem* item) const {
  std::vector<QTreeWidgetItem*> chain;
  for (auto* i = item; i; i = i->parent()) chain.insert(chain.begin(), i);
  const std::vector<TSendNode>* level = &roots_;
  const TSendNode* found = nullptr;
  for (auto* i : chain) {
    int index = i->parent() ? i->parent()->indexOfChild(i) : tree_->indexOfTopLevelItem(i);
    if (index < 0 || index >= static_cast<int>(level->size())) return nullptr;
    found = &(*level)[index];
    level = &found->Children;
  }
  return found;
}

// Copies each selected node's data, so the result stays valid after a later Refresh replaces
// roots_. It also records whether the row is top-level and the id of its root row.
std::vector<TSendPage::TSel> TSendPage::Selection() {
  std::vector<TSel> out;
  for (auto* item : SelectedInOrder(tree_)) {
    const TSendNode* n = FindNode(item);
    if (!n) continue;
    TSel s;
    s.Data = n->Data;
    s.IsRoot = item->parent() == nullptr;
    QTreeWidgetItem* top = item;
    while (top->parent()) top = top->parent();
    if (const TSendNode* r = FindNode(top)) s.RootId = r->Data.ItemID;
    out.push_back(std::move(s));
  }
  return out;
}

// Describes each selected row for SendToolbarState: its node, its parent node and whether the
// parent is selected too. These are pointers into roots_, valid only until the next Refresh.
// Send-file is allowed when the main view allows it or any root exists. HasFinished becomes true
// once any item is completed or was cancelled by the receiver.
void TSendPage::UpdateToolbar() {
  std::vector<TSendSelected> selected;
  auto items = SelectedInOrder(tree_);
  for (auto* item : items) {
    const TSendNode* n = FindNode(item);
    if (!n) continue;
    const TSendNode* p = item->parent() ? FindNode(item->parent()) : nullptr;
    selected.push_back(
        {&n->Data, p ? &p->Data : nullptr, item->parent() && item->parent()->isSelected()});
  }
  TSendPageFlags flags;
  flags.SendFileEnabled = MainView().SendFileButtonEnabled || !roots_.empty();
  auto run = SendItemUserApi::ReadRunState();
  flags.WorkerRunning = run.IsSending;
  flags.SendingPaused = run.IsPaused;
  for (const auto& r : roots_)
    for (const auto& i : r.Children)
      if (i.Data.IsCompleted || i.Data.IsReceiveCancel) flags.HasFinished = true;
  flags.NetworkMenuEnabled = NetworkView().NetworkButtonEnabled;
  TSendToolbar t = SendToolbarState(selected, flags);
  Apply(acts_["resend"], t.Resend);
  Apply(acts_["schedule"], t.Schedule);
  Apply(acts_["sendfile"], t.SendFile);
  Apply(acts_["stop"], t.Stop);
  Apply(acts_["start"], t.Start);
  Apply(acts_["remove"], t.Remove);
  Apply(acts_["clear"], t.Clear);
  Apply(acts_["speed"], t.Speed);
  Apply(acts_["open"], t.OpenFolder);
  Apply(acts_["log"], t.Log);
  Apply(acts_["view"], t.View);
  Apply(acts_["network"], t.Network);
  // The send-file caption comes from the computed state and is translated here; the network
  // caption comes from the network view state.
  acts_["sendfile"]->setText(Q(Face::tr(t.SendFileCaption.c_str())));
  acts_["network"]->setText(
      Q(Face::tr(NetworkView().NetworkButtonCaption.c_str())));  // the default is untranslated
  acts_["speed"]->setToolTip(
      Q(SpeedLimitHint({SendSpeedInfoReadUtil::getIsLimit(), SendSpeedInfoReadUtil::getLimitValue(),
                        SendSpeedInfoReadUtil::getLimitType()})));
}

// Resends every selected row. A selected root resends each of its children, so a child whose
// parent is also selected is skipped to avoid sending it twice. Local roots use
// SendSelectLocalItem and network roots queue through WaitingSendSelectNetworkItem. Error rows and
// rows without a parent node are ignored.
void TSendPage::Resend() {
  auto items = SelectedInOrder(tree_);
  for (auto* item : items) {
    if (item->parent() && item->parent()->isSelected()) continue;
    const TSendNode* n = FindNode(item);
    if (!n) continue;
    const auto& d = n->Data;
    if (d.NodeType == "LocalRoot" || d.NodeType == "NetworkRoot") {
      for (const auto& child : n->Children) {
        if (d.NodeType == "LocalRoot") {
          SendItemUserApi::SendSelectLocalItem(d.ItemID, child.Data.ItemID);
        } else {
          SendItemUserApi::WaitingSendSelectNetworkItem(d.ItemID, child.Data.ItemID);
        }
      }
      continue;
    }
    const TSendNode* root = item->parent() ? FindNode(item->parent()) : nullptr;
    if (!root || d.NodeType == "ErrorItem") continue;
    if (d.NodeType == "LocalItem") {
      SendItemUserApi::SendSelectLocalItem(root->Data.ItemID, d.ItemID);
    } else {
      SendItemUserApi::WaitingSendSelectNetworkItem(root->Data.ItemID, d.ItemID);
    }
  }
  acts_["resend"]->setEnabled(false);
  Refresh();
}

// Works only on the first selected row, and only if it is an item directly under a root (it has a
// parent but no grandparent). Cancelling the dialog or leaving the schedule unchanged stores
// nothing.
void TSendPage::Schedule() {
  auto items = SelectedInOrder(tree_);
  if (items.empty() || !items.front()->parent() || items.front()->parent()->parent()) return;
  const TSendNode* n = FindNode(items.front());
  const TSendNode* root = FindNode(items.front()->parent());
  if (!n || !root) return;
  TSchedule s{n->Data.ScheduleType, n->Data.ScheduleValue1, n->Data.ScheduleValue2};
  TSchedule before = s;
  TfrmJobSetting dialog(this);
  if (!dialog.ShowSchedule(n->Data.ItemID, s) || s == before) return;
  SendItemUserApi::SetSchedule(root->Data.ItemID, n->Data.ItemID, s.Type, s.Value1, s.Value2);
  // After a new schedule is stored, the timer handler is asked to check "AutoSend" at once, but
  // only if it exists.
  if (auto* timers = MyTimerHandler.load()) timers->NowCheck("AutoSend");
  Refresh();
}

// Reads its own fresh tree instead of roots_, so the send dialog sees the current destinations. A
// network root shows its computer name and the root path from its id. Any other root shows the
// translated local name with its ItemID as the folder.
std::vector<TSendDesRow> TSendPage::DestinationRows() {
  std::vector<TSendDesRow> rows;
  std::vector<TSendNode> roots = ReadSendTree(DateTimeUtil::Now());
  for (const auto& r : roots) {
    TSendDesRow row;
    row.ID = r.Data.ItemID;
    row.IsOnline = r.Data.IsOnline;
    row.AvailableSpace = r.Data.AvailableSpace;
    if (r.Data.NodeType == "NetworkRoot") {
      row.Name = r.Data.MainName;
      row.Folder = SplitNetworkRootId(r.Data.ItemID).RootPath;
    } else {
      row.Name = Face::tr("我的电脑");
      row.Folder = r.Data.ItemID;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

TfrmSelectSendItem* TSendPage::SendDialog() {
  // The dialog is made once, parented to the page and reused for every later send.
  if (!sendDialog_) sendDialog_ = new TfrmSelectSendItem(this);
  return sendDialog_;
}

// Selected root rows become the preselected destinations. On OK every chosen source is added to
// every chosen destination; for example, 2 destinations and 3 sources try 6 additions. A
// destination in the local list uses AddLocalItem and gets a schedule only when its type is
// non-zero. Network destinations receive the schedule when they are added. Filters are set only on
// additions that succeeded, but both histories record every chosen source and destination.
void TSendPage::SendFiles(const std::vector<std::string>& sources) {
  std::vector<std::string> des;
  for (const auto& s : Selection())
    if (s.IsRoot) des.push_back(s.Data.ItemID);
  TfrmSelectSendItem* dialog = SendDialog();
  if (!dialog->ShowAddItem(sources, des, DestinationRows())) return;
  auto chosenSources = dialog->getSourcePathList();
  auto chosenDes = dialog->getNetworkDesList();
  TSchedule s = dialog->getSchedule();
  auto include = dialog->IncludeFilters(), exclude = dialog->ExcludeFilters();
  auto localList = SendRootItemInfoReadUtil::ReadLocaDesList();
  for (const auto& d : chosenDes) {
    bool local = std::find(localList.begin(), localList.end(), d) != localList.end();
    for (const auto& src : chosenSources) {
      bool added = local ? SendItemUserApi::AddLocalItem(d, src)
                         : SendItemUserApi::AddNetworkItem(d, src, s.Type, s.Value1, s.Value2);
      if (!added) continue;
      if (local && s.Type != 0) SendItemUserApi::SetSchedule(d, src, s.Type, s.Value1, s.Value2);
      SendItemUserApi::SetIncludeFilterList(d, src, include);
      SendItemUserApi::SetExcludeFilterList(d, src, exclude);
    }
  }
  SendHistoryApi::AddFileHistory(chosenSources);
  SendHistoryApi::AddDesHistory(chosenDes);
  Refresh();
}

// After one confirmation, each selected row is handled by its node type. Roots go through the root
// API. Local items are removed, network items go through StopNetworkItem, and error rows are
// ignored.
void TSendPage::Remove() {
  if (!MyMessageBox::ShowRemoveComfirm()) return;
  for (auto* item : SelectedInOrder(tree_)) {
    const TSendNode* n = FindNode(item);
    if (!n) continue;
    const auto& d = n->Data;
    const TSendNode* root = item->parent() ? FindNode(item->parent()) : nullptr;
    if (d.NodeType == "LocalRoot") {
      SendRootItemUserApi::RemoveLocalItem(d.ItemID);
    } else if (d.NodeType == "NetworkRoot") {
      SendRootItemUserApi::RemoveNetworkItem(d.ItemID);
    } else if (d.NodeType == "LocalItem" && root) {
      SendItemUserApi::RemoveLocalItem(root->Data.ItemID, d.ItemID);
    } else if (d.NodeType == "NetworkItem" && root) {
      SendItemUserApi::StopNetworkItem(root->Data.ItemID, d.ItemID);
    }
  }
  Refresh();
}

void TSendPage::ShowLog() {
  auto items = SelectedInOrder(tree_);
  // Uses the first selected row, which must have a parent; its parent node supplies the root id
  // for ReadItem. The log window is made once and reused.
  if (items.empty() || !items.front()->parent()) return;
  const TSendNode* n = FindNode(items.front());
  const TSendNode* root = FindNode(items.front()->parent());
  if (!n || !root) return;
  auto item = SendItemInfoReadUtil::ReadItem(root->Data.ItemID, n->Data.ItemID);
  if (!item) return;
  if (!log_) log_ = new TfrmTransLog(this);
  log_->ShowLog(n->Data.ItemID, SendLogRows(*item, true), SendLogRows(*item, false));
}

// Refreshes first so roots_ matches the tree before SendDropDestination reads the node remembered
// during the drag. With no destination the send dialog opens with the dropped paths as sources.
// Otherwise each path is added straight to that destination with no schedule or filters.
void TSendPage::DropPaths(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  Refresh();
  std::string des = SendDropDestination(roots_, dragRoot_, dragOnNode_ ? &dragNode_ : nullptr);
  if (des.empty()) {
    SendFiles(paths);
    return;
  }
  auto localList = SendRootItemInfoReadUtil::ReadLocaDesList();
  bool local = std::find(localList.begin(), localList.end(), des) != localList.end();
  for (const auto& p : paths) {
    if (local) {
      SendItemUserApi::AddLocalItem(des, p);
    } else {
      SendItemUserApi::AddNetworkItem(des, p);
    }
  }
  SendHistoryApi::AddFileHistory(paths);
  SendHistoryApi::AddDesHistory({des});
  Refresh();
}

bool TSendPage::eventFilter(QObject* watched, QEvent* event) {
  // Only the tree's viewport is handled here; every other watched object goes to the base filter.
  if (watched == tree_->viewport()) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* drag = static_cast<QDropEvent*>(event);
      // Drags without URLs are not accepted, so nothing but files can be dropped.
      if (!drag->mimeData()->hasUrls()) return false;
      drag->acceptProposedAction();
      // Remember what lies under the last point the files were dragged over.
      QTreeWidgetItem* item = tree_->itemAt(drag->position().toPoint());
      // The remembered target is reset on every move, so dragging over empty space leaves no
      // destination from an earlier row.
      dragOnNode_ = false;
      dragRoot_.clear();
      if (const TSendNode* n = item ? FindNode(item) : nullptr) {
        dragOnNode_ = true;
        dragNode_ = n->Data;
        QTreeWidgetItem* top = item;
        while (top->parent()) top = top->parent();
        if (const TSendNode* r = FindNode(top)) dragRoot_ = r->Data.ItemID;
      }
      return true;
    }
    if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      drop->acceptProposedAction();
      // The paths are copied out while the event's mime data still exists. DropPaths, which may
      // open a modal dialog, runs from the event loop after this drop event has returned.
      auto paths = DroppedPaths(drop->mimeData());
      QMetaObject::invokeMethod(
          this, [this, paths] { DropPaths(paths); }, Qt::QueuedConnection);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- receiving page

TReceivePage::TReceivePage(QWidget* parent) : QWidget(parent) {
  // Builds the receiving page: the toolbar, the receive tree and its handlers. On this tree Delete
  // presses remove and Enter presses open.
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
    // With a selection, the first selected row's folder is opened. Without one, the first root is
    // used: if it has no items its own folder opens. Otherwise the last item's new mark is cleared
    // and that item's folder opens.
    auto items = SelectedInOrder(tree_);
    if (!items.empty()) {
      if (const TReceiveNode* n = FindNode(items.front()))
        platform::ShellOpen(FolderToOpen(n->Data.SavePath, n->Data.IsFile));
      return;
    }
    if (roots_.empty()) return;
    const auto& root = roots_.front();
    if (root.Children.empty()) {
      platform::ShellOpen(root.Data.ItemID);
      return;
    }
    const auto& last = root.Children.back().Data;
    marks_.Clear({root.Data.ItemID, last.ItemID, last.OwnerID});
    platform::ShellOpen(FolderToOpen(last.SavePath, last.IsFile));
  });
  connect(acts_["run"], &QAction::triggered, this, [this] {
    auto items = SelectedInOrder(tree_);
    if (items.empty()) return;
    // Opens the saved path itself rather than its folder, so a file is handed to the shell to run.
    if (const TReceiveNode* n = FindNode(items.front())) platform::ShellOpen(n->Data.SavePath);
  });
  connect(acts_["remove"], &QAction::triggered, this, [this] { Remove(); });
  connect(acts_["clear"], &QAction::triggered, this, [this] {
    if (!MyMessageBox::ShowClearComfirm()) return;
    // Removes every completed or cancelled item under every root after one confirmation, then
    // refreshes to drop the rows.
    for (const auto& r : roots_)
      for (const auto& i : r.Children)
        if (i.Data.IsCompleted || i.Data.IsCancel)
          ReceiveItemAppApi::RemoveItem(r.Data.ItemID, i.Data.ItemID, i.Data.OwnerID);
    acts_["clear"]->setEnabled(false);
    Refresh();
  });
  connect(acts_["add"], &QAction::triggered, this, [this] {
    QString dir = QFileDialog::getExistingDirectory(this, Q(Face::tr("增加一个文件夹去接收文件")));
    // An empty result means the folder dialog was cancelled. The folder is added only if
    // CheckLocalPath accepts it as a receive folder.
    if (dir.isEmpty() ||
        !CheckLocalPath(dir.toStdString(), MyFilePath::TLocalPathUse::ReceiveFolder))
      return;
    ReceiveRootItemUserApi::AddItem(dir.toStdString());
    Refresh();
  });
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateToolbar(); });
  connect(tree_, &QTreeWidget::itemExpanded, this, [this] { Refresh(); });
  connect(tree_, &QTreeWidget::itemCollapsed, this, [this] { Refresh(); });
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    std::string rootId;
    const TReceiveNode* n = item ? FindNode(item, &rootId) : nullptr;
    // Focusing an item still marked new clears its mark under its root and refreshes, so the row
    // loses the new picture. Roots and unmarked items cause no refresh.
    if (n && !n->Data.IsRoot && n->Data.IsNewReceive) {
      marks_.Clear({rootId, n->Data.ItemID, n->Data.OwnerID});
      Refresh();
    }
  });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] {
    // Double-click runs the file when run is allowed and otherwise opens the folder.
    QAction* a = acts_["run"]->isEnabled() ? acts_["run"] : acts_["open"];
    a->trigger();
  });
}

// Handles two levels only: a root row, or an item row whose parent is a root. The root is chosen
// by top-level index and the item by child index. rootId is filled as soon as the root is found,
// even if the child index turns out invalid. Any index outside roots_ gives nullptr.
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

// Rebuilds roots_ from ReadReceiveTree and reapplies the page's own marks before building rows.
// Each root row shows its status and has the root's MainName appended. Every item row is cached by
// its stamp, since receive items have no error rows beneath them.
void TReceivePage::Refresh() {
  roots_ = ReadReceiveTree();
  marks_.Apply(roots_);
  std::vector<TQtRow> rows;
  for (const auto& root : roots_) {
    TQtRow r;
    r.Key = Q("R:" + root.Data.ItemID);
    QTreeWidgetItem* existing = FindChildByKey(tree_->invisibleRootItem(), r.Key);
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
      stamp << d.OwnerName << d.IsFile << d.IsCompleted << d.IsCancel << d.IsOnline << d.SavePath
            << d.FileCount << d.ItemSize << d.Percentage << d.Speed << d.IsNewReceive
            << static_cast<int64_t>(d.ReceiveTime.Value * 86400.0) << d.NodeStatus;
      // The key holds both the owner id and the item id, so two owners' items with the same ItemID
      // stay separate rows.
      QString key = Q("I:" + d.OwnerID + "|" + d.ItemID);
      // An unchanged row is taken from the last refresh as it was.
      QString cacheKey = Q(root.Data.ItemID) + "\n" + key;
      auto cached = rowCache_.find(cacheKey);
      if (cached != rowCache_.end() && cached->Stamp == stamp.Value()) {
        r.Children.push_back(*cached);
        continue;
      }
      TQtRow i;
      i.Key = key;
      i.Stamp = stamp.Value();
      for (int c = 0; c < kReceiveColumns; ++c) i.Cells << Q(ReceiveCellText(item, c, false));
      // A newly received item shows the new-mark picture instead of its own icon until the mark is
      // cleared.
      i.Icon =
          d.IsNewReceive ? TMyIcon::RowPicture(rpNewMark) : TMyIcon::ForName(ReceiveMainIcon(d));
      i.StatusIcon = TMyIcon::ForName(ReceiveStatusIcon(d));
      i.StatusColumn = 6;
      i.Hint = Q(ReceiveHintText(d));
      rowCache_.insert(cacheKey, i);
      r.Children.push_back(std::move(i));
    }
    rows.push_back(std::move(r));
  }
  if (rowCache_.size() > 2 * static_cast<qsizetype>(ItemCount(rows)) + 64) rowCache_.clear();
  SyncTree(tree_, rows);
  UpdateToolbar();
}

void TReceivePage::UpdateToolbar() {
  auto items = SelectedInOrder(tree_);
  // The toolbar depends only on the first selected row and on whether any root holds a finished
  // item.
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
  for (auto* item : SelectedInOrder(tree_)) {
    std::string rootId;
    const TReceiveNode* n = FindNode(item, &rootId);
    if (!n) continue;
    // A root is removed through the root API. An item is removed on its own only when its root row
    // is not also selected.
    if (n->Data.IsRoot) {
      ReceiveRootItemUserApi::RemoveItem(n->Data.ItemID);
    } else if (!item->parent()->isSelected()) {
      ReceiveItemAppApi::RemoveItem(rootId, n->Data.ItemID, n->Data.OwnerID);
    }
  }
  Refresh();
}

void TReceivePage::DropPaths(const std::vector<std::string>& paths) {
  // ReceiveDropFolders decides which dropped paths become receive folders; each one is added as a
  // root before the tree is refreshed.
  for (const auto& folder : ReceiveDropFolders(paths)) ReceiveRootItemUserApi::AddItem(folder);
  Refresh();
}

// ---- sharing page

TSharePage::TSharePage(QWidget* parent) : QWidget(parent) {
  // Builds the sharing page. A vertical splitter holds the share tree, with a placeholder label,
  // above a downloads panel with its own title row, toolbar and tree. Every button and tree signal
  // is connected here. The downloads panel starts hidden and is shown by Refresh once downloads
  // exist.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  shareBar_ = MakeToolBar(this, "tbShareShow");
  acts_["down"] = AddToolAction(shareBar_, "tbtnShareShowDown",
                                FACE_NOOP("Face", "下载共享文件 ..."), "", "document-save");
  acts_["explore"] = AddToolAction(shareBar_, "tbtnShareShowExplorer", FACE_NOOP("Face", "浏览"),
                                   FACE_NOOP("Face", "浏览共享文件夹"), "system-search");
  acts_["history"] = AddToolAction(shareBar_, "tbtnShareShowHistory", "",
                                   FACE_NOOP("Face", "浏览历史"), "document-open-recent");
  historyMenu_ = new QMenu(this);
  historyMenu_->setObjectName("pmExplorerHistory");
  acts_["history"]->setMenu(historyMenu_);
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
  // The share tree has a single column, so MakeTree's width loop sets nothing for it.
  shareTree_ = MakeTree(upper, "vstShareShow", kShareCaptions, 1);
  shareTree_->setAcceptDrops(false);
  ul->addWidget(shareTree_);
  nothingPanel_ = new QLabel(Q(Face::tr("没有可下载的文件或文件夹")), upper);
  nothingPanel_->setObjectName("plNoShareShow");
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
                                  "Download Again", "view-refresh");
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
  // On the download tree Delete presses dremove and Enter presses dopen; the share tree below gets
  // remove and down the same way.
  downTree_->installEventFilter(new TKeyPresser(downTree_, acts_["dremove"], acts_["dopen"]));
  dl->addWidget(downTree_);
  splitter_->addWidget(downPanel_);
  splitter_->setStretchFactor(0, 3);
  // The splitter divides its height 3 to 2 between the shares and the downloads panel.
  splitter_->setStretchFactor(1, 2);
  layout->addWidget(splitter_);
  downPanel_->hide();  // until the first download
  BindMenu(shareTree_, shareBar_);
  BindMenu(downTree_, downBar_);
  shareTree_->installEventFilter(new TKeyPresser(shareTree_, acts_["remove"], acts_["down"]));

  connect(hideButton_, &QPushButton::clicked, this, [this] {
    // Collapsing saves the panel's height and hides its toolbar and tree, then shrinks the panel
    // to the hide button's height. Expanding restores the saved height and gives the rest to the
    // upper part, never less than 50 px. For example, sizes 300 and 200 with a 24 px button become
    // 500 and 24; expanding then gives 324 and 200.
    downCollapsed_ = !downCollapsed_;
    QList<int> sizes = splitter_->sizes();
    if (downCollapsed_) {
      // value(1, downHeight_) keeps the previous saved height if the splitter reports no second
      // size.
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
  connect(acts_["down"], &QAction::triggered, this, [this] { Download(); });
  connect(acts_["explore"], &QAction::triggered, this, [this] { Explore(); });
  // A direct click on the history button also opens its menu at the cursor; the menu rebuilds
  // itself each time it is about to show.
  connect(acts_["history"], &QAction::triggered, this,
          [this] { historyMenu_->exec(QCursor::pos()); });
  connect(acts_["collapse"], &QAction::triggered, shareTree_, &QTreeWidget::collapseAll);
  connect(acts_["expand"], &QAction::triggered, shareTree_, &QTreeWidget::expandAll);
  connect(acts_["remove"], &QAction::triggered, this, [this] {
    if (!MyMessageBox::ShowRemoveComfirm()) return;
    // Only shares under the local computer's root can be removed. The share id is the row key with
    // its "S:" prefix cut off. The tree is not refreshed here.
    for (auto* item : SelectedInOrder(shareTree_))
      if (item->parent() && RowKey(item->parent()) == Q(std::string("R:") + kMyComputer))
        MySharePathApi::RemoveNetworkItem(RowKey(item).mid(2).toStdString());
  });
  connect(acts_["manage"], &QAction::triggered, this, [this] { ManageShares(); });
  connect(acts_["dstop"], &QAction::triggered, this, [this] {
    acts_["dstop"]->setEnabled(false);
    ShareDownUserApi::StopAll();
  });
  connect(acts_["dstart"], &QAction::triggered, this, [this] {
    acts_["dstart"]->setVisible(false);
    ShareDownUserApi::StartAll();
  });
  connect(acts_["dopen"], &QAction::triggered, this, [this] {
    // The first selected job's folder opens. With no selection, the folder containing the first
    // download's save path opens instead.
    auto sel = SelectedDowns();
    if (!sel.empty()) {
      platform::ShellOpen(FolderToOpen(sel.front()->SavePath, sel.front()->IsFile));
    } else if (!downs_.empty()) {
      platform::ShellOpen(fs::path(downs_.front().Data.SavePath).parent_path().string());
    }
  });
  connect(acts_["drun"], &QAction::triggered, this, [this] {
    // Uses the current row, which may also be an error row, and opens its saved path directly.
    if (const auto* d = FocusedDown()) platform::ShellOpen(d->SavePath);
  });
  connect(acts_["dagain"], &QAction::triggered, this, [this] {
    // Every selected job is restarted; the button is disabled until the next toolbar update.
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
    // Same flow as the send page's speed button, but for downloads: the limit is written back only
    // if the dialog returns true and the value changed.
    TSpeedLimit limit{RestoreSpeedInfoReadUtil::getIsLimit(),
                      RestoreSpeedInfoReadUtil::getLimitType(),
                      RestoreSpeedInfoReadUtil::getLimitValue()};
    TSpeedLimit before = limit;
    TfrmSpeedLimit dialog(Q(Face::tr("下载速度")), Q(Face::tr("限制到：  ")), this);
    if (dialog.ResetLimit(limit) && !(limit == before))
      ShareDownSpeedApi::SetLimit(limit.IsLimit, limit.Type, limit.Value);
  });
  connect(acts_["dlog"], &QAction::triggered, this, [this] { ShowDownLog(); });
  for (auto* tree : {shareTree_, downTree_})
    connect(tree, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateToolbars(); });
  connect(downTree_, &QTreeWidget::currentItemChanged, this, [this] { UpdateToolbars(); });
  connect(shareTree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // Clears the new-share flag in the shared view state itself, matching the focused row by its
    // parent's and its own keys. The refresh is skipped unless a flag actually changed.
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
    // Double-clicking a share row, but not a computer row, starts a download when download is
    // allowed.
    if (item->parent() && acts_["down"]->isEnabled()) Download();
  });
  connect(downTree_, &QTreeWidget::itemDoubleClicked, this,
          [this] { (acts_["drun"]->isEnabled() ? acts_["drun"] : acts_["dopen"])->trigger(); });
}

// Rebuilds the share tree from the shared view state each time, with no row cache, hiding
// computers the view marks as not visible. It then reads the download list into downs_ and builds
// job rows with their error rows. The downloads panel is shown once any job exists and is never
// hidden again here. The placeholder label replaces the share tree whenever
// ShareNothingPanelVisible says so.
void TSharePage::Refresh() {
  const TShareViewState& view = ShareView();
  std::vector<TQtRow> rows;
  for (const auto& root : view.Roots) {
    TQtRow r;
    r.Key = Q("R:" + root.Data.ItemID);
    r.Cells << Q(root.Data.ShowName) + Q(ShareRootSecondText(root));
    r.Icon = TMyIcon::RowPicture(root.Data.MainIcon);
    r.Bold = true;
    r.Hidden = !root.Visible;
    for (const auto& share : root.Children) {
      TQtRow s;
      s.Key = Q("S:" + share.Data.ItemID);
      s.Cells << Q(share.Data.ShowName);
      s.Icon = share.Data.IsNewShare ? TMyIcon::RowPicture(rpNewMark)
                                     : TMyIcon::ForName(ShareMainIcon(share.Data));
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
    r.Key = Q("D:" + d.Data.OwnerPcID + "|" + d.Data.SharePath);
    for (int c = 0; c < kShareDownColumns; ++c) r.Cells << Q(ShareDownCellText(d.Data, c));
    r.Icon = TMyIcon::ForName(ShareDownMainIcon(d.Data));
    r.StatusIcon = TMyIcon::ForName(ShareDownStatusIcon(d.Data));
    r.StatusColumn = 5;
    r.Hint = Q(ShareDownHintText(d.Data));
    int n = 0;
    for (const auto& e : d.Children) {
      TQtRow er;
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
  if (!downs_.empty() && downPanel_->isHidden()) downPanel_->show();
  bool nothing = ShareNothingPanelVisible(view, downPanel_->isVisible());
  shareTree_->setVisible(!nothing);
  nothingPanel_->setVisible(nothing);
  UpdateToolbars();
}

// Maps the download tree's current item to its job, or to the job's error entry, by position in
// downs_. It returns nullptr when nothing is focused or an index is out of range.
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

// Only top-level rows count as jobs; rows whose index falls outside downs_ are skipped.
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
  // The focused computer is the key of the current row's top row with its "R:" prefix cut off, or
  // empty when nothing is focused.
  QTreeWidgetItem* focus = shareTree_->currentItem();
  std::string focusRoot;
  if (focus) {
    QTreeWidgetItem* top = focus->parent() ? focus->parent() : focus;
    focusRoot = RowKey(top).mid(2).toStdString();
  }
  TShareToolbar st = ShareToolbarState(view, focusRoot);
  bool anyShare = false;
  for (const auto& r : view.Roots) anyShare = anyShare || !r.Children.empty();
  // Download stays enabled whenever any computer has shares, because Download without a selection
  // offers a menu of them.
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
  // HasFinished turns true once any download job is completed.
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

// Unlike the position lookups, this matches the item's own key and its parent's key against the
// shared view state. It returns the owning computer's id with the share node, or an empty id with
// nullptr for computer rows and unknown rows.
std::pair<std::string, const TShareShowNode*> TSharePage::FindShare(QTreeWidgetItem* item) const {
  if (!item || !item->parent()) return {"", nullptr};
  for (const auto& root : ShareView().Roots)
    if (Q("R:" + root.Data.ItemID) == RowKey(item->parent()))
      for (const auto& share : root.Children)
        if (Q("S:" + share.Data.ItemID) == RowKey(item)) return {root.Data.ItemID, &share};
  return {"", nullptr};
}

// Shares come from the selection, then from the current row, and otherwise from a popup menu
// listing every visible computer's shares. Each chosen share is opened in order until one is
// cancelled, and the page refreshes at the end.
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
        // Each menu entry stores the computer id and the share id, so the picked entry can be
        // matched back to its share node below.
        a->setData(QStringList{Q(root.Data.ItemID), Q(share.Data.ItemID)});
      }
    }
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

// The local computer's share uses kLocalOwner as its owner id and owner name, while other owners
// use their stored name. A folder opens in the explorer. A file asks for a save path and a
// follow-up action; an empty path means cancel and returns false, which ends Download's loop.
// Otherwise the download is queued and true is returned.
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

// Runs the explorer dialog modally and refreshes afterwards, since the explorer can change
// downloads; its result is what the caller gets back.
bool TSharePage::ExploreShare(const std::string& path, const std::string& ownerId, bool isFile) {
  TfrmRestoreExplorer explorer(this);
  bool ok = explorer.ShowExplorer(path, ownerId, ownerId == kLocalOwner, isFile);
  Refresh();
  return ok;
}

void TSharePage::Explore() {
  // Explores the focused share only, mapping the local computer to kLocalOwner the same way
  // OpenShare does.
  auto [owner, share] = FindShare(shareTree_->currentItem());
  if (!share) return;
  ExploreShare(share->Data.ItemID, owner == kMyComputer ? std::string(kLocalOwner) : owner,
               share->Data.IsFile);
}

// Rebuilt each time the menu is about to show. An owner with no stored name is listed by its id.
// Each entry captures its own copies of the owner and path, so it does not depend on the history
// list it was built from.
void TSharePage::FillHistoryMenu() {
  historyMenu_->clear();
  for (const auto& h : ShareDownInfoReadUtil::ReadExplorerHistory()) {
    std::string name = MyNetPcInfoReadUtil::ReadName(h.OwnerID);
    QAction* a =
        historyMenu_->addAction(Q((name.empty() ? h.OwnerID : name) + " ( " + h.FilePath + " )"));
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
  // The dialog starts from the current network share list, and the result is applied only if the
  // dialog is accepted.
  if (!dialog.ShowSelect(current, result)) return;
  ApplyNetworkShareList(result);
}

void TSharePage::ShowDownLog() {
  const TVstShareDownData* d = FocusedDown();
  // Error rows have no log, so only a focused job opens it. Completed entries carry their download
  // time and incomplete ones only their path.
  if (!d || d->NodeType == "Error") return;
  std::vector<TLogRow> done, failed;
  for (const auto& l : ShareDownInfoReadUtil::ReadCompletedLogList(d->SharePath, d->OwnerPcID))
    done.push_back({l.FilePath, LogTimeText(l.DownTime)});
  for (const auto& l : ShareDownInfoReadUtil::ReadIncompletedLogList(d->SharePath, d->OwnerPcID))
    failed.push_back({l.FilePath, ""});
  if (!log_) log_ = new TfrmTransLog(this);
  log_->ShowLog(d->SharePath, done, failed);
}

void TSharePage::DropPaths(const std::vector<std::string>& paths) {
  // The error_code form keeps is_regular_file from throwing; a failed check gives false, so the
  // path is added as a folder. Paths CheckLocalPath rejects are skipped, and the share tree is not
  // refreshed here.
  std::error_code ec;
  for (const auto& p : paths)
    if (CheckLocalPath(p, MyFilePath::TLocalPathUse::ShareFolderOrFile))
      MySharePathApi::AddNetworkItem(p, fs::is_regular_file(p, ec));
}
