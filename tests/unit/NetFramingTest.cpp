// Framed strings and the opening exchange over real loopback sockets, and the
// listener's pool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "ListenerFixture.h"
#include "core/ChangeQueue.h"
#include "core/UiThread.h"
#include "core/Utf8.h"
#include "core/ViewState.h"
#include "net/LanBroadcast.h"
#include "net/Listener.h"
#include "net/NetworkMode.h"
#include "net/NetworkView.h"
#include "net/SocketUtil.h"
#include "net/TcpConn.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A connected pair of TCP sockets on loopback.
struct TPair {
  platform::TTcpServer server;
  TTcpSocket client;
  std::unique_ptr<TTcpSocket> accepted;
  TPair() {
    server.Listen(0);
    client.Connect("127.0.0.1", server.Port(), 2000);
    accepted = server.Accept(2000);
  }
};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Framing, ShortAndLongForms) {
  EXPECT_EQ(MySocketUtil::FramePieces(std::string(500, 'a')).size(), 1u);
  auto long501 = MySocketUtil::FramePieces(std::string(501, 'a'));
  ASSERT_EQ(long501.size(), 2u);
  EXPECT_EQ(long501[0].size(), 500u);
  // 1,000 three-byte characters: two pieces of 500 characters.
  auto wide = MySocketUtil::FramePieces(Repeat("中", 1000));
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_EQ(wide[0], Repeat("中", 500));
  // 490 ASCII + 10 two-byte characters would be exactly 510 bytes: one less.
  std::string tricky = std::string(490, 'a') + Repeat("é", 10) + "tail";
  auto pieces = MySocketUtil::FramePieces(tricky);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], std::string(490, 'a') + Repeat("é", 9));
  EXPECT_EQ(pieces[1], "étail");
  for (const auto& p : pieces) EXPECT_NE(p.size(), 510u);
}

TEST(Framing, TextsReadBackEqualOverASocket) {
  TPair pair;
  std::string texts[] = {"",
                         "plain",
                         std::string(500, 'x'),
                         std::string(501, 'y'),
                         Repeat("中", 1000),
                         std::string(490, 'a') + Repeat("é", 10) + "tail",
                         std::string(200000, 'z')};
  for (const auto& t : texts) {
    // The writer runs beside the reader, as a peer would: a long text fills the socket buffers.
    auto sent =
        std::async(std::launch::async, [&] { return MySocketUtil::SendString(pair.client, t); });
    std::string got = MySocketUtil::RevData(*pair.accepted, 5);
    EXPECT_TRUE(got == t) << "sent " << t.size() << " bytes, got " << got.size();
    EXPECT_GE(sent.get(), 0);
  }
  // The exact bytes of the short and long forms.
  MySocketUtil::SendString(pair.client, std::string(501, 'q'));
  std::string raw;
  char buf[4096];
  while (raw.size() < 39 + 2 + 500 + 2 + 1 + 2 + 38 + 2) {
    long n = MySocketUtil::RevBuf(*pair.accepted, buf, sizeof buf, 5);
    ASSERT_GT(n, 0);
    raw.append(buf, n);
  }
  EXPECT_TRUE(raw == std::string(MySocketUtil::kBigStart) + "\r\n" + std::string(500, 'q') +
                         "\r\nq\r\n" + MySocketUtil::kBigStop + "\r\n");
}

TEST(Framing, PlainValuesAndEnvelopes) {
  TPair pair;
  MySocketUtil::SendData(pair.client, true);
  MySocketUtil::SendData(pair.client, false);
  MySocketUtil::SendData(pair.client, std::string("True"));
  MySocketUtil::SendData(pair.client, int64_t(1) << 40);
  MySocketUtil::SendData(pair.client, std::string("x"));
  MySocketUtil::SendJsonStr(pair.client, "PcID", "AB12");
  MySocketUtil::SendData(pair.client, std::string("not json"));
  MySocketUtil::SendData(pair.client, std::string("{\"MsgType\":\"x\"}"));
  TTcpSocket& r = *pair.accepted;
  EXPECT_TRUE(MySocketUtil::RevBoolData(r));
  EXPECT_FALSE(MySocketUtil::RevBoolData(r));
  EXPECT_TRUE(MySocketUtil::RevBoolData(r));
  EXPECT_EQ(MySocketUtil::RevInt64Data(r), int64_t(1) << 40);
  EXPECT_EQ(MySocketUtil::RevIntData(r), 0);  // not a number
  EXPECT_EQ(MySocketUtil::RevJsonStr(r), "AB12");
  EXPECT_EQ(MySocketUtil::RevJsonStr(r), "");
  EXPECT_EQ(MySocketUtil::RevJsonStr(r), "");
}

