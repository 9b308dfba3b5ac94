#include "transfer/FileStream.h"

#include <cerrno>

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {
using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

std::string LowerExtension(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Reads exactly size raw bytes into out (each wait at most 60 s).
bool RevExact(TTcpSocket& s, char* out, int64_t size) {
  while (size > 0) {
    long n = MySocketUtil::RevBuf(s, out, static_cast<size_t>(size));
    if (n <= 0) return false;
    out += n;
    size -= n;
  }
  return true;
}

bool EnsureParent(const std::string& path) {
  auto parent = std::filesystem::path(path).parent_path();
  return parent.empty() || platform::EnsureFolder(parent.string());
}
}  // namespace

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
std::string Rev(TTcpSocket& s, int waitSeconds) {
  for (;;) {
    std::string text = MySocketUtil::RevData(s, waitSeconds);
    if (text.empty()) return "";
    std::string value = MsgUtil::getMsgStr(text);
    if (value != "<33>") return value;
  }
}
std::string RevAny(TTcpSocket& s, int waitSeconds) {
  for (;;) {
    std::string line = MySocketUtil::RevData(s, waitSeconds);
    std::string value = line.find("MsgType") != std::string::npos ? MsgUtil::getMsgStr(line) : line;
    if (value != "<33>") return value;
  }
}
}  // namespace FieldMsg

// Encodes and decodes block buffers: a 4-byte little-endian raw length, then
// one zlib stream. libdeflate writes the same zlib format several times
// faster than zlib; data that barely shrinks goes into stored blocks, laid
// out so that the file's bytes can be read straight into their places.
class TBlockCodec {
 public:
  TBlockCodec()
      : compressor_(libdeflate_alloc_compressor(1)),
        decompressor_(libdeflate_alloc_decompressor()) {}
  ~TBlockCodec() {
    libdeflate_free_compressor(compressor_);
    libdeflate_free_decompressor(decompressor_);
  }
  TBlockCodec(const TBlockCodec&) = delete;
  TBlockCodec& operator=(const TBlockCodec&) = delete;

  static constexpr size_t kStoredMax = 65535;  // bytes in one stored deflate block

  // The buffer's length for size raw bytes in stored blocks.
  static size_t StoredBufSize(size_t size) {
    size_t blocks = std::max<size_t>(1, (size + kStoredMax - 1) / kStoredMax);
    return 4 + 2 + 5 * blocks + size + 4;
  }

  // Writes the length, the zlib header and the stored-block headers of a
  // buffer for size raw bytes; gaps receive where the raw bytes go.
  static void LayStored(size_t size, char* out, std::vector<platform::TBufferSpan>& gaps) {
    gaps.clear();
    PutLength(out, size);
    char* p = out + 4;
    *p++ = 0x78;
    *p++ = 0x01;
    size_t done = 0;
    do {
      size_t n = std::min(kStoredMax, size - done);
      bool last = done + n == size;
      *p++ = last ? 1 : 0;
      *p++ = static_cast<char>(n & 0xFF);
      *p++ = static_cast<char>(n >> 8);
      *p++ = static_cast<char>(~n & 0xFF);
      *p++ = static_cast<char>((~n >> 8) & 0xFF);
      if (n > 0) gaps.push_back({p, n});
      p += n;
      done += n;
    } while (done < size);
  }

  // Ends a laid-out buffer whose gaps hold the raw bytes: the checksum.
  static void SealStored(const std::vector<platform::TBufferSpan>& gaps, char* end) {
    uint32_t adler = 1;
    for (const auto& g : gaps) adler = libdeflate_adler32(adler, g.Data, g.Size);
    for (int i = 3; i >= 0; --i) *end++ = static_cast<char>((adler >> (8 * i)) & 0xFF);
  }

  // Fills out (grown as needed, never shrunk); the buffer's length.
  size_t Encode(const char* raw, size_t size, std::vector<char>& out, bool compress = true) {
    size_t bound =
        std::max(StoredBufSize(size), 4 + libdeflate_zlib_compress_bound(compressor_, size));
    if (out.size() < bound) out.resize(bound);
    if (compress && SendFileUtil::ChooseLevel(raw, size) > 0) {
      PutLength(out.data(), size);
      size_t n = libdeflate_zlib_compress(compressor_, raw, size, out.data() + 4, bound - 4);
      if (n > 0) return 4 + n;
    }
    std::vector<platform::TBufferSpan> gaps;
    LayStored(size, out.data(), gaps);
    size_t at = 0;
    for (const auto& g : gaps) {
      std::memcpy(g.Data, raw + at, g.Size);
      at += g.Size;
    }
    size_t length = StoredBufSize(size);
    SealStored(gaps, out.data() + length - 4);
    return length;
  }

  // A zlib header for a deflate stream without a preset dictionary.
  static bool ValidHeader(unsigned cmf, unsigned flg) {
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0 && !(flg & 0x20);
  }

  static uint64_t ReadLength(const char* buf) {
    uint32_t len = 0;
    for (int i = 0; i < 4; ++i)
      len |= static_cast<uint32_t>(static_cast<unsigned char>(buf[i])) << (8 * i);
    return len;
  }

  // Any valid zlib stream of the announced length, with nothing after it;
  // false otherwise.
  bool Decode(const char* buf, size_t size, std::vector<char>& out, size_t& rawLen) {
    if (size < 4) return false;
    uint64_t len = ReadLength(buf);
    if (len > static_cast<uint64_t>(kBlockSize) * 2) return false;
    if (out.size() < len) out.resize(len);
    size_t actual = 0, used = 0;
    if (libdeflate_zlib_decompress_ex(decompressor_, buf + 4, size - 4, out.data(), len, &used,
                                      &actual) != LIBDEFLATE_SUCCESS)
      return false;
    rawLen = actual;
    return actual == len && used == size - 4;
  }

 private:
  static void PutLength(char* out, size_t size) {
    auto len = static_cast<uint32_t>(size);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((len >> (8 * i)) & 0xFF);
  }
  libdeflate_compressor* compressor_;
  libdeflate_decompressor* decompressor_;
};

