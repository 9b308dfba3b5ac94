/*
 * Shows a dialog that lists the IP address and PC name of each entry in NetworkView().OldVersions,
 * above a note that the software must be updated on every PC that runs it. ShowList fills the list
 * and brings the window forward. Refresh can be called again while the window is open, because
 * each call rebuilds the rows from the current view.
 */
#include "ui/EditionListForm.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "net/NetworkView.h"
#include "ui/QtText.h"

using QtText::Q;
using QtText::U;

TfrmEditionList::TfrmEditionList(QWidget* parent) : QDialog(parent) {
  setObjectName("frmEditionList");
  setWindowTitle(U("Dovecote Bridge"));
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(Q(Face::tr("你必须在所有运行Dovecote Bridge的PC上更新软件")), this);
  text->setWordWrap(true);
  layout->addWidget(text);
  list_ = new QTreeWidget(this);
  list_->setObjectName("vstEdition");
  list_->setHeaderLabels({Q(Face::tr("IP 地址")), Q(Face::tr("PC 名称"))});
  list_->setRootIsDecorated(false);
  list_->setColumnWidth(0, 140);
  layout->addWidget(list_, 1);
  auto* close = new QPushButton(Q(Face::tr("确定")), this);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  layout->addWidget(close, 0, Qt::AlignRight);
  resize(380, 300);
}

// Refresh runs before show, so each opening shows the current rows. raise and activateWindow bring
// a window that is already open to the front rather than opening a second one.
void TfrmEditionList::ShowList() {
  Refresh();
  show();
  raise();
  activateWindow();
}

// The tree is cleared first, so a repeated call never duplicates rows. An empty OldVersions leaves
// the list empty.
void TfrmEditionList::Refresh() {
  const auto& rows = NetworkView().OldVersions;
  list_->clear();
  for (const auto& e : rows)
    new QTreeWidgetItem(list_, {QString::fromStdString(e.Ip), QString::fromStdString(e.PcName)});
}
