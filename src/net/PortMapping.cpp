#include "net/PortMapping.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "core/Log.h"
#include "core/NetUtil.h"
#include "core/WebUrls.h"
#include "platform/NatPmp.h"
#include "platform/Platform.h"
#include "platform/Socket.h"
#include "platform/System.h"

namespace PortMappingText {

namespace {
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}
// The trimmed value of a header line "name: value" (name in any case).
std::string Header(const std::string& text, const std::string& lowerText, const std::string& name) {
  size_t at = 0;
  for (;;) {
    at = lowerText.find(name, at);
    if (at == std::string::npos) return "";
    if (at == 0 || text[at - 1] == '\n') break;
    at += name.size();
  }
  size_t from = at + name.size();
  size_t end = text.find_first_of("\r\n", from);
  return Trim(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
}
std::vector<int> Numbers(const std::string& dotted) {
  std::vector<int> parts;
  size_t at = 0;
  while (at <= dotted.size()) {
    size_t dot = dotted.find('.', at);
    std::string piece = dotted.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    if (piece.empty() || piece.size() > 3 ||
        !std::all_of(piece.begin(), piece.end(), [](unsigned char c) { return std::isdigit(c); }))
      return {};
    parts.push_back(std::stoi(piece));
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
  return parts;
}
}  // namespace

std::string DiscoveryRequest() {
  return "M-SEARCH * HTTP/1.1\r\n"
         "HOST: 239.255.255.250:1900\r\n"
         "MAN: \"ssdp:discover\"\r\n"
         "MX: 3\r\n"
         "ST: upnp:rootdevice\r\n"
         "\r\n";
}

bool ParseDiscoveryAnswer(const std::string& text, TSsdpAnswer& out) {
  std::string lower = Lower(text);
  if (lower.compare(0, 5, "http/") != 0) return false;
  out.st = Header(text, lower, "st:");
  out.location = Header(text, lower, "location:");
  out.server = Header(text, lower, "server:");
  out.usn = Header(text, lower, "usn:");
  if (Lower(out.st) != "upnp:rootdevice") return false;
  std::string rest = out.location;
  if (Lower(rest).compare(0, 7, "http://") == 0) rest = rest.substr(7);
  size_t colon = rest.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  out.routerip = rest.substr(0, colon);
  size_t slash = rest.find('/', colon + 1);
  out.routerport =
      rest.substr(colon + 1, slash == std::string::npos ? std::string::npos : slash - colon - 1);
  return MyParseHost::IsPortStr(out.routerport);
}

std::vector<std::string> GuessedGateways(
    const std::vector<std::pair<std::string, std::string>>& addressAndMask) {
  std::vector<std::string> out;
  for (const auto& [ip, mask] : addressAndMask) {
    auto a = Numbers(ip), m = Numbers(mask);
    if (a.size() != 4 || m.size() != 4) continue;
    std::string guess;
    for (int i = 0; i < 3; ++i) guess += std::to_string((a[i] | (~m[i] & 255)) & 255) + ".";
    guess += "1";
    if (std::find(out.begin(), out.end(), guess) == out.end()) out.push_back(guess);
  }
  return out;
}

}  // namespace PortMappingText

namespace {
constexpr int kDiscoveryWaitMs = 2000;
constexpr int kAttemptsPerAddress = 10;
constexpr int kNatPmpWaitMs = 2000;

bool IsPort(const std::string& text, int& port) {
  if (!MyParseHost::IsPortStr(text)) return false;
  port = std::stoi(text);
  return port > 0 && port <= 65535;
}
}  // namespace

TPortMapping::TPortMapping() = default;
TPortMapping::~TPortMapping() = default;

void TPortMapping::Create() {
  // UPnP by multicast, as the library discovers.
  int error = 0;
  UPNPDev* devices =
      upnpDiscover(kDiscoveryWaitMs, nullptr, nullptr, UPNP_LOCAL_PORT_ANY, 0, 2, &error);
  if (devices) {
    HasDivice = true;
    UPNPUrls urls{};
    IGDdatas data{};
    char lan[64] = {};
    int found = UPNP_GetValidIGD(devices, &urls, &data, lan, sizeof lan);
    if ((found == 1 || found == 2) && urls.controlURL && *urls.controlURL) {
      location = devices->descURL;
      st = devices->st;
      usn = devices->usn ? devices->usn : "";
      controlurl = urls.controlURL;
      servicetype = data.first.servicetype;
      Kind = TKind::Upnp;
      IsPortMapable = true;
    }
    if (found != 0) FreeUPNPUrls(&urls);
    freeUPNPDevlist(devices);
    if (IsPortMapable) return;
  }
  // A router that does not hear multicast: each adapter's likely gateway.
  std::vector<std::pair<std::string, std::string>> adapters;
  for (const auto& i : platform::Ipv4Interfaces()) adapters.emplace_back(i.Ip, i.Mask);
  for (const auto& guess : PortMappingText::GuessedGateways(adapters))
    if (TryGuessedGateway(guess)) return;
  // No UPnP router: one that speaks NAT-PMP (or PCP's NAT-PMP side).
  std::string gateway = platform::NatPmpDefaultGateway();
  if (!gateway.empty()) UseNatPmp(gateway);
}

bool TPortMapping::TryGuessedGateway(const std::string& ip) {
  platform::TUdpSocket socket;
  if (!socket.BindBroadcast(0).empty()) return false;
  for (int attempt = 0; attempt < kAttemptsPerAddress; ++attempt) {
    std::string answer, from;
    if (!socket.SendTo(ip, 1900, PortMappingText::DiscoveryRequest())) return false;
    HasDivice = socket.RecvFrom(answer, from, kDiscoveryWaitMs, 4096) && !answer.empty();
    if (!HasDivice) return false;  // nothing there: the next address
    PortMappingText::TSsdpAnswer a;
    if (PortMappingText::ParseDiscoveryAnswer(answer, a)) {
      st = a.st;
      server = a.server;
      usn = a.usn;
      routerip = a.routerip;
      routerport = a.routerport;
      if (UseDescription(a.location)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool TPortMapping::UseDescription(const std::string& descriptionUrl) {
  UPNPUrls urls{};
  IGDdatas data{};
  char lan[64] = {};
  int ok = UPNP_GetIGDFromUrl(descriptionUrl.c_str(), &urls, &data, lan, sizeof lan);
  if (ok == 1 && urls.controlURL && *urls.controlURL && data.first.servicetype[0]) {
    location = descriptionUrl;
    controlurl = urls.controlURL;
    servicetype = data.first.servicetype;
    Kind = TKind::Upnp;
    IsPortMapable = true;
  }
  if (ok == 1) FreeUPNPUrls(&urls);
  return IsPortMapable;
}

bool TPortMapping::UseNatPmp(const std::string& gatewayIp) {
  std::string address;
  if (!platform::NatPmpPublicAddress(gatewayIp, kNatPmpWaitMs, address)) return false;
  HasDivice = true;
  NatPmpGateway = gatewayIp;
  Kind = TKind::NatPmp;
  IsPortMapable = true;
  return true;
}

bool TPortMapping::AddMapping(const std::string& localIp, const std::string& internetPort) {
  int port = 0;
  if (!IsPortMapable || !IsPort(internetPort, port)) return false;
  if (Kind == TKind::NatPmp) {
    int mapped = 0;
    if (!platform::NatPmpMapTcp(NatPmpGateway, port, kNatPmpLeaseSeconds, kNatPmpWaitMs, mapped))
      return false;
    if (mapped == port) return true;
    // Another public port is no use: peers are told this one.
    platform::NatPmpMapTcp(NatPmpGateway, port, 0, kNatPmpWaitMs, mapped);
    return false;
  }
  return UPNP_AddPortMapping(controlurl.c_str(), servicetype.c_str(), internetPort.c_str(),
                             internetPort.c_str(), localIp.c_str(), kDescription, "TCP", nullptr,
                             "0") == UPNPCOMMAND_SUCCESS;
}

void TPortMapping::RemoveMapping(const std::string& internetPort) {
  int port = 0;
  if (!IsPortMapable || !IsPort(internetPort, port)) return;
  if (Kind == TKind::NatPmp) {
    int mapped = 0;
    platform::NatPmpMapTcp(NatPmpGateway, port, 0, kNatPmpWaitMs, mapped);
    return;
  }
  UPNP_DeletePortMapping(controlurl.c_str(), servicetype.c_str(), internetPort.c_str(), "TCP",
                         nullptr);
}

std::string TPortMapping::getInternetIp() {
  if (!IsPortMapable) return "";
  if (Kind == TKind::NatPmp) {
    std::string address;
    return platform::NatPmpPublicAddress(NatPmpGateway, kNatPmpWaitMs, address) ? address : "";
  }
  char address[64] = {};
  if (UPNP_GetExternalIPAddress(controlurl.c_str(), servicetype.c_str(), address) !=
      UPNPCOMMAND_SUCCESS)
    return "";
  std::string text = address;
  return MyParseHost::IsIpStr(text) ? text : "";
}

int TPortMapping::MapFirstFreePort(const std::string& localIp, int startPort, int maxPorts) {
  if (!IsPortMapable) return 0;
  for (int i = 0; i < maxPorts && startPort + i <= 65535; ++i)
    if (AddMapping(localIp, std::to_string(startPort + i))) return startPort + i;
  return 0;
}

std::string TPortMapping::StatusText() const {
  switch (Kind) {
    case TKind::Upnp:
      return controlurl;
    case TKind::NatPmp:
      return "NAT-PMP " + NatPmpGateway;
    case TKind::None:
      break;
  }
  return "No.";
}

namespace InternetAddress {

namespace {
constexpr int kAttempts = 5;
constexpr auto kBetweenAttempts = std::chrono::milliseconds(100);
constexpr long kWebTimeoutMs = 20000;
constexpr size_t kMaxAnswerBytes = 4096;  // an address and a line end; anything longer is wrong
}  // namespace

std::string FromWebService(const std::string& baseUrl) {
  if (baseUrl.empty()) return "";
  const std::string url = MyUrl::getIp(baseUrl);
  for (int i = 0; i < kAttempts; ++i) {
    if (i > 0) std::this_thread::sleep_for(kBetweenAttempts);
    std::string body;
    if (!platform::HttpGet(url, kWebTimeoutMs, kWebTimeoutMs, kMaxAnswerBytes, body)) continue;
    std::string line = body.substr(0, body.find_first_of("\r\n"));
    line.erase(0, line.find_first_not_of(" \t"));
    line.erase(line.find_last_not_of(" \t") + 1);
    // The answer is untrusted: only an address is taken.
    if (MyParseHost::IsIpStr(line)) return line;
  }
  return "";
}

std::string Choose(TPortMapping& mapping, const std::string& baseUrl, const std::string& lanIp) {
  if (mapping.IsPortMapable) {
    for (int i = 0; i < kAttempts; ++i) {
      if (i > 0) std::this_thread::sleep_for(kBetweenAttempts);
      std::string ip = mapping.getInternetIp();
      if (!ip.empty()) return ip;
    }
  }
  std::string ip = FromWebService(baseUrl);
  return ip.empty() ? lanIp : ip;
}

}  // namespace InternetAddress
