// What a hostile or broken peer can do to the listener and the master: each
// row is one kind of attack. The attacker's connection must be dropped, the
// program must stay small and keep serving a fresh, valid connection.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "ListenerFixture.h"
#include "core/ChangeQueue.h"
#include "core/Msg.h"
#include "core/UiThread.h"
#include "core/ViewState.h"
#include "net/Listener.h"
#include "net/NetworkView.h"
#include "net/PcInfo.h"
#include "net/PcMsg.h"
#include "net/Server.h"
#include "net/SocketUtil.h"
#include "net/TcpConn.h"
#include "platform/Socket.h"
#include "transfer/FileStream.h"
#include "transfer/Listing.h"

#if defined(__SANITIZE_ADDRESS__)
// Freed memory held back for use-after-free checks would count as this
// process's own: keep that holding small so the figure measures the program.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=4";
}
#endif

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Peak resident memory of this process, in MiB.
long PeakRssMiB() {
  std::ifstream in("/proc/self/status");
  std::string key;
  long kib = 0;
  while (in >> key) {
    if (key == "VmHWM:") {
      in >> kib;
      break;
    }
    in.ignore(1 << 12, '\n');
  }
  return kib / 1024;
}

// Starts the peak over from what is resident now, so a test measures its
// own step rather than its set-up.
void ResetPeakRss() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

bool UnderThreadSanitizer() {
#if defined(__SANITIZE_THREAD__)
  return true;
#else
  return false;
#endif
}

class HostilePeerTest : public TListenerTest {
 protected:
  void SetUp() override {
    StartListener(2, 29000);
    // "Echo" connections answer one text; the valid connection after each row uses it.
    ConnRouting::Register("Echo", [](std::unique_ptr<TTcpSocket> s) {
      MySocketUtil::SendData(*s, MySocketUtil::RevData(*s, 5));
    });
  }
  void TearDown() override { StopListener(); }
  bool ServesAValidConnection() {
    TTcpSocket s;
    TMyTcpConn conn(s);
    conn.SetConnSocket("127.0.0.1", std::to_string(port_));
    conn.SetConnType("Echo");
    conn.ReplyWaitSeconds = 5;
    if (!conn.Conn()) return false;
    MySocketUtil::SendData(s, "ping");
    return MySocketUtil::RevData(s, 5) == "ping";
  }
  // Opens a raw connection past the listener's "ConnResult".
  bool Open(TTcpSocket& s) {
    return s.Connect("127.0.0.1", port_, 2000) && MySocketUtil::RevJsonStr(s, 5) == "OK";
  }
  // True once the listener has dropped s (end of stream or reset) within the bound.
  static bool Dropped(TTcpSocket& s, std::chrono::seconds bound) {
    auto deadline = Clock::now() + bound;
    char buf[65536];
    while (Clock::now() < deadline) {
      int r = s.WaitSocket(100);
      if (r < 0) return true;
      if (r == 0) continue;
      if (s.RecvRaw(buf, sizeof buf) <= 0) return true;
    }
    return false;
  }
};

TEST_F(HostilePeerTest, EachHostileRowIsDroppedAndTheListenerKeepsServing) {
  const std::string start = std::string(MySocketUtil::kBigStart) + "\r\n";
  struct Row {
    const char* name;
    std::function<void(TTcpSocket&, std::atomic<bool>& stop)> send;
  };
  const Row rows[] = {
      {"an endless line",
       [](TTcpSocket& s, std::atomic<bool>& stop) {
         std::string chunk(64 << 10, 'a');
         while (!stop && s.SendAll(chunk)) {
         }
       }},
      {"a long form that never ends",
       [&](TTcpSocket& s, std::atomic<bool>&) { s.SendAll(start + "abc\r\n"); }},
      {"a long form trickled slowly",
       [&](TTcpSocket& s, std::atomic<bool>& stop) {
         s.SendAll(start);
         while (!stop && s.SendAll("abc\r\n")) std::this_thread::sleep_for(300ms);
       }},
      {"an opening of deeply nested JSON",
       [&](TTcpSocket& s, std::atomic<bool>& stop) {
         s.SendAll(start);
         std::string piece = std::string(400, '[') + "\r\n";
         for (int i = 0; i < 5000 && !stop && s.SendAll(piece); ++i) {
         }
         s.SendAll(std::string(MySocketUtil::kBigStop) + "\r\n");
       }},
      {"an opening that is not an opening",
       [](TTcpSocket& s, std::atomic<bool>&) { s.SendAll("GET / HTTP/1.0\r\n\r\n"); }},
      {"an opening with an unknown kind",
       [](TTcpSocket& s, std::atomic<bool>&) {
         TTcpConnInfo info;
         info.ConnEdiiton = ConnEdition();
         info.ConnType = "NoSuchKind";
         MySocketUtil::SendData(s, info.getMsgStr());
       }},
  };
  long before = PeakRssMiB();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TTcpSocket attacker;
    ASSERT_TRUE(Open(attacker));
    std::atomic<bool> stop{false};
    auto sender = std::async(std::launch::async, [&] { row.send(attacker, stop); });
    EXPECT_TRUE(Dropped(attacker, 10s));
    stop = true;
    attacker.Shutdown();
    sender.get();
    EXPECT_TRUE(ServesAValidConnection());
  }
  EXPECT_EQ(MySocketUtil::TextBudgetInUse(), 0u);
  if (!UnderThreadSanitizer()) {
    EXPECT_LT(PeakRssMiB() - before, 100) << "MiB more at the peak";
  }
  // None of these was a peer of another version: no report for any of them.
  EXPECT_TRUE(NetworkView().OldVersions.empty());
}

