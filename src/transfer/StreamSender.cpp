// The sending side of a file stream: its watch thread, the read-ahead and
// the sender itself.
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

using namespace StreamDetail;

// ---- watch thread
TWatchRevThread::TWatchRevThread(TTcpSocket& socket)
    : TDebugThread("TWatchRevThread"), TcpSocket(socket) {}

// The thread is told to end, then woken under the lock so that a wait in Execute for the next
// block sees it. StopAndWait then waits for the thread, which may still be inside a socket read
// until that read returns.
TWatchRevThread::~TWatchRevThread() {
  Terminate();
  {
    std::lock_guard g(m_);
    c_.notify_all();
  }
  StopAndWait();
}

// The flags from the last block are cleared before reading_ is set, so the sending thread never
// sees an old Stop or Completed for the new block. Setting reading_ hands the socket's incoming
// side to the watch thread until "Completed" or a lost connection.
void TWatchRevThread::ResumeBlock() {
  IsRevStop = IsRevLostConn = IsRevCompleted = false;
  std::lock_guard g(m_);
  reading_ = true;
  c_.notify_all();
}

// A watch thread is reused only for the same socket, and only when it is not reading and not
// ending. Its speed goes back to 2048 with SpeedSeen false, so the next block ramps up again. A
// RevLimitSpace of -1 means no limit from the receiver.
bool TWatchRevThread::TakeFor(const TTcpSocket& socket) {
  std::lock_guard g(m_);
  if (&socket != &TcpSocket || reading_ || Terminated()) return false;
  IsRevStop = IsRevLostConn = IsRevCompleted = false;
  RevSpeed = 2048;
  SpeedSeen = false;
  RevLimitSpace = -1;
  return true;
}

// True once the watch thread has finished reading the block's answers; false after maxSeconds.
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
    // One block's answers: any number of Speed, LimitSpace and Stop values, each followed by its
    // value where one is sent, ended by "Completed". Any other text, including the empty text of a
    // lost connection, ends the block as lost. The receiver sends "LimitSpace" and then a
    // "LimitBlockSize" frame, and that frame's value is read here as the limit.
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
    // Only after this may the sending thread read the socket itself, such as the "WriteSize"
    // answer that follows "Completed".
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
  // thread_ is the last member, so it is built after make_, the mutex and the state that Run uses.
  explicit TReadAhead(TMake make) : make_(std::move(make)), thread_([this] { Run(); }) {}
  // A block that Run is making is finished before join returns, because stop_ is only checked
  // between blocks.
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

  // Replaces any posted block that has not been started. The caller posts one block and then takes
  // it before posting again.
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
    // Idle: nothing was posted. Pending: the helper has not begun, so the caller makes the block
    // itself and sets the state to Idle so the helper never makes it too. Working: the caller
    // waits for Done, and tick keeps the link alive meanwhile.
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
  // The Working state tells Take to wait for this thread instead of making the block a second
  // time.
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
      // The block is made without the lock, so Take and the destructor can still take the lock
      // while the read and the encoding run.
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

std::unique_ptr<TNetworkFileSendHandle> TNetworkFileSendHandle::FromMemory(
    std::string name, std::string data, std::optional<TEncodedBlock> encoded) {
  auto h = std::make_unique<TNetworkFileSendHandle>(std::move(name));
  h->SetMemorySource(std::move(data), std::move(encoded));
  return h;
}

// Releases this handle's share of the watch thread first. The thread itself ends only when its
// last owner lets it go.
TNetworkFileSendHandle::~TNetworkFileSendHandle() {
  watch_.reset();
}

void TNetworkFileSendHandle::SetTcpSocket(TTcpSocket* socket) {
  SetTcpSocket(socket, nullptr);
}

// A watch thread from an earlier stream is kept only when TakeFor accepts it for this same socket.
// Otherwise a new one is started here.
void TNetworkFileSendHandle::SetTcpSocket(TTcpSocket* socket,
                                          std::shared_ptr<TWatchRevThread> watch) {
  TcpSocket = socket;
  if (watch && watch->TakeFor(*socket)) {
    watch_ = std::move(watch);
    return;
  }
  watch_ = std::make_shared<TWatchRevThread>(*socket);
  watch_->Start();
}

// Hands progress on at most every 250 ms. It returns true in every case, so the "IsStopSend" flag
// sent after each piece is always false.
bool TNetworkFileSendHandle::CheckNextSend() {
  if (MsSince(RefreshTime) >= kProgressRefreshMs) {
    RefreshCompletedSpace();
    RefreshTime = Clock::now();
  }
  return true;
}

