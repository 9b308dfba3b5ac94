// The PC registry, its persistence, and the handling of LAN announcements.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>

#include "core/App.h"
#include "core/ChangeQueue.h"
#include "core/Identity.h"
#include "net/LanBroadcast.h"
#include "net/NetPcInfo.h"
#include "net/PcInfo.h"
#include "platform/Socket.h"
#include "platform/System.h"
#include "store/SettingInfo.h"
#include "store/XmlDoc.h"

namespace {

namespace fs = std::filesystem;

// A registry and a state document, with the XML queue applying changes.
class RegistryTest : public ::testing::Test {
 protected:
  // Each test gets a fresh directory under the temp folder, named after the process ID.
  // XDG_DATA_HOME is pointed at that directory before LoadXml runs, so whatever the load reads
  // through that variable comes from the empty directory.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("registry-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    TAppLifecycle::Clear();
    MyXmlUtil::LoadXml();
    // MyXmlChange is swapped atomically with load/exchange, so TearDown and Drain can replace or
    // null it. Each test starts with a queue of its own.
    MyXmlChange = new TMyXmlChange();
    CloudSafeSettingInfo = new TCloudSafeSettingInfo();
    // With no cloud ID set, announcements that carry an empty fingerprint are accepted, as
    // AnnouncementsRegisterAndPing relies on.
    CloudSafeSettingInfo->Set(false, "");  // the published fingerprint too
    // The per-sender and overall counters for new computers start at zero, so one test's flood
    // cannot use up the next test's allowance.
    ResetAnnouncementRates();
    PcEvents::Clear();
    {
      TNetPcAccess a;  // the registry is process-wide: start each test empty
      a.Hash().clear();
    }
    // Pings are captured as "id@ip:port" for direct comparison. The lambda captures this, so
    // TearDown clears the hook first.
    BroadcastHooks::LanPing = [this](const std::string& id, const std::string& ip,
                                     const std::string& port) {
      pings.push_back(id + "@" + ip + ":" + port);
    };
  }
  // Order matters here. The hook and subscribers go before Drain stops the queue thread. The queue
  // is deleted only after its thread stopped, and the global is left null.
  void TearDown() override {
    BroadcastHooks::LanPing = nullptr;
    PcEvents::Clear();
    Drain();
    delete MyXmlChange.exchange(nullptr);
    delete CloudSafeSettingInfo;
    CloudSafeSettingInfo = nullptr;
    XmlDocument().reset();
    fs::remove_all(dir_);
  }
  // Stops the current queue's worker thread and installs a new queue, so later writes still have a
  // queue to go to. Tests call it before SaveNow so the save follows the stopped thread.
  void Drain() {
    if (auto* q = MyXmlChange.load()) {
      q->StopThread();
      delete MyXmlChange.exchange(new TMyXmlChange());
    }
  }
  std::string Announcement(const std::string& edition, const std::string& id,
                           const std::string& type, const std::string& fingerprint = "") {
    TLanBroadcastMsg m;
    m.PcID = id;
    m.PcName = "name-" + id;
    m.LanIp = "10.0.0.9";
    m.LanPort = "8585";
    m.CloudIDNumMD5 = fingerprint;
    m.BroadcastType = type;
    return MsgUtil::getMsg(edition, m.getMsgStr());
  }
  fs::path dir_;
  std::vector<std::string> pings;
};

