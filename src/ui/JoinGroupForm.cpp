/*
 * A dialog with two tabs, one to join a group and one to create a group. Join checks its fields,
 * passes them to the network layer and closes the dialog. SignUp checks its fields, disables the
 * create button and runs the group service request on a std::thread. That thread posts its answer
 * back to the UI thread through the application object, guarded by a QPointer to the dialog. A
 * shared atomic flag lets the destructor tell the request to stop and the thread to post nothing.
 * After a "completed" answer, the join page is filled with the new group's name and password and
 * Join runs.
 */
#include "ui/JoinGroupForm.h"

#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/MessageBox.h"
#include "net/GroupSearch.h"
#include "net/NetworkMode.h"
#include "ui/DialogParts.h"

using QtText::Q;
using QtText::U;

namespace {
// Reads a field's current text as a std::string.
std::string S(const QLineEdit* e) {
  return e->text().toStdString();
}
QLineEdit* Field(QWidget* parent, const char* name, bool secret = false) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  // Every field accepts at most 256 characters.
  e->setMaxLength(256);
  if (secret) e->setEchoMode(QLineEdit::Password);
  return e;
}
// Return in a field moves to the next one; in the last it presses the button.
void ChainFields(std::initializer_list<QLineEdit*> fields, QPushButton* button) {
  // The list must hold at least one field, because the last connect uses prev. Return in each
  // field moves focus to the next one.
  QLineEdit* prev = nullptr;
  for (QLineEdit* f : fields) {
    if (prev) QObject::connect(prev, &QLineEdit::returnPressed, f, [f] { f->setFocus(); });
    prev = f;
  }
  // Return in the last field clicks the button, which runs the same handler as a mouse click.
  QObject::connect(prev, &QLineEdit::returnPressed, button, &QPushButton::click);
}
}  // namespace

