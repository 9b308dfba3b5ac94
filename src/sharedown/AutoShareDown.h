// Downloads restarted without the user: owners that answered busy (300 s),
// connections that broke (60 s) and items that simply have not finished
// (300 s, idle while downloads are paused); and the download objects' place
// in the program's lifecycle.
#pragma once

namespace MyAutoShareDownApi {
void CheckShareDownBusy();
void CheckShareDownLostConn();
void CheckShareDownIncompleted();
}  // namespace MyAutoShareDownApi

// Registers the model, the queues, the connections, the timer actions and the
// start-up read. DB_SHAREDOWN_RETRY_SECONDS, when set, gives the three retry
// timers that interval (tests).
void RegisterShareDownLifecycle();
