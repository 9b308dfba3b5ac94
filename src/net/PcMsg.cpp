/*
 * Receives the status messages that other computers send through the master. MakeClientFactories
 * builds one factory per type prefix, and a factory picks the class whose getMsgType equals the
 * incoming type; that object's Update then runs. The "ps_" and "ap_" classes act here: they add
 * the sender to the network registry, queue connection probes and reply. The sharing and sending
 * classes pass themselves to the handler a feature registered for their exact type, and do nothing
 * without one.
 */
#include "net/PcMsg.h"

#include <map>
#include <mutex>

#include "net/Client.h"
#include "net/MasterSend.h"
#include "net/NetPcInfo.h"
#include "net/PcInfo.h"
#include "net/Server.h"

namespace PcMsgHandlers {
namespace {
std::mutex gMutex;
std::map<std::string, std::function<void(TPcMsgBase&)>>& Table() {
  static std::map<std::string, std::function<void(TPcMsgBase&)>> t;
  return t;
}
}  // namespace
void Register(const std::string& msgType, std::function<void(TPcMsgBase&)> handler) {
  std::lock_guard g(gMutex);
  Table()[msgType] = std::move(handler);
}
// The handler is copied under the lock and called after the lock is released, so a handler may
// call Register or Clear without deadlocking on the non-recursive mutex; an unknown type does
// nothing.
void Run(const std::string& msgType, TPcMsgBase& msg) {
  std::function<void(TPcMsgBase&)> handler;
  {
    std::lock_guard g(gMutex);
    auto it = Table().find(msgType);
    if (it != Table().end()) handler = it->second;
  }
  if (handler) handler(msg);
}
void Clear() {
  std::lock_guard g(gMutex);
  Table().clear();
}
}  // namespace PcMsgHandlers

template <class Base>
void THandledMsg<Base>::Update() {
  PcMsgHandlers::Run(type_, *this);
}

void TPcOnlineMsgBase::FillFromThisPc() {
  TPcInfo pc = PcInfoSnapshot();
  PcID = pc.PcID;
  PcName = pc.PcName;
  LanIp = pc.LanIp;
  LanPort = pc.LanPort;
  InternetIp = pc.InternetIp;
  InternetPort = pc.InternetPort;
}

// A message without a PcID is ignored. A sender that is not yet connected gets a confirm-connect
// probe to the addresses it announced.
void TPcOnlineMsgBase::RegisterSender() {
  if (PcID.empty()) return;
  NetworkPcApi::AddItem(PcID, PcName);
  if (!MyNetPcInfoReadUtil::ReadIsConnect(PcID))
    QueueProbe<TMasterSendConfirmConnectInfo>(PcID, LanIp, LanPort, InternetIp, InternetPort);
}

// Answers an online announcement with this computer's own details. TPcBackOnlineMsg does not
// answer in turn, so the exchange stays one round. The reply is skipped while no client exists.
void TPcOnlineMsg::Update() {
  RegisterSender();
  if (PcID.empty()) return;
  auto reply = std::make_unique<TPcBackOnlineMsg>();
  reply->FillFromThisPc();
  if (auto* c = MyClient.load()) c->SendMsgToPc(PcID, std::move(reply));
  NetworkPcApi::PcOnline(PcID);
}

void TPcBackOnlineMsg::Update() {
  RegisterSender();
  if (!PcID.empty()) NetworkPcApi::PcOnline(PcID);
}

void TPcOfflineMsg::Update() {
  NetworkPcApi::PcOffline(PcID);
}

void TAdvancePcConnMsg::Update() {
  if (ConnPcID.empty()) return;
  NetworkPcApi::AddItem(ConnPcID, ConnPcName);
  QueueProbe<TMasterSendInternetPingInfo>(ConnPcID, LanIp, LanPort, InternetIp, InternetPort);
}

namespace {
// Each Try builds one object of the next listed class and keeps it if its type equals MsgType. The
// fold runs in list order, the first match wins and the remaining Try calls return at once; no
// match returns null.
template <class... Classes>
class TTableFactory : public TMsgFactory {
 public:
  using TMsgFactory::TMsgFactory;
  std::unique_ptr<TMsgBase> get() override {
    std::unique_ptr<TMsgBase> found;
    (Try<Classes>(found), ...);
    return found;
  }

 private:
  template <class C>
  void Try(std::unique_ptr<TMsgBase>& found) {
    if (found) return;
    auto candidate = std::make_unique<C>();
    if (candidate->getMsgType() == MsgType) found = std::move(candidate);
  }
};
}  // namespace

std::vector<std::unique_ptr<TMsgFactory>> MakeClientFactories() {
  std::vector<std::unique_ptr<TMsgFactory>> list;
  list.push_back(
      std::make_unique<
          TTableFactory<TPcOnlineMsg, TPcBackOnlineMsg, TPcOfflineMsg, TPcHeartBeatMsg>>("ps_"));
  list.push_back(
      std::make_unique<TTableFactory<TSharePathAddMsg, TSharePathRemoveMsg, TShareDownBackConnMsg,
                                     TShareDownBackConnBusyMsg, TShareDownBackConnErrorMsg>>(
          "sp_"));
  list.push_back(std::make_unique<TTableFactory<TAdvancePcConnMsg>>("ap_"));
  list.push_back(
      std::make_unique<
          TTableFactory<TReceiveRootItemAddMsg, TReceiveRootItemRemoveMsg,
                        TReceiveRootItemSetAvailableSpaceMsg, TSendItemAddMsg,
                        TSendItemAddCompletedMsg, TSendItemRemoveMsg, TSendItemRemoveCompletedMsg,
                        TSendItemWaitingMsg, TSendItemWaitingCompletedMsg, TReceiveItemRemoveMsg,
                        TSendItemBackConnMsg, TSendItemBackConnBusyMsg, TSendItemBackConnErrorMsg>>(
          "sf_"));
  return list;
}
