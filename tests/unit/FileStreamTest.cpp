// The file stream between a sender and a receiver object over real sockets.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <thread>

#include "TestSupport.h"
#include "core/TimeUtil.h"
#include "transfer/FileStream.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using TestFiles::RandomBytes;
using TestFiles::ReadAll;
using TestFiles::WriteAll;

struct TLog {
  std::mutex m;
  std::vector<std::string> events;
  void Add(const std::string& e) {
    std::lock_guard g(m);
    events.push_back(e);
  }
  bool Has(const std::string& e) {
    std::lock_guard g(m);
    return std::find(events.begin(), events.end(), e) != events.end();
  }
};

class TTestSender : public TNetworkFileSendHandle {
 public:
  TTestSender(std::string path, TLog& log) : TNetworkFileSendHandle(std::move(path)), log_(log) {}
  std::function<void(int64_t)> OnSent;
  int64_t SentTotal = 0;

 protected:
  void AddSendedSpace(int64_t n) override {
    SentTotal += n;
    if (OnSent) OnSent(n);
  }
  void LackSpaceHandle() override { log_.Add("S lack of space"); }
  void InterruptedHandle() override { log_.Add("S interrupted"); }
  void ReadFileError() override { log_.Add("S read error"); }
  void WriteFileError() override { log_.Add("S write error"); }
  void LostConnectError() override { log_.Add("S lost connection"); }
  void SendFileError() override { log_.Add("S send error"); }

 private:
  TLog& log_;
};

class TTestReceiver : public TNetworkFileReceiveHandle {
 public:
  TTestReceiver(std::string path, TLog& log)
      : TNetworkFileReceiveHandle(std::move(path)), log_(log) {}
  std::function<bool()> Continue;
  std::function<void(int64_t)> OnReceived;
  int64_t ReceivedTotal = 0;

 protected:
  bool CheckNextReceive() override { return Continue ? Continue() : true; }
  void AddRevSpace(int64_t n) override {
    ReceivedTotal += n;
    if (OnReceived) OnReceived(n);
  }
  void LackSpaceHandle() override { log_.Add("R lack of space"); }
  void RevFileFaild() override { log_.Add("R failed"); }
  void ReadFileError() override { log_.Add("R sender read error"); }
  void WriteFileError() override { log_.Add("R write error"); }
  void LostConnectError() override { log_.Add("R lost connection"); }
  void RevFileError() override { log_.Add("R receive error"); }

 private:
  TLog& log_;
};

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("stream-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    server_.Listen(0);
    sendSocket_.Connect("127.0.0.1", server_.Port(), 2000);
    receiveSocket_ = server_.Accept(2000);
  }
  void TearDown() override {
    TNetworkFileReceiveHandle::FileSystemNameFn = nullptr;
    fs::remove_all(dir_);
  }
  // Runs both sides; their results.
  std::pair<bool, bool> Run(TTestSender& sender, TTestReceiver& receiver) {
    sender.SetTcpSocket(&sendSocket_);
    receiver.SetTcpSocket(receiveSocket_.get());
    auto r = std::async(std::launch::async, [&] { return receiver.Update(); });
    bool s = sender.Update();
    return {s, r.get()};
  }
  // A fresh connection for the next exchange.
  // One stream from memory into memory over the current pair; both ends succeed.
  void StreamToMemory(TNetworkFileSendHandle& s, TNetworkFileReceiveHandle& r) {
    r.SetMemoryTarget();
    s.SetTcpSocket(&sendSocket_);
    r.SetTcpSocket(receiveSocket_.get());
    auto received = std::async(std::launch::async, [&] { return r.Update(); });
    EXPECT_TRUE(s.Update());
    EXPECT_TRUE(received.get());
  }
  void NewPair() {
    sendSocket_.Connect("127.0.0.1", server_.Port(), 2000);
    receiveSocket_ = server_.Accept(2000);
  }
  // A scripted sender's stream header, and its answers up to the stream size.
  static void SendHeader(TTcpSocket& s, const std::string& size, const std::string& pos) {
    FieldMsg::Send(s, "FileSize", size);
    FieldMsg::Send(s, "FilePos", pos);
    FieldMsg::Send(s, "FileTime", MyRegionUtil::ReadRemoteTimeStr(DateTimeUtil::Now()));
  }
  static void StartStream(TTcpSocket& s, const std::string& stream) {
    FieldMsg::Rev(s, 5);
    FieldMsg::Rev(s, 5);
    FieldMsg::SendBool(s, "IsCreateRead", true);
    FieldMsg::Send(s, "StreamFileSize", stream);
  }
  fs::path dir_;
  platform::TTcpServer server_;
  TTcpSocket sendSocket_;
  std::unique_ptr<TTcpSocket> receiveSocket_;
  TLog log_;
};

