/*
 * Implements the transfer dialogs: a schedule editor used by the job-setting dialog and by the
 * send wizard, the speed-limit dialog, a checkable file tree view, the share picker and the
 * four-page send wizard built on that view, the my-PC options window, the transfer log window and
 * the corner notice pop-up. Modal dialogs run Prepare and then exec, and write results back only
 * on accept. TCheckTreeView stores raw TCheckNode pointers in each item's UserRole, and after any
 * model change Rebuild brings the widget states back in line with the model. Destination rows and
 * filter rules keep their ID, online flag or type and value in UserRole slots that the getters
 * read back.
 */
#include "ui/Dialogs.h"

#include "core/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "core/AppData.h"
#include "core/SizeUtil.h"
#include "platform/System.h"
#include "send/SendControl.h"
#include "send/SendInfo.h"
#include "send/SendXml.h"
#include "share/SharePathInfo.h"
#include "share/ShareShow.h"
#include "ui/Icons.h"
#include "ui/QtText.h"
#include "ui/view/SendTree.h"

using QtText::Q;
using QtText::U;

namespace {
// The object name lets findChild and tests find the box. selected must be a valid index into
// items.
QComboBox* Combo(QWidget* parent, const QStringList& items, int selected, const char* name) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->addItems(items);
  c->setCurrentIndex(selected);
  return c;
}
// Returns 24 entries, "0:00" to "23:00", so an index equals its hour; the default index 9 is
// "9:00".
QStringList Hours() {
  QStringList l;
  for (int h = 0; h < 24; ++h) l << QString("%1:00").arg(h);
  return l;
}
// Labels are translated here, so callers pass strings that are only marked with FACE_NOOP.
QWidget* Page(QWidget* parent, const std::vector<std::pair<const char*, QComboBox*>>& rows) {
  auto* page = new QWidget(parent);
  auto* form = new QFormLayout(page);
  for (const auto& [label, combo] : rows) form->addRow(Q(Face::tr(label)), combo);
  return page;
}
}  // namespace

// ---- schedule

TScheduleWidget::TScheduleWidget(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  auto* group = new QGroupBox(Q(Face::tr("定时传送文件时间设置")), this);
  auto* form = new QFormLayout(group);
  // The index of this box is the schedule Type, 0 to 5. It runs in the same order as the pages
  // added to pages_ below.
  kind_ = Combo(group,
                {Q(Face::tr("手动")), Q(Face::tr("每隔几分钟")), Q(Face::tr("每隔几小时")),
                 Q(Face::tr("每天传一次")), Q(Face::tr("每周传一次")), Q(Face::tr("每月传一次"))},
                0, "cbbScheduleType");
  form->addRow(Q(Face::tr("时间间隔：")), kind_);
  layout->addWidget(group);
  pages_ = new QStackedWidget(this);
  // The schedule stores combo indices, not the numbers shown: the default "30" minutes is saved as
  // Value1 5.
  minutes_ = Combo(pages_, {"1", "5", "10", "15", "20", "30"}, 5, "cbbMinutes");
  hours_ = Combo(pages_, {"1", "2", "3", "4", "5", "6", "12"}, 0, "cbbHours");
  daily_ = Combo(pages_, Hours(), 9, "cbbDailyHour");
  weekDay_ = Combo(
      pages_,
      {Q(Face::tr("星期日")), Q(Face::tr("星期一")), Q(Face::tr("星期二")), Q(Face::tr("星期三")),
       Q(Face::tr("星期四")), Q(Face::tr("星期五")), Q(Face::tr("星期六"))},
      0, "cbbWeekDay");
  weekHour_ = Combo(pages_, Hours(), 9, "cbbWeekHour");
  QStringList days;
  for (int d = 1; d <= 31; ++d) days << QString::number(d);
  monthDay_ = Combo(pages_, days, 0, "cbbMonthDay");
  monthHour_ = Combo(pages_, Hours(), 9, "cbbMonthHour");
  // An empty page sits at index 0 for "手动", so each kind index is also its page index.
  pages_->addWidget(new QWidget(pages_));
  pages_->addWidget(Page(pages_, {{FACE_NOOP("Face", "间隔分钟："), minutes_}}));
  pages_->addWidget(Page(pages_, {{FACE_NOOP("Face", "间隔小时："), hours_}}));
  pages_->addWidget(Page(pages_, {{FACE_NOOP("Face", "每天几点："), daily_}}));
  pages_->addWidget(Page(pages_, {{FACE_NOOP("Face", "星期几："), weekDay_},
                                  {FACE_NOOP("Face", "每天几点："), weekHour_}}));
  pages_->addWidget(Page(pages_, {{FACE_NOOP("Face", "每月几号："), monthDay_},
                                  {FACE_NOOP("Face", "每天几点："), monthHour_}}));
  layout->addWidget(pages_);
  layout->addStretch();
  // Keeps the visible page in step with the chosen kind.
  connect(kind_, &QComboBox::currentIndexChanged, pages_, &QStackedWidget::setCurrentIndex);
}

// Restores the same selections the constructor starts with.
void TScheduleWidget::Reset() {
  kind_->setCurrentIndex(0);
  minutes_->setCurrentIndex(5);
  hours_->setCurrentIndex(0);
  daily_->setCurrentIndex(9);
  weekDay_->setCurrentIndex(0);
  weekHour_->setCurrentIndex(9);
  monthDay_->setCurrentIndex(0);
  monthHour_->setCurrentIndex(9);
}

void TScheduleWidget::SetSchedule(const TSchedule& s) {
  // A Type outside 0–5, such as -1 or 7, is shown as 0 ("手动").
  int type = s.Type >= 0 && s.Type <= 5 ? s.Type : 0;
  kind_->setCurrentIndex(type);
  // Out-of-range values leave a box as it was. For example, a Value1 of 40 for the six-entry
  // minutes box keeps its current choice.
  auto set = [](QComboBox* c, int i) {
    if (i >= 0 && i < c->count()) c->setCurrentIndex(i);
  };
  // Only the boxes of the chosen type are set. Boxes of other types keep whatever they showed
  // before, because no Reset happens here.
  switch (type) {
    case 1:
      set(minutes_, s.Value1);
      break;
    case 2:
      set(hours_, s.Value1);
      break;
    case 3:
      set(daily_, s.Value1);
      break;
    case 4:
      set(weekDay_, s.Value1), set(weekHour_, s.Value2);
      break;
    case 5:
      set(monthDay_, s.Value1), set(monthHour_, s.Value2);
      break;
    default:
      break;
  }
}

