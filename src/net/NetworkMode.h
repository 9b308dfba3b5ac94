// The network modes and the user's actions that select them, and the
// connection status shown in the status bar.
#pragma once

#include <string>

namespace NetworkModeApi {
void SetNetworkMode(const std::string& type, const std::string& value1, const std::string& value2);
void SelectLocalNetwork();
void SelectGroup(const std::string& name);
void SelectConnToPc(const std::string& domain, const std::string& port);
void SelectLocalConn(const std::string& pcId);
void EnterLan();
void EnterGroup(const std::string& name);
void EnterConnToPc(const std::string& domain, const std::string& port);
void JoinAGroup(const std::string& name, const std::string& password);
void ConnToAPc(const std::string& domain, const std::string& port);
void RestartNetwork();
// Shows the mode in force again (every network reset).
void ShowMode();
}  // namespace NetworkModeApi

// The status bar's connection texts: "未连接", "连接中" + 0..3 dots, "已连接".
namespace ConnectionStatus {
void ShowNotConnected();
void ShowConnecting();
void RefreshConnecting();  // one more dot (0 after 3)
void ShowConnected();
// The status bar's mode: "局域网", "Group: " + the group, "Connect: " + the
// domain; " ( Security )" after it while the security ID is on.
std::string ModeText(const std::string& type, const std::string& value, bool security);
}  // namespace ConnectionStatus

// Wires the election and the roles into the run loop, the routing table, the
// timers and the lifecycle.
void RegisterElectionLifecycle();