TEST_F(RegistryTest, OperationsOnKnownAndUnknownComputers) {
  NetworkPcApi::AddItem("A", "alpha");
  NetworkPcApi::SetSocketInfo("A", "10.1.1.1", true, "8585");
  NetworkPcApi::SetSocketInfo("X", "10.1.1.2", true, "1");  // unknown: nothing
  NetworkPcApi::PcOnline("A");
  NetworkPcApi::BeServer("A");
  NetworkPcApi::SetCanConnectTo("A", false);
  EXPECT_EQ(MyNetPcInfoReadUtil::ReadName("A"), "alpha");
  EXPECT_EQ(MyNetPcInfoReadUtil::ReadName("X"), "X");  // unknown: its own ID
  EXPECT_EQ(MyNetPcInfoReadUtil::ReadIp("A"), "10.1.1.1");
  EXPECT_EQ(MyNetPcInfoReadUtil::ReadIp("X"), "");
  EXPECT_TRUE(MyNetPcInfoReadUtil::ReadIsOnline("A"));
  EXPECT_EQ(MyNetPcInfoReadUtil::ReadOnlineCount(), 1);
  EXPECT_EQ(MyNetPcInfoReadUtil::ReadPcNameByIp("10.1.1.1"), "alpha");
  // A destination ID of the form "PC:path" is resolved through the part before the colon, here
  // computer A.
  EXPECT_TRUE(MyNetPcInfoReadUtil::ReadDesIsOnline("A:/recv/folder"));
  EXPECT_EQ(MyNetPcInfoReadUtil::ReadDesItemShow("A:/recv/folder"), "alpha");
  EXPECT_TRUE(MyNetPcInfoReadUtil::ReadIsLanPc("X"));  // unknown counts as LAN

  NetworkPcApi::AddItem("A", "renamed");  // a new name; the flags stay
  EXPECT_EQ(MyNetPcInfoReadUtil::ReadName("A"), "renamed");
  EXPECT_TRUE(MyNetPcInfoReadUtil::ReadIsOnline("A"));
  EXPECT_FALSE(MyNetPcInfoReadUtil::ReadIsCanConnectTo("A"));

  // Going offline clears online and connect, and sets can-connect-to back to true even though it
  // was set false above.
  NetworkPcApi::PcOffline("A");
  EXPECT_FALSE(MyNetPcInfoReadUtil::ReadIsOnline("A"));
  EXPECT_FALSE(MyNetPcInfoReadUtil::ReadIsConnect("A"));
  EXPECT_TRUE(MyNetPcInfoReadUtil::ReadIsCanConnectTo("A"));
  EXPECT_TRUE(MyNetPcInfoReadUtil::ReadActivatePcList().empty());
}

// Subscribers are called in feature order: Sending, Receiving, then ShareDown. All online calls
// come before any offline call, and an unknown ID triggers none.
TEST_F(RegistryTest, EventsReachTheFeaturesInTheirOrder) {
  std::vector<std::string> log;
  // Subscribed out of order: the feature decides the order.
  PcEvents::Subscribe(
      TPcEventFeature::ShareDown, [&](auto& id) { log.push_back("down+" + id); },
      [&](auto& id) { log.push_back("down-" + id); });
  PcEvents::Subscribe(
      TPcEventFeature::Sending, [&](auto& id) { log.push_back("send+" + id); },
      [&](auto& id) { log.push_back("send-" + id); });
  PcEvents::Subscribe(
      TPcEventFeature::Receiving, [&](auto& id) { log.push_back("recv+" + id); },
      [&](auto& id) { log.push_back("recv-" + id); });
  NetworkPcApi::AddItem("B", "b");
  NetworkPcApi::PcOnline("B");
  NetworkPcApi::PcOffline("B");
  NetworkPcApi::PcOnline("unknown");
  EXPECT_EQ(log,
            (std::vector<std::string>{"send+B", "recv+B", "down+B", "send-B", "recv-B", "down-B"}));
}

TEST_F(RegistryTest, KnownComputersComeBackWithTheirSockets) {
  NetworkPcApi::AddItem("A", "alpha");
  NetworkPcApi::SetSocketInfo("A", "10.1.1.1", false, "26000");
  NetworkPcApi::AddItem("B", "beta");
  NetworkConnApi::AddGroup("team", "pw");
  NetworkConnApi::AddConnToPc("host.example", "8585");
  NetworkConnApi::SetMode("ConnPc", "host.example", "8585");
  // Queued changes are drained before the explicit save, so the saved file reflects every write
  // above.
  Drain();
  MyXmlSaveAutoApi::SaveNow();

  // Simulates a restart: lifecycle cleared, XML reloaded, and the process-wide registry emptied.
  TAppLifecycle::Clear();
  MyXmlUtil::LoadXml();
  {
    TNetPcAccess a;  // a fresh registry, as after a restart
    a.Hash().clear();
  }
  // The mode is reset to Local first, so the later read must bring back the saved "ConnPc" rather
  // than a leftover in-memory value.
  NetworkConnApi::SetMode("Local", "", "", false);
  ReadNetPcXml();
  ReadNetworkModeXml();
  EXPECT_EQ(MyNetPcInfoReadUtil::ReadName("A"), "alpha");
  EXPECT_EQ(MyNetPcInfoReadUtil::ReadIp("A"), "10.1.1.1");
  EXPECT_EQ(MyNetPcInfoReadUtil::ReadPort("A"), "26000");
  EXPECT_TRUE(MyNetPcInfoReadUtil::ReadIsConnect("A"));
  {
    TNetPcAccess a;
    // The false passed as SetSocketInfo's third argument comes back as IsLanConn false.
    EXPECT_FALSE(a.Find("A")->IsLanConn);
    EXPECT_TRUE(a.Find("B")->IsLanConn);  // "ilc" missing reads as LAN
    EXPECT_TRUE(a.Find("B")->IsActivate);
  }
  auto mode = NetworkConnApi::ReadMode();
  EXPECT_EQ(mode.Type, "ConnPc");
  EXPECT_EQ(mode.Value1, "host.example");
  EXPECT_EQ(NetworkGroupInfoReadUtil::ReadPassword("team"), "pw");
  EXPECT_TRUE(NetworkConnToPcInfoReadUtil::ReadIsExist("host.example", "8585"));
}

