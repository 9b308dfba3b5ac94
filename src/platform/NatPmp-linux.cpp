/*
 * Asks a NAT-PMP gateway for its public address or for a TCP port mapping through libnatpmp, with
 * one short-lived TNatPmp per request. Each public function opens a TNatPmp, sends one request on
 * its n_ handle, then waits in Answer. Answer polls in slices of at most 100 ms, so the caller's
 * time-out and keepGoing are both honoured however long the library would retry.
 */
#include "NatPmp.h"

#include <arpa/inet.h>
#include <natpmp.h>
#include <poll.h>

#include <algorithm>
#include <chrono>

namespace platform {

namespace {

class TNatPmp {
 public:
  explicit TNatPmp(const std::string& gatewayIp) {
    in_addr_t forced = 0;
    if (!gatewayIp.empty()) {
      in_addr a{};
      // An unparsable gatewayIp leaves open_ false, so every request fails rather than falling
      // back to the default gateway.
      if (inet_pton(AF_INET, gatewayIp.c_str(), &a) != 1) return;
      forced = a.s_addr;
    }
    // The second argument tells libnatpmp to use forced instead of the routing table's default
    // gateway.
    open_ = initnatpmp(&n_, gatewayIp.empty() ? 0 : 1, forced) == 0;
  }
  ~TNatPmp() {
    if (open_) closenatpmp(&n_);
  }
  bool Open() const { return open_; }
  std::string Gateway() const {
    char text[INET_ADDRSTRLEN] = {};
    in_addr a{};
    a.s_addr = n_.gateway;
    return inet_ntop(AF_INET, &a, text, sizeof text) ? text : "";
  }
  // The answer to the request just sent, within timeoutMs.
  bool Answer(int timeoutMs, natpmpresp_t& response, const std::function<bool()>& keepGoing) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0 || (keepGoing && !keepGoing())) return false;
      timeval tv{};
      getnatpmprequesttimeout(&n_, &tv);
      // wait is the library's time until its next retry. The poll sleeps for the smallest of that,
      // the time left and 100 ms, never under 1 ms: with 2000 ms to the retry and 250 ms left, it
      // sleeps 100 ms.
      long wait = tv.tv_sec * 1000 + tv.tv_usec / 1000;
      pollfd p{n_.s, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(std::max(1L, std::min<long>({wait, left, 100L}))));
      // NATPMP_TRYAGAIN means no answer has arrived yet, so the loop goes round again until the
      // deadline or keepGoing ends it.
      int r = readnatpmpresponseorretry(&n_, &response);
      // A nonzero resultcode is the gateway refusing the request.
      if (r == 0) return response.resultcode == 0;
      if (r != NATPMP_TRYAGAIN) return false;
    }
  }
  natpmp_t n_{};

 private:
  bool open_ = false;
};

}  // namespace

bool NatPmpPublicAddress(const std::string& gatewayIp, int timeoutMs, std::string& address,
                         const std::function<bool()>& keepGoing) {
  TNatPmp n(gatewayIp);
  if (!n.Open() || sendpublicaddressrequest(&n.n_) < 0) return false;
  natpmpresp_t r{};
  if (!n.Answer(timeoutMs, r, keepGoing) || r.type != NATPMP_RESPTYPE_PUBLICADDRESS) return false;
  char text[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &r.pnu.publicaddress.addr, text, sizeof text)) return false;
  address = text;
  return true;
}

bool NatPmpMapTcp(const std::string& gatewayIp, int privatePort, unsigned lifetime, int timeoutMs,
                  int& mappedPort, const std::function<bool()>& keepGoing) {
  if (privatePort <= 0 || privatePort > 65535) return false;
  TNatPmp n(gatewayIp);
  auto port = static_cast<uint16_t>(privatePort);
  if (!n.Open() || sendnewportmappingrequest(&n.n_, NATPMP_PROTOCOL_TCP, port, port, lifetime) < 0)
    return false;
  natpmpresp_t r{};
  if (!n.Answer(timeoutMs, r, keepGoing) || r.type != NATPMP_RESPTYPE_TCPPORTMAPPING) return false;
  mappedPort = r.pnu.newportmapping.mappedpublicport;
  return true;
}

std::string NatPmpDefaultGateway() {
  TNatPmp n("");
  return n.Open() ? n.Gateway() : "";
}

}  // namespace platform
