/*
 * Builds the bug-report dialog, with one tab for the thread tracker's text report and one for a
 * list of tracked threads by ID and name. Its contents change only when Refresh runs, from the
 * "刷新" button or from a caller.
 */
#include "ui/DebugForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/DebugLock.h"
#include "ui/QtText.h"

using QtText::Q;

TfrmDebug::TfrmDebug(QWidget* parent) : QDialog(parent) {
  setObjectName("frmDebug");
  setWindowTitle(Q(Face::tr("Bug 报告")));
  resize(560, 420);
  auto* layout = new QVBoxLayout(this);
  auto* tabs = new QTabWidget(this);
  details_ = new QPlainTextEdit(tabs);
  details_->setReadOnly(true);
  tabs->addTab(details_, Q(Face::tr("调试详情")));
  list_ = new QTreeWidget(tabs);
  list_->setHeaderLabels({Q(Face::tr("线程 ID")), Q(Face::tr("线程名称"))});
  list_->setRootIsDecorated(false);
  tabs->addTab(list_, Q(Face::tr("调试列表")));
  layout->addWidget(tabs);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  auto* refresh = new QPushButton(Q(Face::tr("刷新")), this);
  auto* close = new QPushButton(Q(Face::tr("关闭")), this);
  buttons->addWidget(refresh);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(refresh, &QPushButton::clicked, this, &TfrmDebug::Refresh);
  connect(close, &QPushButton::clicked, this, &QDialog::close);
}

void TfrmDebug::Refresh() {
  details_->setPlainText(QString::fromStdString(DebugLock.TrackDebug()));
  list_->clear();
  // The items are copied out while DebugLock is held, and the lock is released before any widget
  // is touched.
  DebugLock.Lock();
  auto items = DebugLock.Items();
  DebugLock.Unlock();
  for (const auto& item : items) {
    // Each new row goes before the first row with a greater ID.
    int at = 0;
    while (at < list_->topLevelItemCount() &&
           list_->topLevelItem(at)->data(0, Qt::UserRole).toUInt() <= item.ThreadId)
      ++at;
    auto* row = new QTreeWidgetItem(
        {QString::number(item.ThreadId), QString::fromStdString(item.ThreadName)});
    // The ID is also stored as a number under UserRole, because the loop above compares numbers;
    // comparing text would put "10" before "9".
    row->setData(0, Qt::UserRole, item.ThreadId);
    list_->insertTopLevelItem(at, row);
  }
}
