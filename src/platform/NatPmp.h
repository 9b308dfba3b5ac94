// NAT-PMP (RFC 6886) requests to a gateway, through libnatpmp, each bounded
// by its own time-out instead of the library's minute of retries.
#pragma once

#include <functional>
#include <string>

namespace platform {

// gatewayIp empty: the default gateway of the routing table. keepGoing,
// when given, is asked every 100 ms while an answer is awaited: false ends
// the request.
// The gateway's public address; false when no gateway answered in time.
bool NatPmpPublicAddress(const std::string& gatewayIp, int timeoutMs, std::string& address,
                         const std::function<bool()>& keepGoing = {});
// Maps TCP privatePort to the same public port for lifetime seconds (0
// removes the mapping). mappedPort: the public port the gateway chose.
bool NatPmpMapTcp(const std::string& gatewayIp, int privatePort, unsigned lifetime, int timeoutMs,
                  int& mappedPort, const std::function<bool()>& keepGoing = {});
// The default gateway libnatpmp would ask; empty when there is none.
std::string NatPmpDefaultGateway();

}  // namespace platform
