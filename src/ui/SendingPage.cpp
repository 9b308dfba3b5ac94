/*
 * Shows send destinations (the local root and network roots) with their send items and error rows
 * in one tree, and drives the send API from a toolbar. Refresh reads the send tree into roots_,
 * builds rows (reusing cached ones whose stamp is unchanged), syncs them into the widget and
 * recomputes the toolbar through UpdateToolbar. Every action maps selected widget rows back to
 * nodes with FindNode, which depends on the widget's row order matching roots_, so roots_ has to
 * come from the latest Refresh. A computer filter, with group ids kept in the ini file, can hide
 * roots other than the local one. Dropped files are added straight to the destination under the
 * cursor or handed to the send dialog.
 */
#include "ui/SendingPage.h"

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
#include "core/Timer.h"
#include "core/ViewState.h"
#include "net/NetPcInfo.h"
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
#include "ui/PageParts.h"
#include "ui/QtText.h"
#include "ui/SelectRestoreForm.h"
#include "ui/ShareExplorerForm.h"
#include "ui/TreeSync.h"

namespace fs = std::filesystem;

using QtText::Q;
using QtText::U;
using namespace PageParts;

namespace {
// Completed entries carry their send time as text, while incomplete entries get an empty time
// cell.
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

// Actions are stored in acts_ under short keys, and the rest of the page looks them up only by
// those keys.
TSendPage::TSendPage(QWidget* parent) : QWidget(parent) {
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
  tree_->setColumnWidth(1, 60);
  tree_->setColumnWidth(3, 100);
  tree_->setColumnWidth(4, 100);
  tree_->setColumnWidth(5, 70);
  tree_->setAcceptDrops(true);
  tree_->viewport()->setAcceptDrops(true);
  // Drag and drop events arrive at the viewport, not at the tree itself, so the filter is
  // installed there; eventFilter checks against tree_->viewport().
  tree_->viewport()->installEventFilter(this);
  tree_->viewport()->setToolTip(Q(Face::tr(kSendEmptyHint)));
  tree_->installEventFilter(new TKeyPresser(tree_, acts_["remove"], acts_["resend"]));
  layout->addWidget(tree_);
  BindMenu(tree_, bar_);

  // The computer filter menu of "查看".
  filterMenu_ = new QMenu(this);
  auto* group = new QActionGroup(filterMenu_);
  // Three exclusive filter entries whose index is the filter value. Choosing pfGroup opens the
  // group dialog instead of applying the filter at once, so the group filter takes effect only if
  // that dialog is accepted.
  for (int i = 0; i < 3; ++i) {
    QAction* a = filterMenu_->addAction(Q(Face::tr(kSendPcFilterCaptions[i])));
    a->setCheckable(true);
    a->setObjectName(QString("miPcFilter%1").arg(i));
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, i] {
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
  // InstantPopup makes a click on these buttons open the menu directly.
  for (const char* name : {"view", "network"})
    if (auto* b = qobject_cast<QToolButton*>(bar_->widgetForAction(acts_[name])))
      b->setPopupMode(QToolButton::InstantPopup);

  // The 10000 cap bounds the loop even if the stored count is very large.
  TMyIniFile ini(MyIniFile::getIniFilePath());
  int count = ini.ReadInteger("frmSendPcFilter", "vstGroupPc.Count", 0);
  for (int i = 0; i < count && i < 10000; ++i)
    groupIds_.push_back(ini.ReadString("frmSendPcFilter", "vstGroupPc." + std::to_string(i), ""));

  connect(acts_["resend"], &QAction::triggered, this, [this] { Resend(); });
  connect(acts_["schedule"], &QAction::triggered, this, [this] { Schedule(); });
  connect(acts_["sendfile"], &QAction::triggered, this, [this] { SendFiles({}); });
  // Stop is disabled at once so it can't be pressed twice, until UpdateToolbar next applies the
  // computed state.
  connect(acts_["stop"], &QAction::triggered, this, [this] {
    acts_["stop"]->setEnabled(false);
    SendItemUserApi::StopAll();
  });
  connect(acts_["start"], &QAction::triggered, this, [this] {
    acts_["start"]->setVisible(false);
    SendItemUserApi::StartAll();
  });
  connect(acts_["remove"], &QAction::triggered, this, [this] { Remove(); });
  // If the confirmation is declined, nothing is cleared.
  connect(acts_["clear"], &QAction::triggered, this, [this] {
    if (!MyMessageBox::ShowClearComfirm()) return;
    SendItemUserApi::ClearCompleted();
    acts_["clear"]->setEnabled(false);
    Refresh();
  });
  // The limit is written only when the dialog is accepted and the value actually changed. If
  // ResetLimit returns true with the same limit, no write is made.
  connect(acts_["speed"], &QAction::triggered, this, [this] {
    TSpeedLimit limit{SendSpeedInfoReadUtil::getIsLimit(), SendSpeedInfoReadUtil::getLimitType(),
                      SendSpeedInfoReadUtil::getLimitValue()};
    TSpeedLimit before = limit;
    TfrmSpeedLimit dialog(Q(Face::tr("传输速度")), Q(Face::tr("限制在:  ")), this);
    if (dialog.ResetLimit(limit) && !(limit == before))
      SendFileSpeedApi::SetLimit(limit.IsLimit, limit.Type, limit.Value);
  });
  // Only the first selected row is opened.
  connect(acts_["open"], &QAction::triggered, this, [this] {
    auto sel = Selection();
    if (sel.empty()) return;
    const auto& d = sel.front().Data;
    MyExplore::OpenFolder(d.ItemID);  // a file shown in its folder, a folder opened
  });
  connect(acts_["log"], &QAction::triggered, this, [this] { ShowLog(); });
  connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateToolbar(); });
  // Root cells are built with the row's collapsed state, so expanding or collapsing a root has to
  // rebuild its text.
  connect(tree_, &QTreeWidget::itemExpanded, this, [this] { Refresh(); });
  connect(tree_, &QTreeWidget::itemCollapsed, this, [this] { Refresh(); });
  // On a child row, a double-click resends it if resend is enabled. On an empty root row it opens
  // the send dialog. On a root that has children it does nothing.
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    if (item->parent()) {
      if (acts_["resend"]->isEnabled()) acts_["resend"]->trigger();
    } else if (item->childCount() == 0 && acts_["sendfile"]->isEnabled()) {
      acts_["sendfile"]->trigger();
    }
  });
  // The saved filter is checked before use, so an out-of-range stored value falls back to a valid
  // filter.
  SetPcFilter(ValidSendPcFilter(ini.ReadInteger("frmMainForm", "PmSendPc", 0)));
}

