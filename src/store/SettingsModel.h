// The settings window "选项" without a toolkit: its controls' values, the
// load, first apply, apply (with validation), save and cancel operations.
// The Qt window binds its widgets to this model; the control client sets
// values and applies through the same path.
//
// What belongs to other features (this computer, network mode, shares, the
// pop-up time) is reached through TSettingsHooks, which those features fill.
// Thread rules: UI thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "core/FaceText.h"

struct TSettingsShare {
  std::string Path;
  bool IsFile = false;
  bool operator==(const TSettingsShare&) const = default;
};

struct TSettingsPc {
  std::string PcID, PcName, LanIp, LanPort, InternetIp, InternetPort;
};

class TSettingsHooks {
 public:
  virtual ~TSettingsHooks() = default;
  virtual TSettingsPc CurrentPc() { return {}; }
  virtual void SetPcItem(const TSettingsPc& pc) {}
  virtual std::string CurrentMode() { return "Local"; }  // "Local", "Group", "ConnPc"
  // The current mode's group name and password, or address and port.
  virtual std::pair<std::string, std::string> CurrentModeValues() { return {}; }
  virtual void JoinAGroup(const std::string& name, const std::string& password) {}
  virtual void ConnToAPc(const std::string& domain, const std::string& port) {}
  virtual void EnterLan() {}
  virtual std::vector<TSettingsShare> CurrentShares() { return {}; }
  virtual void AddShare(const TSettingsShare& share) {}
  virtual void RemoveShare(const std::string& path) {}
  virtual void RestartNetwork() {}
  virtual void SetShowHintTime(int seconds) {}
  // Start at log-on; false when the entry could not be written or removed.
  virtual bool Startup(bool isRun);
};

// The controls of the window, page by page.
struct TSettingsControls {
  // "通用设置"
  std::string ComputerName;
  std::string ComputerID;
  bool RunAppStartup = true;       // "开机自动运行软件。"
  bool ShowAppExistDialog = true;  // "软件退出时弹出提示。"
  int Language = 0;                // "界面语言": FaceLanguage::kAuto, kEnglish or kChinese
  // "网络设置"
  int ModeIndex = 0;  // "局域网", "工作组", "指定电脑"
  std::string GroupName, GroupPassword;
  std::string ConnPcDomain, ConnPcPort;
  std::vector<std::string> LanIpList;
  std::string LanIp, LanPort, InternetIp, InternetPort;
  // "安全设置"
  bool IsCloudID = false;  // "在网络中使用安全ID"
  std::string CloudIDNum;
  // hidden pages
  bool SendingHint = true, SendedHint = true, ReceivingHint = true, ReceivedHint = true,
       DownloadingShareHint = true, DownShareCompleted = true;
  int HintTime = 15;
  std::vector<TSettingsShare> ShareList;
};

struct TApplyResult {
  bool Ok = true;
  std::string Message;  // the warning shown when validation failed
  std::string Page;     // the page to switch to
  std::string Control;  // the box to focus
  bool NetworkRestarted = false;
  bool Stored = true;            // false: applied, but the settings file could not be written
  bool LanguageChanged = false;  // the windows change language at the next start
};

inline constexpr const char* kSettingsPages[] = {
    FACE_NOOP("Face", "通用设置"), FACE_NOOP("Face", "网络设置"), FACE_NOOP("Face", "安全设置")};
inline constexpr const char* kNetworkModes[] = {
    FACE_NOOP("Face", "局域网"), FACE_NOOP("Face", "工作组"), FACE_NOOP("Face", "指定电脑")};
inline constexpr const char* kPortMessage =
    FACE_NOOP("Face", "Port number is incorrect. Please Input a number between 1 and 65535");

class TSettingsModel {
 public:
  TSettingsControls Controls;
  bool ApplyEnabled = false;
  bool RequiredMarkVisible = false;  // "（必填）"

  void SetHooks(std::shared_ptr<TSettingsHooks> hooks);
  TSettingsHooks& Hooks() { return *hooks_; }

  void LoadIni();                   // the "frmSetting" keys into the controls
  void SetFirstApplySettings();     // controls -> settings objects, once at start
  TApplyResult SetApplySettings();  // "应用": validate, apply, store
  bool SaveIni();
  void SetCancelSettings();                // "取消": the current settings back into the controls
  void Changed() { ApplyEnabled = true; }  // any edit in the window
  // "确定": apply when "应用" is enabled; the window closes when Ok.
  TApplyResult Confirm();
  // The feature views show this computer's identity in the window.
  void ShowPc(const TSettingsPc& pc);

 private:
  TApplyResult Validate() const;
  int languageChosen_ = 0;  // as stored; the windows take it at their next start
  std::shared_ptr<TSettingsHooks> hooks_ = std::make_shared<TSettingsHooks>();
};

TSettingsModel& SettingsModel();
std::string NetworkModeName(int modeIndex);  // "Local", "Group", "ConnPc"
