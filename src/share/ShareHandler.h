// The owner's side of sharing: "ShareFile" connections from requesters and
// back-connections ("ShareDown") on their request, each served by one worker
// running root exchanges: the access answer, then requests for file
// information, listings, searches, files (whole or from a position) and
// archives of small files.
//
// Every path a requester names must be a share path or lie below one
// (anchored at a separator, exact case), and is opened beneath that share:
// no "..", no absolute or NUL part, no symbolic link on the way.
//
// Thread rules: connections run on the handler's pool (at most 50); the
// operations may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/MemoryBudget.h"
#include "core/WorkerPool.h"
#include "net/SocketUtil.h"
#include "platform/File.h"
#include "transfer/Wire.h"

class TMyShareFileHandler {
 public:
  static constexpr size_t kMaxThreads = 50;
  ~TMyShareFileHandler();
  // A "ShareFile" connection from the listener: "0" and served, or "-1" and
  // closed when 50 run.
  void ReceiveConn(std::unique_ptr<TTcpSocket> socket);
  // "sp_dbc": connect back to the requester with kind "ShareDown", or
  // "sp_dbcc" when 50 run.
  void ReceiveBackConn(const std::string& downPcId);
  bool getIsRun() const { return IsRun && IsShareRun; }
  void StopRun(int deadlineMs = 3000);
  size_t ThreadCount() { return pool_.ThreadCount(); }
  // Serves one connection on the calling thread (tests).
  void Serve(TTcpSocket& socket);

  std::atomic<bool> IsRun{true};
  std::atomic<bool> IsShareRun{true};
  // Idle seconds between roots and the wait for a request (injectable for tests).
  int IdleSeconds = 60;
  int RequestWaitSeconds = 60;

 private:
  TWorkerPool pool_{"TShareFileHandleThread", kMaxThreads, 0};
};

TMyShareFileHandler* MyShareFileHandlerIfAny();
void CreateShareFileHandler();
void FreeShareFileHandler();

// The small-file archive of one root exchange: stored entries named below
// the exchange's share path, in memory until "35" takes them.
class TCompressShareFileHandle {
 public:
  static constexpr int64_t kMaxPackFileSize = WireLimits::kMaxPackFileSize;
  // A requester flushes at 1000 files or 10 MiB; these bounds leave room
  // for that and stop one that never flushes.
  static constexpr size_t kMaxEntries = WireLimits::kMaxPackCount;
  static constexpr int64_t kMaxArchiveBytes = 16LL << 20;
  static constexpr size_t kMaxErrorBytes = 4u << 20;
  // How long a file waits for room in the memory budget before it is
  // listed as an error (and then fetched by itself).
  inline static int kBudgetWaitMs = 5000;

  // shareRoot: the share the files lie in (opened beneath it); exchangeRoot:
  // the path the entry names are relative to.
  TCompressShareFileHandle(std::string shareRoot, std::string exchangeRoot)
      : shareRoot_(std::move(shareRoot)), exchangeRoot_(std::move(exchangeRoot)) {}
  // "34": packs the file (rel below the share root; mapped false when the
  // path was refused) or lists it as an error. False when the error list is
  // full (the exchange should end).
  bool AddFile(const std::string& requestPath, const std::string& rel, bool mapped = true);
  // "35": the archive so far (empty when none is open); the next file starts a new one.
  std::string TakeArchive();
  // The archive taken has been sent: its bytes go back to the budget.
  void Sent() { lease_.Release(); }
  // "36": the paths that could not be packed, joined with "<f>".
  std::string ErrorText() const;
  bool IsCreated() const { return !entries_.empty(); }
  size_t ZipCount() const { return entries_.size(); }

 private:
  struct TEntry {
    std::string Name, Data;
    int64_t ModifiedUnix = 0;
  };
  bool AddError(const std::string& path);
  std::string shareRoot_, exchangeRoot_;
  platform::TFolder shareFolder_;  // shareRoot_, held open while files are packed
  std::vector<TEntry> entries_;
  int64_t totalSize_ = 0;
  std::vector<std::string> ZipErrorList;
  size_t errorBytes_ = 0;
  bool starved_ = false;  // a file of this archive found no room in time
  TMemoryBudget::TLease lease_ = TMemoryBudget::Exchanges().Lease();
};

void RegisterShareHandlerLifecycle();
