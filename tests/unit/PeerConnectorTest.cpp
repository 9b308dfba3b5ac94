// The one connector of sending and downloading: a computer that accepts and
// never answers holds up neither set-ups towards other computers nor the exit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "core/ChangeQueue.h"
#include "net/NetPcInfo.h"
#include "net/SocketUtil.h"
#include "net/TcpConn.h"
#include "platform/Socket.h"
#include "store/SettingInfo.h"
#include "store/XmlDoc.h"
#include "transfer/PeerConnector.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class PeerConnectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("connector-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    MyXmlUtil::LoadXml();
    MyXmlChange = new TMyXmlChange();
    CloudSafeSettingInfo = new TCloudSafeSettingInfo();
    CloudSafeSettingInfo->Set(false, "");
    {
      TNetPcAccess a;
      a.Hash().clear();
    }
  }
  void TearDown() override {
    if (auto* q = MyXmlChange.load()) q->StopThread();
    delete MyXmlChange.exchange(nullptr);
    delete CloudSafeSettingInfo;
    CloudSafeSettingInfo = nullptr;
    XmlDocument().reset();
    fs::remove_all(dir_);
  }
  // A computer in the registry that listens on a port of this machine.
  static void Known(const std::string& id, int port) {
    NetworkPcApi::AddItem(id, id);
    NetworkPcApi::SetSocketInfo(id, "127.0.0.1", true, std::to_string(port));
    NetworkPcApi::PcOnline(id);
    NetworkPcApi::SetCanConnectTo(id, true);
    NetworkPcApi::SetCanConnectFrom(id, false);
  }
  fs::path dir_;
};

TEST_F(PeerConnectorTest, ADeadPeerHoldsUpNeitherOthersNorTheExit) {
  platform::TTcpServer dead, alive;
  ASSERT_TRUE(dead.Listen(0));
  ASSERT_TRUE(alive.Listen(0));
  Known("DEAD", dead.Port());
  Known("ALIVE", alive.Port());
  TPeerConnector connector(
      {"ShareFile", [] { return std::make_unique<TShareDownBackConnMsg>(); },
       [](TTcpSocket& s) { return MySocketUtil::ToBool(MySocketUtil::RevData(s, 60), true); }});
  auto running = [] { return true; };

  // The dead computer accepts and never says a word.
  std::unique_ptr<TTcpSocket> deadEnd;
  std::thread deadAccept([&] { deadEnd = dead.Accept(5000); });
  auto stuck = std::async(std::launch::async, [&] {
    TConnectOutcome outcome;
    return connector.Connect("DEAD", running, outcome) != nullptr;
  });
  deadAccept.join();
  ASSERT_NE(deadEnd, nullptr);

  // Meanwhile another computer is reached at once.
  std::thread aliveAccept([&] {
    auto s = alive.Accept(5000);
    if (s && AcceptOpening(*s) == "ShareFile") MySocketUtil::SendData(*s, std::string("0"));
    std::this_thread::sleep_for(500ms);
  });
  auto start = Clock::now();
  TConnectOutcome outcome;
  auto s = connector.Connect("ALIVE", running, outcome);
  EXPECT_NE(s, nullptr);
  EXPECT_FALSE(outcome.Busy);
  EXPECT_LT(Clock::now() - start, 3s);
  aliveAccept.join();

  // The exit ends the wait on the dead one at once.
  EXPECT_EQ(stuck.wait_for(0ms), std::future_status::timeout);
  start = Clock::now();
  connector.StopRun();
  ASSERT_EQ(stuck.wait_for(3s), std::future_status::ready);
  EXPECT_FALSE(stuck.get());
  EXPECT_LT(Clock::now() - start, 2s);
  // And nothing starts after it.
  TConnectOutcome after;
  EXPECT_EQ(connector.Connect("ALIVE", running, after), nullptr);
}

}  // namespace
