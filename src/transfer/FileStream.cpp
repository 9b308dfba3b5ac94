#include "transfer/FileStream.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <future>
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

// Reads exactly size raw bytes (each wait at most 60 s).
bool RevRaw(TTcpSocket& s, std::string& out, int64_t size) {
  size_t at = out.size();
  out.resize(at + static_cast<size_t>(size));
  while (size > 0) {
    long n = MySocketUtil::RevBuf(s, out.data() + at, static_cast<size_t>(size));
    if (n <= 0) {
      out.resize(at);
      return false;
    }
    at += static_cast<size_t>(n);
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
// faster than zlib; data that barely shrinks goes into stored blocks.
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

  // Fills out (grown as needed, never shrunk); the buffer's length.
  size_t Encode(const char* raw, size_t size, std::vector<char>& out, bool compress = true) {
    size_t stored = 2 + 5 * (size / 65535 + 1) + size + 4;
    size_t bound = std::max(stored, libdeflate_zlib_compress_bound(compressor_, size));
    if (out.size() < 4 + bound) out.resize(4 + bound);
    auto len = static_cast<uint32_t>(size);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((len >> (8 * i)) & 0xFF);
    if (compress && SendFileUtil::ChooseLevel(raw, size) > 0) {
      size_t n = libdeflate_zlib_compress(compressor_, raw, size, out.data() + 4, bound);
      if (n > 0) return 4 + n;
    }
    return 4 + WriteStored(raw, size, out.data() + 4);
  }

  // A zlib stream of stored blocks: a copy and a checksum, nothing more.
  static size_t WriteStored(const char* raw, size_t size, char* out) {
    char* p = out;
    *p++ = 0x78;
    *p++ = 0x01;
    size_t done = 0;
    do {
      size_t n = std::min<size_t>(65535, size - done);
      bool last = done + n == size;
      *p++ = last ? 1 : 0;
      *p++ = static_cast<char>(n & 0xFF);
      *p++ = static_cast<char>(n >> 8);
      *p++ = static_cast<char>(~n & 0xFF);
      *p++ = static_cast<char>((~n >> 8) & 0xFF);
      std::memcpy(p, raw + done, n);
      p += n;
      done += n;
    } while (done < size);
    uint32_t adler = libdeflate_adler32(1, raw, size);
    for (int i = 3; i >= 0; --i) *p++ = static_cast<char>((adler >> (8 * i)) & 0xFF);
    return static_cast<size_t>(p - out);
  }

  // Any valid zlib stream of the announced length; false otherwise.
  bool Decode(const char* buf, size_t size, std::vector<char>& out, size_t& rawLen) {
    if (size < 4) return false;
    uint32_t len = 0;
    for (int i = 0; i < 4; ++i)
      len |= static_cast<uint32_t>(static_cast<unsigned char>(buf[i])) << (8 * i);
    if (len > static_cast<uint32_t>(kBlockSize) * 2) return false;
    if (out.size() < len) out.resize(len);
    size_t actual = 0;
    if (libdeflate_zlib_decompress(decompressor_, buf + 4, size - 4, out.data(), len, &actual) !=
        LIBDEFLATE_SUCCESS)
      return false;
    rawLen = actual;
    return actual == len;
  }

 private:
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
    LostConnectError();
    return false;
  }
  if (!MySocketUtil::ToBool(space)) {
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

long TNetworkFileSendHandle::ReadBlock(int64_t pos, std::vector<char>& block) {
  int64_t want = std::min<int64_t>(kBlockSize, FileSize - pos);
  if (want <= 0) return 0;
  if (static_cast<int64_t>(block.size()) < want) block.resize(static_cast<size_t>(want));
  if (isMemory_) {
    if (pos >= static_cast<int64_t>(memory_.size())) return 0;
    int64_t n = std::min<int64_t>(want, static_cast<int64_t>(memory_.size()) - pos);
    std::memcpy(block.data(), memory_.data() + pos, static_cast<size_t>(n));
    return static_cast<long>(n);
  }
  int64_t got = 0;
  while (got < want) {
    long n =
        file_.ReadAt(block.data() + got,
                     static_cast<size_t>(std::min<int64_t>(kReadPieceSize, want - got)), pos + got);
    if (n < 0) {
      LastError = file_.LastError();
      return -1;
    }
    if (n == 0) break;  // the file shrank
    got += n;
  }
  return static_cast<long>(got);
}

TNetworkFileSendHandle::TPrepared TNetworkFileSendHandle::Prepare(int64_t pos, TPrepared slot) {
  slot.ReadSize = ReadBlock(pos, slot.Raw);
  if (slot.ReadSize <= 0) return slot;
  if (SendFileUtil::IsCompressedExtension(SendFilePath)) {
    slot.Data = slot.Raw.data();
    slot.BufSize = static_cast<size_t>(slot.ReadSize);
  } else {
    // Compress only when that makes blocks arrive sooner: on a link faster
    // than the compressor, stored blocks win. Both ways are measured as the
    // transfer goes, and the one not in use is tried again now and then.
    auto n = static_cast<double>(slot.ReadSize);
    bool compress =
        SendFileUtil::SampleRatio(slot.Raw.data(), static_cast<size_t>(slot.ReadSize)) <= 0.97;
    if (compress) {
      std::lock_guard g(rateLock_);
      double stored = rate_[0], packed = std::min(rate_[1], packer_);
      if (rate_[1] > 0 && stored <= 0) {
        compress = false;  // not tried yet
      } else if (rate_[1] > 0 && stored > 0) {
        bool best = packed > stored;
        compress = ++sinceProbe_ % 16 == 0 ? !best : best;
      }
    }
    auto start = Clock::now();
    slot.BufSize =
        codec_->Encode(slot.Raw.data(), static_cast<size_t>(slot.ReadSize), slot.Buffer, compress);
    slot.Compressed = compress;
    if (compress) {
      std::lock_guard g(rateLock_);
      packer_ = n / static_cast<double>(std::max<int64_t>(1, MsSince(start)));
    }
    slot.Data = slot.Buffer.data();
    if (slot.BufSize == 0) slot.ReadSize = -1;
  }
  return slot;
}

bool TNetworkFileSendHandle::SendBlock(const char* data, size_t bufSize, int64_t rawSize,
                                       bool compressed) {
  TTcpSocket& s = *TcpSocket;
  auto begun = Clock::now();
  watch_->ResumeBlock();
  int64_t sent = 0;
  int64_t size = static_cast<int64_t>(bufSize);
  while (sent < size) {
    int64_t pace = watch_->RevSpeed;
    int64_t own = getLimitSpace();
    if (own > 0) pace = std::min(pace, own);
    if (RevLimitSpace > 0) pace = std::min(pace, RevLimitSpace);
    pace = std::max<int64_t>(1024, pace);
    int64_t piece = std::min({size - sent, kReadPieceSize, pace});
    FieldMsg::Send(s, "TotalSendSize", piece);
    if (!s.SendAll(data + sent, static_cast<size_t>(piece))) IsLostConn = true;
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
    LostConnectError();
    return false;
  }
  if (!watch_->IsRevCompleted) {
    s.Close();
    SendFileError();
    return false;
  }
  return true;
}

bool TNetworkFileSendHandle::Update() {
  TTcpSocket& s = *TcpSocket;
  bool ok = false;
  do {
    if (isMemory_) {
      FileSize = static_cast<int64_t>(memory_.size());
      FileTime = DateTimeUtil::Now();
    } else {
      if (!ReadSourceInfo(FileSize, FileTime)) FileSize = 0;
    }
    // A position from the peer outside the file sends nothing.
    if (FilePos < 0 || FilePos > FileSize) FilePos = FileSize;
    FieldMsg::Send(s, "FileSize", FileSize);
    FieldMsg::Send(s, "FilePos", FilePos);
    FieldMsg::Send(s, "FileTime", MyRegionUtil::ReadRemoteTimeStr(FileTime));
    if (!CheckSpace()) break;
    if (!isMemory_) {
      std::string created = FieldMsg::Rev(s);
      if (!MySocketUtil::ToBool(created)) {
        WriteFileError();
        break;
      }
      bool opened = OpenSource();
      FieldMsg::SendBool(s, "IsCreateRead", opened);
      if (!opened) {
        ReadFileError();
        break;
      }
    }
    FieldMsg::Send(s, "StreamFileSize", FileSize);
    bool failed = false;
    // The next block is read and compressed while the receiver still takes
    // the current one; the wire order stays the same.
    std::future<TPrepared> next;
    TPrepared spare;
    if (FilePos < FileSize)
      next = std::async(std::launch::async, [this, pos = FilePos] { return Prepare(pos, {}); });
    while (FilePos < FileSize) {
      THeatBeatHelper beat(s);
      while (next.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        beat.CheckSend();
      TPrepared current = next.get();
      int64_t nextPos = FilePos + std::max<long>(current.ReadSize, 0);
      if (current.ReadSize > 0 && nextPos < FileSize)
        next = std::async(std::launch::async, [this, nextPos, slot = std::move(spare)]() mutable {
          return Prepare(nextPos, std::move(slot));
        });
      bool readOk = current.ReadSize > 0;
      FieldMsg::SendBool(s, "IsReadOK", readOk);
      if (!readOk) {
        ReadFileError();
        failed = true;
        break;
      }
      LastReadSize = static_cast<int32_t>(current.ReadSize);
      LastBufSize = static_cast<int32_t>(current.BufSize);
      FieldMsg::Send(s, "ReadSize", int64_t(LastReadSize));
      FieldMsg::Send(s, "BufSize", int64_t(LastBufSize));
      if (!SendBlock(current.Data, current.BufSize, current.ReadSize, current.Compressed)) {
        failed = true;
        break;
      }
      std::string written = FieldMsg::Rev(s);
      if (written.empty()) {
        s.Close();
        LostConnectError();
        failed = true;
        break;
      }
      if (MySocketUtil::ToInt64(written) != LastReadSize) {
        std::string enough = MySocketUtil::RevData(s);
        if (MySocketUtil::ToBool(enough)) {
          WriteFileError();
        } else {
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
    if (next.valid()) next.wait();  // never leave a read running on a closed file
    if (failed) break;
    ok = FilePos == FileSize;
  } while (false);
  RefreshCompletedSpace();
  file_.Close();
  if (!ok) InterruptedHandle();
  return ok;
}

// ---- receiver

// Restores a block while its pieces arrive and writes it out, so the disk
// works while the network still carries the rest of the block.
class TBlockWriter {
 public:
  TBlockWriter(bool raw, std::function<bool(const char*, size_t)> write)
      : raw_(raw), write_(std::move(write)), out_(static_cast<size_t>(kReadPieceSize)) {}
  ~TBlockWriter() { End(); }

  void Begin(int64_t expected) {
    End();
    expected_ = expected;
    written_ = 0;
    failed_ = ended_ = false;
    header_.clear();
    if (!raw_) {
      std::memset(&z_, 0, sizeof z_);
      zinit_ = inflateInit(&z_) == Z_OK;
      failed_ = !zinit_;
    }
  }

  void Feed(const char* data, size_t n) {
    if (failed_) return;
    if (raw_) {
      Put(data, n);
      return;
    }
    while (header_.size() < 4 && n > 0) {
      header_ += *data++;
      --n;
    }
    if (n == 0) return;
    if (ended_) {  // bytes after the end of the stream
      failed_ = true;
      return;
    }
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z_.avail_in = static_cast<uInt>(n);
    for (;;) {
      z_.next_out = reinterpret_cast<Bytef*>(out_.data());
      z_.avail_out = static_cast<uInt>(out_.size());
      int ret = inflate(&z_, Z_NO_FLUSH);
      size_t produced = out_.size() - z_.avail_out;
      if (produced) Put(out_.data(), produced);
      if (failed_) return;
      if (ret == Z_STREAM_END) {
        ended_ = true;
        if (z_.avail_in > 0) failed_ = true;
        return;
      }
      if (ret != Z_OK && ret != Z_BUF_ERROR) {
        failed_ = true;
        return;
      }
      if (z_.avail_in == 0 && z_.avail_out > 0) return;
      if (ret == Z_BUF_ERROR && produced == 0) return;
    }
  }

  // Bytes written for the block, or -1 when it could not be restored or written.
  int64_t Finish() {
    bool ok = !failed_ && written_ == expected_;
    if (!raw_) {
      uint32_t len = 0;
      for (size_t i = 0; i < header_.size(); ++i)
        len |= static_cast<uint32_t>(static_cast<unsigned char>(header_[i])) << (8 * i);
      ok = ok && ended_ && header_.size() == 4 && len == expected_;
    }
    End();
    return ok ? written_ : -1;
  }

 private:
  void Put(const char* data, size_t n) {
    if (written_ + static_cast<int64_t>(n) > expected_ || !write_(data, n)) {
      failed_ = true;
      return;
    }
    written_ += static_cast<int64_t>(n);
  }
  void End() {
    if (zinit_) inflateEnd(&z_);
    zinit_ = false;
  }
  bool raw_;
  std::function<bool(const char*, size_t)> write_;
  std::vector<char> out_;
  z_stream z_{};
  bool zinit_ = false;
  bool failed_ = false, ended_ = false;
  std::string header_;
  int64_t expected_ = 0, written_ = 0;
};
TNetworkFileReceiveHandle::TNetworkFileReceiveHandle(std::string receiveFilePath)
    : ReceiveFilePath(std::move(receiveFilePath)), RefreshTime(Clock::now()) {}

TNetworkFileReceiveHandle::~TNetworkFileReceiveHandle() = default;

bool TNetworkFileReceiveHandle::CheckSpace() {
  if (isMemory_) return true;
  EnsureParent(ReceiveFilePath);
  std::string folder = std::filesystem::path(ReceiveFilePath).parent_path().string();
  int64_t free = MyHardDisk::getHardDiskFreeSize(folder.empty() ? "." : folder);
  std::string fs = FileSystemNameFn ? FileSystemNameFn(ReceiveFilePath)
                                    : MyHardDisk::getFileSystemName(folder.empty() ? "." : folder);
  if (FileSize > kFat32Limit && fs == "FAT32") return false;
  return free >= FileSize - FilePos;
}

bool TNetworkFileReceiveHandle::OpenTarget() {
  bool opened = FilePos > 0
                    ? file_.Open(ReceiveFilePath, platform::TFile::TMode::Write)
                    : EnsureParent(ReceiveFilePath) &&
                          file_.Open(ReceiveFilePath, platform::TFile::TMode::CreateOrWrite);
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
      LostConnectError();
      break;
    }
    bool enough = CheckSpace();
    FieldMsg::SendBool(s, "IsEnoughSapce", enough);
    if (!enough) {
      LackSpaceHandle();
      break;
    }
    if (!isMemory_) {
      bool opened = OpenTarget();
      FieldMsg::SendBool(s, "IsCreateWrite", opened);
      if (!opened) {
        WriteFileError();
        break;
      }
      if (!MySocketUtil::ToBool(FieldMsg::Rev(s))) {
        AbandonTarget();
        ReadFileError();
        break;
      }
    }
    std::string stream = FieldMsg::Rev(s);
    if (stream.empty()) {
      s.Close();
      AbandonTarget();
      LostConnectError();
      break;
    }
    // The space check was made for the announced size: the stream must keep to it.
    if (MySocketUtil::ToInt64(stream) != FileSize) {
      s.Shutdown();
      AbandonTarget();
      RevFileError();
      break;
    }
    if (!isMemory_ && !StartTarget()) {
      s.Shutdown();
      WriteFileError();
      break;
    }
    bool failed = false;
    std::string piece;
    TBlockWriter writer(SendFileUtil::IsCompressedExtension(ReceiveFilePath),
                        [this](const char* data, size_t n) {
                          if (isMemory_) {
                            Memory.append(data, n);
                            return true;
                          }
                          if (file_.WriteAll(data, n)) return true;
                          LastError = file_.LastError();
                          return false;
                        });
    while (FilePos < FileSize) {
      std::string readOk = FieldMsg::Rev(s);
      if (!MySocketUtil::ToBool(readOk)) {
        if (readOk.empty()) {
          s.Close();
          LostConnectError();
        } else {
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
        RevFileError();
        failed = true;
        break;
      }
      int64_t received = 0;
      bool finished = false;
      writer.Begin(readSize);
      while (received < bufSize) {
        auto start = Clock::now();
        int64_t pieceSize = MySocketUtil::ToInt64(FieldMsg::Rev(s));
        piece.clear();
        if (pieceSize <= 0 || received + pieceSize > bufSize || !RevRaw(s, piece, pieceSize)) {
          IsLostConn = true;
          break;
        }
        received += pieceSize;
        writer.Feed(piece.data(), piece.size());
        AddCompletedSpace += pieceSize;
        AddRevSpace(pieceSize);
        std::string stopText = FieldMsg::Rev(s);
        if (stopText.empty()) {
          IsLostConn = true;
          break;
        }
        bool senderStop = MySocketUtil::ToBool(stopText);
        bool cont = CheckNextReceive();
        if (!cont) FieldMsg::Send(s, "ReceiveStatus", std::string("Stop"));
        FieldMsg::Send(s, "ReceiveStatus", std::string("LimitSpace"));
        FieldMsg::Send(s, "LimitBlockSize", getLimitBlockSize());
        if (senderStop || !cont) {
          IsStopTransfer = true;
          break;
        }
        int64_t ms = std::max<int64_t>(1, MsSince(start));
        FieldMsg::Send(s, "ReceiveStatus", std::string("Speed"));
        FieldMsg::Send(s, "RevSpeed", std::max<int64_t>(2048, pieceSize * 1000 / ms));
      }
      finished = received == bufSize && !IsStopTransfer && !IsLostConn;
      FieldMsg::Send(s, "ReceiveStatus", std::string("Completed"));
      if (IsStopTransfer) {
        DrainThenClose(s);
        failed = true;
        break;
      }
      if (IsLostConn) {
        s.Close();
        LostConnectError();
        failed = true;
        break;
      }
      if (!finished) {
        s.Close();
        RevFileError();
        failed = true;
        break;
      }
      int64_t restored = writer.Finish();
      int64_t written = restored == readSize ? readSize : 0;
      FieldMsg::Send(s, "WriteSize", written);
      if (written != readSize) {
        int64_t free = MyHardDisk::getHardDiskFreeSize(
            std::filesystem::path(ReceiveFilePath).parent_path().string());
        bool spaceOk = isMemory_ || free >= FileSize - FilePos;
        MySocketUtil::SendData(s, spaceOk);
        if (spaceOk) {
          WriteFileError();
        } else {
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
      WriteFileError();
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
