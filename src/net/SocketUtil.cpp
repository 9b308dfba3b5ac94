#include "net/SocketUtil.h"

#include <strings.h>
#include <atomic>
#include <charconv>
#include <chrono>

#include "core/Msg.h"

namespace MySocketUtil {

namespace {
std::atomic<size_t> gMaxTextBytes{64u << 20};
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Length in bytes of the UTF-8 sequence that starts with c.
size_t SeqLen(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c >> 5) == 0x6) return 2;
  if ((c >> 4) == 0xE) return 3;
  if ((c >> 3) == 0x1E) return 4;
  return 1;  // a stray byte counts as one character
}

// Reads one line (without CR LF) that must be complete by the deadline; false
// on time-out, end of stream or a line over the bound (the socket is then closed).
bool ReadLine(TTcpSocket& s, std::string& line, int64_t deadlineMs) {
  for (;;) {
    auto pos = s.ReadBuffer.find("\r\n");
    if (pos != std::string::npos) {
      line = s.ReadBuffer.substr(0, pos);
      s.ReadBuffer.erase(0, pos + 2);
      return true;
    }
    if (s.ReadBuffer.size() > MaxTextBytes()) {
      s.Close();  // a line without end: the peer is treated as lost
      return false;
    }
    int left = static_cast<int>(deadlineMs - NowMs());
    if (left <= 0) return false;
    if (s.WaitSocket(left) <= 0) return false;
    char buf[65536];
    long n = s.RecvRaw(buf, sizeof buf);
    if (n <= 0) {
      s.Close();
      return false;
    }
    s.ReadBuffer.append(buf, static_cast<size_t>(n));
  }
}

// Waits for the start of data the way RevData does: 100 ms steps; a wait
// that ends early without data means the peer is gone. True when data is there.
bool WaitForData(TTcpSocket& s, int waitSeconds) {
  int64_t start = NowMs();
  while (NowMs() - start < static_cast<int64_t>(waitSeconds) * 1000) {
    if (!s.ReadBuffer.empty()) return true;
    int r = s.WaitSocket(100);
    if (r < 0) return false;
    if (r == 0) continue;
    // Readable: either bytes or the end of the stream.
    char buf[65536];
    long n = s.RecvRaw(buf, sizeof buf);
    if (n <= 0) {
      s.Close();
      return false;
    }
    s.ReadBuffer.append(buf, static_cast<size_t>(n));
    return true;
  }
  return false;
}

// One framed string once data is there; the long form is joined.
std::string ReadFramed(TTcpSocket& s, int64_t deadlineMs) {
  std::string line;
  if (!ReadLine(s, line, deadlineMs)) return "";
  if (line != kBigStart) return line;
  std::string text;
  for (;;) {
    if (!WaitForData(s, 60)) return "";
    std::string piece;
    if (!ReadLine(s, piece, NowMs() + 60000)) return "";
    if (piece == kBigStop) return text;
    if (text.size() + piece.size() > MaxTextBytes()) {
      s.Close();
      return "";
    }
    text += piece;
  }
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
  return gMaxTextBytes.load();
}
void SetMaxTextBytesForTests(size_t bytes) {
  gMaxTextBytes = bytes;
}

std::vector<std::string> FramePieces(const std::string& text) {
  if (text.size() <= 500) return {text};
  std::vector<std::string> pieces;
  size_t pos = 0;
  while (pos < text.size()) {
    // Up to 500 characters, never cutting a character apart.
    size_t end = pos;
    size_t lastStart = pos;
    for (int chars = 0; chars < 500 && end < text.size(); ++chars) {
      lastStart = end;
      end = std::min(text.size(), end + SeqLen(static_cast<unsigned char>(text[end])));
    }
    if (end - pos == 510) end = lastStart;  // no line of exactly 510 bytes
    pieces.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return pieces;
}

long SendString(TTcpSocket& s, const std::string& text) {
  auto pieces = FramePieces(text);
  if (pieces.size() == 1 && text.size() <= 500) {
    return s.SendAll(text + "\r\n") ? static_cast<long>(text.size() + 2) : -1;
  }
  if (!s.SendAll(std::string(kBigStart) + "\r\n")) return -1;
  long sum = 0;
  for (const auto& p : pieces) {
    if (!s.SendAll(p + "\r\n")) return -1;
    sum += static_cast<long>(p.size() + 2);
  }
  if (!s.SendAll(std::string(kBigStop) + "\r\n")) return -1;
  return sum;
}

std::string RevString(TTcpSocket& s) {
  return ReadFramed(s, NowMs() + 60000);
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
  return ReadFramed(s, NowMs() + std::max(waitSeconds, 1) * 1000LL);
}

int32_t ToInt(const std::string& text) {
  return ParseInt<int32_t>(text);
}
int64_t ToInt64(const std::string& text) {
  return ParseInt<int64_t>(text);
}

bool ToBool(const std::string& text) {
  int64_t v = 0;
  const char* b = text.data();
  auto [ptr, ec] = std::from_chars(b, b + text.size(), v);
  if (ec == std::errc() && ptr == b + text.size() && !text.empty()) return v != 0;
  if (::strcasecmp(text.c_str(), "true") == 0) return true;
  return false;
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
      s.Close();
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
