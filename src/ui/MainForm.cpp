#include "ui/MainForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/App.h"
#include "core/AppData.h"
#include "core/IniFile.h"
#include "core/ViewState.h"
#include "store/SettingInfo.h"
#include "ui/DebugForm.h"
#include "ui/SettingForm.h"

namespace {
QString U(const char* s) {
  return QString::fromUtf8(s);
}

QIcon AppIcon() {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0x2e, 0x7d, 0xb8));
  p.setPen(Qt::NoPen);
  p.drawEllipse(2, 2, 28, 28);
  p.setPen(Qt::white);
  p.drawText(pm.rect(), Qt::AlignCenter, "D");
  return QIcon(pm);
}
}  // namespace

TfrmMainForm::TfrmMainForm(bool hidden, QWidget* parent) : QMainWindow(parent) {
  setObjectName("Dovecotebridge");  // the name a second start looks for
  setWindowTitle(U("Dovecote Bridge"));
  setWindowIcon(AppIcon());
  resize(828, 569);
  IsHideForm = hidden;
  MainView().IsHideForm = hidden;
  BuildToolBar();
  BuildPages();
  BuildStatusBar();
  BuildTray();

  TMyIniFile ini(MyIniFile::getIniFilePath());
  int page = ini.ReadInteger("frmMainForm", "PcMain", 0);
  sendPcFilter_ = ini.ReadInteger("frmMainForm", "PmSendPc", 0);
  if (sendPcFilter_ < 0 || sendPcFilter_ > 2) sendPcFilter_ = 0;
  SelectMainPage(page);
  SetMainViewObserver([this] { RefreshFromView(); });
  RefreshFromView();
}

TfrmMainForm::~TfrmMainForm() {
  SetMainViewObserver(nullptr);
}

void TfrmMainForm::BuildToolBar() {
  auto* bar = addToolBar(U("Main"));
  bar->setObjectName("tbMain");
  bar->setMovable(false);
  auto addButton = [&](const QString& caption, const QString& hint) {
    auto* b = new QToolButton(bar);
    b->setText(caption);
    b->setToolTip(hint.isEmpty() ? caption : hint);
    b->setFixedSize(60, 60);
    bar->addWidget(b);
    return b;
  };
  for (size_t i = 0; i < kPageButtons.size(); ++i) {
    auto* b = addButton(U(kPageButtons[i].Caption), QString());
    b->setObjectName(QString("btnPage%1").arg(i));
    b->setCheckable(true);
    int page = kPageButtons[i].Page;
    connect(b, &QToolButton::clicked, this, [page] { SelectMainPage(page); });
    pageButtons_[i] = b;
  }
  bar->addSeparator();
  auto* settings = addButton(U("选项"), U("选项"));
  settings->setObjectName("btnSetting");
  settingForm_ = new TfrmSetting(this);
  connect(settings, &QToolButton::clicked, this, [this] { settingForm_->ShowSettings(); });
  auto* help = addButton(U("帮助"), U("帮助"));
  help->setObjectName("btnHelp");
  auto* helpMenu = new QMenu(help);
  helpMenu->addAction(U("软件升级"));
  helpMenu->addSeparator();
  helpMenu->addAction(U("使用手册"));
  helpMenu->addAction(U("产品留言"));
  helpMenu->addAction(U("访问官网"));
  helpMenu->addSeparator();
  helpMenu->addAction(U("关于 Dovecote Bridge"));
  help->setMenu(helpMenu);
  help->setPopupMode(QToolButton::InstantPopup);
  auto* exit = addButton(U("退出"), U("退出"));
  exit->setObjectName("btnExit");
  connect(exit, &QToolButton::clicked, this, [] { AppExitApi::Exit(true); });
}

void TfrmMainForm::BuildPages() {
  pages_ = new QStackedWidget(this);
  pages_->setObjectName("PcMain");
  for (const char* title : kPageTitles) {
    auto* page = new QWidget(pages_);
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(U(title), page);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    layout->addWidget(label);
    layout->addStretch();
    pages_->addWidget(page);
  }
  setCentralWidget(pages_);
}

void TfrmMainForm::BuildStatusBar() {
  const auto& view = MainView();
  for (size_t i = 0; i < panels_.size(); ++i) {
    auto* label = new QLabel(this);
    label->setObjectName(QString("panel%1").arg(i));
    label->setToolTip(QString::fromStdString(view.StatusPanels[i].Hint));
    label->setMinimumWidth(i < 2 ? 90 : 120);
    statusBar()->addPermanentWidget(label, i == 3 ? 1 : 0);
    panels_[i] = label;
  }
  // Ctrl + right button on this computer's status opens the hidden report window.
  panels_[spMyStatus]->installEventFilter(this);
  debugForm_ = new TfrmDebug(this);
}

void TfrmMainForm::BuildTray() {
  trayMenu_ = new QMenu(this);
  connect(trayMenu_->addAction(U("打开主面板")), &QAction::triggered, this,
          [this] { RestoreForm(); });
  connect(trayMenu_->addAction(U("退出软件")), &QAction::triggered, this,
          [] { AppExitApi::Exit(true); });
  tray_ = new QSystemTrayIcon(windowIcon(), this);
  tray_->setToolTip(U("Dovecote Bridge"));
  tray_->setContextMenu(trayMenu_);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) RestoreForm();
  });
  if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
}

void TfrmMainForm::RefreshFromView() {
  const auto& view = MainView();
  int page = view.ActivePage;
  if (pages_) pages_->setCurrentIndex(page);
  for (size_t i = 0; i < pageButtons_.size(); ++i)
    pageButtons_[i]->setChecked(kPageButtons[i].Page == page);
  // The new-items mark on the receiving and sharing buttons.
  pageButtons_[1]->setText(U(kPageButtons[1].Caption) + (view.ReceiveNewImage ? " *" : ""));
  pageButtons_[2]->setText(U(kPageButtons[2].Caption) + (view.ShareNewImage ? " *" : ""));
  for (size_t i = 0; i < panels_.size(); ++i) {
    panels_[i]->setText(QString::fromStdString(view.StatusPanels[i].Text));
    panels_[i]->setToolTip(QString::fromStdString(view.StatusPanels[i].Hint));
  }
}

void TfrmMainForm::RestoreForm() {
  if (IsAppExiting) return;
  showNormal();
  raise();
  activateWindow();
  IsHideForm = false;
  MainView().IsHideForm = false;
}

void TfrmMainForm::HideForm() {
  hide();
  IsHideForm = true;
  MainView().IsHideForm = true;
}

void TfrmMainForm::SaveLayout() {
  TMyIniFile ini(MyIniFile::getIniFilePath());
  ini.WriteInteger("frmMainForm", "PcMain", MainView().ActivePage);
  ini.WriteInteger("frmMainForm", "PmSendPc", sendPcFilter_);
  ini.Save();
}

bool TfrmMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == panels_[spMyStatus] && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton && (mouse->modifiers() & Qt::ControlModifier)) {
      debugForm_->show();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfrmMainForm::closeEvent(QCloseEvent* event) {
  if (!IsAppExiting) {
    // Closing keeps the program running in the notification area.
    event->ignore();
    HideForm();
    return;
  }
  event->accept();
}
