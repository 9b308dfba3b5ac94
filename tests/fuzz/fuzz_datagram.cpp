// Fuzz target: a LAN broadcast datagram as it arrives (UTF-16LE bytes, any
// length, odd ones too) read into the announcement it claims to be.
#include "core/Identity.h"
#include "core/Msg.h"
#include "core/Utf8.h"
#include "net/LanBroadcast.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string text = MyEncrypt::Utf8FromUtf16LE(bytes);
  if (!MyUtf8::IsValid(text)) __builtin_trap();
  MsgUtil::getMsgType(text);
  TLanBroadcastMsg msg;
  msg.SetMsgStr(MsgUtil::getMsgStr(text));
  return 0;
}
