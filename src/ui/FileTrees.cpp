// The tri-state trees of this computer's files the selection dialogs show.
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
#include <QSocketNotifier>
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
#include "ui/DialogParts.h"
#include "ui/Icons.h"
#include "ui/QtText.h"
#include "ui/view/SendTree.h"

using QtText::Q;
using QtText::U;

// The root comes first, then the home folder.
std::vector<std::string> FileTreeTops() {
  return {"/", QDir::homePath().toStdString()};
}

// A location is kept only when Qt reports one, it differs from the home folder, and it is an
// existing directory. Desktop comes before Documents when both are kept.
std::vector<std::string> FileTreeExtraTops() {
  std::vector<std::string> tops;
  for (auto kind : {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation}) {
    QString p = QStandardPaths::writableLocation(kind);
    if (!p.isEmpty() && p != QDir::homePath() && QFileInfo(p).isDir())
      tops.push_back(p.toStdString());
  }
  return tops;
}

TCheckTreeView::~TCheckTreeView() = default;

// A false return from SetVolumeTops skips the rebuild and the signal.
void TCheckTreeView::ReadVolumes() {
  if (!model_->SetVolumeTops(mounts_->ReadUserVolumes())) return;
  // Rows of an unmounted volume are gone from the model: the tree's items
  // point at them, so the tops are built again.
  topsChanged_ = true;
  Rebuild();
  emit Changed();
}

// The view is a child of the tree, so it is deleted with it. The volumes are read here without
// building rows, so the caller must call Rebuild to show them.
TCheckTreeView::TCheckTreeView(QTreeWidget* tree, std::unique_ptr<TCheckTree> model)
    : QObject(tree),
      tree_(tree),
      model_(std::move(model)),
      mounts_(std::make_unique<platform::TMountTable>()) {
  model_->SetVolumeTops(mounts_->ReadUserVolumes());
  // With no descriptor, volumes are read only once. Otherwise, activity of the Exception kind on
  // it triggers a reread.
  if (mounts_->Fd() >= 0) {
    auto* watch = new QSocketNotifier(mounts_->Fd(), QSocketNotifier::Exception, this);
    connect(watch, &QSocketNotifier::activated, this, [this] { ReadVolumes(); });
  }
  // A folder's children are read from disk only on its first expansion. The placeholder items are
  // then replaced with real rows. updating_ keeps itemChanged from treating the new items' check
  // states as user clicks.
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
  // Any state other than unchecked counts as a tick, so clicking a partly checked row checks it.
  // Rebuild then copies every state the model changed, such as a parent's mixed state, back into
  // the rows.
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
            // A null previous item means the tree picked its first current row by itself. A held
            // mouse button means a click, which itemChanged already handles.
            if (updating_ || !item || !previous || !tree_->hasFocus() ||
                QApplication::mouseButtons() != Qt::NoButton)
              return;
            auto* node = static_cast<TCheckNode*>(item->data(0, Qt::UserRole).value<void*>());
            // Only unchecked or mixed rows are ticked, so moving over a checked row never changes
            // anything.
            if (!node || node->State == TCheck::Checked) return;
            model_->SetChecked(node, true);
            Rebuild();
            emit Changed();
          });
}

// Items hold a plain pointer to their node and do not own it. Folders show no size, and a zero
// time shows blank. A folder shows an expand arrow until its children are read, then only if it
// has any. An empty folder therefore loses its arrow after its first expansion.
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
  item->setChildIndicatorPolicy(node->IsFolder && (!node->ChildrenRead || !node->Children.empty())
                                    ? QTreeWidgetItem::ShowIndicator
                                    : QTreeWidgetItem::DontShowIndicator);
}

// Rows with a mixed state are expanded, so a partial selection inside them is visible.
void TCheckTreeView::AddChildren(QTreeWidgetItem* item, TCheckNode* node) {
  for (auto& c : node->Children) {
    auto* child = new QTreeWidgetItem(item);
    Fill(child, c.get());
    if (c->ChildrenRead) AddChildren(child, c.get());
    if (c->State == TCheck::Mixed) child->setExpanded(true);
  }
}

// updating_ is set for the whole pass, so the state changes it makes never reach the itemChanged
// handler.
void TCheckTreeView::Rebuild() {
  updating_ = true;
  // Keep what was expanded; the states come from the model.
  std::function<void(QTreeWidgetItem*)> refresh = [&](QTreeWidgetItem* item) {
    auto* node = static_cast<TCheckNode*>(item->data(0, Qt::UserRole).value<void*>());
    if (node) {
      Fill(item, node);
      // When the model's child count differs from the item's, the children are rebuilt from the
      // model.
      if (node->ChildrenRead && item->childCount() != static_cast<int>(node->Children.size())) {
        qDeleteAll(item->takeChildren());
        AddChildren(item, node);
      }
    }
    for (int i = 0; i < item->childCount(); ++i) refresh(item->child(i));
  };
  auto* root = tree_->invisibleRootItem();
  // The top rows are kept when nothing changed, which preserves what the user expanded. They are
  // recreated after a volume change or when the count differs.
  if (topsChanged_ || root->childCount() != static_cast<int>(model_->Tops().size())) {
    topsChanged_ = false;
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

// The model marks the path, and Rebuild then shows it.
void TCheckTreeView::Locate(const std::string& path) {
  model_->Locate(path);
  Rebuild();
  emit Changed();
}
