// The best master candidate this computer has seen in the current run.
// Election rule: most clients, then earliest start, then highest random
// number; this computer's own record never counts as a candidate.
// Thread rules: any thread; MaxLock makes each operation atomic.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "core/DateTime.h"

struct TMasterInfoAddParams {
  std::string PcID;
  int32_t ClientCount = 0;
  TDateTime StartTime;
  int32_t RanNum = 0;
};

class TMasterInfo {
 public:
  // The own record: own PcID, 0 clients, own start time and random number.
  void ResetMasterPc(const TMasterInfoAddParams& own);
  void AddItem(const TMasterInfoAddParams& candidate);
  TMasterInfoAddParams Max();
  std::string MaxPcID();

 private:
  std::mutex MaxLock;
  std::string ownPcId_;
  TMasterInfoAddParams max_;
};

TMasterInfo& MasterInfo();
