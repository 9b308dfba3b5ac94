/*
 * Builds the network part of the main window: the notice bar, the menu of the network tool-bar
 * action, and the join, connect, status and old-version dialogs, all parented to the given window.
 * Refresh reads NetworkView() and pushes it into the bar, the action's caption and enabled state,
 * the menu and the open dialogs. Notice buttons reach Act through the bar's Action signal, and
 * menu entries call the network mode operations directly. A dialog handler is registered in the
 * constructor and removed in the destructor, so failed logins can open their fixing dialog only
 * while this object lives.
 */
#include "ui/NetworkWindows.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/AppUpgrade.h"
#include "core/MessageBox.h"
#include "net/NetworkMode.h"
#include "ui/ConnComputerForm.h"
#include "ui/EditionListForm.h"
#include "ui/JoinGroupForm.h"
#include "ui/NetworkStatusForm.h"
#include "ui/QtText.h"
#include "ui/SettingForm.h"

using QtText::Q;
using QtText::U;

namespace {
// Empties the layout from the front until takeAt returns null, recursing into nested layouts.
// Widgets are released with deleteLater, so a widget whose own signal led here is not destroyed
// while its handler still runs.
void ClearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    if (QLayout* inner = item->layout()) ClearLayout(inner);
    delete item;
  }
}
}  // namespace

// ---- notice area

TNetworkNoticeBar::TNetworkNoticeBar(QWidget* parent) : QFrame(parent) {
  setObjectName("plNetworkError");
  setFrameShape(QFrame::StyledPanel);
  setStyleSheet("#plNetworkError { background: #fff6d5; border: 1px solid #e0c060; }");
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(10, 6, 10, 6);
  layout_->setSpacing(4);
  hide();
}

// Rebuilds the bar only when the lines or the button captions differ from those last shown;
// otherwise only visibility is updated. Example: lines ["A", "B"] with buttons [ConnectNow, Close]
// give a bold wrapping label "A", then a row of label "B", a ConnectNow button, a 28-pixel Close
// button and a stretch.
void TNetworkNoticeBar::Render(const TNoticeArea& area) {
  std::vector<std::string> lines = area.Lines();
  std::vector<std::string> captions;
  auto buttons = area.Buttons();
  for (const auto& b : buttons) captions.push_back(b.Caption);
  setVisible(area.Visible());
  // Visibility is already set above, so an unchanged notice that turns hidden or shown still
  // follows the area.
  if (lines == shownLines_ && captions == shownButtons_) return;  // the countdown ticks often
  shownLines_ = lines;
  shownButtons_ = captions;
  ClearLayout(layout_);
  // The cache is updated and the layout emptied before this return, so a hidden area leaves no
  // widgets behind.
  if (!area.Visible()) return;
  for (size_t i = 0; i < lines.size(); ++i) {
    auto* label = new QLabel(this);
    QString text = Q(lines[i]);
    // The old-version page's link opens the list.
    if (text.contains("<a>")) {
      // A bare anchor gets an href so that QLabel emits linkActivated; the href's value is not
      // read, since any click means ShowOldVersions.
      text.replace("<a>", "<a href=\"old-versions\">");
      label->setTextFormat(Qt::RichText);
      connect(label, &QLabel::linkActivated, this,
              [this] { emit Action(TNoticeAction::ShowOldVersions); });
    } else {
      // Other lines stay plain text, so names containing markup characters show as typed.
      label->setTextFormat(Qt::PlainText);
    }
    label->setText(text);
    if (i == 0) label->setStyleSheet("font-weight: bold;");
    if (i + 1 < lines.size()) {
      label->setWordWrap(true);
      layout_->addWidget(label);
      continue;
    }
    // The last line carries the buttons ("... or you can [立即连接] [再次输入]").
    auto* row = new QHBoxLayout();
    row->addWidget(label);
    for (const auto& b : buttons) {
      // This action is already offered by the link in the text, so it gets no button.
      if (b.Action == TNoticeAction::ShowOldVersions) continue;  // the link above
      auto* button = new QPushButton(Q(b.Caption), this);
      button->setObjectName(QString("btnNotice%1").arg(static_cast<int>(b.Action)));
      if (b.Action == TNoticeAction::Close) button->setFixedWidth(28);
      // The action is copied into a local so the lambda captures the value rather than the loop
      // element.
      TNoticeAction action = b.Action;
      connect(button, &QPushButton::clicked, this, [this, action] { emit Action(action); });
      row->addWidget(button);
    }
    // The stretch keeps the label and buttons packed to the left.
    row->addStretch();
    layout_->addLayout(row);
  }
}

// ---- the network's windows

