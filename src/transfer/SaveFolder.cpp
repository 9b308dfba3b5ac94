/*
 * Tests whether a folder can be written by making a probe file, and picks a save name not yet used
 * by adding a counter in parentheses.
 */
#include "transfer/SaveFolder.h"

#include <filesystem>

#include "platform/File.h"
#include "platform/Platform.h"

namespace fs = std::filesystem;

bool FolderIsWritable(const std::string& folder) {
  std::string test = (fs::path(folder) / "Milkwagon_TestModify.tmp").string();
  // When the probe file already exists it is only removed, and the result is whether that removal
  // succeeded.
  if (platform::FileExists(test)) return platform::RemoveFile(test);
  platform::TFile f;
  if (!f.Open(test, platform::TFile::TMode::CreateOrWrite)) return false;
  f.Close();
  return platform::RemoveFile(test);
}

std::string UniqueSavePath(const std::string& folder, const std::string& name, bool isFile,
                           const std::set<std::string>& reserved) {
  fs::path base = fs::path(folder) / name;
  auto taken = [&](const fs::path& p) {
    if (reserved.count(p.string())) return true;
    std::error_code ec;
    // For a file, only an existing non-folder blocks the name; for a folder, only an existing
    // folder does.
    return isFile ? fs::exists(p, ec) && !fs::is_directory(p, ec) : fs::is_directory(p, ec);
  };
  if (!taken(base)) return base.string();
  std::string stem = name, ext;
  if (isFile) {
    auto dot = name.find_last_of('.');
    // The extension is split only at a dot past the first character: "a.txt" gives "a(1).txt",
    // while ".profile" gives ".profile(1)".
    if (dot != std::string::npos && dot > 0) {
      stem = name.substr(0, dot);
      ext = name.substr(dot);
    }
  }
  for (int n = 1;; ++n) {
    fs::path candidate = fs::path(folder) / (stem + "(" + std::to_string(n) + ")" + ext);
    if (!taken(candidate)) return candidate.string();
  }
}