namespace SendFileUtil {

bool IsCompressedExtension(const std::string& path) {
  std::string ext = LowerExtension(path);
  return ext == "zip" || ext == "7z" || ext == "rar";
}

double SampleRatio(const char* data, size_t size) {
  size_t sample = std::min<size_t>(size, 64 * 1024);
  if (sample < 1024) return 0.5;
  thread_local std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> probe(
      libdeflate_alloc_compressor(1), libdeflate_free_compressor);
  thread_local std::vector<char> out(128 * 1024);
  size_t n = libdeflate_zlib_compress(probe.get(), data, sample, out.data(), out.size());
  return n == 0 ? 1.0 : static_cast<double>(n) / static_cast<double>(sample);
}

int ChooseLevel(const char* data, size_t size) {
  // Already compressed data gains nothing: store it, which costs a copy.
  return SampleRatio(data, size) > 0.97 ? 0 : 1;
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
void CheckSend(TTcpSocket& s, Clock::time_point& last) {
  if (MsSince(last) / 1000 > 10) {
    last = Clock::now();
    FieldMsg::Send(s, "FileReq", std::string("<33>"));
  }
}
std::string CheckReceive(TTcpSocket& s) {
  return FieldMsg::Rev(s);
}
}  // namespace HeartBeatReceiver

TRefreshSpeedInfo::TRefreshSpeedInfo() : SpeedTime(Clock::now()) {}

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

int64_t TRefreshSpeedInfo::LimitLeft() {
  std::lock_guard g(SpeedLock);
  return IsLimited ? std::max<int64_t>(0, LimitSpeed - Speed) : -1;
}

bool SetFileTime(const std::string& path, TDateTime time) {
  double secs = (time.Value - 25569.0) * 86400.0;
  return platform::SetModifiedTime(path, std::llround(secs));
}

// ---- watch thread
TWatchRevThread::TWatchRevThread(TTcpSocket& socket)
    : TDebugThread("TWatchRevThread"), TcpSocket(socket) {}

TWatchRevThread::~TWatchRevThread() {
  Terminate();
  {
    std::lock_guard g(m_);
    c_.notify_all();
  }
  StopAndWait();
}

void TWatchRevThread::ResumeBlock() {
  IsRevStop = IsRevLostConn = IsRevCompleted = false;
  std::lock_guard g(m_);
  reading_ = true;
  c_.notify_all();
}

bool TWatchRevThread::WaitBlockDone(int maxSeconds) {
  std::unique_lock g(m_);
  return c_.wait_for(g, std::chrono::seconds(maxSeconds), [this] { return !reading_; });
}

void TWatchRevThread::Execute() {
  while (!Terminated()) {
    {
      std::unique_lock g(m_);
      c_.wait(g, [this] { return reading_ || Terminated(); });
      if (Terminated()) return;
    }
    for (;;) {
      std::string v = FieldMsg::Rev(TcpSocket);
      if (v == "Speed") {
        RevSpeed = MySocketUtil::ToInt64(FieldMsg::Rev(TcpSocket));
        SpeedSeen = true;
      } else if (v == "LimitSpace") {
        RevLimitSpace = MySocketUtil::ToInt64(FieldMsg::Rev(TcpSocket));
      } else if (v == "Stop") {
        IsRevStop = true;
      } else if (v == "Completed") {
        IsRevCompleted = true;
        break;
      } else {
        IsRevLostConn = true;
        break;
      }
    }
    std::lock_guard g(m_);
    reading_ = false;
    c_.notify_all();
  }
}

// ---- read-ahead
// Works one block ahead of the sending thread on a long-lived thread of its
// own, at a priority that gives way to the sender. A block the helper has not
// started when it is needed is made by the sending thread itself, so a
// helper starved under load never holds the transfer up.
template <class T>
class TReadAhead {
 public:
  using TMake = std::function<T(int64_t, T)>;
  explicit TReadAhead(TMake make) : make_(std::move(make)), thread_([this] { Run(); }) {}
  ~TReadAhead() {
    {
      std::lock_guard g(m_);
      stop_ = true;
      c_.notify_all();
    }
    thread_.join();
  }
  TReadAhead(const TReadAhead&) = delete;
  TReadAhead& operator=(const TReadAhead&) = delete;

  void Post(int64_t pos, T slot) {
    std::lock_guard g(m_);
    pos_ = pos;
    slot_ = std::move(slot);
    state_ = TState::Pending;
    c_.notify_all();
  }

  // The posted block (an empty one when nothing was posted); waiting calls
  // tick every 100 ms.
  T Take(const std::function<void()>& tick) {
    std::unique_lock g(m_);
    if (state_ == TState::Idle) return T{};
    if (state_ == TState::Pending) {
      state_ = TState::Idle;
      T slot = std::move(slot_);
      int64_t pos = pos_;
      g.unlock();
      return make_(pos, std::move(slot));
    }
    while (!c_.wait_for(g, std::chrono::milliseconds(100),
                        [this] { return state_ == TState::Done; })) {
      g.unlock();
      tick();
      g.lock();
    }
    state_ = TState::Idle;
    return std::move(slot_);
  }