// Reads back indices. Choosing "每周传一次", 星期三 and 14:00 gives Type 4, Value1 3, Value2 14. Month day
// index 0 stands for day 1.
TSchedule TScheduleWidget::GetSchedule() const {
  TSchedule s;
  s.Type = kind_->currentIndex();
  switch (s.Type) {
    case 1:
      s.Value1 = minutes_->currentIndex();
      break;
    case 2:
      s.Value1 = hours_->currentIndex();
      break;
    case 3:
      s.Value1 = daily_->currentIndex();
      break;
    case 4:
      s.Value1 = weekDay_->currentIndex(), s.Value2 = weekHour_->currentIndex();
      break;
    case 5:
      s.Value1 = monthDay_->currentIndex(), s.Value2 = monthHour_->currentIndex();
      break;
    default:
      break;
  }
  return s;
}

TfrmJobSetting::TfrmJobSetting(QWidget* parent) : QDialog(parent) {
  setObjectName("frmJobSetting");
  setWindowTitle(Q(Face::tr("日程安排")));
  auto* layout = new QVBoxLayout(this);
  schedule_ = new TScheduleWidget(this);
  layout->addWidget(schedule_);
  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton(Q(Face::tr("确定")), QDialogButtonBox::AcceptRole);
  ok->setObjectName("btnOK");
  buttons->addButton(Q(Face::tr("取消")), QDialogButtonBox::RejectRole)->setObjectName("btnCancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void TfrmJobSetting::Prepare(const std::string& itemPath, const TSchedule& schedule) {
  // The title uses the item's file name, or the whole path when it has none: "/data/" has an empty
  // fileName, so the title is "/data/ Schedule".
  QString name = QFileInfo(Q(itemPath)).fileName();
  setWindowTitle((name.isEmpty() ? Q(itemPath) : name) + " Schedule");
  schedule_->SetSchedule(schedule);
}

// The caller's schedule changes only when the dialog is accepted; cancel returns false and leaves
// it as it was.
bool TfrmJobSetting::ShowSchedule(const std::string& itemPath, TSchedule& schedule) {
  Prepare(itemPath, schedule);
  if (exec() != QDialog::Accepted) return false;
  schedule = schedule_->GetSchedule();
  return true;
}

// ---- speed limit

TfrmSpeedLimit::TfrmSpeedLimit(const QString& caption, const QString& limitText, QWidget* parent)
    : QDialog(parent) {
  setObjectName("frmSpeedLimit");
  setWindowTitle(caption);
  auto* layout = new QVBoxLayout(this);
  noLimit_ = new QRadioButton(Q(Face::tr("不作任何限制")), this);
  noLimit_->setObjectName("rbNoLimit");
  limit_ = new QRadioButton(limitText, this);
  limit_->setObjectName("rbLimit");
  value_ = new QLineEdit(this);
  value_->setObjectName("edtSpeed");
  // Only whole numbers from 0 to 1000000000 can be typed; the unit is chosen separately.
  value_->setValidator(new QIntValidator(0, 1000000000, value_));
  // Index 0 (KB / S) and index 1 (MB / S) are the values stored in TSpeedLimit::Type.
  unit_ = Combo(this, {"KB / S", "MB / S"}, 0, "cbbSpeedType");
  auto* row = new QHBoxLayout;
  row->addWidget(limit_);
  row->addWidget(value_);
  row->addWidget(unit_);
  layout->addWidget(noLimit_);
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(Q(Face::tr("确定")), QDialogButtonBox::AcceptRole)->setObjectName("btnOK");
  buttons->addButton(Q(Face::tr("取消")), QDialogButtonBox::RejectRole)->setObjectName("btnCancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Enter in the value box accepts the dialog, just like OK.
  connect(value_, &QLineEdit::returnPressed, this, &QDialog::accept);
  connect(limit_, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
  layout->addWidget(buttons);
}

// The value and unit can be edited only while the limiting choice is selected.
void TfrmSpeedLimit::UpdateEnabled() {
  value_->setEnabled(limit_->isChecked());
  unit_->setEnabled(limit_->isChecked());
}

void TfrmSpeedLimit::Prepare(const TSpeedLimit& limit) {
  (limit.IsLimit ? limit_ : noLimit_)->setChecked(true);
  value_->setText(QString::number(limit.Value));
  // A stored Type other than 0 or 1 leaves the unit box at its current index.
  if (limit.Type == 0 || limit.Type == 1) unit_->setCurrentIndex(limit.Type);
  UpdateEnabled();
  if (limit.IsLimit) value_->setFocus();
}

// On accept, all three fields are overwritten, and Value is saved even when "不作任何限制" is chosen.
// Text that does not parse, such as an empty box, becomes 0.
bool TfrmSpeedLimit::ResetLimit(TSpeedLimit& limit) {
  Prepare(limit);
  if (exec() != QDialog::Accepted) return false;
  limit.IsLimit = limit_->isChecked();
  limit.Type = unit_->currentIndex();
  bool ok = false;
  int v = value_->text().toInt(&ok);
  limit.Value = ok ? v : 0;
  return true;
}

// ---- file trees

std::vector<std::string> FileTreeTops() {
  // The roots of the file trees are the filesystem root and the home folder.
  return {"/", QDir::homePath().toStdString()};
}

// Desktop and Documents are added as extra roots only when they exist as folders and differ from
// home, so home never appears twice.
std::vector<std::string> FileTreeExtraTops() {
  std::vector<std::string> tops;
  for (auto kind : {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation}) {
    QString p = QStandardPaths::writableLocation(kind);
    if (!p.isEmpty() && p != QDir::homePath() && QFileInfo(p).isDir())
      tops.push_back(p.toStdString());
  }
  return tops;
}

// The view is a child of the tree and owns its model. The item pointers stay valid only as long as
// that model is alive.
TCheckTreeView::TCheckTreeView(QTreeWidget* tree, std::unique_ptr<TCheckTree> model)
    : QObject(tree), tree_(tree), model_(std::move(model)) {
  // A folder's children are read from disk on its first expansion only. Whatever children the item
  // had are replaced with the model's list, and updating_ stops the resulting setCheckState calls
  // from being taken as user clicks.
  connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    auto* node = static_cast<TCheckNode*>(item->data(0, Qt::UserRole).value<void*>());
    if (!node || node->ChildrenRead) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    model_->ReadChildren(node);
    QApplication::restoreOverrideCursor();
    updating_ = true;
    qDeleteAll(item->takeChildren());
    AddChildren(item, node);
    updating_ = false;
  });
  // A user click in column 0 sets the node in the model; a partly checked state counts as checked.
  // Rebuild then shows the states the model worked out for parents and children.
  connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
    if (updating_ || column != 0) return;
    auto* node = static_cast<TCheckNode*>(item->data(0, Qt::UserRole).value<void*>());
    if (!node) return;
    model_->SetChecked(node, item->checkState(0) != Qt::Unchecked);
    Rebuild();
    emit Changed();
  });
  // Moving the focus to a row with the keyboard ticks it. The first current
  // row the tree picks by itself, and mouse presses (which may be aimed at
  // the check box), do not.
  connect(tree_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item, QTreeWidgetItem* previous) {
            // The change is ignored when the view itself is updating, when there is no previous
            // item (the tree's first pick), when the tree lacks focus, or while a mouse button is
            // down.
            if (updating_ || !item || !previous || !tree_->hasFocus() ||
                QApplication::mouseButtons() != Qt::NoButton)
              return;
            auto* node = static_cast<TCheckNode*>(item->data(0, Qt::UserRole).value<void*>());
            // A row that is already checked is left alone, so moving through the tree never clears
            // a tick.
            if (!node || node->State == TCheck::Checked) return;
            model_->SetChecked(node, true);
            Rebuild();
            emit Changed();
          });
}

