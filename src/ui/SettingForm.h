// "选项": the settings window, a view of TSettingsModel. UI thread only.
#pragma once

#include <QDialog>
#include <map>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;

class TfrmSetting : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSetting(QWidget* parent = nullptr);
  void ShowSettings();      // from the main window: "应用" off, "（必填）" hidden
  void ShowResetCloudID();  // the security page with the focus in the ID box
  void LoadFromModel();     // model controls -> widgets
  void StoreToModel();      // widgets -> model controls
  bool Apply();             // "应用"; false when validation failed
  QPushButton* ApplyButton() const { return btnApply_; }
  QStackedWidget* Pages() const { return pages_; }

 private:
  void BuildGeneralPage();
  void BuildNetworkPage();
  void BuildSecurityPage();
  void UpdateEnabling();
  void MarkChanged();

  QListWidget* tabs_;
  QStackedWidget* pages_;
  QPushButton* btnOk_;
  QPushButton* btnCancel_;
  QPushButton* btnApply_;
  // general
  QLineEdit* edtPcName_;
  QLineEdit* edtPcID_;
  QCheckBox* chkRunAppStartup_;
  QCheckBox* chkShowAppExistDialog_;
  QComboBox* cbbLanguage_;
  // network
  QComboBox* cbbMode_;
  QStackedWidget* modePanels_;
  QComboBox* cbbGroupName_;
  QLineEdit* edtGroupPassword_;
  QComboBox* cbbConnDomain_;
  QLineEdit* edtConnPort_;
  QComboBox* cbbLanIp_;
  QLineEdit* edtLanPort_;
  QLineEdit* edtInternetIp_;
  QLineEdit* edtInternetPort_;
  // security
  QCheckBox* chkIsCloudID_;
  QLineEdit* edtCloudIDNum_;
  QLabel* lbRequired_;
  QLabel* lbCloudNote_;
  std::map<std::string, QWidget*> controls_;
  bool loading_ = false;
};