// Checks the menu entry whose index equals filter_ and makes it the default. A hidden page is not
// redrawn here.
void TSendPage::SetPcFilter(int filter) {
  filter_ = ValidSendPcFilter(filter);
  for (int i = 0; i < 3; ++i)
    if (auto* a = filterMenu_->findChild<QAction*>(QString("miPcFilter%1").arg(i))) {
      a->setChecked(i == filter_);
      if (i == filter_) filterMenu_->setDefaultAction(a);
    }
  if (isVisible()) Refresh();
}

// Only NetworkRoot rows from the last Refresh are listed, and those already in groupIds_ start
// ticked. UserRole holds the id and UserRole+1 holds the online flag, which the tick buttons read.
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
  // For example, mode 0 ticks only rows whose stored online flag is true and unticks the rest.
  auto tick = [list](int mode) {  // 0 online, 1 all, 2 none
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      auto* item = list->topLevelItem(i);
      bool on = mode == 1 || (mode == 0 && item->data(0, Qt::UserRole + 1).toBool());
      item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }
  };
  const char* captions[] = {FACE_NOOP("Face", "全选在线 PC"), FACE_NOOP("Face", "全选 PC"),
                            FACE_NOOP("Face", "取消全选")};
  for (int m = 0; m < 3; ++m) {
    auto* b = new QPushButton(Q(Face::tr(captions[m])), &dialog);
    // The lambda captures tick and m by value, so each button keeps its own mode after the loop
    // ends.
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
  // Triggering the group entry already checked it, so on cancel the check is moved back to the
  // filter still in force.
  if (dialog.exec() != QDialog::Accepted) {
    SetPcFilter(filter_);  // the menu marks the filter that still holds
    return;
  }
  // Accepting replaces the ids with the ticked rows, saves them as a count plus indexed keys, and
  // then applies the group filter. Keys beyond the new count stay in the file but are not read,
  // because loading stops at the count.
  groupIds_.clear();
  for (int i = 0; i < list->topLevelItemCount(); ++i)
    if (list->topLevelItem(i)->checkState(0) == Qt::Checked)
      groupIds_.push_back(list->topLevelItem(i)->data(0, Qt::UserRole).toString().toStdString());
  TMyIniFile ini(MyIniFile::getIniFilePath());
  ini.WriteInteger("frmSendPcFilter", "vstGroupPc.Count", static_cast<int>(groupIds_.size()));
  for (size_t i = 0; i < groupIds_.size(); ++i)
    ini.WriteString("frmSendPcFilter", "vstGroupPc." + std::to_string(i), groupIds_[i]);
  ini.Save();
  SetPcFilter(pfGroup);
}

