// The registry of known computers and the network settings. Every change is
// one operation: the data set under its lock, then a state-document change,
// then a view change. Online and offline events reach the features in the
// order sending, receiving, sharing, share download.
//
// Thread rules: any thread; the data sets' DataLock is held only for the data
// step, never across network I/O or while waiting for the UI.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/DataInfo.h"

struct TNetPcInfo {
  std::string PcID;
  std::string PcName;
  std::string Ip, Port;
  bool IsLanConn = false;
  bool IsConnect = false;
  bool CanConnectTo = true;
  bool CanConnectFrom = true;
  bool IsActivate = false;
  bool IsOnline = false;
  bool IsServer = false;
  uint64_t AddedSeq = 0;  // order of arrival, for eviction and the stored order
};

class TMyNetPcInfo : public TMyDataInfo {
 public:
  std::map<std::string, TNetPcInfo> NetPcInfoHash;  // by PcID
  friend class TNetPcAccess;
};

// Locks the registry for its lifetime.
class TNetPcAccess : public TDataAccess<TMyNetPcInfo> {
 public:
  TNetPcAccess();
  std::map<std::string, TNetPcInfo>& Hash() { return Data.NetPcInfoHash; }
  TNetPcInfo* Find(const std::string& pcId);
};

struct TNetworkGroupInfo {
  std::string GroupName, Password;
};
struct TNetworkPcConnInfo {
  std::string Domain, Port;
};

class TMyNetworkConnInfo : public TMyDataInfo {
 public:
  std::vector<TNetworkGroupInfo> NetworkGroupList;
  std::vector<TNetworkPcConnInfo> NetworkPcConnList;
  std::string SelectType = "Local";
  std::string SelectValue1, SelectValue2;
  friend class TNetworkConnAccess;
};

class TNetworkConnAccess : public TDataAccess<TMyNetworkConnInfo> {
 public:
  TNetworkConnAccess();
  TMyNetworkConnInfo& Info() { return Data; }
};

// Whether the registry exists (create step 9 to destroy step 2).
bool NetPcRegistryExists();

namespace NetworkPcApi {
// Bounds on what announcements can add: computers in all, and computers that
// never answered. When full, the oldest offline computer that never answered
// makes room; false when none can (the computer is not added).
inline constexpr size_t kMaxComputers = 1024;
inline constexpr size_t kMaxUnanswered = 256;
bool AddItem(const std::string& pcId, const std::string& pcName);
// The next number of the order of arrival (AddedSeq).
uint64_t NextAddedSeq();
size_t ItemCount();
void SetSocketInfo(const std::string& pcId, const std::string& ip, bool isLanConn,
                   const std::string& port);
void BeServer(const std::string& pcId);
void PcOnline(const std::string& pcId);
void PcOffline(const std::string& pcId);
void SetCanConnectTo(const std::string& pcId, bool value);
void SetCanConnectFrom(const std::string& pcId, bool value);
void RestartNetwork();
// The reset at the start of every network run.
void ResetNetwork();
}  // namespace NetworkPcApi

namespace MyNetPcInfoReadUtil {
std::vector<std::string> ReadActivatePcList();
bool ReadIsKnown(const std::string& pcId);      // in the registry
std::string ReadName(const std::string& pcId);  // the ID itself when unknown
std::string ReadIp(const std::string& pcId);
std::string ReadPort(const std::string& pcId);
bool ReadIsOnline(const std::string& pcId);
bool ReadIsConnect(const std::string& pcId);
bool ReadIsCanConnectTo(const std::string& pcId);
bool ReadIsCanConnectFrom(const std::string& pcId);
bool ReadIsLanPc(const std::string& pcId);
int ReadOnlineCount();
std::string ReadPcNameByIp(const std::string& ip);
bool ReadDesIsOnline(const std::string& desItemId);
std::string ReadDesItemShow(const std::string& desItemId);
std::vector<TNetPcInfo> ReadAll();  // a copy, for the status display and the control client
}  // namespace MyNetPcInfoReadUtil

// Network settings: groups, directly addressed computers and the mode.
namespace NetworkConnApi {
void AddGroup(const std::string& name, const std::string& password);
void RemoveGroup(const std::string& name);
void SetPassword(const std::string& name, const std::string& password);
void AddConnToPc(const std::string& domain, const std::string& port);
void RemoveConnToPc(const std::string& domain, const std::string& port);
void SetMode(const std::string& type, const std::string& value1, const std::string& value2,
             bool store = true);
struct TMode {
  std::string Type, Value1, Value2;
};
TMode ReadMode();
}  // namespace NetworkConnApi

namespace NetworkGroupInfoReadUtil {
bool ReadIsExist(const std::string& name);
std::string ReadPassword(const std::string& name);
}  // namespace NetworkGroupInfoReadUtil

namespace NetworkConnToPcInfoReadUtil {
bool ReadIsExist(const std::string& domain, const std::string& port);
}

// The features' online and offline handlers, called in this order.
enum class TPcEventFeature { Sending = 0, Receiving = 1, Sharing = 2, ShareDown = 3 };
namespace PcEvents {
void Subscribe(TPcEventFeature feature, std::function<void(const std::string&)> online,
               std::function<void(const std::string&)> offline);
void Clear();  // tests
}  // namespace PcEvents

// What the registry asks of the network run loop (filled when it exists).
namespace NetworkHooks {
inline std::function<void()> RestartNetwork;
// Runs after each client heartbeat (the receive folders' free space goes with it).
inline std::function<void()> OnClientHeartBeat;
// Runs when a network run drops its connections (running receptions stop).
inline std::function<void()> OnNetworkRestart;
// Runs each time the client role has connected to the master.
inline std::function<void()> OnClientConnected;
}  // namespace NetworkHooks

// Hooks the registry and the network settings into the lifecycle.
void RegisterNetPcLifecycle();
// Start-up readers of "mnpi" and "mnci".
void ReadNetPcXml();
void ReadNetworkModeXml();