TEST_F(FileStreamTest, ZeroLengthFile) {
  WriteAll(dir_ / "src/empty.txt", "");
  TTestSender s((dir_ / "src/empty.txt").string(), log_);
  TTestReceiver r((dir_ / "dst/sub/empty.txt").string(), log_);
  EXPECT_EQ(Run(s, r), std::make_pair(true, true));
  EXPECT_TRUE(fs::exists(dir_ / "dst/sub/empty.txt"));
  EXPECT_EQ(fs::file_size(dir_ / "dst/sub/empty.txt"), 0u);
}

TEST_F(FileStreamTest, TwentyMebibytesAcrossBlocksArriveIdentical) {
  std::string data = RandomBytes(20 << 20) + std::string(3 << 20, 'x');  // incompressible + text
  WriteAll(dir_ / "src/big.bin", data);
  fs::last_write_time(dir_ / "src/big.bin", fs::file_time_type::clock::now() - 48h);
  TTestSender s((dir_ / "src/big.bin").string(), log_);
  TTestReceiver r((dir_ / "dst/big.bin").string(), log_);
  EXPECT_EQ(Run(s, r), std::make_pair(true, true));
  std::string got = ReadAll(dir_ / "dst/big.bin");
  EXPECT_EQ(got.size(), data.size());
  EXPECT_TRUE(got == data);
  // Progress ends at the raw size on both sides, and the time is carried over.
  EXPECT_EQ(s.SentTotal, static_cast<int64_t>(data.size()));
  EXPECT_EQ(r.ReceivedTotal, static_cast<int64_t>(data.size()));
  auto t1 = fs::last_write_time(dir_ / "src/big.bin");
  auto t2 = fs::last_write_time(dir_ / "dst/big.bin");
  EXPECT_LT(std::chrono::abs(t1 - t2), 2s);
}

TEST_F(FileStreamTest, ResumeAtAnOffsetAndAtTheEnd) {
  std::string data = RandomBytes(10 << 20, 7);
  WriteAll(dir_ / "src/r.bin", data);
  WriteAll(dir_ / "dst/r.bin", data.substr(0, 3 << 20));
  TTestSender s((dir_ / "src/r.bin").string(), log_);
  s.FilePos = 3 << 20;
  TTestReceiver r((dir_ / "dst/r.bin").string(), log_);
  EXPECT_EQ(Run(s, r), std::make_pair(true, true));
  EXPECT_TRUE(ReadAll(dir_ / "dst/r.bin") == data);

  platform::TTcpServer server;
  server.Listen(0);
  TTcpSocket a;
  a.Connect("127.0.0.1", server.Port(), 2000);
  auto b = server.Accept(2000);
  TTestSender s2((dir_ / "src/r.bin").string(), log_);
  s2.FilePos = static_cast<int64_t>(data.size());
  TTestReceiver r2((dir_ / "dst/r.bin").string(), log_);
  s2.SetTcpSocket(&a);
  r2.SetTcpSocket(b.get());
  auto rr = std::async(std::launch::async, [&] { return r2.Update(); });
  EXPECT_TRUE(s2.Update());
  EXPECT_TRUE(rr.get());
  EXPECT_EQ(s2.LastReadSize, 0);  // no block was sent
  EXPECT_TRUE(ReadAll(dir_ / "dst/r.bin") == data);
}

TEST_F(FileStreamTest, ZipTravelsRaw) {
  std::string data = std::string(100000, 'a');  // compressible, yet sent as it is
  WriteAll(dir_ / "src/a.ZIP", data);
  TTestSender s((dir_ / "src/a.ZIP").string(), log_);
  TTestReceiver r((dir_ / "dst/a.ZIP").string(), log_);
  EXPECT_EQ(Run(s, r), std::make_pair(true, true));
  EXPECT_EQ(s.LastBufSize, s.LastReadSize);
  EXPECT_TRUE(ReadAll(dir_ / "dst/a.ZIP") == data);

  EXPECT_TRUE(SendFileUtil::IsCompressedExtension("x.7z"));
  EXPECT_TRUE(SendFileUtil::IsCompressedExtension("C:\\x.rar"));
  EXPECT_FALSE(SendFileUtil::IsCompressedExtension("zip.d/file"));
}

TEST_F(FileStreamTest, ReceiverStopKeepsTheLastCompletedBlock) {
  std::string data = RandomBytes(20 << 20, 3);
  WriteAll(dir_ / "src/s.bin", data);
  TTestSender s((dir_ / "src/s.bin").string(), log_);
  TTestReceiver r((dir_ / "dst/s.bin").string(), log_);
  r.Continue = [&] { return r.ReceivedTotal < (9 << 20); };  // stops during the second block
  auto result = Run(s, r);
  EXPECT_FALSE(result.first);
  EXPECT_FALSE(result.second);
  EXPECT_EQ(s.FilePos, kBlockSize);
  EXPECT_TRUE(log_.Has("S interrupted"));
  EXPECT_FALSE(log_.Has("S lost connection"));
}

