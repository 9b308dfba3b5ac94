// The send items model: the reads that carry rules, and the round trip of the
// model through section "mfsi" of the state file.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "core/ChangeQueue.h"
#include "core/TimeUtil.h"
#include "net/PcMsg.h"
#include "send/SendControl.h"
#include "send/SendInfo.h"
#include "send/SendRoots.h"
#include "send/SendXml.h"
#include "store/XmlDoc.h"

namespace {

using Paths = std::vector<std::string>;

class SendInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateSendInfo(); }
  void TearDown() override { FreeSendInfo(); }
  static TSendItemParams Item(const std::string& source) {
    TSendItemParams p;
    p.SourcePath = source;
    return p;
  }
};

TEST(SendRootId, SplitsAtTheFirstColonOnly) {
  struct Case {
    const char* id;
    const char* pc;
    const char* folder;
  } cases[] = {
      {"PC1:/home/u/in", "PC1", "/home/u/in"},
      {"PC1:D:\\Data", "PC1", "D:\\Data"},  // a drive letter keeps its colon
      {"PC1:", "PC1", ""},
      {"PC1", "PC1", ""},
  };
  for (const auto& c : cases) {
    auto split = SplitNetworkRootId(c.id);
    EXPECT_EQ(split.PcID, c.pc) << c.id;
    EXPECT_EQ(split.RootPath, c.folder) << c.id;
  }
  EXPECT_EQ(NetworkRootId("PC1", "D:\\Data"), "PC1:D:\\Data");
}

TEST_F(SendInfoTest, IncompletedListLeavesOutEveryItemWithAReasonNotToSend) {
  const std::string root = "PC1:/in";
  SendInfoWrite::AddNetworkRoot(root);
  struct Row {
    const char* source;
    std::function<void(const std::string&)> mark;
  } rows[] = {
      {"plain", [](const std::string&) {}},
      {"busy", [&](const std::string& s) { SendInfoWrite::SetIsDesBusy(root, s, true); }},
      {"cancelled",
       [&](const std::string& s) { SendInfoWrite::SetIsReceiveCancel(root, s, true); }},
      {"adding", [&](const std::string& s) { SendInfoWrite::SetIsAddToReceive(root, s, true); }},
      {"removing",
       [&](const std::string& s) { SendInfoWrite::SetIsRemoveToReceive(root, s, true); }},
      {"lost", [&](const std::string& s) { SendInfoWrite::SetIsLostConn(root, s, true); }},
      {"sending", [&](const std::string& s) { SendInfoWrite::SetIsSending(root, s, true); }},
      {"done", [&](const std::string& s) { SendInfoWrite::SetIsCompleted(root, s, true); }},
  };
  for (const auto& row : rows) {
    SendInfoWrite::AddNetworkItem(root, Item(row.source));
    row.mark(row.source);
  }
  EXPECT_EQ(SendRootItemInfoReadUtil::ReadIncompletedList(root), Paths{"plain"});
  EXPECT_EQ(SendRootItemInfoReadUtil::ReadDesBusyList(root), Paths{"busy"});
  EXPECT_EQ(SendRootItemInfoReadUtil::ReadLostConnList(root), Paths{"lost"});
  EXPECT_EQ(SendRootItemInfoReadUtil::ReadBackupList(root).size(), std::size(rows));
  // Local items never count as incompleted network items.
  SendInfoWrite::AddLocalRoot("/dest");
  SendInfoWrite::AddLocalItem("/dest", Item("local"));
  EXPECT_TRUE(SendRootItemInfoReadUtil::ReadIncompletedList("/dest").empty());
}

