// The router mapping of one network run: the Internet port forwarded to this
// computer's LAN address, and the router's public address. UPnP (an
// Internet Gateway Device's WANIPConnection service, through libminiupnpc)
// first; a router that answers NAT-PMP instead (libnatpmp) gets the same
// mapping. Requests are independent and hold no lock: the run's thread and
// the renewal timer may both use one object.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace PortMappingText {
// What a router's answer to the discovery datagram says.
struct TSsdpAnswer {
  std::string st, location, server, usn;
  std::string routerip, routerport;  // from location
};
// The discovery datagram sent to a guessed gateway (UDP port 1900).
std::string DiscoveryRequest();
// False unless the answer begins with "HTTP/", its ST is "upnp:rootdevice"
// and its LOCATION names a host and a port.
bool ParseDiscoveryAnswer(const std::string& text, TSsdpAnswer& out);
// One guessed gateway per adapter (its directed broadcast address with the
// last number 1), each once, in adapter order.
std::vector<std::string> GuessedGateways(
    const std::vector<std::pair<std::string, std::string>>& addressAndMask);
}  // namespace PortMappingText

// Everything a router sends is untrusted (any LAN computer can answer the
// discovery): datagrams, the description and the SOAP answers are read
// within byte caps and deadlines, through our own HTTP client, and only
// parsed by the library. Cancel() ends every wait within 100 ms.
class TPortMapping {
 public:
  enum class TKind { None, Upnp, NatPmp };
  // The label the router shows beside the mapping.
  static constexpr const char* kDescription = "Dovecote Bridge";
  // NAT-PMP has no lease 0 (it means "delete"): an hour, renewed every 600 s.
  static constexpr unsigned kNatPmpLeaseSeconds = 3600;
  // A device description is a few KiB; a longer one is refused.
  static constexpr size_t kMaxDescriptionBytes = 64 * 1024;
  static constexpr size_t kMaxSoapAnswerBytes = 16 * 1024;
  static constexpr size_t kMaxDatagramBytes = 2048;
  // Distinct description addresses tried from one discovery.
  static constexpr size_t kMaxDevices = 8;
  // The whole discovery, however the answers come.
  static constexpr int kDiscoveryDeadlineMs = 15000;

  TPortMapping();
  ~TPortMapping();
  TPortMapping(const TPortMapping&) = delete;
  TPortMapping& operator=(const TPortMapping&) = delete;

  // Discovery: UPnP by multicast, then at each adapter's guessed gateway,
  // then NAT-PMP at the default gateway, all within deadlineMs. Afterwards
  // IsPortMapable says whether mapping is possible.
  void Create(int deadlineMs = kDiscoveryDeadlineMs);
  // A UPnP router at a known description address (discovery skipped).
  bool UseDescription(const std::string& location);
  // A NAT-PMP gateway at a known address (discovery skipped).
  bool UseNatPmp(const std::string& gatewayIp);

  // Forwards internetPort (TCP) on the router to the same port at localIp.
  // why, when given, gets the reason of a failure (the router's error code).
  bool AddMapping(const std::string& localIp, const std::string& internetPort,
                  std::string* why = nullptr);
  // Within a second, and not cut short by Cancel: it runs as the run ends.
  void RemoveMapping(const std::string& internetPort);
  // The router's public address, or empty.
  std::string getInternetIp();
  // Tries ports upwards from startPort (at most maxPorts); the port mapped, or 0.
  int MapFirstFreePort(const std::string& localIp, int startPort, int maxPorts = 101);

  // Ends discovery and the requests under way at once; later ones fail.
  void Cancel() { cancelled_ = true; }
  bool Cancelled() const { return cancelled_; }

  // The status row's text: "No.", the UPnP control address, or the NAT-PMP gateway.
  std::string StatusText() const;

  bool IsPortMapable = false;
  bool HasDivice = false;  // the last discovery attempt got an answer at all
  TKind Kind = TKind::None;
  std::string st, location, server, usn, routerip, routerport;
  std::string controlurl, servicetype;
  std::string NatPmpGateway;
  std::string LastDiscoveryError;  // why discovery found no router (the log says it)

 private:
  struct TSoapAnswer {
    bool Ok = false;
    std::string Value;  // the named value of the answer
    std::string Error;
  };
  TSoapAnswer Soap(const std::string& action,
                   const std::vector<std::pair<std::string, std::string>>& arguments,
                   const std::string& wanted, long timeoutMs, bool cancellable);
  // Sends the discovery datagram to ip and gathers the answers for waitMs.
  std::vector<PortMappingText::TSsdpAnswer> Discover(const std::string& ip, int waitMs);
  bool TryDevices(const std::vector<PortMappingText::TSsdpAnswer>& answers);
  bool KeepGoing() const;
  int LeftMs() const;

  std::atomic<bool> cancelled_{false};
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
};

namespace InternetAddress {
// The address the product web service sees this computer come from (its
// public-address page, up to 5 attempts 100 ms apart, the first line of
// the answer); empty without a service or a valid address. keepGoing false
// ends it at once.
std::string FromWebService(const std::string& baseUrl, const std::function<bool()>& keepGoing = {});
// The router's external address (up to 5 attempts), else the web
// service's answer, else lanIp.
std::string Choose(TPortMapping& mapping, const std::string& baseUrl, const std::string& lanIp,
                   const std::function<bool()>& keepGoing = {});
}  // namespace InternetAddress
