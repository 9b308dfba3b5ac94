// Message objects between computers, their envelope and factories, and the
// "<Split>" text lists. Pure data and functions: any thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/ChangeQueue.h"
#include "core/Json.h"

// The envelope: exactly MsgType then MsgStr, the payload nested as a string.
class TMsgInfo : public TJsonObject {
 public:
  std::string MsgType;
  std::string MsgStr;
  void DescribeJson(JsonProps& props) override {
    props.Add("MsgType", MsgType);
    props.Add("MsgStr", MsgStr);
  }
};

// Base of every message. A subclass declares its payload in DescribeJson,
// returns its constant type from getMsgType and acts on receipt in Update.
class TMsgBase : public TChangeInfo, public TJsonObject {
 public:
  virtual std::string getMsgType() { return ""; }
  std::string getMsgStr() { return JsonUtil::getJsonStr(*this); }
  std::string getMsg();
  void SetMsgStr(const std::string& text) { JsonUtil::SetJsobStr(*this, text); }
};

// Chooses the message class for a type. CheckType is a substring test: the
// factory's type anywhere inside the message type, not only as a prefix.
class TMsgFactory {
 public:
  explicit TMsgFactory(std::string factoryType) : FactoryType(std::move(factoryType)) {}
  virtual ~TMsgFactory() = default;
  void SetMsg(const std::string& msgType) { MsgType = msgType; }
  bool CheckType() const { return MsgType.find(FactoryType) != std::string::npos; }
  // A new message of the stored type, or nullptr when the type is not one of its own.
  virtual std::unique_ptr<TMsgBase> get() = 0;

  const std::string FactoryType;
  std::string MsgType;
};

// Dispatches one envelope through an ordered factory list: the first factory
// whose type matches takes it, even when it then knows no class for it; the
// message's Update runs on the calling thread. True when a message ran.
bool DispatchMsg(const std::vector<TMsgFactory*>& factories, const std::string& envelope);

namespace MsgUtil {
std::string getMsg(const std::string& msgType, const std::string& msgStr);
std::string getMsgType(const std::string& envelope);
std::string getMsgStr(const std::string& envelope);
std::string AddMsg(const std::string& list, const std::string& msg);
std::vector<std::string> getMsgList(const std::string& list);
std::string AddLevelTwoMsg(const std::string& list, const std::string& msg);
std::vector<std::string> getLevelTwoMsgList(const std::string& list);
}  // namespace MsgUtil

namespace MySplitStr {
// The pieces between separators, in order, empty pieces dropped.
std::vector<std::string> getList(const std::string& text, const std::string& separator);
// Every piece, empty ones too: n separators give n + 1 pieces.
std::vector<std::string> SplitAll(const std::string& text, const std::string& separator);
}  // namespace MySplitStr
