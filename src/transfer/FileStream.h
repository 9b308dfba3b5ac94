// One file's bytes over an established connection: 8 MiB blocks, each
// compressed as one zlib stream (raw for zip, 7z and rar), sent in pieces
// paced by the receiver's measured speed, resumable from FilePos; and the
// local copy with the same resume and progress rules.
//
// Every hook is a virtual operation the feature using a handle overrides.
// Thread rules: a handle is used by one job thread; the sender's watch thread
// only reads the socket while the job thread writes it.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/DebugLock.h"
#include "core/MemoryBudget.h"
#include "net/SocketUtil.h"
#include "platform/File.h"

inline constexpr int64_t kReadPieceSize = 512 * 1024;       // one read, one piece
inline constexpr int64_t kBlockSize = 16 * kReadPieceSize;  // 8 MiB
// How long a large file's transfer waits for its resume record to be written.
inline constexpr int kRecordSaveWaitMs = 10000;
inline constexpr int64_t kFat32Limit = 4LL * 1073741824LL;  // larger files need another file system

// Field messages: a JSON envelope whose value is the field's text. Reading
// skips heartbeats ("<33>").
namespace FieldMsg {
bool Send(TTcpSocket& s, const std::string& key, const std::string& value);
bool Send(TTcpSocket& s, const std::string& key, int64_t value);
bool SendBool(TTcpSocket& s, const std::string& key, bool value);
std::string Rev(TTcpSocket& s, int waitSeconds = 60);
// The bytes Send writes, for sending several fields at once.
std::string Frame(const std::string& key, const std::string& value);
// A field's value or a plain line, whichever comes; heartbeats of either
// form are skipped.
std::string RevAny(TTcpSocket& s, int waitSeconds = 60);
}  // namespace FieldMsg

namespace SendFileUtil {
// The most one block may take on the wire: a block's bytes, or its zlib
// stream with the length in front when that is larger (incompressible data).
inline constexpr int64_t MaxBufSize = kBlockSize + kBlockSize / 512 + 1024;
// "zip", "7z" and "rar" travel raw.
bool IsCompressedExtension(const std::string& path);
// 4-byte little-endian raw length + one zlib stream (window bits 15).
std::string CompressStream(const std::string& raw);
// False when the buffer is malformed or its length does not match.
bool DecompressStream(const std::string& buffer, std::string& raw);
// Compression level for a block: 0 (stored) when a sample barely shrinks.
int ChooseLevel(const char* data, size_t size);
// Compressed size / raw size of a sample of the block.
double SampleRatio(const char* data, size_t size);
}  // namespace SendFileUtil

namespace HeartBeatReceiver {
// Sends the heartbeat field when more than 10 whole seconds passed since last.
void CheckSend(TTcpSocket& s, std::chrono::steady_clock::time_point& last);
std::string CheckReceive(TTcpSocket& s);
}  // namespace HeartBeatReceiver

class THeatBeatHelper {
 public:
  explicit THeatBeatHelper(TTcpSocket& s) : socket_(s), last_(std::chrono::steady_clock::now()) {}
  void CheckSend() { HeartBeatReceiver::CheckSend(socket_, last_); }

 private:
  TTcpSocket& socket_;
  std::chrono::steady_clock::time_point last_;
};

// The speed meter shared by the transfers of one job, with an optional limit.
class TRefreshSpeedInfo {
 public:
  TRefreshSpeedInfo();
  bool AddCompleted(int64_t n);  // true when a new LastSpeed was computed
  void SetLimitInfo(bool isLimited, int64_t limitSpeed);
  int64_t LastSpeed();
  int64_t LimitLeft();  // bytes left in the current window when limited, else -1

 private:
  std::mutex SpeedLock;
  std::chrono::steady_clock::time_point SpeedTime;
  int64_t Speed = 0;
  int64_t lastSpeed_ = 0;
  bool IsLimited = false;
  int64_t LimitSpeed = 0;
};

class TWatchRevThread : public TDebugThread {
 public:
  explicit TWatchRevThread(TTcpSocket& socket);
  ~TWatchRevThread() override;
  void ResumeBlock();  // clears the flags and reads until "Completed" or a loss
  bool WaitBlockDone(int maxSeconds);
  // For the next stream on the same connection: true (and the figures of
  // the last one forgotten) when it watches that socket and reads nothing now.
  bool TakeFor(const TTcpSocket& socket);
  std::atomic<bool> IsRevStop{false}, IsRevLostConn{false}, IsRevCompleted{false};
  std::atomic<int64_t> RevSpeed{2048};
  std::atomic<bool> SpeedSeen{false};  // the receiver has reported its speed
  std::atomic<int64_t> RevLimitSpace{-1};

