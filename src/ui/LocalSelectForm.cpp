// "我的 PC 选项": local send destinations and the shares of this computer's own tree.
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
#include "send/SendControl.h"
#include "send/SendInfo.h"
#include "share/SharePathInfo.h"
#include "share/ShareShow.h"
#include "ui/DialogParts.h"
#include "ui/Icons.h"
#include "ui/QtText.h"
#include "ui/view/SendTree.h"

using QtText::Q;
using QtText::U;

// Two tabs: local send destinations with their free space, and local share paths. Buttons add or
// remove rows through the send and share APIs. A timer keeps the share list in step with changes
// that arrive later.
TfrmLocalSelect::TfrmLocalSelect(QWidget* parent) : QDialog(parent) {
  setObjectName("FrmLocalSelect");
  setWindowTitle(Q(Face::tr("我的 PC 选项")));
  resize(520, 360);
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  layout->addWidget(pages_);
  // Builds a flat list with multi-selection whose first column, the path, takes the spare width.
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
  // The free-space column stays at a fixed width of 110.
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
  pages_->addTab(sendPage, Q(Face::tr("Send path for my computer")));

  auto* sharePage = new QWidget(pages_);
  auto* hl = new QVBoxLayout(sharePage);
  shareList_ = list(sharePage, {Q(Face::tr("路径"))}, "lvSharePath");
  hl->addWidget(shareList_);
  auto* shareRow = new QHBoxLayout;
  auto* folder = new QPushButton(Q(Face::tr("选择文件夹")), sharePage);
  auto* files = new QPushButton(Q(Face::tr("选择文件")), sharePage);
  auto* manual = new QPushButton(Q(Face::tr("手动输入")), sharePage);
  auto* removeShare = new QPushButton(Q(Face::tr("删除")), sharePage);
  removeShare->setObjectName("btnRemoveShare");
  for (auto* b : {folder, files, manual, removeShare}) shareRow->addWidget(b);
  shareRow->addStretch();
  hl->addLayout(shareRow);
  pages_->addTab(sharePage, Q(Face::tr("Share path for my computer")));

  connect(addDes, &QPushButton::clicked, this, [this] {
    QString dir = QFileDialog::getExistingDirectory(this, Q(Face::tr("选择文件夹")));
    // The folder is added only if a folder was chosen and CheckLocalPath accepts it as a send
    // destination. The list is refreshed at once afterwards.
    if (dir.isEmpty() ||
        !CheckLocalPath(dir.toStdString(), MyFilePath::TLocalPathUse::SendDestination))
      return;
    SendRootItemUserApi::AddLocalItem(dir.toStdString());
    Refresh();
  });
  connect(removeDes, &QPushButton::clicked, this, [this] {
    // Each selected row is removed by the path in its first column.
    for (auto* item : desList_->selectedItems())
      SendRootItemUserApi::RemoveLocalItem(item->text(0).toStdString());
    Refresh();
  });
  connect(folder, &QPushButton::clicked, this, [this] {
    QString dir = QFileDialog::getExistingDirectory(this, Q(Face::tr("Select folder for share")),
                                                    lastFolder_);
    if (dir.isEmpty()) return;
    // The chosen folder is remembered even when the check below rejects it, so the next dialog
    // opens there.
    lastFolder_ = dir;
    if (!CheckLocalPath(dir.toStdString(), MyFilePath::TLocalPathUse::ShareFolderOrFile)) return;
    // No Refresh here: the new share row appears through the timer below.
    MySharePathApi::AddLocalItem(dir.toStdString(), false);
  });
  connect(files, &QPushButton::clicked, this, [this] {
    // The picked files are added as files without a CheckLocalPath check. A cancelled dialog gives
    // an empty list and adds nothing.
    for (const QString& f : QFileDialog::getOpenFileNames(this))
      MySharePathApi::AddLocalItem(f.toStdString(), true);
  });
  connect(manual, &QPushButton::clicked, this, [this] {
    bool ok = false;
    QString text = QInputDialog::getText(this, Q(Face::tr("Manually Input")),
                                         Q(Face::tr("Enter Path")), QLineEdit::Normal, "", &ok);
    // A cancel or an empty entry does nothing; a path that does not exist gets a warning instead.
    if (!ok || text.isEmpty()) return;
    QFileInfo info(text);
    if (!info.exists()) {
      QMessageBox::warning(this, Q(Face::tr("Warning")),
                           Q(Face::Arg(Face::tr("%1 does not exist."), {text.toStdString()})));
      return;
    }
    if (!CheckLocalPath(text.toStdString(), MyFilePath::TLocalPathUse::ShareFolderOrFile)) return;
    // isFile decides whether the path is added as a file or as a folder.
    MySharePathApi::AddLocalItem(text.toStdString(), info.isFile());
  });
  connect(removeShare, &QPushButton::clicked, this, [this] {
    for (auto* item : shareList_->selectedItems())
      MySharePathApi::RemoveLocalItem(item->text(0).toStdString());
  });
  // Share rows can be removed only while some are selected, and the button starts disabled. The
  // send page's remove button has no such rule.
  connect(shareList_, &QTreeWidget::itemSelectionChanged, this,
          [=, this] { removeShare->setEnabled(!shareList_->selectedItems().isEmpty()); });
  removeShare->setEnabled(false);
  // The share rows change through queued face changes; follow them.
  auto* timer = new QTimer(this);
  // Runs every 500 ms for as long as the dialog exists, but refreshes only while it is visible.
  connect(timer, &QTimer::timeout, this, [this] {
    if (isVisible()) Refresh();
  });
  timer->start(500);
}

