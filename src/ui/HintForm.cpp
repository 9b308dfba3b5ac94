// The receive-completed pop-up.
#include "ui/Dialogs.h"

#include "core/MessageBox.h"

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

#include "platform/System.h"
#include "ui/DialogParts.h"
#include "ui/Icons.h"
#include "ui/QtText.h"
#include "ui/view/SendTree.h"

using QtText::Q;
using QtText::U;

// The pop-up is a frameless window of fixed size that stays above other windows. Closing it only
// hides it, so one instance is reused for every notice.
TfrmHint::TfrmHint(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("frmHint");
  setWindowTitle(Q(Face::tr("提示")));
  setFixedSize(258, 113);
  setAutoFillBackground(true);
  setStyleSheet("#frmHint { border: 1px solid #7a9cc6; background: #f4f8fc; }");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 4, 4, 6);
  auto* top = new QHBoxLayout;
  title_ = new QLabel(this);
  title_->setObjectName("lbTitle");
  QFont f = title_->font();
  f.setBold(true);
  title_->setFont(f);
  auto* close = new QPushButton("X", this);
  close->setObjectName("btnClose");
  close->setFixedSize(20, 20);
  close->setFlat(true);
  top->addWidget(title_);
  top->addStretch();
  top->addWidget(close);
  layout->addLayout(top);
  auto* mid = new QHBoxLayout;
  icon_ = new QLabel(this);
  icon_->setFixedSize(32, 32);
  auto* texts = new QVBoxLayout;
  file_ = new QLabel(this);
  file_->setObjectName("lbFile");
  from_ = new QLabel(this);
  from_->setObjectName("lbFrom");
  texts->addWidget(file_);
  texts->addWidget(from_);
  mid->addWidget(icon_);
  mid->addLayout(texts, 1);
  layout->addLayout(mid);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  open_ = new QPushButton(Q(Face::tr("打开文件夹")), this);
  open_->setObjectName("btnOpenFolder");
  run_ = new QPushButton(Q(Face::tr("运行文件")), this);
  run_->setObjectName("btnRunFile");
  buttons->addWidget(open_);
  buttons->addWidget(run_);
  layout->addLayout(buttons);
  // The single-shot timer hides the pop-up once its time is up. ShowNotice and leaveEvent restart
  // it.
  closeTimer_ = new QTimer(this);
  closeTimer_->setSingleShot(true);
  connect(closeTimer_, &QTimer::timeout, this, &QWidget::hide);
  connect(close, &QPushButton::clicked, this, &QWidget::hide);
  // "打开文件夹" opens the folder that contains path_. "运行文件" opens path_ itself.
  connect(open_, &QPushButton::clicked, this,
          [this] { platform::ShellOpen(QFileInfo(path_).absolutePath().toStdString()); });
  connect(run_, &QPushButton::clicked, this, [this] { platform::ShellOpen(path_.toStdString()); });
}

// A count of zero or less falls back to 10 seconds, so seconds 0 gives a 10000 ms timer and
// seconds 5 gives 5000 ms.
void TfrmHint::ShowNotice(const QString& title, const QString& path, const QString& fromLabel,
                          const QString& fromText, bool isFile, int seconds) {
  path_ = path;
  seconds_ = seconds > 0 ? seconds : 10;
  title_->setText(title);
  QString name = QFileInfo(path).fileName();
  // Both lines are elided to 200 pixels. Eliding the name in the middle keeps its end, where the
  // extension is, visible.
  file_->setText(
      fontMetrics().elidedText(Q(Face::tr("Remote Files: ")) + name, Qt::ElideMiddle, 200));
  from_->setText(fontMetrics().elidedText(fromLabel + ": " + fromText, Qt::ElideRight, 200));
  icon_->setPixmap(
      (isFile ? TMyIcon::getIconByFilePath(path.toStdString()) : TMyIcon::ForName("folder"))
          .pixmap(32, 32));
  // A folder cannot be run, so the button is enabled only for files.
  run_->setEnabled(isFile);
  // The timer restarts for each notice, even if the pop-up is already showing.
  closeTimer_->start(seconds_ * 1000);
  if (isVisible()) return;  // a new notice replaces the text of the one on screen
  // The pop-up sits in the bottom-right corner of the primary screen's available area. The +1 is
  // needed because right() is the last pixel, so for an area from 0 to 1919 and a width of 258, x
  // is 1919 − 258 + 1 = 1662 and the right edge lands on 1919.
  if (QScreen* screen = QApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.right() - width() + 1, area.bottom() - height() + 1);
  }
  show();
  raise();
}

void TfrmHint::enterEvent(QEnterEvent* event) {
  closeTimer_->stop();  // stays while the mouse is over it
  QWidget::enterEvent(event);
}

void TfrmHint::leaveEvent(QEvent* event) {
  // The full time starts over after the mouse leaves, and only while the pop-up is showing.
  if (isVisible()) closeTimer_->start(seconds_ * 1000);
  QWidget::leaveEvent(event);
}

// An empty text from LocalPathError means the path is usable. Otherwise the text is shown in an
// error box and false is returned.
bool CheckLocalPath(const std::string& path, MyFilePath::TLocalPathUse use) {
  std::string wrong = MyFilePath::LocalPathError(path, use);
  if (wrong.empty()) return true;
  MyMessageBox::ShowError(wrong);
  return false;
}