 protected:
  void Execute() override;

 private:
  TTcpSocket& TcpSocket;
  std::mutex m_;
  std::condition_variable c_;
  bool reading_ = false;
};

class TBlockCodec;

// An in-memory source's one block, encoded before its stream starts (an
// archive compressed while the one before it travels), so the link does
// not wait for the compressor.
struct TEncodedBlock {
  std::vector<char> Buffer;  // the compressed block; empty: it goes stored
  int64_t RawSize = 0;       // the bytes it restores to
};

namespace SendFileUtil {
// Compresses raw (one block at most) into out; false, and out left empty,
// when the data barely shrinks or is larger than a block.
bool EncodeAhead(const char* raw, size_t size, TEncodedBlock& out);
}  // namespace SendFileUtil

// Whether blocks go compressed, as a connection's streams learn it: the raw
// bytes per ms that blocks reached the receiver, stored [0] and compressed
// [1], and the compressor's own rate. Shared by the streams of one
// connection, so a folder's archives (one block each) choose by what the
// ones before them measured.
struct TStreamChoice {
  std::mutex Lock;
  double Rate[2] = {0, 0};
  double Packer = 0;
  int SinceProbe = 0;
  bool LastCompressed = true;  // the block before went compressed
  // A whole stream's rate where more than its blocks count: an archive's
  // ends only when the receiver has unpacked it, and a compressed block
  // reaches the unpacker only whole.
  void Measured(bool compressed, int64_t rawBytes, int64_t ms) {
    std::lock_guard g(Lock);
    Rate[compressed ? 1 : 0] =
        static_cast<double>(rawBytes) / static_cast<double>(std::max<int64_t>(1, ms));
  }
  // For a block compressed ahead of the link, where the compressor's time
  // shows in the measured rates themselves (the link waits for it only
  // when it falls behind): compressed until measured, then the faster way,
  // the other tried now and then.
  bool CompressAhead() {
    std::lock_guard g(Lock);
    if (Rate[1] <= 0) return true;
    if (Rate[0] <= 0) return false;
    bool best = Rate[1] > Rate[0];
    return ++SinceProbe % 16 == 0 ? !best : best;
  }
};

class TNetworkFileSendHandle {
 public:
  explicit TNetworkFileSendHandle(std::string sendFilePath);
  // An in-memory source (a packed zip); step 4 of the exchange is left out.
  static std::unique_ptr<TNetworkFileSendHandle> FromMemory(
      std::string name, std::string data, std::optional<TEncodedBlock> encoded = std::nullopt);
  virtual ~TNetworkFileSendHandle();
  void SetTcpSocket(TTcpSocket* socket);
  // The same, with the watch thread of an earlier stream on this connection
  // when it is free: a thread started per file costs a small file more than
  // its bytes do on a busy computer.
  void SetTcpSocket(TTcpSocket* socket, std::shared_ptr<TWatchRevThread> watch);
  std::shared_ptr<TWatchRevThread> Watch() const { return watch_; }
  // The compression choice of the connection's earlier streams.
  void ShareChoice(std::shared_ptr<TStreamChoice> choice) {
    if (choice) choice_ = std::move(choice);
  }
  std::shared_ptr<TStreamChoice> Choice() const { return choice_; }
  bool Update();

  std::string SendFilePath;
  int64_t FileSize = 0, FilePos = 0;
  TDateTime FileTime;
  int64_t AddCompletedSpace = 0;
  int64_t RevLimitSpace = -1;
  bool IsStopTransfer = false, IsLostConn = false;
  // The last block's figures (tests, diagnostics).
  int32_t LastReadSize = 0, LastBufSize = 0;
  bool LastCompressed = false;
  // Why the stream failed (the source could not be opened or read, the
  // receiver refused...), for error lines and logs.
  platform::TFsError LastError;

 protected:
  // Reads the receiver's space answer; false ends the stream (hooks called).
  virtual bool CheckSpace();
  // The source's size and time for the stream header; false when it does
  // not exist (the size sent is then 0).
  virtual bool ReadSourceInfo(int64_t& size, TDateTime& time);
  // Opens the source; its size must be the size announced.
  virtual bool OpenSource();
  platform::TFile& SourceFile() { return file_; }
  // Sends data from memory instead of a file (a packed zip); encoded, when
  // given, is its one block as it is to go (anything else is stored).
  void SetMemorySource(std::string data, std::optional<TEncodedBlock> encoded = std::nullopt) {
    isMemory_ = true;
    memory_ = std::move(data);
    ahead_ = std::move(encoded);
  }

