// Locked data-set base. Every feature keeps its model in one TMyDataInfo
// subclass; all reads and writes of the model happen inside DataLock.
//
// Thread rules: any thread. DataLock is re-entrant. Take at most one data
// set's lock at a time; a producer may queue changes while holding it.
#pragma once

#include <mutex>

class TMyDataInfo {
 public:
  virtual ~TMyDataInfo() = default;
  void EnterData() { DataLock.lock(); }
  void LeaveData() { DataLock.unlock(); }

 protected:
  std::recursive_mutex DataLock;
};

// Access-handle base: holds the data set's lock for exactly its own lifetime.
// Create, use and free it within one operation.
template <class DataSet>
class TDataAccess {
 public:
  explicit TDataAccess(DataSet& data) : Data(data) { Data.EnterData(); }
  ~TDataAccess() { Data.LeaveData(); }
  TDataAccess(const TDataAccess&) = delete;
  TDataAccess& operator=(const TDataAccess&) = delete;

 protected:
  DataSet& Data;
};

// The completed and incompleted logs of sends and downloads, one rule each.
namespace ItemLogs {
// Newest first; the oldest entries go so that at most cap stay.
template <class List, class Entry>
void AddNewest(List& list, Entry entry, size_t cap) {
  while (!list.empty() && list.size() >= cap) list.pop_back();
  list.insert(list.begin(), std::move(entry));
}
// In order of arrival; past cap nothing more is kept (a peer may name
// millions of failing paths).
template <class List, class Entry>
bool AddWithinCap(List& list, Entry entry, size_t cap) {
  if (list.size() >= cap) return false;
  list.push_back(std::move(entry));
  return true;
}
}  // namespace ItemLogs
