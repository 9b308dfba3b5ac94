// The send dialog.
#include "ui/Dialogs.h"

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
#include "send/SendInfo.h"
#include "ui/DialogParts.h"
#include "ui/Icons.h"
#include "ui/QtText.h"
#include "ui/view/SendTree.h"

using QtText::Q;
using QtText::U;

// The four tabs are added in a fixed order: sources 0, destinations 1, schedule 2, filters 3.
// Next, Finish and Prepare's starting page all rely on these indices.
TfrmSelectSendItem::TfrmSelectSendItem(QWidget* parent) : QDialog(parent) {
  setObjectName("frmSelectSendItem");
  setWindowTitle(Q(Face::tr("传送文件或文件夹")));
  resize(620, 480);
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  pages_->setObjectName("PcMain");
  layout->addWidget(pages_);

  AddSourcePage();
  AddDestinationPage();
  schedule_ = new TScheduleWidget(pages_);
  pages_->addTab(schedule_, Q(Face::tr("日程安排")));
  AddFilterPage();

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  next_ = new QPushButton(Q(Face::tr("下一步")), this);
  next_->setObjectName("btnNext");
  auto* finish = new QPushButton(Q(Face::tr("完成")), this);
  finish->setObjectName("btnOK");
  bottom->addWidget(next_);
  bottom->addWidget(finish);
  layout->addLayout(bottom);
  connect(next_, &QPushButton::clicked, this,
          [this] { pages_->setCurrentIndex(std::min(pages_->currentIndex() + 1, 3)); });
  connect(pages_, &QTabWidget::currentChanged, this,
          [this](int i) { next_->setEnabled(i < pages_->count() - 1); });
  connect(finish, &QPushButton::clicked, this, [this] { Finish(); });
}

// "传送文件": the files and folders to send.
void TfrmSelectSendItem::AddSourcePage() {
  auto* sourcePage = new QWidget(pages_);
  auto* sl = new QVBoxLayout(sourcePage);
  // Only the widget is made here; the checkable model behind it, sources_, is created by each
  // Prepare.
  sourceTree_ =
      FileTree(sourcePage, "vstSelectPath",
               {Q(Face::tr("File Name")), Q(Face::tr("File Size")), Q(Face::tr("File Date"))});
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
  fileHistory->setMenu(HistoryMenu(fileHistory, false));
  sourceButtons->addStretch();
  sl->addLayout(sourceButtons);
  pages_->addTab(sourcePage, Q(Face::tr("传送文件")));
  connect(manual, &QPushButton::clicked, this, [this] {
    bool ok = false;
    QString text = QInputDialog::getText(this, Q(Face::tr("Manually Input")),
                                         Q(Face::tr("File or Folder Name")), QLineEdit::Normal,
                                         QString(), &ok);
    // Cancelled or empty input does nothing. A path that does not exist shows a warning and is not
    // added.
    if (!ok || text.isEmpty()) return;
    if (!QFileInfo::exists(text)) {
      QMessageBox::warning(this, Q(Face::tr("Warning")),
                           Q(Face::Arg(Face::tr("%1 does not exist."), {text.toStdString()})));
      return;
    }
    sources_->Locate(text.toStdString());
  });
  // Unticks every source, rebuilds the tree and disables the button. The Changed connection made
  // in Prepare enables it again once something is ticked.
  connect(clear, &QPushButton::clicked, this, [this, clear] {
    sources_->Model().ClearAll();
    sources_->Rebuild();
    clear->setEnabled(false);
  });
  connect(chooseFolder, &QPushButton::clicked, this, [this] {
    QString dir = QFileDialog::getExistingDirectory(this, Q(Face::tr("select a folder to send")));
    if (!dir.isEmpty()) sources_->Locate(dir.toStdString());
  });
  connect(chooseFiles, &QPushButton::clicked, this, [this] {
    for (const QString& f : QFileDialog::getOpenFileNames(this)) sources_->Locate(f.toStdString());
  });
}

// "目标对象": the destinations, online ones first.
void TfrmSelectSendItem::AddDestinationPage() {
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
  // Uses the online flag that Prepare stores under UserRole + 1. (true, true) ticks online rows
  // and unticks offline ones, (false, true) ticks all rows, and (false, false) unticks all rows.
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
  // Only a keyboard move ticks a row: there must be a previous item, the list must have focus and
  // no mouse button may be down. This never unticks a row.
  connect(desList_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item, QTreeWidgetItem* previous) {
            // Keyboard focus ticks a row (not the tree's own first pick).
            if (item && previous && desList_->hasFocus() &&
                QApplication::mouseButtons() == Qt::NoButton)
              item->setCheckState(0, Qt::Checked);
          });
}