// Twenty connections holding long texts at once share one budget: together
// they cannot make the program hold more than it.
TEST_F(HostilePeerTest, ParallelLongTextsShareOneBudget) {
  ConnRouting::Register("Sink", [](std::unique_ptr<TTcpSocket> s) {
    while (!MySocketUtil::RevData(*s, 10).empty()) {
    }
  });
  long before = PeakRssMiB();
  const int kAttackers = 20;
  std::atomic<size_t> peakBudget{0};
  std::atomic<bool> done{false};
  auto watcher = std::async(std::launch::async, [&] {
    while (!done) {
      peakBudget = std::max(peakBudget.load(), MySocketUtil::TextBudgetInUse());
      std::this_thread::sleep_for(1ms);
    }
  });
  std::vector<std::future<void>> attackers;
  for (int i = 0; i < kAttackers; ++i) {
    attackers.push_back(std::async(std::launch::async, [&] {
      TTcpSocket s;
      TMyTcpConn conn(s);
      conn.SetConnSocket("127.0.0.1", std::to_string(port_));
      conn.SetConnType("Sink");
      if (!conn.Conn()) return;
      // Just under the bound of one text, so only the shared budget stops them.
      s.SendAll(std::string(MySocketUtil::kBigStart) + "\r\n");
      std::string piece = std::string(400, 'x') + "\r\n";
      for (size_t sent = 0; sent + 400 < MySocketUtil::kMaxTextBytes && s.SendAll(piece);
           sent += 400) {
      }
      std::this_thread::sleep_for(200ms);
    }));
  }
  for (auto& a : attackers) a.get();
  done = true;
  watcher.get();
  EXPECT_LE(peakBudget.load(), MySocketUtil::kTextBudgetBytes);
  EXPECT_GT(peakBudget.load(), 0u);
  long grew = PeakRssMiB() - before;
  std::printf("peak resident memory grew by %ld MiB; budget peak %zu MiB\n", grew,
              peakBudget.load() >> 20);
  if (!UnderThreadSanitizer()) {
    EXPECT_LT(grew, 100) << "MiB more at the peak";
  }
  EXPECT_TRUE(ServesAValidConnection());
}

// Joins one client to the master through the real handshake; its socket.
std::unique_ptr<TTcpSocket> JoinMaster(TMyServer& server, platform::TTcpServer& listener,
                                       const std::string& id) {
  auto client = std::make_unique<TTcpSocket>();
  auto half = std::async(std::launch::async, [&] {
    client->Connect("127.0.0.1", listener.Port(), 2000);
    MySocketUtil::RevJsonStr(*client, 5);
    MySocketUtil::SendJsonStr(*client, "IsConnServer", false);
    MySocketUtil::SendJsonStr(*client, "PcID", id);
    MySocketUtil::RevJsonStr(*client, 5);
    MySocketUtil::SendJsonStr(*client, "PcID", id);
    for (int i = 0; i < 5; ++i) MySocketUtil::RevJsonStr(*client, 5);
  });
  auto accepted = listener.Accept(2000);
  EXPECT_TRUE(server.ConnectClient(accepted));
  half.get();
  return client;
}

