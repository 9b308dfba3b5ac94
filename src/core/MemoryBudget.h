// One process-wide budget for the bytes peers can make this program hold at
// once: archives received into memory and the files an owner packs for a
// requester. Without it, thirty senders and fifty requesters could pin
// gigabytes; with it, exchanges wait their turn (or give up and are tried
// again) and the process stays within the cap.
//
// Thread rules: any thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

class TMemoryBudget {
 public:
  explicit TMemoryBudget(size_t cap) : cap_(cap) {}
  TMemoryBudget(const TMemoryBudget&) = delete;
  TMemoryBudget& operator=(const TMemoryBudget&) = delete;

  // The archives and pack buffers of every exchange.
  static TMemoryBudget& Exchanges();
  static constexpr size_t kExchangeBytes = size_t(192) << 20;

  // Bytes held for one exchange; they go back when it ends.
  class TLease {
   public:
    TLease() = default;
    explicit TLease(TMemoryBudget& budget) : budget_(&budget) {}
    TLease(TLease&& other) noexcept { *this = std::move(other); }
    TLease& operator=(TLease&& other) noexcept;
    ~TLease() { Release(); }
    // Takes more bytes, waiting up to waitMs for room; false when none came
    // (or the amount can never fit), and nothing more is then held.
    bool Grow(size_t bytes, int waitMs, const std::function<bool()>& running = {});
    void Release();
    size_t Bytes() const { return bytes_; }

   private:
    TMemoryBudget* budget_ = nullptr;
    size_t bytes_ = 0;
  };
  TLease Lease() { return TLease(*this); }

  size_t InUse();
  size_t Cap() const { return cap_; }

 private:
  bool Take(size_t bytes, int waitMs, const std::function<bool()>& running);
  void Give(size_t bytes);
  const size_t cap_;
  std::mutex lock_;
  std::condition_variable freed_;
  size_t used_ = 0;
};
