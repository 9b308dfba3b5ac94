/*
 * Finds a router that will forward a TCP port to this computer, and asks it to. Create works under
 * one deadline and a cancel flag, in this order: an SSDP multicast search, a unicast search of
 * each adapter's guessed gateway, then NAT-PMP on the default gateway. The first device whose
 * description names a control URL, or the first NAT-PMP gateway that answers, sets Kind and
 * IsPortMapable. AddMapping, RemoveMapping and getInternetIp then talk to that device by SOAP or
 * NAT-PMP. InternetAddress chooses the public address from the router, then a web service, then
 * the LAN address.
 */
#include "net/PortMapping.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpreplyparse.h>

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
  // The name must be given in lower case with its colon. Only a match at the start of the text or
  // just after a newline counts, so "st:" is not found inside "host:". A missing header gives an
  // empty value.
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
// Each piece must have one to three digits. An empty piece, as in "1..2", "1.2." or "", or any
// non-digit, returns an empty vector; callers check for four parts.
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
constexpr int kDiscoveryWaitMs = 2000;  // answers to one discovery datagram
constexpr int kAttemptsPerAddress = 10;
constexpr int kNatPmpWaitMs = 2000;
constexpr long kConnectMs = 2000;
constexpr long kDescriptionMs = 5000;  // a description is a LAN request of a few KiB
constexpr long kSoapMs = 5000;
constexpr long kRemoveMs = 1000;  // the removal runs while the run or the program ends
// The receive slice, so the cancel flag and the deadline are checked at least this often while
// waiting.
constexpr int kSliceMs = 100;
const char kMulticastAddress[] = "239.255.255.250";

// Besides IsPortStr, the range check rejects 0 and values above 65535.
bool IsPort(const std::string& text, int& port) {
  if (!MyParseHost::IsPortStr(text)) return false;
  port = std::stoi(text);
  return port > 0 && port <= 65535;
}

std::string XmlText(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

TPortMapping::TPortMapping() = default;
TPortMapping::~TPortMapping() = default;

// Discovery stops on cancel or once the deadline set by Create passes. The later mapping calls
// check only the cancel flag, because they run after that deadline.
bool TPortMapping::KeepGoing() const {
  return !cancelled_ && std::chrono::steady_clock::now() < deadline_;
}

// Time to the deadline, clamped to 0..2^30 so the int is never negative and never overflows.
int TPortMapping::LeftMs() const {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline_ - std::chrono::steady_clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
}

// A bind that returns a non-empty text, or a failed send, gives no answers. HasDivice turns true
// on any datagram, even one that does not parse, which lets Create tell a silent address from one
// that answers with something else. Answers are kept once per location.
std::vector<PortMappingText::TSsdpAnswer> TPortMapping::Discover(const std::string& ip,
                                                                 int waitMs) {
  std::vector<PortMappingText::TSsdpAnswer> answers;
  platform::TUdpSocket socket;
  if (!socket.BindBroadcast(0).empty() ||
      !socket.SendTo(ip, 1900, PortMappingText::DiscoveryRequest()))
    return answers;
  const bool unicast = ip != kMulticastAddress;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  // A LAN computer may send datagrams without end: the wait and the count are ours.
  while (KeepGoing() && std::chrono::steady_clock::now() < until && answers.size() < kMaxDevices) {
    std::string text, from;
    if (!socket.RecvFrom(text, from, kSliceMs, kMaxDatagramBytes)) continue;
    HasDivice = true;
    PortMappingText::TSsdpAnswer a;
    if (!PortMappingText::ParseDiscoveryAnswer(text, a)) continue;
    bool known = std::any_of(answers.begin(), answers.end(),
                             [&](const auto& b) { return b.location == a.location; });
    if (!known) answers.push_back(a);
    if (unicast) break;  // the guessed gateway has answered
  }
  return answers;
}

// The first answer whose description gives a control URL wins, and its discovery fields are
// copied; each failure leaves its reason in LastDiscoveryError.
bool TPortMapping::TryDevices(const std::vector<PortMappingText::TSsdpAnswer>& answers) {
  for (const auto& a : answers) {
    if (!KeepGoing()) return false;
    if (!UseDescription(a.location)) continue;
    st = a.st;
    server = a.server;
    usn = a.usn;
    routerip = a.routerip;
    routerport = a.routerport;
    return true;
  }
  return false;
}

// A guessed gateway gets up to kAttemptsPerAddress searches, 50 ms apart, but the loop moves to
// the next address after an attempt that received no datagram at all. The closing message is set
// only when no stage left a more specific reason.
void TPortMapping::Create(int deadlineMs) {
  deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadlineMs);
  // UPnP by multicast: every router on the LAN may answer.
  if (TryDevices(Discover(kMulticastAddress, kDiscoveryWaitMs))) return;
  // A router that does not hear multicast: each adapter's likely gateway.
  std::vector<std::pair<std::string, std::string>> adapters;
  for (const auto& i : platform::Ipv4Interfaces()) adapters.emplace_back(i.Ip, i.Mask);
  for (const auto& guess : PortMappingText::GuessedGateways(adapters)) {
    for (int attempt = 0; attempt < kAttemptsPerAddress && KeepGoing(); ++attempt) {
      HasDivice = false;
      auto answers = Discover(guess, kDiscoveryWaitMs);
      if (TryDevices(answers)) return;
      if (!HasDivice) break;  // nothing there: the next address
      platform::SleepMs(50);
    }
  }
  // No UPnP router: one that speaks NAT-PMP (or PCP's NAT-PMP side).
  std::string gateway = KeepGoing() ? platform::NatPmpDefaultGateway() : "";
  if (!gateway.empty()) UseNatPmp(gateway);
  if (!IsPortMapable && LastDiscoveryError.empty())
    LastDiscoveryError = cancelled_    ? "stopped"
                         : KeepGoing() ? "no router answered"
                                       : "discovery took too long";
}

