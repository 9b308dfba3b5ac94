// Send destinations as the sending side sees them: which receive folders of
// other computers exist (their announcements "sf_arri", "sf_rrri",
// "sf_rrias"), whether their computer is online, and their free space.
//
// Thread rules: any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Bounds on the destinations other computers can make here by announcing.
inline constexpr size_t kMaxDestinationsPerPc = 64;
inline constexpr size_t kMaxNetworkDestinations = 1024;
inline constexpr size_t kMaxAnnouncedPathBytes = 4096;

struct TSendRootStatus {
  bool IsOnline = false;
  int64_t AvailableSpace = -1;  // -1: not known
};

namespace SendRootStatus {
TSendRootStatus Read(const std::string& sendRootItemId);
// Every destination of that computer.
void SetPcOnline(const std::string& pcId, bool online);
void SetAvailableSpace(const std::string& sendRootItemId, int64_t bytes);
void Clear();  // tests
}  // namespace SendRootStatus

// The destination column's text: "离线" offline, the free space followed by
// " 可用" when known, else "Cannot Connect".
std::string SendRootStatusText(const std::string& sendRootItemId);

// The sending side's handlers of the receive folder announcements and of
// computers coming and going.
void RegisterSendRootHandlers();
