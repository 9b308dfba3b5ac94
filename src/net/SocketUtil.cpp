#include "net/SocketUtil.h"

#include <strings.h>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>

#include "core/Msg.h"
#include "core/Utf8.h"

namespace MySocketUtil {

namespace {
std::atomic<size_t> gBudgetInUse{0};
constexpr size_t kGrowStep = 1 << 20;
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Holds a share of the budget for long texts being joined; the share follows
// the text's capacity, so what is counted is what is really held.
class TBudgetCharge {
 public:
  ~TBudgetCharge() { gBudgetInUse -= charged_; }
  bool Cover(size_t bytes) {
    if (bytes <= charged_) return true;
    size_t more = bytes - charged_;
    size_t now = gBudgetInUse.fetch_add(more) + more;
    if (now > kTextBudgetBytes) {
      gBudgetInUse -= more;
      return false;
    }
    charged_ = bytes;
    return true;
  }
  // Gives back what is charged beyond bytes.
  void Release(size_t bytes) {
    if (bytes >= charged_) return;
    gBudgetInUse -= charged_ - bytes;
    charged_ = bytes;
  }

 private:
  size_t charged_ = 0;
};

// Reads one line (without CR LF) that must be complete by the deadline; false
// on time-out, end of stream or a line over the bound (the socket is then shut down).
bool ReadLine(TTcpSocket& s, std::string& line, int64_t deadlineMs) {
  for (;;) {
    std::string_view buf = s.Buffered();
    size_t from = s.LineScanned > 0 ? s.LineScanned - 1 : 0;  // CR may end the scanned part
    auto pos = buf.find("\r\n", from);
    if (pos != std::string_view::npos) {
      if (pos > kMaxLineBytes) {
        s.Shutdown();
        return false;
      }
      line.assign(buf.substr(0, pos));
      s.Consume(pos + 2);
      s.LineScanned = 0;
      return true;
    }
    s.LineScanned = buf.size();
    if (buf.size() > kMaxLineBytes + 1) {
      s.Shutdown();  // a line without end: the peer is treated as lost
      return false;
    }
    int left = static_cast<int>(deadlineMs - NowMs());
    if (left <= 0) return false;
    int r = s.WaitSocket(std::min(left, 1000));
    if (r < 0) return false;
    if (r == 0) continue;
    if (s.Fill(kMaxLineBytes) <= 0) {
      s.Shutdown();
      return false;
    }
  }
}

// Waits for the start of data the way RevData does: 100 ms steps; a wait
// that ends early without data means the peer is gone. True when data is there.
bool WaitForData(TTcpSocket& s, int waitSeconds) {
  int64_t start = NowMs();
  while (NowMs() - start < static_cast<int64_t>(waitSeconds) * 1000) {
    if (!s.Buffered().empty()) return true;
    int r = s.WaitSocket(100);
    if (r < 0) return false;
    if (r == 0) continue;
    // Readable: either bytes or the end of the stream.
    if (s.Fill(kMaxLineBytes) <= 0) {
      s.Shutdown();
      return false;
    }
    return true;
  }
  return false;
}

// One framed string once data is there; the long form is joined. The whole
// text must arrive by the deadline, however slowly its pieces trickle in.
std::string ReadFramed(TTcpSocket& s, int64_t deadlineMs) {
  std::string line;
  if (!ReadLine(s, line, deadlineMs)) return "";
  if (line != kBigStart) return MyUtf8::Repair(line);
  std::string text;
  TBudgetCharge charge;
  for (;;) {
    std::string piece;
    if (!ReadLine(s, piece, deadlineMs)) return "";
    if (piece == kBigStop) return MyUtf8::Repair(text);
    size_t need = text.size() + piece.size();
    if (need > MaxTextBytes()) {
      s.Shutdown();
      return "";
    }
    if (need > text.capacity()) {
      // Grows in steps of 1 MiB, charged before the move: while it moves,
      // the old and the new buffer are both held.
      size_t grown = (need + kGrowStep - 1) / kGrowStep * kGrowStep;
      if (!charge.Cover(text.capacity() + grown)) {
        s.Shutdown();  // all connections together hold too much
        return "";
      }
      text.reserve(grown);
      charge.Release(text.capacity());
    }
    text += piece;
  }
}

// The deadline for a whole text once its first bytes are there.
int64_t TextDeadline(int waitSeconds) {
  int seconds = std::clamp(waitSeconds, 1, kMaxTextSeconds);
  return NowMs() + seconds * 1000LL;
}

template <class Int>
Int ParseInt(const std::string& text) {
  Int v{};
  const char* b = text.data();
  const char* e = b + text.size();
  auto [ptr, ec] = std::from_chars(b, e, v);
  return ec == std::errc() && ptr == e && b != e ? v : Int{};
}
}  // namespace

size_t MaxTextBytes() {
  return kMaxTextBytes;
}

size_t TextBudgetInUse() {
  return gBudgetInUse.load();
}

std::vector<std::string> FramePieces(const std::string& text) {
  if (text.size() <= 500) return {text};
  std::vector<std::string> pieces;
  size_t pos = 0;
  while (pos < text.size()) {
    // Up to 500 UTF-16 units, never cutting a character (or a pair) apart.
    size_t end = pos;
    size_t lastStart = pos;
    for (int units = 0; end < text.size();) {
      size_t len = MyUtf8::ValidSeqLen(text, end);
      int width = len == 4 ? 2 : 1;
      if (len == 0) len = 1;  // a stray byte counts as one unit
      if (units + width > 500) break;
      units += width;
      lastStart = end;
      end += len;
    }
    if (end - pos == 510) end = lastStart;  // no line of exactly 510 bytes
    pieces.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return pieces;
}

std::string FrameText(const std::string& text) {
  auto pieces = FramePieces(text);
  if (pieces.size() == 1 && text.size() <= 500) return text + "\r\n";
  std::string out = std::string(kBigStart) + "\r\n";
  for (const auto& p : pieces) out += p + "\r\n";
  return out + kBigStop + "\r\n";
}

long SendString(TTcpSocket& s, const std::string& text) {
  std::string framed = FrameText(text);
  if (!s.SendAll(framed)) return -1;
  if (framed.size() == text.size() + 2) return static_cast<long>(framed.size());
  // Long texts count their pieces only, not the start and stop marks.
  return static_cast<long>(framed.size() - std::strlen(kBigStart) - std::strlen(kBigStop) - 4);
}

std::string RevString(TTcpSocket& s) {
  return ReadFramed(s, TextDeadline(60));
}

bool SendData(TTcpSocket& s, const std::string& text) {
  return SendString(s, text) >= 0;
}
bool SendData(TTcpSocket& s, const char* text) {
  return SendData(s, std::string(text));
}
bool SendData(TTcpSocket& s, int32_t value) {
  return SendData(s, std::to_string(value));
}
bool SendData(TTcpSocket& s, int64_t value) {
  return SendData(s, std::to_string(value));
}
bool SendData(TTcpSocket& s, bool value) {
  return SendData(s, std::string(value ? "-1" : "0"));
}

std::string RevData(TTcpSocket& s, int waitSeconds) {
  if (!WaitForData(s, waitSeconds)) return "";
  return ReadFramed(s, TextDeadline(waitSeconds));
}

int32_t ToInt(const std::string& text) {
  return ParseInt<int32_t>(text);
}
int64_t ToInt64(const std::string& text) {
  return ParseInt<int64_t>(text);
}

bool ToBool(const std::string& text, bool fallback) {
  int64_t v = 0;
  const char* b = text.data();
  auto [ptr, ec] = std::from_chars(b, b + text.size(), v);
  if (ec == std::errc() && ptr == b + text.size() && !text.empty()) return v != 0;
  if (::strcasecmp(text.c_str(), "true") == 0) return true;
  if (::strcasecmp(text.c_str(), "false") == 0) return false;
  return fallback;
}

int32_t RevIntData(TTcpSocket& s) {
  return ToInt(RevData(s));
}
int64_t RevInt64Data(TTcpSocket& s) {
  return ToInt64(RevData(s));
}
bool RevBoolData(TTcpSocket& s) {
  return ToBool(RevData(s));
}

long RevBuf(TTcpSocket& s, char* buf, size_t size, int waitSeconds) {
  int64_t start = NowMs();
  while (NowMs() - start < static_cast<int64_t>(waitSeconds) * 1000) {
    int r = s.WaitReadable(100);
    if (r < 0) return -1;
    if (r == 0) continue;
    long n = s.RecvSome(buf, size);
    if (n <= 0) {
      s.Shutdown();
      return -1;
    }
    return n;
  }
  return -1;
}

bool SendJsonStr(TTcpSocket& s, const std::string& msgType, const std::string& value) {
  return SendData(s, MsgUtil::getMsg(msgType, value));
}
bool SendJsonStr(TTcpSocket& s, const std::string& msgType, const char* value) {
  return SendJsonStr(s, msgType, std::string(value));
}
bool SendJsonStr(TTcpSocket& s, const std::string& msgType, int32_t value) {
  return SendJsonStr(s, msgType, std::to_string(value));
}
bool SendJsonStr(TTcpSocket& s, const std::string& msgType, int64_t value) {
  return SendJsonStr(s, msgType, std::to_string(value));
}
bool SendJsonStr(TTcpSocket& s, const std::string& msgType, bool value) {
  return SendJsonStr(s, msgType, std::string(value ? "-1" : "0"));
}

std::string RevJsonStr(TTcpSocket& s, int waitSeconds) {
  return MsgUtil::getMsgStr(RevData(s, waitSeconds));
}
int32_t RevJsonInt(TTcpSocket& s) {
  return ToInt(RevJsonStr(s));
}
int64_t RevJsonInt64(TTcpSocket& s) {
  return ToInt64(RevJsonStr(s));
}
bool RevJsonBool(TTcpSocket& s) {
  return ToBool(RevJsonStr(s));
}

}  // namespace MySocketUtil
