/*
 * Registers the PC info, registry and election parts first, then adds the lifecycle steps that own
 * the broadcast receiver, the listener and the search-master handler. The Network create step
 * makes them and starts the receiver, the StartNetwork step starts the handler's run, each stop
 * slot stops its own object, and the Network free step deletes them.
 */
#include "net/Network.h"

#include "core/App.h"
#include "net/LanBroadcast.h"
#include "net/Listener.h"
#include "net/NetPcInfo.h"
#include "net/NetworkMode.h"
#include "net/PcInfo.h"
#include "net/SearchMaster.h"

void RegisterNetworkLifecycle() {
  RegisterPcInfoLifecycle();
  RegisterNetPcLifecycle();
  RegisterElectionLifecycle();
  TAppLifecycle::OnCreate(TCreateStep::Network, [] {
    auto* receiver = new TMasterReceiveBroadcastThread();
    receiver->Start();
    MyBroadcastReceiver = receiver;
    MyListener = new TMyListener();
    MySearchMasterHandler = new TMySearchMasterHandler();
    // The handler is loaded when the hook runs, so the hook does nothing once the global is null.
    NetworkHooks::RestartNetwork = [] {
      if (auto* h = MySearchMasterHandler.load()) h->RestartNetwork();
    };
  });
  TAppLifecycle::OnCreate(TCreateStep::StartNetwork, [] {
    if (auto* h = MySearchMasterHandler.load()) h->StartRun();
  });
  TAppLifecycle::OnStop(TStopSlot::SearchMaster, [] {
    if (auto* h = MySearchMasterHandler.load()) h->StopRun();
  });
  TAppLifecycle::OnStop(TStopSlot::Listener, [] {
    if (auto* l = MyListener.load()) {
      l->StopListen();
      l->StopRun();
    }
  });
  TAppLifecycle::OnStop(TStopSlot::MasterReceive, [] {
    if (auto* r = MyBroadcastReceiver.load()) r->Stop();
  });
  TAppLifecycle::OnFree(TFreeStep::Network, [] {
    NetworkHooks::RestartNetwork = nullptr;
    // exchange leaves each global null before its object is deleted, so later loads in the hooks
    // above find nothing to call.
    delete MySearchMasterHandler.exchange(nullptr);
    delete MyListener.exchange(nullptr);
    delete MyBroadcastReceiver.exchange(nullptr);
  });
}
