// What receiving and local sending ask of a folder things are saved into.
//
// Thread rules: any thread; both look at the disk.
#pragma once

#include <string>

// The writability test: a probe file is made and removed again.
bool FolderIsWritable(const std::string& folder);
// "name(1).ext" / "folder(1)": the first name under folder not taken yet.
std::string UniqueSavePath(const std::string& folder, const std::string& name, bool isFile);