 private:
  enum class TState { Idle, Pending, Working, Done };
  void Run() {
    platform::LowerThreadPriority();
    std::unique_lock g(m_);
    for (;;) {
      c_.wait(g, [this] { return stop_ || state_ == TState::Pending; });
      if (stop_) return;
      state_ = TState::Working;
      T slot = std::move(slot_);
      int64_t pos = pos_;
      g.unlock();
      slot = make_(pos, std::move(slot));
      g.lock();
      slot_ = std::move(slot);
      state_ = TState::Done;
      c_.notify_all();
    }
  }
  TMake make_;
  std::mutex m_;
  std::condition_variable c_;
  TState state_ = TState::Idle;
  bool stop_ = false;
  int64_t pos_ = 0;
  T slot_{};
  std::thread thread_;  // last: starts once everything it uses exists
};

// ---- sender
TNetworkFileSendHandle::TNetworkFileSendHandle(std::string sendFilePath)
    : SendFilePath(std::move(sendFilePath)),
      codec_(std::make_unique<TBlockCodec>()),
      RefreshTime(Clock::now()) {}

std::unique_ptr<TNetworkFileSendHandle> TNetworkFileSendHandle::FromMemory(std::string name,
                                                                           std::string data) {
  auto h = std::make_unique<TNetworkFileSendHandle>(std::move(name));
  h->SetMemorySource(std::move(data));
  return h;
}

TNetworkFileSendHandle::~TNetworkFileSendHandle() {
  watch_.reset();
}

void TNetworkFileSendHandle::SetTcpSocket(TTcpSocket* socket) {
  TcpSocket = socket;
  watch_ = std::make_unique<TWatchRevThread>(*socket);
  watch_->Start();
}

bool TNetworkFileSendHandle::CheckNextSend() {
  if (MsSince(RefreshTime) >= 1000) {
    RefreshCompletedSpace();
    RefreshTime = Clock::now();
  }
  return true;
}

bool TNetworkFileSendHandle::CheckSpace() {
  std::string space = FieldMsg::Rev(*TcpSocket);
  if (space.empty()) {
    TcpSocket->Close();
    Why(ETIMEDOUT, "the receiving computer did not answer");
    LostConnectError();
    return false;
  }
  if (!MySocketUtil::ToBool(space)) {
    Why(ENOSPC, "not enough space on the receiving computer");
    LackSpaceHandle();
    return false;
  }
  return true;
}

bool TNetworkFileSendHandle::ReadSourceInfo(int64_t& size, TDateTime& time) {
  return ReadLocalFileInfo(SendFilePath, size, time);
}

bool TNetworkFileSendHandle::OpenSource() {
  if (!file_.Open(SendFilePath, platform::TFile::TMode::Read)) {
    LastError = file_.LastError();
    return false;
  }
  int64_t size = file_.Size();
  if (size == FileSize) return true;
  LastError = size < 0 ? file_.LastError()
                       : platform::TFsError{EAGAIN, SendFilePath + ": the file changed size"};
  return false;
}

int64_t TNetworkFileSendHandle::ReadSpans(int64_t pos, const platform::TBufferSpan* spans,
                                          size_t count) {
  if (isMemory_) {
    int64_t got = 0;
    for (size_t i = 0; i < count; ++i) {
      int64_t at = pos + got;
      if (at >= static_cast<int64_t>(memory_.size())) break;
      auto n = std::min<int64_t>(static_cast<int64_t>(spans[i].Size),
                                 static_cast<int64_t>(memory_.size()) - at);
      std::memcpy(spans[i].Data, memory_.data() + at, static_cast<size_t>(n));
      got += n;
    }
    return got;
  }
  int64_t got = file_.ReadAtV(spans, count, pos);
  if (got < 0) LastError = file_.LastError();
  return got;
}

long TNetworkFileSendHandle::ReadBlock(int64_t pos, std::vector<char>& block) {
  int64_t want = std::min<int64_t>(kBlockSize, FileSize - pos);
  if (want <= 0) return 0;
  if (static_cast<int64_t>(block.size()) < want) block.resize(static_cast<size_t>(want));
  platform::TBufferSpan span{block.data(), static_cast<size_t>(want)};
  return static_cast<long>(ReadSpans(pos, &span, 1));
}

bool TNetworkFileSendHandle::ChooseCompress(const char* sample, size_t size) {
  // Compress only when that makes blocks arrive sooner: on a link faster
  // than the compressor, stored blocks win. Both ways are measured as the
  // transfer goes, and the one not in use is tried again now and then.
  bool compress = SendFileUtil::SampleRatio(sample, size) <= 0.97;
  std::lock_guard g(rateLock_);
  if (compress) {
    double stored = rate_[0], packed = std::min(rate_[1], packer_);
    if (rate_[1] > 0 && stored <= 0) {
      compress = false;  // not tried yet
    } else if (rate_[1] > 0 && stored > 0) {
      bool best = packed > stored;
      bool probe = ++sinceProbe_ % 16 == 0;
      // A compressor slower than half the stored rate cannot win: trying it
      // on a whole block would only keep the link waiting.
      if (!best && packer_ < stored / 2) probe = false;
      compress = probe ? !best : best;
    }
  }
  lastCompressed_ = compress;
  return compress;
}

TNetworkFileSendHandle::TPrepared TNetworkFileSendHandle::Prepare(int64_t pos, TPrepared slot) {
  slot.Compressed = false;
  int64_t want = std::min<int64_t>(kBlockSize, FileSize - pos);
  if (SendFileUtil::IsCompressedExtension(SendFilePath)) {
    slot.ReadSize = ReadBlock(pos, slot.Raw);
    slot.Data = slot.Raw.data();
    slot.BufSize = static_cast<size_t>(std::max<long>(slot.ReadSize, 0));
    return slot;
  }
  bool leaningStored;
  {
    std::lock_guard g(rateLock_);
    leaningStored = !lastCompressed_;
  }
  bool compress = true;
  if (leaningStored && want > 0) {
    // Read straight into the stored blocks' places: no copy when they go so.
    auto length = TBlockCodec::StoredBufSize(static_cast<size_t>(want));
    if (slot.Buffer.size() < length) slot.Buffer.resize(length);
    std::vector<platform::TBufferSpan> gaps;
    TBlockCodec::LayStored(static_cast<size_t>(want), slot.Buffer.data(), gaps);
    int64_t got = ReadSpans(pos, gaps.data(), gaps.size());
    slot.ReadSize = static_cast<long>(got);
    if (got <= 0) return slot;
    compress =
        ChooseCompress(gaps[0].Data, std::min<size_t>(gaps[0].Size, static_cast<size_t>(got)));
    if (got == want && !compress) {
      TBlockCodec::SealStored(gaps, slot.Buffer.data() + length - 4);
      slot.Data = slot.Buffer.data();
      slot.BufSize = length;
      return slot;
    }
    // To be compressed, or the file shrank: the bytes go back in a row.
    if (slot.Raw.size() < static_cast<size_t>(want)) slot.Raw.resize(static_cast<size_t>(want));
    size_t at = 0;
    for (const auto& g : gaps) {
      size_t n = std::min(g.Size, static_cast<size_t>(got) - at);
      std::memcpy(slot.Raw.data() + at, g.Data, n);
      at += n;
      if (at == static_cast<size_t>(got)) break;
    }
  } else {
    slot.ReadSize = ReadBlock(pos, slot.Raw);
    if (slot.ReadSize <= 0) return slot;
    compress = ChooseCompress(slot.Raw.data(), static_cast<size_t>(slot.ReadSize));
  }
  auto start = Clock::now();
  slot.BufSize =
      codec_->Encode(slot.Raw.data(), static_cast<size_t>(slot.ReadSize), slot.Buffer, compress);
  slot.Compressed = compress;
  if (compress) {
    std::lock_guard g(rateLock_);
    packer_ = static_cast<double>(slot.ReadSize) /
              static_cast<double>(std::max<int64_t>(1, MsSince(start)));
  }
  slot.Data = slot.Buffer.data();
  if (slot.BufSize == 0) slot.ReadSize = -1;
  return slot;
}

bool TNetworkFileSendHandle::SendBlock(const char* data, size_t bufSize, int64_t rawSize,
                                       bool compressed) {
  TTcpSocket& s = *TcpSocket;
  auto begun = Clock::now();
  watch_->ResumeBlock();
  blockCounted_ = 0;
  int64_t sent = 0;
  int64_t size = static_cast<int64_t>(bufSize);
  while (sent < size) {
    int64_t pace = watch_->RevSpeed;
    if (!watch_->SpeedSeen) {
      // Until the receiver reports its speed, pieces grow from the cautious
      // start instead of staying tiny.
      pace = rampPace_;
      rampPace_ = std::min(rampPace_ * 2, kReadPieceSize);
    }
    int64_t own = getLimitSpace();
    if (own > 0) pace = std::min(pace, own);
    if (RevLimitSpace > 0) pace = std::min(pace, RevLimitSpace);
    pace = std::max<int64_t>(1024, pace);
    int64_t piece = std::min({size - sent, kReadPieceSize, pace});
    blockCounted_ += piece;
    std::string head = FieldMsg::Frame("TotalSendSize", std::to_string(piece));
    if (!s.SendAll(head, data + sent, static_cast<size_t>(piece))) IsLostConn = true;
    sent += piece;
    AddCompletedSpace += piece;
    AddSendedSpace(piece);
    if (IsLostConn || watch_->IsRevLostConn) break;
    bool stop = !CheckNextSend();
    FieldMsg::SendBool(s, "IsStopSend", stop);
    RevLimitSpace = watch_->RevLimitSpace;
    if (stop || watch_->IsRevStop) {
      IsStopTransfer = true;
      break;
    }
  }
  if (!watch_->WaitBlockDone(65)) IsLostConn = true;
  {
    std::lock_guard g(rateLock_);
    rate_[compressed ? 1 : 0] =
        static_cast<double>(rawSize) / static_cast<double>(std::max<int64_t>(1, MsSince(begun)));
  }
  if (IsStopTransfer || watch_->IsRevStop) {
    IsStopTransfer = true;
    s.Close();
    return false;
  }
  if (IsLostConn || watch_->IsRevLostConn) {
    IsLostConn = true;
    s.Close();
    Why(ECONNRESET, "the connection was lost");
    LostConnectError();
    return false;
  }
  if (!watch_->IsRevCompleted) {
    s.Close();
    Why(EPROTO, "the receiving computer did not confirm the block");
    SendFileError();
    return false;
  }
  return true;
}

void TNetworkFileSendHandle::UncountBlock() {
  if (blockCounted_ == 0) return;
  AddCompletedSpace -= blockCounted_;
  AddSendedSpace(-blockCounted_);
  blockCounted_ = 0;
}

bool TNetworkFileSendHandle::Update() {
  TTcpSocket& s = *TcpSocket;
  bool ok = false;
  do {
    if (isMemory_) {
      FileSize = static_cast<int64_t>(memory_.size());
      FileTime = DateTimeUtil::Now();
      FilePos = 0;
    } else {
      if (!ReadSourceInfo(FileSize, FileTime)) FileSize = 0;
    }
    // A position from the peer outside the file sends nothing.
    if (FilePos < 0 || FilePos > FileSize) FilePos = FileSize;
    // An archive made in memory has no size on disk: its header says 0 and
    // "StreamFileSize" carries the length, as every implementation expects.
    FieldMsg::Send(s, "FileSize", isMemory_ ? int64_t(0) : FileSize);
    FieldMsg::Send(s, "FilePos", FilePos);
    FieldMsg::Send(s, "FileTime", MyRegionUtil::ReadRemoteTimeStr(FileTime));
    if (!CheckSpace()) break;
    if (!isMemory_) {
      std::string created = FieldMsg::Rev(s);
      if (!MySocketUtil::ToBool(created)) {
        Why(EIO, "the receiving computer could not create the file");
        WriteFileError();
        break;
      }
      bool opened = OpenSource();
      FieldMsg::SendBool(s, "IsCreateRead", opened);
      if (!opened) {
        Why(EIO, "the file could not be opened");
        ReadFileError();
        break;
      }
    }
    FieldMsg::Send(s, "StreamFileSize", FileSize);
    bool failed = false;
    // The next block is read and compressed while the receiver still takes
    // the current one; the wire order stays the same.
    auto make = [this](int64_t pos, TPrepared slot) { return Prepare(pos, std::move(slot)); };
    std::unique_ptr<TReadAhead<TPrepared>> ahead;
    if (FileSize - FilePos > kBlockSize) ahead = std::make_unique<TReadAhead<TPrepared>>(make);
    TPrepared spare;
    if (ahead && FilePos < FileSize) ahead->Post(FilePos, {});
    while (FilePos < FileSize) {
      THeatBeatHelper beat(s);
      TPrepared current = ahead ? ahead->Take([&beat] { beat.CheckSend(); }) : make(FilePos, {});
      int64_t nextPos = FilePos + std::max<long>(current.ReadSize, 0);
      if (ahead && current.ReadSize > 0 && nextPos < FileSize)
        ahead->Post(nextPos, std::move(spare));
      bool readOk = current.ReadSize > 0;
      FieldMsg::SendBool(s, "IsReadOK", readOk);
      if (!readOk) {
        Why(EIO, "the file could not be read");
        ReadFileError();
        failed = true;
        break;
      }
      LastReadSize = static_cast<int32_t>(current.ReadSize);
      LastBufSize = static_cast<int32_t>(current.BufSize);
      FieldMsg::Send(s, "ReadSize", int64_t(LastReadSize));
      FieldMsg::Send(s, "BufSize", int64_t(LastBufSize));
      if (!SendBlock(current.Data, current.BufSize, current.ReadSize, current.Compressed)) {
        UncountBlock();
        failed = true;
        break;
      }
      std::string written = FieldMsg::Rev(s);
      if (written.empty() || MySocketUtil::ToInt64(written) != LastReadSize) UncountBlock();
      if (written.empty()) {
        s.Close();
        Why(ECONNRESET, "the connection was lost");
        LostConnectError();
        failed = true;
        break;
      }
      if (MySocketUtil::ToInt64(written) != LastReadSize) {
        std::string enough = MySocketUtil::RevData(s);
        if (MySocketUtil::ToBool(enough)) {
          Why(EIO, "the receiving computer could not write the file");
          WriteFileError();
        } else {
          Why(ENOSPC, "not enough space on the receiving computer");
          LackSpaceHandle();
        }
        failed = true;
        break;
      }
      if (LastReadSize != LastBufSize) {
        int64_t diff = int64_t(LastReadSize) - LastBufSize;
        AddCompletedSpace += diff;
        AddSendedSpace(diff);
      }
      FilePos += LastReadSize;
      spare = std::move(current);  // its buffers serve the block after next
    }
    ahead.reset();  // never leave a read running on a closed file
    if (failed) break;
    ok = FilePos == FileSize;
  } while (false);
  RefreshCompletedSpace();
  file_.Close();
  if (!ok) InterruptedHandle();
  return ok;
}

// ---- receiver

// Buffers for restoring compressed blocks, shared by every stream of the
// process. Restoring is bound by the processors, so more restores at once
// than there are cores gain nothing, and ten streams need not hold ten
// buffers of 8 MiB. A restore that waited a second for a buffer takes a new
// one rather than wait longer. The buffers go when the last stream ends.
class TRestorePool {
 public:
  static TRestorePool& Get() {
    static TRestorePool pool;
    return pool;
  }
  void Join() {
    std::lock_guard g(m_);
    ++users_;
  }
  void Leave() {
    std::lock_guard g(m_);
    if (--users_ == 0) idle_.clear();
  }
  std::vector<char> Take() {
    std::unique_lock g(m_);
    if (idle_.empty() && out_ >= Cap())
      c_.wait_for(g, std::chrono::seconds(1), [this] { return !idle_.empty() || out_ < Cap(); });
    ++out_;
    if (idle_.empty()) return {};
    std::vector<char> buffer = std::move(idle_.back());
    idle_.pop_back();
    return buffer;
  }
  void Give(std::vector<char> buffer) {
    std::lock_guard g(m_);
    --out_;
    if (users_ > 0 && idle_.size() + static_cast<size_t>(out_) < Cap())
      idle_.push_back(std::move(buffer));
    c_.notify_one();
  }

