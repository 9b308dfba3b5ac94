// The download items model: the reads and writes that carry rules, the
// status text of a row, and the round trip through section "msdi".
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "sharedown/ShareDownControl.h"
#include "sharedown/ShareDownInfo.h"
#include "sharedown/ShareDownXml.h"
#include "sharedown/ShareExplorer.h"
#include "store/XmlDoc.h"

namespace {

using Keys = std::vector<TShareDownKey>;

// Builds add parameters whose save path is "/save" followed by the share path, so "/plain" saves
// to "/save/plain"; the item is incomplete unless completed is passed.
TShareDownAddParams Item(const std::string& sharePath, const std::string& owner,
                         bool completed = false) {
  TShareDownAddParams p;
  p.SharePath = sharePath;
  p.OwnerPcID = owner;
  p.SavePath = "/save" + sharePath;
  p.IsCompleted = completed;
  return p;
}

// Each test starts from a freshly created model and ends by freeing it and clearing ShareDownView,
// so items, logs and histories added in one test never reach the next.
class ShareDownInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateShareDownInfo(); }
  void TearDown() override {
    FreeShareDownInfo();
    ShareDownView::Clear();
  }
};

// Every case sets its own condition plus the condition of the next line down, so each row proves
// that its line beats the later one. The base input is an online owner with 250 of 1000 bytes
// done, which is where the "25 %" in the texts comes from.
TEST(ShareDownStatusText, TheFirstMatchingLineWins) {
  auto in = [] {
    TShareDownStatusInput i;
    i.PcOnline = true;
    i.FileSize = 1000;
    i.CompletedSize = 250;
    return i;
  };
  struct Case {
    const char* name;
    std::function<void(TShareDownStatusInput&)> set;
    const char* text;
  } cases[] = {
      {"completed wins over everything", [](auto& i) { i.IsCompleted = true, i.PcOnline = false; },
       "文件完成"},
      {"owner offline", [](auto& i) { i.PcOnline = false, i.IsExist = false; }, "拥有者离线"},
      {"a local item has no owner to be offline",
       [](auto& i) { i.IsLocal = true, i.PcOnline = false; }, "文件未完成 ( 25 % )"},
      {"share gone", [](auto& i) { i.IsExist = false, i.IsWrite = false; }, "Share Path Not Exist"},
      {"not writable", [](auto& i) { i.IsWrite = false, i.IsLackSpace = true; }, "Can not Write"},
      {"no space", [](auto& i) { i.IsLackSpace = true, i.IsDesBusy = true; }, "Space Insufficient"},
      {"busy", [](auto& i) { i.IsDesBusy = true, i.IsConnect = false; }, "Owner Busy"},
      {"unreachable", [](auto& i) { i.IsConnect = false, i.Status = "Waiting"; },
       "Can not Connect to Owner"},
      {"waiting", [](auto& i) { i.Status = "Waiting"; }, "Waiting"},
      {"analyzing", [](auto& i) { i.Status = "Analyzing"; }, "Analyzing"},
      {"analyzing with a count", [](auto& i) { i.Status = "Analyzing", i.ScanningCount = 12; },
       "Analyzing 12 Files"},
      {"downloading, no speed yet", [](auto& i) { i.Status = "Downloading"; },
       "Downloading   25 %"},
      {"downloading at full size",
       [](auto& i) { i.Status = "Downloading", i.CompletedSize = 1000; }, "Downloading"},
      {"idle, not complete", [](auto&) {}, "文件未完成 ( 25 % )"},
      // An owner's absurd figures give no negative or oversized percentage.
      {"negative sizes", [](auto& i) { i.FileSize = -5, i.CompletedSize = -9; }, "文件未完成"},
  };
  // Each case starts from a fresh base input, so a flag set by one case never leaks into the next.
  for (const auto& c : cases) {
    TShareDownStatusInput i = in();
    c.set(i);
    EXPECT_EQ(ShareDownStatusText(i), c.text) << c.name;
  }
  // Only the tail of the speed text is pinned, because the way 2048 bytes per second is written
  // out is left to ShareDownStatusText; the percentage still follows it.
  TShareDownStatusInput speed = in();
  speed.Status = "Downloading";
  speed.Speed = 2048;
  EXPECT_NE(ShareDownStatusText(speed).find("/s   25 %"), std::string::npos)
      << ShareDownStatusText(speed);
}

