/*
 * Implements the field-message wrappers, the block-compression helpers, the heartbeat sender, the
 * shared speed meter and the file-time setter that FileStream.h declares. Field reads loop past
 * heartbeats, so callers only ever see real values or an empty string. Compressibility is judged
 * from a small deflate probe: ChooseLevel and EncodeAhead both rely on SampleRatio. EncodeAhead
 * produces the same 4-byte-length-plus-zlib layout that TBlockCodec decodes. TRefreshSpeedInfo
 * keeps one one-second window under its mutex, and every caller adds bytes to it.
 */
#include "transfer/FileStream.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/AppData.h"
#include "core/Msg.h"
#include "core/TimeUtil.h"
#include "platform/Platform.h"
#include "transfer/Scan.h"
#include "transfer/StreamInternal.h"
#include "transfer/Wire.h"

using namespace StreamDetail;

namespace FieldMsg {
bool Send(TTcpSocket& s, const std::string& key, const std::string& value) {
  return MySocketUtil::SendJsonStr(s, key, value);
}
bool Send(TTcpSocket& s, const std::string& key, int64_t value) {
  return MySocketUtil::SendJsonStr(s, key, value);
}
bool SendBool(TTcpSocket& s, const std::string& key, bool value) {
  return MySocketUtil::SendJsonStr(s, key, value);
}
std::string Frame(const std::string& key, const std::string& value) {
  return MySocketUtil::FrameText(MsgUtil::getMsg(key, value));
}
// An empty read (timeout or loss) returns "" at once; only heartbeat values make it read again.
std::string Rev(TTcpSocket& s, int waitSeconds) {
  for (;;) {
    std::string text = MySocketUtil::RevData(s, waitSeconds);
    if (text.empty()) return "";
    std::string value = MsgUtil::getMsgStr(text);
    if (value != FileReq::kHeartBeat) return value;
  }
}
// A line without "MsgType" is taken as plain text, so heartbeats in either form are skipped.
std::string RevAny(TTcpSocket& s, int waitSeconds) {
  for (;;) {
    std::string line = MySocketUtil::RevData(s, waitSeconds);
    std::string value = line.find("MsgType") != std::string::npos ? MsgUtil::getMsgStr(line) : line;
    if (value != FileReq::kHeartBeat) return value;
  }
}
}  // namespace FieldMsg

namespace SendFileUtil {

bool IsCompressedExtension(const std::string& path) {
  std::string ext = LowerExtension(path);
  return ext == "zip" || ext == "7z" || ext == "rar";
}

// Samples under 1 KiB return 0.5, which counts as compressible. A zero result from the compressor
// means the output did not fit, and that reads as ratio 1.0.
double SampleRatio(const char* data, size_t size) {
  // 16 KiB tell compressible from not as well as more would, and the sample
  // is taken on the way of every block: between files of a folder the link
  // waits for it.
  size_t sample = std::min<size_t>(size, 16 * 1024);
  if (sample < 1024) return 0.5;
  thread_local std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> probe(
      libdeflate_alloc_compressor(1), libdeflate_free_compressor);
  thread_local std::vector<char> out(128 * 1024);
  size_t n = libdeflate_zlib_compress(probe.get(), data, sample, out.data(), out.size());
  return n == 0 ? 1.0 : static_cast<double>(n) / static_cast<double>(sample);
}

// For example, a 16384-byte sample that deflates to 16000 gives a ratio of about 0.977, so the
// block is stored.
int ChooseLevel(const char* data, size_t size) {
  // Already compressed data gains nothing: store it, which costs a copy.
  return SampleRatio(data, size) > 0.97 ? 0 : 1;
}

// On success, out holds the 4-byte raw length followed by the zlib stream. The block is refused
// unless that total is smaller than the stored form of the same block.
bool EncodeAhead(const char* raw, size_t size, TEncodedBlock& out) {
  out = {};
  if (size == 0 || size > static_cast<size_t>(kBlockSize) || ChooseLevel(raw, size) == 0)
    return false;
  // Nothing kept between calls (connection threads call this too): the
  // room for the worst case is only reserved, and just what the compressor
  // writes of it is ever touched.
  std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
      libdeflate_alloc_compressor(1), libdeflate_free_compressor);
  if (!compressor) return false;
  size_t bound = 4 + libdeflate_zlib_compress_bound(compressor.get(), size);
  std::unique_ptr<char[]> room(new char[bound]);
  size_t n = libdeflate_zlib_compress(compressor.get(), raw, size, room.get() + 4, bound - 4);
  // What barely shrinks goes as any stored block does.
  if (n == 0 || 4 + n >= TBlockCodec::StoredBufSize(size)) return false;
  TBlockCodec::PutLength(room.get(), size);
  out.Buffer.assign(room.get(), room.get() + 4 + n);
  out.RawSize = static_cast<int64_t>(size);
  return true;
}