 private:
  static size_t Cap() { return std::max(2u, std::thread::hardware_concurrency()); }
  std::mutex m_;
  std::condition_variable c_;
  std::vector<std::vector<char>> idle_;
  int users_ = 0;
  size_t out_ = 0;
};

// Collects a block's pieces in one buffer kept for the whole file. Stored
// zlib blocks (and raw blocks) are written straight from the buffer while
// the rest of the block is still on its way, with a fast running checksum;
// compressed ones are restored in one call once complete. A block that turns
// out invalid is taken back (Rewind), so nothing unchecked stays behind.
class TBlockSink {
 public:
  struct TOutput {
    std::function<bool(const platform::TBufferSpan*, size_t)> Write;
    std::function<bool()> Rewind;  // back to where the block began
  };
  TBlockSink(bool raw, TOutput out) : raw_(raw), out_(std::move(out)) {
    TRestorePool::Get().Join();
  }
  ~TBlockSink() { TRestorePool::Get().Leave(); }
  TBlockSink(const TBlockSink&) = delete;
  TBlockSink& operator=(const TBlockSink&) = delete;

  char* Begin(size_t bufSize, int64_t expected) {
    if (capacity_ < bufSize) {
      buf_.reset();  // the old buffer goes before the new one comes
      buf_.reset(new char[bufSize]);
      capacity_ = bufSize;
    }
    expected_ = expected;
    state_ = raw_ ? TState::Raw : TState::Head;
    at_ = 0;
    segLeft_ = 0;
    lastSeg_ = false;
    written_ = 0;
    announced_ = 0;
    adler_ = 1;
    return buf_.get();
  }