bool TPortMapping::UseDescription(const std::string& descriptionUrl) {
  platform::THttpRequest request;
  request.Url = descriptionUrl;
  // Both timeouts are capped by the time left before the deadline, and are at least 1 ms, so a
  // slow device cannot push discovery past it.
  request.ConnectTimeoutMs = std::min<long>(kConnectMs, std::max(1, LeftMs()));
  request.TotalTimeoutMs = std::min<long>(kDescriptionMs, std::max(1, LeftMs()));
  request.MaxAnswerBytes = kMaxDescriptionBytes;
  request.KeepGoing = [this] { return KeepGoing(); };
  platform::THttpAnswer answer = platform::HttpExchange(request);
  if (!answer.Answered || answer.Status != 200) {
    LastDiscoveryError = "device description " + descriptionUrl + ": " + answer.Reason();
    LogLine("router " + LastDiscoveryError);
    return false;
  }
  IGDdatas data{};
  parserootdesc(answer.Body.data(), static_cast<int>(answer.Body.size()), &data);
  UPNPUrls urls{};
  GetUPNPUrls(&urls, &data, descriptionUrl.c_str(), 0);
  // A device counts only if parsing gives both a control URL and a service type.
  if (urls.controlURL && *urls.controlURL && data.first.servicetype[0]) {
    location = descriptionUrl;
    controlurl = urls.controlURL;
    servicetype = data.first.servicetype;
    Kind = TKind::Upnp;
    IsPortMapable = true;
  } else {
    LastDiscoveryError = "device description " + descriptionUrl + ": no WAN connection service";
  }
  FreeUPNPUrls(&urls);
  return IsPortMapable;
}

// A gateway that reports a public address counts as mappable; the address itself is not kept here.
bool TPortMapping::UseNatPmp(const std::string& gatewayIp) {
  std::string address;
  if (!platform::NatPmpPublicAddress(gatewayIp, kNatPmpWaitMs, address,
                                     [this] { return KeepGoing(); })) {
    LastDiscoveryError = "NAT-PMP " + gatewayIp + ": no answer";
    return false;
  }
  HasDivice = true;
  NatPmpGateway = gatewayIp;
  Kind = TKind::NatPmp;
  IsPortMapable = true;
  return true;
}