// Writes one node onto an item. The node pointer goes into UserRole for the handlers. Folders get
// no size, and a ModifiedSecs of 0 leaves the date blank.
void TCheckTreeView::Fill(QTreeWidgetItem* item, TCheckNode* node) {
  item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(node)));
  item->setText(0, Q(node->Name));
  item->setIcon(
      0, node->IsFolder ? TMyIcon::ForName("folder") : TMyIcon::getIconByFileExt(node->Name));
  item->setText(1, node->IsFolder ? QString() : Q(MySize::getFileSizeStr(node->Size)));
  item->setText(2,
                node->ModifiedSecs
                    ? QDateTime::fromSecsSinceEpoch(node->ModifiedSecs).toString("yyyy-MM-dd hh:mm")
                    : QString());
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(0, node->State == TCheck::Checked ? Qt::Checked
                         : node->State == TCheck::Mixed ? Qt::PartiallyChecked
                                                        : Qt::Unchecked);
  // An unread folder shows an expand arrow so its first expansion can read it; a read folder with
  // no children shows none.
  item->setChildIndicatorPolicy(node->IsFolder && (!node->ChildrenRead || !node->Children.empty())
                                    ? QTreeWidgetItem::ShowIndicator
                                    : QTreeWidgetItem::DontShowIndicator);
}

// Creates child items for each child node, going deeper only into children already read. Mixed
// children are expanded so a partial selection is visible.
void TCheckTreeView::AddChildren(QTreeWidgetItem* item, TCheckNode* node) {
  for (auto& c : node->Children) {
    auto* child = new QTreeWidgetItem(item);
    Fill(child, c.get());
    if (c->ChildrenRead) AddChildren(child, c.get());
    if (c->State == TCheck::Mixed) child->setExpanded(true);
  }
}

// Brings every item back in line with the model while keeping which rows are expanded. updating_
// silences the itemChanged handler during the rewrite.
void TCheckTreeView::Rebuild() {
  updating_ = true;
  // Keep what was expanded; the states come from the model.
  std::function<void(QTreeWidgetItem*)> refresh = [&](QTreeWidgetItem* item) {
    auto* node = static_cast<TCheckNode*>(item->data(0, Qt::UserRole).value<void*>());
    if (node) {
      Fill(item, node);
      // A child count that differs from the model's means the model read or changed that folder,
      // for example during Locate, so those children are rebuilt.
      if (node->ChildrenRead && item->childCount() != static_cast<int>(node->Children.size())) {
        qDeleteAll(item->takeChildren());
        AddChildren(item, node);
      }
    }
    for (int i = 0; i < item->childCount(); ++i) refresh(item->child(i));
  };
  auto* root = tree_->invisibleRootItem();
  // The top items are recreated only when their number changes. Otherwise they are refreshed in
  // place, which keeps their expansion.
  if (root->childCount() != static_cast<int>(model_->Tops().size())) {
    tree_->clear();
    for (auto& t : model_->Tops()) {
      auto* item = new QTreeWidgetItem(tree_);
      Fill(item, t.get());
      if (t->ChildrenRead) AddChildren(item, t.get());
      if (t->State == TCheck::Mixed) item->setExpanded(true);
    }
  }
  for (int i = 0; i < root->childCount(); ++i) refresh(root->child(i));
  updating_ = false;
}

// Passes the path to the model, then updates the tree and emits Changed, just as a user tick
// would.
void TCheckTreeView::Locate(const std::string& path) {
  model_->Locate(path);
  Rebuild();
  emit Changed();
}

namespace {
QTreeWidget* FileTree(QWidget* parent, const char* name, const QStringList& captions) {
  auto* tree = new QTreeWidget(parent);
  tree->setObjectName(name);
  tree->setHeaderLabels(captions);
  tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  tree->header()->setStretchLastSection(false);
  tree->setColumnWidth(1, 90);
  tree->setColumnWidth(2, 130);
  return tree;
}
}  // namespace

