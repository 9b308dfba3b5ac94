// Framed strings, plain values and JSON envelopes on a TCP connection.
//
// A text goes out as one line ending in CR LF when its UTF-8 form has at most
// 500 bytes; a longer one between a start and a stop marker line, in pieces
// of at most 500 characters (a piece that would be exactly 510 bytes is one
// character shorter). Reads never raise: an empty result means time-out or
// lost connection. One received text is bounded (kMaxTextBytes); a peer that
// sends more is treated as lost.
// Thread rules: one thread per socket at a time.
#pragma once

#include <cstdint>
#include <string>

#include "core/DateTime.h"
#include "platform/Socket.h"

using TTcpSocket = platform::TTcpSocket;

namespace MySocketUtil {
inline constexpr const char* kBigStart = "</Dovecotebridge_Big_Mark_RevStr_Start>";
inline constexpr const char* kBigStop = "</Dovecotebridge_Big_Mark_RevStr_Stop>";
// The most one received text may hold (a few tens of MiB covers the largest listings).
size_t MaxTextBytes();
void SetMaxTextBytesForTests(size_t bytes);

// The pieces a text is sent as (one piece: the short form). Exposed for tests.
std::vector<std::string> FramePieces(const std::string& text);

long SendString(TTcpSocket& s, const std::string& text);  // bytes written, -1 on error
std::string RevString(TTcpSocket& s);                     // waits up to 60 s
bool SendData(TTcpSocket& s, const std::string& text);
bool SendData(TTcpSocket& s, const char* text);
bool SendData(TTcpSocket& s, int32_t value);
bool SendData(TTcpSocket& s, int64_t value);
bool SendData(TTcpSocket& s, bool value);  // "-1" / "0"
std::string RevData(TTcpSocket& s, int waitSeconds = 60);
int32_t RevIntData(TTcpSocket& s);
int64_t RevInt64Data(TTcpSocket& s);
bool RevBoolData(TTcpSocket& s);
// One read of 1..size bytes, or -1 when nothing came within 60 s or the peer closed.
long RevBuf(TTcpSocket& s, char* buf, size_t size, int waitSeconds = 60);
bool SendJsonStr(TTcpSocket& s, const std::string& msgType, const std::string& value);
bool SendJsonStr(TTcpSocket& s, const std::string& msgType, const char* value);
bool SendJsonStr(TTcpSocket& s, const std::string& msgType, int32_t value);
bool SendJsonStr(TTcpSocket& s, const std::string& msgType, int64_t value);
bool SendJsonStr(TTcpSocket& s, const std::string& msgType, bool value);
std::string RevJsonStr(TTcpSocket& s, int waitSeconds = 60);
int32_t RevJsonInt(TTcpSocket& s);
int64_t RevJsonInt64(TTcpSocket& s);
bool RevJsonBool(TTcpSocket& s);

// The plain-value reading rules.
int32_t ToInt(const std::string& text);
int64_t ToInt64(const std::string& text);
bool ToBool(const std::string& text);
}  // namespace MySocketUtil