  // The first have bytes of the buffer are here: writes what can be written.
  void Progress(size_t have) {
    for (;;) {
      switch (state_) {
        case TState::Raw:
          if (have > at_ && !Put(buf_.get() + at_, have - at_)) return;
          at_ = have;
          return;
        case TState::Head:
          if (have < 6) return;
          if (TBlockCodec::ReadLength(buf_.get()) != static_cast<uint64_t>(expected_) ||
              !TBlockCodec::ValidHeader(Byte(4), Byte(5)))
            return Fail();
          at_ = 6;
          state_ = TState::Blocks;
          break;
        case TState::Blocks:
          if (segLeft_ > 0) {
            size_t n = std::min(segLeft_, have - at_);
            if (n == 0) return;
            adler_ = libdeflate_adler32(adler_, buf_.get() + at_, n);
            if (!Put(buf_.get() + at_, n)) return;
            at_ += n;
            segLeft_ -= n;
            if (segLeft_ > 0) return;
          } else {
            if (lastSeg_) {
              state_ = TState::Trailer;
              return;
            }
            if (have <= at_) return;
            if ((Byte(at_) & 0x06) != 0) {  // a compressed block: restored at the end
              state_ = TState::Compressed;
              return;
            }
            if (have - at_ < 5) return;
            size_t len = Byte(at_ + 1) | (Byte(at_ + 2) << 8);
            size_t nlen = Byte(at_ + 3) | (Byte(at_ + 4) << 8);
            if ((len ^ 0xFFFF) != nlen || announced_ + static_cast<int64_t>(len) > expected_)
              return Fail();
            lastSeg_ = Byte(at_) & 1;
            segLeft_ = len;
            announced_ += static_cast<int64_t>(len);
            at_ += 5;
          }
          break;
        case TState::Trailer:
        case TState::Compressed:
        case TState::Failed:
          return;
      }
    }
  }

