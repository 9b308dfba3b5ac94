// TfrmMainForm: the main window. It owns no feature logic: it renders the
// toolkit-neutral view state and calls feature operations.
//
// Thread rules: UI thread only.
#pragma once

#include "core/AppUpgrade.h"

#include <QMainWindow>
#include <array>

class QDragEnterEvent;
class QDropEvent;

class QLabel;
class QStackedWidget;
class QSystemTrayIcon;
class QToolButton;
class QMenu;
class TfrmDebug;
class TfrmHint;
class TfrmLocalSelect;
class TfrmSetting;
class TNetworkWindows;
class TSendPage;
class TReceivePage;
class TSharePage;
class QTimer;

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
  TSendPage* SendPage() const { return sendPage_; }
  TReceivePage* ReceivePage() const { return receivePage_; }
  TSharePage* SharePage() const { return sharePage_; }
  TfrmHint* HintForm() const { return hint_; }
  TfrmLocalSelect* LocalSelect() const { return localSelect_; }
  TNetworkWindows* NetworkWindows() const { return network_; }
  // Reads the models into the visible page now (the refresh timer does it
  // every half second while something changed).
  void RefreshPages();
  // The longest stall of the event loop seen by the watch timer, in ms.
  int LongestStallMs() const { return longestStallMs_; }
  void ResetStallWatch();
  // The upgrade check's dialog: the newer version with a download button,
  // or what the check found.
  void ShowUpgradeResult(const AppUpgrade::TResult& r, const std::string& text);
  bool IsHideForm = false;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildToolBar();
  void BuildPages();
  void BuildStatusBar();
  void BuildTray();

  std::array<QToolButton*, 3> pageButtons_{};
  QStackedWidget* pages_ = nullptr;
  std::array<QLabel*, 4> panels_{};
  std::array<QLabel*, 4> panelIcons_{};  // each panel's picture, left of its text
  std::array<std::string, 4> shownIcons_;
  QSystemTrayIcon* tray_ = nullptr;
  QMenu* trayMenu_ = nullptr;
  TSendPage* sendPage_ = nullptr;
  TReceivePage* receivePage_ = nullptr;
  TSharePage* sharePage_ = nullptr;
  TfrmHint* hint_ = nullptr;
  TfrmLocalSelect* localSelect_ = nullptr;
  QTimer* refreshTimer_ = nullptr;
  QTimer* stallTimer_ = nullptr;
  qint64 lastTick_ = 0;
  int longestStallMs_ = 0;
  int shownPopup_ = 0;
  TfrmDebug* debugForm_ = nullptr;
  TfrmSetting* settingForm_ = nullptr;
  TNetworkWindows* network_ = nullptr;
};
