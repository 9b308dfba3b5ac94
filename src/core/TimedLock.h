// A bounded wait for a plain mutex. std::timed_mutex would do, but its timed
// lock goes through a call that ThreadSanitizer cannot see, so every unlock
// would be reported as the unlock of an unlocked mutex; polling try_lock keeps
// the checks meaningful at a cost that only matters under contention.
#pragma once

#include <chrono>
#include <mutex>
#include <thread>

// Takes the lock into g (unlocked on entry) within the bound; false when it could not.
template <class Clock = std::chrono::steady_clock>
bool TryLockFor(std::unique_lock<std::mutex>& g, std::chrono::milliseconds bound) {
  auto deadline = Clock::now() + bound;
  auto pause = std::chrono::microseconds(50);
  while (!g.try_lock()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(5));
  }
  return true;
}