// Index 1 puts the widget between the toolbar (index 0) and the tree. The cast relies on the page
// layout being the QVBoxLayout made in the constructor.
void TSendPage::InsertAboveTree(QWidget* widget) {
  static_cast<QVBoxLayout*>(layout())->insertWidget(1, widget);
}

// Keys are "R:" for roots, "I:" for items and "E:" for errors. SyncTree matches these keys against
// the existing widget rows.
void TSendPage::Refresh() {
  TDateTime now = DateTimeUtil::Now();
  roots_ = ReadSendTree(now);
  std::vector<TQtRow> rows;
  for (const auto& root : roots_) {
    TQtRow r;
    r.Key = Q("R:" + root.Data.ItemID);
    QTreeWidgetItem* existing = FindChildByKey(tree_->invisibleRootItem(), r.Key);
    // A root that is not yet in the widget counts as expanded.
    bool collapsed = existing && !existing->isExpanded();
    for (int c = 0; c < kSendColumns; ++c) r.Cells << Q(SendCellText(root, c, collapsed));
    if (!root.Data.DesName.empty()) r.Cells[0] += "  " + Q(root.Data.DesName);
    r.Icon = TMyIcon::RowPicture(root.Data.MainIcon);
    r.StatusIcon = TMyIcon::ForName(SendStatusIcon(root.Data));
    r.StatusColumn = 6;
    // Offline network roots are drawn dim, and every other root is drawn bold.
    r.Bold = !(root.Data.NodeType == "NetworkRoot" && !root.Data.IsOnline);
    r.Dim = !r.Bold;
    // The local root is never hidden, whatever the filter is.
    r.Hidden = !SendRootVisible(root.Data, filter_, groupIds_) && root.Data.NodeType != "LocalRoot";
    for (const auto& item : root.Children) {
      const TFileSendData& d = item.Data;
      QString key = Q("I:" + d.ItemID);
      // The stamp holds every field the row shows. LastSendTime is turned into whole seconds, e.g.
      // a Value of 1.5 days gives 129600, so a change of less than a second leaves the stamp
      // unchanged.
      TRowStamp stamp;
      stamp << root.Data.ItemID << root.Data.MainName << root.Data.DesName << d.IsFile
            << d.IsCompleted << d.IsSending << d.IsReceiveCancel << d.IsDesBusy << d.IsExist
            << d.FileCount << d.ItemSize << d.CompletedSize << d.Speed << d.AnalyizeCount
            << d.NodeStatus << d.ScheduleType << d.ScheduleValue1 << d.ScheduleValue2
            << static_cast<int64_t>(d.LastSendTime.Value * 86400.0) << d.NextSendTimeStr
            << d.IncludeFilterStr << d.ExcludeFilterStr << d.SavePath;
      // An unchanged row without error rows is taken from the last refresh.
      QString cacheKey = Q(root.Data.ItemID) + "\n" + key;
      // The cache key joins the root id and the item key, so the same item id under two roots is
      // cached separately.
      auto cached = rowCache_.find(cacheKey);
      if (item.Children.empty() && cached != rowCache_.end() && cached->Stamp == stamp.Value()) {
        r.Children.push_back(*cached);
        continue;
      }
      TQtRow i;
      i.Key = key;
      // Only rows without error children get a Stamp, so rows with errors are never cached and are
      // rebuilt on every refresh.
      if (item.Children.empty()) i.Stamp = stamp.Value();
      for (int c = 0; c < kSendColumns; ++c) i.Cells << Q(SendCellText(item, c, false));
      i.Icon = TMyIcon::ForName(SendMainIcon(item.Data));
      i.StatusIcon = TMyIcon::ForName(SendStatusIcon(item.Data));
      i.StatusColumn = 6;
      i.Hint = Q(SendHintText(item.Data, root.Data));
      int n = 0;
      for (const auto& error : item.Children) {
        TQtRow e;
        // The running counter keeps keys distinct when two error rows share an ItemID.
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
  // Entries for removed items build up in the cache, so it is emptied once it grows past twice the
  // row count plus 64, e.g. past 264 entries for 100 rows.
  if (rowCache_.size() > 2 * static_cast<qsizetype>(ItemCount(rows)) + 64) rowCache_.clear();
  SyncTree(tree_, rows);
  UpdateToolbar();
}

// Builds the ancestor chain root-first, then walks roots_ one level at a time using each row's
// index among its siblings. Returns null if any index falls outside the node list, e.g. for a row
// the last SyncTree didn't produce.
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

// Data is copied, so the result stays valid after a later Refresh replaces roots_. RootId is the
// top-level ancestor's id, which for a root is its own id.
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

void TSendPage::UpdateToolbar() {
  std::vector<TSendSelected> selected;
  auto items = SelectedInOrder(tree_);
  for (auto* item : items) {
    const TSendNode* n = FindNode(item);
    if (!n) continue;
    const TSendNode* p = item->parent() ? FindNode(item->parent()) : nullptr;
    // The pointers point into roots_ and are valid only until the next Refresh. The last field is
    // true when the row's parent is also selected.
    selected.push_back(
        {&n->Data, p ? &p->Data : nullptr, item->parent() && item->parent()->isSelected()});
  }
  TSendPageFlags flags;
  flags.SendFileEnabled = MainView().SendFileButtonEnabled || !roots_.empty();
  auto run = SendItemUserApi::ReadRunState();
  flags.WorkerRunning = run.IsSending;
  flags.SendingPaused = run.IsPaused;
  // The clear action depends on whether any item is completed or receive-cancelled.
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
  acts_["sendfile"]->setText(Q(Face::tr(t.SendFileCaption.c_str())));
  acts_["network"]->setText(
      Q(Face::tr(NetworkView().NetworkButtonCaption.c_str())));  // the default is untranslated
  acts_["speed"]->setToolTip(
      Q(SpeedLimitHint({SendSpeedInfoReadUtil::getIsLimit(), SendSpeedInfoReadUtil::getLimitValue(),
                        SendSpeedInfoReadUtil::getLimitType()})));
}

// Resends each selected row. A root resends all of its children: local roots send at once, while
// network roots queue the sends.
void TSendPage::Resend() {
  auto items = SelectedInOrder(tree_);
  for (auto* item : items) {
    // A child whose root is also selected is skipped, so it isn't sent twice.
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
    // Error rows and rows with no root node are skipped. Any other non-local item is sent as a
    // network item.
    if (!root || d.NodeType == "ErrorItem") continue;
    if (d.NodeType == "LocalItem") {
      SendItemUserApi::SendSelectLocalItem(root->Data.ItemID, d.ItemID);
    } else {
      SendItemUserApi::WaitingSendSelectNetworkItem(root->Data.ItemID, d.ItemID);
    }
  }
  // Refresh ends in UpdateToolbar, which recomputes whether resend is enabled.
  acts_["resend"]->setEnabled(false);
  Refresh();
}

void TSendPage::Schedule() {
  auto items = SelectedInOrder(tree_);
  // Acts only when the first selected row is an item directly under a root, not a root or an error
  // row.
  if (items.empty() || !items.front()->parent() || items.front()->parent()->parent()) return;
  const TSendNode* n = FindNode(items.front());
  const TSendNode* root = FindNode(items.front()->parent());
  if (!n || !root) return;
  TSchedule s{n->Data.ScheduleType, n->Data.ScheduleValue1, n->Data.ScheduleValue2};
  TSchedule before = s;
  TfrmJobSetting dialog(this);
  // A cancelled dialog or an unchanged schedule writes nothing.
  if (!dialog.ShowSchedule(n->Data.ItemID, s) || s == before) return;
  SendItemUserApi::SetSchedule(root->Data.ItemID, n->Data.ItemID, s.Type, s.Value1, s.Value2);
  // Asks the "AutoSend" timer to check at once, if the timer handler exists.
  if (auto* timers = MyTimerHandler.load()) timers->NowCheck("AutoSend");
  Refresh();
}

// Reads a fresh send tree rather than roots_. Network roots show their PC name and the root path
// split from their id; other roots show the translated local-computer name and use their id as the
// folder.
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

// Created once, parented to the page and reused, so the dialog keeps its state between uses.
TfrmSelectSendItem* TSendPage::SendDialog() {
  if (!sendDialog_) sendDialog_ = new TfrmSelectSendItem(this);
  return sendDialog_;
}

// Every chosen source is added to every chosen destination, e.g. 2 destinations and 3 sources make
// 6 add calls. Network adds take the schedule directly, while local adds get it set afterward, and
// only when its type is non-zero.
void TSendPage::SendFiles(const std::vector<std::string>& sources) {
  std::vector<std::string> des;
  // Selected roots are passed to the dialog as the preset destinations.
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
      // Filters are set only when the add succeeded.
      if (local && s.Type != 0) SendItemUserApi::SetSchedule(d, src, s.Type, s.Value1, s.Value2);
      SendItemUserApi::SetIncludeFilterList(d, src, include);
      SendItemUserApi::SetExcludeFilterList(d, src, exclude);
    }
  }
  // History records every chosen source and destination, even those whose add failed.
  SendHistoryApi::AddFileHistory(chosenSources);
  SendHistoryApi::AddDesHistory(chosenDes);
  Refresh();
}

// Nothing is removed if the confirmation is declined. Roots are removed through the root API and
// local items through the item API.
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
      // Network items are stopped rather than removed. Error rows and items with no root node are
      // left alone.
      SendItemUserApi::StopNetworkItem(root->Data.ItemID, d.ItemID);
    }
  }
  Refresh();
}