// A client may relay only what it says itself: a message naming another
// computer as its sender (a forged busy answer, say) goes nowhere, while
// its own messages, to all or to one, still reach the others.
TEST(MasterRelay, AMessageNamingAnotherSenderIsNotPassedOn) {
  TMyServer server;
  MyServer = &server;
  server.BeServer();
  platform::TTcpServer listener;
  ASSERT_TRUE(listener.Listen(0));
  auto evil = JoinMaster(server, listener, "EVIL");
  auto reader = JoinMaster(server, listener, "READER");
  auto relay = [&](const std::string& named, const std::string& to) {
    TPcMsgBase inner;
    inner.PcID = named;
    std::string text = MsgUtil::getMsg("sp_dbcc", inner.getMsgStr());
    if (to.empty()) {
      TSendClientAllMsg all;
      all.SendMsgStr = text;
      MySocketUtil::SendData(*evil, all.getMsg());
    } else {
      TSendClientMsg one;
      one.SendMsgStr = text;
      one.TargetPcID = to;
      MySocketUtil::SendData(*evil, one.getMsg());
    }
  };
  relay("GOOD", "");
  relay("GOOD", "READER");
  relay("EVIL", "READER");
  relay("", "");  // names nobody: nothing to believe, passed on as before
  std::vector<std::string> senders;
  // Relays keep their order, so once the last two are in, a forgery would have come first.
  for (std::string got; senders.size() < 2 && !(got = MySocketUtil::RevData(*reader, 3)).empty();) {
    if (MsgUtil::getMsgType(got) != "sp_dbcc") continue;
    TPcMsgBase m;
    m.SetMsgStr(MsgUtil::getMsgStr(got));
    senders.push_back(m.PcID);
  }
  EXPECT_EQ(senders, (std::vector<std::string>{"EVIL", ""}));
  server.StopRun();
  MyServer = nullptr;
}

