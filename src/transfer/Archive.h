// Extraction of the zip archives peers send (packed small files, zipped
// items). Every entry name goes through the path mapper: an entry that would
// land outside its folder is skipped and logged, never written. What an
// entry writes is capped at the size the archive declares for it, and the
// whole extraction at the space the caller allows.
//
// Thread rules: pure apart from the files it writes; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct TArchiveResult {
  bool Opened = false;
  int Extracted = 0;  // files written
  int Skipped = 0;    // entries refused or failed
  int64_t Bytes = 0;  // what the files written hold
};

struct TArchiveOptions {
  std::string Base;                      // entries land beneath this folder
  int64_t SpaceLimit = INT64_MAX;        // bytes the extraction may write in all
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

// Builds a stored archive in memory (tests, and the packing of small files).
struct TArchiveEntry {
  std::string Name;
  std::string Data;
  int64_t ModifiedUnix = 0;
  bool Deflate = false;  // compressed rather than stored (tests)
};
std::string BuildStoredArchive(const std::vector<TArchiveEntry>& entries);
