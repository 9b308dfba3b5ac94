// The status messages computers exchange through the master: their types,
// JSON members in wire order, and the factories that pick a class by type.
// The "ps_" family is handled here; the others call handlers the features
// set (until then they do nothing).
//
// Thread rules: a message's Update runs on the client receive thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/Msg.h"

class TPcMsgBase : public TMsgBase {
 public:
  std::string PcID;
  void DescribeJson(JsonProps& p) override { p.Add("PcID", PcID); }
};

class TPcOnlineMsgBase : public TPcMsgBase {
 public:
  std::string PcName, LanIp, LanPort, InternetIp, InternetPort;
  void DescribeJson(JsonProps& p) override {
    TPcMsgBase::DescribeJson(p);
    p.Add("PcName", PcName);
    p.Add("LanIp", LanIp);
    p.Add("LanPort", LanPort);
    p.Add("InternetIp", InternetIp);
    p.Add("InternetPort", InternetPort);
  }
  void FillFromThisPc();

 protected:
  void RegisterSender();  // AddItem, confirm-connect probe when needed
};

class TPcOnlineMsg : public TPcOnlineMsgBase {
 public:
  std::string getMsgType() override { return "ps_ol"; }
  void Update() override;
};

class TPcBackOnlineMsg : public TPcOnlineMsgBase {
 public:
  std::string getMsgType() override { return "ps_bol"; }
  void Update() override;
};

class TPcOfflineMsg : public TPcMsgBase {
 public:
  std::string getMsgType() override { return "ps_Ofl"; }
  void Update() override;
};

class TPcHeartBeatMsg : public TPcMsgBase {
 public:
  std::string getMsgType() override { return "ps_hb"; }
};

class TAdvancePcConnMsg : public TPcMsgBase {
 public:
  std::string ConnPcID, ConnPcName, LanIp, LanPort, InternetIp, InternetPort;
  std::string getMsgType() override { return "ap_"; }
  void DescribeJson(JsonProps& p) override {
    TPcMsgBase::DescribeJson(p);
    p.Add("ConnPcID", ConnPcID);
    p.Add("ConnPcName", ConnPcName);
    p.Add("LanIp", LanIp);
    p.Add("LanPort", LanPort);
    p.Add("InternetIp", InternetIp);
    p.Add("InternetPort", InternetPort);
  }
  void Update() override;
};

// ---- "sf_": sending and receiving
class TSfRootMsg : public TPcMsgBase {  // PcID, ReceiveRootPath
 public:
  std::string ReceiveRootPath;
  void DescribeJson(JsonProps& p) override {
    TPcMsgBase::DescribeJson(p);
    p.Add("ReceiveRootPath", ReceiveRootPath);
  }
};
class TSfRootSpaceMsg : public TSfRootMsg {  // + AvailableSpace
 public:
  int64_t AvailableSpace = 0;
  void DescribeJson(JsonProps& p) override {
    TSfRootMsg::DescribeJson(p);
    p.Add("AvailableSpace", AvailableSpace);
  }
};
class TSfItemMsg : public TSfRootMsg {  // + SourcePath
 public:
  std::string SourcePath;
  void DescribeJson(JsonProps& p) override {
    TSfRootMsg::DescribeJson(p);
    p.Add("SourcePath", SourcePath);
  }
};

// A message whose receive action belongs to a feature: Update calls the
// handler registered for its type, if any.
template <class Base>
class THandledMsg : public Base {
 public:
  explicit THandledMsg(std::string type) : type_(std::move(type)) {}
  std::string getMsgType() override { return type_; }
  void Update() override;

 private:
  std::string type_;
};

class TReceiveRootItemAddMsg : public THandledMsg<TSfRootSpaceMsg> {
 public:
  TReceiveRootItemAddMsg() : THandledMsg("sf_arri") {}
};
class TReceiveRootItemRemoveMsg : public THandledMsg<TSfRootMsg> {
 public:
  TReceiveRootItemRemoveMsg() : THandledMsg("sf_rrri") {}
};
class TReceiveRootItemSetAvailableSpaceMsg : public THandledMsg<TSfRootSpaceMsg> {
 public:
  TReceiveRootItemSetAvailableSpaceMsg() : THandledMsg("sf_rrias") {}
};
class TSendItemAddMsg : public THandledMsg<TSfItemMsg> {
 public:
  bool IsFile = false, IsZip = false;
  TSendItemAddMsg() : THandledMsg("sf_asi") {}
  void DescribeJson(JsonProps& p) override {
    TSfItemMsg::DescribeJson(p);
    p.Add("IsFile", IsFile);
    p.Add("IsZip", IsZip);
  }
};
#define DB_ITEM_MSG(Class, Type)                 \
  class Class : public THandledMsg<TSfItemMsg> { \
   public:                                       \
    Class() : THandledMsg(Type) {}               \
  };
DB_ITEM_MSG(TSendItemAddCompletedMsg, "sf_asic")
DB_ITEM_MSG(TSendItemRemoveMsg, "sf_rsi")
DB_ITEM_MSG(TSendItemRemoveCompletedMsg, "sf_rsic")
DB_ITEM_MSG(TSendItemWaitingMsg, "sf_wsi")
DB_ITEM_MSG(TSendItemWaitingCompletedMsg, "sf_wsic")
DB_ITEM_MSG(TReceiveItemRemoveMsg, "sf_rri")
#undef DB_ITEM_MSG
#define DB_PC_MSG(Class, Type)                   \
  class Class : public THandledMsg<TPcMsgBase> { \
   public:                                       \
    Class() : THandledMsg(Type) {}               \
  };
DB_PC_MSG(TSendItemBackConnMsg, "sf_bc")
DB_PC_MSG(TSendItemBackConnBusyMsg, "sf_bcc")
DB_PC_MSG(TSendItemBackConnErrorMsg, "sf_bcr")
DB_PC_MSG(TShareDownBackConnMsg, "sp_dbc")
DB_PC_MSG(TShareDownBackConnBusyMsg, "sp_dbcc")
DB_PC_MSG(TShareDownBackConnErrorMsg, "sp_dbcr")
#undef DB_PC_MSG

// ---- "sp_": sharing
class TSharePathMsg : public TPcMsgBase {
 public:
  std::string SharePath;
  void DescribeJson(JsonProps& p) override {
    TPcMsgBase::DescribeJson(p);
    p.Add("SharePath", SharePath);
  }
};
class TSharePathAddMsg : public THandledMsg<TSharePathMsg> {
 public:
  bool IsFile = false, IsNewShare = false;
  TSharePathAddMsg() : THandledMsg("sp_ai") {}
  void DescribeJson(JsonProps& p) override {
    TSharePathMsg::DescribeJson(p);
    p.Add("IsFile", IsFile);
    p.Add("IsNewShare", IsNewShare);
  }
};
class TSharePathRemoveMsg : public THandledMsg<TSharePathMsg> {
 public:
  TSharePathRemoveMsg() : THandledMsg("sp_ri") {}
};

// The features' receive actions by exact type; the message is passed as it arrived.
namespace PcMsgHandlers {
void Register(const std::string& msgType, std::function<void(TPcMsgBase&)> handler);
void Run(const std::string& msgType, TPcMsgBase& msg);
void Clear();
}  // namespace PcMsgHandlers

// The client-side factories in their order: "ps_", "sp_", "ap_", "sf_".
std::vector<std::unique_ptr<TMsgFactory>> MakeClientFactories();