  // The whole buffer is here: true when exactly the block's expected bytes
  // are written; otherwise whatever was written of it is taken back.
  bool Finish(size_t bufSize) {
    Progress(bufSize);
    bool ok = false;
    switch (state_) {
      case TState::Raw:
        ok = at_ == bufSize && written_ == expected_;
        break;
      case TState::Trailer:
        ok = at_ + 4 == bufSize && written_ == expected_ && ReadAdler(at_) == adler_;
        break;
      case TState::Compressed: {
        if (written_ > 0 && !out_.Rewind()) break;
        written_ = 0;
        if (!codec_) codec_ = std::make_unique<TBlockCodec>();
        std::vector<char> restored = TRestorePool::Get().Take();
        size_t n = 0;
        ok = codec_->Decode(buf_.get(), bufSize, restored, n) &&
             static_cast<int64_t>(n) == expected_ && Put(restored.data(), n);
        TRestorePool::Get().Give(std::move(restored));
        break;
      }
      default:
        break;
    }
    if (!ok && written_ > 0) out_.Rewind();
    return ok;
  }

 private:
  enum class TState { Raw, Head, Blocks, Trailer, Compressed, Failed };
  unsigned Byte(size_t i) const { return static_cast<unsigned char>(buf_[i]); }
  uint32_t ReadAdler(size_t i) const {
    return (uint32_t(Byte(i)) << 24) | (uint32_t(Byte(i + 1)) << 16) |
           (uint32_t(Byte(i + 2)) << 8) | uint32_t(Byte(i + 3));
  }
  bool Put(char* data, size_t n) {
    platform::TBufferSpan span{data, n};
    if (written_ + static_cast<int64_t>(n) <= expected_ && out_.Write(&span, 1)) {
      written_ += static_cast<int64_t>(n);
      return true;
    }
    written_ += static_cast<int64_t>(n);  // so that Finish takes back what went out
    Fail();
    return false;
  }
  void Fail() { state_ = TState::Failed; }

  bool raw_;
  TOutput out_;
  std::unique_ptr<char[]> buf_;
  size_t capacity_ = 0;
  TState state_ = TState::Head;
  size_t at_ = 0, segLeft_ = 0;
  bool lastSeg_ = false;
  int64_t expected_ = 0;
  int64_t written_ = 0;    // raw bytes of this block written
  int64_t announced_ = 0;  // raw bytes the stored blocks so far announce
  uint32_t adler_ = 1;
  std::unique_ptr<TBlockCodec> codec_;
};

TNetworkFileReceiveHandle::TNetworkFileReceiveHandle(std::string receiveFilePath)
    : ReceiveFilePath(std::move(receiveFilePath)), RefreshTime(Clock::now()) {}

TNetworkFileReceiveHandle::~TNetworkFileReceiveHandle() = default;

bool TNetworkFileReceiveHandle::MakeParent() {
  if (beneath_.empty()) return EnsureParent(ReceiveFilePath);
  size_t slash = relative_.rfind('/');
  return slash == std::string::npos ||
         platform::MakeFoldersBeneath(beneath_, relative_.substr(0, slash));
}

bool TNetworkFileReceiveHandle::OpenFile(platform::TFile::TMode mode) {
  return beneath_.empty() ? file_.Open(ReceiveFilePath, mode)
                          : file_.OpenBeneath(beneath_, relative_, mode);
}

void TNetworkFileReceiveHandle::SetBeneath(const std::string& base) {
  size_t cut = base.size() + (base.ends_with('/') ? 0 : 1);
  if (ReceiveFilePath.size() <= cut || ReceiveFilePath.compare(0, base.size(), base) != 0) return;
  beneath_ = base;
  relative_ = ReceiveFilePath.substr(cut);
}

bool TNetworkFileReceiveHandle::CheckSpace() {
  if (isMemory_) return FileSize <= memoryCap_;
  MakeParent();
  std::string folder = std::filesystem::path(ReceiveFilePath).parent_path().string();
  int64_t free = MyHardDisk::getHardDiskFreeSize(folder.empty() ? "." : folder);
  std::string fs = FileSystemNameFn ? FileSystemNameFn(ReceiveFilePath)
                                    : MyHardDisk::getFileSystemName(folder.empty() ? "." : folder);
  if (FileSize > kFat32Limit && fs == "FAT32") return false;
  return free >= FileSize - FilePos;
}

bool TNetworkFileReceiveHandle::OpenTarget() {
  bool opened = FilePos > 0 ? OpenFile(platform::TFile::TMode::Write)
                            : MakeParent() && OpenFile(platform::TFile::TMode::CreateOrWrite);
  if (!opened) {
    LastError = file_.LastError();
    return false;
  }
  // A resume can only go on from bytes that are really here.
  int64_t have = file_.Size();
  if (have < FilePos) {
    LastError = {EINVAL, ReceiveFilePath + ": resume position past the end of the file"};
    file_.Close();
    return false;
  }
  return true;
}

bool TNetworkFileReceiveHandle::StartTarget() {
  // Anything past the resume position is not this transfer's.
  if (file_.Truncate(FilePos) && file_.Seek(FilePos)) return true;
  LastError = file_.LastError();
  return false;
}

void TNetworkFileReceiveHandle::AbandonTarget() {
  bool created = file_.Created();
  file_.Close();
  if (created) platform::RemoveFile(ReceiveFilePath);
}

bool TNetworkFileReceiveHandle::CheckNextReceive() {
  if (MsSince(RefreshTime) >= 1000) {
    RefreshCompletedSpace();
    RefreshTime = Clock::now();
  }
  return true;
}

void TNetworkFileReceiveHandle::RevFileCompleted() {
  if (!isMemory_) SetFileTime(ReceiveFilePath, FileTime);
}

namespace {
// A stopping receiver reads what the sender still has on its way, until the
// sender closes (at most 2 s), before it closes itself: closing with unread
// bytes resets the connection, and the sender would lose the "Stop" it has
// not read yet and take the stop for a lost connection.
void DrainThenClose(TTcpSocket& s) {
  char scratch[64 * 1024];
  auto deadline = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < deadline) {
    int ready = s.WaitReadable(100);
    if (ready < 0 || (ready > 0 && s.RecvSome(scratch, sizeof scratch) <= 0)) break;
  }
  s.Close();
}
}  // namespace

