/*
 * Shows a two-tab network status dialog: a tree of connections with child rows, and a two-column
 * list of this computer's status with a hint label beneath it. The rows are polled from
 * NetworkView().Connections.Rows() and MyPcStatus::Rows() by a one-second timer that ShowPage
 * starts and Refresh stops once the dialog is hidden. Each refresh trims or grows the existing
 * items and rewrites their text in place, so selection and expansion carry over between ticks. The
 * hint label shows the text that RefreshMyComputer stores in the current item's UserRole data.
 */
#include "ui/NetworkStatusForm.h"

#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

#include "net/MyPcStatus.h"
#include "net/NetworkView.h"
#include "ui/QtText.h"

using QtText::Q;
using QtText::U;

namespace {
// Writes cells by column index; columns past cells.size() keep whatever text they held before.
void SetCells(QTreeWidgetItem* item, const std::vector<std::string>& cells) {
  for (size_t i = 0; i < cells.size(); ++i) item->setText(static_cast<int>(i), Q(cells[i]));
}
// Makes the item list as long as wanted, reusing what is there (the
// selection and the scroll position stay while the rows change in place).
template <class Parent>
void Resize(Parent* parent, int count, const std::function<QTreeWidgetItem*()>& make) {
  while (parent->childCount() > count) delete parent->takeChild(parent->childCount() - 1);
  while (parent->childCount() < count) make();
}
}  // namespace

TfrmNeworkStatus::TfrmNeworkStatus(QWidget* parent) : QDialog(parent) {
  setObjectName("frmNeworkStatus");
  setWindowTitle(Q(Face::tr("网络状态")));
  auto* outer = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  outer->addWidget(tabs_);

  connections_ = new QTreeWidget(tabs_);
  connections_->setObjectName("vstNetworkStatus");
  QStringList headers;
  for (const char* c : kNetworkStatusColumns) headers << Q(Face::tr(c));
  connections_->setHeaderLabels(headers);
  connections_->setColumnWidth(0, 150);
  connections_->setColumnWidth(1, 120);
  connections_->setColumnWidth(2, 60);
  connections_->setColumnWidth(3, 70);
  connections_->setColumnWidth(4, 70);
  tabs_->addTab(connections_, Q(Face::tr("网络连接情况")));

  auto* mine = new QWidget(tabs_);
  auto* mineLayout = new QVBoxLayout(mine);
  myComputer_ = new QTreeWidget(mine);
  myComputer_->setObjectName("vstMyStatus");
  myComputer_->setHeaderLabels({Q(Face::tr("描述")), Q(Face::tr("状态"))});
  myComputer_->setRootIsDecorated(false);
  myComputer_->setColumnWidth(0, 200);
  hint_ = new QLabel(mine);
  hint_->setObjectName("lbHint");
  hint_->setWordWrap(true);
  hint_->setStyleSheet("color: #a04000;");
  mineLayout->addWidget(myComputer_, 1);
  mineLayout->addWidget(hint_);
  tabs_->addTab(mine, Q(Face::tr("我的电脑状态")));

  auto showHint = [this] {
    QTreeWidgetItem* item = myComputer_->currentItem();
    hint_->setText(item ? item->data(0, Qt::UserRole).toString() : QString());
  };
  connect(myComputer_, &QTreeWidget::currentItemChanged, this, showHint);
  // The sockets' rows are read, not pushed: once a second while shown.
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, [this] { Refresh(); });
  resize(660, 420);
}

// Any page value other than 1 selects the connections tab, so 0, 2 or -1 all show tab 0. Refresh
// runs at once so rows appear without waiting a full second for the first tick.
void TfrmNeworkStatus::ShowPage(int page) {
  tabs_->setCurrentIndex(page == 1 ? 1 : 0);
  show();
  raise();
  activateWindow();
  timer_->start();
  Refresh();
}

void TfrmNeworkStatus::Refresh() {
  // Hiding the dialog does not stop the timer directly; the first tick after it is hidden stops it
  // here.
  if (!isVisible()) {
    timer_->stop();
    return;
  }
  RefreshConnections();
  RefreshMyComputer();
}

void TfrmNeworkStatus::RefreshConnections() {
  const auto& rows = NetworkView().Connections.Rows();
  QTreeWidgetItem* root = connections_->invisibleRootItem();
  // Constructing an item with the tree as parent appends it as a top-level row, which is how
  // Resize's count grows.
  Resize(root, static_cast<int>(rows.size()), [this] { return new QTreeWidgetItem(connections_); });
  for (size_t i = 0; i < rows.size(); ++i) {
    QTreeWidgetItem* item = root->child(static_cast<int>(i));
    SetCells(item, NetworkStatusCells(rows[i]));
    const auto& children = rows[i].Children;
    Resize(item, static_cast<int>(children.size()), [item] { return new QTreeWidgetItem(item); });
    for (size_t c = 0; c < children.size(); ++c)
      SetCells(item->child(static_cast<int>(c)), NetworkStatusCells(children[c]));
    // Only opens, never closes: a row the user expanded stays open, and a row with Expanded set is
    // reopened on the next tick if the user collapses it.
    if (rows[i].Expanded && !item->isExpanded()) item->setExpanded(true);
  }
}

void TfrmNeworkStatus::RefreshMyComputer() {
  auto rows = MyPcStatus::Rows();
  QTreeWidgetItem* root = myComputer_->invisibleRootItem();
  Resize(root, static_cast<int>(rows.size()), [this] { return new QTreeWidgetItem(myComputer_); });
  for (size_t i = 0; i < rows.size(); ++i) {
    QTreeWidgetItem* item = root->child(static_cast<int>(i));
    item->setText(0, Q(rows[i].Caption));
    item->setText(1, Q(rows[i].Value));
    // Non-error rows get the default brush back, because a reused item may still carry an earlier
    // row's error colour.
    item->setForeground(1, rows[i].IsShowError ? QBrush(QColor(0xb0, 0x30, 0x20)) : QBrush());
    // Only error rows keep a hint; clearing it on the others stops a reused item from showing a
    // stale hint.
    item->setData(0, Qt::UserRole, rows[i].IsShowError ? Q(rows[i].Hint) : QString());
    // Spacer rows are not for choosing.
    item->setFlags(rows[i].Caption.empty() ? Qt::NoItemFlags
                                           : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  }
  // Data can change under an unchanged current item without currentItemChanged firing, so the
  // label is re-read here.
  if (QTreeWidgetItem* item = myComputer_->currentItem())
    hint_->setText(item->data(0, Qt::UserRole).toString());
}
