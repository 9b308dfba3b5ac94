/*
 * Builds the settings dialog as a tab list beside a stack of three pages (general, network,
 * security) and moves values between its widgets and the settings model. LoadFromModel copies the
 * model's controls into the widgets while loading_ is set, so the signals those setters fire do
 * not count as edits. Every user edit goes through MarkChanged, which tells the model and enables
 * Apply. Apply writes the widgets into the model and asks it to apply; on failure it shows the
 * page and widget the model names, and on success it reloads. Cancel hides the dialog, asks the
 * model to cancel and reloads, so unapplied edits are gone the next time it is shown.
 */
#include "ui/SettingForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "store/SettingsModel.h"
#include "ui/QtText.h"

using QtText::Q;
using QtText::S;
using QtText::U;

// The tab row index is passed straight to the page stack as its page index, so the Build calls
// must add pages in the same order as kSettingsPages.
TfrmSetting::TfrmSetting(QWidget* parent) : QDialog(parent) {
  setObjectName("frmSetting");
  setWindowTitle(Q(Face::tr("选项")));
  auto* outer = new QVBoxLayout(this);
  auto* body = new QHBoxLayout();
  tabs_ = new QListWidget(this);
  tabs_->setObjectName("tabs");
  tabs_->setFixedWidth(110);
  pages_ = new QStackedWidget(this);
  for (const char* page : kSettingsPages) tabs_->addItem(Q(Face::tr(page)));
  body->addWidget(tabs_);
  body->addWidget(pages_, 1);
  outer->addLayout(body);
  BuildGeneralPage();
  BuildNetworkPage();
  BuildSecurityPage();
  connect(tabs_, &QListWidget::currentRowChanged, pages_, &QStackedWidget::setCurrentIndex);
  // Selecting row 0 after the connect above also puts the stack on the first page.
  tabs_->setCurrentRow(0);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  btnOk_ = new QPushButton(Q(Face::tr("确定")), this);
  btnCancel_ = new QPushButton(Q(Face::tr("取消")), this);
  btnApply_ = new QPushButton(Q(Face::tr("应用")), this);
  btnApply_->setObjectName("btnApply");
  btnOk_->setObjectName("btnOk");
  btnCancel_->setObjectName("btnCancel");
  buttons->addWidget(btnOk_);
  buttons->addWidget(btnCancel_);
  buttons->addWidget(btnApply_);
  outer->addLayout(buttons);
  // A failed Apply has already shown its warning, so the result is not needed here.
  connect(btnApply_, &QPushButton::clicked, this, [this] { Apply(); });
  connect(btnOk_, &QPushButton::clicked, this, [this] {
    // A disabled Apply means nothing was edited since the last load or apply, so OK just hides;
    // otherwise the dialog stays open when validation fails.
    if (!btnApply_->isEnabled() || Apply()) hide();
  });
  connect(btnCancel_, &QPushButton::clicked, this, [this] {
    hide();
    // The dialog hides before the model cancels; the reload then resets the widgets to the model's
    // values.
    SettingsModel().SetCancelSettings();
    LoadFromModel();
  });
}

// The computer ID box is read-only and has no controls_ entry, so Apply never moves focus to it.
void TfrmSetting::BuildGeneralPage() {
  auto* page = new QWidget(pages_);
  auto* layout = new QVBoxLayout(page);
  auto* pc = new QGroupBox(Q(Face::tr("我的电脑")), page);
  auto* pcForm = new QFormLayout(pc);
  edtPcName_ = new QLineEdit(pc);
  edtPcID_ = new QLineEdit(pc);
  edtPcID_->setReadOnly(true);
  pcForm->addRow(Q(Face::tr("我的电脑名称")), edtPcName_);
  pcForm->addRow(Q(Face::tr("我的电脑ID")), edtPcID_);
  auto* app = new QGroupBox(Q(Face::tr("软件设置")), page);
  auto* appLayout = new QVBoxLayout(app);
  chkRunAppStartup_ = new QCheckBox(Q(Face::tr("开机自动运行软件。")), app);
  chkShowAppExistDialog_ = new QCheckBox(Q(Face::tr("软件退出时弹出提示。")), app);
  appLayout->addWidget(chkRunAppStartup_);
  appLayout->addWidget(chkShowAppExistDialog_);
  // Each language is named in itself, so whoever cannot read the current one finds theirs.
  cbbLanguage_ = new QComboBox(app);
  cbbLanguage_->setObjectName("cbbLanguage");
  // The item order is the stored value: LoadFromModel and StoreToModel use the index as Language,
  // so 0 is automatic, 1 is English and 2 is the third entry.
  cbbLanguage_->addItems({Q(Face::tr("自动 (跟随系统)")), U("English"), U("中文")});
  auto* languageRow = new QHBoxLayout;
  languageRow->addWidget(new QLabel(Q(Face::tr("界面语言：")), app));
  languageRow->addWidget(cbbLanguage_);
  languageRow->addStretch();
  appLayout->addLayout(languageRow);
  layout->addWidget(pc);
  layout->addWidget(app);
  layout->addStretch();
  pages_->addWidget(page);
  // controls_ maps the control names that Apply receives from the model to the widget that gets
  // focus.
  controls_["ComputerName"] = edtPcName_;
  connect(edtPcName_, &QLineEdit::textEdited, this, &TfrmSetting::MarkChanged);
  connect(chkRunAppStartup_, &QCheckBox::toggled, this, &TfrmSetting::MarkChanged);
  connect(chkShowAppExistDialog_, &QCheckBox::toggled, this, &TfrmSetting::MarkChanged);
  connect(cbbLanguage_, &QComboBox::currentIndexChanged, this, &TfrmSetting::MarkChanged);
}

