// This computer on the network: identity, addresses and ports, and the
// election keys. Persisted in the state document section "mpi".
//
// Thread rules: fields are written through MyPcInfoApi under PcInfoLock and
// read with Snapshot() from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "core/DateTime.h"

struct TPcInfo {
  std::string PcID;
  std::string PcName;
  std::string LanIp;
  std::string RealLanIp;
  std::string LanPort;
  std::string InternetIp;
  std::string InternetPort;
  TDateTime StartTime;
  int32_t RanNum = 0;
};

// The process's PcInfo; exists from create step 9 to the end of the run.
TPcInfo PcInfoSnapshot();
bool PcInfoExists();
// The stored port-mapping mark ("ipm"), read at start and never written; the
// usage report passes it on.
bool ReadIsPortMapMark();

namespace MyPcInfoApi {
// Start-up reading and the settings window: all five values, stored in "mpi".
void SetItem(const std::string& pcId, const std::string& pcName, const std::string& lanIp,
             const std::string& lanPort, const std::string& internetPort);
void SetLanIp(const std::string& lanIp);
void SetTempLanIp(const std::string& lanIp);
void SetLanPort(const std::string& lanPort);
void SetInternetPort(const std::string& internetPort);
void SetInternetIp(const std::string& internetIp);
// This run's start time in the precision it travels in: the election compares
// the own start time with others' as read from their text, so equal start
// times must be equal on both sides. DOVECOTEBRIDGE_TEST_START_TIME (a day
// number) fixes it for tests.
TDateTime NewStartTime();
// The election's random number (0..999999); DOVECOTEBRIDGE_TEST_RANDOM fixes it for tests.
int32_t NewRandomNumber();
}  // namespace MyPcInfoApi

// Hooks PcInfo into the lifecycle: made at create step 9, read from "mpi"
// (or given its first-start values) at step 11.
void RegisterPcInfoLifecycle();
// Reads "mpi"; with no "pi" there, computes, applies and stores the
// first-start values. Runs on the UI thread during start-up reading.
void ReadMyPcXml();
