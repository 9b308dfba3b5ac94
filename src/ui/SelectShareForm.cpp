// The share selection dialog.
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

#include "ui/DialogParts.h"
#include "ui/Icons.h"
#include "ui/QtText.h"
#include "ui/view/SendTree.h"

using QtText::Q;
using QtText::U;

// Builds the three-column tree (path, size, modification date) and the OK and Cancel buttons; the
// tree gets no rows here, since Prepare fills it each time the dialog is shown.
TfrmSelectShare::TfrmSelectShare(QWidget* parent) : QDialog(parent) {
  setObjectName("frmSelectShare");
  setWindowTitle(Q(Face::tr("选择文件或文件夹共享")));
  resize(560, 440);
  auto* layout = new QVBoxLayout(this);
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

// A new check view and model are made on every call, so ticks from an earlier showing are dropped
// and only the paths in current start out located.
void TfrmSelectShare::Prepare(const std::vector<std::string>& current) {
  view_ = std::make_unique<TCheckTreeView>(
      tree_, std::make_unique<TCheckTree>(FileTreeTops(), FileTreeExtraTops()));
  // Rows left from the previous showing are removed before the model draws the new ones.
  tree_->clear();
  // Each current path is located in the model before Rebuild, so the tree opens showing the
  // preselected paths.
  for (const auto& p : current) view_->Model().Locate(p);
  view_->Rebuild();
}

// Cancelling returns false and leaves result untouched; OK replaces result with the model's Result
// list.
bool TfrmSelectShare::ShowSelect(const std::vector<std::string>& current,
                                 std::vector<std::string>& result) {
  Prepare(current);
  if (exec() != QDialog::Accepted) return false;
  result = view_->Model().Result();
  return true;
}