TEST_F(FileStreamTest, AReceiverThatDiesIsNoticedQuickly) {
  std::string data = RandomBytes(20 << 20, 4);
  WriteAll(dir_ / "src/k.bin", data);
  TTestSender s((dir_ / "src/k.bin").string(), log_);
  TTestReceiver r((dir_ / "dst/k.bin").string(), log_);
  std::atomic<bool> killed{false};
  r.OnReceived = [&](int64_t) {
    if (!killed.exchange(true)) receiveSocket_->Shutdown();  // the receiving computer is gone
  };
  auto start = std::chrono::steady_clock::now();
  auto result = Run(s, r);
  EXPECT_FALSE(result.first);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_TRUE(log_.Has("S lost connection"));
}

TEST_F(FileStreamTest, Fat32RefusesAFiveGibibyteFile) {
  fs::path src = dir_ / "src/huge.bin";
  fs::create_directories(src.parent_path());
  { std::ofstream(src) << ""; }
  fs::resize_file(src, 5LL << 30);  // sparse: no disk used
  TNetworkFileReceiveHandle::FileSystemNameFn = [](const std::string&) { return "FAT32"; };
  TTestSender s(src.string(), log_);
  TTestReceiver r((dir_ / "dst/huge.bin").string(), log_);
  EXPECT_EQ(Run(s, r), std::make_pair(false, false));
  EXPECT_TRUE(log_.Has("S lack of space"));
  EXPECT_TRUE(log_.Has("R lack of space"));
}

// A sender that cannot open its source must not cost the receiver its copy;
// a target the stream itself created goes again.
TEST_F(FileStreamTest, ASenderThatCannotOpenItsSourceLeavesTheTargetIntact) {
  class TBlockedSender : public TTestSender {
   public:
    using TTestSender::TTestSender;

   protected:
    bool OpenSource() override { return false; }
  };
  WriteAll(dir_ / "src/f.bin", "new content");
  WriteAll(dir_ / "dst/f.bin", "the receiver's copy");
  for (const char* target : {"dst/f.bin", "dst/new.bin"}) {
    SCOPED_TRACE(target);
    NewPair();
    TBlockedSender s((dir_ / "src/f.bin").string(), log_);
    TTestReceiver r((dir_ / target).string(), log_);
    EXPECT_EQ(Run(s, r), std::make_pair(false, false));
    EXPECT_TRUE(log_.Has("R sender read error"));
  }
  EXPECT_EQ(ReadAll(dir_ / "dst/f.bin"), "the receiver's copy");
  EXPECT_FALSE(fs::exists(dir_ / "dst/new.bin"));
}

