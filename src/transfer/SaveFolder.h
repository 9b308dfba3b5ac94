// What receiving and local sending ask of a folder things are saved into.
//
// Thread rules: any thread; both look at the disk.
#pragma once

#include <set>
#include <string>

// The writability test: a probe file is made and removed again.
bool FolderIsWritable(const std::string& folder);
// "name(1).ext" / "folder(1)": the first name under folder not taken yet,
// on the disk or by another item of the same folder (reserved: their save
// paths). An item's folder exists only after its first exchange, so the disk
// alone would hand one name to two items, which then delete each other's files.
std::string UniqueSavePath(const std::string& folder, const std::string& name, bool isFile,
                           const std::set<std::string>& reserved = {});