// "高级筛选": what is sent and what is not.
void TfrmSelectSendItem::AddFilterPage() {
  auto* filterPage = new QWidget(pages_);
  auto* fl = new QHBoxLayout(filterPage);
  // Called twice. The list pointer is assigned through the reference, which sets include_ and
  // exclude_, and target keeps it for the button lambdas.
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
    QListWidget* target = list;
    connect(pick, &QPushButton::clicked, this, [this, target] {
      // Files or folders below the chosen sources become "Path" rules.
      auto sources = getSourcePathList();
      // The file dialog starts at the first chosen source, or at the home folder when none is
      // chosen.
      QString start = sources.empty() ? QDir::homePath() : Q(sources.front());
      for (const QString& f : QFileDialog::getOpenFileNames(this, Q(Face::tr("文件选择")), start))
        AddFilterRow(target, {"Path", f.toStdString()});
    });
    connect(addMask, &QPushButton::clicked, this, [this, target] {
      bool ok = false;
      QString mask = QInputDialog::getText(this, Q(Face::tr("编辑文件后缀名")), "*.txt",
                                           QLineEdit::Normal, "*.", &ok);
      // The mask is trimmed, and a blank mask is ignored.
      if (ok && !mask.trimmed().isEmpty())
        AddFilterRow(target, {"Mask", mask.trimmed().toStdString()});
    });
    auto* menu = new QMenu(more);
    auto sizeRule = [this, target](const char* type) {
      bool ok = false;
      // The limit is entered in KB, from 0 to 2,000,000,000, default 1024, and stored in bytes as
      // a decimal string. The value is widened to 64 bits before multiplying, so 1024 gives
      // "1048576" and the maximum gives 2048000000000 without overflow.
      int kb = QInputDialog::getInt(this, Q(Face::tr("文件大小限制")), Q(Face::tr("KB")), 1024, 0,
                                    2000000000, 1, &ok);
      if (ok) AddFilterRow(target, {type, std::to_string(static_cast<int64_t>(kb) * 1024)});
    };
    connect(menu->addAction(Q(Face::tr("文件小于 ..."))), &QAction::triggered, this,
            [=] { sizeRule("Smallthan"); });
    connect(menu->addAction(Q(Face::tr("文件大于 ..."))), &QAction::triggered, this,
            [=] { sizeRule("LargerThan"); });
    menu->addSeparator();
    connect(menu->addAction(Q(Face::tr("排除隐藏文件"))), &QAction::triggered, this, [=, this] {
      AddFilterRow(target, {"HiddenFile", ""});
    });
    // "排除系统文件" is not offered: Linux files carry no system mark, so the
    // rule would never match. A rule stored by another build stays listed.
    more->setMenu(menu);
    // Deleting a QListWidgetItem takes it out of its list, so this removes the selected rules.
    connect(remove, &QPushButton::clicked, this, [target] { qDeleteAll(target->selectedItems()); });
    fl->addWidget(box);
  };
  filterFrame(FACE_NOOP("Face", "将传送符合以下规则的文件"), include_, "lvIncludeFilter");
  filterFrame(FACE_NOOP("Face", "不传送符合以下规则的文件"), exclude_, "lvExcludeFilter");
  pages_->addTab(filterPage, Q(Face::tr("高级筛选")));
}

// The menu is rebuilt each time it is about to show, so it always lists the stored history. Each
// entry is a list of source paths or destination IDs.
QMenu* TfrmSelectSendItem::HistoryMenu(QPushButton* button, bool destinations) {
  auto* menu = new QMenu(button);
  auto count = [destinations] {
    return destinations ? SendDesHistoryInfoReadUtil::ReadCount()
                        : SendFileHistoryInfoReadUtil::ReadCount();
  };
  connect(menu, &QMenu::aboutToShow, this, [=, this] {
    menu->clear();
    // The count is read again on each pass, straight from the history store.
    for (int i = 0; i < count(); ++i) {
      auto entry = destinations ? SendDesHistoryInfoReadUtil::ReadEntry(i)
                                : SendFileHistoryInfoReadUtil::ReadEntry(i);
      QAction* a = menu->addAction(Q(HistoryCaption(entry, destinations)));
      // The entry is captured by value, so the action keeps its own copy of the paths or IDs.
      connect(a, &QAction::triggered, this, [this, entry, destinations] {
        // Choosing an entry ticks its sources, or its destinations.
        if (!destinations) {
          for (const auto& p : entry) sources_->Locate(p);
          return;
        }
        // Rows whose ID, kept under UserRole, appears in the entry are ticked. IDs with no row are
        // ignored, and no row is unticked.
        for (int r = 0; r < desList_->topLevelItemCount(); ++r) {
          auto* item = desList_->topLevelItem(r);
          std::string id = item->data(0, Qt::UserRole).toString().toStdString();
          if (std::find(entry.begin(), entry.end(), id) != entry.end())
            item->setCheckState(0, Qt::Checked);
        }
      });
    }
    menu->addSeparator();
    // Empties the stored history and disables the button. Prepare enables it again only when the
    // history has entries.
    connect(menu->addAction(Q(Face::tr("清除"))), &QAction::triggered, this, [=] {
      if (destinations) {
        SendInfoWrite::ClearDesHistory();
      } else {
        SendInfoWrite::ClearFileHistory();
      }
      button->setEnabled(false);
    });
  });
  return menu;
}

