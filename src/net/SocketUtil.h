// Framed strings, plain values and JSON envelopes on a TCP connection.
//
// A text goes out as one line ending in CR LF when its UTF-8 form has at most
// 500 bytes; a longer one between a start and a stop marker line, in pieces
// of at most 500 UTF-16 units (a piece that would be exactly 510 bytes is one
// character shorter). Reads never raise: an empty result means time-out or
// lost connection. What a peer sends is bounded in length and time (below); a
// peer that goes past a bound is treated as lost. Received texts are repaired
// to valid UTF-8.
// Thread rules: one thread per socket at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "platform/Socket.h"

using TTcpSocket = platform::TTcpSocket;

namespace MySocketUtil {
inline constexpr const char* kBigStart = "</Dovecotebridge_Big_Mark_RevStr_Start>";
inline constexpr const char* kBigStop = "</Dovecotebridge_Big_Mark_RevStr_Stop>";
// Bounds on what a peer can make this side hold. A line (the short form, or
// one piece of the long form) is at most 510 bytes by the rule; anything much
// longer is not a peer of this protocol. A whole text is at most what the
// largest legitimate one needs (a deep listing of 5000 entries stays under
// 4 MiB), and all long texts being joined at once share one budget.
inline constexpr size_t kMaxLineBytes = 16 << 10;
inline constexpr size_t kMaxTextBytes = 8 << 20;
inline constexpr size_t kTextBudgetBytes = 32 << 20;
// A text that has started must be complete within its wait, and never
// later than this.
inline constexpr int kMaxTextSeconds = 120;
size_t MaxTextBytes();
size_t TextBudgetInUse();  // bytes held by long texts being joined now

// The pieces a text is sent as (one piece: the short form). Exposed for tests.
std::vector<std::string> FramePieces(const std::string& text);

// The bytes SendString writes for a text, for callers that send several at once.
std::string FrameText(const std::string& text);
long SendString(TTcpSocket& s, const std::string& text);  // bytes written, -1 on error
std::string RevString(TTcpSocket& s);                     // waits up to 60 s
bool SendData(TTcpSocket& s, const std::string& text);
bool SendData(TTcpSocket& s, const char* text);
bool SendData(TTcpSocket& s, int32_t value);
bool SendData(TTcpSocket& s, int64_t value);
bool SendData(TTcpSocket& s, bool value);  // "-1" / "0"
std::string RevData(TTcpSocket& s, int waitSeconds = 60);
// One wait for a request of several reads: each read gets what is left of
// it, so a silent peer is dropped after the request's time, not after
// that time for every field.
class TRequestDeadline {
 public:
  explicit TRequestDeadline(int seconds)
      : end_(std::chrono::steady_clock::now() + std::chrono::seconds(seconds)) {}
  // Whole seconds left, rounded up; 0 once it has passed.
  int LeftSeconds() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    end_ - std::chrono::steady_clock::now())
                    .count();
    return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
  }

 private:
  std::chrono::steady_clock::time_point end_;
};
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
// "true"/"false" in any case or a whole integer (non-zero is true); anything
// else is unreadable and gives the fallback.
bool ToBool(const std::string& text, bool fallback = false);
}  // namespace MySocketUtil
