/*
 * Keeps the settings window's control values and moves them between the settings file, the global
 * settings objects and the feature hooks. LoadIni fills Controls from the file and
 * SetFirstApplySettings copies them into the objects at start. SetApplySettings validates, pushes
 * each page's values through the hooks and objects, restarts the network when identity or security
 * changed, and then saves. SetCancelSettings rebuilds Controls from the values currently in force.
 * All of these operations go through hooks_, which SetHooks never leaves null.
 */
#include "store/SettingsModel.h"

#include <algorithm>

#include "core/AppData.h"
#include "core/FaceText.h"
#include "core/Identity.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/NetUtil.h"
#include "platform/Platform.h"
#include "store/SettingInfo.h"

bool TSettingsHooks::Startup(bool isRun) {
  // Adds a log-on entry for this executable with the argument "h" when isRun is true, otherwise
  // removes it; the result reports success.
  return isRun ? platform::WriteAutostartEntry(platform::ExecutablePath(), "h")
               : platform::RemoveAutostartEntry();
}

namespace {
// Any value other than English or Chinese, e.g. 7, becomes kAuto.
int ValidLanguage(int language) {
  return language == FaceLanguage::kEnglish || language == FaceLanguage::kChinese
             ? language
             : FaceLanguage::kAuto;
}
}  // namespace

// A function-local static: the single model is built on the first call.
TSettingsModel& SettingsModel() {
  static TSettingsModel model;
  return model;
}

std::string NetworkModeName(int modeIndex) {
  switch (modeIndex) {
    case 1:
      return "Group";
    case 2:
      return "ConnPc";
    default:
      // Index 0 and any unknown index, e.g. 5, map to "Local".
      return "Local";
  }
}

void TSettingsModel::SetHooks(std::shared_ptr<TSettingsHooks> hooks) {
  // A null argument installs default hooks, which return empty values and do nothing, so hooks_ is
  // never null.
  hooks_ = hooks ? std::move(hooks) : std::make_shared<TSettingsHooks>();
}

void TSettingsModel::LoadIni() {
  TMyIniFile ini(MyIniFile::getIniFilePath());
  const char* s = SettingsFile::kSection;
  auto& c = Controls;
  c.RunAppStartup = ini.ReadBool(s, "chkRunAppStartup", true);
  c.ShowAppExistDialog = ini.ReadBool(s, "chkShowAppExistDialog", true);
  c.IsCloudID = ini.ReadBool(s, "chkIsCloudID", false);
  // The ID is stored encoded and is decoded here; SaveIni encodes it again.
  c.CloudIDNum = MyEncrypt::DecodeStr(ini.ReadString(s, "edtCloudIDNum", ""));
  c.SendingHint = ini.ReadBool(s, "chkSendingHint", true);
  c.SendedHint = ini.ReadBool(s, "chkSendedHint", true);
  c.ReceivingHint = ini.ReadBool(s, "chkReceivingHint", true);
  c.ReceivedHint = ini.ReadBool(s, "chkReceivedHint", true);
  c.DownloadingShareHint = ini.ReadBool(s, "chkDownloadingShareHint", true);
  c.DownShareCompleted = ini.ReadBool(s, "chkDownShareCompleted", true);
  c.HintTime = ini.ReadInteger(s, "seHintTime", 15);
  c.Language = ValidLanguage(ini.ReadInteger(s, "cbbLanguage", FaceLanguage::kAuto));
  // The loaded language becomes the baseline that SetApplySettings compares against for
  // LanguageChanged.
  languageChosen_ = c.Language;
}

bool TSettingsModel::SaveIni() {
  // Returns false without writing when ConfirmWriteIni declines; write errors are logged and also
  // return false.
  if (!MyIniFile::ConfirmWriteIni()) return false;
  try {
    TMyIniFile ini(MyIniFile::getIniFilePath());
    const char* s = SettingsFile::kSection;
    const auto& c = Controls;
    ini.WriteBool(s, "chkRunAppStartup", c.RunAppStartup);
    ini.WriteBool(s, "chkShowAppExistDialog", c.ShowAppExistDialog);
    ini.WriteBool(s, "chkIsCloudID", c.IsCloudID);
    ini.WriteString(s, "edtCloudIDNum", MyEncrypt::EncodeStr(c.CloudIDNum));
    ini.WriteBool(s, "chkSendingHint", c.SendingHint);
    ini.WriteBool(s, "chkSendedHint", c.SendedHint);
    ini.WriteBool(s, "chkReceivingHint", c.ReceivingHint);
    ini.WriteBool(s, "chkReceivedHint", c.ReceivedHint);
    ini.WriteBool(s, "chkDownloadingShareHint", c.DownloadingShareHint);
    ini.WriteBool(s, "chkDownShareCompleted", c.DownShareCompleted);
    ini.WriteInteger(s, "cbbLanguage", c.Language);
    ini.WriteInteger(s, "seHintTime", c.HintTime);
    return ini.Save();
  } catch (const std::exception& e) {
    LogLine(std::string("the settings could not be written: ") + e.what());
    return false;
  }
}

