/*
 * The program's main window: a toolbar of page buttons plus settings, help and exit buttons,
 * stacked send, share and receive pages, status-bar panels and a tray icon. Its state comes from
 * MainView(). The observer set in the constructor calls RefreshFromView, which copies the active
 * page, button checks, new-item marks, status panels and popup notices onto the widgets. A 500 ms
 * timer refreshes only the visible page's trees. The build steps depend on their order:
 * BuildToolBar creates settingForm_, which BuildPages hands to TNetworkWindows. The destructor
 * removes the observer and the upgrade handler, because both capture this.
 */
#include "ui/MainForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/App.h"
#include "core/AppData.h"
#include "core/AppUpgrade.h"
#include "core/IniFile.h"
#include "core/ViewState.h"
#include "core/WebDebug.h"
#include "core/WebUrls.h"
#include "platform/System.h"
#include "store/SettingInfo.h"
#include "ui/DebugForm.h"
#include "ui/Dialogs.h"
#include "ui/Icons.h"
#include "ui/MainPages.h"
#include "ui/NetworkWindows.h"
#include "ui/QtText.h"
#include "ui/SettingForm.h"
#include "ui/view/ViewRows.h"

using QtText::Q;
using QtText::U;

TfrmMainForm::TfrmMainForm(bool hidden, QWidget* parent) : QMainWindow(parent) {
  setObjectName("Dovecotebridge");  // the name a second start looks for
  setWindowTitle(U("Dovecote Bridge"));
  setWindowIcon(TMyIcon::AppIcon());
  setAcceptDrops(true);
  resize(828, 569);
  // The hidden state is stored both on the form and in the view, and the two are kept equal by
  // RestoreForm and HideForm.
  IsHideForm = hidden;
  MainView().IsHideForm = hidden;
  BuildToolBar();
  BuildPages();
  BuildStatusBar();
  BuildTray();

  TMyIniFile ini(MyIniFile::getIniFilePath());
  // The page saved by SaveLayout, or page 0 when the ini file has none.
  int page = ini.ReadInteger("frmMainForm", "PcMain", 0);
  SelectMainPage(page);
  SetMainViewObserver([this] { RefreshFromView(); });
  // An upgrade check's result: a newer version is offered with its download
  // address (the package manager does the upgrade); the rest only informs.
  AppUpgradeRunner::SetHandler([this](const AppUpgrade::TResult& r, const std::string& text) {
    // An empty text shows nothing.
    if (text.empty()) return;
    // Posted with the form as context, so the box opens on the UI thread's event loop and is
    // dropped if the form has already been destroyed.
    QTimer::singleShot(0, this, [this, r, text] { ShowUpgradeResult(r, text); });
  });
  // The hint window has no parent, so it is deleted by hand in the destructor.
  hint_ = new TfrmHint(nullptr);
  // The trees follow the models at most twice a second, however many
  // changes arrive, so a burst of progress never floods the event loop.
  refreshTimer_ = new QTimer(this);
  refreshTimer_->setInterval(500);
  connect(refreshTimer_, &QTimer::timeout, this, [this] { RefreshPages(); });
  refreshTimer_->start();
  // Measures how long the event loop goes without running a 20 ms timer; it
  // runs only once a measurement was asked for (no idle wake-ups otherwise).
  stallTimer_ = new QTimer(this);
  stallTimer_->setInterval(20);
  connect(stallTimer_, &QTimer::timeout, this, [this] {
    // Each tick compares the time now with the previous tick, and any delay beyond the 20 ms
    // interval is a stall. Ticks at 1000 and 1150 give 1150 - 1000 - 20 = 130 ms. Stalls are
    // recorded only while the window is visible, and a lastTick_ of 0 makes the tick a baseline
    // only.
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (lastTick_ && isVisible())
      longestStallMs_ = std::max<int>(longestStallMs_, static_cast<int>(now - lastTick_ - 20));
    lastTick_ = now;
  });
  // Both the widgets and the visible page are brought up to date once before the first change
  // arrives.
  RefreshFromView();
  RefreshPages();
}

TfrmMainForm::~TfrmMainForm() {
  // Both callbacks capture this, so they are removed before the members they use are destroyed.
  SetMainViewObserver(nullptr);
  AppUpgradeRunner::SetHandler(nullptr);
  delete hint_;
}

