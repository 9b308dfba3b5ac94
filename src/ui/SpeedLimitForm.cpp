// The send and download speed-limit dialogs.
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

#include "core/SizeUtil.h"
#include "ui/DialogParts.h"
#include "ui/Icons.h"
#include "ui/QtText.h"
#include "ui/view/SendTree.h"

using QtText::Q;
using QtText::U;

// The dialog offers a choice between no limit and a limit given as a number with a KB/s or MB/s
// unit. The caller supplies the caption and the label of the limit option, so one dialog serves
// both send and download.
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
  // Typed values are limited to whole numbers from 0 to 1000000000.
  value_->setValidator(new QIntValidator(0, 1000000000, value_));
  // Index 0 is KB/s and index 1 is MB/s; these are the same numbers TSpeedLimit::Type holds.
  unit_ = Combo(this, {Q(Face::tr("KB / S")), Q(Face::tr("MB / S"))}, 0, "cbbSpeedType");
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
  // Pressing Enter in the value field accepts the whole dialog.
  connect(value_, &QLineEdit::returnPressed, this, &QDialog::accept);
  // The radios share a parent, so they are exclusive, and toggling the limit option alone is
  // enough to update the enabled state.
  connect(limit_, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
  layout->addWidget(buttons);
}

void TfrmSpeedLimit::UpdateEnabled() {
  value_->setEnabled(limit_->isChecked());
  unit_->setEnabled(limit_->isChecked());
}

void TfrmSpeedLimit::Prepare(const TSpeedLimit& limit) {
  (limit.IsLimit ? limit_ : noLimit_)->setChecked(true);
  value_->setText(QString::number(limit.Value));
  // A Type other than 0 or 1 leaves the unit combo on its current entry.
  if (limit.Type == 0 || limit.Type == 1) unit_->setCurrentIndex(limit.Type);
  UpdateEnabled();
  if (limit.IsLimit) value_->setFocus();
}

// On cancel this returns false and leaves limit untouched. On accept it writes all three fields;
// text that does not parse, such as an empty field, gives 0. Value is written even when no limit
// is chosen.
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
