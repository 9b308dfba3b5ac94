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
}  // namespace NetworkModeApi

// The status bar's connection texts: "未连接", "连接中" + 0..3 dots, "已连接".
namespace ConnectionStatus {
void ShowNotConnected();
void ShowConnecting();
void RefreshConnecting();  // one more dot (0 after 3)
void ShowConnected();
std::string ModeText(const std::string& selectType);  // "局域网", "工作组", "指定电脑"
}  // namespace ConnectionStatus

// Wires the election and the roles into the run loop, the routing table, the
// timers and the lifecycle.
void RegisterElectionLifecycle();