TfrmSelectShare::TfrmSelectShare(QWidget* parent) : QDialog(parent) {
  setObjectName("frmSelectShare");
  setWindowTitle(Q(Face::tr("选择文件或文件夹共享")));
  resize(560, 440);
  auto* layout = new QVBoxLayout(this);
  // The captions fill the name, size and date columns that Fill writes.
  tree_ = FileTree(this, "vstSelectPath",
                   {Q(Face::tr("路径")), Q(Face::tr("文件大小")), Q(Face::tr("修改日期"))});
  layout->addWidget(tree_);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(Q(Face::tr("确定")), QDialogButtonBox::AcceptRole)->setObjectName("btnOK");
  buttons->addButton(Q(Face::tr("取消")), QDialogButtonBox::RejectRole)->setObjectName("btnCancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void TfrmSelectShare::Prepare(const std::vector<std::string>& current) {
  // A new model is built on every call, so ticks from an earlier run of the dialog do not carry
  // over.
  view_ = std::make_unique<TCheckTreeView>(
      tree_, std::make_unique<TCheckTree>(FileTreeTops(), FileTreeExtraTops()));
  // Items left from an earlier run point at nodes of the model just replaced, so they are removed
  // before Rebuild reads any pointer.
  tree_->clear();
  // All current paths are located in the model first, and a single Rebuild follows.
  for (const auto& p : current) view_->Model().Locate(p);
  view_->Rebuild();
}

bool TfrmSelectShare::ShowSelect(const std::vector<std::string>& current,
                                 std::vector<std::string>& result) {
  Prepare(current);
  if (exec() != QDialog::Accepted) return false;
  // The result is read from the model only on accept.
  result = view_->Model().Result();
  return true;
}

// ---- send dialog

TfrmSelectSendItem::TfrmSelectSendItem(QWidget* parent) : QDialog(parent) {
  setObjectName("frmSelectSendItem");
  setWindowTitle(Q(Face::tr("传送文件或文件夹")));
  resize(620, 480);
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  pages_->setObjectName("PcMain");
  layout->addWidget(pages_);

  auto* sourcePage = new QWidget(pages_);
  auto* sl = new QVBoxLayout(sourcePage);
  // This tree uses fixed English captions instead of translated ones.
  sourceTree_ = FileTree(sourcePage, "vstSelectPath", {"File Name", "File Size", "File Date"});
  sl->addWidget(sourceTree_);
  auto* sourceButtons = new QHBoxLayout;
  auto* chooseFiles = new QPushButton(Q(Face::tr("选择文件")), sourcePage);
  auto* chooseFolder = new QPushButton(Q(Face::tr("选择文件夹")), sourcePage);
  auto* manual = new QPushButton(Q(Face::tr("手动输入")), sourcePage);
  auto* clear = new QPushButton(Q(Face::tr("取消选择")), sourcePage);
  clear->setObjectName("btnClearSource");
  auto* fileHistory = new QPushButton(Q(Face::tr("历史记录")), sourcePage);
  fileHistory->setObjectName("btnFileHistory");
  for (auto* b : {chooseFiles, chooseFolder, manual, clear, fileHistory})
    sourceButtons->addWidget(b);
  // The history menu rebuilds its entries each time it opens; see HistoryMenu.
  fileHistory->setMenu(HistoryMenu(fileHistory, false));
  sourceButtons->addStretch();
  sl->addLayout(sourceButtons);
  pages_->addTab(sourcePage, Q(Face::tr("传送文件")));
  connect(manual, &QPushButton::clicked, this, [this] {
    bool ok = false;
    QString text = QInputDialog::getText(this, "Manually Input", "File or Folder Name",
                                         QLineEdit::Normal, QString(), &ok);
    // Cancel or empty input does nothing. A path that does not exist brings a warning and is not
    // located.
    if (!ok || text.isEmpty()) return;
    if (!QFileInfo::exists(text)) {
      QMessageBox::warning(this, "Warning", text + " does not exist.");
      return;
    }
    sources_->Locate(text.toStdString());
  });
  // Clears every tick and disables the button; the Changed connection made in Prepare enables it
  // again when something is ticked.
  connect(clear, &QPushButton::clicked, this, [this, clear] {
    sources_->Model().ClearAll();
    sources_->Rebuild();
    clear->setEnabled(false);
  });
  connect(chooseFolder, &QPushButton::clicked, this, [this] {
    QString dir = QFileDialog::getExistingDirectory(this, "select a folder to send");
    if (!dir.isEmpty()) sources_->Locate(dir.toStdString());
  });
  connect(chooseFiles, &QPushButton::clicked, this, [this] {
    for (const QString& f : QFileDialog::getOpenFileNames(this)) sources_->Locate(f.toStdString());
  });

  auto* desPage = new QWidget(pages_);
  auto* dl = new QVBoxLayout(desPage);
  desList_ = new QTreeWidget(desPage);
  desList_->setObjectName("vstNetworkDes");
  desList_->setHeaderLabels({Q(Face::tr("目标文件夹")), Q(Face::tr("可用空间"))});
  desList_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  desList_->header()->setStretchLastSection(false);
  desList_->setColumnWidth(1, 110);
  desList_->setRootIsDecorated(false);
  dl->addWidget(desList_);
  auto* desButtons = new QHBoxLayout;
  auto* allOnline = new QPushButton(Q(Face::tr("全选在线PC")), desPage);
  auto* all = new QPushButton(Q(Face::tr("全选所有PC")), desPage);
  auto* none = new QPushButton(Q(Face::tr("清除选择")), desPage);
  auto* desHistory = new QPushButton(Q(Face::tr("历史记录")), desPage);
  desHistory->setObjectName("btnDesHistory");
  for (auto* b : {allOnline, all, none, desHistory}) desButtons->addWidget(b);
  desHistory->setMenu(HistoryMenu(desHistory, true));
  desButtons->addStretch();
  dl->addLayout(desButtons);
  pages_->addTab(desPage, Q(Face::tr("目标对象")));
  // Goes through every destination row. UserRole + 1 holds the online flag set in Prepare. With
  // onlineOnly set, offline rows are unticked rather than left as they were, so "全选在线PC" leaves
  // exactly the online rows ticked.
  auto tickAll = [this](bool onlineOnly, bool tick) {
    for (int i = 0; i < desList_->topLevelItemCount(); ++i) {
      auto* item = desList_->topLevelItem(i);
      bool online = item->data(0, Qt::UserRole + 1).toBool();
      item->setCheckState(0, tick && (!onlineOnly || online) ? Qt::Checked : Qt::Unchecked);
    }
  };
  connect(allOnline, &QPushButton::clicked, this, [=] { tickAll(true, true); });
  connect(all, &QPushButton::clicked, this, [=] { tickAll(false, true); });
  connect(none, &QPushButton::clicked, this, [=] { tickAll(false, false); });
  // The same keyboard rule as TCheckTreeView: moving the focus with the keys ticks a row, but
  // never unticks one.
  connect(desList_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item, QTreeWidgetItem* previous) {
            // Keyboard focus ticks a row (not the tree's own first pick).
            if (item && previous && desList_->hasFocus() &&
                QApplication::mouseButtons() == Qt::NoButton)
              item->setCheckState(0, Qt::Checked);
          });

  schedule_ = new TScheduleWidget(pages_);
  pages_->addTab(schedule_, Q(Face::tr("日程安排")));

  auto* filterPage = new QWidget(pages_);
  auto* fl = new QHBoxLayout(filterPage);
  // Builds one rules box with its buttons. It is called twice, and the reference parameter writes
  // the new list into include_ or exclude_.
  auto filterFrame = [&](const char* title, QListWidget*& list, const char* name) {
    auto* box = new QGroupBox(Q(Face::tr(title)), filterPage);
    auto* bl = new QVBoxLayout(box);
    list = new QListWidget(box);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    bl->addWidget(list);
    auto* row = new QHBoxLayout;
    auto* pick = new QPushButton(Q(Face::tr("选择文件")), box);
    auto* addMask = new QPushButton(Q(Face::tr("加入后缀名")), box);
    auto* more = new QPushButton(Q(Face::tr("文件大小")), box);
    auto* remove = new QPushButton(Q(Face::tr("删除规则")), box);
    for (auto* b : {pick, addMask, more, remove}) row->addWidget(b);
    bl->addLayout(row);
    // The button lambdas outlive this call, so they capture the list pointer by value.
    QListWidget* target = list;
    connect(pick, &QPushButton::clicked, this, [this, target] {
      // Files or folders below the chosen sources become "Path" rules.
      auto sources = getSourcePathList();
      // The file dialog opens at the first chosen source, or at home when none is ticked yet.
      QString start = sources.empty() ? QDir::homePath() : Q(sources.front());
      for (const QString& f : QFileDialog::getOpenFileNames(this, Q(Face::tr("文件选择")), start))
        AddFilterRow(target, {"Path", f.toStdString()});
    });
    connect(addMask, &QPushButton::clicked, this, [this, target] {
      bool ok = false;
      QString mask = QInputDialog::getText(this, Q(Face::tr("编辑文件后缀名")), "*.txt",
                                           QLineEdit::Normal, "*.", &ok);
      // Only non-blank masks are added, with spaces trimmed: " *.log " becomes "*.log".
      if (ok && !mask.trimmed().isEmpty())
        AddFilterRow(target, {"Mask", mask.trimmed().toStdString()});
    });
    auto* menu = new QMenu(more);
    // The size is entered in KB and stored as bytes. It is widened to 64 bits first, because the
    // upper limit of 2000000000 KB would overflow an int once multiplied. For example, 1024 KB
    // becomes "1048576".
    auto sizeRule = [this, target](const char* type) {
      bool ok = false;
      int kb = QInputDialog::getInt(this, Q(Face::tr("文件大小限制")), "KB", 1024, 0, 2000000000, 1,
                                    &ok);
      if (ok) AddFilterRow(target, {type, std::to_string(static_cast<int64_t>(kb) * 1024)});
    };
    connect(menu->addAction(Q(Face::tr("文件小于 ..."))), &QAction::triggered, this,
            [=] { sizeRule("Smallthan"); });
    connect(menu->addAction(Q(Face::tr("文件大于 ..."))), &QAction::triggered, this,
            [=] { sizeRule("LargerThan"); });
    menu->addSeparator();
    // The hidden-file and system-file rules carry an empty value, so AddFilterRow's duplicate
    // check lets each of them in only once per list.
    connect(menu->addAction(Q(Face::tr("排除隐藏文件"))), &QAction::triggered, this, [=, this] {
      AddFilterRow(target, {"HiddenFile", ""});
    });
    connect(menu->addAction(Q(Face::tr("排除系统文件"))), &QAction::triggered, this, [=, this] {
      AddFilterRow(target, {"SystemFile", ""});
    });
    more->setMenu(menu);
    // Deleting the selected items removes those rules from the list.
    connect(remove, &QPushButton::clicked, this, [target] { qDeleteAll(target->selectedItems()); });
    fl->addWidget(box);
  };
  filterFrame(FACE_NOOP("Face", "将传送符合以下规则的文件"), include_, "lvIncludeFilter");
  filterFrame(FACE_NOOP("Face", "不传送符合以下规则的文件"), exclude_, "lvExcludeFilter");
  pages_->addTab(filterPage, Q(Face::tr("高级筛选")));

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  next_ = new QPushButton(Q(Face::tr("下一步")), this);
  next_->setObjectName("btnNext");
  auto* finish = new QPushButton(Q(Face::tr("完成")), this);
  finish->setObjectName("btnOK");
  bottom->addWidget(next_);
  bottom->addWidget(finish);
  layout->addLayout(bottom);
  // Next steps forward one page, stopping at index 3, the last page ("高级筛选").
  connect(next_, &QPushButton::clicked, this,
          [this] { pages_->setCurrentIndex(std::min(pages_->currentIndex() + 1, 3)); });
  // On the last page Next is disabled, leaving only "完成".
  connect(pages_, &QTabWidget::currentChanged, this,
          [this](int i) { next_->setEnabled(i < pages_->count() - 1); });
  connect(finish, &QPushButton::clicked, this, [this] { Finish(); });
}

