#include "store/SettingInfo.h"

#include "core/App.h"
#include "core/IniFile.h"
#include "platform/Platform.h"

TPcSettingInfo* PcSettingInfo = nullptr;
TApplicationSettingInfo* ApplicationSettingInfo = nullptr;
TCloudSafeSettingInfo* CloudSafeSettingInfo = nullptr;
THintSettingInfo* HintSettingInfo = nullptr;

std::string SettingsFile::ConfigPath() {
  return platform::AppDataFolder() + "/MyConfig.dat";
}

void RegisterSettingsLifecycle() {
  TAppLifecycle::OnCreate(TCreateStep::Settings, [] {
    PcSettingInfo = new TPcSettingInfo();
    CloudSafeSettingInfo = new TCloudSafeSettingInfo();
    ApplicationSettingInfo = new TApplicationSettingInfo();
    HintSettingInfo = new THintSettingInfo();
  });
  TAppLifecycle::OnCreate(TCreateStep::ApplySettings, [] {
    TMyIniFile ini(SettingsFile::ConfigPath());
    const char* s = SettingsFile::kSection;
    CloudSafeSettingInfo->IsCloudSafe = ini.ReadBool(s, "chkIsCloudID", false);
    HintSettingInfo->IsShowSending = ini.ReadBool(s, "chkSendingHint", true);
    HintSettingInfo->IsShowSendCompleted = ini.ReadBool(s, "chkSendedHint", true);
    HintSettingInfo->IsShowReceiving = ini.ReadBool(s, "chkReceivingHint", true);
    HintSettingInfo->IsShowReceiveCompleted = ini.ReadBool(s, "chkReceivedHint", true);
    HintSettingInfo->IsShowDownloadingShare = ini.ReadBool(s, "chkDownloadingShareHint", true);
    HintSettingInfo->IsShowDownloadShareCompleted = ini.ReadBool(s, "chkDownShareCompleted", true);
    HintSettingInfo->ShowHintTime = ini.ReadInteger(s, "seHintTime", 15);
    ApplicationSettingInfo->IsRunAppStartUp = ini.ReadBool(s, "chkRunAppStartup", true);
    ApplicationSettingInfo->IsShowDialogBeforeExist =
        ini.ReadBool(s, "chkShowAppExistDialog", true);
  });
  TAppLifecycle::OnFree(TFreeStep::Settings, [] {
    delete PcSettingInfo;
    delete CloudSafeSettingInfo;
    delete ApplicationSettingInfo;
    delete HintSettingInfo;
    PcSettingInfo = nullptr;
    CloudSafeSettingInfo = nullptr;
    ApplicationSettingInfo = nullptr;
    HintSettingInfo = nullptr;
  });
}