namespace {
void CopyHints(const TSettingsControls& c, THintSettingInfo& h) {
  h.IsShowSending = c.SendingHint;
  h.IsShowSendCompleted = c.SendedHint;
  h.IsShowReceiving = c.ReceivingHint;
  h.IsShowReceiveCompleted = c.ReceivedHint;
  h.IsShowDownloadingShare = c.DownloadingShareHint;
  h.IsShowDownloadShareCompleted = c.DownShareCompleted;
  h.ShowHintTime = c.HintTime;
}
}  // namespace

void TSettingsModel::SetFirstApplySettings() {
  const auto& c = Controls;
  // Each object is checked for null because the objects may not exist yet; the hint time reaches
  // the hooks only when the hint object exists.
  if (CloudSafeSettingInfo) CloudSafeSettingInfo->Set(c.IsCloudID, c.CloudIDNum);
  if (HintSettingInfo) {
    CopyHints(c, *HintSettingInfo);
    hooks_->SetShowHintTime(c.HintTime);
  }
  if (ApplicationSettingInfo) {
    ApplicationSettingInfo->IsRunAppStartUp = c.RunAppStartup;
    ApplicationSettingInfo->IsShowDialogBeforeExist = c.ShowAppExistDialog;
  }
}

TApplyResult TSettingsModel::Validate() const {
  const auto& c = Controls;
  // Each failure names the message, the page to switch to and the control to focus, and returns at
  // the first problem found.
  auto fail = [](const std::string& msg, const char* page, const char* control) {
    return TApplyResult{false, msg, page, control, false};
  };
  // A name stored before names were checked stays usable until it is
  // changed (the group's notice says why nobody lists it); a new one must
  // be one a group can list.
  if (c.ComputerName.empty() || c.ComputerName != hooks_->CurrentPc().PcName) {
    std::string nameProblem = MyPcName::Problem(c.ComputerName);
    if (!nameProblem.empty()) return fail(nameProblem, "通用设置", "ComputerName");
  }
  if (!MyParseHost::IsPortStr(c.LanPort))
    return fail(Face::tr(kPortMessage), "通用设置", "LanPort");
  if (c.IsCloudID && c.CloudIDNum.empty())
    return fail(Face::tr("Please input ID Number"), "安全设置", "CloudIDNum");
  // Group fields are checked only in mode 1, and address and port only in mode 2.
  if (c.ModeIndex == 1) {
    if (c.GroupName.empty())
      return fail(Face::tr("Please input Group Name"), "网络设置", "GroupName");
    if (c.GroupPassword.empty())
      return fail(Face::tr("Please input Password"), "网络设置", "GroupPassword");
  }
  if (c.ModeIndex == 2) {
    if (c.ConnPcDomain.empty())
      return fail(Face::tr("Please input Domain or Ip"), "网络设置", "ConnPcDomain");
    if (!MyParseHost::IsPortStr(c.ConnPcPort))
      return fail(Face::tr(kPortMessage), "网络设置", "ConnPcPort");
  }
  // The default result is Ok.
  return {};
}

