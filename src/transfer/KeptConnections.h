// The connections a send or download job leaves open for the next job to
// the same computer: at most 10, the oldest closed first; kept alive with
// "<33>" for 3 minutes, then closed with "-1"; reused after the peer answers
// "37".
//
// Thread rules: any thread. The list is locked only to take or put entries;
// talking to a receiver happens outside the lock.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/SocketUtil.h"

class TKeptSocketList {
 public:
  using TClock = std::chrono::steady_clock;
  static constexpr size_t kMaxKept = 10;
  static constexpr std::chrono::seconds kKeepFor{180};

  explicit TKeptSocketList(std::function<TClock::time_point()> now = TClock::now)
      : now_(std::move(now)) {}
  ~TKeptSocketList() { StopRun(); }
  // Keeps a connection to pcId; a closed one is dropped.
  void AddLastConn(const std::string& pcId, std::unique_ptr<TTcpSocket> socket);
  // A kept connection to pcId whose receiver answered "37" to "37", or none.
  // Every kept connection tried on the way that gave another answer is closed.
  std::unique_ptr<TTcpSocket> Reuse(const std::string& pcId, int waitSeconds = 60);
  // The "SendFileConnHeart" timer: "<33>" for the younger, "-1" and closed for the older.
  void LastConnRefresh();
  // Exit: every kept connection gets "-1" and is closed; one being asked
  // "37" or sent its heartbeat right now is shut down.
  void StopRun();
  size_t Count();

 private:
  struct TKeptSocketInfo {
    std::string PcID;
    std::unique_ptr<TTcpSocket> TcpSocket;
    TClock::time_point LastTime;
  };
  static void Release(TKeptSocketInfo& info);
  std::function<TClock::time_point()> now_;
  std::mutex SocketLock;
  TTcpSocket* asking_ = nullptr;         // being asked "37"
  std::vector<TTcpSocket*> refreshing_;  // out of the list for their heartbeat
  bool stopped_ = false;
  std::vector<TKeptSocketInfo> KeptList;  // oldest first
};