// Checks sources first and then destinations. When one is missing it warns, switches to tab 0 or 1
// and keeps the dialog open.
void TfrmSelectSendItem::Finish() {
  if (getSourcePathList().empty()) {
    QMessageBox::warning(this, Q(Face::tr("Warning")),
                         Q(Face::tr("Please select files or folders to send")));
    pages_->setCurrentIndex(0);
    return;
  }
  if (getNetworkDesList().empty()) {
    QMessageBox::warning(this, Q(Face::tr("Warning")),
                         Q(Face::tr("Please select destination driectory")));
    pages_->setCurrentIndex(1);
    return;
  }
  accept();
}

// sources are pre-ticked, rows listed in destinations are ticked when their ID is in des, and the
// result is true only when Finish accepts.
bool TfrmSelectSendItem::ShowAddItem(const std::vector<std::string>& sources,
                                     const std::vector<std::string>& des,
                                     const std::vector<TSendDesRow>& destinations) {
  Prepare(sources, des, destinations);
  return exec() == QDialog::Accepted;
}

void TfrmSelectSendItem::Prepare(const std::vector<std::string>& sources,
                                 const std::vector<std::string>& des,
                                 const std::vector<TSendDesRow>& destinations) {
  sourceTree_->clear();
  // Each call replaces the previous view and model, so ticks from an earlier showing are dropped,
  // and the Changed connection below is made on the new view.
  sources_ = std::make_unique<TCheckTreeView>(
      sourceTree_, std::make_unique<TCheckTree>(FileTreeTops(), FileTreeExtraTops()));
  for (const auto& s : sources) sources_->Model().Locate(s);
  sources_->Rebuild();
  auto* clear = findChild<QPushButton*>("btnClearSource");
  clear->setEnabled(!sources.empty());
  connect(sources_.get(), &TCheckTreeView::Changed, clear,
          [this, clear] { clear->setEnabled(sources_->Model().AnyChecked()); });

  desList_->clear();
  int online = 0;
  for (const auto& d : destinations) {
    auto* item = new QTreeWidgetItem(desList_);
    item->setData(0, Qt::UserRole, Q(d.ID));
    item->setData(0, Qt::UserRole + 1, d.IsOnline);
    item->setText(0, Q(d.Name) + "  ( " + Q(d.Folder) + " )");
    // Free space is shown only for online destinations, with negative values shown as 0. Offline
    // rows show "离线" instead.
    item->setText(1, d.IsOnline ? Q(MySize::getFileSizeStr(std::max<int64_t>(d.AvailableSpace, 0)))
                                : Q(Face::tr("离线")));
    item->setIcon(0, TMyIcon::RowPicture(d.IsOnline ? 6 : 0));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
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
  // The dialog opens on the destinations tab when sources were given, and on the sources tab
  // otherwise.
  pages_->setCurrentIndex(sources.empty() ? 0 : 1);
  // currentChanged fires only on a real change, so Next is enabled directly here in case the page
  // index stayed the same.
  next_->setEnabled(true);
}

// Empty before the first Prepare.
std::vector<std::string> TfrmSelectSendItem::getSourcePathList() const {
  return sources_ ? sources_->Model().Result() : std::vector<std::string>{};
}

// The IDs of ticked rows, in list order.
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
// Type and value are read back from the item data, not from the displayed text.
TFileFilterList Filters(QListWidget* list) {
  TFileFilterList out;
  for (int i = 0; i < list->count(); ++i)
    out.push_back({list->item(i)->data(Qt::UserRole).toString().toStdString(),
                   list->item(i)->data(Qt::UserRole + 1).toString().toStdString()});
  return out;
}
}  // namespace

void TfrmSelectSendItem::AddFilterRow(QListWidget* list, const TFileFilterInfo& filter) {
  // One rule of a kind that has no value ("Hidden Files") is enough.
  for (const auto& f : Filters(list))
    if (f.FilterType == filter.FilterType && f.FilterStr == filter.FilterStr) return;
  // The displayed text comes from FileFilterUtil, falling back to the raw value when it gives no
  // line. An icon is set only for Mask and Path rules.
  auto lines = FileFilterUtil::getStringList({filter});
  auto* item = new QListWidgetItem(Q(lines.empty() ? filter.FilterStr : lines.front()), list);
  item->setData(Qt::UserRole, Q(filter.FilterType));
  item->setData(Qt::UserRole + 1, Q(filter.FilterStr));
  if (filter.FilterType == "Mask" || filter.FilterType == "Path")
    item->setIcon(filter.FilterType == "Mask" ? TMyIcon::getIconByFileExt(filter.FilterStr)
                                              : TMyIcon::getIconByFilePath(filter.FilterStr));
}

// The include list's rules, in list order.
TFileFilterList TfrmSelectSendItem::IncludeFilters() const {
  return Filters(include_);
}
TFileFilterList TfrmSelectSendItem::ExcludeFilters() const {
  return Filters(exclude_);
}
