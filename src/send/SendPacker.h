// Packing of a folder item's small files: files of 1 byte to 128 KiB go
// into an in-memory archive of stored entries (named below the item's
// source folder, UTF-8 names, the files' times) that travels as one stream
// instead of one exchange per file.
//
// Thread rules: one packer per send job, used by the job's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "transfer/FileStream.h"
#include "transfer/Scan.h"
#include "transfer/Wire.h"

class TCompressSendFileHandle {
 public:
  static constexpr int64_t kMaxPackFileSize = WireLimits::kMaxPackFileSize;
  static constexpr size_t kMaxZipCount = WireLimits::kMaxPackCount;
  static constexpr int64_t kMaxZipSize = WireLimits::kMaxPackBytes;
  // The name the receiver is given for an archive (never a real file).
  static constexpr const char* kZipName = WireNames::kSendArchive;

  explicit TCompressSendFileHandle(std::string sourceFolder)
      : sourceFolder_(std::move(sourceFolder)) {}
  // Offers an add-file result. False when it is to be sent on its own (empty,
  // larger than 128 KiB, unreadable, or not below the source folder). True
  // when it was packed; then Full() tells whether the archive must go now.
  bool AddFile(const std::string& path);
  bool Full() const { return entries_.size() >= kMaxZipCount || totalSize_ >= kMaxZipSize; }
  bool IsOpen() const { return !entries_.empty(); }
  // One scan result through the packer: what is to be sent now (the result
  // itself, a full archive in its place, or nothing when it was packed).
  std::optional<TScanResultInfo> Offer(const TScanResultInfo& result);
  // Closes the open archive into an add-zip result; nothing when none is open.
  std::optional<TScanResultInfo> TakeZip();
  // The path "30" names: the source folder with the archive's name.
  std::string ZipPath() const;
  // The files of the archive last taken (for the completed and incompleted logs).
  const std::vector<std::string>& TakenPaths() const { return takenPaths_; }

 private:
  struct TEntry {
    std::string Path, Name, Data;
    int64_t ModifiedUnix = 0;
  };
  std::string sourceFolder_;
  std::vector<TEntry> entries_;
  int64_t totalSize_ = 0;
  std::vector<std::string> takenPaths_;
};

// Packing ahead of the link: a worker walks the scan results through a
// packer while the job's thread sends what is ready, so the link does not
// idle while the next archive's files are read. What comes out, and in
// which order, is exactly what one thread offering the results one by one
// would send. At most kMaxReadyZips archives wait besides the one the
// worker fills, so memory stays bounded whatever the folder.
//
// Thread rules: Next and Stop from the job's thread; the worker is internal.
class TPackAhead {
 public:
  static constexpr size_t kMaxReadyZips = 2;
  static constexpr size_t kMaxReadyItems = 1024;
  struct TOut {
    TScanResultInfo Result;
    std::vector<std::string> Paths;  // an archive's files, for the logs
    // An archive of one block as it is to go: compressed ahead, or stored
    // (empty). Nothing: the stream decides as it goes.
    std::optional<TEncodedBlock> Encoded;
  };
  enum class TNext { Item, Wait, End };

  // choice: the connection's measured rates, by which the worker
  // compresses archives ahead of the link (none: every archive is left to
  // its stream).
  TPackAhead(std::string sourceFolder, const TScanResultList& results,
             std::shared_ptr<TStreamChoice> choice = nullptr);
  ~TPackAhead();
  // The next thing to send, in order. Wait: nothing was ready within waitMs
  // (the caller keeps the connection alive and asks again); End: all sent.
  TNext Next(TOut& out, int waitMs);
  // Ends the worker early (a stop, a lost connection); idempotent.
  void Stop();
  // Archives packed and waiting to be taken.
  size_t ReadyZips() {
    std::lock_guard g(lock_);
    return readyZips_;
  }

 private:
  void Run();
  bool Push(TOut out);  // false once stopped
  void Encode(TOut& zip);
  TCompressSendFileHandle packer_;
  const TScanResultList& results_;
  std::shared_ptr<TStreamChoice> choice_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<TOut> ready_;
  size_t readyZips_ = 0;
  bool done_ = false, stop_ = false;
  std::thread worker_;
};