// What a hostile or broken sender may announce: each row is refused before
// anything is sized from it, and a target is only touched once the stream starts.
TEST_F(FileStreamTest, HostileStreamHeadersAreRefused) {
  auto header = [&](TTcpSocket& s, const std::string& size, const std::string& pos) {
    SendHeader(s, size, pos);
  };
  auto start = [&](TTcpSocket& s, const std::string& stream) { StartStream(s, stream); };
  auto block = [&](TTcpSocket& s, int64_t readSize, int64_t bufSize, int64_t piece) {
    FieldMsg::SendBool(s, "IsReadFile", true);
    FieldMsg::Send(s, "ReadSize", readSize);
    FieldMsg::Send(s, "BufSize", bufSize);
    FieldMsg::Send(s, "PieceSize", piece);
  };
  const int64_t kMiB = 1 << 20;
  struct Row {
    const char* name;
    std::function<void(TTcpSocket&)> send;
    bool targetIntact;
  };
  const Row rows[] = {
      {"a negative size", [&](TTcpSocket& s) { header(s, "-5", "0"); }, true},
      {"a size past any disk", [&](TTcpSocket& s) { header(s, "1152921504606846976", "0"); }, true},
      {"a resume position past the size", [&](TTcpSocket& s) { header(s, "10", "11"); }, true},
      {"a resume position past the file here", [&](TTcpSocket& s) { header(s, "100", "50"); },
       true},
      {"a stream size other than the announced size",
       [&](TTcpSocket& s) {
         header(s, "10", "0");
         start(s, "999999999999");
       },
       true},
      {"a block larger than a block",
       [&](TTcpSocket& s) {
         header(s, std::to_string(20 * kMiB), "0");
         start(s, std::to_string(20 * kMiB));
         block(s, 9 * kMiB, 9 * kMiB, 1);
       },
       false},
      {"a block past the file's end",
       [&](TTcpSocket& s) {
         header(s, "100", "0");
         start(s, "100");
         block(s, 200, 200, 1);
       },
       false},
      {"a buffer larger than a block can need",
       [&](TTcpSocket& s) {
         header(s, std::to_string(kMiB), "0");
         start(s, std::to_string(kMiB));
         block(s, kMiB, SendFileUtil::MaxBufSize + 1, 1);
       },
       false},
      {"a piece of 8 GiB",
       [&](TTcpSocket& s) {
         header(s, "100", "0");
         start(s, "100");
         block(s, 100, 100, int64_t(8) << 30);
       },
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WriteAll(dir_ / "dst/t.bin", "keep");
    NewPair();
    TTestReceiver r((dir_ / "dst/t.bin").string(), log_);
    r.SetTcpSocket(receiveSocket_.get());
    auto got = std::async(std::launch::async, [&] { return r.Update(); });
    row.send(sendSocket_);
    ASSERT_EQ(got.wait_for(20s), std::future_status::ready);
    EXPECT_FALSE(got.get());
    if (row.targetIntact) {
      EXPECT_EQ(ReadAll(dir_ / "dst/t.bin"), "keep");
    }
    sendSocket_.Shutdown();
  }
}

TEST_F(FileStreamTest, ASourceThatShrinksEndsWithAReadError) {
  std::string data = RandomBytes(20 << 20, 5);
  fs::path src = dir_ / "src/shrink.bin";
  WriteAll(src, data);
  TTestSender s(src.string(), log_);
  TTestReceiver r((dir_ / "dst/shrink.bin").string(), log_);
  std::atomic<bool> cut{false};
  s.OnSent = [&](int64_t) {
    if (!cut.exchange(true)) ::truncate(src.c_str(), 1 << 20);
  };
  auto result = Run(s, r);
  EXPECT_FALSE(result.first);
  EXPECT_FALSE(result.second);
  EXPECT_TRUE(log_.Has("S read error"));
  EXPECT_TRUE(log_.Has("R sender read error"));
}

TEST_F(FileStreamTest, InMemorySourceAndTarget) {
  std::string zip = RandomBytes(300000, 9);
  auto s = TNetworkFileSendHandle::FromMemory("pack.zip", zip);
  TNetworkFileReceiveHandle r("pack.zip");
  StreamToMemory(*s, r);
  EXPECT_TRUE(r.Memory == zip);
}

// An archive sent from memory has no size on disk: the header says 0 and
// "StreamFileSize" gives the length. A sender that announces the length in
// both fields is still taken; a length past the receiver's cap is not.
// An archive whose one block was encoded before the stream goes exactly
// so: compressed as it was, or stored when that was decided; either way
// the receiver holds the archive.
TEST_F(FileStreamTest, AnArchiveEncodedAheadGoesAsItWasEncoded) {
  std::string text;
  while (text.size() < 300000) text += "the people of the water " + std::to_string(text.size());
  TEncodedBlock packed;
  ASSERT_TRUE(SendFileUtil::EncodeAhead(text.data(), text.size(), packed));
  const std::string random = RandomBytes(300000, 4);
  TEncodedBlock unshrunk;
  EXPECT_FALSE(SendFileUtil::EncodeAhead(random.data(), random.size(), unshrunk));
  EXPECT_TRUE(unshrunk.Buffer.empty());
  struct Row {
    const char* name;
    const std::string& data;
    std::optional<TEncodedBlock> encoded;
    bool compressed;
  } const rows[] = {
      {"compressed ahead", text, packed, true},
      {"stored by decision, though it would shrink", text, TEncodedBlock{}, false},
      {"left to the stream", text, std::nullopt, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    NewPair();
    // Named as archives of small files are: a ".zip" would travel raw.
    auto s = TNetworkFileSendHandle::FromMemory("a.mwzip", row.data, row.encoded);
    TNetworkFileReceiveHandle r("a.mwzip");
    StreamToMemory(*s, r);
    EXPECT_TRUE(r.Memory == row.data);
    EXPECT_EQ(s->LastCompressed, row.compressed);
    if (row.encoded && !row.encoded->Buffer.empty()) {
      EXPECT_EQ(static_cast<size_t>(s->LastBufSize), row.encoded->Buffer.size());
    }
    sendSocket_.Shutdown();
  }
}

TEST_F(FileStreamTest, InMemoryArchivesAnnounceSizeZero) {
  const std::string zip = RandomBytes(300000, 12);
  const auto length = std::to_string(zip.size());
  struct Row {
    const char* name;
    std::string announced, stream;
    int64_t cap;
    bool taken;
  } const rows[] = {
      {"size 0, then the length", "0", length, TNetworkFileReceiveHandle::kMaxMemoryTarget, true},
      {"the length twice", length, length, TNetworkFileReceiveHandle::kMaxMemoryTarget, true},
      {"size 0, a length past the cap", "0", length, 1000, false},
      {"two different lengths", "1000", length, TNetworkFileReceiveHandle::kMaxMemoryTarget, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    NewPair();
    TTestReceiver r("pack.zip", log_);
    r.SetMemoryTarget(row.cap);
    r.SetTcpSocket(receiveSocket_.get());
    auto got = std::async(std::launch::async, [&] { return r.Update(); });
    SendHeader(sendSocket_, row.announced, "0");
    FieldMsg::Rev(sendSocket_, 5);  // "IsEnoughSapce"; no create/read fields for memory
    FieldMsg::Send(sendSocket_, "StreamFileSize", row.stream);
    FieldMsg::SendBool(sendSocket_, "IsReadOK", true);
    FieldMsg::Send(sendSocket_, "ReadSize", static_cast<int64_t>(zip.size()));
    FieldMsg::Send(sendSocket_, "BufSize", static_cast<int64_t>(zip.size()));
    FieldMsg::Send(sendSocket_, "TotalSendSize", static_cast<int64_t>(zip.size()));
    sendSocket_.SendAll(zip);
    FieldMsg::SendBool(sendSocket_, "IsStopSend", false);
    ASSERT_EQ(got.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(got.get(), row.taken);
    EXPECT_EQ(r.Memory == zip, row.taken);
    sendSocket_.Shutdown();
  }

  // Our own sender of an archive in memory says 0, then the length.
  NewPair();
  auto s = TNetworkFileSendHandle::FromMemory("pack.zip", zip);
  s->SetTcpSocket(&sendSocket_);
  auto sent = std::async(std::launch::async, [&] { return s->Update(); });
  EXPECT_EQ(FieldMsg::Rev(*receiveSocket_, 5), "0");
  EXPECT_EQ(FieldMsg::Rev(*receiveSocket_, 5), "0");
  FieldMsg::Rev(*receiveSocket_, 5);  // the time
  FieldMsg::SendBool(*receiveSocket_, "IsEnoughSapce", true);
  EXPECT_EQ(FieldMsg::Rev(*receiveSocket_, 5), length);
  receiveSocket_->Shutdown();
  EXPECT_FALSE(sent.get());
}

// A stream that ends in the middle of a block leaves the target at the end
// of the last confirmed block, so the next send resumes there; the bytes of
// the unfinished block count on neither side.
TEST_F(FileStreamTest, ACutInsideABlockLeavesTheLastConfirmedBlock) {
  std::string data = RandomBytes(20 << 20, 13);
  WriteAll(dir_ / "src/cut.bin", data);
  TTestSender s((dir_ / "src/cut.bin").string(), log_);
  TTestReceiver r((dir_ / "dst/cut.bin").string(), log_);
  std::atomic<bool> cut{false};
  r.OnReceived = [&](int64_t) {
    if (r.ReceivedTotal > (11 << 20) && !cut.exchange(true)) sendSocket_.Shutdown();
  };
  auto result = Run(s, r);
  EXPECT_FALSE(result.first);
  EXPECT_FALSE(result.second);
  EXPECT_EQ(s.FilePos, kBlockSize);
  EXPECT_EQ(fs::file_size(dir_ / "dst/cut.bin"), static_cast<uintmax_t>(kBlockSize));
  EXPECT_EQ(r.ReceivedTotal, kBlockSize);
  EXPECT_EQ(s.SentTotal, kBlockSize);
  EXPECT_TRUE(ReadAll(dir_ / "dst/cut.bin") == data.substr(0, kBlockSize));
}

// A stream whose sender was killed may end late (its receiving thread was
// busy): its cut back to the last confirmed block must not land in the
// middle of a new stream of the same file, which would leave a hole of
// zeros in a file reported complete. The new stream waits for the old one.
TEST_F(FileStreamTest, AStreamThatEndsLateCannotCutANewStreamOfTheSameFile) {
  std::string data = RandomBytes(20 << 20, 15);
  WriteAll(dir_ / "src/late.bin", data);
  const std::string target = (dir_ / "dst/late.bin").string();
  TTestSender s1((dir_ / "src/late.bin").string(), log_);
  TTestReceiver r1(target, log_);
  std::promise<void> release;
  auto released = release.get_future().share();
  std::promise<void> pausedPromise;
  auto paused = pausedPromise.get_future();
  std::atomic<bool> once{false};
  r1.OnReceived = [&](int64_t) {
    if (r1.ReceivedTotal > (11 << 20) && !once.exchange(true)) {
      sendSocket_.Shutdown();  // the sender is gone…
      pausedPromise.set_value();
      released.wait();  // …but this thread notices only later
    }
  };
  s1.SetTcpSocket(&sendSocket_);
  r1.SetTcpSocket(receiveSocket_.get());
  auto first = std::async(std::launch::async, [&] { return r1.Update(); });
  auto firstSender = std::async(std::launch::async, [&] { return s1.Update(); });
  paused.wait();
  // The new sender resumes from the size it finds now.
  int64_t found = static_cast<int64_t>(fs::file_size(target));
  TTcpSocket send2;
  ASSERT_TRUE(send2.Connect("127.0.0.1", server_.Port(), 2000));
  auto receive2 = server_.Accept(2000);
  TTestSender s2((dir_ / "src/late.bin").string(), log_);
  TTestReceiver r2(target, log_);
  s2.FilePos = found;
  s2.SetTcpSocket(&send2);
  r2.SetTcpSocket(receive2.get());
  auto second = std::async(std::launch::async, [&] { return r2.Update(); });
  auto secondSender = std::async(std::launch::async, [&] { return s2.Update(); });
  // Give a second stream that does not wait the time to write.
  for (int i = 0; i < 40 && r2.ReceivedTotal == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  release.set_value();
  EXPECT_FALSE(first.get());
  firstSender.get();
  bool secondOk = second.get();
  secondSender.get();
  // Whatever the outcome, the file holds only the source's own bytes from its start.
  std::string got = ReadAll(target);
  ASSERT_LE(got.size(), data.size());
  EXPECT_TRUE(got == data.substr(0, got.size())) << "a hole or foreign bytes in the file";
  if (secondOk) {
    EXPECT_EQ(got.size(), data.size());
  }
}

// A block the receiver could not write (its disk is full) counts on neither
// side, so the item never reads as complete.
TEST_F(FileStreamTest, AnUnwrittenBlockIsNotCounted) {
  std::string data = RandomBytes(12 << 20, 14);
  WriteAll(dir_ / "src/full.bin", data);
  TTestSender s((dir_ / "src/full.bin").string(), log_);
  TTestReceiver r((dir_ / "dst/full.bin").string(), log_);
  // The second block meets a file that may not grow past the first.
  struct rlimit before {};
  ::getrlimit(RLIMIT_FSIZE, &before);
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = before;
  limit.rlim_cur = static_cast<rlim_t>(kBlockSize + 4096);
  ::setrlimit(RLIMIT_FSIZE, &limit);
  auto result = Run(s, r);
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(result.first);
  EXPECT_FALSE(result.second);
  EXPECT_TRUE(log_.Has("S write error"));
  EXPECT_EQ(s.SentTotal, kBlockSize);
  EXPECT_EQ(r.ReceivedTotal, kBlockSize);
  EXPECT_EQ(fs::file_size(dir_ / "dst/full.bin"), static_cast<uintmax_t>(kBlockSize));
}

// A block stays on disk only when its buffer is a valid zlib stream of
// exactly the announced bytes; what was written of an invalid one is taken back.
TEST_F(FileStreamTest, BlockBuffersAreCheckedBeforeTheyAreWritten) {
  const std::string random = RandomBytes(200000, 11);
  std::string text;
  while (text.size() < 200000)
    text += "the of and to in is was that for " + std::to_string(text.size());
  auto zlib = [](const std::string& raw, int level) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((raw.size() >> (8 * i)) & 0xFF);
    uLongf bound = compressBound(raw.size());
    std::string z(bound, '\0');
    compress2(reinterpret_cast<Bytef*>(z.data()), &bound,
              reinterpret_cast<const Bytef*>(raw.data()), raw.size(), level);
    return out + z.substr(0, bound);
  };
  auto flip = [](std::string b, size_t at) {
    b[at] = static_cast<char>(b[at] ^ 0x10);
    return b;
  };
  // Stored blocks of random bytes, then compressed ones of text: the
  // compressed data may refer back into the stored bytes.
  auto storedThenPacked = [](const std::string& first, const std::string& second) {
    z_stream z{};
    deflateInit(&z, 0);
    std::string out(compressBound(first.size() + second.size()) + 64, '\0');
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(first.data()));
    z.avail_in = static_cast<uInt>(first.size());
    deflate(&z, Z_NO_FLUSH);
    deflateParams(&z, 9, Z_DEFAULT_STRATEGY);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(second.data()));
    z.avail_in = static_cast<uInt>(second.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    size_t raw = first.size() + second.size();
    std::string head(4, '\0');
    for (int i = 0; i < 4; ++i) head[i] = static_cast<char>((raw >> (8 * i)) & 0xFF);
    return head + out;
  };
  auto withLength = [](std::string b, size_t raw) {
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((raw >> (8 * i)) & 0xFF);
    return b;
  };
  const std::string ours = SendFileUtil::CompressStream(random);  // stored: random data
  const std::string oursPacked = SendFileUtil::CompressStream(text);
  const std::string packed = zlib(text, 9);
  const std::string mixed = random.substr(0, 100000) + text;
  const std::string shorter = text.substr(0, text.size() - 1);
  const std::string longerText = text + "x";
  std::string longer = ours;
  longer[0] = static_cast<char>(longer[0] + 1);  // the raw length says one byte more
  struct Row {
    const char* name;
    const std::string& raw;
    std::string buffer;
    bool valid;
  };
  const Row rows[] = {
      {"our stored blocks", random, ours, true},
      {"zlib's stored blocks", random, zlib(random, 0), true},
      {"compressed blocks", text, packed, true},
      {"a changed byte in stored data", random, flip(ours, 4 + 2 + 5 + 70000), false},
      {"a stored block's length check broken", random, flip(ours, 4 + 2 + 3), false},
      {"a changed checksum", random, flip(ours, ours.size() - 1), false},
      {"bytes after the stream", random, ours + "x", false},
      {"a raw length other than the block's", random, longer, false},
      {"a changed byte in compressed data", text, flip(packed, packed.size() / 2), false},
      {"our compressed blocks", text, oursPacked, true},
      {"stored blocks, then compressed ones", mixed,
       storedThenPacked(mixed.substr(0, 100000), text), true},
      {"a changed checksum after compressed data", text, flip(packed, packed.size() - 1), false},
      {"bytes after a compressed stream", text, packed + "x", false},
      {"a compressed stream cut short", text, packed.substr(0, packed.size() - 9), false},
      // The lengths agree, but the stream restores more, or less, than they say.
      {"a compressed stream longer than its block", shorter, withLength(packed, shorter.size()),
       false},
      {"a compressed stream shorter than its block", longerText,
       withLength(packed, longerText.size()), false},
  };
  // Into a file (a compressed block restored once whole) and into memory
  // (inflated on the way, as an archive is).
  for (bool memory : {false, true}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (memory ? ", into memory" : ", into a file"));
      NewPair();
      fs::path target = dir_ / "dst/t.bin";
      TTestReceiver r(target.string(), log_);
      if (memory) r.SetMemoryTarget();
      r.SetTcpSocket(receiveSocket_.get());
      auto got = std::async(std::launch::async, [&] { return r.Update(); });
      auto size = std::to_string(row.raw.size());
      SendHeader(sendSocket_, size, "0");
      if (memory) {
        FieldMsg::Rev(sendSocket_, 5);  // no create/read fields for memory
        FieldMsg::Send(sendSocket_, "StreamFileSize", size);
      } else {
        StartStream(sendSocket_, size);
      }
      FieldMsg::SendBool(sendSocket_, "IsReadFile", true);
      FieldMsg::Send(sendSocket_, "ReadSize", static_cast<int64_t>(row.raw.size()));
      FieldMsg::Send(sendSocket_, "BufSize", static_cast<int64_t>(row.buffer.size()));
      // In pieces, so that some of a block (stored, or inflated on the way) is
      // written before the end shows it invalid.
      const size_t pieceSize = row.buffer.size() < 100000 ? 4000 : 60000;
      for (size_t at = 0; at < row.buffer.size(); at += pieceSize) {
        std::string piece = row.buffer.substr(at, pieceSize);
        FieldMsg::Send(sendSocket_, "TotalSendSize", static_cast<int64_t>(piece.size()));
        sendSocket_.SendAll(piece);
        FieldMsg::SendBool(sendSocket_, "IsStopSend", false);
      }
      ASSERT_EQ(got.wait_for(20s), std::future_status::ready);
      EXPECT_EQ(got.get(), row.valid);
      EXPECT_EQ((memory ? r.Memory : ReadAll(target)) == row.raw, row.valid);
      if (!row.valid) {
        EXPECT_EQ(memory ? r.Memory.size() : fs::file_size(target), 0u);
      }
      sendSocket_.Shutdown();
    }
  }
}

TEST(ScatteredFileIo, MoreSpansThanOneCallTakes) {
  fs::path path = fs::temp_directory_path() / ("spans-" + std::to_string(::getpid()));
  std::string data = RandomBytes(3000 * 7, 4);
  std::vector<platform::TBufferSpan> spans;
  for (size_t at = 0; at < data.size(); at += 7) spans.push_back({data.data() + at, 7});
  platform::TFile out;
  ASSERT_TRUE(out.Open(path.string(), platform::TFile::TMode::CreateOrWrite));
  ASSERT_TRUE(out.WriteAllV(spans.data(), spans.size()));
  out.Close();
  EXPECT_TRUE(ReadAll(path) == data);
  // Read back at an offset into spans one byte longer: short only at the end.
  std::string back(data.size(), '\0');
  std::vector<platform::TBufferSpan> into;
  for (size_t at = 0; at + 8 <= back.size(); at += 8) into.push_back({back.data() + at, 8});
  platform::TFile in;
  ASSERT_TRUE(in.Open(path.string(), platform::TFile::TMode::Read));
  EXPECT_EQ(in.ReadAtV(into.data(), into.size(), 5), static_cast<int64_t>(data.size() - 5));
  EXPECT_TRUE(back.substr(0, data.size() - 5) == data.substr(5));
  fs::remove(path);
}

// Size and time come from the open's own look until this handle changes
// the file; then they are looked at again.
TEST(FileInfo, SizeAndTimeFollowWhatTheHandleWrites) {
  fs::path dir = fs::temp_directory_path() / ("file-info-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "f").string();
  TestFiles::WriteAll(path, "abc");
  int64_t size = -1, time = -1;
  platform::TFile read;
  ASSERT_TRUE(read.Open(path, platform::TFile::TMode::Read));
  ASSERT_TRUE(read.SizeAndTime(size, time));
  EXPECT_EQ(size, 3);
  EXPECT_EQ(time, read.ModifiedUnix());
  platform::TFile write;
  ASSERT_TRUE(write.OpenBeneath(dir.string(), "f", platform::TFile::TMode::Write));
  ASSERT_TRUE(write.SizeAndTime(size, time));
  EXPECT_EQ(size, 3);
  ASSERT_TRUE(write.WriteAll("abcdefg", 7));
  ASSERT_TRUE(write.SizeAndTime(size, time));
  EXPECT_EQ(size, 7);
  ASSERT_TRUE(write.SetModifiedUnix(1000000000));
  ASSERT_TRUE(write.SizeAndTime(size, time));
  EXPECT_EQ(time, 1000000000);
  ASSERT_TRUE(write.Truncate(2));
  ASSERT_TRUE(write.SizeAndTime(size, time));
  EXPECT_EQ(size, 2);
  fs::remove_all(dir);
}

TEST(BlockBuffer, ZlibStreamWithTheRawLengthFirst) {
  std::string raw(100000, 'q');
  std::string buf = SendFileUtil::CompressStream(raw);
  ASSERT_GT(buf.size(), 6u);
  EXPECT_EQ(static_cast<unsigned char>(buf[0]) | static_cast<unsigned char>(buf[1]) << 8 |
                static_cast<unsigned char>(buf[2]) << 16,
            100000);
  EXPECT_EQ(static_cast<unsigned char>(buf[4]) & 0x0F, 8);  // deflate, a zlib header
  EXPECT_EQ((static_cast<unsigned char>(buf[4]) << 8 | static_cast<unsigned char>(buf[5])) % 31, 0);
  // Any zlib stream is accepted, whatever its level.
  std::string other(4, '\0');
  other[0] = static_cast<char>(100000 & 0xFF);
  other[1] = static_cast<char>((100000 >> 8) & 0xFF);
  other[2] = static_cast<char>(100000 >> 16);
  uLongf bound = compressBound(raw.size());
  std::string z(bound, '\0');
  compress2(reinterpret_cast<Bytef*>(z.data()), &bound, reinterpret_cast<const Bytef*>(raw.data()),
            raw.size(), 9);
  other += z.substr(0, bound);
  std::string back;
  EXPECT_TRUE(SendFileUtil::DecompressStream(other, back));
  EXPECT_TRUE(back == raw);
  EXPECT_FALSE(SendFileUtil::DecompressStream(buf.substr(0, buf.size() / 2), back));
  // Random data is stored, not squeezed.
  EXPECT_EQ(SendFileUtil::ChooseLevel(RandomBytes(100000).data(), 100000), 0);
  // Both kinds of buffer are zlib streams that zlib itself reads back.
  for (const std::string& input : {RandomBytes(300000, 2), std::string(300000, 'k')}) {
    std::string encoded = SendFileUtil::CompressStream(input);
    std::string out(input.size(), '\0');
    uLongf len = out.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &len,
                         reinterpret_cast<const Bytef*>(encoded.data() + 4), encoded.size() - 4),
              Z_OK);
    EXPECT_EQ(len, input.size());
    EXPECT_TRUE(out == input);
  }
}

