// The log window of a send item or a download.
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

// The window has two tabs, completed files with their time and files not completed.
TfrmTransLog::TfrmTransLog(QWidget* parent) : QDialog(parent) {
  setObjectName("frmTransLog");
  setWindowTitle(Q(Face::tr("传输日志文件")));
  resize(560, 360);
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  // Each tab is a flat list with extended selection and fixed widths for the name and folder
  // columns.
  auto list = [&](const QStringList& captions, const char* name) {
    auto* tree = new QTreeWidget(pages_);
    tree->setObjectName(name);
    tree->setHeaderLabels(captions);
    tree->setRootIsDecorated(false);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setColumnWidth(0, 200);
    tree->setColumnWidth(1, 220);
    return tree;
  };
  completed_ =
      list({Q(Face::tr("文件名")), Q(Face::tr("目录")), Q(Face::tr("完成时间"))}, "lvCompleted");
  incompleted_ = list({Q(Face::tr("文件名")), Q(Face::tr("目录"))}, "lvIncompleted");
  pages_->addTab(completed_, Q(Face::tr("文件完成")));
  pages_->addTab(incompleted_, Q(Face::tr("文件未完成")));
  layout->addWidget(pages_);
}

void TfrmTransLog::ShowLog(const std::string& itemPath, const std::vector<TLogRow>& completed,
                           const std::vector<TLogRow>& incompleted) {
  // The title uses the item's file name. A path ending in a separator has an empty file name, so
  // the full path is used instead.
  QString name = QFileInfo(Q(itemPath)).fileName();
  setWindowTitle(Q(Face::tr("%1 日志文件")).arg(name.isEmpty() ? Q(itemPath) : name));
  // Each list is cleared before filling, then every path is split into its file name and parent
  // folder.
  auto fill = [](QTreeWidget* tree, const std::vector<TLogRow>& rows) {
    tree->clear();
    for (const auto& r : rows) {
      std::filesystem::path p(r.FilePath);
      auto* item = new QTreeWidgetItem(tree);
      item->setText(0, Q(p.filename().string()));
      item->setText(1, Q(p.parent_path().string()));
      item->setText(2, Q(r.Time));
      item->setIcon(0, TMyIcon::getIconByFileExt(r.FilePath));
    }
  };
  fill(completed_, completed);
  fill(incompleted_, incompleted);
  // When some files failed, the second tab shows their count, e.g. "文件未完成 (3)", and opens first.
  // Otherwise its plain caption is restored and the completed tab is shown.
  if (!incompleted.empty()) {
    pages_->setTabText(1, Q(Face::tr("文件未完成 (%1)")).arg(incompleted.size()));
    pages_->setCurrentIndex(1);
  } else {
    pages_->setTabText(1, Q(Face::tr("文件未完成")));
    pages_->setCurrentIndex(0);
  }
  // show rather than exec keeps the window modeless; raise brings a reused window to the front.
  show();
  raise();
}