// The menu is refilled from the current history each time it opens. Each entry ticks the paths or
// destination IDs it lists, and "清除" erases that history and disables the button.
QMenu* TfrmSelectSendItem::HistoryMenu(QPushButton* button, bool destinations) {
  auto* menu = new QMenu(button);
  auto count = [destinations] {
    return destinations ? SendDesHistoryInfoReadUtil::ReadCount()
                        : SendFileHistoryInfoReadUtil::ReadCount();
  };
  connect(menu, &QMenu::aboutToShow, this, [=, this] {
    menu->clear();
    for (int i = 0; i < count(); ++i) {
      auto entry = destinations ? SendDesHistoryInfoReadUtil::ReadEntry(i)
                                : SendFileHistoryInfoReadUtil::ReadEntry(i);
      QAction* a = menu->addAction(Q(HistoryCaption(entry, destinations)));
      connect(a, &QAction::triggered, this, [this, entry, destinations] {
        // Choosing an entry ticks its sources, or its destinations.
        if (!destinations) {
          for (const auto& p : entry) sources_->Locate(p);
          return;
        }
        for (int r = 0; r < desList_->topLevelItemCount(); ++r) {
          auto* item = desList_->topLevelItem(r);
          // UserRole holds the destination ID that Prepare stored; a row is ticked when the entry
          // lists that ID.
          std::string id = item->data(0, Qt::UserRole).toString().toStdString();
          if (std::find(entry.begin(), entry.end(), id) != entry.end())
            item->setCheckState(0, Qt::Checked);
        }
      });
    }
    menu->addSeparator();
    connect(menu->addAction(Q(Face::tr("清除"))), &QAction::triggered, this, [=] {
      if (destinations) {
        SendInfoWrite::ClearDesHistory();
      } else {
        SendInfoWrite::ClearFileHistory();
      }
      // Once the history is cleared the menu has no entries, so the button is disabled until the
      // next Prepare checks the count again.
      button->setEnabled(false);
    });
  });
  return menu;
}

// The dialog closes only when at least one source is ticked and at least one destination is fully
// checked. Otherwise it shows a warning and jumps to the page that lacks input.
void TfrmSelectSendItem::Finish() {
  if (getSourcePathList().empty()) {
    QMessageBox::warning(this, "Warning", "Please select files or folders to send");
    pages_->setCurrentIndex(0);
    return;
  }
  if (getNetworkDesList().empty()) {
    QMessageBox::warning(this, "Warning", "Please select destination driectory");
    pages_->setCurrentIndex(1);
    return;
  }
  accept();
}

bool TfrmSelectSendItem::ShowAddItem(const std::vector<std::string>& sources,
                                     const std::vector<std::string>& des,
                                     const std::vector<TSendDesRow>& destinations) {
  // Nothing is returned besides accepted; callers read the choices through the getters afterwards.
  Prepare(sources, des, destinations);
  return exec() == QDialog::Accepted;
}