TEST(LocalCopy, CopiesAndResumes) {
  fs::path dir = fs::temp_directory_path() / ("copy-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  std::string data = RandomBytes(9 << 20, 11);
  WriteAll(dir / "a.bin", data);
  // The copy buffer is kept per thread: a small file first, then one larger
  // than a block, then a small one again, each byte-identical.
  for (const std::string& small : {RandomBytes(100, 3), RandomBytes(3000, 4)}) {
    WriteAll(dir / "small.bin", small);
    TFileCopyHandle first((dir / "small.bin").string(), (dir / "out/small.bin").string());
    EXPECT_TRUE(first.Update());
    EXPECT_TRUE(ReadAll(dir / "out/small.bin") == small);
    TFileCopyHandle copy((dir / "a.bin").string(), (dir / "out/b.bin").string());
    EXPECT_TRUE(copy.Update());
    EXPECT_TRUE(ReadAll(dir / "out/b.bin") == data);
  }
  WriteAll(dir / "out/c.bin", data.substr(0, 1000));
  TFileCopyHandle resume((dir / "a.bin").string(), (dir / "out/c.bin").string());
  resume.SetPosition(1000);
  EXPECT_TRUE(resume.Update());
  EXPECT_TRUE(ReadAll(dir / "out/c.bin") == data);
  TFileCopyHandle missing((dir / "a.bin").string(), (dir / "out/none.bin").string());
  missing.SetPosition(5);
  EXPECT_FALSE(missing.Update());  // a resume needs the target
  fs::remove_all(dir);
}

TEST(SpeedMeter, LimitHoldsTheWindow) {
  TRefreshSpeedInfo speed;
  speed.SetLimitInfo(true, 1000);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(speed.AddCompleted(500));
  EXPECT_EQ(speed.LimitLeft(), 500);
  EXPECT_TRUE(speed.AddCompleted(600));  // over the limit: waits out the second
  EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
}

}  // namespace
