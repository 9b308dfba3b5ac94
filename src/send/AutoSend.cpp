/*
 * Timer actions that start network send items again on their own. Each check walks the network
 * destinations, can skip those whose computer is offline, and passes each picked source to
 * WaitingSendSelectNetworkItem. The actions are registered at the Sending step. The timers are
 * added at the StartTimers step, so they fire only after their actions exist.
 */
#include "send/AutoSend.h"

#include <string>
#include <vector>

#include <cstdlib>

#include "core/App.h"
#include "core/Timer.h"
#include "net/NetPcInfo.h"
#include "platform/Platform.h"
#include "send/SendControl.h"
#include "send/SendHandler.h"
#include "send/SendInfo.h"

namespace {
template <class Pick>
void StartEach(bool onlineOnly, Pick pick, bool clearBusy = false) {
  for (const auto& root : SendRootItemInfoReadUtil::ReadNetworkDesList()) {
    if (onlineOnly && !MyNetPcInfoReadUtil::ReadIsOnline(SplitNetworkRootId(root).PcID)) continue;
    for (const auto& source : pick(root)) {
      if (clearBusy) SendItemAppApi::SetIsDesBusy(root, source, false);
      SendItemUserApi::WaitingSendSelectNetworkItem(root, source);
    }
  }
}
constexpr const char* kRetryTimers[] = {"SendBusy", "SendLostConn", "SendIncompleted", "AutoSend"};
}  // namespace

namespace MyAutoSendApi {
void CheckBusySend() {
  // Busy destinations are retried even when their computer is offline, because the online filter
  // is off here.
  StartEach(false, SendRootItemInfoReadUtil::ReadDesBusyList, true);
}
void CheckLostConnectSend() {
  StartEach(true, SendRootItemInfoReadUtil::ReadLostConnList);
  // Hand-overs still pending with an online computer are asked again.
  for (const auto& pc : OnlineDestinationPcs()) ResendPendingHandOvers(pc);
}
void CheckIncompletedSend() {
  // While the user has sending stopped, unfinished items are left alone; StartAll clears the
  // pause.
  if (TMyFileSendHandler::SendingPaused) return;
  StartEach(true, SendRootItemInfoReadUtil::ReadIncompletedList);
}
void CheckAutoSend() {
  // A lambda adapts the read to the pick signature StartEach calls with one root.
  StartEach(true, [](const std::string& root) {
    return SendRootItemInfoReadUtil::ReadOnTimeSendList(root);
  });
}
}  // namespace MyAutoSendApi

void RegisterAutoSendLifecycle() {
  TAppLifecycle::OnCreate(TCreateStep::Sending, [] {
    // The "sf_" answers and the PC events, once the worker exists.
    RegisterSendControlHandlers();
    TimerActions::Register("SendBusy", MyAutoSendApi::CheckBusySend);
    TimerActions::Register("SendLostConn", MyAutoSendApi::CheckLostConnectSend);
    TimerActions::Register("SendIncompleted", MyAutoSendApi::CheckIncompletedSend);
    TimerActions::Register("AutoSend", MyAutoSendApi::CheckAutoSend);
  });
  TAppLifecycle::OnCreate(TCreateStep::StartTimers, [] {
    auto* timers = MyTimerHandler.load();
    // Without a timer handler, neither the heartbeat timer nor the retry timers are added.
    if (!timers) return;
    timers->AddTimer("SendFileConnHeart", 20);
    // atoi gives 0 for an unset or non-numeric value, so the return below keeps the default
    // intervals.
    int seconds = std::atoi(platform::EnvValue("DB_SEND_RETRY_SECONDS").c_str());
    if (seconds <= 0) return;
    for (const char* name : kRetryTimers) {
      // The existing timer of that name is removed before the new one is added, so the test
      // interval replaces it rather than adding a second.
      timers->RemoveTimer(name);
      timers->AddTimer(name, seconds);
    }
  });
}
