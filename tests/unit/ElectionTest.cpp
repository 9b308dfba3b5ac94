// The election rule, the client handshake's refusals, the relay, and the wire
// form of the status messages.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/ChangeQueue.h"
#include "core/TimeUtil.h"
#include "net/Client.h"
#include "net/MasterInfo.h"
#include "net/NetPcInfo.h"
#include "net/PcInfo.h"
#include "net/PcMsg.h"
#include "net/Server.h"

namespace {

using namespace std::chrono_literals;

TEST(ElectionRule, MostClientsThenEarliestStartThenHighestNumber) {
  struct Case {
    const char* name;
    std::vector<TMasterInfoAddParams> candidates;
    const char* winner;
  } cases[] = {
      {"alone", {}, "OWN"},
      {"own record is ignored", {{"OWN", 9, TDateTime(1), 9}}, "OWN"},
      {"earlier start wins", {{"B", 0, TDateTime(99.0), 0}, {"C", 0, TDateTime(98.0), 0}}, "C"},
      {"later start loses", {{"B", 0, TDateTime(101.0), 999999}}, "OWN"},
      {"more clients beat an earlier start", {{"B", 3, TDateTime(200.0), 0}}, "B"},
      {"a master with 3 clients is never beaten by newcomers",
       {{"M", 3, TDateTime(500.0), 0}, {"N", 0, TDateTime(1.0), 999999}},
       "M"},
      {"equal times: higher number", {{"B", 0, TDateTime(100.0), 501}}, "B"},
      {"equal times: lower number loses", {{"B", 0, TDateTime(100.0), 499}}, "OWN"},
      {"same second is not equal", {{"B", 0, TDateTime(100.0 + 0.5 / 86400), 999}}, "OWN"},
  };
  for (const auto& c : cases) {
    TMasterInfo info;
    info.ResetMasterPc({"OWN", 7, TDateTime(100.0), 500});
    for (const auto& cand : c.candidates) info.AddItem(cand);
    EXPECT_EQ(info.MaxPcID(), c.winner) << c.name;
  }
}

// Two computers started in the same instant: each compares its own start
// time with the other's as read from its text, so the times are equal on both
// sides and the higher random number wins, seen from either computer.
TEST(ElectionRule, EqualStartTimesLetTheRandomNumberDecideOnBothSides) {
  TDateTime start = MyPcInfoApi::NewStartTime();
  TDateTime seen = MyRegionUtil::ReadLocalTime(MyRegionUtil::ReadRemoteTimeStr(start));
  EXPECT_EQ(seen.Value, start.Value);
  struct Side {
    int32_t own, other;
    const char* winner;
  } sides[] = {{400, 600, "OTHER"}, {600, 400, "OWN"}};
  for (const auto& side : sides) {
    TMasterInfo info;
    info.ResetMasterPc({"OWN", 0, start, side.own});
    info.AddItem({"OTHER", 0, seen, side.other});
    EXPECT_EQ(info.MaxPcID(), side.winner) << side.own;
  }
}

// A master and clients in one process, joined over loopback sockets.
class HandshakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = new TMyServer();
    MyServer = server_;
    server_->BeServer();
  }
  void TearDown() override { delete MyServer.exchange(nullptr); }
  // Runs the server half against a scripted client half; the client's answers.
  struct TScript {
    std::string isConnServer = "0", pcId = "C1", pcIdAgain = "C1";
  };
  std::pair<bool, std::vector<std::string>> Handshake(const TScript& script) {
    platform::TTcpServer listener;
    listener.Listen(0);
    auto client = std::async(std::launch::async, [&] {
      TTcpSocket s;
      s.Connect("127.0.0.1", listener.Port(), 2000);
      std::vector<std::string> got;
      got.push_back(MySocketUtil::RevJsonStr(s, 5));  // IsBeServer
      MySocketUtil::SendJsonStr(s, "IsConnServer", script.isConnServer);
      if (script.isConnServer != "0") return got;
      MySocketUtil::SendJsonStr(s, "PcID", script.pcId);
      got.push_back(MySocketUtil::RevJsonStr(s, 5));  // IsExistClient
      if (got.back() != "0") return got;
      MySocketUtil::SendJsonStr(s, "PcID", script.pcIdAgain);
      for (int i = 0; i < 5; ++i) got.push_back(MySocketUtil::RevJsonStr(s, 5));
      sockets_.push_back(std::make_unique<TTcpSocket>(dup(s.Fd())));  // keep it open
      return got;
    });
    auto accepted = listener.Accept(2000);
    bool ok = server_->ConnectClient(accepted);
    return {ok, client.get()};
  }
  TMyServer* server_;
  std::vector<std::unique_ptr<TTcpSocket>> sockets_;
};

