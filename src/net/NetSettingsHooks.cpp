#include "net/NetSettingsHooks.h"

#include "core/Log.h"
#include "net/NetPcInfo.h"
#include "net/NetworkMode.h"
#include "net/PcInfo.h"

TSettingsPc TNetSettingsHooks::CurrentPc() {
  TPcInfo p = PcInfoSnapshot();
  return {p.PcID, p.PcName, p.LanIp, p.LanPort, p.InternetIp, p.InternetPort};
}

void TNetSettingsHooks::SetPcItem(const TSettingsPc& pc) {
  MyPcInfoApi::SetItem(pc.PcID, pc.PcName, pc.LanIp, pc.LanPort, pc.InternetPort);
}

void TNetSettingsHooks::RestartNetwork() {
  NetworkPcApi::RestartNetwork();
}

std::string TNetSettingsHooks::CurrentMode() {
  return NetworkConnApi::ReadMode().Type;
}

void TNetSettingsHooks::JoinAGroup(const std::string& name, const std::string& password) {
  NetworkModeApi::JoinAGroup(name, password);
}

void TNetSettingsHooks::ConnToAPc(const std::string& domain, const std::string& port) {
  NetworkModeApi::ConnToAPc(domain, port);
}

void TNetSettingsHooks::EnterLan() {
  NetworkModeApi::EnterLan();
}