// modePanels_ receives the LAN, work group and direct connection panels in that order, and
// cbbMode_'s index selects among them, so the order must match kNetworkModes.
void TfrmSetting::BuildNetworkPage() {
  auto* page = new QWidget(pages_);
  auto* layout = new QVBoxLayout(page);
  auto* conn = new QGroupBox(Q(Face::tr("网络连接")), page);
  auto* connLayout = new QVBoxLayout(conn);
  auto* modeRow = new QHBoxLayout();
  modeRow->addWidget(new QLabel(Q(Face::tr("连接方式：")), conn));
  cbbMode_ = new QComboBox(conn);
  for (const char* mode : kNetworkModes) cbbMode_->addItem(Q(Face::tr(mode)));
  modeRow->addWidget(cbbMode_, 1);
  connLayout->addLayout(modeRow);
  modePanels_ = new QStackedWidget(conn);
  // One digits-only validator serves all three port boxes. The pattern also accepts an empty text,
  // and it does not limit length or range.
  auto* digits = new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this);

  auto* lan = new QLabel(Q(Face::tr("* 通过局域网自动连接其他电脑。")), modePanels_);
  lan->setWordWrap(true);
  modePanels_->addWidget(lan);

  auto* group = new QWidget(modePanels_);
  auto* groupForm = new QFormLayout(group);
  auto* groupNote = new QLabel(
      Q(Face::tr("* 同一个工作组中的电脑会自动连接，这些电脑可以是在局域网或广域网中。")), group);
  groupNote->setWordWrap(true);
  groupForm->addRow(groupNote);
  cbbGroupName_ = new QComboBox(group);
  cbbGroupName_->setEditable(true);
  edtGroupPassword_ = new QLineEdit(group);
  edtGroupPassword_->setEchoMode(QLineEdit::Password);
  groupForm->addRow(Q(Face::tr("工作组帐号")), cbbGroupName_);
  groupForm->addRow(Q(Face::tr("密码")), edtGroupPassword_);
  groupForm->addRow(
      new QLabel(Q(Face::tr("你还没有工作组帐号，点击这里去创建一个新的工作组帐号。")), group));
  modePanels_->addWidget(group);

  auto* connPc = new QWidget(modePanels_);
  auto* connForm = new QFormLayout(connPc);
  auto* connNote = new QLabel(Q(Face::tr("* 通过真实的IP地址或域名和端口号使用TCP协议连接其他电脑，"
                                         "这台电脑可以是在局域网或广域网中。")),
                              connPc);
  connNote->setWordWrap(true);
  connForm->addRow(connNote);
  cbbConnDomain_ = new QComboBox(connPc);
  cbbConnDomain_->setEditable(true);
  edtConnPort_ = new QLineEdit(connPc);
  edtConnPort_->setValidator(digits);
  connForm->addRow(Q(Face::tr("域名/IP地址：")), cbbConnDomain_);
  connForm->addRow(Q(Face::tr("端口号：")), edtConnPort_);
  modePanels_->addWidget(connPc);
  connLayout->addWidget(modePanels_);

  auto* net = new QGroupBox(Q(Face::tr("网络设置")), page);
  auto* netForm = new QFormLayout(net);
  cbbLanIp_ = new QComboBox(net);
  edtLanPort_ = new QLineEdit(net);
  edtLanPort_->setValidator(digits);
  edtInternetIp_ = new QLineEdit(net);
  // StoreToModel never reads this box back; it only shows the model's InternetIp.
  edtInternetIp_->setReadOnly(true);
  edtInternetPort_ = new QLineEdit(net);
  edtInternetPort_->setValidator(digits);
  netForm->addRow(Q(Face::tr("局域网IP：")), cbbLanIp_);
  netForm->addRow(Q(Face::tr("局域网端口：")), edtLanPort_);
  netForm->addRow(Q(Face::tr("广域网IP：")), edtInternetIp_);
  netForm->addRow(Q(Face::tr("广域网端口：")), edtInternetPort_);
  layout->addWidget(conn);
  layout->addWidget(net);
  layout->addStretch();
  pages_->addWidget(page);

  // Only these names can receive focus after a failed Apply; for any other name Apply only
  // switches the tab.
  controls_["LanPort"] = edtLanPort_;
  controls_["GroupName"] = cbbGroupName_;
  controls_["GroupPassword"] = edtGroupPassword_;
  controls_["ConnPcDomain"] = cbbConnDomain_;
  controls_["ConnPcPort"] = edtConnPort_;
  // A mode change switches the panel and counts as an edit; LoadFromModel also sets the panel
  // itself, because no signal fires when the index does not change.
  connect(cbbMode_, &QComboBox::currentIndexChanged, this, [this](int i) {
    modePanels_->setCurrentIndex(i);
    MarkChanged();
  });
  for (QLineEdit* e : {edtGroupPassword_, edtConnPort_, edtLanPort_, edtInternetPort_})
    connect(e, &QLineEdit::textEdited, this, &TfrmSetting::MarkChanged);
  // currentTextChanged covers both typing in the editable boxes and picking an item; in
  // LoadFromModel, the clear and addItem calls on cbbLanIp_ also fire it, and loading_ suppresses
  // those.
  for (QComboBox* c : {cbbGroupName_, cbbConnDomain_, cbbLanIp_})
    connect(c, &QComboBox::currentTextChanged, this, &TfrmSetting::MarkChanged);
}