// Precedence of the result: no HTTP answer gives the transport error. An errorCode in the body
// gives "router error" with the code and description, whatever the status. A status other than 200
// gives its reason. Otherwise the call is Ok, with the wanted value, or empty when that value is
// absent or none was asked for.
TPortMapping::TSoapAnswer TPortMapping::Soap(
    const std::string& action, const std::vector<std::pair<std::string, std::string>>& arguments,
    const std::string& wanted, long timeoutMs, bool cancellable) {
  TSoapAnswer out;
  std::string body =
      "<?xml version=\"1.0\"?>\r\n<s:Envelope "
      "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" +
      action + " xmlns:u=\"" + XmlText(servicetype) + "\">";
  for (const auto& [name, value] : arguments)
    body += "<" + name + ">" + XmlText(value) + "</" + name + ">";
  body += "</u:" + action + "></s:Body></s:Envelope>\r\n";
  platform::THttpRequest request;
  request.Method = "POST";
  request.Url = controlurl;
  request.Headers = {"Content-Type: text/xml; charset=\"utf-8\"",
                     "SOAPAction: \"" + servicetype + "#" + action + "\"", "Expect:"};
  request.Body = body;
  request.ConnectTimeoutMs = std::min(kConnectMs, timeoutMs);
  request.TotalTimeoutMs = timeoutMs;
  request.MaxAnswerBytes = kMaxSoapAnswerBytes;
  if (cancellable) request.KeepGoing = [this] { return !cancelled_; };
  platform::THttpAnswer answer = platform::HttpExchange(request);
  if (!answer.Answered) {
    out.Error = answer.Error;
    return out;
  }
  NameValueParserData parsed{};
  ParseNameValue(answer.Body.data(), static_cast<int>(answer.Body.size()), &parsed);
  const char* code = GetValueFromNameValueList(&parsed, "errorCode");
  const char* text = GetValueFromNameValueList(&parsed, "errorDescription");
  const char* value = wanted.empty() ? nullptr : GetValueFromNameValueList(&parsed, wanted.c_str());
  if (code) {
    out.Error = "router error " + std::string(code) + (text ? " " + std::string(text) : "");
  } else if (answer.Status != 200) {
    out.Error = answer.Reason();
  } else {
    out.Ok = true;
    out.Value = value ? value : "";
  }
  ClearNameValueList(&parsed);
  return out;
}

bool TPortMapping::AddMapping(const std::string& localIp, const std::string& internetPort,
                              std::string* why) {
  int port = 0;
  // Nothing is asked of the router when no device was found or the port text is out of range; the
  // same number serves as the external and internal port.
  if (!IsPortMapable || !IsPort(internetPort, port)) return false;
  auto keepGoing = [this] { return !cancelled_.load(); };
  if (Kind == TKind::NatPmp) {
    int mapped = 0;
    if (!platform::NatPmpMapTcp(NatPmpGateway, port, kNatPmpLeaseSeconds, kNatPmpWaitMs, mapped,
                                keepGoing)) {
      if (why) *why = "NAT-PMP " + NatPmpGateway + ": no answer";
      return false;
    }
    if (mapped == port) return true;
    // Another public port is no use: peers are told this one.
    platform::NatPmpMapTcp(NatPmpGateway, port, 0, kNatPmpWaitMs, mapped, keepGoing);
    // MapFirstFreePort looks for "another port" in this text to go on to the next port.
    if (why) *why = "NAT-PMP " + NatPmpGateway + ": mapped to another port";
    return false;
  }
  TSoapAnswer a = Soap("AddPortMapping",
                       {{"NewRemoteHost", ""},
                        {"NewExternalPort", internetPort},
                        {"NewProtocol", "TCP"},
                        {"NewInternalPort", internetPort},
                        {"NewInternalClient", localIp},
                        {"NewEnabled", "1"},
                        {"NewPortMappingDescription", kDescription},
                        {"NewLeaseDuration", "0"}},
                       "", kSoapMs, true);
  if (!a.Ok && why) *why = a.Error;
  return a.Ok;
}