// Six items, each in one state: plain, busy, lost, downloading, completed and local. Each list
// below must pick out exactly the items its state calls for.
TEST_F(ShareDownInfoTest, RetryListsTakeOnlyNetworkItemsWithTheirReason) {
  ShareDownInfoWrite::AddItem(Item("/plain", "PC1"), false);
  ShareDownInfoWrite::AddItem(Item("/busy", "PC1"), false);
  ShareDownInfoWrite::AddItem(Item("/lost", "PC2"), false);
  ShareDownInfoWrite::AddItem(Item("/running", "PC2"), false);
  ShareDownInfoWrite::AddItem(Item("/done", "PC2", true), false);
  ShareDownInfoWrite::AddItem(Item("/local", kLocalOwner), true);
  ShareDownInfoWrite::SetIsDesBusy("/busy", "PC1", true);
  ShareDownInfoWrite::SetIsLostConn("/lost", "PC2", true);
  ShareDownInfoWrite::SetIsDownloading("/running", "PC2", true);
  // The local item's lost flag is set on purpose: no list below may show it because of that flag.
  ShareDownInfoWrite::SetIsLostConn("/local", kLocalOwner, true);  // a local item is never lost
  // Only "/plain" qualifies. The others carry a busy, lost or downloading flag, are completed, or
  // are local.
  EXPECT_EQ(ShareDownInfoReadUtil::ReadIncompletedList(), (Keys{{"/plain", "PC1"}}));
  EXPECT_EQ(ShareDownInfoReadUtil::ReadDesBusyList(), (Keys{{"/busy", "PC1"}}));
  EXPECT_EQ(ShareDownInfoReadUtil::ReadLostConnList(), (Keys{{"/lost", "PC2"}}));
  // Restoring owner PC2 takes its lost and its running item, in the order they were added, but not
  // its completed "/done".
  EXPECT_EQ(ShareDownInfoReadUtil::ReadOnlineRestore("PC2"),
            (Keys{{"/lost", "PC2"}, {"/running", "PC2"}}));
  EXPECT_EQ(ShareDownInfoReadUtil::ReadLocalStartRestore(), (Keys{{"/local", kLocalOwner}}));
  // The key is the exact pair: the same path of another owner is another item.
  EXPECT_TRUE(ShareDownInfoWrite::AddItem(Item("/plain", "PC2"), false));
  // The same pair added a second time is refused, and the lookup on the next line shows that paths
  // are compared with case.
  EXPECT_FALSE(ShareDownInfoWrite::AddItem(Item("/plain", "PC1"), false));
  EXPECT_FALSE(ShareDownInfoReadUtil::ReadIsExist("/Plain", "PC1"));
  // Completed is by size; a new item is not, and has counted no files yet.
  EXPECT_EQ(ShareDownInfoReadUtil::ReadItem("/plain", "PC1")->FileCount, -1);
  // The arguments are file count 2, size 10 and completed 9. Since 9 < 10 the item is not
  // completed; adding 1 brings it to 10 = size, and it becomes completed.
  ShareDownInfoWrite::SetSpaceInfo("/plain", "PC1", 2, 10, 9);
  EXPECT_FALSE(ShareDownInfoReadUtil::ReadIsCompleted("/plain", "PC1"));
  ShareDownInfoWrite::AddCompletedSpace("/plain", "PC1", 1);
  EXPECT_TRUE(ShareDownInfoReadUtil::ReadIsCompleted("/plain", "PC1"));
}

