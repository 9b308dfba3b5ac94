/*
 * Counts the bytes that leases hold against one cap. Take waits on a condition variable until
 * enough is free, and Give returns bytes and wakes every waiter.
 */
#include "core/MemoryBudget.h"

#include <chrono>

TMemoryBudget& TMemoryBudget::Exchanges() {
  static TMemoryBudget budget(kExchangeBytes);
  return budget;
}

bool TMemoryBudget::Take(size_t bytes, int waitMs, const std::function<bool()>& running) {
  // An amount above the cap could never fit, so it fails at once instead of waiting.
  if (bytes > cap_) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  std::unique_lock g(lock_);
  while (used_ + bytes > cap_) {
    // With waitMs 0 the deadline has already passed, so a request that does not fit fails after a
    // single check.
    if (std::chrono::steady_clock::now() >= deadline || (running && !running())) return false;
    // Short steps, so a stopped exchange does not wait out its time.
    freed_.wait_for(g, std::chrono::milliseconds(100));
  }
  used_ += bytes;
  return true;
}

void TMemoryBudget::Give(size_t bytes) {
  if (bytes == 0) return;
  {
    std::lock_guard g(lock_);
    used_ -= bytes;
  }
  freed_.notify_all();
}

size_t TMemoryBudget::InUse() {
  std::lock_guard g(lock_);
  return used_;
}

TMemoryBudget::TLease& TMemoryBudget::TLease::operator=(TLease&& other) noexcept {
  if (this != &other) {
    // This lease's own bytes go back before it takes over the other lease's bytes.
    Release();
    budget_ = other.budget_;
    bytes_ = other.bytes_;
    other.bytes_ = 0;
  }
  return *this;
}

bool TMemoryBudget::TLease::Grow(size_t bytes, int waitMs, const std::function<bool()>& running) {
  if (!budget_ || !budget_->Take(bytes, waitMs, running)) return false;
  bytes_ += bytes;
  return true;
}

void TMemoryBudget::TLease::Release() {
  if (budget_) budget_->Give(bytes_);
  bytes_ = 0;
}