void TfrmSelectSendItem::Prepare(const std::vector<std::string>& sources,
                                 const std::vector<std::string>& des,
                                 const std::vector<TSendDesRow>& destinations) {
  sourceTree_->clear();
  // As in the share picker, a new model replaces the old one on every run, and the old view's
  // connections go with it.
  sources_ = std::make_unique<TCheckTreeView>(
      sourceTree_, std::make_unique<TCheckTree>(FileTreeTops(), FileTreeExtraTops()));
  for (const auto& s : sources) sources_->Model().Locate(s);
  sources_->Rebuild();
  // The clear button is found by the object name set in the constructor. It is then tied to the
  // new view's Changed signal, so it is enabled only while something is ticked.
  auto* clear = findChild<QPushButton*>("btnClearSource");
  clear->setEnabled(!sources.empty());
  connect(sources_.get(), &TCheckTreeView::Changed, clear,
          [this, clear] { clear->setEnabled(sources_->Model().AnyChecked()); });

  desList_->clear();
  int online = 0;
  for (const auto& d : destinations) {
    auto* item = new QTreeWidgetItem(desList_);
    // UserRole holds the destination ID, which getNetworkDesList and the history read. UserRole +
    // 1 holds the online flag, which tickAll and the single-online rule below read.
    item->setData(0, Qt::UserRole, Q(d.ID));
    item->setData(0, Qt::UserRole + 1, d.IsOnline);
    item->setText(0, Q(d.Name) + "  ( " + Q(d.Folder) + " )");
    // Negative free space is shown as 0; offline rows show "离线" instead of a size.
    item->setText(1, d.IsOnline ? Q(MySize::getFileSizeStr(std::max<int64_t>(d.AvailableSpace, 0)))
                                : Q(Face::tr("离线")));
    item->setIcon(0, TMyIcon::RowPicture(d.IsOnline ? 6 : 0));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // The rows whose IDs appear in des start ticked.
    bool tick = std::find(des.begin(), des.end(), d.ID) != des.end();
    item->setCheckState(0, tick ? Qt::Checked : Qt::Unchecked);
    if (d.IsOnline) {
      ++online;
      QFont f = item->font(0);
      f.setBold(true);
      item->setFont(0, f);
    } else {
      item->setForeground(0, Qt::gray);
      item->setForeground(1, Qt::gray);
    }
  }
  // With no destination given, a single online one is ticked for the user.
  if (des.empty() && online == 1)
    for (int i = 0; i < desList_->topLevelItemCount(); ++i)
      if (desList_->topLevelItem(i)->data(0, Qt::UserRole + 1).toBool())
        desList_->topLevelItem(i)->setCheckState(0, Qt::Checked);
  // The histories change only after this dialog closed, or by its own "清除".
  findChild<QPushButton*>("btnFileHistory")
      ->setEnabled(SendFileHistoryInfoReadUtil::ReadCount() > 0);
  findChild<QPushButton*>("btnDesHistory")->setEnabled(SendDesHistoryInfoReadUtil::ReadCount() > 0);
  schedule_->Reset();
  include_->clear();
  exclude_->clear();
  // With sources given, the dialog opens on the destination page; otherwise it opens on the source
  // page.
  pages_->setCurrentIndex(sources.empty() ? 0 : 1);
  // currentChanged does not fire when the index stays the same, so Next's state is set here
  // directly.
  next_->setEnabled(true);
}

std::vector<std::string> TfrmSelectSendItem::getSourcePathList() const {
  // Before the first Prepare there is no view, and the list is empty.
  return sources_ ? sources_->Model().Result() : std::vector<std::string>{};
}

// Only fully checked rows count. Their IDs come from UserRole in row order.
std::vector<std::string> TfrmSelectSendItem::getNetworkDesList() const {
  std::vector<std::string> ids;
  for (int i = 0; i < desList_->topLevelItemCount(); ++i)
    if (desList_->topLevelItem(i)->checkState(0) == Qt::Checked)
      ids.push_back(desList_->topLevelItem(i)->data(0, Qt::UserRole).toString().toStdString());
  return ids;
}

TSchedule TfrmSelectSendItem::getSchedule() const {
  return schedule_->GetSchedule();
}

namespace {
// Rebuilds each rule from the type in UserRole and the value in UserRole + 1; the visible text is
// not used.
TFileFilterList Filters(QListWidget* list) {
  TFileFilterList out;
  for (int i = 0; i < list->count(); ++i)
    out.push_back({list->item(i)->data(Qt::UserRole).toString().toStdString(),
                   list->item(i)->data(Qt::UserRole + 1).toString().toStdString()});
  return out;
}
}  // namespace

// A rule with the same type and value as one already in the list is ignored. The shown text comes
// from FileFilterUtil and falls back to the raw value when that gives no line.
void TfrmSelectSendItem::AddFilterRow(QListWidget* list, const TFileFilterInfo& filter) {
  // One rule of a kind that has no value ("Hidden Files") is enough.
  for (const auto& f : Filters(list))
    if (f.FilterType == filter.FilterType && f.FilterStr == filter.FilterStr) return;
  auto lines = FileFilterUtil::getStringList({filter});
  auto* item = new QListWidgetItem(Q(lines.empty() ? filter.FilterStr : lines.front()), list);
  item->setData(Qt::UserRole, Q(filter.FilterType));
  item->setData(Qt::UserRole + 1, Q(filter.FilterStr));
  // Only mask and path rules get a file icon, taken from the mask or the path.
  if (filter.FilterType == "Mask" || filter.FilterType == "Path")
    item->setIcon(filter.FilterType == "Mask" ? TMyIcon::getIconByFileExt(filter.FilterStr)
                                              : TMyIcon::getIconByFilePath(filter.FilterStr));
}

TFileFilterList TfrmSelectSendItem::IncludeFilters() const {
  return Filters(include_);
}
TFileFilterList TfrmSelectSendItem::ExcludeFilters() const {
  return Filters(exclude_);
}

// ---- my-PC options