 public:
  // A preview from memory: no space exchange; one plain Boolean (made)
  // takes the place of the create exchange, and a false one ends the stream.
  void SetPreviewSource(bool made, std::string data) {
    SetMemorySource(std::move(data));
    preview_ = true;
    previewMade_ = made;
  }

 protected:
  virtual bool CheckNextSend();  // the continue check
  virtual void RefreshCompletedSpace() { AddCompletedSpace = 0; }
  virtual void AddSendedSpace(int64_t n) {}  // bytes on the link: speed and pace
  // Bytes of the source the receiver confirmed written (a whole block):
  // what survives a kill of either side, so what progress counts.
  virtual void AddConfirmedSpace(int64_t n) {}
  virtual int64_t getLimitSpace() { return -1; }
  virtual void LackSpaceHandle() {}
  virtual void InterruptedHandle() {}
  virtual void ReadFileError() {}
  virtual void WriteFileError() {}
  virtual void LostConnectError() {}
  virtual void SendFileError() {}

 private:
  // One block read and encoded, ready to go.
  struct TPrepared {
    long ReadSize = 0;
    std::vector<char> Raw, Buffer;
    const char* Data = nullptr;
    size_t BufSize = 0;
    bool Compressed = false;
  };
  int64_t ReadSpans(int64_t pos, const platform::TBufferSpan* spans, size_t count);
  long ReadBlock(int64_t pos, std::vector<char>& block);
  bool ChooseCompress(const char* sample, size_t size);
  TPrepared Prepare(int64_t pos, TPrepared slot);
  bool SendBlock(const char* data, size_t bufSize, int64_t rawSize, bool compressed);
  // The pieces of a block the receiver did not write are taken back from progress.
  void UncountBlock();
  int64_t blockCounted_ = 0;
  std::unique_ptr<TBlockCodec> codec_;
  std::shared_ptr<TStreamChoice> choice_ = std::make_shared<TStreamChoice>();
  int64_t rampPace_ = 2048;
  TTcpSocket* TcpSocket = nullptr;
  std::shared_ptr<TWatchRevThread> watch_;
  bool isMemory_ = false;
  bool preview_ = false, previewMade_ = false;
  std::string memory_;
  std::optional<TEncodedBlock> ahead_;
  platform::TFile file_;
  std::chrono::steady_clock::time_point RefreshTime;
};

class TNetworkFileReceiveHandle {
 public:
  explicit TNetworkFileReceiveHandle(std::string receiveFilePath);
  virtual ~TNetworkFileReceiveHandle();
  void SetTcpSocket(TTcpSocket* socket) { TcpSocket = socket; }
  // Writes into Memory instead of a file (the packed zip), at most cap bytes.
  void SetMemoryTarget(int64_t cap = kMaxMemoryTarget) {
    isMemory_ = true;
    memoryCap_ = std::min(cap, kMaxMemoryTarget);
  }
  // A preview into memory, at most cap bytes: no space exchange, and the
  // owner's one Boolean says whether a preview follows (PreviewMade).
  void SetPreviewTarget(int64_t cap) {
    SetMemoryTarget(cap);
    preview_ = true;
  }
  bool PreviewMade = false;
  // The target lies below base, which this program owns: every folder and
  // the file itself are then opened by the kernel beneath it, following no
  // link, so nothing a peer placed there can redirect the write.
  void SetBeneath(const std::string& base);
  bool Update();

  std::string ReceiveFilePath;
  std::string Memory;
  // A memory target's bytes as they arrive (an archive unpacked on the
  // way): Memory's first n bytes are final and stay where they are; a
  // rewind to n means the bytes from n on are to change.
  std::function<void(const char* data, size_t n)> OnMemoryGrew;
  std::function<void(size_t n)> OnMemoryRewound;
  int64_t FileSize = 0, FilePos = 0;
  TDateTime FileTime;
  int64_t AddCompletedSpace = 0;
  bool IsStopTransfer = false, IsLostConn = false;
  // Why the stream failed (the target could not be opened or written, the
  // sender's stream was not valid...), for error lines and logs.
  platform::TFsError LastError;

  // Bounds on what a sender may announce.
  static constexpr int64_t kMaxFileSize = int64_t(1) << 50;  // 1 PiB
  static constexpr int64_t kMaxMemoryTarget = int64_t(64) << 20;
  // How long an archive waits for room in the memory budget.
  inline static int kBudgetWaitMs = 45000;