TEST_F(ShareDownInfoTest, LogsRecordsHistoriesAndTheLimitFollowTheirRules) {
  ShareDownInfoWrite::AddItem(Item("/s", "PC1"), false);
  // Twenty-one logs go in but only twenty are kept, newest first: "f20" leads and "f0", the
  // oldest, is gone.
  for (int i = 0; i < 21; ++i)
    ShareDownInfoWrite::AddCompletedLogs("/s", "PC1", {{"f" + std::to_string(i), TDateTime(i)}});
  auto log = ShareDownInfoReadUtil::ReadCompletedLogList("/s", "PC1");
  ASSERT_EQ(log.size(), 20u);
  EXPECT_EQ(log.front().FilePath, "f20");
  EXPECT_EQ(log.back().FilePath, "f1");
  // A record for a path already there only moves its position.
  ShareDownInfoWrite::AddContinus("/s", "PC1", {"/s/a", 100, 10, TDateTime(5)});
  // The second record for "/s/a" keeps the stored FileSize of 100 but takes the new position of
  // 70.
  ShareDownInfoWrite::AddContinus("/s", "PC1", {"/s/a", 999, 70, TDateTime(9)});
  auto records = ShareDownInfoReadUtil::ReadContinuesList("/s", "PC1");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].FileSize, 100);
  EXPECT_EQ(records[0].Position, 70);
  // There is no item "/none", so the record has nowhere to go and the add fails.
  EXPECT_FALSE(ShareDownInfoWrite::AddContinus("/none", "PC1", {"/x", 1, 0, TDateTime(0)}));

  // Explorer history: an equal pair moves first, a 16th entry pushes out the oldest.
  for (int i = 0; i < 15; ++i)
    EXPECT_TRUE(ShareDownHistoryWrite::AddExplorer("PC1", "/d" + std::to_string(i)).empty());
  // The returned vector holds the positions removed before the new entry goes in. With "/d14" at
  // index 0 in the newest-first list, "/d3" sat at index 11.
  EXPECT_EQ(ShareDownHistoryWrite::AddExplorer("PC1", "/d3"), std::vector<int>{11});
  auto explorer = ShareDownInfoReadUtil::ReadExplorerHistory();
  ASSERT_EQ(explorer.size(), 15u);
  EXPECT_EQ(explorer.front().FilePath, "/d3");
  // "/d3" under PC2 is a new pair. The list is already full at 15, so the oldest entry at index
  // 14, "/d0", is pushed out.
  EXPECT_EQ(ShareDownHistoryWrite::AddExplorer("PC2", "/d3"), std::vector<int>{14});
  explorer = ShareDownInfoReadUtil::ReadExplorerHistory();
  EXPECT_EQ(explorer.size(), 15u);
  EXPECT_EQ(explorer.back().FilePath, "/d1");  // /d0 went
  // Save paths: ten at most, matched without regard to case.
  for (int i = 0; i < 10; ++i) ShareDownHistoryWrite::AddSavePath("/Save" + std::to_string(i));
  // "/SAVE9" matches "/Save9" at index 0 despite the case. The entry moves to the front in its new
  // spelling, and the list does not grow.
  EXPECT_EQ(ShareDownHistoryWrite::AddSavePath("/SAVE9"), std::vector<int>{0});
  EXPECT_EQ(ShareDownInfoReadUtil::ReadSavePathHistory().front(), "/SAVE9");
  // "/new" is an eleventh path, so "/Save0" at index 9 is dropped to keep ten.
  EXPECT_EQ(ShareDownHistoryWrite::AddSavePath("/new"), std::vector<int>{9});
  EXPECT_EQ(ShareDownInfoReadUtil::ReadSavePathHistory().size(), 10u);

  // Each row holds a type, a value and the bytes expected back. Type 1 counts the value in MiB (2
  // × 1048576 = 2097152), type 0 in KiB (2 × 1024 = 2048), and the unlisted type 7 also comes out
  // as KiB (3 × 1024 = 3072).
  struct Limit {
    int32_t type, value;
    int64_t bytes;
  } limits[] = {{1, 2, 2097152}, {0, 2, 2048}, {7, 3, 3072}};
  for (const auto& l : limits) {
    ShareDownInfoWrite::SetSpeedLimit(true, l.type, l.value);
    EXPECT_EQ(RestoreSpeedInfoReadUtil::getLimitSpeed(), l.bytes) << l.type;
  }
}