TEST(Framing, AClosedPeerIsNoticedAtOnce) {
  TPair pair;
  pair.client.Close();
  auto start = Clock::now();
  EXPECT_EQ(MySocketUtil::RevData(*pair.accepted, 60), "");
  EXPECT_LT(Clock::now() - start, 500ms);
}

// What a peer may send before it counts as lost: the real bounds, not lowered ones.
TEST(Framing, TextsPastTheirBoundsCountAsALostConnection) {
  const std::string start = std::string(MySocketUtil::kBigStart) + "\r\n";
  const std::string stop = std::string(MySocketUtil::kBigStop) + "\r\n";
  const std::string piece = std::string(400, 'b') + "\r\n";
  const size_t piecesToBound = MySocketUtil::kMaxTextBytes / 400;
  struct Row {
    const char* name;
    std::function<void(TTcpSocket&)> send;
    bool arrives;
  };
  const Row rows[] = {
      {"a line without end",
       [](TTcpSocket& s) {
         std::string chunk(64 * 1024, 'a');
         for (int i = 0; i < 40 && s.SendAll(chunk); ++i) {
         }
       },
       false},
      {"a line just past the line bound",
       [](TTcpSocket& s) { s.SendAll(std::string(MySocketUtil::kMaxLineBytes + 1, 'a') + "\r\n"); },
       false},
      {"a long form past the text bound",
       [&](TTcpSocket& s) {
         s.SendAll(start);
         for (size_t i = 0; i <= piecesToBound && s.SendAll(piece); ++i) {
         }
         s.SendAll(stop);
       },
       false},
      {"a long form just under the text bound",
       [&](TTcpSocket& s) {
         s.SendAll(start);
         for (size_t i = 0; i < piecesToBound && s.SendAll(piece); ++i) {
         }
         s.SendAll(stop);
       },
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TPair pair;
    auto writer = std::async(std::launch::async, [&] { row.send(pair.client); });
    std::string got = MySocketUtil::RevData(*pair.accepted, 20);
    EXPECT_EQ(!got.empty(), row.arrives);
    EXPECT_EQ(pair.accepted->Connected(), row.arrives);
    if (row.arrives) {
      EXPECT_EQ(got.size(), piecesToBound * 400);
    }
    pair.client.Close();
    writer.get();
  }
  EXPECT_EQ(MySocketUtil::TextBudgetInUse(), 0u);
}

// A long form that trickles in must still end within its wait: each piece does
// not get a fresh one.
TEST(Framing, ATrickledLongFormEndsAtItsDeadline) {
  TPair pair;
  std::atomic<bool> stop{false};
  auto writer = std::async(std::launch::async, [&] {
    pair.client.SendAll(std::string(MySocketUtil::kBigStart) + "\r\n");
    while (!stop && pair.client.SendAll("abc\r\n")) std::this_thread::sleep_for(300ms);
  });
  auto start = Clock::now();
  EXPECT_EQ(MySocketUtil::RevData(*pair.accepted, 2), "");
  EXPECT_LT(Clock::now() - start, 5s);
  stop = true;
  pair.client.Close();
  writer.get();
}

// Pieces hold at most 500 UTF-16 units: a character outside the BMP counts
// two, and is never cut.
TEST(Framing, PiecesCountUtf16Units) {
  std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two units
  std::string text;
  for (int i = 0; i < 300; ++i) text += emoji;
  auto pieces = MySocketUtil::FramePieces(text);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].size(), 1000u);
  EXPECT_EQ(pieces[1].size(), 200u);
  std::string mixed = "a" + text;  // 501 units up to the 251st emoji: it moves on
  pieces = MySocketUtil::FramePieces(mixed);
  EXPECT_EQ(pieces[0].size(), 1u + 249 * 4);
}