void TfrmSetting::BuildSecurityPage() {
  auto* page = new QWidget(pages_);
  auto* layout = new QVBoxLayout(page);
  auto* group = new QGroupBox(Q(Face::tr("安全设置")), page);
  auto* form = new QVBoxLayout(group);
  chkIsCloudID_ = new QCheckBox(Q(Face::tr("在网络中使用安全ID")), group);
  auto* row = new QHBoxLayout();
  row->addWidget(new QLabel(Q(Face::tr("安全ID：")), group));
  edtCloudIDNum_ = new QLineEdit(group);
  edtCloudIDNum_->setObjectName("edtCloudIDNum");
  edtCloudIDNum_->setEchoMode(QLineEdit::Password);
  row->addWidget(edtCloudIDNum_, 1);
  lbRequired_ = new QLabel(Q(Face::tr("（必填）")), group);
  row->addWidget(lbRequired_);
  lbCloudNote_ =
      new QLabel(Q(Face::tr("功能说明：只允许拥有相同网络安全ID的电脑相互连接。")), group);
  form->addWidget(chkIsCloudID_);
  form->addLayout(row);
  form->addWidget(lbCloudNote_);
  layout->addWidget(group);
  layout->addStretch();
  pages_->addWidget(page);
  controls_["CloudIDNum"] = edtCloudIDNum_;
  // Toggling the checkbox first refreshes which security widgets are enabled, then marks the
  // dialog changed.
  connect(chkIsCloudID_, &QCheckBox::toggled, this, [this] {
    UpdateEnabling();
    MarkChanged();
  });
  connect(edtCloudIDNum_, &QLineEdit::textEdited, this, &TfrmSetting::MarkChanged);
}

// The ID box and its labels follow the checkbox. The required mark's visibility comes from the
// model's RequiredMarkVisible flag, which ShowSettings clears before loading.
void TfrmSetting::UpdateEnabling() {
  bool on = chkIsCloudID_->isChecked();
  edtCloudIDNum_->setEnabled(on);
  lbRequired_->setEnabled(on);
  lbCloudNote_->setEnabled(on);
  lbRequired_->setVisible(SettingsModel().RequiredMarkVisible);
}

// Ignores the signals fired while LoadFromModel fills the widgets.
void TfrmSetting::MarkChanged() {
  if (loading_) return;
  SettingsModel().Changed();
  btnApply_->setEnabled(true);
}