TfrmLocalSelect::TfrmLocalSelect(QWidget* parent) : QDialog(parent) {
  setObjectName("FrmLocalSelect");
  setWindowTitle(Q(Face::tr("我的 PC 选项")));
  resize(520, 360);
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  layout->addWidget(pages_);
  // One-level lists with multi-selection, used for both pages of this window.
  auto list = [&](QWidget* page, const QStringList& captions, const char* name) {
    auto* tree = new QTreeWidget(page);
    tree->setObjectName(name);
    tree->setHeaderLabels(captions);
    tree->setRootIsDecorated(false);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree->header()->setStretchLastSection(false);
    return tree;
  };
  auto* sendPage = new QWidget(pages_);
  auto* sl = new QVBoxLayout(sendPage);
  desList_ = list(sendPage, {Q(Face::tr("目标文件夹")), Q(Face::tr("可用空间"))}, "lvLocalDes");
  desList_->setColumnWidth(1, 110);
  sl->addWidget(desList_);
  auto* sendRow = new QHBoxLayout;
  auto* addDes = new QPushButton(Q(Face::tr("选择文件夹")), sendPage);
  auto* removeDes = new QPushButton(Q(Face::tr("删除")), sendPage);
  removeDes->setObjectName("btnRemoveDes");
  sendRow->addWidget(addDes);
  sendRow->addWidget(removeDes);
  sendRow->addStretch();
  sl->addLayout(sendRow);
  pages_->addTab(sendPage, "Send path for my computer");

  auto* sharePage = new QWidget(pages_);
  auto* hl = new QVBoxLayout(sharePage);
  shareList_ = list(sharePage, {Q(Face::tr("路径"))}, "lvSharePath");
  hl->addWidget(shareList_);
  auto* shareRow = new QHBoxLayout;
  auto* folder = new QPushButton(Q(Face::tr("选择文件夹")), sharePage);
  auto* files = new QPushButton(Q(Face::tr("选择文件")), sharePage);
  auto* manual = new QPushButton(Q(Face::tr("手动")), sharePage);
  auto* removeShare = new QPushButton(Q(Face::tr("删除")), sharePage);
  removeShare->setObjectName("btnRemoveShare");
  for (auto* b : {folder, files, manual, removeShare}) shareRow->addWidget(b);
  shareRow->addStretch();
  hl->addLayout(shareRow);
  pages_->addTab(sharePage, "Share path for my computer");

  connect(addDes, &QPushButton::clicked, this, [this] {
    QString dir = QFileDialog::getExistingDirectory(this, Q(Face::tr("选择文件夹")));
    // A cancelled dialog or a folder rejected by CheckLocalPath as a send destination adds
    // nothing. Otherwise the folder is added and the list refreshed at once.
    if (dir.isEmpty() ||
        !CheckLocalPath(dir.toStdString(), MyFilePath::TLocalPathUse::SendDestination))
      return;
    SendRootItemUserApi::AddLocalItem(dir.toStdString());
    Refresh();
  });
  connect(removeDes, &QPushButton::clicked, this, [this] {
    // Column 0 of each selected row holds the path, which is what gets removed.
    for (auto* item : desList_->selectedItems())
      SendRootItemUserApi::RemoveLocalItem(item->text(0).toStdString());
    Refresh();
  });
  connect(folder, &QPushButton::clicked, this, [this] {
    // The dialog opens where the last share folder was picked. That folder is remembered even when
    // CheckLocalPath then rejects it.
    QString dir = QFileDialog::getExistingDirectory(this, "Select folder for share", lastFolder_);
    if (dir.isEmpty()) return;
    lastFolder_ = dir;
    if (!CheckLocalPath(dir.toStdString(), MyFilePath::TLocalPathUse::ShareFolderOrFile)) return;
    // The share list is not refreshed here; the timer below picks up the new row.
    MySharePathApi::AddLocalItem(dir.toStdString(), false);
  });
  connect(files, &QPushButton::clicked, this, [this] {
    for (const QString& f : QFileDialog::getOpenFileNames(this))
      MySharePathApi::AddLocalItem(f.toStdString(), true);
  });
  connect(manual, &QPushButton::clicked, this, [this] {
    bool ok = false;
    QString text =
        QInputDialog::getText(this, "Manually Input", "Enter Path", QLineEdit::Normal, "", &ok);
    if (!ok || text.isEmpty()) return;
    QFileInfo info(text);
    if (!info.exists()) {
      QMessageBox::warning(this, "Warning", text + " does not exist.");
      return;
    }
    if (!CheckLocalPath(text.toStdString(), MyFilePath::TLocalPathUse::ShareFolderOrFile)) return;
    // Typed paths must exist and pass CheckLocalPath, and they are added as files or folders
    // according to what is on disk.
    MySharePathApi::AddLocalItem(text.toStdString(), info.isFile());
  });
  connect(removeShare, &QPushButton::clicked, this, [this] {
    for (auto* item : shareList_->selectedItems())
      MySharePathApi::RemoveLocalItem(item->text(0).toStdString());
  });
  connect(shareList_, &QTreeWidget::itemSelectionChanged, this,
          [=, this] { removeShare->setEnabled(!shareList_->selectedItems().isEmpty()); });
  // Remove starts disabled until a share row is selected.
  removeShare->setEnabled(false);
  // The share rows change through queued face changes; follow them.
  auto* timer = new QTimer(this);
  // Every 500 ms while the window is shown, the lists are refreshed, so share changes show up
  // without a direct call.
  connect(timer, &QTimer::timeout, this, [this] {
    if (isVisible()) Refresh();
  });
  timer->start(500);
}

void TfrmLocalSelect::Refresh() {
  // Rebuilds a list only when its paths differ from the rows shown. When they match, only column 1
  // is rewritten, which keeps the selection; this way the refresh every 500 ms does not reset what
  // the user selected.
  auto fill = [](QTreeWidget* tree, const std::vector<std::pair<std::string, QString>>& rows,
                 bool folders) {
    QStringList want;
    for (const auto& r : rows) want << Q(r.first);
    QStringList have;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) have << tree->topLevelItem(i)->text(0);
    if (want == have) {
      for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setText(1, rows[i].second);
      return;
    }
    tree->clear();
    for (const auto& r : rows) {
      auto* item = new QTreeWidgetItem(tree);
      item->setText(0, Q(r.first));
      item->setText(1, r.second);
      item->setIcon(0, folders ? TMyIcon::ForName("folder") : TMyIcon::getIconByFilePath(r.first));
    }
  };
  std::vector<std::pair<std::string, QString>> des;
  for (const auto& d : SendRootItemInfoReadUtil::ReadLocaDesList())
    des.push_back(
        {d, Q(MySize::getFileSizeStr(std::max<int64_t>(MyHardDisk::getHardDiskFreeSize(d), 0)))});
  fill(desList_, des, true);
  std::vector<std::pair<std::string, QString>> shares;
  // Share rows have no second column text; the share list has only the path column.
  for (const auto& r : ShareView().LocalRows) shares.push_back({r.Path, QString()});
  fill(shareList_, shares, false);
}

void TfrmLocalSelect::ShowPage(int page) {
  // Page 0 is the send-path page; any other value opens the share page.
  pages_->setCurrentIndex(page == 0 ? 0 : 1);
  Refresh();
  show();
  raise();
  activateWindow();
}

void TfrmLocalSelect::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags that carry URLs are accepted.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TfrmLocalSelect::dropEvent(QDropEvent* event) {
  // Dropped on the share page, files and folders become local shares.
  if (pages_->currentIndex() != 1) return;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) {
      QFileInfo info(url.toLocalFile());
      // Local files and folders that exist are added as shares, each marked as a file or a folder.
      if (info.exists()) MySharePathApi::AddLocalItem(info.filePath().toStdString(), info.isFile());
    }
  event->acceptProposedAction();
}

// ---- log window

