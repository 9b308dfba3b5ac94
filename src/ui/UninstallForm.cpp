/*
 * Builds the uninstall survey dialog and runs it as a program of its own. The dialog holds a
 * checkable reason list, a line edit shown only while the last reason is ticked, a suggestion box
 * and an e-mail box; the uninstall button starts disabled and is re-evaluated by UpdateButton half
 * a second after the last key release in a text box or change in the list, through the single-shot
 * timer check_. Cancel leaves the cancel marker and rejects; Uninstall checks the e-mail, removes
 * that marker, cuts each text to its maximum and accepts. RunUninstallSurvey gives
 * UninstallSurvey::Run a callback that creates the application, shows the dialog and, on
 * acceptance, fills the entries.
 */
#include "ui/UninstallForm.h"

#include <QApplication>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

#include "core/Identity.h"
#include "core/MessageBox.h"
#include "ui/FaceTranslation.h"
#include "ui/QtText.h"

using QtText::Q;
using QtText::S;
using QtText::U;

namespace {
// Half a second after the last key or click the button follows.
constexpr int kCheckDelayMs = 500;

// Restarts the shared timer on each key release; since start() restarts a running timer, the check
// runs only once typing pauses for the timer's interval.
class TKeyUpWatch : public QObject {
 public:
  TKeyUpWatch(QObject* parent, QTimer* timer) : QObject(parent), timer_(timer) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyRelease) timer_->start();
    // Returning false lets the key event reach the watched widget as usual.
    return false;
  }

 private:
  QTimer* timer_;
};
}  // namespace

TfrmUnstall::TfrmUnstall(const std::string& appData, QWidget* parent)
    : QDialog(parent), appData_(appData) {
  setObjectName("frmUnstall");
  setWindowTitle(Q(Face::tr("卸载问卷")));
  auto* form = new QFormLayout(this);
  reasons_ = new QListWidget(this);
  reasons_->setObjectName("chklReason");
  for (const char* r : UninstallSurvey::kReasons) {
    auto* item = new QListWidgetItem(Q(Face::tr(r)), reasons_);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  // Every reason whole, in any language: the list is as wide and as tall as they are.
  reasons_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  reasons_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const int frame = 2 * reasons_->frameWidth();
  // Width is the larger of 420 and the widest reason plus both frame edges and 8 pixels of slack.
  reasons_->setMinimumWidth(std::max(420, reasons_->sizeHintForColumn(0) + frame + 8));
  // Assumes every row is as tall as row 0: for 8 reasons of 20 pixels and a 1-pixel frame the
  // height is 160 + 2 + 4 = 166.
  reasons_->setFixedHeight(reasons_->sizeHintForRow(0) * reasons_->count() + frame + 4);
  form->addRow(Q(Face::tr("原因：")), reasons_);
  other_ = new QLineEdit(this);
  other_->setObjectName("edtOtherReason");
  other_->hide();
  form->addRow(other_);
  suggestion_ = new QPlainTextEdit(this);
  suggestion_->setObjectName("mmSuggestion");
  suggestion_->setFixedHeight(90);
  form->addRow(Q(Face::tr("建议/原因：")), suggestion_);
  form->addRow(new QLabel(Q(Face::tr("（请告诉我们您的需求，我们将会为您添加）")), this));
  email_ = new QLineEdit(this);
  email_->setObjectName("edtEmail");
  form->addRow(Q(Face::tr("Email:")), email_);
  auto* row = new QHBoxLayout;
  row->addStretch();
  uninstall_ = new QPushButton(Q(Face::tr("卸载")), this);
  uninstall_->setObjectName("btnUninstall");
  // Stays disabled until UpdateButton finds the answers sufficient.
  uninstall_->setEnabled(false);
  cancel_ = new QPushButton(Q(Face::tr("取消")), this);
  cancel_->setObjectName("btnCancel");
  row->addWidget(uninstall_);
  row->addWidget(cancel_);
  form->addRow(row);

  check_.setSingleShot(true);
  check_.setInterval(kCheckDelayMs);
  connect(&check_, &QTimer::timeout, this, [this] { UpdateButton(); });
  auto* watch = new TKeyUpWatch(this, &check_);
  suggestion_->installEventFilter(watch);
  email_->installEventFilter(watch);
  other_->installEventFilter(watch);
  // Connected after the items were built, so their initial unchecked state fires nothing. Ticking
  // the last reason shows and focuses the other-reason box; unticking hides it without clearing
  // its text.
  connect(reasons_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (reasons_->row(item) == int(UninstallSurvey::kReasonCount) - 1) {
      bool on = item->checkState() == Qt::Checked;
      other_->setVisible(on);
      if (on) other_->setFocus();
    }
    check_.start();
  });
  connect(uninstall_, &QPushButton::clicked, this, [this] { Uninstall(); });
  connect(cancel_, &QPushButton::clicked, this, [this] {
    UninstallSurvey::MakeMarker(appData_, UninstallSurvey::kCancel);
    reject();
  });
}

std::string TfrmUnstall::Reasons() const {
  // One flag per reason; the other-reason text is passed even when its reason is unticked, and
  // ReasonText decides how both combine.
  std::array<bool, UninstallSurvey::kReasonCount> ticked{};
  for (int i = 0; i < reasons_->count(); ++i)
    ticked[size_t(i)] = reasons_->item(i)->checkState() == Qt::Checked;
  return UninstallSurvey::ReasonText(ticked, S(other_->text()));
}
std::string TfrmUnstall::Suggestion() const {
  return S(suggestion_->toPlainText());
}
std::string TfrmUnstall::Email() const {
  return S(email_->text());
}

void TfrmUnstall::UpdateButton() {
  uninstall_->setEnabled(UninstallSurvey::CanUninstall(Reasons(), Suggestion(), Email()));
}

void TfrmUnstall::Uninstall() {
  // An invalid address leaves the dialog open with its fields as typed.
  if (!MyEmail::IsVaildEmailAddr(Email())) {
    MyMessageBox::ShowWarnning(Face::tr("Email address is invalid"));
    return;
  }
  UninstallSurvey::RemoveMarker(appData_, UninstallSurvey::kCancel);
  // The shortened texts are written back into the boxes, so Reasons, Suggestion and Email read
  // after accept return the cut values.
  other_->setText(Q(UninstallSurvey::Cut(S(other_->text()), UninstallSurvey::kMaxOther)));
  email_->setText(Q(UninstallSurvey::Cut(Email(), UninstallSurvey::kMaxEmail)));
  suggestion_->setPlainText(Q(UninstallSurvey::Cut(Suggestion(), UninstallSurvey::kMaxSuggestion)));
  accept();
}

int RunUninstallSurvey(int argc, char** argv, const std::string& appData) {
  return UninstallSurvey::Run(appData, [&](UninstallSurvey::TEntries& entries) {
    QApplication app(argc, argv);
    InstallFaceTranslation(app);
    bool accepted = false;
    {
      // The window has its own scope so it is destroyed before the translation is removed and
      // before the application object ends.
      TfrmUnstall window(appData);
      accepted = window.exec() == QDialog::Accepted;
      if (accepted) entries = {window.Reasons(), window.Suggestion(), window.Email()};
    }
    RemoveFaceTranslation();
    // Whether the user confirmed the uninstall.
    return accepted;
  });
}