void TfrmSetting::LoadFromModel() {
  // loading_ must be set before the first setter and cleared only after the last one, or the
  // toggled and currentIndexChanged signals would report changes that were only loaded.
  loading_ = true;
  const auto& c = SettingsModel().Controls;
  edtPcName_->setText(Q(c.ComputerName));
  edtPcID_->setText(Q(c.ComputerID));
  chkRunAppStartup_->setChecked(c.RunAppStartup);
  chkShowAppExistDialog_->setChecked(c.ShowAppExistDialog);
  cbbLanguage_->setCurrentIndex(c.Language);
  cbbMode_->setCurrentIndex(c.ModeIndex);
  modePanels_->setCurrentIndex(c.ModeIndex);
  cbbGroupName_->setCurrentText(Q(c.GroupName));
  edtGroupPassword_->setText(Q(c.GroupPassword));
  cbbConnDomain_->setCurrentText(Q(c.ConnPcDomain));
  edtConnPort_->setText(Q(c.ConnPcPort));
  cbbLanIp_->clear();
  for (const auto& ip : c.LanIpList) cbbLanIp_->addItem(Q(ip));
  // cbbLanIp_ is not editable, so setCurrentText can only pick an existing item. A saved address
  // missing from the list is therefore appended first: with list {a, b} and saved c, the box lists
  // a, b, c and c is selected. An empty address adds nothing.
  if (cbbLanIp_->findText(Q(c.LanIp)) < 0 && !c.LanIp.empty()) cbbLanIp_->addItem(Q(c.LanIp));
  cbbLanIp_->setCurrentText(Q(c.LanIp));
  edtLanPort_->setText(Q(c.LanPort));
  edtInternetIp_->setText(Q(c.InternetIp));
  edtInternetPort_->setText(Q(c.InternetPort));
  chkIsCloudID_->setChecked(c.IsCloudID);
  edtCloudIDNum_->setText(Q(c.CloudIDNum));
  // The Apply state is taken from the model rather than reset here, so a reload after Cancel or
  // Apply keeps whatever the model reports.
  btnApply_->setEnabled(SettingsModel().ApplyEnabled);
  UpdateEnabling();
  loading_ = false;
}

// ComputerID and InternetIp come from read-only boxes and are not written back.
void TfrmSetting::StoreToModel() {
  auto& c = SettingsModel().Controls;
  c.ComputerName = S(edtPcName_->text());
  c.RunAppStartup = chkRunAppStartup_->isChecked();
  c.ShowAppExistDialog = chkShowAppExistDialog_->isChecked();
  c.Language = cbbLanguage_->currentIndex();
  c.ModeIndex = cbbMode_->currentIndex();
  c.GroupName = S(cbbGroupName_->currentText());
  c.GroupPassword = S(edtGroupPassword_->text());
  c.ConnPcDomain = S(cbbConnDomain_->currentText());
  c.ConnPcPort = S(edtConnPort_->text());
  c.LanIp = S(cbbLanIp_->currentText());
  c.LanPort = S(edtLanPort_->text());
  c.InternetPort = S(edtInternetPort_->text());
  c.IsCloudID = chkIsCloudID_->isChecked();
  c.CloudIDNum = S(edtCloudIDNum_->text());
}

bool TfrmSetting::Apply() {
  StoreToModel();
  TApplyResult r = SettingsModel().SetApplySettings();
  if (!r.Ok) {
    QMessageBox::warning(this, Q(Face::tr("Warning")), Q(r.Message));
    // Only the first three entries of kSettingsPages are compared; a match selects that tab, which
    // flips the stack through the row connection.
    for (int i = 0; i < 3; ++i)
      if (r.Page == kSettingsPages[i]) tabs_->setCurrentRow(i);
    if (auto it = controls_.find(r.Control); it != controls_.end()) it->second->setFocus();
    return false;
  }
  LoadFromModel();  // the model may have reverted a choice (start at log-on)
  if (r.LanguageChanged)
    QMessageBox::information(this, U("Dovecote Bridge"),
                             Q(Face::tr("界面语言将在软件下次启动时更改。")));
  return true;
}

// Both model flags are cleared before loading, so the dialog opens with Apply disabled and the
// required mark hidden. The dialog is shown non-modally and brought to the front.
void TfrmSetting::ShowSettings() {
  SettingsModel().ApplyEnabled = false;
  SettingsModel().RequiredMarkVisible = false;
  LoadFromModel();
  show();
  raise();
  activateWindow();
}

void TfrmSetting::ShowResetCloudID() {
  ShowSettings();
  // Row 2 is the security page, the third one built.
  tabs_->setCurrentRow(2);
  edtCloudIDNum_->setFocus();
}