TEST_F(HandshakeTest, RefusesAClientOfAnotherMasterAndADuplicate) {
  auto [ok1, got1] = Handshake({"0", "C1", "C1"});
  EXPECT_TRUE(ok1);
  EXPECT_EQ(got1[0], "-1");  // this side is master
  EXPECT_EQ(server_->ClientCount(), 1);

  auto [ok2, got2] = Handshake({"-1", "C2", "C2"});  // already a client elsewhere
  EXPECT_FALSE(ok2);
  auto [ok3, got3] = Handshake({"0", "C1", "C1"});  // the same PcID again
  EXPECT_FALSE(ok3);
  EXPECT_EQ(got3.back(), "-1");
  // An answer that is not a Boolean counts as "already a client".
  auto [ok4, got4] = Handshake({"maybe", "C4", "C4"});
  EXPECT_FALSE(ok4);
  EXPECT_EQ(server_->ClientCount(), 1);
}

TEST_F(HandshakeTest, RelayToADisconnectedTargetIsDropped) {
  EXPECT_TRUE(Handshake({"0", "C1", "C1"}).first);
  server_->SendToPc("GONE", "{\"MsgType\":\"ps_hb\",\"MsgStr\":\"{}\"}");  // nothing, no error
  // The relay reaches the connected client.
  server_->SendToPc("C1", "hello");
  std::string got = MySocketUtil::RevData(*sockets_.back(), 5);
  EXPECT_EQ(got, "hello");
  // The client goes away: it leaves the list.
  sockets_.back()->Close();
  for (int i = 0; i < 100 && server_->ClientCount() > 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(server_->ClientCount(), 0);
}

// The client half reads "IsExistClient" with default true: an answer that is
// not a Boolean ends the handshake.
TEST(ClientRole, AnUnreadableExistAnswerEndsTheHandshake) {
  TMyClient client;
  platform::TTcpServer listener;
  listener.Listen(0);
  auto master = std::async(std::launch::async, [&] {
    auto s = listener.Accept(2000);
    MySocketUtil::SendJsonStr(*s, "IsBeServer", true);
    MySocketUtil::RevJsonStr(*s, 5);  // IsConnServer
    MySocketUtil::RevJsonStr(*s, 5);  // PcID
    MySocketUtil::SendJsonStr(*s, "IsExistClient", "maybe");
    return MySocketUtil::RevJsonStr(*s, 2);  // nothing more comes
  });
  auto socket = std::make_unique<TTcpSocket>();
  socket->Connect("127.0.0.1", listener.Port(), 2000);
  EXPECT_FALSE(client.ConnectServer(socket));
  socket.reset();
  EXPECT_EQ(master.get(), "");
  EXPECT_FALSE(client.IsConnServer);
}

TEST(ClientRole, RefusesASecondMasterWhileConnected) {
  TMyClient client;
  client.IsConnServer = true;  // as if joined already
  platform::TTcpServer listener;
  listener.Listen(0);
  auto master = std::async(std::launch::async, [&] {
    auto s = listener.Accept(2000);
    MySocketUtil::SendJsonStr(*s, "IsBeServer", true);
    return MySocketUtil::RevJsonStr(*s, 5);
  });
  auto socket = std::make_unique<TTcpSocket>();
  socket->Connect("127.0.0.1", listener.Port(), 2000);
  EXPECT_FALSE(client.ConnectServer(socket));
  EXPECT_EQ(master.get(), "-1");  // "IsConnServer": already has a master
  EXPECT_NE(socket, nullptr);     // the caller keeps (and closes) the socket
  client.IsConnServer = false;
}

TEST(StatusMessages, WireFormAndFactories) {
  TPcOnlineMsg ol;
  ol.PcID = "A";
  ol.PcName = "n";
  ol.LanIp = "1.2.3.4";
  ol.LanPort = "8585";
  ol.InternetIp = "5.6.7.8";
  ol.InternetPort = "25154";
  EXPECT_EQ(ol.getMsg(),
            "{\"MsgType\":\"ps_ol\",\"MsgStr\":\"{\\\"PcID\\\":\\\"A\\\",\\\"PcName\\\":\\\"n\\\","
            "\\\"LanIp\\\":\\\"1.2.3.4\\\",\\\"LanPort\\\":\\\"8585\\\",\\\"InternetIp\\\":\\\"5.6."
            "7.8\\\","
            "\\\"InternetPort\\\":\\\"25154\\\"}\"}");
  TSendItemAddMsg asi;
  asi.PcID = "A";
  asi.ReceiveRootPath = "/r";
  asi.SourcePath = "C:\\s";
  asi.IsFile = true;
  EXPECT_EQ(asi.getMsgStr(),
            "{\"PcID\":\"A\",\"ReceiveRootPath\":\"\\/r\",\"SourcePath\":\"C:\\\\s\","
            "\"IsFile\":\"True\",\"IsZip\":\"False\"}");
  TSharePathAddMsg ai;
  EXPECT_EQ(ai.getMsgType(), "sp_ai");
  TReceiveRootItemSetAvailableSpaceMsg rrias;
  rrias.AvailableSpace = 5000000000LL;
  EXPECT_NE(rrias.getMsgStr().find("\"AvailableSpace\":\"5000000000\""), std::string::npos);

  // Every type finds its class through the factories; an unknown one of a family is dropped.
  auto factories = MakeClientFactories();
  auto classify = [&](const std::string& type) -> std::string {
    for (auto& f : factories) {
      f->SetMsg(type);
      if (!f->CheckType()) continue;
      auto m = f->get();
      return m ? m->getMsgType() : "dropped by " + f->FactoryType;
    }
    return "no factory";
  };
  for (const char* t :
       {"ps_ol",  "ps_bol",  "ps_Ofl", "ps_hb",   "ap_",    "sf_arri", "sf_rrri", "sf_rrias",
        "sf_asi", "sf_asic", "sf_rsi", "sf_rsic", "sf_wsi", "sf_wsic", "sf_rri",  "sf_bc",
        "sf_bcc", "sf_bcr",  "sp_ai",  "sp_ri",   "sp_dbc", "sp_dbcc", "sp_dbcr"})
    EXPECT_EQ(classify(t), t);
  EXPECT_EQ(classify("ps_other"), "dropped by ps_");
  EXPECT_EQ(classify("x"), "no factory");
}

TEST(StatusMessages, FeatureHandlersReceiveTheirMessages) {
  std::string seen;
  PcMsgHandlers::Register("sf_asic", [&](TPcMsgBase& m) {
    seen = m.PcID + " " + static_cast<TSfItemMsg&>(m).SourcePath;
  });
  auto factories = MakeClientFactories();
  std::vector<TMsgFactory*> list;
  for (auto& f : factories) list.push_back(f.get());
  TSendItemAddCompletedMsg msg;
  msg.PcID = "R";
  msg.SourcePath = "/src";
  EXPECT_TRUE(DispatchMsg(list, msg.getMsg()));
  EXPECT_EQ(seen, "R /src");
  PcMsgHandlers::Clear();
}

}  // namespace
