/*
 * Lists this computer's IPv4 addresses in a preferred order and checks address and port texts.
 * Host names are resolved through the platform layer. Two addresses count as the same LAN when
 * their first numbers match.
 */
#include "core/NetUtil.h"

#include <charconv>

#include "core/Msg.h"
#include "platform/System.h"

namespace MyIpList {

std::vector<std::string> Reorder(std::vector<std::string> list) {
  auto moveFirstContaining = [&](const std::string& needle) {
    // The search starts at index 1, so an address that is already first is never moved.
    for (size_t i = 1; i < list.size(); ++i) {
      if (list[i].find(needle) != std::string::npos) {
        std::string ip = list[i];
        list.erase(list.begin() + static_cast<long>(i));
        list.insert(list.begin(), ip);
        return;
      }
    }
  };
  if (list.size() >= 2) {
    moveFirstContaining("192.168.");
    moveFirstContaining("192.168.1");
  }
  if (list.empty()) list.push_back("127.0.0.1");
  return list;
}

std::vector<std::string> get() {
  std::vector<std::string> list;
  for (const auto& i : platform::Ipv4Interfaces()) list.push_back(i.Ip);
  return Reorder(std::move(list));
}

}  // namespace MyIpList

namespace MyIp {
std::string get() {
  // Never empty, because Reorder falls back to 127.0.0.1.
  return MyIpList::get().front();
}
}  // namespace MyIp

namespace MyParseHost {

namespace {
bool ParseNumber(const std::string& s, long long& value) {
  if (s.empty()) return false;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // The whole text must be digits with an optional leading minus, so 12a and +5 both fail.
  return ec == std::errc() && ptr == s.data() + s.size();
}
}  // namespace

bool IsIpStr(const std::string& s) {
  for (char c : s)
    if (!(c == '.' || (c >= '0' && c <= '9'))) return false;
  auto parts = MySplitStr::SplitAll(s, ".");
  if (parts.size() != 4) return false;
  for (const auto& p : parts) {
    long long v = 0;
    if (p.size() > 3 || !ParseNumber(p, v) || v > 255) return false;
  }
  return true;
}

bool IsPortStr(const std::string& s) {
  long long v = 0;
  return ParseNumber(s, v) && v >= 1 && v <= 65535;
}

bool HostToIP(const std::string& name, std::string& ip) {
  std::string resolved = platform::ResolveIpv4(name);
  if (resolved.empty()) return false;
  ip = resolved;
  return true;
}

bool CheckIpLan(const std::string& ip1, const std::string& ip2) {
  return ip1.substr(0, ip1.find('.')) == ip2.substr(0, ip2.find('.'));
}

}  // namespace MyParseHost

namespace MyNetworkConnUtil {

bool getIsLanIp(const std::string& ip, const std::vector<std::string>& ownIps) {
  std::string first = ip.substr(0, ip.find('.'));
  if (first != "10" && first != "172" && first != "192") return false;
  for (const auto& own : ownIps)
    if (MyParseHost::CheckIpLan(own, ip)) return true;
  return false;
}

bool getIsLanIp(const std::string& ip) {
  try {
    return getIsLanIp(ip, MyIpList::get());
  } catch (const std::exception&) {  // the interfaces could not be listed
    // When the interfaces cannot be listed, the address is taken to be a LAN one.
    return true;
  }
}

bool getExistLan() {
  return !platform::Ipv4Interfaces().empty();
}

}  // namespace MyNetworkConnUtil

namespace MyUpnpUtil {
std::string getUpnpPort(const std::string& ip) {
  auto parts = MySplitStr::SplitAll(ip, ".");
  if (parts.size() < 4) return "";
  long long last = 0;
  if (!MyParseHost::ParseNumber(parts[3], last)) return "";
  return std::to_string(last + 25150);
}
}  // namespace MyUpnpUtil
