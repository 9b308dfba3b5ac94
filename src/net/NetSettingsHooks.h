// What the settings window needs of the network features: this computer's
// identity and ports, the network mode and the restart.
#pragma once

#include "store/SettingsModel.h"

class TNetSettingsHooks : public TSettingsHooks {
 public:
  TSettingsPc CurrentPc() override;
  void SetPcItem(const TSettingsPc& pc) override;
  void RestartNetwork() override;
  std::string CurrentMode() override;
  std::pair<std::string, std::string> CurrentModeValues() override;
  void JoinAGroup(const std::string& name, const std::string& password) override;
  void ConnToAPc(const std::string& domain, const std::string& port) override;
  void EnterLan() override;
};
