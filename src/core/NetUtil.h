// IPv4 and host utilities. Any thread; failures give the documented default.
#pragma once

#include <string>
#include <vector>

namespace MyIpList {
// This computer's IPv4 addresses (interfaces that are up, loopback excluded),
// preferred order; "127.0.0.1" alone when there is none.
std::vector<std::string> get();
// The preference rule: from the second address on, the first one containing
// "192.168." moves to the front; then likewise for "192.168.1".
std::vector<std::string> Reorder(std::vector<std::string> list);
}  // namespace MyIpList

namespace MyIp {
std::string get();
}

namespace MyParseHost {
bool IsIpStr(const std::string& s);
bool IsPortStr(const std::string& s);
// Resolves a name to its first IPv4 address; false when it cannot be resolved.
bool HostToIP(const std::string& name, std::string& ip);
bool CheckIpLan(const std::string& ip1, const std::string& ip2);
}  // namespace MyParseHost

namespace MyNetworkConnUtil {
bool getIsLanIp(const std::string& ip);
bool getIsLanIp(const std::string& ip, const std::vector<std::string>& ownIps);
bool getExistLan();
}  // namespace MyNetworkConnUtil

namespace MyUpnpUtil {
std::string getUpnpPort(const std::string& ip);  // last number + 25150
}