  // The file-system name of a target path; tests replace it.
  inline static std::function<std::string(const std::string&)> FileSystemNameFn;

 protected:
  virtual bool CheckSpace();
  // Opens the target without emptying it (a failed sender must not cost the
  // receiver its copy); StartTarget empties it once the sender has opened its source.
  virtual bool OpenTarget();
  virtual bool StartTarget();
  // The sender could not open its source: a target this stream created goes.
  virtual void AbandonTarget();
  virtual bool CheckNextReceive();
  virtual void RefreshCompletedSpace() { AddCompletedSpace = 0; }
  virtual void LastRefreshCompletedSpace() { RefreshCompletedSpace(); }
  virtual void AddRevSpace(int64_t n) {}
  virtual int64_t getLimitBlockSize() { return -1; }
  virtual void RevFileCompleted();
  virtual void LackSpaceHandle() {}
  virtual void RevFileFaild() {}
  virtual void ReadFileError() {}
  virtual void WriteFileError() {}
  virtual void LostConnectError() {}
  virtual void RevFileError() {}

 private:
  TTcpSocket* TcpSocket = nullptr;
  bool MakeParent();
  bool OpenFile(platform::TFile::TMode mode);
  std::string beneath_, relative_;
  bool isMemory_ = false;
  bool preview_ = false;
  int64_t memoryCap_ = kMaxMemoryTarget;
  TMemoryBudget::TLease memoryLease_ = TMemoryBudget::Exchanges().Lease();
  // One stream writes a file at a time: a stream whose sender was killed
  // may end late, and its cut back to the last confirmed block must not
  // land inside a new stream of the same file. Held from open to close.
  std::shared_ptr<void> writeClaim_;
  platform::TFile file_;
  std::chrono::steady_clock::time_point RefreshTime;
};

// Copies one local file with resume, progress and an optional speed meter.
class TFileCopyHandle {
 public:
  TFileCopyHandle(std::string source, std::string target);
  virtual ~TFileCopyHandle() = default;
  void SetPosition(int64_t position) { Position = position; }
  void SetSpeedInfo(TRefreshSpeedInfo* speed) { speed_ = speed; }
  bool Update();
  int64_t Position = 0;
  int64_t AddCompletedSpace = 0;
  platform::TFsError LastError;

 protected:
  virtual bool CheckNextCopy();
  virtual void RefreshCompletedSpace() { AddCompletedSpace = 0; }
  virtual void LackSpaceHandle() {}
  virtual void ReadFileError() {}
  virtual void WriteFileError() {}
  virtual void InterruptedHandle() {}

 private:
  std::string source_, target_;
  TRefreshSpeedInfo* speed_ = nullptr;
  int checkCount_ = 0;
  std::chrono::steady_clock::time_point RefreshTime;
};

// A local copy that reports to the feature running it (a local send or a
// local download): progress as the copy moves, the feature's continue
// check, and what lack of space, errors and an interruption mean to it.
class TReportingCopyHandle : public TFileCopyHandle {
 public:
  struct THooks {
    std::function<void(int64_t)> Progress;  // bytes copied since the last call
    std::function<void()> Flush;            // progress to the state document
    std::function<bool()> Continue;
    std::function<void(const TReportingCopyHandle&)> LackSpace;
    // kind: "Read File Error" or "Write File Error"; LastError says why.
    std::function<void(const char* kind, const TReportingCopyHandle&)> Error;
    // The copy stopped at Position: the feature keeps a resume record.
    std::function<void(const TReportingCopyHandle&)> Interrupted;
  };
  TReportingCopyHandle(std::string source, std::string target, THooks hooks)
      : TFileCopyHandle(source, std::move(target)),
        Source(std::move(source)),
        hooks_(std::move(hooks)) {}
  const std::string Source;
  int64_t FileSize = 0;  // the source's, for the resume record
  TDateTime FileTime;

 protected:
  bool CheckNextCopy() override;
  void RefreshCompletedSpace() override;
  void LackSpaceHandle() override { hooks_.LackSpace(*this); }
  void ReadFileError() override { hooks_.Error("Read File Error", *this); }
  void WriteFileError() override { hooks_.Error("Write File Error", *this); }
  void InterruptedHandle() override { hooks_.Interrupted(*this); }

 private:
  THooks hooks_;
};

// Sets a file's last-write time from a scan time (UTC calendar time).
bool SetFileTime(const std::string& path, TDateTime time);
