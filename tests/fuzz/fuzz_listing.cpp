// Fuzz target: a folder listing as a peer sends it ("0", "1", "31" replies,
// the deep listings of a send's receiver): whatever it says, the reading
// keeps its bounds.
#include "transfer/Listing.h"

namespace {
void Check(const TScanFolderHash& folders, int depth) {
  if (depth > ListingText::kMaxDepth + 1) __builtin_trap();
  for (const auto& [name, folder] : folders) {
    if (!folder) __builtin_trap();
    Check(folder->ScanFolderHash, depth + 1);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TScanFileHash files;
  TScanFolderHash folders;
  ListingText::Parse(text, files, folders);
  // Sizes are the peer's word, checked where they are used (a download
  // counts a negative one as 0).
  Check(folders, 0);
  return 0;
}
