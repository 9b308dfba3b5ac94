// How the user and the rest of the program drive sending: adding and
// removing destinations and items, starting (politely, when the worker is
// busy), stopping, the speed limit, and the "sf_" answers of receiving
// computers. What a job reports and the views show is in send/SendReport.h.
//
// Thread rules: any thread. Each operation changes the model under its lock,
// queues its state-file change and sends its message outside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "send/SendInfo.h"
#include "send/SendReport.h"

namespace SendRootItemUserApi {
bool AddLocalItem(const std::string& folder);  // false when it exists
bool RemoveLocalItem(const std::string& folder);
bool RemoveNetworkItem(const std::string& id);
}  // namespace SendRootItemUserApi

namespace SendItemUserApi {
// False when the destination is missing or already has that source.
bool AddNetworkItem(const std::string& root, const std::string& source, int32_t scheduleType = 0,
                    int32_t v1 = 0, int32_t v2 = 0);
bool AddLocalItem(const std::string& root, const std::string& source);
void SetIncludeFilterList(const std::string& root, const std::string& source,
                          const TFileFilterList& list);
void SetExcludeFilterList(const std::string& root, const std::string& source,
                          const TFileFilterList& list);
void SetSchedule(const std::string& root, const std::string& source, int32_t type, int32_t v1,
                 int32_t v2);
void SendSelectLocalItem(const std::string& root, const std::string& source);
void SendSelectNetworkItem(const std::string& root, const std::string& source);
// Through "sf_wsi" while the worker is busy, at once when it is idle.
void WaitingSendSelectNetworkItem(const std::string& root, const std::string& source);
// Any item of either kind, as its destination's kind says.
void SendSelectItem(const std::string& root, const std::string& source);
// A network item: removed at once when completed or cancelled, otherwise
// hidden and removed when the receiver answers "sf_rsic".
void StopNetworkItem(const std::string& root, const std::string& source);
void RemoveNetworkItem(const std::string& root, const std::string& source);
void RemoveLocalItem(const std::string& root, const std::string& source);
// Every completed or receiver-cancelled item goes.
void ClearCompleted();
// "开始": every item of every online network destination, as when its computer came online.
void StartAll();
// "停止": the running send ends and no other starts until StartAll.
void StopAll();
// What the tool bar and the control client show of the worker.
struct TSendRunState {
  bool IsSending = false;  // a job runs or waits
  bool IsPaused = false;   // stopped by the user
};
TSendRunState ReadRunState();
}  // namespace SendItemUserApi

namespace SendFileSpeedApi {
void SetLimit(bool isLimit, int32_t limitType, int32_t limitValue);
}

// Start-up: every uncompleted local item is started.
void StartLocalItemsAtStartup();
// A computer came online: pending additions and removals are sent again,
// uncompleted items are queued politely.
void SendItemsOnline(const std::string& pcId);
// Pending additions and removals only: a message lost on its way (the
// computer came online while the relay was not ready) is sent again.
void ResendPendingHandOvers(const std::string& pcId);
// The computers of the network destinations that are online, each once.
std::vector<std::string> OnlineDestinationPcs();
// The "sf_" answers of receiving computers and the PC events of sending.
void RegisterSendControlHandlers();
