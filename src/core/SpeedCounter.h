// The program's upload and download byte counters behind the status bar's
// speed panels: transfers add what they move; the "RefreshSpeed" timer shows
// what was counted since the previous refresh and starts again from 0.
//
// Thread rules: Add* from any thread; RefreshSpeed from the timer thread.
#pragma once

#include <cstdint>

namespace MyRefreshSpeedHandler {
void AddUpload(int64_t bytes);
void AddDownload(int64_t bytes);
// Queues the two status-bar texts and resets both counters.
void RefreshSpeed();
// Both counters without resetting them (tests, the control client).
int64_t PeekUpload();
int64_t PeekDownload();
}  // namespace MyRefreshSpeedHandler
