#include "store/SettingInfo.h"

#include "core/App.h"
#include "core/Identity.h"
#include "core/NetUtil.h"
#include "store/SettingsModel.h"

TPcSettingInfo* PcSettingInfo = nullptr;
TApplicationSettingInfo* ApplicationSettingInfo = nullptr;
TCloudSafeSettingInfo* CloudSafeSettingInfo = nullptr;
THintSettingInfo* HintSettingInfo = nullptr;

std::string TCloudSafeSettingInfo::getCloudIDNumMD5() const {
  return IsCloudSafe ? MyEncrypt::EncodeMD5String(CloudIDNum) : "";
}

void CreateSettingsObjects() {
  PcSettingInfo = new TPcSettingInfo();
  CloudSafeSettingInfo = new TCloudSafeSettingInfo();
  ApplicationSettingInfo = new TApplicationSettingInfo();
  HintSettingInfo = new THintSettingInfo();
}

void FreeSettingsObjects() {
  delete PcSettingInfo;
  delete CloudSafeSettingInfo;
  delete ApplicationSettingInfo;
  delete HintSettingInfo;
  PcSettingInfo = nullptr;
  CloudSafeSettingInfo = nullptr;
  ApplicationSettingInfo = nullptr;
  HintSettingInfo = nullptr;
}

void RegisterSettingsLifecycle() {
  TAppLifecycle::OnCreate(TCreateStep::Settings, [] {
    CreateSettingsObjects();
    SettingsModel().Controls.LanIpList = MyIpList::get();
  });
  TAppLifecycle::OnCreate(TCreateStep::ApplySettings, [] {
    SettingsModel().LoadIni();
    SettingsModel().SetFirstApplySettings();
  });
  TAppLifecycle::OnFree(TFreeStep::Settings, FreeSettingsObjects);
}
