// Running download items: a network run gets a connection to the owner,
// resumes interrupted files, compares the owner's share with the save path
// and fetches what is missing (small files packed in archives, large ones as
// streams, on a LAN over extra connections); a local run copies from this
// computer's own local shares. Every path the owner names is mapped beneath
// the item's save path or refused.
//
// Thread rules: a run works on the download queue's worker; its extra
// workers each own one connection.
#pragma once

#include <cstdint>
#include <string>

#include "sharedown/ShareDownJobs.h"
#include "transfer/Wire.h"

namespace ShareDownRun {
inline constexpr int64_t kMaxPackFileSize = WireLimits::kMaxPackFileSize;
inline constexpr int kMaxPackCount = WireLimits::kMaxPackCount;
inline constexpr int64_t kMaxPackBytes = WireLimits::kMaxPackBytes;
inline constexpr int kExtraConnections = 3;
// Files an analysis may find before it gives up (a hostile owner's listing).
inline constexpr int64_t kMaxFiles = 2000000;
// Tests: whether extra connections are tried for owners on the LAN.
inline bool UseExtraWorkers = true;

void Run(const TShareDownJobInfo& job);
// The count of connections that carried files in the last network run (tests, diagnostics).
int LastRunConnections();
// The archives the last network run fetched.
int LastRunArchives();
}  // namespace ShareDownRun
