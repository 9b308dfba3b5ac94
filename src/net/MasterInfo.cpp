/*
 * Keeps the best master candidate under MaxLock. ResetMasterPc seeds it with this computer's
 * record at zero clients, and AddItem replaces it only with a foreign record that ranks higher.
 */
#include "net/MasterInfo.h"

void TMasterInfo::ResetMasterPc(const TMasterInfoAddParams& own) {
  std::lock_guard g(MaxLock);
  ownPcId_ = own.PcID;
  max_ = own;
  max_.ClientCount = 0;
}

void TMasterInfo::AddItem(const TMasterInfoAddParams& c) {
  std::lock_guard g(MaxLock);
  if (c.PcID == ownPcId_) return;
  // For example, against a current best of 2 clients, a 2-client candidate with an earlier start
  // wins; a tie on all three keeps the current one.
  bool better = c.ClientCount > max_.ClientCount ||
                (c.ClientCount == max_.ClientCount && c.StartTime.Value < max_.StartTime.Value) ||
                (c.ClientCount == max_.ClientCount && c.StartTime.Value == max_.StartTime.Value &&
                 c.RanNum > max_.RanNum);
  if (better) max_ = c;
}

TMasterInfoAddParams TMasterInfo::Max() {
  std::lock_guard g(MaxLock);
  return max_;
}

std::string TMasterInfo::MaxPcID() {
  return Max().PcID;
}

TMasterInfo& MasterInfo() {
  static TMasterInfo info;
  return info;
}