TfrmTransLog::TfrmTransLog(QWidget* parent) : QDialog(parent) {
  setObjectName("frmTransLog");
  setWindowTitle(Q(Face::tr("传输日志文件")));
  resize(560, 360);
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  auto list = [&](const QStringList& captions, const char* name) {
    auto* tree = new QTreeWidget(pages_);
    tree->setObjectName(name);
    tree->setHeaderLabels(captions);
    tree->setRootIsDecorated(false);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setColumnWidth(0, 200);
    tree->setColumnWidth(1, 220);
    return tree;
  };
  // The completed list has a third column for the finish time; the incomplete list does not.
  completed_ =
      list({Q(Face::tr("文件名")), Q(Face::tr("目录")), Q(Face::tr("完成时间"))}, "lvCompleted");
  incompleted_ = list({Q(Face::tr("文件名")), Q(Face::tr("目录"))}, "lvIncompleted");
  pages_->addTab(completed_, Q(Face::tr("文件完成")));
  pages_->addTab(incompleted_, Q(Face::tr("文件未完成")));
  layout->addWidget(pages_);
}

void TfrmTransLog::ShowLog(const std::string& itemPath, const std::vector<TLogRow>& completed,
                           const std::vector<TLogRow>& incompleted) {
  QString name = QFileInfo(Q(itemPath)).fileName();
  // The title uses the item's file name, or the whole path when the name is empty.
  setWindowTitle(Q(Face::tr("%1 日志文件")).arg(name.isEmpty() ? Q(itemPath) : name));
  auto fill = [](QTreeWidget* tree, const std::vector<TLogRow>& rows) {
    tree->clear();
    for (const auto& r : rows) {
      // Each path is split into a name column and a folder column. The incomplete list has only
      // two columns, so its time text is never shown.
      std::filesystem::path p(r.FilePath);
      auto* item = new QTreeWidgetItem(tree);
      item->setText(0, Q(p.filename().string()));
      item->setText(1, Q(p.parent_path().string()));
      item->setText(2, Q(r.Time));
      item->setIcon(0, TMyIcon::getIconByFileExt(r.FilePath));
    }
  };
  fill(completed_, completed);
  fill(incompleted_, incompleted);
  // When anything is incomplete, that tab opens with a count, for example "文件未完成 (3)"; otherwise
  // the completed tab opens and the count is dropped from the caption.
  if (!incompleted.empty()) {
    pages_->setTabText(1, Q(Face::tr("文件未完成 (%1)")).arg(incompleted.size()));
    pages_->setCurrentIndex(1);
  } else {
    pages_->setTabText(1, Q(Face::tr("文件未完成")));
    pages_->setCurrentIndex(0);
  }
  show();
  raise();
}

// ---- pop-up

TfrmHint::TfrmHint(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("frmHint");
  setWindowTitle(Q(Face::tr("提示")));
  setFixedSize(258, 113);
  setAutoFillBackground(true);
  setStyleSheet("#frmHint { border: 1px solid #7a9cc6; background: #f4f8fc; }");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 4, 4, 6);
  auto* top = new QHBoxLayout;
  title_ = new QLabel(this);
  title_->setObjectName("lbTitle");
  QFont f = title_->font();
  f.setBold(true);
  title_->setFont(f);
  auto* close = new QPushButton("X", this);
  close->setObjectName("btnClose");
  close->setFixedSize(20, 20);
  close->setFlat(true);
  top->addWidget(title_);
  top->addStretch();
  top->addWidget(close);
  layout->addLayout(top);
  auto* mid = new QHBoxLayout;
  icon_ = new QLabel(this);
  icon_->setFixedSize(32, 32);
  auto* texts = new QVBoxLayout;
  file_ = new QLabel(this);
  file_->setObjectName("lbFile");
  from_ = new QLabel(this);
  from_->setObjectName("lbFrom");
  texts->addWidget(file_);
  texts->addWidget(from_);
  mid->addWidget(icon_);
  mid->addLayout(texts, 1);
  layout->addLayout(mid);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  open_ = new QPushButton(Q(Face::tr("打开文件夹")), this);
  open_->setObjectName("btnOpenFolder");
  run_ = new QPushButton(Q(Face::tr("运行文件")), this);
  run_->setObjectName("btnRunFile");
  buttons->addWidget(open_);
  buttons->addWidget(run_);
  layout->addLayout(buttons);
  closeTimer_ = new QTimer(this);
  closeTimer_->setSingleShot(true);
  connect(closeTimer_, &QTimer::timeout, this, &QWidget::hide);
  connect(close, &QPushButton::clicked, this, &QWidget::hide);
  connect(open_, &QPushButton::clicked, this,
          [this] { platform::ShellOpen(QFileInfo(path_).absolutePath().toStdString()); });
  connect(run_, &QPushButton::clicked, this, [this] { platform::ShellOpen(path_.toStdString()); });
}

void TfrmHint::ShowNotice(const QString& title, const QString& path, const QString& fromLabel,
                          const QString& fromText, bool isFile, int seconds) {
  path_ = path;
  // A duration of 0 or less becomes 10 seconds. It is kept so that leaving the pop-up with the
  // mouse can restart the same countdown.
  seconds_ = seconds > 0 ? seconds : 10;
  title_->setText(title);
  QString name = QFileInfo(path).fileName();
  // Both lines are cut to 200 pixels. The file name is shortened in the middle, so its start and
  // its extension stay visible.
  file_->setText(fontMetrics().elidedText("Remote Files: " + name, Qt::ElideMiddle, 200));
  from_->setText(fontMetrics().elidedText(fromLabel + ": " + fromText, Qt::ElideRight, 200));
  icon_->setPixmap(
      (isFile ? TMyIcon::getIconByFilePath(path.toStdString()) : TMyIcon::ForName("folder"))
          .pixmap(32, 32));
  // "运行文件" works only for files; "打开文件夹" opens the folder that holds the path.
  run_->setEnabled(isFile);
  // Every notice restarts the countdown, including one that replaces text already on screen.
  closeTimer_->start(seconds_ * 1000);
  if (isVisible()) return;  // a new notice replaces the text of the one on screen
  if (QScreen* screen = QApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    // Places the pop-up in the bottom-right corner of the available area. With area.right() 1919
    // and a width of 258, x is 1662, so the pop-up covers columns 1662 to 1919.
    move(area.right() - width() + 1, area.bottom() - height() + 1);
  }
  show();
  raise();
}

void TfrmHint::enterEvent(QEnterEvent* event) {
  closeTimer_->stop();  // stays while the mouse is over it
  QWidget::enterEvent(event);
}

void TfrmHint::leaveEvent(QEvent* event) {
  // Leaving with the mouse restarts the full duration instead of resuming what was left.
  if (isVisible()) closeTimer_->start(seconds_ * 1000);
  QWidget::leaveEvent(event);
}

// Returns true when LocalPathError finds nothing wrong for that use. Otherwise it shows the error
// text and returns false, so callers simply stop.
bool CheckLocalPath(const std::string& path, MyFilePath::TLocalPathUse use) {
  std::string wrong = MyFilePath::LocalPathError(path, use);
  if (wrong.empty()) return true;
  MyMessageBox::ShowError(wrong);
  return false;
}
