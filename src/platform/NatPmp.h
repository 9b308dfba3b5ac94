// NAT-PMP (RFC 6886) requests to a gateway, through libnatpmp, each bounded
// by its own time-out instead of the library's minute of retries.
#pragma once

#include <string>

namespace platform {

// gatewayIp empty: the default gateway of the routing table.
// The gateway's public address; false when no gateway answered in time.
bool NatPmpPublicAddress(const std::string& gatewayIp, int timeoutMs, std::string& address);
// Maps TCP privatePort to the same public port for lifetime seconds (0
// removes the mapping). mappedPort: the public port the gateway chose.
bool NatPmpMapTcp(const std::string& gatewayIp, int privatePort, unsigned lifetime, int timeoutMs,
                  int& mappedPort);
// The default gateway libnatpmp would ask; empty when there is none.
std::string NatPmpDefaultGateway();

}  // namespace platform