TEST_F(SendInfoTest, OnTimeListTakesCompletedScheduledItemsWhoseTimeHasCome) {
  const std::string root = "/dest";
  SendInfoWrite::AddLocalRoot(root);
  TDateTime last = DateTimeUtil::Now();
  struct Row {
    const char* source;
    bool completed, sending;
    int scheduleType;
    bool due;
  } rows[] = {
      {"due", true, false, 1, true},  // every few minutes, after a day
      {"not completed", false, false, 1, false},
      {"sending", true, true, 1, false},
      {"no schedule", true, false, 0, false},
  };
  for (const auto& r : rows) {
    TSendItemParams p = Item(r.source);
    p.IsCompleted = r.completed;
    p.ScheduleType = r.scheduleType;
    p.LastSendTime = last;
    SendInfoWrite::AddLocalItem(root, p);
    SendInfoWrite::SetIsSending(root, r.source, r.sending);
  }
  EXPECT_TRUE(SendRootItemInfoReadUtil::ReadOnTimeSendList(root, last).empty());  // not yet
  EXPECT_EQ(SendRootItemInfoReadUtil::ReadOnTimeSendList(root, TDateTime(last.Value + 1)),
            Paths{"due"});
}

TEST_F(SendInfoTest, KeysLogsResumeRecordsAndHistoriesFollowTheirRules) {
  const std::string root = "PC1:/in";
  SendInfoWrite::AddNetworkRoot(root);
  SendInfoWrite::AddNetworkItem(root, Item("/a"));
  SendInfoWrite::SetIsCompleted(root, "/a", true);
  SendInfoWrite::AddNetworkItem(root, Item("/a"));  // exists: the earlier one stays
  EXPECT_TRUE(SendItemInfoReadUtil::ReadIsCompleted(root, "/a"));
  SendInfoWrite::SetIsCompleted(root, "/missing", true);  // nothing, no failure
  EXPECT_FALSE(SendItemInfoReadUtil::ReadIsEnable(root, "/missing"));

  // The 21st completed entry pushes out the oldest; the incompleted log is unbounded.
  for (int i = 0; i < 25; ++i) {
    SendInfoWrite::AddCompletedLogs(root, "/a", {{"f" + std::to_string(i), TDateTime(i)}});
    SendInfoWrite::AddIncompletedLogs(root, "/a", {"g" + std::to_string(i)});
  }
  auto log = SendItemInfoReadUtil::ReadCompletedLogList(root, "/a");
  ASSERT_EQ(log.size(), 20u);
  EXPECT_EQ(log.front().FilePath, "f24");
  EXPECT_EQ(log.back().FilePath, "f5");
  EXPECT_EQ(SendItemInfoReadUtil::ReadIncompletedLogList(root, "/a").size(), 25u);
  // The incompleted log stops at its cap, as a download's does.
  for (size_t i = 25; i < TMySendInfo::kMaxIncompletedLog; ++i)
    EXPECT_EQ(SendInfoWrite::AddIncompletedLogs(root, "/a", {"h"}).size(), 1u);
  EXPECT_TRUE(SendInfoWrite::AddIncompletedLogs(root, "/a", {"past the cap"}).empty());
  EXPECT_EQ(SendItemInfoReadUtil::ReadIncompletedLogList(root, "/a").size(),
            TMySendInfo::kMaxIncompletedLog);
  // An archive's files log in one step, leaving what one by one would.
  std::vector<TSendCompletedLogInfo> batch;
  for (int i = 0; i < 1000; ++i) batch.push_back({"z" + std::to_string(i), TDateTime(i)});
  SendInfoWrite::AddCompletedLogs(root, "/a", batch);
  log = SendItemInfoReadUtil::ReadCompletedLogList(root, "/a");
  ASSERT_EQ(log.size(), 20u);
  EXPECT_EQ(log.front().FilePath, "z999");
  EXPECT_EQ(log.back().FilePath, "z980");
  EXPECT_TRUE(SendInfoWrite::AddIncompletedLogs(root, "/a", {"past", "the cap"}).empty());

  // A second record for a file only moves its position.
  SendInfoWrite::AddContinus(root, "/a", {"/a/x", 100, 10, TDateTime(5)});
  SendInfoWrite::AddContinus(root, "/a", {"/a/x", 999, 60, TDateTime(9)});
  auto resume = SendItemInfoReadUtil::ReadContinuesList(root, "/a");
  ASSERT_EQ(resume.size(), 1u);
  EXPECT_EQ(resume[0].FileSize, 100);
  EXPECT_EQ(resume[0].Position, 60);
  EXPECT_EQ(resume[0].FileTime.Value, 5);

  // Histories: an equal entry moves to the front, at most ten remain.
  for (int i = 0; i < 12; ++i) SendHistoryApi::AddFileHistory({"p" + std::to_string(i)});
  SendHistoryApi::AddFileHistory({"p5"});
  EXPECT_EQ(SendFileHistoryInfoReadUtil::ReadCount(), 10);
  EXPECT_EQ(SendFileHistoryInfoReadUtil::ReadEntry(0), Paths{"p5"});
  EXPECT_EQ(SendFileHistoryInfoReadUtil::ReadEntry(1), Paths{"p11"});
  EXPECT_EQ(SendFileHistoryInfoReadUtil::ReadIndex({"p1"}), -1);  // pushed out
  EXPECT_EQ(SendFileHistoryInfoReadUtil::ReadIndex({"p2"}), 9);   // moving p5 pushed none out
  SendInfoWrite::RemoveFileHistory(42);                           // past the end: nothing
  EXPECT_EQ(SendFileHistoryInfoReadUtil::ReadCount(), 10);

  SendInfoWrite::SetSpeedLimit(true, 3, 1);
  EXPECT_EQ(SendSpeedInfoReadUtil::getLimitSpeed(), 3 * 1048576);
  SendInfoWrite::SetSpeedLimit(true, 3, 7);  // any other type counts as kilobytes
  EXPECT_EQ(SendSpeedInfoReadUtil::getLimitSpeed(), 3 * 1024);
}

