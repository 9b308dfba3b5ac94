// Extraction of the zip archives peers send (packed small files, zipped
// items). Every entry name goes through the path mapper: an entry that would
// land outside its folder is skipped and logged, never written. What an
// entry writes is capped at the size the archive declares for it, and the
// whole extraction at the space the caller allows.
//
// Thread rules: pure apart from the files it writes; any thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/File.h"

struct TArchiveResult {
  bool Opened = false;
  int Extracted = 0;  // files written
  int Skipped = 0;    // entries refused or failed
  int64_t Bytes = 0;  // what the files written hold
};

struct TArchiveOptions {
  std::string Base;                // entries land beneath this folder
  int64_t SpaceLimit = INT64_MAX;  // bytes the extraction may write in all
  // Why SpaceLimit is what it is, for the log of an entry it turns away
  // (the disk's free space, or what the other side announced).
  std::string SpaceLimitReason = "not enough space";
  bool SetTimes = true;                  // each file's time from its entry
  std::function<void()> BetweenEntries;  // e.g. a heartbeat after a slow entry
  // Each file entry as the archive names it: written (true) or refused or
  // failed (false).
  std::function<void(const std::string& name, bool written)> OnEntry;
  // The largest size a file entry may have, or -1 when it was not asked for
  // at all. Unset: any entry, within SpaceLimit.
  std::function<int64_t(const std::string& name)> EntryLimit;
  // Entries looked at in all, folders and empty files included; the rest
  // are skipped (a million empty entries cost as much as files do).
  int64_t MaxEntries = 100000;
  // What an entry may unpack to, as a multiple of its packed size (plus
  // 64 KiB): deflate itself cannot pass about 1032, so only bombs of other
  // methods, or lying headers, stop here.
  int64_t MaxRatio = 1100;
};

// From memory (a "30" archive) or from a file on disk (a zip item).
TArchiveResult ExtractArchiveFromMemory(const std::string& data, const TArchiveOptions& options);
TArchiveResult ExtractArchiveFromFile(const std::string& path, const TArchiveOptions& options);

// Unpacks a "30" archive while it is still arriving, so the disk works
// while the link does: each stored entry is written once its bytes are here
// and its checksum holds, through the same checks as extraction (the path
// mapper, the limits, the space). Finish then confirms every written entry
// against the central directory (name, size, checksum), sets the times and
// extracts whatever the stream could not (compressed entries, entries with
// trailing descriptors: the stream stops at the first of them). A written
// entry the directory does not confirm is removed again, and so is all that
// was written when the stream is abandoned: nothing unconfirmed stays.
//
// Thread rules: Grew, Finish and Abandon from the receiving thread; the
// writer is internal and never touches the connection.
class TArchiveStreamer {
 public:
  struct TWritten;
  explicit TArchiveStreamer(TArchiveOptions options);
  ~TArchiveStreamer();  // abandons, unless Finish ran
  TArchiveStreamer(const TArchiveStreamer&) = delete;
  TArchiveStreamer& operator=(const TArchiveStreamer&) = delete;

  // The first size bytes at data are final and stay where they are until
  // Finish or Abandon.
  void Grew(const char* data, size_t size);
  // The bytes from size on may change (a block taken back): what was
  // written from them is abandoned.
  void Rewound(size_t size);
  // The whole archive is here (whole holds exactly what Grew showed).
  TArchiveResult Finish(const std::string& whole);
  void Abandon();

 private:
  void Run();
  bool WriteNext(size_t& pos);  // one entry; false: the stream stops here
  void Stop();
  void RemoveWritten();
  bool ConfirmAllStreamed(const std::string& whole, TArchiveResult& result);

  TArchiveOptions options_;
  std::mutex m_;
  std::condition_variable c_;
  const char* data_ = nullptr;
  size_t size_ = 0;
  bool complete_ = false, stop_ = false, done_ = false;
  std::map<std::string, TWritten> written_;
  int64_t budget_ = 0;
  int64_t entries_ = 0;
  std::string madeFolder_;
  platform::TFolder base_;  // options_.Base, for the worker's writes
  std::thread worker_;
};

// Builds a stored archive in memory (tests, and the packing of small files).
struct TArchiveEntry {
  std::string Name;
  std::string Data;
  int64_t ModifiedUnix = 0;
  bool Deflate = false;  // compressed rather than stored (tests)
};
std::string BuildStoredArchive(const std::vector<TArchiveEntry>& entries);
namespace ArchiveDetail {
// The same through libzip: entries to compress, 64-bit sizes, and the
// check that both write the same bytes.
std::string BuildWithLibzip(const std::vector<TArchiveEntry>& entries);
}  // namespace ArchiveDetail
