/*
 * Builds a yes/no dialog that asks whether to quit. "是" accepts it and "否" rejects it. After exec
 * returns, the caller reads DontAskAgain to learn whether the user ticked "下次不再询问".
 */
#include "ui/ExitConfirm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include "ui/QtText.h"

using QtText::Q;

TfrmExitConfirm::TfrmExitConfirm(QWidget* parent) : QDialog(parent) {
  setObjectName("frmExitConfirm");
  setWindowTitle(Q(Face::tr("软件退出确认")));
  auto* layout = new QVBoxLayout(this);
  auto* question = new QLabel(Q(Face::tr("你确定要退出吗？")), this);
  question->setObjectName("lbQuestion");
  layout->addWidget(question);
  chkNotAsk_ = new QCheckBox(Q(Face::tr("下次不再询问")), this);
  chkNotAsk_->setObjectName("chkNotAsk");
  layout->addWidget(chkNotAsk_);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  auto* yes = new QPushButton(Q(Face::tr("是")), this);
  yes->setObjectName("btnYes");
  auto* no = new QPushButton(Q(Face::tr("否")), this);
  no->setObjectName("btnNo");
  // "否" is the default button, so pressing Enter answers no.
  no->setDefault(true);
  buttons->addWidget(yes);
  buttons->addWidget(no);
  layout->addLayout(buttons);
  connect(yes, &QPushButton::clicked, this, &QDialog::accept);
  connect(no, &QPushButton::clicked, this, &QDialog::reject);  // Esc rejects as well
}

// This reads the box as it stands, whichever button closed the dialog, so it is meant to be asked
// after exec returns.
bool TfrmExitConfirm::DontAskAgain() const {
  return chkNotAsk_->isChecked();
}
