// The four timer actions that start network items again by themselves:
// busy destinations ("SendBusy"), lost connections and hand-overs still
// pending with an online computer ("SendLostConn"), items
// that did not finish ("SendIncompleted", idle while sending is paused), and
// scheduled items that are due ("AutoSend").
//
// Thread rules: the timer thread; each start goes through the polite start.
#pragma once

namespace MyAutoSendApi {
void CheckBusySend();
void CheckLostConnectSend();
void CheckIncompletedSend();
void CheckAutoSend();
}  // namespace MyAutoSendApi

// Registers the actions; DB_SEND_RETRY_SECONDS, when set, gives all four
// timers that interval (tests).
void RegisterAutoSendLifecycle();
