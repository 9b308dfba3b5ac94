// Listing a shared folder one level deep and searching below it by name, on
// the owner (or on this computer's own local shares), without windows: the
// results of each request collect in a session the windows or the control
// client read as they arrive.
//
// Thread rules: any thread. The jobs run on the explorer and search queues'
// workers; sessions are locked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"

struct TExplorerResultParams {
  std::string FilePath;
  bool IsFile = false;
  int64_t FileSize = -1;
  TDateTime FileTime;
};

namespace ShareResultSessions {
inline constexpr size_t kMaxSessions = 16;
inline constexpr size_t kMaxResults = 200000;
// Status of an ended session: empty, "Owner Busy", "Cannot Connect to Owner",
// "NotExit" (the path is not shared) or "Offline".
struct TRead {
  std::vector<TExplorerResultParams> Results;
  bool Done = false, Known = false;
  std::string Status;
};
TRead Read(int id, size_t from);
void Close(int id);
}  // namespace ShareResultSessions

namespace ShareExplorerUserApi {
// Each returns the session the results go to.
int ReadLocal(const std::string& folder, bool isFile);
int ReadNetwork(const std::string& folder, const std::string& ownerId, bool isFile);
}  // namespace ShareExplorerUserApi

namespace ShareSearchUserApi {
// The text the user typed becomes the mask "*text*" ("*" stays "*").
std::string SearchMask(const std::string& text);
int AddNetworkItem(const std::string& sharePath, const std::string& ownerId,
                   const std::string& searchName);
// The user's stop of a running search.
void StopSearch();
}  // namespace ShareSearchUserApi

// The queues' runners for listings and searches.
void RegisterShareExplorerRunners();