TEST(BroadcastAddressesTest, OnePerAdapter) {
  std::vector<platform::TIpv4Interface> list = {
      {"eth0", "192.168.1.23", "255.255.255.0"},
      {"eth1", "10.1.2.3", "255.0.0.0"},
      {"eth2", "192.168.1.99", "255.255.255.0"},  // same network: sent once
      {"bad", "1.2.3", "255.0.0.0"},
      {"none", "0.0.0.0", "0.0.0.0"},
  };
  EXPECT_EQ(BroadcastAddresses(list),
            (std::vector<std::string>{"192.168.1.255", "10.255.255.255", "255.255.255.255"}));
}

// "StartLan" both registers the sender and pings it. "SearchPc" with no IsServer hook set only
// registers.
TEST_F(RegistryTest, AnnouncementsRegisterAndPing) {
  HandleBroadcastText(Announcement("31", "P1", "StartLan"));
  EXPECT_EQ(MyNetPcInfoReadUtil::ReadName("P1"), "name-P1");
  EXPECT_EQ(pings, (std::vector<std::string>{"P1@10.0.0.9:8585"}));
  HandleBroadcastText(Announcement("31", "P2", "SearchPc"));  // not a master: only registered
  EXPECT_EQ(MyNetPcInfoReadUtil::ReadName("P2"), "name-P2");
  EXPECT_EQ(pings.size(), 1u);
}

// Only the message with edition "31" and the MD5 of this computer's own cloud ID passes. A missing
// or other fingerprint, edition "30" or "x", and text that is not an envelope are all dropped
// without registering.
TEST_F(RegistryTest, OtherFingerprintsAndEditionsAreIgnored) {
  CloudSafeSettingInfo->Set(true, "A");
  std::string own = MyEncrypt::EncodeMD5String("A");
  HandleBroadcastText(Announcement("31", "NoId", "StartLan"));
  HandleBroadcastText(Announcement("31", "OtherId", "StartLan", MyEncrypt::EncodeMD5String("B")));
  HandleBroadcastText(Announcement("30", "Old", "StartLan", own));
  HandleBroadcastText(Announcement("x", "Junk", "StartLan", own));
  HandleBroadcastText("not an envelope");
  HandleBroadcastText(Announcement("31", "Same", "StartLan", own));
  EXPECT_EQ(MyNetPcInfoReadUtil::ReadActivatePcList(), (std::vector<std::string>{"Same"}));
  EXPECT_EQ(pings.size(), 1u);
}