TApplyResult TSettingsModel::SetApplySettings() {
  TApplyResult result = Validate();
  if (!result.Ok) return result;
  // Cleared only after validation passes, so a failed apply leaves the apply button enabled.
  ApplyEnabled = false;
  auto& c = Controls;
  bool restart = false;

  // (1) this computer
  TSettingsPc pc = hooks_->CurrentPc();
  // A change in any of the four fields triggers a restart. The ID comes from the current computer,
  // or from the controls when it has none.
  if (c.ComputerName != pc.PcName || c.LanIp != pc.LanIp || c.LanPort != pc.LanPort ||
      c.InternetPort != pc.InternetPort) {
    restart = true;
    hooks_->SetPcItem({pc.PcID.empty() ? c.ComputerID : pc.PcID, c.ComputerName, c.LanIp, c.LanPort,
                       pc.InternetIp, c.InternetPort});
  }
  // (2) security and network connection
  if (CloudSafeSettingInfo) {
    // The restart is decided before Set overwrites the fields it compares.
    if (c.IsCloudID != CloudSafeSettingInfo->IsCloudSafe ||
        c.CloudIDNum != CloudSafeSettingInfo->CloudIDNum)
      restart = true;
    CloudSafeSettingInfo->Set(c.IsCloudID, c.CloudIDNum);
  }
  std::string previousMode = hooks_->CurrentMode();
  std::string mode = NetworkModeName(c.ModeIndex);
  if (mode == "Group") {
    hooks_->JoinAGroup(c.GroupName, c.GroupPassword);
  } else if (mode == "ConnPc") {
    hooks_->ConnToAPc(c.ConnPcDomain, c.ConnPcPort);
  } else if (previousMode != "Local") {
    hooks_->EnterLan();
  }
  // (3) shares
  auto current = hooks_->CurrentShares();
  // Shares are compared by path. For example, current {A,B} and list {B,C} add C and remove A. A
  // path present in both is left alone even if its IsFile differs.
  for (const auto& s : c.ShareList) {
    if (std::none_of(current.begin(), current.end(),
                     [&](const TSettingsShare& x) { return x.Path == s.Path; }))
      hooks_->AddShare(s);
  }
  for (const auto& s : current) {
    if (std::none_of(c.ShareList.begin(), c.ShareList.end(),
                     [&](const TSettingsShare& x) { return x.Path == s.Path; }))
      hooks_->RemoveShare(s.Path);
  }
  // (4) pop-ups
  if (HintSettingInfo) CopyHints(c, *HintSettingInfo);
  hooks_->SetShowHintTime(c.HintTime);
  // (5) application
  if (ApplicationSettingInfo) {
    bool wasRun = ApplicationSettingInfo->IsRunAppStartUp;
    ApplicationSettingInfo->IsRunAppStartUp = c.RunAppStartup;
    ApplicationSettingInfo->IsShowDialogBeforeExist = c.ShowAppExistDialog;
    // Startup is called only when the option changed. On failure both the object and the control
    // go back to the old value.
    if (wasRun != c.RunAppStartup && !hooks_->Startup(c.RunAppStartup)) {
      // No other way to change the log-on start here: the option goes back.
      ApplicationSettingInfo->IsRunAppStartUp = wasRun;
      c.RunAppStartup = wasRun;
    }
  }
  // The restart happens after every change, so it starts with the new identity, ID and mode.
  if (restart) hooks_->RestartNetwork();
  result.NetworkRestarted = restart;
  // (6) the windows' language: texts are set when a window is built
  c.Language = ValidLanguage(c.Language);
  // The new language takes effect only in windows built later; the result reports whether it
  // changed.
  result.LanguageChanged = c.Language != languageChosen_;
  languageChosen_ = c.Language;

  // A failed save does not undo what was already applied.
  result.Stored = SaveIni();
  if (!result.Stored) LogLine("the settings were applied but could not be stored");
  RequiredMarkVisible = false;
  return result;
}

TApplyResult TSettingsModel::Confirm() {
  // With no edit since the last apply, nothing runs and the result is a plain Ok.
  if (!ApplyEnabled) return {};
  return SetApplySettings();
}

void TSettingsModel::SetCancelSettings() {
  auto& c = Controls;
  ShowPc(hooks_->CurrentPc());
  if (CloudSafeSettingInfo) {
    c.IsCloudID = CloudSafeSettingInfo->IsCloudSafe;
    c.CloudIDNum = CloudSafeSettingInfo->CloudIDNum;
  }
  std::string mode = hooks_->CurrentMode();
  // Any mode name other than "Group" or "ConnPc" maps to index 0.
  c.ModeIndex = mode == "Group" ? 1 : (mode == "ConnPc" ? 2 : 0);
  // The mode in force with its values, so applying another page keeps it.
  auto [first, second] = hooks_->CurrentModeValues();
  // In Local mode the group and address fields keep whatever they held.
  if (c.ModeIndex == 1) {
    c.GroupName = first;
    c.GroupPassword = second;
  } else if (c.ModeIndex == 2) {
    c.ConnPcDomain = first;
    c.ConnPcPort = second;
  }
  c.ShareList = hooks_->CurrentShares();
  if (HintSettingInfo) {
    const auto& h = *HintSettingInfo;
    c.SendingHint = h.IsShowSending;
    c.SendedHint = h.IsShowSendCompleted;
    c.ReceivingHint = h.IsShowReceiving;
    c.ReceivedHint = h.IsShowReceiveCompleted;
    c.DownloadingShareHint = h.IsShowDownloadingShare;
    c.DownShareCompleted = h.IsShowDownloadShareCompleted;
    c.HintTime = h.ShowHintTime;
  }
  if (ApplicationSettingInfo) {
    c.RunAppStartup = ApplicationSettingInfo->IsRunAppStartUp;
    c.ShowAppExistDialog = ApplicationSettingInfo->IsShowDialogBeforeExist;
  }
  // Restores the language last loaded or applied, not the value currently shown in the window.
  c.Language = languageChosen_;
  ApplyEnabled = false;
  RequiredMarkVisible = false;
}

void TSettingsModel::ShowPc(const TSettingsPc& pc) {
  auto& c = Controls;
  c.ComputerID = pc.PcID;
  c.ComputerName = pc.PcName;
  c.LanIp = pc.LanIp;
  c.LanPort = pc.LanPort;
  c.InternetIp = pc.InternetIp;
  c.InternetPort = pc.InternetPort;
}