// A client that stops reading must not hold up relays to the others: its
// outbox fills, it is dropped, and everyone else keeps getting every text.
TEST(MasterRelay, AClientThatStopsReadingDoesNotStallTheOthers) {
  TMyServer server;
  MyServer = &server;
  server.BeServer();
  platform::TTcpServer listener;
  ASSERT_TRUE(listener.Listen(0));
  auto join = [&](const std::string& id) { return JoinMaster(server, listener, id); };
  auto stuck = join("STUCK");
  auto reader = join("READER");
  // Far more than the stuck client's socket buffers and outbox can hold.
  const std::string text(400, 'r');
  std::atomic<int> received{0};
  std::atomic<bool> toldOffline{false};
  auto reading = std::async(std::launch::async, [&] {
    for (;;) {
      std::string got = MySocketUtil::RevData(*reader, 10);
      if (got.empty()) return;
      if (got == text)
        ++received;
      else if (got.find("STUCK") != std::string::npos)
        toldOffline = true;
    }
  });
  const int kTexts = static_cast<int>(TServerClient::kMaxOutboxTexts) + 20000;
  auto began = Clock::now();
  for (int i = 0; i < kTexts; ++i) server.SendToAll(text);
  auto took = Clock::now() - began;
  // Only the stuck client's bound (2 s) may hold the relay up, never its 60 s send bound.
  EXPECT_LT(took, 20s) << "the relay waited on a client";
  for (int i = 0; i < 200 && received < kTexts; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(received.load(), kTexts);
  for (int i = 0; i < 100 && server.ClientCount() != 1; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server.ClientCount(), 1) << "the stuck client is still listed";
  for (int i = 0; i < 100 && !toldOffline; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(toldOffline) << "the others were not told the stuck client went offline";
  // A newcomer's handshake is not held up either.
  auto late = join("LATE");
  EXPECT_EQ(server.ClientCount(), 2);
  reader->Shutdown();
  reading.get();
  server.StopRun();
  MyServer = nullptr;
}

// Thirty senders push a 40 MiB archive each at once: the receiving process
// holds at most the memory budget's worth of archives (they take turns), so
// its peak stays far below the 1.2 GB they add up to, and every archive
// arrives whole. The senders are scripted from one shared buffer, so only
// the receivers' memory counts.
TEST(MemoryBudgetLoad, ThirtyArchivesAtOnceTakeTurns) {
  constexpr int kSenders = 30;
  constexpr int64_t kArchive = int64_t(40) << 20;
  static const std::string kZeros(static_cast<size_t>(kBlockSize), '\0');
  platform::TTcpServer server;
  ASSERT_TRUE(server.Listen(0));
  long before = PeakRssMiB();
  std::vector<std::future<void>> senders;
  for (int i = 0; i < kSenders; ++i)
    senders.push_back(std::async(std::launch::async, [&] {
      TTcpSocket s;
      if (!s.Connect("127.0.0.1", server.Port(), 5000)) return;
      FieldMsg::Send(s, "FileSize", int64_t(0));
      FieldMsg::Send(s, "FilePos", int64_t(0));
      FieldMsg::Send(s, "FileTime", std::string("46000"));
      FieldMsg::Send(s, "StreamFileSize", kArchive);
      for (int64_t at = 0; at < kArchive && s.Connected(); at += kBlockSize) {
        FieldMsg::SendBool(s, "IsReadOK", true);
        FieldMsg::Send(s, "ReadSize", kBlockSize);
        FieldMsg::Send(s, "BufSize", kBlockSize);
        for (int64_t piece = 0; piece < kBlockSize; piece += kReadPieceSize) {
          FieldMsg::Send(s, "TotalSendSize", kReadPieceSize);
          s.SendAll(kZeros.data() + piece, static_cast<size_t>(kReadPieceSize));
          FieldMsg::SendBool(s, "IsStopSend", false);
        }
      }
      // Until the receiver is done with this one.
      char scratch[4096];
      while (s.WaitReadable(60000) > 0 && s.RecvSome(scratch, sizeof scratch) > 0) {
      }
    }));
  std::vector<std::future<int64_t>> receivers;
  for (int i = 0; i < kSenders; ++i) {
    auto socket = server.Accept(5000);
    ASSERT_NE(socket, nullptr);
    receivers.push_back(std::async(std::launch::async, [s = std::move(socket)]() mutable {
      TNetworkFileReceiveHandle r("pack.zip");
      r.SetMemoryTarget();
      r.SetTcpSocket(s.get());
      bool ok = r.Update();
      int64_t got = ok ? static_cast<int64_t>(r.Memory.size()) : -1;
      s->Close();
      return got;
    }));
  }
  int whole = 0;
  for (auto& r : receivers) whole += r.get() == kArchive;
  for (auto& s : senders) s.get();
  EXPECT_EQ(whole, kSenders);
  EXPECT_EQ(TMemoryBudget::Exchanges().InUse(), 0u);
  long grew = PeakRssMiB() - before;
  std::printf("30 archives of 40 MiB received at once: peak grew by %ld MiB\n", grew);
  if (!UnderThreadSanitizer()) {
    EXPECT_LT(grew, 600) << "MiB more at the peak";
  }
}

}  // namespace

namespace {

// A listing of 7.5 MB (125 folders of a thousand files each, as a
// peer may send for one request) is read into records that cost a small
// multiple of the text, not the hundreds of megabytes a copy per level took.
TEST(ListingMemory, ALargeListingCostsAFewTimesItsText) {
  // Written out directly, so no records exist before the parse.
  TScanFileHash files;
  for (int f = 0; f < 1000; ++f) {
    std::string name = "a file with a longish name " + std::to_string(f) + ".dat";
    files[name] = {name, 123456789, TDateTime(45000.123456)};
  }
  std::string fileList = ListingText::FileList(files);
  files.clear();
  std::string text;
  for (int d = 0; d < 125; ++d) {
    if (d > 0) text += "<fo1>";
    text += "folder number " + std::to_string(d) + "<foi1>-1<foi1>" + fileList + "<foi1><Empty>";
  }
  text += "<t><Empty>";
  long textMiB = static_cast<long>(text.size() >> 20);
  ASSERT_GE(textMiB, 7);
  ResetPeakRss();
  long before = PeakRssMiB();
  {
    TScanFileHash parsedFiles;
    TScanFolderHash parsedFolders;
    ListingText::Parse(text, parsedFiles, parsedFolders);
    ASSERT_EQ(parsedFolders.size(), 125u);
    EXPECT_EQ(parsedFolders.begin()->second->ScanFileHash.size(), 1000u);
  }
  long grew = PeakRssMiB() - before;
  std::printf("a %ld MiB listing: peak grew by %ld MiB while parsed\n", textMiB, grew);
  if (!UnderThreadSanitizer()) {
    EXPECT_LT(grew, 12 * textMiB) << "MiB more at the peak";
  }
}

}  // namespace