// Reads the receiver's answer to its space check. An empty answer means nothing came back in time.
bool TNetworkFileSendHandle::CheckSpace() {
  std::string space = FieldMsg::Rev(*TcpSocket);
  if (space.empty()) {
    TcpSocket->Close();
    LastError.SetIfNone(ETIMEDOUT, "the receiving computer did not answer");
    LostConnectError();
    return false;
  }
  if (!MySocketUtil::ToBool(space)) {
    LastError.SetIfNone(ENOSPC, "not enough space on the receiving computer");
    LackSpaceHandle();
    return false;
  }
  return true;
}

bool TNetworkFileSendHandle::ReadSourceInfo(int64_t& size, TDateTime& time) {
  return ReadLocalFileInfo(SendFilePath, size, time);
}

// The size from ReadSourceInfo is what was announced and what the receiver checked its space
// against. A file that changed size since then is refused with EAGAIN rather than streamed with a
// different length.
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

// Fills the spans in order from pos and returns the byte count, which is less than asked for at
// the end of the data. For example, with 100 bytes in memory, pos 90 and two spans of 8, the first
// span gets 8, the second gets 2, and the result is 10. A negative result means the file read
// failed, and LastError holds why.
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

// At most kBlockSize bytes, and 0 at or past the end. The buffer grows but never shrinks, so a
// reused slot keeps its memory.
long TNetworkFileSendHandle::ReadBlock(int64_t pos, std::vector<char>& block) {
  int64_t want = std::min<int64_t>(kBlockSize, FileSize - pos);
  if (want <= 0) return 0;
  if (static_cast<int64_t>(block.size()) < want) block.resize(static_cast<size_t>(want));
  platform::TBufferSpan span{block.data(), static_cast<size_t>(want)};
  return static_cast<long>(ReadSpans(pos, &span, 1));
}

// Rates are raw bytes per millisecond. Rate[0] is for stored blocks and Rate[1] for compressed
// ones, both measured by SendBlock; Packer is the encoder's own speed. For example, stored 100,
// Rate[1] 150 and Packer 120 give packed 120 > 100, so blocks are compressed, and every 16th call
// sends one stored block to measure again.
bool TNetworkFileSendHandle::ChooseCompress(const char* sample, size_t size) {
  // Compress only when that makes blocks arrive sooner: on a link faster
  // than the compressor, stored blocks win. Both ways are measured as the
  // transfer goes, and the one not in use is tried again now and then.
  bool compress = SendFileUtil::SampleRatio(sample, size) <= 0.97;
  std::lock_guard g(choice_->Lock);
  if (compress) {
    double stored = choice_->Rate[0], packed = std::min(choice_->Rate[1], choice_->Packer);
    if (choice_->Rate[1] > 0 && stored <= 0) {
      compress = false;  // not tried yet
    } else if (choice_->Rate[1] > 0 && stored > 0) {
      bool best = packed > stored;
      bool probe = ++choice_->SinceProbe % 16 == 0;
      // A compressor slower than half the stored rate cannot win: trying it
      // on a whole block would only keep the link waiting.
      if (!best && choice_->Packer < stored / 2) probe = false;
      compress = probe ? !best : best;
    }
  }
  choice_->LastCompressed = compress;
  return compress;
}

