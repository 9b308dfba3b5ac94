// Kept connections: the heartbeat and the 3-minute end (on an injected
// clock), the cap of 10, and reuse only after the peer's "37" in either form.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "transfer/FileStream.h"
#include "transfer/KeptConnections.h"

namespace {

using namespace std::chrono_literals;
using TClock = TKeptSocketList::TClock;

class KeptConnectionsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Listen(0)); }
  // A connected pair: the sender's end (kept) and the receiver's end (the test's).
  std::unique_ptr<TTcpSocket> Pair() {
    auto sender = std::make_unique<TTcpSocket>();
    EXPECT_TRUE(sender->Connect("127.0.0.1", server_.Port(), 2000));
    receivers_.push_back(server_.Accept(2000));
    return sender;
  }
  std::string Next(size_t receiver) { return MySocketUtil::RevData(*receivers_[receiver], 2); }
  platform::TTcpServer server_;
  std::vector<std::unique_ptr<TTcpSocket>> receivers_;
  TClock::time_point now_ = TClock::now();
  TKeptSocketList list_{[this] { return now_; }};
};

TEST_F(KeptConnectionsTest, HeartbeatsForThreeMinutesThenTheEnd) {
  list_.AddLastConn("PC1", Pair());
  now_ += 100s;
  list_.AddLastConn("PC1", Pair());
  now_ += 70s;  // the first is 170 s old, the second 70 s
  list_.LastConnRefresh();
  EXPECT_EQ(Next(0), "<33>");
  EXPECT_EQ(Next(1), "<33>");
  now_ += 10s;  // the first is 180 s old
  list_.LastConnRefresh();
  EXPECT_EQ(Next(0), "-1");
  EXPECT_EQ(Next(0), "");  // and closed
  EXPECT_EQ(Next(1), "<33>");
  EXPECT_EQ(list_.Count(), 1u);
  list_.StopRun();
  EXPECT_EQ(Next(1), "-1");
  EXPECT_EQ(list_.Count(), 0u);
}

// A stop while the heartbeats are under way reaches those connections too:
// they are shut down at once and never go back on the list.
TEST(KeptConnectionsStop, AStopDuringTheHeartbeatsReachesTheirConnections) {
  platform::TTcpServer server;
  ASSERT_TRUE(server.Listen(0));
  std::mutex m;
  std::condition_variable cv;
  bool inRefresh = false, release = false, holding = false;
  TKeptSocketList list([&] {
    std::unique_lock g(m);
    if (holding) {  // the refresh has taken the list and is about to send
      inRefresh = true;
      cv.notify_all();
      cv.wait(g, [&] { return release; });
    }
    return TClock::now();
  });
  auto sender = std::make_unique<TTcpSocket>();
  ASSERT_TRUE(sender->Connect("127.0.0.1", server.Port(), 2000));
  auto receiver = server.Accept(2000);
  list.AddLastConn("PC1", std::move(sender));
  {
    std::lock_guard g(m);
    holding = true;
  }
  std::thread refresh([&] { list.LastConnRefresh(); });
  {
    std::unique_lock g(m);
    cv.wait(g, [&] { return inRefresh; });
  }
  list.StopRun();
  EXPECT_EQ(MySocketUtil::RevData(*receiver, 2), "");  // shut down by the stop
  {
    std::lock_guard g(m);
    release = true;
  }
  cv.notify_all();
  refresh.join();
  EXPECT_EQ(list.Count(), 0u);
}

TEST_F(KeptConnectionsTest, AtMostTenTheOldestClosedFirst) {
  for (int i = 0; i < 11; ++i) list_.AddLastConn("PC" + std::to_string(i), Pair());
  EXPECT_EQ(list_.Count(), 10u);
  EXPECT_EQ(Next(0), "-1");
  auto closed = Pair();
  closed->Close();
  list_.AddLastConn("PC1", std::move(closed));  // a closed connection is not kept
  EXPECT_EQ(list_.Count(), 10u);
}

TEST_F(KeptConnectionsTest, ReusedOnlyWhenTheReceiverAnswers37) {
  list_.AddLastConn("PC1", Pair());
  list_.AddLastConn("PC2", Pair());
  list_.AddLastConn("PC1", Pair());
  // The first to PC1 answers something else and is closed; the second answers "37".
  FieldMsg::Send(*receivers_[0], "FileReq", std::string("-1"));
  FieldMsg::Send(*receivers_[2], "FileReq", std::string("37"));
  auto reused = list_.Reuse("PC1", 2);
  ASSERT_TRUE(reused);
  EXPECT_EQ(Next(0), "37");
  EXPECT_EQ(Next(0), "");
  EXPECT_EQ(Next(2), "37");
  MySocketUtil::SendData(*reused, "hello");
  EXPECT_EQ(Next(2), "hello");  // the reused connection is the third
  EXPECT_FALSE(list_.Reuse("PC1", 2));
  EXPECT_FALSE(list_.Reuse("PC9", 2));
  EXPECT_EQ(list_.Count(), 1u);  // PC2's stays
}

TEST_F(KeptConnectionsTest, AShareOwnersPlainAnswerCountsAfterItsHeartbeats) {
  list_.AddLastConn("OWNER", Pair());
  MySocketUtil::SendData(*receivers_[0], std::string("<33>"));
  FieldMsg::Send(*receivers_[0], "FileReq", std::string("<33>"));
  MySocketUtil::SendData(*receivers_[0], std::string("37"));
  EXPECT_TRUE(list_.Reuse("OWNER", 2));
  EXPECT_EQ(Next(0), "37");
}

}  // namespace
