// TfrmMainForm: the main window. It owns no feature logic: it renders the
// toolkit-neutral view state and calls feature operations.
//
// Thread rules: UI thread only.
#pragma once

#include <QMainWindow>
#include <array>

class QLabel;
class QStackedWidget;
class QSystemTrayIcon;
class QToolButton;
class QMenu;
class TfrmDebug;
class TfrmSetting;

class TfrmMainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TfrmMainForm(bool hidden, QWidget* parent = nullptr);
  ~TfrmMainForm() override;

  void RefreshFromView();  // after every view-state change
  void RestoreForm();      // message 5120, tray click, "打开主面板"
  void HideForm();
  void SaveLayout();  // "PcMain", "PmSendPc"
  QToolButton* PageButton(int index) const { return pageButtons_[index]; }
  QSystemTrayIcon* TrayIcon() const { return tray_; }
  QMenu* TrayMenu() const { return trayMenu_; }
  TfrmSetting* SettingForm() const { return settingForm_; }
  bool IsHideForm = false;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildToolBar();
  void BuildPages();
  void BuildStatusBar();
  void BuildTray();

  std::array<QToolButton*, 3> pageButtons_{};
  QStackedWidget* pages_ = nullptr;
  std::array<QLabel*, 4> panels_{};
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* trayMenu_ = nullptr;
  int sendPcFilter_ = 0;
  TfrmDebug* debugForm_ = nullptr;
  TfrmSetting* settingForm_ = nullptr;
};