TfrmJoinGroup::TfrmJoinGroup(QWidget* parent) : QDialog(parent) {
  setObjectName("frmJoinGroup");
  auto* outer = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  outer->addWidget(tabs_);

  auto* join = new QWidget(tabs_);
  auto* joinForm = new QFormLayout(join);
  joinName_ = Field(join, "edtGroupName");
  joinPassword_ = Field(join, "edtPassword", true);
  joinForm->addRow(Q(Face::tr("Group Name:")), joinName_);
  joinForm->addRow(Q(Face::tr("Password:")), joinPassword_);
  // AddOkCancelRow gives back the OK and Cancel buttons it added to the form's last row.
  auto [btnOk, btnCancel] = AddOkCancelRow(joinForm, join, Q(Face::tr("确定")), "btnJoin");
  tabs_->addTab(join, Q(Face::tr("加入工作组")));

  auto* sign = new QWidget(tabs_);
  auto* signForm = new QFormLayout(sign);
  signName_ = Field(sign, "edtSignGroupName");
  signEmail_ = Field(sign, "edtEmail");
  signPassword_ = Field(sign, "edtSignPassword", true);
  signRetype_ = Field(sign, "edtRetypePassword", true);
  signForm->addRow(Q(Face::tr("Group Name:")), signName_);
  signForm->addRow(Q(Face::tr("Email:")), signEmail_);
  signForm->addRow(Q(Face::tr("Password:")), signPassword_);
  signForm->addRow(Q(Face::tr("Retype Password:")), signRetype_);
  auto signButtons = AddOkCancelRow(signForm, sign, Q(Face::tr("创建")), "btnCreate");
  btnCreate_ = signButtons.Ok;
  QPushButton* btnSignCancel = signButtons.Cancel;
  tabs_->addTab(sign, Q(Face::tr("创建工作组")));

  ChainFields({joinName_, joinPassword_}, btnOk);
  ChainFields({signName_, signEmail_, signPassword_, signRetype_}, btnCreate_);
  // With auto-default off, a focused button does not become the dialog's default, so Return acts
  // only through the chains set up above.
  btnOk->setAutoDefault(false);
  btnCreate_->setAutoDefault(false);
  connect(btnOk, &QPushButton::clicked, this, [this] { Join(); });
  connect(btnCreate_, &QPushButton::clicked, this, [this] { SignUp(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnSignCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The window title follows the tab the user switches to.
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int page) {
    setWindowTitle(Q(Face::tr(page == pgJoin ? FACE_NOOP("Face", "加入工作组")
                                             : FACE_NOOP("Face", "创建工作组"))));
  });
  setWindowTitle(Q(Face::tr("加入工作组")));
  resize(400, 240);
}

// Setting the flag makes GroupSignup's continue-callback return false and makes the thread skip
// posting. The join then waits for the thread to finish, so destroying the dialog can block until
// the request returns.
TfrmJoinGroup::~TfrmJoinGroup() {
  *alive_ = false;  // ends a sign-up request under way
  if (signup_.joinable()) signup_.join();
}

void TfrmJoinGroup::Prepare(int page, const std::string& name, const std::string& password) {
  // Any page value other than pgSignUp opens the join tab.
  tabs_->setCurrentIndex(page == pgSignUp ? pgSignUp : pgJoin);
  setWindowTitle(Q(Face::tr(page == pgSignUp ? FACE_NOOP("Face", "创建工作组")
                                             : FACE_NOOP("Face", "加入工作组"))));
  if (page == pgSignUp) {
    signName_->setText(QString::fromStdString(name));
    signName_->setFocus();
  } else {
    joinName_->setText(QString::fromStdString(name));
    joinPassword_->setText(QString::fromStdString(password));
    (name.empty() ? joinName_ : joinPassword_)->setFocus();
  }
}

void TfrmJoinGroup::ShowPage(int page, const std::string& name, const std::string& password) {
  Prepare(page, name, password);
  show();
  raise();
  activateWindow();
}

void TfrmJoinGroup::Join() {
  // If the check returns a message, it is shown and the dialog stays open with its text kept.
  std::string wrong = GroupJoinInputError(S(joinName_), S(joinPassword_));
  if (!wrong.empty()) {
    MyMessageBox::ShowWarnning(wrong);
    return;
  }
  // The join is requested first and the dialog is then closed with the Accepted result.
  NetworkModeApi::JoinAGroup(S(joinName_), S(joinPassword_));
  accept();
}

void TfrmJoinGroup::SignUp() {
  const std::string name = S(signName_), email = S(signEmail_), password = S(signPassword_);
  std::string wrong = GroupSignupInputError(name, email, password, S(signRetype_));
  if (!wrong.empty()) {
    MyMessageBox::ShowWarnning(wrong);
    return;
  }
  // Assigning to a std::thread that is still joinable calls std::terminate, so any previous thread
  // is joined before it is replaced.
  if (signup_.joinable()) signup_.join();  // the previous one has answered
  btnCreate_->setEnabled(false);
  QPointer<TfrmJoinGroup> self(this);
  // Everything is captured by value: the shared_ptr keeps the flag alive after the dialog is gone,
  // the QPointer becomes null when the dialog is deleted, and the strings are copies, so the
  // thread never touches widgets.
  signup_ = std::thread([self, alive = alive_, name, email, password] {
    TGroupServiceDetail detail;
    std::string answer = GroupSignup(
        name, email, password, [alive] { return alive->load(); }, &detail);
    // The flag is checked again after the request returns; when the dialog is being destroyed,
    // nothing is posted.
    if (!*alive) return;
    std::string failed = GroupSignupFailedText(detail);
    // Queued onto the application object, so the lambda runs on the UI thread. self is checked
    // there because the dialog may have been deleted while the event was waiting.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, name, password, answer, failed] {
          if (self) self->SignUpAnswered(name, password, answer, failed);
        },
        Qt::QueuedConnection);
  });
}

void TfrmJoinGroup::SignUpAnswered(const std::string& name, const std::string& password,
                                   const std::string& answer, const std::string& failed) {
  // The create button becomes usable again for every answer, including a failure.
  btnCreate_->setEnabled(true);
  if (answer == "exist") {
    MyMessageBox::ShowWarnning(Face::Arg(Face::tr("Group name \"%1\" is exist."), {name}));
  } else if (answer == "completed") {
    MyMessageBox::ShowOk(GroupSignupCompletedText(name));
    // The new group's name and password are put into the join page, and Join then checks them
    // again, joins and closes the dialog.
    Prepare(pgJoin, name, password);
    Join();
  } else {
    MyMessageBox::ShowError(failed);
  }
}