void TfrmLocalSelect::Refresh() {
  // Rebuilds a list only when its paths change, so selection and scrolling survive a timer tick.
  auto fill = [](QTreeWidget* tree, const std::vector<std::pair<std::string, QString>>& rows,
                 bool folders) {
    QStringList want;
    for (const auto& r : rows) want << Q(r.first);
    QStringList have;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) have << tree->topLevelItem(i)->text(0);
    // The comparison covers order as well as content. When the rows match, only the second column
    // is rewritten, for example new free-space figures.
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
      // Destinations always show the folder picture; shares show the per-path picture from the
      // desktop.
      item->setIcon(0, folders ? TMyIcon::ForName("folder") : TMyIcon::getIconByFilePath(r.first));
    }
  };
  std::vector<std::pair<std::string, QString>> des;
  for (const auto& d : SendRootItemInfoReadUtil::ReadLocaDesList())
    des.push_back(
        {d, Q(MySize::getFileSizeStr(std::max<int64_t>(MyHardDisk::getHardDiskFreeSize(d), 0)))});
  fill(desList_, des, true);
  std::vector<std::pair<std::string, QString>> shares;
  // Share rows carry only a path, so their second column is set to empty text.
  for (const auto& r : ShareView().LocalRows) shares.push_back({r.Path, QString()});
  fill(shareList_, shares, false);
}

void TfrmLocalSelect::ShowPage(int page) {
  // 0 selects the send tab and any other value the share tab. The rows are refreshed before the
  // window is shown.
  pages_->setCurrentIndex(page == 0 ? 0 : 1);
  Refresh();
  show();
  raise();
  activateWindow();
}

void TfrmLocalSelect::dragEnterEvent(QDragEnterEvent* event) {
  // Any drag carrying URLs is accepted, whatever tab is open; dropEvent then decides what is used.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TfrmLocalSelect::dropEvent(QDropEvent* event) {
  // Dropped on the share page, files and folders become local shares.
  if (pages_->currentIndex() != 1) return;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) {
      QFileInfo info(url.toLocalFile());
      if (info.exists()) MySharePathApi::AddLocalItem(info.filePath().toStdString(), info.isFile());
    }
  event->acceptProposedAction();
}
