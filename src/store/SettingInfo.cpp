/*
 * Holds the four global settings objects and a mutex-guarded copy of the cloud fingerprint, so
 * worker threads can read the fingerprint without touching the object's fields. Set writes both
 * fields and then publishes, and CloudFingerprintSnapshot returns a copy taken under the same
 * lock. RegisterSettingsLifecycle creates the objects in the Settings step, then loads the
 * settings file into them in the ApplySettings step; freeing publishes an empty fingerprint.
 */
#include "store/SettingInfo.h"

#include <mutex>

#include "core/App.h"
#include "core/AppData.h"
#include "core/FaceText.h"
#include "core/Identity.h"
#include "core/IniFile.h"
#include "core/NetUtil.h"
#include "store/SettingsModel.h"

TPcSettingInfo* PcSettingInfo = nullptr;
TApplicationSettingInfo* ApplicationSettingInfo = nullptr;
TCloudSafeSettingInfo* CloudSafeSettingInfo = nullptr;
THintSettingInfo* HintSettingInfo = nullptr;

namespace {
std::mutex gFingerprintLock;
std::string gFingerprint;
void PublishFingerprint(const std::string& fingerprint) {
  std::lock_guard g(gFingerprintLock);
  gFingerprint = fingerprint;
}
}  // namespace

std::string TCloudSafeSettingInfo::getCloudIDNumMD5() const {
  // With IsCloudSafe false the result is empty whatever CloudIDNum holds, so a disabled ID matches
  // only other empty fingerprints.
  return IsCloudSafe ? MyEncrypt::EncodeMD5String(CloudIDNum) : "";
}

void TCloudSafeSettingInfo::Set(bool isCloudSafe, const std::string& cloudIdNum) {
  IsCloudSafe = isCloudSafe;
  CloudIDNum = cloudIdNum;
  // Published only after both fields are assigned, so a snapshot never mixes an old flag with a
  // new number.
  PublishFingerprint(getCloudIDNumMD5());
}

std::string CloudFingerprintSnapshot() {
  std::lock_guard g(gFingerprintLock);
  return gFingerprint;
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
  // After release, readers of the snapshot see an empty fingerprint.
  PublishFingerprint("");
  ApplicationSettingInfo = nullptr;
  HintSettingInfo = nullptr;
}

void RegisterSettingsLifecycle() {
  TAppLifecycle::OnCreate(TCreateStep::Settings, [] {
    CreateSettingsObjects();
    SettingsModel().Controls.LanIpList = MyIpList::get();
  });
  // Runs after the Settings step has created the objects, which SetFirstApplySettings fills.
  TAppLifecycle::OnCreate(TCreateStep::ApplySettings, [] {
    SettingsModel().LoadIni();
    SettingsModel().SetFirstApplySettings();
  });
  TAppLifecycle::OnFree(TFreeStep::Settings, FreeSettingsObjects);
}

std::string SettingsFile::WindowLanguage() {
  int setting = FaceLanguage::kAuto;
  try {
    // Read straight from the file, without the model; any exception leaves kAuto.
    setting = TMyIniFile(MyIniFile::getIniFilePath())
                  .ReadInteger(kSection, "cbbLanguage", FaceLanguage::kAuto);
  } catch (const std::exception&) {
    // No readable settings yet: the locale decides.
  }
  return FaceLanguage::Choose(setting, FaceLanguage::LocaleMessagesName());
}