// One star at each end is added only where it is missing, and both "*" and an empty entry collapse
// to the single mask "*".
TEST(ShareSearchMask, StarsAroundTheTypedText) {
  struct Case {
    const char* typed;
    const char* mask;
  } cases[] = {{"abc", "*abc*"}, {"*abc", "*abc*"}, {"abc*", "*abc*"}, {"*", "*"}, {"", "*"}};
  for (const auto& c : cases) EXPECT_EQ(ShareSearchUserApi::SearchMask(c.typed), c.mask) << c.typed;
}

// The model written, saved, and read back at a new start.
class ShareDownXmlTest : public TStateFileTest {
 protected:
  // The base state file is set up before the model is created, and TearDown frees them in the
  // reverse order.
  void SetUp() override {
    TStateFileTest::SetUp();
    CreateShareDownInfo();
  }
  void TearDown() override {
    FreeShareDownInfo();
    ShareDownView::Clear();
    TStateFileTest::TearDown();
  }
  // Saves the document, loads it back, and rebuilds the model only from section "msdi". Everything
  // read after this call has therefore passed through the document.
  void Restart() {
    SaveAndLoad();
    FreeShareDownInfo();
    CreateShareDownInfo();
    ReadShareDownXml();
  }
  void Add(const TShareDownAddParams& p, bool isLocal) {
    if (ShareDownInfoWrite::AddItem(p, isLocal)) ShareDownInfoWrite::CountAddedItem();
  }
};