// Prepare may run on the read-ahead thread, so the shared choice is read and written only under
// choice_->Lock. A ReadSize of 0 or less comes back as a failed read for Update.
TNetworkFileSendHandle::TPrepared TNetworkFileSendHandle::Prepare(int64_t pos, TPrepared slot) {
  slot.Compressed = false;
  int64_t want = std::min<int64_t>(kBlockSize, FileSize - pos);
  // Files that are already compressed go raw: Data points at Raw, and BufSize equals ReadSize.
  if (SendFileUtil::IsCompressedExtension(SendFilePath)) {
    slot.ReadSize = ReadBlock(pos, slot.Raw);
    slot.Data = slot.Raw.data();
    slot.BufSize = static_cast<size_t>(std::max<long>(slot.ReadSize, 0));
    return slot;
  }
  // A prepared buffer is used only when the whole source is one block from position 0, and only
  // when its raw size matches.
  if (ahead_ && pos == 0 && want == FileSize) {
    // Decided before the stream: compressed already, or stored.
    bool packed = !ahead_->Buffer.empty() && ahead_->RawSize == want;
    {
      std::lock_guard g(choice_->Lock);
      choice_->LastCompressed = packed;
    }
    slot.ReadSize = static_cast<long>(want);
    if (packed) {
      slot.Data = ahead_->Buffer.data();
      slot.BufSize = ahead_->Buffer.size();
      slot.Compressed = true;
      return slot;
    }
    slot.BufSize = codec_->Encode(memory_.data(), static_cast<size_t>(want), slot.Buffer, false);
    slot.Data = slot.Buffer.data();
    return slot;
  }
  bool leaningStored;
  {
    std::lock_guard g(choice_->Lock);
    leaningStored = !choice_->LastCompressed;
  }
  bool compress = true;
  const char* raw = nullptr;  // the block's bytes in a row, for the encoder
  // Stored is tried first when the last block went stored. For want = 1,048,576, the layout has 17
  // stored blocks, so StoredBufSize gives 4+2+85+1,048,576+4 = 1,048,671 bytes.
  if (leaningStored && want > 0) {
    // Read straight into the stored blocks' places: no copy when they go so.
    auto length = TBlockCodec::StoredBufSize(static_cast<size_t>(want));
    if (slot.Buffer.size() < length) slot.Buffer.resize(length);
    std::vector<platform::TBufferSpan> gaps;
    TBlockCodec::LayStored(static_cast<size_t>(want), slot.Buffer.data(), gaps);
    int64_t got = ReadSpans(pos, gaps.data(), gaps.size());
    slot.ReadSize = static_cast<long>(got);
    // Buffer and BufSize are left as they were. Update sees the ReadSize and reports a read error.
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
    raw = slot.Raw.data();
  } else if (isMemory_) {
    // An archive in memory is encoded from where it lies: no copy first.
    slot.ReadSize =
        static_cast<long>(std::clamp<int64_t>(static_cast<int64_t>(memory_.size()) - pos, 0, want));
    if (slot.ReadSize <= 0) return slot;
    raw = memory_.data() + pos;
    compress = ChooseCompress(raw, static_cast<size_t>(slot.ReadSize));
  } else {
    slot.ReadSize = ReadBlock(pos, slot.Raw);
    if (slot.ReadSize <= 0) return slot;
    raw = slot.Raw.data();
    compress = ChooseCompress(raw, static_cast<size_t>(slot.ReadSize));
  }
  // The encoder's speed is measured only for compressed blocks, since stored blocks tell nothing
  // about it.
  auto start = Clock::now();
  slot.BufSize = codec_->Encode(raw, static_cast<size_t>(slot.ReadSize), slot.Buffer, compress);
  slot.Compressed = compress;
  if (compress) {
    std::lock_guard g(choice_->Lock);
    choice_->Packer = static_cast<double>(slot.ReadSize) /
                      static_cast<double>(std::max<int64_t>(1, MsSince(start)));
  }
  slot.Data = slot.Buffer.data();
  // A zero length marks the block as unreadable for Update.
  if (slot.BufSize == 0) slot.ReadSize = -1;
  return slot;
}