bool TNetworkFileReceiveHandle::Update() {
  TTcpSocket& s = *TcpSocket;
  bool ok = false;
  do {
    std::string size = FieldMsg::Rev(s), pos = FieldMsg::Rev(s), time = FieldMsg::Rev(s);
    FileSize = size.empty() ? -1 : MySocketUtil::ToInt64(size);
    FilePos = pos.empty() ? -1 : MySocketUtil::ToInt64(pos);
    FileTime = MyRegionUtil::ReadLocalTime(time);
    bool sane = FileSize >= 0 && FileSize <= kMaxFileSize && FilePos >= 0 && FilePos <= FileSize &&
                (!isMemory_ || FileSize <= kMaxMemoryTarget);
    if (!sane || FileTime.Value == -1) {
      s.Close();
      Why(EPROTO, "the sending computer announced no valid file");
      LostConnectError();
      break;
    }
    bool enough = CheckSpace();
    FieldMsg::SendBool(s, "IsEnoughSapce", enough);
    if (!enough) {
      Why(ENOSPC, "No space left on device");
      LackSpaceHandle();
      break;
    }
    if (!isMemory_) {
      bool opened = OpenTarget();
      FieldMsg::SendBool(s, "IsCreateWrite", opened);
      if (!opened) {
        Why(EIO, "the file could not be created");
        WriteFileError();
        break;
      }
      if (!MySocketUtil::ToBool(FieldMsg::Rev(s))) {
        AbandonTarget();
        Why(EIO, "the sending computer could not read the file");
        ReadFileError();
        break;
      }
    }
    std::string stream = FieldMsg::Rev(s);
    if (stream.empty()) {
      s.Close();
      AbandonTarget();
      Why(ECONNRESET, "the connection was lost");
      LostConnectError();
      break;
    }
    int64_t streamSize = MySocketUtil::ToInt64(stream);
    if (isMemory_ && FileSize == 0 && FilePos == 0 && streamSize > 0) {
      // An archive sent from memory announces 0: its length comes only now.
      if (streamSize > memoryCap_) {
        s.Shutdown();
        LastError = {EFBIG, "an archive larger than allowed here"};
        LackSpaceHandle();
        break;
      }
      FileSize = streamSize;
    } else if (streamSize != FileSize) {
      // The space check was made for the announced size: the stream must keep to it.
      s.Shutdown();
      AbandonTarget();
      Why(EPROTO, "the stream size differs from the announced size");
      RevFileError();
      break;
    }
    if (!isMemory_ && !StartTarget()) {
      s.Shutdown();
      Why(EIO, "the file could not be written");
      WriteFileError();
      break;
    }
    // An archive in memory holds its bytes from the process-wide budget; it
    // waits its turn (the sender waits a minute for the first answer) and
    // otherwise ends, to be tried again later.
    if (isMemory_ && FileSize > 0) {
      if (!memoryLease_.Grow(static_cast<size_t>(FileSize), kBudgetWaitMs)) {
        s.Shutdown();
        Why(EBUSY, "too many archives in memory at once");
        LostConnectError();
        break;
      }
      Memory.reserve(static_cast<size_t>(FileSize));
    }
    bool failed = false;
    size_t memoryMark = 0;
    TBlockSink sink(SendFileUtil::IsCompressedExtension(ReceiveFilePath),
                    {[this](const platform::TBufferSpan* spans, size_t count) {
                       if (isMemory_) {
                         for (size_t i = 0; i < count; ++i)
                           Memory.append(spans[i].Data, spans[i].Size);
                         return true;
                       }
                       if (file_.WriteAllV(spans, count)) return true;
                       LastError = file_.LastError();
                       return false;
                     },
                     [this, &memoryMark] {
                       if (isMemory_) {
                         Memory.resize(memoryMark);
                         return true;
                       }
                       return file_.Truncate(FilePos) && file_.Seek(FilePos);
                     }});
    while (FilePos < FileSize) {
      std::string readOk = FieldMsg::Rev(s);
      if (!MySocketUtil::ToBool(readOk)) {
        if (readOk.empty()) {
          s.Close();
          Why(ECONNRESET, "the connection was lost");
          LostConnectError();
        } else {
          Why(EIO, "the sending computer could not read the file");
          ReadFileError();
        }
        failed = true;
        break;
      }
      int64_t readSize = MySocketUtil::ToInt64(FieldMsg::Rev(s));
      int64_t bufSize = MySocketUtil::ToInt64(FieldMsg::Rev(s));
      // One block: never more than a block's bytes, nor past the file's end.
      if (readSize <= 0 || readSize > kBlockSize || readSize > FileSize - FilePos || bufSize <= 0 ||
          bufSize > SendFileUtil::MaxBufSize) {
        s.Shutdown();
        Why(EPROTO, "a block larger than allowed");
        RevFileError();
        failed = true;
        break;
      }
      int64_t received = 0;
      bool finished = false;
      memoryMark = Memory.size();
      char* block = sink.Begin(static_cast<size_t>(bufSize), readSize);
      while (received < bufSize) {
        auto start = Clock::now();
        int64_t pieceSize = MySocketUtil::ToInt64(FieldMsg::Rev(s));
        if (pieceSize <= 0 || received + pieceSize > bufSize ||
            !RevExact(s, block + received, pieceSize)) {
          IsLostConn = true;
          break;
        }
        received += pieceSize;
        AddCompletedSpace += pieceSize;
        AddRevSpace(pieceSize);
        std::string stopText = FieldMsg::Rev(s);
        if (stopText.empty()) {
          IsLostConn = true;
          break;
        }
        bool senderStop = MySocketUtil::ToBool(stopText);
        bool cont = CheckNextReceive();
        // The answers to one piece leave in one write.
        std::string answer;
        if (!cont) answer += FieldMsg::Frame("ReceiveStatus", "Stop");
        answer += FieldMsg::Frame("ReceiveStatus", "LimitSpace");
        answer += FieldMsg::Frame("LimitBlockSize", std::to_string(getLimitBlockSize()));
        if (!senderStop && cont) {
          int64_t ms = std::max<int64_t>(1, MsSince(start));
          answer += FieldMsg::Frame("ReceiveStatus", "Speed");
          answer += FieldMsg::Frame("RevSpeed",
                                    std::to_string(std::max<int64_t>(2048, pieceSize * 1000 / ms)));
        }
        s.SendAll(answer);
        if (senderStop || !cont) {
          IsStopTransfer = true;
          break;
        }
        sink.Progress(static_cast<size_t>(received));  // the disk works while the next piece comes
      }
      finished = received == bufSize && !IsStopTransfer && !IsLostConn;
      FieldMsg::Send(s, "ReceiveStatus", std::string("Completed"));
      // A block that is not written here was not received: progress forgets it.
      auto uncount = [&] {
        AddCompletedSpace -= received;
        AddRevSpace(-received);
      };
      if (!finished) uncount();
      if (IsStopTransfer) {
        DrainThenClose(s);
        failed = true;
        break;
      }
      if (IsLostConn) {
        s.Close();
        Why(ECONNRESET, "the connection was lost");
        LostConnectError();
        failed = true;
        break;
      }
      if (!finished) {
        s.Close();
        Why(EPROTO, "the block did not arrive whole");
        RevFileError();
        failed = true;
        break;
      }
      bool restored = sink.Finish(static_cast<size_t>(bufSize));
      int64_t written = restored ? readSize : 0;
      FieldMsg::Send(s, "WriteSize", written);
      if (written != readSize) {
        uncount();
        int64_t free = MyHardDisk::getHardDiskFreeSize(
            std::filesystem::path(ReceiveFilePath).parent_path().string());
        bool spaceOk = isMemory_ || free >= FileSize - FilePos;
        MySocketUtil::SendData(s, spaceOk);
        if (spaceOk) {
          Why(EIO, "the block could not be written or was not valid");
          WriteFileError();
        } else {
          Why(ENOSPC, "No space left on device");
          LackSpaceHandle();
        }
        failed = true;
        break;
      }
      if (readSize != bufSize) {
        int64_t diff = readSize - bufSize;
        AddCompletedSpace += diff;
        AddRevSpace(diff);
      }
      FilePos += written;
    }
    if (failed) break;
    ok = FilePos == FileSize;
  } while (false);
  // Whatever arrived of a block that was never confirmed ("WriteSize") goes:
  // the sender resumes from its last confirmed block, and asks for our size.
  if (!ok && !isMemory_ && file_.IsOpen() && FilePos >= 0 && file_.Size() > FilePos)
    file_.Truncate(FilePos);
  LastRefreshCompletedSpace();
  file_.Close();
  if (ok) {
    RevFileCompleted();
  } else {
    RevFileFaild();
  }
  return ok;
}

