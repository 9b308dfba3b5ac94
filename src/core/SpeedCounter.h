// The program's upload and download byte counters behind the status bar's
// speed panels: transfers add what they move; the "RefreshSpeed" timer
// shows each direction's bytes over the last seconds as a rate. The rate
// is measured against the clock, not the timer's ticks, so a late tick
// shows a true average instead of everything counted since the last one,
// and it falls to 0 once nothing has moved for a window.
//
// Thread rules: Add* from any thread; RefreshSpeed from the timer thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>

namespace MyRefreshSpeedHandler {
void AddUpload(int64_t bytes);
void AddDownload(int64_t bytes);
// Queues the two status-bar texts.
void RefreshSpeed();
// Both counters' totals since the start (tests, the control client).
int64_t PeekUpload();
int64_t PeekDownload();
// Both rates as the last refresh measured them, bytes per second.
std::pair<int64_t, int64_t> LastRates();
}  // namespace MyRefreshSpeedHandler

// Bytes per second over the last span, from readings of a running total.
class TRateWindow {
 public:
  using Clock = std::chrono::steady_clock;
  explicit TRateWindow(Clock::duration span = std::chrono::seconds(2)) : span_(span) {}
  // A reading of the total at time t: the rate since the oldest reading
  // still within the span (or the last one before it); 0 before there are
  // two readings.
  int64_t Sample(int64_t total, Clock::time_point t);

 private:
  Clock::duration span_;
  std::deque<std::pair<Clock::time_point, int64_t>> readings_;
};