// Received texts are repaired to valid UTF-8, so nothing stored from a peer
// can break a JSON writer later.
TEST(Framing, InvalidUtf8IsRepairedOnArrival) {
  TPair pair;
  pair.client.SendAll(std::string("name\xff\xfe") + "\r\n");
  EXPECT_EQ(MySocketUtil::RevData(*pair.accepted, 5), "name\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(MyUtf8::Repair("ok \xC3\xA9"), "ok \xC3\xA9");
  EXPECT_FALSE(MyUtf8::IsValid("\xED\xA0\x80"));  // a surrogate
  EXPECT_FALSE(MyUtf8::IsValid("\xC0\xAF"));      // overlong
}

// A listener on a free port, with the UI queue running so reports reach the view.
class OpeningTest : public TListenerTest {
 protected:
  void SetUp() override {
    StartListener(1, 27000);
    EditionReport::Clear();  // reports are made once per run
  }
  void TearDown() override {
    StopListener();
    SetConnEditionForTests(kConnEdition);
    ResetViews();
  }
  struct TSeen {
    TMainViewState Main;
    TNetworkViewState Net;
    std::vector<std::string> OldIps() const {
      std::vector<std::string> ips;
      for (const auto& e : Net.OldVersions) ips.push_back(e.Ip);
      return ips;
    }
  };
  static void ResetViews() {
    RunOnUiThread(
        [] {
          MainView() = TMainViewState();
          NetworkView() = TNetworkViewState();
        },
        2000);
  }
  TSeen View() {
    // Let the queued face changes run first.
    for (int i = 0; i < 100 && MyFaceChange.load()->PendingCount() > 0; ++i)
      std::this_thread::sleep_for(5ms);
    TSeen copy;
    RunOnUiThread(
        [&] {
          copy.Main = MainView();
          copy.Net = NetworkView();
        },
        2000);
    return copy;
  }
  // The view once pred holds (reports may be raised after the answer went out).
  TSeen WaitView(const std::function<bool(const TSeen&)>& pred) {
    TSeen view;
    for (int i = 0; i < 200; ++i) {
      view = View();
      if (pred(view)) break;
      std::this_thread::sleep_for(10ms);
    }
    return view;
  }
  bool Connect(int32_t edition, const std::string& kind, TTcpSocket& socket) {
    TMyTcpConn conn(socket);
    conn.ConnEdiiton = edition;
    conn.SetConnSocket("127.0.0.1", std::to_string(port_));
    conn.SetConnType(kind);
    return conn.Conn();
  }
};

// The acceptor's answer and report for each edition an initiator announces.
TEST_F(OpeningTest, AcceptorComparesEditions) {
  struct Case {
    int32_t edition;
    const char* answer;
    TNoticePage notice;
    bool listedAsOld;
  } cases[] = {
      {31, "OK", TNoticePage::None, false},
      {30, "NewEdition", TNoticePage::UpgradeAllComputers, true},
      {32, "Error", TNoticePage::UpgradeThisComputer, false},
  };
  for (const auto& c : cases) {
    ResetViews();
    TTcpSocket s;
    ASSERT_TRUE(s.Connect("127.0.0.1", port_, 2000));
    ASSERT_EQ(MySocketUtil::RevJsonStr(s, 5), "OK");
    TTcpConnInfo info;
    info.ConnEdiiton = c.edition;
    info.ConnType = "TestConn";
    MySocketUtil::SendData(s, info.getMsgStr());
    EXPECT_EQ(MySocketUtil::RevJsonStr(s, 5), c.answer);
    TSeen view = WaitView([&](const TSeen& v) {
      return v.Net.Notice.Page() == c.notice && v.OldIps().size() == (c.listedAsOld ? 1u : 0u);
    });
    EXPECT_EQ(view.Net.Notice.Page(), c.notice) << c.edition;
    EXPECT_EQ(view.OldIps().size(), c.listedAsOld ? 1u : 0u) << c.edition;
  }
}

// The initiator's result and report for each answer of an acceptor.
TEST_F(OpeningTest, InitiatorReadsTheEditionResult) {
  struct Case {
    const char* answer;
    bool ok;
    TNoticePage notice;
  } cases[] = {
      {"OK", true, TNoticePage::None},
      {"NewEdition", false, TNoticePage::UpgradeThisComputer},
      {"Error", false, TNoticePage::UpgradeAllComputers},
  };
  for (const auto& c : cases) {
    ResetViews();
    platform::TTcpServer server;
    ASSERT_TRUE(server.Listen(0));
    auto acceptor = std::async(std::launch::async, [&] {
      auto s = server.Accept(5000);
      MySocketUtil::SendJsonStr(*s, "ConnResult", "OK");
      MySocketUtil::RevData(*s, 5);
      MySocketUtil::SendJsonStr(*s, "EditionResult", c.answer);
    });
    TTcpSocket socket;
    TMyTcpConn conn(socket);
    conn.SetConnSocket("127.0.0.1", std::to_string(server.Port()));
    conn.SetConnType("TestConn");
    EXPECT_EQ(conn.Conn(), c.ok) << c.answer;
    acceptor.get();
    EXPECT_EQ(
        WaitView([&](const TSeen& v) { return v.Net.Notice.Page() == c.notice; }).Net.Notice.Page(),
        c.notice)
        << c.answer;
  }
}

// A "connecting" tick that comes after the connecting ended (the timer raced
// with the election) must not leave the status at "connecting" for good.
TEST_F(OpeningTest, ALateConnectingTickNeverHidesTheEndOfConnecting) {
  struct Row {
    void (*end)();
    const char* text;
  };
  for (const Row& row : {Row{ConnectionStatus::ShowConnected, "已连接"},
                         Row{ConnectionStatus::ShowNotConnected, "未连接"}}) {
    ConnectionStatus::ShowConnecting();
    ConnectionStatus::RefreshConnecting();
    row.end();
    ConnectionStatus::RefreshConnecting();
    EXPECT_EQ(View().Main.StatusPanels[spMyStatus].Text, row.text);
  }
}

TEST_F(OpeningTest, AMatchingEditionTakesTheComputerOffTheOldList) {
  TTcpSocket old;
  EXPECT_FALSE(Connect(30, "TestConn", old));
  EXPECT_EQ(WaitView([](const TSeen& v) { return !v.OldIps().empty(); }).OldIps(),
            (std::vector<std::string>{"127.0.0.1"}));
  TTcpSocket current;
  EXPECT_TRUE(Connect(31, "TestConn", current));
  TSeen after = WaitView([](const TSeen& v) { return v.OldIps().empty(); });
  EXPECT_TRUE(after.OldIps().empty());
  // The last old computer updated: the version notice goes with it.
  EXPECT_EQ(after.Net.Notice.Page(), TNoticePage::None);
}

// A flood of announcements of another edition, each naming another address:
// each address is reported once, and the list stops at its bound.
TEST_F(OpeningTest, AnEditionFloodFillsTheOldListOnlyToItsBound) {
  EditionReport::Clear();
  for (int i = 0; i < 3000; ++i) {
    TLanBroadcastMsg m;
    m.PcID = "P" + std::to_string(i);
    m.LanIp = "10.9." + std::to_string(i / 250) + "." + std::to_string(i % 250);
    HandleBroadcastText(MsgUtil::getMsg("30", m.getMsgStr()));
    HandleBroadcastText(MsgUtil::getMsg("30", m.getMsgStr()));
  }
  auto view =
      WaitView([](const TSeen& v) { return v.OldIps().size() >= EditionReport::kMaxReports; });
  EXPECT_EQ(view.OldIps().size(), EditionReport::kMaxReports);
  EXPECT_LE(MyFaceChange.load()->PendingCount(), 1u);
}

TEST_F(OpeningTest, TestConnSucceedsAndUnknownKindsAreClosed) {
  EXPECT_TRUE(MyTcpUtil::TestConnect("127.0.0.1", std::to_string(port_)));
  TTcpSocket socket;
  ASSERT_TRUE(Connect(31, "NoSuchKind", socket));
  auto start = Clock::now();
  EXPECT_EQ(MySocketUtil::RevData(socket, 10), "");  // closed after the exchange
  EXPECT_LT(Clock::now() - start, 2s);
  EXPECT_FALSE(MyTcpUtil::TestConnect("127.0.0.1", "1"));  // nothing listens there
}

TEST_F(OpeningTest, ASilentInitiatorIsDropped) {
  TTcpSocket socket;
  ASSERT_TRUE(socket.Connect("127.0.0.1", port_, 2000));
  EXPECT_EQ(MySocketUtil::RevJsonStr(socket, 5), "OK");
  auto start = Clock::now();
  EXPECT_EQ(MySocketUtil::RevData(socket, 10), "");  // the acceptor waited 1 s here
  EXPECT_LT(Clock::now() - start, 3s);
}

// Connections that say nothing after the welcome hold no handling thread:
// a computer's opening behind 200 of them is answered at once.
TEST_F(OpeningTest, SilentConnectionsDoNotDelayAnOpening) {
  std::vector<std::unique_ptr<TTcpSocket>> silent;
  for (int i = 0; i < 200; ++i) {
    auto s = std::make_unique<TTcpSocket>();
    ASSERT_TRUE(s->Connect("127.0.0.1", port_, 2000));
    silent.push_back(std::move(s));
  }
  for (auto& s : silent) ASSERT_EQ(MySocketUtil::RevJsonStr(*s, 5), "OK");
  ConnRouting::Register("Quick", [](std::unique_ptr<TTcpSocket> s) {
    MySocketUtil::SendData(*s, std::string("done"));
  });
  auto start = Clock::now();
  TTcpSocket socket;
  ASSERT_TRUE(Connect(31, "Quick", socket));
  EXPECT_EQ(MySocketUtil::RevData(socket, 20), "done");
  EXPECT_LT(Clock::now() - start, 2s);
  // They are still dropped at the end of the opening's wait.
  EXPECT_EQ(MySocketUtil::RevData(*silent.front(), 5), "");
}

TEST_F(OpeningTest, TwentyFiveAtOnceAreAllServedByAtMostTwentyThreads) {
  std::atomic<int> served{0};
  ConnRouting::Register("Slow", [&](std::unique_ptr<TTcpSocket> s) {
    std::this_thread::sleep_for(300ms);
    ++served;  // before the answer: the client may check the count as soon as it reads it
    MySocketUtil::SendData(*s, std::string("done"));
  });
  std::vector<std::future<std::string>> clients;
  for (int i = 0; i < 25; ++i)
    clients.push_back(std::async(std::launch::async, [&] {
      TTcpSocket s;
      if (!Connect(31, "Slow", s)) return std::string("no connection");
      return MySocketUtil::RevData(s, 20);
    }));
  for (auto& c : clients) EXPECT_EQ(c.get(), "done");
  EXPECT_EQ(served.load(), 25);
  EXPECT_LE(listener_->MaxHandleThreadsSeen(), TMyListener::kMaxHandleThreads);
  EXPECT_GE(listener_->MaxHandleThreadsSeen(), 2u);
}

// An acceptor that answers something other than "OK" makes the initiator retry.
TEST(OpeningRetry, BusyThenOkAndAlwaysBusy) {
  platform::TTcpServer server;
  ASSERT_TRUE(server.Listen(0));
  auto acceptor = std::async(std::launch::async, [&] {
    for (int i = 0; i < 2; ++i) {
      auto s = server.Accept(5000);
      MySocketUtil::SendJsonStr(*s, "ConnResult", "Busy");
    }
    auto s = server.Accept(5000);
    MySocketUtil::SendJsonStr(*s, "ConnResult", "OK");
    MySocketUtil::RevData(*s, 5);
    MySocketUtil::SendJsonStr(*s, "EditionResult", "OK");
  });
  TTcpSocket socket;
  TMyTcpConn conn(socket);
  conn.SetConnSocket("127.0.0.1", std::to_string(server.Port()));
  conn.SetConnType("TestConn");
  EXPECT_TRUE(conn.Conn());
  EXPECT_EQ(conn.ConnTime, 2);
  acceptor.get();

  // Never "OK": ten attempts, then it gives up.
  std::atomic<int> accepted{0};
  std::atomic<bool> stop{false};
  auto busy = std::async(std::launch::async, [&] {
    while (!stop) {
      if (auto s = server.Accept(100)) {
        ++accepted;
        MySocketUtil::SendJsonStr(*s, "ConnResult", "Busy");
      }
    }
  });
  TTcpSocket socket2;
  TMyTcpConn conn2(socket2);
  conn2.SetConnSocket("127.0.0.1", std::to_string(server.Port()));
  EXPECT_FALSE(conn2.Conn());
  // The last attempt may still sit in the backlog when Conn gives up: wait for
  // the acceptor to take it rather than racing it.
  for (int i = 0; i < 100 && accepted.load() < 11; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  stop = true;
  busy.get();
  EXPECT_EQ(accepted.load(), 11);
}

}  // namespace