// ---- local copy
TFileCopyHandle::TFileCopyHandle(std::string source, std::string target)
    : source_(std::move(source)), target_(std::move(target)), RefreshTime(Clock::now()) {}

bool TFileCopyHandle::CheckNextCopy() {
  if (++checkCount_ % 2 == 0) platform::SleepMs(1);
  if (MsSince(RefreshTime) >= 1000) {
    RefreshCompletedSpace();
    RefreshTime = Clock::now();
  }
  return true;
}

bool TFileCopyHandle::Update() {
  int64_t size = 0;
  TDateTime time;
  if (!ReadLocalFileInfo(source_, size, time)) return false;
  if (Position > 0 && !platform::FileExists(target_)) return false;
  EnsureParent(target_);
  int64_t free =
      MyHardDisk::getHardDiskFreeSize(std::filesystem::path(target_).parent_path().string());
  if (free >= 0 && free < size - Position) {
    LastError = {ENOSPC, "No space left on device"};
    LackSpaceHandle();
    return false;
  }
  platform::TFile in, out;
  if (!in.Open(source_, platform::TFile::TMode::Read) || in.Size() != size) {
    LastError = in.LastError();
    ReadFileError();
    return false;
  }
  bool opened = Position > 0 ? out.Open(target_, platform::TFile::TMode::Write)
                             : out.Open(target_, platform::TFile::TMode::CreateOrWrite);
  if (!opened || out.Size() < Position || !out.Truncate(Position) || !out.Seek(Position)) {
    LastError = out.LastError();
    WriteFileError();
    return false;
  }
  std::string block(static_cast<size_t>(kBlockSize), '\0');
  bool ok = true;
  while (Position < size) {
    if (!CheckNextCopy()) {
      ok = false;
      break;
    }
    long n =
        in.ReadAt(block.data(), static_cast<size_t>(std::min<int64_t>(kBlockSize, size - Position)),
                  Position);
    if (n <= 0) {
      LastError = in.LastError();
      ReadFileError();
      ok = false;
      break;
    }
    if (!out.WriteAll(block.data(), static_cast<size_t>(n))) {
      LastError = out.LastError();
      if (LastError.Code == ENOSPC) {
        LackSpaceHandle();
      } else {
        WriteFileError();
      }
      ok = false;
      break;
    }
    Position += n;
    AddCompletedSpace += n;
    if (speed_) speed_->AddCompleted(n);
  }
  in.Close();
  out.Close();
  if (ok) {
    SetFileTime(target_, time);
    RefreshCompletedSpace();
    return true;
  }
  InterruptedHandle();
  return false;
}
