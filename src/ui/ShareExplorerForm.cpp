/*
 * A modal dialog for choosing files and folders to download, with a browse tab and a search tab
 * over the explorer model's two trees. A 100 ms timer drives Pump, which advances the model,
 * mirrors both node trees into their QTreeWidgets through maps keyed by node address, and then
 * refreshes the status lines and the OK button. Checking, expanding, searching and stopping go to
 * the model and pump at once, so the widgets update before the next tick. Each row stores its
 * node's address as UserRole data and NodeOf reads it back. syncing_ marks changes made by Sync so
 * the handlers do not send them back to the model.
 */
#include "ui/ShareExplorerForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/SizeUtil.h"
#include "sharedown/ShareDownControl.h"
#include "sharedown/ShareDownInfo.h"
#include "ui/DialogParts.h"
#include "ui/Icons.h"
#include "ui/PreviewForm.h"
#include "ui/QtText.h"
#include "ui/view/PreviewView.h"

using QtText::Q;
using QtText::S;
using QtText::U;

namespace {
// Pump ticks (100 ms) before the marquee shows.
constexpr int kMarqueeTicks = 3;

// Both tabs use the same three columns (name, size, time); the name column takes the spare width.
QTreeWidget* MakeExplorerTree(QWidget* parent, const char* name) {
  auto* tree = new QTreeWidget(parent);
  tree->setObjectName(name);
  tree->setHeaderLabels({Q(Face::tr("名称")), Q(Face::tr("大小")), Q(Face::tr("修改时间"))});
  tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  tree->setColumnWidth(1, 80);
  tree->setColumnWidth(2, 140);
  return tree;
}

// A page's status line: a text, and a marquee bar shown while it waits.
void AddStatusRow(QWidget* page, QVBoxLayout* layout, const char* name, QLabel*& status,
                  QProgressBar*& bar) {
  auto* row = new QHBoxLayout;
  status = new QLabel(page);
  status->setObjectName(name);
  bar = new QProgressBar(page);
  // A range of 0 to 0 makes QProgressBar an indeterminate busy bar; it stays hidden until
  // UpdateStatus shows it.
  bar->setRange(0, 0);
  bar->setMaximumHeight(12);
  bar->hide();
  row->addWidget(status, 1);
  row->addWidget(bar, 1);
  layout->addLayout(row);
}

// A node without a time gets an empty cell.
QString TimeText(const TExplorerNode& n) {
  return n.HasTime ? Q(DateTimeUtil::Text(n.Time)) : QString();
}
}  // namespace