TNetworkWindows::TNetworkWindows(QWidget* window, TfrmSetting* settings, QAction* networkAction,
                                 QAction* statusAction)
    : QObject(window), window_(window), settings_(settings), networkAction_(networkAction) {
  // Every dialog and the menu are children of the window, so the window owns and destroys them.
  bar_ = new TNetworkNoticeBar(window);
  join_ = new TfrmJoinGroup(window);
  conn_ = new TfrmConnComputer(window);
  status_ = new TfrmNeworkStatus(window);
  edition_ = new TfrmEditionList(window);
  menu_ = new QMenu(window);
  menu_->setObjectName("pmNetwork");
  networkAction_->setMenu(menu_);
  connect(bar_, &TNetworkNoticeBar::Action, this, [this](TNoticeAction a) { Act(a); });
  statusAction->setEnabled(true);
  connect(statusAction, &QAction::triggered, this, [this] { status_->ShowPage(0); });
  // A failed login or a security mismatch: the error box, then the dialog
  // that puts it right. Later, so no box opens inside the change queue.
  NetworkDialogApi::SetHandler([this](const TNetworkDialogRequest& r) {
    // A zero-delay single shot runs the box from the event loop, and r is captured by value so the
    // request outlives the handler call.
    QTimer::singleShot(0, this, [this, r] {
      MyMessageBox::ShowError(r.Box);
      if (r.Kind == TNetworkDialogRequest::SecurityId) {
        settings_->ShowResetCloudID();
      } else {
        join_->ShowPage(r.Page, r.Name, r.Password);
      }
    });
  });
  RebuildMenu();
  Refresh();
}

TNetworkWindows::~TNetworkWindows() {
  // Clearing the handler stops later requests from calling into this destroyed object.
  NetworkDialogApi::SetHandler(nullptr);
}

void TNetworkWindows::Refresh() {
  const TNetworkViewState& v = NetworkView();
  bar_->Render(v.Notice);
  networkAction_->setText(
      Q(Face::tr(v.NetworkButtonCaption.c_str())));  // the default is untranslated
  networkAction_->setEnabled(v.NetworkButtonEnabled);
  // The size check comes first, so std::equal never reads past the end of shownMenu_; only
  // captions and check marks are compared.
  if (v.NetworkMenu.size() != shownMenu_.size() ||
      !std::equal(v.NetworkMenu.begin(), v.NetworkMenu.end(), shownMenu_.begin(),
                  [](const TNetworkMenuEntry& a, const TNetworkMenuEntry& b) {
                    return a.Caption == b.Caption && a.Checked == b.Checked;
                  }))
    RebuildMenu();
  status_->Refresh();
  // The old-versions list is refreshed only while it is open.
  if (edition_->isVisible()) edition_->Refresh();
}

void TNetworkWindows::RebuildMenu() {
  // The copy taken here is what Refresh compares against next time.
  shownMenu_ = NetworkView().NetworkMenu;
  menu_->clear();
  for (const auto& e : shownMenu_) {
    if (e.Caption == "-") {
      menu_->addSeparator();
      continue;
    }
    // The LAN entry is a source text; groups and computers are names.
    QAction* a = menu_->addAction(Q(e.Type == "Local" ? Face::tr(e.Caption.c_str()) : e.Caption));
    a->setCheckable(true);
    a->setChecked(e.Checked);
    // The entry is captured by copy, so the action keeps its type and values after shownMenu_ is
    // replaced.
    connect(a, &QAction::triggered, this, [e] {
      if (e.Type == "Local") {
        // Choosing LAN while not in LAN mode switches to it; choosing it while already in LAN mode
        // asks before restarting the network.
        if (NetworkConnApi::ReadMode().Type != "Local") {
          NetworkModeApi::EnterLan();
        } else if (MyMessageBox::ShowConfirm(Face::tr("Are you sure to restart network?"))) {
          NetworkModeApi::RestartNetwork();
        }
      } else if (e.Type == "Group") {
        NetworkModeApi::EnterGroup(e.Value1);
      } else {
        NetworkModeApi::EnterConnToPc(e.Value1, e.Value2);
      }
    });
  }
  menu_->addSeparator();
  QAction* signup = menu_->addAction(Q(Face::tr("创建工作组 (工作组PC相互传输文件)")));
  // The fixed entries always follow a separator, after the view's entries.
  menu_->setDefaultAction(signup);
  connect(signup, &QAction::triggered, this, [this] { join_->ShowPage(TfrmJoinGroup::pgSignUp); });
  connect(menu_->addAction(Q(Face::tr("加入工作组 (工作组已被创建)"))), &QAction::triggered, this,
          [this] { join_->ShowPage(TfrmJoinGroup::pgJoin); });
  connect(menu_->addAction(Q(Face::tr("连接指定电脑 (高级功能)"))), &QAction::triggered, this,
          [this] { conn_->ShowConn(); });
}

void TNetworkWindows::Act(TNoticeAction action) {
  // The notice's name and port are read from the current view at the moment the button is pressed.
  const TNoticeArea& n = NetworkView().Notice;
  switch (action) {
    case TNoticeAction::JoinGroup:
      join_->ShowPage(TfrmJoinGroup::pgJoin);
      break;
    case TNoticeAction::SignUpGroup:
      join_->ShowPage(TfrmJoinGroup::pgSignUp, n.Name());
      break;
    case TNoticeAction::ReenterPassword:
      join_->ShowPage(TfrmJoinGroup::pgJoin, n.Name());
      break;
    case TNoticeAction::ConnectNow:
      NetworkPcApi::RestartNetwork();
      break;
    case TNoticeAction::ConnectAgain:
      conn_->ShowConn(n.Name(), n.Port());
      break;
    case TNoticeAction::ReenterSecurityId:
      settings_->ShowResetCloudID();
      break;
    case TNoticeAction::CheckUpgrade:
      // Starting an upgrade check also hides the error, like Close.
      AppUpgradeRunner::CheckSoon(true);
      NetworkErrorStatusApi::HideError();
      break;
    case TNoticeAction::ShowOldVersions:
      edition_->ShowList();
      break;
    case TNoticeAction::Close:
      NetworkErrorStatusApi::HideError();
      break;
  }
}
