// The option settings objects. Created by the start sequence with their
// built-in defaults (all false/0/empty until the first apply).
//
// Thread rules: written on the UI thread; worker threads read single fields
// without a lock (each field is replaced as a whole).
#pragma once

#include <atomic>
#include <string>

class TPcSettingInfo {};

class TApplicationSettingInfo {
 public:
  bool IsRunAppStartUp = false;
  bool IsShowDialogBeforeExist = false;
};

// Written on the UI thread only; worker threads read the fingerprint through
// CloudFingerprintSnapshot, never these fields.
class TCloudSafeSettingInfo {
 public:
  bool IsCloudSafe = false;
  std::string CloudIDNum;
  // Sets both fields and publishes the new fingerprint to the workers.
  void Set(bool isCloudSafe, const std::string& cloudIdNum);
  // The security fingerprint: the MD5 text of the ID while it is in use,
  // else empty. Two computers see each other only when these are equal.
  std::string getCloudIDNumMD5() const;
};

// The fingerprint last published, for any thread.
std::string CloudFingerprintSnapshot();

class THintSettingInfo {
 public:
  bool IsShowSending = false;
  bool IsShowSendCompleted = false;
  bool IsShowReceiving = false;
  bool IsShowReceiveCompleted = false;
  bool IsShowDownloadingShare = false;
  bool IsShowDownloadShareCompleted = false;
  int ShowHintTime = 0;
};

extern TPcSettingInfo* PcSettingInfo;
extern TApplicationSettingInfo* ApplicationSettingInfo;
extern TCloudSafeSettingInfo* CloudSafeSettingInfo;
extern THintSettingInfo* HintSettingInfo;

namespace SettingsFile {
inline constexpr const char* kSection = "frmSetting";
// The windows' language as the settings file and the locale choose it
// ("en" or "zh"): the windows take it at their start, control clients too.
std::string WindowLanguage();
}  // namespace SettingsFile

// The four objects with their built-in defaults, and their release.
void CreateSettingsObjects();
void FreeSettingsObjects();

// Hooks the settings objects into the create and destroy sequences.
void RegisterSettingsLifecycle();
