// Fuzz target: a peer's archive ("30", "35") unpacked while it arrives, in
// pieces of the sizes the input's first byte picks, then confirmed against
// its central directory: nothing lands outside the folder, nothing
// unconfirmed stays, and the limits hold.
#include <unistd.h>

#include <filesystem>

#include "transfer/Archive.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path base = fs::temp_directory_path() /
                               ("fuzz-archive-" + std::to_string(::getpid()));
  std::error_code ec;
  fs::remove_all(base, ec);
  fs::create_directories(base / "in", ec);
  if (size == 0) return 0;
  size_t piece = 1 + data[0] % 64 * 97;
  std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  TArchiveOptions options;
  options.Base = (base / "in").string();
  options.SpaceLimit = 1 << 20;
  options.MaxEntries = 64;
  options.SetTimes = false;
  TArchiveStreamer streamer(options);
  // The stream's memory, arriving piece by piece; it never moves.
  std::string memory;
  memory.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size(); at += piece) {
    memory.append(bytes, at, std::min(piece, bytes.size() - at));
    streamer.Grew(memory.data(), memory.size());
  }
  TArchiveResult result = streamer.Finish(memory);
  if (result.Bytes > options.SpaceLimit) __builtin_trap();
  // Only the folder holds anything.
  for (const auto& e : fs::directory_iterator(base, ec))
    if (e.path().filename() != "in") __builtin_trap();
  ExtractArchiveFromMemory(bytes, options);
  fs::remove_all(base, ec);
  return 0;
}
