// The receiving side of a file stream: the shared restore buffers, the
// block sink and the receiver itself.
#include "transfer/FileStream.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <zlib.h>

#include "core/AppData.h"
#include "core/Msg.h"
#include "core/TimeUtil.h"
#include "platform/Platform.h"
#include "transfer/PathMapper.h"
#include "transfer/Scan.h"
#include "transfer/StreamInternal.h"

using namespace StreamDetail;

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
// the rest of the block is still on its way, with a fast running checksum.
// A compressed stream into memory (an archive) is inflated as its pieces
// come, so its files are written while the link still carries the rest.
// Into a file it is restored in one call once complete: libdeflate restores
// faster than zlib's streaming inflate, and a fast link would notice. So is
// one whose compressed data follows stored blocks, which may refer back to
// them. A block that turns out invalid is taken back (Rewind), so nothing
// unchecked stays behind.
class TBlockSink {
 public:
  struct TOutput {
    std::function<bool(const platform::TBufferSpan*, size_t)> Write;
    std::function<bool()> Rewind;  // back to where the block began
  };
  // inflateOnTheWay: compressed data is inflated as it arrives (an archive
  // unpacked on the way), not restored in one faster call at the end (a
  // file, where the faster call keeps up with a fast link).
  TBlockSink(bool raw, bool inflateOnTheWay, TOutput out)
      : raw_(raw), inflateOnTheWay_(inflateOnTheWay), out_(std::move(out)) {
    TRestorePool::Get().Join();
  }
  ~TBlockSink() {
    if (inflating_) inflateEnd(&z_);
    TRestorePool::Get().Leave();
  }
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
            if ((Byte(at_) & 0x06) != 0) {
              // Compressed from the start: inflated on the way when asked.
              state_ = inflateOnTheWay_ && written_ == 0 && StartInflate() ? TState::Inflate
                                                                           : TState::Compressed;
              break;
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
        case TState::Inflate:
          if (!Inflate(have)) return Fail();
          if (state_ == TState::Inflate) return;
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
  enum class TState { Raw, Head, Blocks, Inflate, Trailer, Compressed, Failed };
  static constexpr size_t kInflateChunk = 256 * 1024;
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

  bool StartInflate() {
    if (!inflating_) {
      z_ = {};
      if (inflateInit2(&z_, -15) != Z_OK) return false;
      inflating_ = true;
    } else if (inflateReset(&z_) != Z_OK) {
      return false;
    }
    if (!inflated_) inflated_.reset(new char[kInflateChunk]);
    return true;
  }

  // Inflates what arrived; false when the data is not valid deflate or
  // would restore more than the block's bytes. At the stream's end the
  // checksum follows (Trailer).
  bool Inflate(size_t have) {
    z_.next_in = reinterpret_cast<Bytef*>(buf_.get() + at_);
    z_.avail_in = static_cast<uInt>(have - at_);
    for (;;) {
      z_.next_out = reinterpret_cast<Bytef*>(inflated_.get());
      z_.avail_out = static_cast<uInt>(kInflateChunk);
      int rc = inflate(&z_, Z_NO_FLUSH);
      size_t produced = kInflateChunk - z_.avail_out;
      at_ = have - z_.avail_in;
      if (produced > 0) {
        adler_ = libdeflate_adler32(adler_, inflated_.get(), produced);
        if (!Put(inflated_.get(), produced)) return false;
      }
      if (rc == Z_STREAM_END) {
        state_ = TState::Trailer;
        return true;
      }
      if (rc == Z_BUF_ERROR || (rc == Z_OK && z_.avail_in == 0 && z_.avail_out > 0)) return true;
      if (rc != Z_OK) return false;
    }
  }

  bool raw_;
  bool inflateOnTheWay_;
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
  z_stream z_{};
  bool inflating_ = false;
  std::unique_ptr<char[]> inflated_;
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
  std::string rel;
  if (!PeerPath::RelativeBelow(ReceiveFilePath, base, rel) || rel.empty()) return;
  beneath_ = base;
  relative_ = std::move(rel);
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

namespace {
// The files streams are writing now, by path.
class TWriteClaims {
 public:
  static TWriteClaims& Get() {
    static TWriteClaims claims;
    return claims;
  }
  // A claim released when the last copy goes; null when the file stayed
  // busy for waitMs.
  std::shared_ptr<void> Claim(const std::string& path, int waitMs) {
    std::unique_lock g(m_);
    if (!freed_.wait_for(g, std::chrono::milliseconds(waitMs), [&] { return !held_.count(path); }))
      return nullptr;
    held_.insert(path);
    return std::shared_ptr<void>(this, [path](TWriteClaims* c) { c->Release(path); });
  }

 private:
  void Release(const std::string& path) {
    {
      std::lock_guard g(m_);
      held_.erase(path);
    }
    freed_.notify_all();
  }
  std::mutex m_;
  std::condition_variable freed_;
  std::set<std::string> held_;
};
// An old stream whose peer is gone ends within its read bound.
constexpr int kClaimWaitMs = 30000;
}  // namespace

bool TNetworkFileReceiveHandle::OpenTarget() {
  writeClaim_ = TWriteClaims::Get().Claim(ReceiveFilePath, kClaimWaitMs);
  if (!writeClaim_) {
    LastError = {EBUSY, ReceiveFilePath + ": another transfer is writing this file"};
    return false;
  }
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
  if (MsSince(RefreshTime) >= kProgressRefreshMs) {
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
      LastError.SetIfNone(EPROTO, "the sending computer announced no valid file");
      LostConnectError();
      break;
    }
    if (preview_) {
      std::string made = MySocketUtil::RevData(s);
      if (made.empty()) {
        s.Close();
        LastError.SetIfNone(ECONNRESET, "the connection was lost");
        LostConnectError();
        break;
      }
      PreviewMade = MySocketUtil::ToBool(made);
      if (!PreviewMade) {
        ok = true;
        break;
      }
    } else {
      bool enough = CheckSpace();
      FieldMsg::SendBool(s, "IsEnoughSapce", enough);
      if (!enough) {
        LastError.SetIfNone(ENOSPC, "No space left on device");
        LackSpaceHandle();
        break;
      }
    }
    if (!isMemory_) {
      bool opened = OpenTarget();
      FieldMsg::SendBool(s, "IsCreateWrite", opened);
      if (!opened) {
        LastError.SetIfNone(EIO, "the file could not be created");
        WriteFileError();
        break;
      }
      if (!MySocketUtil::ToBool(FieldMsg::Rev(s))) {
        AbandonTarget();
        LastError.SetIfNone(EIO, "the sending computer could not read the file");
        ReadFileError();
        break;
      }
    }
    std::string stream = FieldMsg::Rev(s);
    if (stream.empty()) {
      s.Close();
      AbandonTarget();
      LastError.SetIfNone(ECONNRESET, "the connection was lost");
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
      LastError.SetIfNone(EPROTO, "the stream size differs from the announced size");
      RevFileError();
      break;
    }
    if (!isMemory_ && !StartTarget()) {
      s.Shutdown();
      LastError.SetIfNone(EIO, "the file could not be written");
      WriteFileError();
      break;
    }
    // An archive in memory holds its bytes from the process-wide budget; it
    // waits its turn (the sender waits a minute for the first answer) and
    // otherwise ends, to be tried again later.
    if (isMemory_ && FileSize > 0) {
      if (!memoryLease_.Grow(static_cast<size_t>(FileSize), kBudgetWaitMs)) {
        s.Shutdown();
        LastError.SetIfNone(EBUSY, "too many archives in memory at once");
        LostConnectError();
        break;
      }
      Memory.reserve(static_cast<size_t>(FileSize));
    }
    bool failed = false;
    size_t memoryMark = 0;
    TBlockSink sink(SendFileUtil::IsCompressedExtension(ReceiveFilePath), isMemory_,
                    {[this](const platform::TBufferSpan* spans, size_t count) {
                       if (isMemory_) {
                         for (size_t i = 0; i < count; ++i)
                           Memory.append(spans[i].Data, spans[i].Size);
                         // Reserved whole above: appending never moves it.
                         if (OnMemoryGrew && Memory.capacity() >= static_cast<size_t>(FileSize))
                           OnMemoryGrew(Memory.data(), Memory.size());
                         return true;
                       }
                       if (file_.WriteAllV(spans, count)) return true;
                       LastError = file_.LastError();
                       return false;
                     },
                     [this, &memoryMark] {
                       if (isMemory_) {
                         if (OnMemoryRewound) OnMemoryRewound(memoryMark);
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
          LastError.SetIfNone(ECONNRESET, "the connection was lost");
          LostConnectError();
        } else {
          LastError.SetIfNone(EIO, "the sending computer could not read the file");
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
        LastError.SetIfNone(EPROTO, "a block larger than allowed");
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
        LastError.SetIfNone(ECONNRESET, "the connection was lost");
        LostConnectError();
        failed = true;
        break;
      }
      if (!finished) {
        s.Close();
        LastError.SetIfNone(EPROTO, "the block did not arrive whole");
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
          LastError.SetIfNone(EIO, "the block could not be written or was not valid");
          WriteFileError();
        } else {
          LastError.SetIfNone(ENOSPC, "No space left on device");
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
  writeClaim_.reset();
  if (ok) {
    RevFileCompleted();
  } else {
    RevFileFaild();
  }
  return ok;
}