TEST_F(ShareDownXmlTest, ItemsLogsHistoriesAndTheLimitRoundTrip) {
  TShareDownAddParams n = Item("D:\\Share\\a", "PC1");
  n.IsFile = true;
  n.DownCompletedType = "Run";  // kept in memory only
  Add(n, false);
  Add(n, false);  // the same key is held once
  Add(Item("/local", kLocalOwner), true);
  // The size, 5 << 32 = 21474836480, needs more than 32 bits. The completed size starts at 7, and
  // the 5 added next makes the 12 that is read back after the restart.
  ShareDownInfoWrite::SetSpaceInfo("D:\\Share\\a", "PC1", 3, int64_t(5) << 32, 7);
  ShareDownInfoWrite::AddCompletedSpace("D:\\Share\\a", "PC1", 5);
  ShareDownInfoWrite::StoreCompletedSpace();
  ShareDownInfoWrite::SetIsCompleted("D:\\Share\\a", "PC1", true);
  ShareDownInfoWrite::AddContinus("D:\\Share\\a", "PC1", {"f", 100, 40, TDateTime(46000.5)});
  // Same file "f": the size of 100 from the first record stays and only the position moves to 60.
  ShareDownInfoWrite::AddContinus("D:\\Share\\a", "PC1", {"f", 0, 60, TDateTime(0)});
  // Twenty-five logs leave the twenty newest, "f24" down to "f5", once the model has been read
  // back.
  for (int i = 0; i < 25; ++i)
    ShareDownInfoWrite::AddCompletedLogs("D:\\Share\\a", "PC1",
                                         {{"f" + std::to_string(i), TDateTime(46000 + i)}});
  ShareDownInfoWrite::AddIncompletedLogs("D:\\Share\\a", "PC1", {"bad1"});
  ShareDownInfoWrite::AddIncompletedLogs("D:\\Share\\a", "PC1", {"bad2"});
  // Type 1 with value 2 comes back after the restart as 2097152 bytes.
  ShareDownInfoWrite::SetSpeedLimit(true, 1, 2);
  for (int i = 0; i < 3; ++i) ShareExplorerHistoryApi::AddItem("PC1", "/e" + std::to_string(i));
  ShareSavePathHistory::AddItem("/s1");
  ShareSavePathHistory::AddItem("/s2");
  // Matched without regard to case against "/s1", so the history ends as {"/S1", "/s2"}, not three
  // entries.
  ShareSavePathHistory::AddItem("/S1");  // moves the first entry first
  Restart();

  auto a = ShareDownInfoReadUtil::ReadItem("D:\\Share\\a", "PC1");
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->IsLocal());
  EXPECT_TRUE(a->IsFile);
  EXPECT_TRUE(a->IsCompleted);
  EXPECT_FALSE(a->IsDownloading);
  EXPECT_EQ(a->FileCount, 3);
  EXPECT_EQ(a->FileSize, int64_t(5) << 32);
  EXPECT_EQ(a->CompletedSize, 12);
  EXPECT_EQ(a->DownCompletedType, "");
  ASSERT_EQ(a->ShareDownContinusList.size(), 1u);
  EXPECT_EQ(a->ShareDownContinusList[0].FileSize, 100);
  EXPECT_EQ(a->ShareDownContinusList[0].Position, 60);
  ASSERT_EQ(a->ShareDownCompletedLogList.size(), 20u);
  EXPECT_EQ(a->ShareDownCompletedLogList.front().FilePath, "f24");  // newest first
  EXPECT_EQ(a->ShareDownCompletedLogList.back().FilePath, "f5");
  ASSERT_EQ(a->ShareDownIncompletedLogList.size(), 2u);
  EXPECT_EQ(a->ShareDownIncompletedLogList[0].FilePath, "bad1");  // in order of failure
  EXPECT_TRUE(ShareDownInfoReadUtil::ReadIsLocal("/local", kLocalOwner));
  EXPECT_EQ(RestoreSpeedInfoReadUtil::getLimitSpeed(), 2097152);
  auto explorer = ShareDownInfoReadUtil::ReadExplorerHistory();
  ASSERT_EQ(explorer.size(), 3u);
  EXPECT_EQ(explorer.front().FilePath, "/e2");
  EXPECT_EQ(ShareDownInfoReadUtil::ReadSavePathHistory(), (std::vector<std::string>{"/S1", "/s2"}));
  EXPECT_EQ(ShareDownCounter(), 2);

  // Clearing a history and a log empties them in the document too.
  ShareExplorerHistoryApi::ClearItem();
  ShareDownLogApi::ClearCompleted("D:\\Share\\a", "PC1");
  ShareDownContinusApi::RemoveItem("D:\\Share\\a", "PC1", "f");
  Restart();
  EXPECT_TRUE(ShareDownInfoReadUtil::ReadExplorerHistory().empty());
  EXPECT_TRUE(ShareDownInfoReadUtil::ReadCompletedLogList("D:\\Share\\a", "PC1").empty());
  EXPECT_TRUE(ShareDownInfoReadUtil::ReadContinuesList("D:\\Share\\a", "PC1").empty());
}

// The section is built by hand. "/x" has only its path and owner; "/y" also carries an "rdt" child
// holding "q". Both must read as items that are not local.
TEST_F(ShareDownXmlTest, AnItemWithoutItsKindReadsAsANetworkItem) {
  pugi::xml_node s = MyXmlUtil::AddChild(MyXmlUtil::Root(), "msdi");
  pugi::xml_node i = MyXmlUtil::AddListChild(MyXmlUtil::AddChild(s, "sdl"));
  MyXmlUtil::AddChild(i, "sp", "/x");
  MyXmlUtil::AddChild(i, "op", "PC7");
  pugi::xml_node j = MyXmlUtil::AddListChild(s.child("sdl"));
  MyXmlUtil::AddChild(j, "sp", "/y");
  MyXmlUtil::AddChild(j, "op", "PC7");
  MyXmlUtil::AddChild(j, "rdt", "q");
  // Reads the hand-built section directly, without a save and load in between.
  ReadShareDownXml();
  for (const char* path : {"/x", "/y"}) {
    auto item = ShareDownInfoReadUtil::ReadItem(path, "PC7");
    ASSERT_NE(item, nullptr) << path;
    EXPECT_FALSE(item->IsLocal()) << path;
  }
}

}  // namespace