// Not tied to the cancel flag, and limited to kRemoveMs, so the removal is still sent after a
// cancel.
void TPortMapping::RemoveMapping(const std::string& internetPort) {
  int port = 0;
  if (!IsPortMapable || !IsPort(internetPort, port)) return;
  if (Kind == TKind::NatPmp) {
    int mapped = 0;
    platform::NatPmpMapTcp(NatPmpGateway, port, 0, kRemoveMs, mapped);
    return;
  }
  Soap("DeletePortMapping",
       {{"NewRemoteHost", ""}, {"NewExternalPort", internetPort}, {"NewProtocol", "TCP"}}, "",
       kRemoveMs, false);
}

// Empty unless the device answers with a well-formed address.
std::string TPortMapping::getInternetIp() {
  if (!IsPortMapable) return "";
  if (Kind == TKind::NatPmp) {
    std::string address;
    return platform::NatPmpPublicAddress(NatPmpGateway, kNatPmpWaitMs, address,
                                         [this] { return !cancelled_.load(); })
               ? address
               : "";
  }
  TSoapAnswer a = Soap("GetExternalIPAddress", {}, "NewExternalIPAddress", kSoapMs, true);
  return a.Ok && MyParseHost::IsIpStr(a.Value) ? a.Value : "";
}

// Tries startPort upward, at most maxPorts ports and never past 65535; with startPort 65534 and
// maxPorts 5, only two ports are tried. Returns the mapped port, or 0.
int TPortMapping::MapFirstFreePort(const std::string& localIp, int startPort, int maxPorts) {
  if (!IsPortMapable) return 0;
  for (int i = 0; i < maxPorts && startPort + i <= 65535 && !cancelled_; ++i) {
    std::string why;
    if (AddMapping(localIp, std::to_string(startPort + i), &why)) return startPort + i;
    LogLine("router: port " + std::to_string(startPort + i) + " not forwarded: " + why);
    // A router that refused the port may take the next one; one that did not
    // answer would keep us waiting 100 times.
    if (why.rfind("router error", 0) != 0 && why.find("another port") == std::string::npos)
      return 0;
  }
  return 0;
}

// The control URL for UPnP, the gateway for NAT-PMP, and "No." when nothing was found.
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

// Up to kAttempts requests, 100 ms apart; the loop stops early when keepGoing returns false, and
// an empty keepGoing never stops it. Only the first line of the body, trimmed of spaces and tabs,
// is checked.
std::string FromWebService(const std::string& baseUrl, const std::function<bool()>& keepGoing) {
  if (baseUrl.empty()) return "";
  const std::string url = MyUrl::getIp(baseUrl);
  for (int i = 0; i < kAttempts && (!keepGoing || keepGoing()); ++i) {
    if (i > 0) std::this_thread::sleep_for(kBetweenAttempts);
    std::string body;
    if (!platform::HttpGet(url, kWebTimeoutMs, kWebTimeoutMs, kMaxAnswerBytes, body, keepGoing))
      continue;
    std::string line = body.substr(0, body.find_first_of("\r\n"));
    line.erase(0, line.find_first_not_of(" \t"));
    line.erase(line.find_last_not_of(" \t") + 1);
    // The answer is untrusted: only an address is taken.
    if (MyParseHost::IsIpStr(line)) return line;
  }
  return "";
}

// The router's address comes first (up to kAttempts tries while not cancelled), then the web
// service, then lanIp; the result is empty only when lanIp is.
std::string Choose(TPortMapping& mapping, const std::string& baseUrl, const std::string& lanIp,
                   const std::function<bool()>& keepGoing) {
  if (mapping.IsPortMapable) {
    for (int i = 0; i < kAttempts && !mapping.Cancelled(); ++i) {
      if (i > 0) std::this_thread::sleep_for(kBetweenAttempts);
      std::string ip = mapping.getInternetIp();
      if (!ip.empty()) return ip;
    }
  }
  std::string ip = FromWebService(baseUrl, keepGoing);
  return ip.empty() ? lanIp : ip;
}

}  // namespace InternetAddress
