/*
 * Adapts the settings window's hook interface to the network code, with each override forwarding
 * to a single network call. CurrentPc copies a snapshot of this computer's info into the settings
 * record. SetPcItem writes back every field except InternetIp. CurrentModeValues returns the group
 * name and its stored password for Group mode, the domain and port for ConnPc, and an empty pair
 * otherwise.
 */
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

std::pair<std::string, std::string> TNetSettingsHooks::CurrentModeValues() {
  auto mode = NetworkConnApi::ReadMode();
  if (mode.Type == "Group")
    return {mode.Value1, NetworkGroupInfoReadUtil::ReadPassword(mode.Value1)};
  if (mode.Type == "ConnPc") return {mode.Value1, mode.Value2};
  return {};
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