TfrmRestoreExplorer::TfrmRestoreExplorer(QWidget* parent) : QDialog(parent) {
  setObjectName(TExplorerWindowModel::kWindow);
  setWindowTitle(Q(Face::tr("选择文件或文件夹去下载")));
  resize(640, 520);
  auto* outer = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  outer->addWidget(tabs_, 1);

  auto* explorePage = new QWidget(tabs_);
  auto* el = new QVBoxLayout(explorePage);
  explorerTree_ = MakeExplorerTree(explorePage, "vstExplorer");
  el->addWidget(explorerTree_, 1);
  AddStatusRow(explorePage, el, "plExplorerStatus", explorerStatus_, explorerBar_);
  tabs_->addTab(explorePage, Q(Face::tr("浏览文件")));

  auto* searchPage = new QWidget(tabs_);
  auto* sl = new QVBoxLayout(searchPage);
  auto* sr = new QHBoxLayout;
  searchBox_ = new QComboBox(searchPage);
  searchBox_->setObjectName("cbbSearchName");
  searchBox_->setEditable(true);
  searchButton_ = new QPushButton(Q(Face::tr("搜索")), searchPage);
  searchButton_->setObjectName("btnSearch");
  stopButton_ = new QPushButton(Q(Face::tr("停止")), searchPage);
  stopButton_->setObjectName("btnStop");
  stopButton_->hide();
  sr->addWidget(searchBox_, 1);
  sr->addWidget(searchButton_);
  sr->addWidget(stopButton_);
  sl->addLayout(sr);
  searchTree_ = MakeExplorerTree(searchPage, "vstSearch");
  sl->addWidget(searchTree_, 1);
  AddStatusRow(searchPage, sl, "plSearchStatus", searchStatus_, searchBar_);
  tabs_->addTab(searchPage, Q(Face::tr("搜索文件")));

  auto* saveRow = new QHBoxLayout;
  saveRow->addWidget(new QLabel(Q(Face::tr("下载到：")), this));
  saveCombo_ = new QComboBox(this);
  saveCombo_->setObjectName("cbbSavePath");
  saveCombo_->setEditable(true);
  saveRow->addWidget(saveCombo_, 1);
  auto* browse = new QPushButton(Q(Face::tr("浏览 ...")), this);
  browse->setObjectName("btnBrowse");
  saveRow->addWidget(browse);
  outer->addLayout(saveRow);
  auto* bottom = new QHBoxLayout;
  openWhenDone_ = new QCheckBox(Q(Face::tr("下载完成自动打开")), this);
  openWhenDone_->setObjectName("chkExplorer");
  previewButton_ = new QPushButton(Q(Face::tr("预览")), this);
  previewButton_->setObjectName("btnPreview");
  previewButton_->hide();
  ok_ = new QPushButton(Q(Face::tr("确定")), this);
  ok_->setObjectName("btnOK");
  auto* cancel = new QPushButton(Q(Face::tr("取消")), this);
  bottom->addWidget(openWhenDone_);
  bottom->addWidget(previewButton_);
  bottom->addStretch();
  bottom->addWidget(ok_);
  bottom->addWidget(cancel);
  outer->addLayout(bottom);

  // The preview reads the save folder from the combo each time it asks, so later edits to the path
  // still count.
  preview_ = new TfrmPreView(this);
  preview_->SetSaveFolder([this] { return S(saveCombo_->currentText()); });

  connect(ok_, &QPushButton::clicked, this, [this] { Accept(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(browse, &QPushButton::clicked, this, [this] { BrowseSaveFolder(this, saveCombo_); });
  connect(searchButton_, &QPushButton::clicked, this,
          [this] { Search(S(searchBox_->currentText())); });
  connect(searchBox_->lineEdit(), &QLineEdit::returnPressed, this,
          [this] { Search(S(searchBox_->currentText())); });
  connect(stopButton_, &QPushButton::clicked, this, [this] {
    stopButton_->setEnabled(false);
    model_.StopSearch();
  });
  connect(previewButton_, &QPushButton::clicked, this, [this] { PreviewFocused(); });
  // Both trees get the same handlers; inSearch is fixed per tree for Expand, while the check
  // handler finds its tree through item->treeWidget().
  for (auto* tree : {explorerTree_, searchTree_}) {
    bool inSearch = tree == searchTree_;
    connect(tree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
      // Only the checkbox column counts, and check states written by Sync are ignored.
      if (syncing_ || column != 0) return;
      TExplorerNode* node = NodeOf(item);
      if (!node) return;
      bool checked = item->checkState(0) == Qt::Checked;
      (item->treeWidget() == searchTree_ ? model_.Search() : model_.Explorer())
          .SetChecked(node, checked);
      // Pumping at once lets the model's updated states, such as a parent turning mixed, reach the
      // widget without waiting for the timer.
      Pump();
    });
    connect(tree, &QTreeWidget::itemExpanded, this, [this, inSearch](QTreeWidgetItem* item) {
      if (syncing_) return;
      // The model is told which tree the node belongs to; this Pump shows whatever children it
      // holds by then.
      model_.Expand(NodeOf(item), inSearch);
      Pump();
    });
    connect(tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
      // Collapsing only clears the flag and does not pump; with Expanded false, SyncList no longer
      // re-expands the row.
      if (TExplorerNode* n = NodeOf(item)) n->Expanded = false;
    });
    connect(tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
      TExplorerNode* n = NodeOf(item);
      previewButton_->setVisible(n && n->IsFile);
      // While the preview is open, moving to another file previews it.
      if (n && n->IsFile && preview_->IsShowing()) PreviewFocused();
    });
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
      TExplorerNode* n = NodeOf(item);
      if (n && n->IsFile) PreviewFocused();
    });
  }
  // The 100 ms interval is the tick length that kMarqueeTicks counts.
  pump_.setInterval(100);
  connect(&pump_, &QTimer::timeout, this, [this] { Pump(); });
}