// The model written through the XML queue, saved, and read back at a new start.
class SendXmlTest : public TStateFileTest {
 protected:
  void SetUp() override {
    TStateFileTest::SetUp();
    CreateSendInfo();
  }
  void TearDown() override {
    FreeSendInfo();
    TStateFileTest::TearDown();
  }
  // A new start: the model is made again from the saved file.
  void Restart() {
    SaveAndLoad();
    FreeSendInfo();
    CreateSendInfo();
    ReadSendXml();
  }
  void AddItem(const std::string& root, const TSendItemParams& p, bool local) {
    if (local)
      SendInfoWrite::AddLocalItem(root, p);
    else
      SendInfoWrite::AddNetworkItem(root, p);
    SendInfoWrite::CountAddedItem();
  }
};

TEST_F(SendXmlTest, BothKindsRoundTripWithTheirDefaults) {
  const std::string net = "PC1:D:\\In", local = "/dest";
  SendInfoWrite::AddNetworkRoot(net);
  SendInfoWrite::AddLocalRoot(local);
  TSendItemParams n;
  n.SourcePath = "/src/a";
  n.IsFile = true;
  n.FileCount = 3;
  n.ItemSize = int64_t(5) << 32;
  n.CompletedSize = 7;
  n.ScheduleType = 3;
  n.ScheduleValue1 = 8;
  n.LastSendTime = TDateTime(46000.25);
  n.IsAddToReceive = true;
  AddItem(net, n, false);
  TSendItemParams l;
  l.SourcePath = "/src/b";
  l.SavePath = "/dest/b";
  l.ScheduleType = 2;  // a local item keeps no schedule
  l.ScheduleValue1 = 1;
  AddItem(local, l, true);
  SendInfoWrite::AddIncludeFilter(net, "/src/a", {"Mask", "*.txt"});
  SendInfoWrite::AddIncludeFilter(net, "/src/a", {"Path", "/src/a/x"});
  SendInfoWrite::AddContinus(net, "/src/a", {"/src/a/f", 100, 40, TDateTime(46000.5)});
  SendInfoWrite::AddContinus(net, "/src/a", {"/src/a/f", 0, 60, TDateTime(0)});
  for (int i = 0; i < 25; ++i)
    SendInfoWrite::AddCompletedLogs(net, "/src/a",
                                    {{"f" + std::to_string(i), TDateTime(46000 + i)}});
  SendInfoWrite::AddIncompletedLogs(net, "/src/a", {"bad"});
  SendInfoWrite::SetSpeedLimit(true, 250, 0);
  SendHistoryApi::AddFileHistory({"/x", "/y"});
  SendHistoryApi::AddFileHistory({"/z"});
  SendHistoryApi::AddDesHistory({net});
  Restart();

  auto a = SendItemInfoReadUtil::ReadItem(net, "/src/a");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->IsFile);
  EXPECT_EQ(a->FileCount, 3);
  EXPECT_EQ(a->ItemSize, int64_t(5) << 32);
  EXPECT_EQ(a->CompletedSize, 7);
  EXPECT_EQ(a->ScheduleType, 3);
  EXPECT_EQ(a->ScheduleValue1, 8);
  EXPECT_EQ(a->LastSendTime.Value, 46000.25);
  EXPECT_TRUE(SendItemInfoReadUtil::ReadIsAddToReceive(net, "/src/a"));
  EXPECT_FALSE(a->IsSending);
  EXPECT_EQ(a->IncludeFilterList.size(), 2u);
  ASSERT_EQ(a->SendContinusList.size(), 1u);
  EXPECT_EQ(a->SendContinusList[0].FileSize, 100);
  EXPECT_EQ(a->SendContinusList[0].Position, 60);
  ASSERT_EQ(a->SendCompletedLogList.size(), 20u);
  EXPECT_EQ(a->SendCompletedLogList.front().FilePath, "f24");  // newest first
  EXPECT_EQ(a->SendIncompletedLogList.size(), 1u);
  auto b = SendItemInfoReadUtil::ReadItem(local, "/src/b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->ScheduleType, 0);
  EXPECT_EQ(SendItemInfoReadUtil::ReadLocalSavePath(local, "/src/b"), "/dest/b");
  EXPECT_EQ(SendRootItemInfoReadUtil::ReadLocaDesList(), Paths{local});
  EXPECT_EQ(SendRootItemInfoReadUtil::ReadNetworkDesList(), Paths{net});
  EXPECT_TRUE(SendSpeedInfoReadUtil::getIsLimit());
  EXPECT_EQ(SendSpeedInfoReadUtil::getLimitValue(), 250);
  EXPECT_EQ(SendFileHistoryInfoReadUtil::ReadEntry(0), Paths{"/z"});  // newest first
  EXPECT_EQ(SendFileHistoryInfoReadUtil::ReadEntry(1), (Paths{"/x", "/y"}));
  EXPECT_EQ(SendDesHistoryInfoReadUtil::ReadEntry(0), Paths{net});
  EXPECT_EQ(SendCounter(), 2);

  // Removing the newest history entry deletes the last stored one.
  SendInfoWrite::RemoveFileHistory(0);
  Restart();
  EXPECT_EQ(SendFileHistoryInfoReadUtil::ReadCount(), 1);
  EXPECT_EQ(SendFileHistoryInfoReadUtil::ReadEntry(0), (Paths{"/x", "/y"}));
}