void TfrmMainForm::ShowUpgradeResult(const AppUpgrade::TResult& r, const std::string& text) {
  QMessageBox box(this);
  box.setObjectName("UpgradeBox");
  box.setWindowTitle(Q(Face::tr("软件升级")));
  box.setText(QString::fromStdString(text));
  // Every outcome other than Newer only shows the text in an information box.
  if (r.Outcome != AppUpgrade::TOutcome::Newer) {
    box.setIcon(QMessageBox::Information);
    box.exec();
    return;
  }
  box.setIcon(QMessageBox::Question);
  QPushButton* download = box.addButton(Q(Face::tr("下载")), QMessageBox::AcceptRole);
  download->setObjectName("btnDownload");
  box.addButton(Q(Face::tr("取消")), QMessageBox::RejectRole);
  box.exec();
  // The download address is opened only when the download button closed the box; Cancel or closing
  // the box does nothing.
  if (box.clickedButton() == download) platform::ShellOpen(r.Info.Url);
}

void TfrmMainForm::ResetStallWatch() {
  longestStallMs_ = 0;
  // With lastTick_ at 0, the first tick after a reset sets the baseline and records no stall.
  // Nothing in this file stops the timer again.
  lastTick_ = 0;
  stallTimer_->start();
}

void TfrmMainForm::RefreshPages() {
  // Refreshing is skipped while the window is hidden.
  if (!isVisible()) return;
  // Page 0 is the send page, 1 the share page, and any other value the receive page, matching the
  // stack order set in BuildPages.
  switch (MainView().ActivePage) {
    case 0:
      sendPage_->Refresh();
      break;
    case 1:
      sharePage_->Refresh();
      break;
    default:
      receivePage_->Refresh();
      break;
  }
}

namespace {
// The page buttons' pictures, in the order of kPageButtons.
constexpr const char* kPageIcons[] = {"page-send", "page-receive", "page-share"};
}  // namespace

void TfrmMainForm::BuildToolBar() {
  auto* bar = addToolBar(U("Main"));
  bar->setObjectName("tbMain");
  bar->setMovable(false);
  auto addButton = [&](const QString& caption, const QString& hint, const char* icon) {
    auto* b = new QToolButton(bar);
    b->setText(caption);
    // A button given no hint uses its caption as its tooltip.
    b->setToolTip(hint.isEmpty() ? caption : hint);
    b->setFixedSize(60, 60);
    b->setIcon(TMyIcon::ToolIcon(icon));
    b->setIconSize(QSize(24, 24));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->addWidget(b);
    return b;
  };
  for (size_t i = 0; i < kPageButtons.size(); ++i) {
    auto* b = addButton(Q(Face::tr(kPageButtons[i].Caption)), QString(), kPageIcons[i]);
    b->setObjectName(QString("btnPage%1").arg(i));
    b->setCheckable(true);
    int page = kPageButtons[i].Page;
    // A click only selects the page in the view; RefreshFromView then sets every page button's
    // checked state from ActivePage.
    connect(b, &QToolButton::clicked, this, [page] { SelectMainPage(page); });
    pageButtons_[i] = b;
  }
  bar->addSeparator();
  auto* settings = addButton(Q(Face::tr("选项")), Q(Face::tr("选项")), "page-settings");
  settings->setObjectName("btnSetting");
  // Created here, before BuildPages passes it to TNetworkWindows.
  settingForm_ = new TfrmSetting(this);
  connect(settings, &QToolButton::clicked, this, [this] { settingForm_->ShowSettings(); });
  // Ctrl + right button on it opens the my-PC options window.
  settings->installEventFilter(this);
  // Created before any event reaches the filter installed just above, which opens this window.
  localSelect_ = new TfrmLocalSelect(this);
  auto* help = addButton(Q(Face::tr("帮助")), Q(Face::tr("帮助")), "page-help");
  help->setObjectName("btnHelp");
  auto* helpMenu = new QMenu(help);
  connect(helpMenu->addAction(Q(Face::tr("软件升级"))), &QAction::triggered, this,
          [] { AppUpgradeRunner::CheckSoon(true); });
  helpMenu->addSeparator();
  // The web pages open in the browser; without a web service address they do nothing.
  auto webEntry = [&](const char* caption, std::string (*page)(const std::string&)) {
    // The address is built from BaseUrl at each click, so a base address that changes later is
    // used.
    connect(helpMenu->addAction(Q(Face::tr(caption))), &QAction::triggered, this, [page] {
      std::string url = page(MyWebDebug::BaseUrl());
      if (!url.empty()) platform::ShellOpen(url);
    });
  };
  webEntry(FACE_NOOP("Face", "使用手册"), MyUrl::OnlineManual);
  webEntry(FACE_NOOP("Face", "产品留言"), MyUrl::ContactUs);
  webEntry(FACE_NOOP("Face", "访问官网"), MyUrl::getHome);
  helpMenu->addSeparator();
  connect(helpMenu->addAction(Q(Face::tr("关于 Dovecote Bridge"))), &QAction::triggered, this,
          [this] {
            QMessageBox about(this);
            about.setWindowTitle(Q(Face::tr("关于 Dovecote Bridge")));
            about.setTextFormat(Qt::RichText);
            QString home = QString::fromStdString(MyWebDebug::BaseUrl());
            // The link to the home address is added only when BaseUrl is not empty.
            about.setText(
                U("<b>Dovecote Bridge</b><br/>") + U(AppUpgrade::kAppVersion) +
                (home.isEmpty() ? QString() : "<br/><a href=\"" + home + "\">" + home + "</a>"));
            about.exec();
          });
  help->setMenu(helpMenu);
  // A click opens the menu at once instead of acting as a button.
  help->setPopupMode(QToolButton::InstantPopup);
  auto* exit = addButton(Q(Face::tr("退出")), Q(Face::tr("退出")), "page-exit");
  exit->setObjectName("btnExit");
  connect(exit, &QToolButton::clicked, this, [] { AppExitApi::Exit(true); });
}