TfrmRestoreExplorer::~TfrmRestoreExplorer() {
  // Closes the model also when the dialog is destroyed without passing through done.
  model_.Close();
}

TExplorerNode* TfrmRestoreExplorer::NodeOf(QTreeWidgetItem* item) const {
  if (!item) return nullptr;
  // The address is the one SyncList stored for the row.
  return static_cast<TExplorerNode*>(item->data(0, Qt::UserRole).value<void*>());
}

void TfrmRestoreExplorer::Prepare(const std::string& rootPath, const std::string& ownerId,
                                  bool isLocal, bool isFile) {
  model_.LoadSettings();
  // The item maps are cleared along with the widgets, so no entry keyed by an old node's address
  // carries over into the tree that Open builds.
  explorerTree_->clear();
  searchTree_->clear();
  explorerItems_.clear();
  searchItems_.clear();
  model_.Open(rootPath, ownerId, isLocal, isFile);
  searchBox_->clear();
  for (const auto& h : model_.SearchHistory()) searchBox_->addItem(Q(h));
  // The history fills the drop-down, but the edit box starts empty.
  searchBox_->setCurrentText("");
  saveCombo_->clear();
  for (const auto& p : ShareDownInfoReadUtil::ReadSavePathHistory()) saveCombo_->addItem(Q(p));
  openWhenDone_->setChecked(model_.OpenWhenDone());
  previewButton_->hide();
  tabs_->setCurrentIndex(0);
  busyTicks_ = 0;
  // Pumping once before starting the timer fills the trees right away instead of after the first
  // 100 ms.
  Pump();
  pump_.start();
}

bool TfrmRestoreExplorer::ShowExplorer(const std::string& rootPath, const std::string& ownerId,
                                       bool isLocal, bool isFile) {
  Prepare(rootPath, ownerId, isLocal, isFile);
  // Returns true only when Accept reached accept().
  return exec() == QDialog::Accepted;
}

void TfrmRestoreExplorer::Pump() {
  model_.Pump();
  Sync(explorerTree_, model_.Explorer(), explorerItems_);
  Sync(searchTree_, model_.Search(), searchItems_);
  UpdateStatus();
  UpdateButtons();
}

void TfrmRestoreExplorer::Sync(QTreeWidget* w, TExplorerTree& tree,
                               std::map<const TExplorerNode*, QTreeWidgetItem*>& items) {
  // syncing_ covers the whole pass, because setCheckState and setExpanded fire itemChanged and
  // itemExpanded.
  syncing_ = true;
  SyncList(w, nullptr, tree.Tops(), items);
  syncing_ = false;
}

void TfrmRestoreExplorer::SyncList(QTreeWidget* w, QTreeWidgetItem* parent,
                                   const std::vector<std::unique_ptr<TExplorerNode>>& list,
                                   std::map<const TExplorerNode*, QTreeWidgetItem*>& items) {
  for (size_t i = 0; i < list.size(); ++i) {
    const TExplorerNode* n = list[i].get();
    QTreeWidgetItem*& item = items[n];
    bool fresh = !item;
    if (fresh) {
      // New rows come in at their place; rows already shown keep theirs.
      item = new QTreeWidgetItem;
      item->setText(0, Q(n->Name));
      item->setIcon(0, n->IsFile ? TMyIcon::getIconByFileExt(n->Name) : TMyIcon::ForName("folder"));
      item->setData(0, Qt::UserRole,
                    QVariant::fromValue(static_cast<void*>(const_cast<TExplorerNode*>(n))));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      if (parent) {
        parent->insertChild(int(i), item);
      } else {
        w->insertTopLevelItem(int(i), item);
      }
    }
    // A negative size leaves the cell blank.
    item->setText(1, n->Size >= 0 ? Q(MySize::getFileSizeStr(n->Size)) : QString());
    item->setText(2, TimeText(*n));
    Qt::CheckState state = n->State == TCheck::Checked ? Qt::Checked
                           : n->State == TCheck::Mixed ? Qt::PartiallyChecked
                                                       : Qt::Unchecked;
    // A new row has no check state yet: setting it is what shows its box.
    if (fresh || item->checkState(0) != state) item->setCheckState(0, state);
    // The expander follows HasChildren, so a folder whose children are not listed yet can still be
    // opened.
    item->setChildIndicatorPolicy(n->HasChildren ? QTreeWidgetItem::ShowIndicator
                                                 : QTreeWidgetItem::DontShowIndicator);
    // Children are synced before expanding, so the row already has child items when it opens.
    SyncList(w, item, n->Children, items);
    // Rows are only ever expanded here, never collapsed.
    if (n->Expanded && !n->Children.empty() && !item->isExpanded()) item->setExpanded(true);
  }
}

