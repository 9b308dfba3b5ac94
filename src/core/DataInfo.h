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