// A flood of announcements with made-up computers: only a few new ones per
// sender and per minute get in, and computers that never answered cannot
// crowd the registry; one that answered stays.
TEST_F(RegistryTest, AnAnnouncementFloodIsCappedPerSenderAndInAll) {
  ResetAnnouncementRates();
  // Each of the 1000 distinct IDs from one sender is new, so only kNewPcsPerSourcePerMinute of
  // them are registered.
  for (int i = 0; i < 1000; ++i)
    HandleBroadcastText(Announcement("31", "ONE" + std::to_string(i), "StartLan"), "10.0.0.66");
  EXPECT_EQ(NetworkPcApi::ItemCount(), size_t(kNewPcsPerSourcePerMinute));
  // 100 further senders with 10 new IDs each hit the overall cap, counting the first sender's
  // entries.
  for (int s = 0; s < 100; ++s)
    for (int i = 0; i < 10; ++i)
      HandleBroadcastText(
          Announcement("31", "M" + std::to_string(s) + "-" + std::to_string(i), "StartLan"),
          "10.0.1." + std::to_string(s));
  EXPECT_EQ(NetworkPcApi::ItemCount(), size_t(kNewPcsPerMinute));
  // A known computer always gets through.
  HandleBroadcastText(Announcement("31", "ONE0", "StartLan"), "10.0.0.66");
  EXPECT_EQ(MyNetPcInfoReadUtil::ReadName("ONE0"), "name-ONE0");

  // SetSocketInfo marks ANSWERED as answered, which exempts it from eviction.
  NetworkPcApi::AddItem("ANSWERED", "a");
  NetworkPcApi::SetSocketInfo("ANSWERED", "10.1.1.1", true, "8585");
  // Every add reports success, yet unanswered entries beyond kMaxUnanswered push out the oldest.
  // The total stays at kMaxUnanswered plus ANSWERED.
  for (int i = 0; i < 2 * int(NetworkPcApi::kMaxUnanswered); ++i)
    EXPECT_TRUE(NetworkPcApi::AddItem("U" + std::to_string(i), "u"));
  EXPECT_EQ(NetworkPcApi::ItemCount(), NetworkPcApi::kMaxUnanswered + 1);
  EXPECT_TRUE(MyNetPcInfoReadUtil::ReadIsKnown("ANSWERED"));
  EXPECT_FALSE(MyNetPcInfoReadUtil::ReadIsKnown("U0"));  // the oldest went first
  EXPECT_TRUE(
      MyNetPcInfoReadUtil::ReadIsKnown("U" + std::to_string(2 * NetworkPcApi::kMaxUnanswered - 1)));
  pings.clear();
}

// "SearchPc" makes a master probe the named listener: never an address off
// its own subnet, and never on the broadcast worker, so a listener that does
// not answer cannot stall discovery.
TEST_F(RegistryTest, SearchPcProbesOnlyTheOwnSubnetAndOffTheWorker) {
  // Read first, so the probe target below can sit on one of this machine's own subnets.
  auto interfaces = platform::Ipv4Interfaces();
  NetworkConnApi::SetMode("Local", "", "", false);
  // Makes this computer act as a master with no clients, the case in which "SearchPc" leads to a
  // probe.
  BroadcastHooks::IsServer = [] { return true; };
  BroadcastHooks::ClientCount = [] { return 0; };
  std::atomic<int> unreachable{0};
  BroadcastHooks::ShowUnreachable = [&](const std::string&, const std::string&) { ++unreachable; };
  std::vector<std::future<void>> probes;
  // Each probe runs on its own std::async thread. Its future is kept so the test can wait for it,
  // and the vector outlives every wait.
  BroadcastHooks::RunProbe = [&](std::function<void()> probe) {
    probes.push_back(std::async(std::launch::async, std::move(probe)));
  };
  auto search = [&](const std::string& id, const std::string& ip, const std::string& port) {
    TLanBroadcastMsg m;
    m.PcID = id;
    m.PcName = id;
    m.LanIp = ip;
    m.LanPort = port;
    m.BroadcastType = "SearchPc";
    HandleBroadcastText(MsgUtil::getMsg("31", m.getMsgStr()));
  };
  search("FAR", "203.0.113.5", "8585");
  EXPECT_TRUE(probes.empty()) << "an address off the own subnet was probed";
  if (!interfaces.empty()) {
    platform::TTcpServer silent;  // accepts, never answers
    ASSERT_TRUE(silent.Listen(0));
    // Handling must return in under a second even though the listener never replies, because the
    // probe runs outside the handler.
    auto began = std::chrono::steady_clock::now();
    search("NEAR", interfaces[0].Ip, std::to_string(silent.Port()));
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));
    ASSERT_EQ(probes.size(), 1u);
    // The probe must finish on its own within 30 s and report the listener unreachable exactly
    // once.
    EXPECT_EQ(probes[0].wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(unreachable.load(), 1);
  }
  // The hooks capture locals of this test, so they are cleared before those locals go out of
  // scope.
  BroadcastHooks::RunProbe = nullptr;
  BroadcastHooks::IsServer = nullptr;
  BroadcastHooks::ClientCount = nullptr;
  BroadcastHooks::ShowUnreachable = nullptr;
}

}  // namespace