void TfrmMainForm::BuildPages() {
  pages_ = new QStackedWidget(this);
  pages_->setObjectName("PcMain");
  sendPage_ = new TSendPage(pages_);
  sharePage_ = new TSharePage(pages_);
  receivePage_ = new TReceivePage(pages_);
  // The order of addWidget gives the stack indices 0, 1 and 2, matching the ActivePage values used
  // in RefreshPages and in dropEvent.
  pages_->addWidget(sendPage_);
  pages_->addWidget(sharePage_);
  pages_->addWidget(receivePage_);
  setCentralWidget(pages_);
  // The network windows share the settings form and two of the send page's actions; their notice
  // bar is placed above the send tree.
  network_ = new TNetworkWindows(this, settingForm_, sendPage_->NetworkAction(),
                                 sendPage_->StatusAction());
  sendPage_->InsertAboveTree(network_->NoticeBar());
}

void TfrmMainForm::BuildStatusBar() {
  for (size_t i = 0; i < panels_.size(); ++i) {
    auto* box = new QWidget(this);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(4);
    auto* icon = new QLabel(box);
    icon->setObjectName(QString("panelIcon%1").arg(i));
    auto* label = new QLabel(box);
    label->setObjectName(QString("panel%1").arg(i));
    // The first two panels are at least 72 pixels wide and the others 100; the panel at index 3
    // takes the status bar's spare width.
    label->setMinimumWidth(i < 2 ? 72 : 100);
    row->addWidget(icon);
    row->addWidget(label, 1);
    statusBar()->addPermanentWidget(box, i == 3 ? 1 : 0);
    panelIcons_[i] = icon;
    panels_[i] = label;
  }
  // Ctrl + right button on this computer's status opens the hidden report window.
  panels_[spMyStatus]->installEventFilter(this);
  debugForm_ = new TfrmDebug(this);
}

void TfrmMainForm::BuildTray() {
  trayMenu_ = new QMenu(this);
  connect(trayMenu_->addAction(Q(Face::tr("打开主面板"))), &QAction::triggered, this,
          [this] { RestoreForm(); });
  connect(trayMenu_->addAction(Q(Face::tr("退出软件"))), &QAction::triggered, this,
          [] { AppExitApi::Exit(true); });
  tray_ = new QSystemTrayIcon(windowIcon(), this);
  tray_->setToolTip(U("Dovecote Bridge"));
  tray_->setContextMenu(trayMenu_);
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    // A single click or a double click restores the window; the context menu handles the other
    // clicks.
    if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) RestoreForm();
  });
  if (QSystemTrayIcon::isSystemTrayAvailable()) tray_->show();
}