// Uses the first selected row, which must not be a root, and its parent's id as the root id.
// Nothing is shown if the item read returns nothing.
void TSendPage::ShowLog() {
  auto items = SelectedInOrder(tree_);
  if (items.empty() || !items.front()->parent()) return;
  const TSendNode* n = FindNode(items.front());
  const TSendNode* root = FindNode(items.front()->parent());
  if (!n || !root) return;
  auto item = SendItemInfoReadUtil::ReadItem(root->Data.ItemID, n->Data.ItemID);
  if (!item) return;
  // The log window is created once and reused.
  if (!log_) log_ = new TfrmTransLog(this);
  log_->ShowLog(n->Data.ItemID, SendLogRows(*item, true), SendLogRows(*item, false));
}

// Refresh runs first so roots_ matches the widget when the destination is worked out from the root
// and node last dragged over.
void TSendPage::DropPaths(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  Refresh();
  std::string des = SendDropDestination(roots_, dragRoot_, dragOnNode_ ? &dragNode_ : nullptr);
  // If no destination can be worked out, the send dialog opens with the dropped paths as sources.
  if (des.empty()) {
    SendFiles(paths);
    return;
  }
  auto localList = SendRootItemInfoReadUtil::ReadLocaDesList();
  bool local = std::find(localList.begin(), localList.end(), des) != localList.end();
  // Adds made directly from a drop get no schedule or filters.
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

// DragEnter and DragMove are accepted only when they carry URLs. Each move records what lies under
// the cursor, so the drop uses the last position.
bool TSendPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tree_->viewport()) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* drag = static_cast<QDropEvent*>(event);
      if (!drag->mimeData()->hasUrls()) return false;
      drag->acceptProposedAction();
      // Remember what lies under the last point the files were dragged over.
      QTreeWidgetItem* item = tree_->itemAt(drag->position().toPoint());
      // With no row, or no matching node, under the cursor, the drop has no node and an empty root
      // id.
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
      auto paths = DroppedPaths(drop->mimeData());
      // Queued so that DropPaths, which may open a modal dialog, runs after the drop event has
      // returned. The paths are captured by value.
      QMetaObject::invokeMethod(
          this, [this, paths] { DropPaths(paths); }, Qt::QueuedConnection);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