// Sending a completed item again is stored at once: a crash before its end
// must not bring it back as done while the destination lacks files.
TEST_F(SendXmlTest, SendingACompletedItemAgainStoresItUnfinished) {
  const std::string net = "PC1:/in", local = "/dest";
  SendInfoWrite::AddNetworkRoot(net);
  SendInfoWrite::AddLocalRoot(local);
  TSendItemParams p;
  p.SourcePath = "/src/a";
  AddItem(net, p, false);
  AddItem(local, p, true);
  for (const auto& root : {net, local}) SendItemAppApi::SetBackupCompleted(root, "/src/a");
  Restart();
  ASSERT_TRUE(SendItemInfoReadUtil::ReadIsCompleted(net, "/src/a"));
  // No send worker runs here: the items are marked and their jobs refused.
  SendItemUserApi::SendSelectNetworkItem(net, "/src/a");
  SendItemUserApi::SendSelectLocalItem(local, "/src/a");
  Restart();
  for (const auto& root : {net, local})
    EXPECT_FALSE(SendItemInfoReadUtil::ReadIsCompleted(root, "/src/a")) << root;
}

TEST_F(SendXmlTest, StoredValuesWithoutTheirTagsReadAsTheDefaults) {
  // Written by hand: no "st" (so "sv1" means nothing), no "lst", no flags.
  pugi::xml_node item = MyXmlUtil::AddChild(MyXmlUtil::Root(), "mfsi");
  pugi::xml_node root = MyXmlUtil::AddListChild(MyXmlUtil::AddChild(item, "sril"));
  MyXmlUtil::AddChild(root, "srii", "PC2:/in");
  MyXmlUtil::AddChild(root, "srit", "Something");  // anything but "Local" is a network root
  pugi::xml_node i = MyXmlUtil::AddListChild(MyXmlUtil::AddChild(root, "sil"));
  MyXmlUtil::AddChild(i, "sp", "/s");
  MyXmlUtil::AddChild(i, "sv1", 4);
  ReadSendXml();
  auto s = SendItemInfoReadUtil::ReadItem("PC2:/in", "/s");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ScheduleType, 0);
  EXPECT_EQ(s->ScheduleValue1, 0);
  EXPECT_EQ(s->LastSendTime.Value, 0);
  EXPECT_EQ(s->FileCount, 0);
  EXPECT_EQ(SendRootItemInfoReadUtil::ReadNetworkDesList(), Paths{"PC2:/in"});
}