void TfrmMainForm::RefreshFromView() {
  const auto& view = MainView();
  int page = view.ActivePage;
  // The stack and the visible page are changed only when the view's page differs from the one
  // shown.
  if (pages_ && pages_->currentIndex() != page) {
    pages_->setCurrentIndex(page);
    RefreshPages();
  }
  for (size_t i = 0; i < pageButtons_.size(); ++i)
    pageButtons_[i]->setChecked(kPageButtons[i].Page == page);
  // The new-items mark on the receiving and sharing buttons' own pictures.
  const bool marks[] = {false, view.ReceiveNewImage, view.ShareNewImage};
  // Starts at 1 because the send button never carries the mark. The dynamic property "newItems"
  // records the mark alongside the picture.
  for (size_t i = 1; i < pageButtons_.size(); ++i) {
    QIcon page = TMyIcon::ToolIcon(kPageIcons[i]);
    pageButtons_[i]->setIcon(marks[i] ? TMyIcon::WithNewMark(page) : page);
    pageButtons_[i]->setProperty("newItems", marks[i]);
  }
  if (network_) network_->Refresh();
  for (size_t i = 0; i < panels_.size(); ++i) {
    const TStatusPanel& p = view.StatusPanels[i];
    panels_[i]->setText(Q(StatusPanelShown(p.Text)));
    panels_[i]->setToolTip(Q(Face::tr(p.Hint.c_str())));
    panelIcons_[i]->setToolTip(Q(Face::tr(p.Hint.c_str())));
    // The pixmap is reloaded only when the panel's icon name changes.
    if (shownIcons_[i] != p.Icon) {
      shownIcons_[i] = p.Icon;
      panelIcons_[i]->setPixmap(TMyIcon::ToolIcon(p.Icon.c_str()).pixmap(16, 16));
    }
  }
  if (view.Popup.Serial != shownPopup_) {
    // The serial is recorded even while the program is exiting, so that notice is never shown
    // later.
    shownPopup_ = view.Popup.Serial;
    if (!IsAppExiting) {
      // Without hint settings, a time of 0 seconds is passed.
      int seconds = HintSettingInfo ? HintSettingInfo->ShowHintTime : 0;
      hint_->ShowNotice(Q(Face::tr(view.Popup.Title.c_str())),
                        QString::fromStdString(view.Popup.Path),
                        Q(Face::tr(view.Popup.FromLabel.c_str())),
                        QString::fromStdString(view.Popup.FromText), view.Popup.IsFile, seconds);
    }
  }
}

void TfrmMainForm::RestoreForm() {
  // Ignored once exiting has begun.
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
  // Written to the same ini section the constructor reads the page from.
  ini.WriteInteger("frmMainForm", "PcMain", MainView().ActivePage);
  ini.WriteInteger("frmMainForm", "PmSendPc", sendPage_->PcFilter());
  ini.Save();
}

bool TfrmMainForm::eventFilter(QObject* watched, QEvent* event) {
  // The settings button is recognised by its object name. A Ctrl+right-click is consumed, so the
  // button does not also see the press.
  if (watched->objectName() == "btnSetting" && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton && (mouse->modifiers() & Qt::ControlModifier)) {
      // The send page opens the options window on its send tab; the share and receive pages open
      // the share tab.
      localSelect_->ShowPage(MainView().ActivePage == 0 ? 0 : 1);
      return true;
    }
  }
  if (watched == panels_[spMyStatus] && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton && (mouse->modifiers() & Qt::ControlModifier)) {
      debugForm_->show();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfrmMainForm::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TfrmMainForm::dropEvent(QDropEvent* event) {
  // Only local files are kept. The event is accepted before any page handles the paths.
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  event->acceptProposedAction();
  // The active page takes them; the window comes to the front afterwards.
  QMetaObject::invokeMethod(
      this,
      [this, paths] {
        switch (MainView().ActivePage) {
          case 0:
            sendPage_->DropPaths(paths);
            break;
          case 1:
            sharePage_->DropPaths(paths);
            break;
          default:
            receivePage_->DropPaths(paths);
            break;
        }
        RestoreForm();
      },
      Qt::QueuedConnection);
}

void TfrmMainForm::closeEvent(QCloseEvent* event) {
  if (!IsAppExiting) {
    // Closing keeps the program running in the notification area.
    event->ignore();
    HideForm();
    return;
  }
  // Only during exit does the window really close.
  event->accept();
}
