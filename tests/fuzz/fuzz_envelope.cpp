// Fuzz target: the JSON envelopes of the status messages a computer relays
// ("MsgType" and "MsgStr", lists of them, lists of lists) and the message
// fields read from them.
#include "core/Msg.h"
#include "net/LanBroadcast.h"
#include "net/PcMsg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  MsgUtil::getMsgType(text);
  std::string payload = MsgUtil::getMsgStr(text);
  for (const auto& m : MsgUtil::getMsgList(text)) MsgUtil::getMsgStr(m);
  for (const auto& m : MsgUtil::getLevelTwoMsgList(text)) MsgUtil::getMsgType(m);
  TLanBroadcastMsg lan;
  lan.SetMsgStr(payload);
  lan.SetMsgStr(text);
  TPcOnlineMsg online;
  online.SetMsgStr(payload);
  return 0;
}