// Receive folders announced by other computers: each makes one network
// destination, never more than the bound per computer, and never from this
// computer itself; removal leaves destinations that still hold items.
TEST_F(SendInfoTest, AnnouncedFoldersBecomeBoundedDestinations) {
  RegisterSendRootHandlers();
  auto announce = [](const std::string& pc, const std::string& folder) {
    TReceiveRootItemAddMsg m;
    m.PcID = pc;
    m.ReceiveRootPath = folder;
    m.AvailableSpace = 5000;
    PcMsgHandlers::Run("sf_arri", m);
  };
  announce("PC1", "D:\\In");
  announce("PC1", "D:\\In");
  EXPECT_EQ(SendRootItemInfoReadUtil::ReadNetworkDesList(), Paths{"PC1:D:\\In"});
  EXPECT_TRUE(SendRootStatus::Read("PC1:D:\\In").IsOnline);
  EXPECT_EQ(SendRootStatus::Read("PC1:D:\\In").AvailableSpace, 5000);
  for (int i = 0; i < 200; ++i) announce("FLOOD", "/f" + std::to_string(i));
  EXPECT_EQ(SendRootItemInfoReadUtil::ReadNetworkDesList().size(), 1 + kMaxDestinationsPerPc);
  SendInfoWrite::AddNetworkItem("PC1:D:\\In", Item("/keep"));
  TReceiveRootItemRemoveMsg remove;
  remove.PcID = "PC1";
  remove.ReceiveRootPath = "D:\\In";
  PcMsgHandlers::Run("sf_rrri", remove);
  EXPECT_TRUE(SendRootItemInfoReadUtil::ReadIsExist("PC1:D:\\In"));  // it holds an item
  SendRootStatus::SetPcOnline("PC1", false);
  EXPECT_EQ(SendRootStatusText("PC1:D:\\In"), "离线");
  PcMsgHandlers::Clear();
  SendRootStatus::Clear();
}

}  // namespace