std::string CompressStream(const std::string& raw) {
  TBlockCodec codec;
  std::vector<char> out;
  size_t n = codec.Encode(raw.data(), raw.size(), out);
  return std::string(out.data(), n);
}

bool DecompressStream(const std::string& buffer, std::string& raw) {
  TBlockCodec codec;
  std::vector<char> out;
  size_t len = 0;
  if (!codec.Decode(buffer.data(), buffer.size(), out, len)) return false;
  raw.assign(out.data(), len);
  return true;
}

}  // namespace SendFileUtil

namespace HeartBeatReceiver {
// Whole seconds are compared: 10999 ms gives 10 and sends nothing, while 11000 ms gives 11 and
// sends.
void CheckSend(TTcpSocket& s, Clock::time_point& last) {
  if (MsSince(last) / 1000 > 10) {
    last = Clock::now();
    FieldMsg::Send(s, "FileReq", std::string(FileReq::kHeartBeat));
  }
}
std::string CheckReceive(TTcpSocket& s) {
  return FieldMsg::Rev(s);
}
}  // namespace HeartBeatReceiver

TRefreshSpeedInfo::TRefreshSpeedInfo() : SpeedTime(Clock::now()) {}

// When the limit is reached inside the window, the mutex is released while sleeping to the
// window's end, so other threads keep counting. The rate is then bytes over the elapsed time:
// 3,000,000 bytes over 1500 ms give 2,000,000 bytes/s. The floor of 1 ms avoids division by zero.
bool TRefreshSpeedInfo::AddCompleted(int64_t n) {
  std::unique_lock g(SpeedLock);
  Speed += n;
  bool due = MsSince(SpeedTime) >= 1000;
  if (!due && IsLimited && Speed >= LimitSpeed) {
    auto wake = SpeedTime + std::chrono::seconds(1);
    g.unlock();
    std::this_thread::sleep_until(wake);
    g.lock();
    due = true;
  }
  if (!due) return false;
  int64_t ms = std::max<int64_t>(1, MsSince(SpeedTime));
  lastSpeed_ = Speed * 1000 / ms;
  Speed = 0;
  SpeedTime = Clock::now();
  return true;
}

void TRefreshSpeedInfo::SetLimitInfo(bool isLimited, int64_t limitSpeed) {
  std::lock_guard g(SpeedLock);
  IsLimited = isLimited;
  LimitSpeed = limitSpeed;
}

int64_t TRefreshSpeedInfo::LastSpeed() {
  std::lock_guard g(SpeedLock);
  return lastSpeed_;
}

// Returns 0, never a negative value, once the window has used up the limit.
int64_t TRefreshSpeedInfo::LimitLeft() {
  std::lock_guard g(SpeedLock);
  return IsLimited ? std::max<int64_t>(0, LimitSpeed - Speed) : -1;
}

// TDateTime counts days, and 25569 is the Unix epoch's day number on that scale. For example, a
// Value of 25570.5 becomes 129600 seconds.
bool SetFileTime(const std::string& path, TDateTime time) {
  double secs = (time.Value - 25569.0) * 86400.0;
  return platform::SetModifiedTime(path, std::llround(secs));
}