// Sends one encoded block in pieces. Each piece is a "TotalSendSize" frame with its bytes, then an
// "IsStopSend" flag, the order the receiver reads them in. Progress counts the buffer bytes as
// they leave, and blockCounted_ keeps the count so that UncountBlock can take it back.
bool TNetworkFileSendHandle::SendBlock(const char* data, size_t bufSize, int64_t rawSize,
                                       bool compressed) {
  TTcpSocket& s = *TcpSocket;
  auto begun = Clock::now();
  watch_->ResumeBlock();
  blockCounted_ = 0;
  int64_t sent = 0;
  int64_t size = static_cast<int64_t>(bufSize);
  while (sent < size) {
    // RevSpeed is the receiver's bytes per second for the last piece, so a piece carries about one
    // second of data. Every piece is capped by kReadPieceSize and the bytes left, and is at least
    // 1024 bytes.
    int64_t pace = watch_->RevSpeed;
    if (!watch_->SpeedSeen) {
      // Until the receiver reports its speed, pieces grow from the cautious
      // start instead of staying tiny.
      pace = rampPace_;
      rampPace_ = std::min(rampPace_ * 2, kReadPieceSize);
    }
    int64_t own = getLimitSpace();
    if (own > 0) pace = std::min(pace, own);
    // The receiver's limit is copied from the watch thread after each piece, so it takes effect
    // one piece late.
    if (RevLimitSpace > 0) pace = std::min(pace, RevLimitSpace);
    pace = std::max<int64_t>(1024, pace);
    int64_t piece = std::min({size - sent, kReadPieceSize, pace});
    blockCounted_ += piece;
    std::string head = FieldMsg::Frame("TotalSendSize", std::to_string(piece));
    // A failed send still counts the piece. The caller's UncountBlock takes it back.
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
  // The receiver sends "Completed" after each block, even a stopped one, so a block that gets no
  // answer within 65 s counts as a lost connection.
  if (!watch_->WaitBlockDone(65)) IsLostConn = true;
  {
    std::lock_guard g(choice_->Lock);
    // The time covers the whole block up to its confirmation, so the rate is what the link
    // delivered for the chosen encoding.
    choice_->Rate[compressed ? 1 : 0] =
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
    LastError.SetIfNone(ECONNRESET, "the connection was lost");
    LostConnectError();
    return false;
  }
  if (!watch_->IsRevCompleted) {
    s.Close();
    LastError.SetIfNone(EPROTO, "the receiving computer did not confirm the block");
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

// The message order matches the receiver: FileSize, FilePos and FileTime, then either the preview
// flag or the receiver's space answer. For disk files, the receiver's create answer comes next and
// this side sends its open answer. Then StreamFileSize, and for each block IsReadOK, ReadSize,
// BufSize, the pieces, and the receiver's WriteSize.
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
    if (preview_) {
      MySocketUtil::SendData(s, previewMade_);
      if (!previewMade_) {
        ok = true;
        break;
      }
    } else if (!CheckSpace()) {
      break;
    }
    if (!isMemory_) {
      std::string created = FieldMsg::Rev(s);
      if (!MySocketUtil::ToBool(created)) {
        LastError.SetIfNone(EIO, "the receiving computer could not create the file");
        WriteFileError();
        break;
      }
      bool opened = OpenSource();
      FieldMsg::SendBool(s, "IsCreateRead", opened);
      if (!opened) {
        LastError.SetIfNone(EIO, "the file could not be opened");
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
    // A helper thread is only worth its cost when more than one block remains.
    if (FileSize - FilePos > kBlockSize) ahead = std::make_unique<TReadAhead<TPrepared>>(make);
    TPrepared spare;
    if (ahead && FilePos < FileSize) ahead->Post(FilePos, {});
    while (FilePos < FileSize) {
      THeatBeatHelper beat(s);
      // While the helper is still working, the tick calls beat.CheckSend every 100 ms.
      TPrepared current = ahead ? ahead->Take([&beat] { beat.CheckSend(); }) : make(FilePos, {});
      // The next block is posted before this one is sent, so it is read and encoded during
      // SendBlock. It reuses the buffers of the block before this one.
      int64_t nextPos = FilePos + std::max<long>(current.ReadSize, 0);
      if (ahead && current.ReadSize > 0 && nextPos < FileSize)
        ahead->Post(nextPos, std::move(spare));
      bool readOk = current.ReadSize > 0;
      FieldMsg::SendBool(s, "IsReadOK", readOk);
      if (!readOk) {
        LastError.SetIfNone(EIO, "the file could not be read");
        ReadFileError();
        failed = true;
        break;
      }
      LastReadSize = static_cast<int32_t>(current.ReadSize);
      LastCompressed = current.Compressed;
      LastBufSize = static_cast<int32_t>(current.BufSize);
      FieldMsg::Send(s, "ReadSize", int64_t(LastReadSize));
      FieldMsg::Send(s, "BufSize", int64_t(LastBufSize));
      if (!SendBlock(current.Data, current.BufSize, current.ReadSize, current.Compressed)) {
        UncountBlock();
        failed = true;
        break;
      }
      std::string written = FieldMsg::Rev(s);
      // A block the receiver did not confirm in full is taken out of the progress it added while
      // sending.
      if (written.empty() || MySocketUtil::ToInt64(written) != LastReadSize) UncountBlock();
      if (written.empty()) {
        s.Close();
        LastError.SetIfNone(ECONNRESET, "the connection was lost");
        LostConnectError();
        failed = true;
        break;
      }
      if (MySocketUtil::ToInt64(written) != LastReadSize) {
        std::string enough = MySocketUtil::RevData(s);
        if (MySocketUtil::ToBool(enough)) {
          LastError.SetIfNone(EIO, "the receiving computer could not write the file");
          WriteFileError();
        } else {
          LastError.SetIfNone(ENOSPC, "not enough space on the receiving computer");
          LackSpaceHandle();
        }
        failed = true;
        break;
      }
      // The pieces counted buffer bytes, and this turns the count into file bytes. For example,
      // readSize 1,048,576 and bufSize 400,000 add 648,576.
      if (LastReadSize != LastBufSize) {
        int64_t diff = int64_t(LastReadSize) - LastBufSize;
        AddCompletedSpace += diff;
        AddSendedSpace(diff);
      }
      AddConfirmedSpace(LastReadSize);
      FilePos += LastReadSize;
      spare = std::move(current);  // its buffers serve the block after next
    }
    ahead.reset();  // never leave a read running on a closed file
    if (failed) break;
    ok = FilePos == FileSize;
  } while (false);
  // Progress is handed on a last time here, since CheckNextSend passes it on at most every 250 ms.
  RefreshCompletedSpace();
  file_.Close();
  if (!ok) InterruptedHandle();
  return ok;
}
