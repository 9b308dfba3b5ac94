/*
 * Builds the two-page connect dialog. The first page takes an address and a port, checks them with
 * ConnToPcInputError and passes them to NetworkModeApi::ConnToAPc. The second page shows this
 * computer's LAN and Internet sockets, copied from a PcInfoSnapshot. Callers go through ShowConn
 * or Prepare before showing it, so that the fields, the default port and the socket labels are
 * filled; each tab switch rereads the sockets.
 */
#include "ui/ConnComputerForm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/MessageBox.h"
#include "net/ConnToPc.h"
#include "net/NetworkMode.h"
#include "net/PcInfo.h"
#include "ui/DialogParts.h"

using QtText::Q;
using QtText::U;

namespace {
// Put into the port box by Prepare whenever it is given an empty port.
constexpr char kDefaultPort[] = "8585";
}  // namespace

TfrmConnComputer::TfrmConnComputer(QWidget* parent) : QDialog(parent) {
  setObjectName("frmConnComputer");
  setWindowTitle(Q(Face::tr("连接指定电脑（高级功能）")));
  auto* outer = new QVBoxLayout(this);
  tabs_ = new QTabWidget(this);
  outer->addWidget(tabs_);

  auto* conn = new QWidget(tabs_);
  auto* form = new QFormLayout(conn);
  domain_ = new QLineEdit(conn);
  domain_->setObjectName("edtDomain");
  domain_->setMaxLength(255);
  port_ = new QLineEdit(conn);
  port_->setObjectName("edtPort");
  // Five characters is enough for the largest port, 65535; whether the text is a usable port is
  // left to ConnToPcInputError in Connect.
  port_->setMaxLength(5);
  form->addRow(Q(Face::tr("域名或IP地址:")), domain_);
  form->addRow(Q(Face::tr("端口号:")), port_);
  auto [ok, cancel] = AddOkCancelRow(form, conn, Q(Face::tr("确定")), "btnConnect");
  tabs_->addTab(conn, Q(Face::tr("连接其他电脑")));

  auto* mine = new QWidget(tabs_);
  auto* mineForm = new QFormLayout(mine);
  // The socket labels can be selected with the mouse, so the user can copy an address to pass on
  // to the other side.
  auto label = [&](const char* name) {
    auto* l = new QLabel(mine);
    l->setObjectName(name);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
  };
  lanIp_ = label("lbLanIp");
  lanPort_ = label("lbLanPort");
  internetIp_ = label("lbInternetIp");
  internetPort_ = label("lbInternetPort");
  mineForm->addRow(Q(Face::tr("LAN IP:")), lanIp_);
  mineForm->addRow(Q(Face::tr("LAN Port ( TCP ):")), lanPort_);
  mineForm->addRow(Q(Face::tr("Internet IP:")), internetIp_);
  mineForm->addRow(Q(Face::tr("Internet Port ( TCP ):")), internetPort_);
  tabs_->addTab(mine, Q(Face::tr("我的IP地址和端口号")));

  // Enter in the address box moves to the port box, and Enter in the port box clicks OK, so the
  // whole form can be used from the keyboard.
  connect(domain_, &QLineEdit::returnPressed, port_, [this] { port_->setFocus(); });
  connect(port_, &QLineEdit::returnPressed, ok, &QPushButton::click);
  // OK is kept from being the dialog's automatic default button; only the port box's Enter
  // connection clicks it.
  ok->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, [this] { Connect(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // Any tab change takes a fresh snapshot, so the "我的IP地址和端口号" page never shows values older than
  // the last switch.
  connect(tabs_, &QTabWidget::currentChanged, this, [this] { ReadMySockets(); });
  resize(420, 200);
}

void TfrmConnComputer::ReadMySockets() {
  TPcInfo pc = PcInfoSnapshot();
  lanIp_->setText(Q(pc.LanIp));
  lanPort_->setText(Q(pc.LanPort));
  internetIp_->setText(Q(pc.InternetIp));
  internetPort_->setText(Q(pc.InternetPort));
}

void TfrmConnComputer::Prepare(int page, const std::string& domain, const std::string& port) {
  domain_->setText(Q(domain));
  // An empty port becomes kDefaultPort: Prepare(0, "host", "") shows "8585".
  port_->setText(Q(port.empty() ? kDefaultPort : port));
  ReadMySockets();
  // Only page 1 selects the sockets page; any other value, such as 0 or 5, shows the connect page.
  tabs_->setCurrentIndex(page == 1 ? 1 : 0);
  domain_->setFocus();
}

void TfrmConnComputer::ShowConn(const std::string& domain, const std::string& port) {
  Prepare(0, domain, port);
  show();
  raise();
  activateWindow();
}

// Both fields are trimmed before checking. On an error the message is shown and the dialog stays
// open with its text; on success the connection is started and the dialog closes with accept.
void TfrmConnComputer::Connect() {
  const std::string domain = domain_->text().trimmed().toStdString();
  const std::string port = port_->text().trimmed().toStdString();
  std::string wrong = ConnToPcInputError(domain, port);
  if (!wrong.empty()) {
    MyMessageBox::ShowError(wrong);
    return;
  }
  NetworkModeApi::ConnToAPc(domain, port);
  accept();
}