// busyTicks_ counts consecutive pumps while the browse tree is loading or a search runs, and any
// idle pump resets it to 0. At 100 ms per tick the bar appears on the third busy pump, about 300
// ms in, so short loads never show it.
void TfrmRestoreExplorer::UpdateStatus() {
  const std::string& es = model_.ExplorerStatus();
  bool loading = es == TExplorerWindowModel::kLoading && model_.ExplorerBusy();
  busyTicks_ = loading || model_.Searching() ? busyTicks_ + 1 : 0;
  explorerBar_->setVisible(loading && busyTicks_ >= kMarqueeTicks);
  // The loading text shows only while the model is actually busy; a status still equal to kLoading
  // with nothing running shows blank, and any other status is translated.
  explorerStatus_->setText(loading ? Q(Face::tr(TExplorerWindowModel::kLoading))
                           : es == TExplorerWindowModel::kLoading ? QString()
                                                                  : Q(Face::tr(es.c_str())));
  bool searching = model_.Searching();
  searchBar_->setVisible(searching && busyTicks_ >= kMarqueeTicks);
  searchButton_->setVisible(!searching);
  stopButton_->setVisible(searching);
  // Re-enables Stop, which its own click disabled, once the search has ended.
  if (!searching) stopButton_->setEnabled(true);
  searchStatus_->setText(Q(Face::tr(model_.SearchStatus().c_str())));
}

void TfrmRestoreExplorer::UpdateButtons() {
  ok_->setEnabled(model_.CanAccept());
}

void TfrmRestoreExplorer::Search(const std::string& text) {
  // The old results and their node keys are dropped before the new search starts.
  searchTree_->clear();
  searchItems_.clear();
  model_.StartSearch(text);
  // Signals are blocked while the history is rebuilt, and the typed text is put back after clear()
  // erased it.
  searchBox_->blockSignals(true);
  searchBox_->clear();
  for (const auto& h : model_.SearchHistory()) searchBox_->addItem(Q(h));
  searchBox_->setCurrentText(Q(text));
  searchBox_->blockSignals(false);
  Pump();
}

void TfrmRestoreExplorer::ShowSearchPage() {
  tabs_->setCurrentIndex(1);
}

void TfrmRestoreExplorer::PreviewFocused() {
  // Previews the current row of the visible tab; folders and empty selections do nothing.
  QTreeWidget* tree = tabs_->currentIndex() == 1 ? searchTree_ : explorerTree_;
  TExplorerNode* n = NodeOf(tree->currentItem());
  if (!n || !n->IsFile) return;
  if (!preview_->isVisible()) {
    // The preview is placed beside the explorer only when it is not visible, so a position the
    // user chose stays.
    preview_->move(frameGeometry().topRight() + QPoint(8, 0));  // beside the explorer
  }
  // A local root is previewed under kLocalOwner instead of the model's owner ID.
  preview_->PreviewFile(n->Path, model_.IsLocal() ? std::string(kLocalOwner) : model_.OwnerID());
}

void TfrmRestoreExplorer::Accept() {
  std::string folder = S(saveCombo_->currentText());
  // An empty folder, or an empty result from the model, keeps the dialog open.
  if (folder.empty()) return;
  if (model_.Accept(folder, openWhenDone_->isChecked()).empty()) return;
  accept();
}

void TfrmRestoreExplorer::done(int r) {
  // done covers accept, reject and closing the window; the timer stops first so no Pump runs
  // against a closed model.
  pump_.stop();
  preview_->hide();
  model_.Close();
  QDialog::done(r);
}
