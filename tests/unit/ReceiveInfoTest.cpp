// The receive model and its section "mfri" of the state file.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "core/ChangeQueue.h"
#include "receive/ReceiveInfo.h"
#include "store/XmlDoc.h"

namespace {

// Builds an item with only its key fields set; every other field keeps its default.
TReceiveItemInfo Item(const std::string& source, const std::string& owner) {
  TReceiveItemInfo i;
  i.SourcePath = source;
  i.OwnerID = owner;
  return i;
}

// Each test gets a fresh receive model over the fixture's state file and frees it afterwards.
class ReceiveInfoTest : public TStateFileTest {
 protected:
  void SetUp() override {
    TStateFileTest::SetUp();
    CreateReceiveInfo();
  }
  void TearDown() override {
    FreeReceiveInfo();
    TStateFileTest::TearDown();
  }
  // Stands in for a restart: the state file is saved and loaded, the model is rebuilt empty, and
  // then the "mfri" section is read back, so only stored fields survive.
  void Restart() {
    SaveAndLoad();
    FreeReceiveInfo();
    CreateReceiveInfo();
    ReadReceiveXml();
  }
};

TEST_F(ReceiveInfoTest, KeysAreSourceAndOwnerTogether) {
  ReceiveInfoWrite::AddRoot("/in");
  // A root that already exists is not added a second time.
  ReceiveInfoWrite::AddRoot("/in");  // exists: nothing
  EXPECT_EQ(ReceiveRootInfoReadUtil::ReadPathList(), std::vector<std::string>{"/in"});
  // Two senders with the same source path: two items.
  ReceiveInfoWrite::AddItem("/in", Item("D:\\Data", "PC1"));
  ReceiveInfoWrite::AddItem("/in", Item("D:\\Data", "PC2"));
  ReceiveInfoWrite::AddItem("/in", Item("D:\\Other", "PC1"));
  auto dup = Item("D:\\Data", "PC1");
  dup.IsZip = true;
  // A second AddItem with the same source and owner keeps the first item, so IsZip stays false.
  ReceiveInfoWrite::AddItem("/in", dup);  // exists: the first stays
  EXPECT_FALSE(ReceiveItemInfoReadUtil::ReadIsZip("/in", "D:\\Data", "PC1"));
  // Three items from two owners list each owner once.
  EXPECT_EQ(ReceiveRootInfoReadUtil::ReadOwnerList("/in"),
            (std::vector<std::string>{"PC1", "PC2"}));
  EXPECT_EQ(ReceiveRootInfoReadUtil::ReadOwnerPathList("/in", "PC1").size(), 2u);
  // 40 of 100 completed plus 60 more reaches 100, so the space counts as completed.
  ReceiveInfoWrite::SetSpaceInfo("/in", "D:\\Data", "PC2", 2, 100, 40);
  ReceiveInfoWrite::AddCompletedSpace("/in", "D:\\Data", "PC2", 60);
  EXPECT_TRUE(ReceiveItemInfoReadUtil::ReadIsSpaceCompleted("/in", "D:\\Data", "PC2"));
  ReceiveInfoWrite::SetIsCancel("/missing", "x", "y", true);  // nothing, no failure
  ReceiveInfoWrite::RemoveItem("/in", "D:\\Data", "PC1");
  EXPECT_FALSE(ReceiveItemInfoReadUtil::ReadIsExist("/in", "D:\\Data", "PC1"));
  EXPECT_TRUE(ReceiveItemInfoReadUtil::ReadIsExist("/in", "D:\\Data", "PC2"));
}

TEST_F(ReceiveInfoTest, RootsAndItemsRoundTripThroughTheStateFile) {
  ReceiveInfoWrite::AddRoot("/in");
  ReceiveInfoWrite::AddRoot("/in");
  auto item = Item("D:\\Data", "PC1");
  item.IsFile = false;
  item.IsZip = true;
  item.FileCount = 3;
  // This size does not fit in 32 bits, so the stored value must keep all 64.
  item.ItemSize = int64_t(6) << 32;
  item.SavePath = "/in/Data";
  item.IsFirstReceive = true;
  ReceiveInfoWrite::AddItem("/in", item);
  // Two additions of 10 and 5 make 15. StoreCompletedSpace is called before the restart so that
  // the 15 is written.
  ReceiveInfoWrite::AddCompletedSpace("/in", "D:\\Data", "PC1", 10);
  ReceiveInfoWrite::AddCompletedSpace("/in", "D:\\Data", "PC1", 5);
  ReceiveInfoWrite::StoreCompletedSpace();
  ReceiveInfoWrite::SetIsCompleted("/in", "D:\\Data", "PC1", true);
  ReceiveInfoWrite::SetReceiveTime("/in", "D:\\Data", "PC1", TDateTime(46000.5));
  // An item added and removed before the restart must not come back from the file.
  ReceiveInfoWrite::AddItem("/in", Item("/gone", "PC2"));
  ReceiveInfoWrite::RemoveItem("/in", "/gone", "PC2");
  ReceiveInfoWrite::SetIsReceiving("/in", "D:\\Data", "PC1", true);
  Restart();

  TReceiveItemInfo got;
  ASSERT_TRUE(ReceiveItemInfoReadUtil::ReadItem("/in", "D:\\Data", "PC1", got));
  EXPECT_TRUE(got.IsZip);
  EXPECT_TRUE(got.IsCompleted);
  EXPECT_TRUE(got.IsFirstReceive);
  EXPECT_FALSE(got.IsReceiving);  // never stored
  EXPECT_EQ(got.FileCount, 3);
  EXPECT_EQ(got.ItemSize, int64_t(6) << 32);
  EXPECT_EQ(got.CompletedSpace, 15);
  EXPECT_EQ(got.SavePath, "/in/Data");
  EXPECT_EQ(got.ReceiveTime.Value, 46000.5);
  EXPECT_FALSE(ReceiveItemInfoReadUtil::ReadIsExist("/in", "/gone", "PC2"));
  EXPECT_EQ(ReceiveRootInfoReadUtil::ReadPathList().size(), 1u);
}

TEST_F(ReceiveInfoTest, StoredEntriesWithoutTagsReadAsTheDefaults) {
  // The section is built by hand with only a root path and an item's key tags, so every other
  // field has to fall back to its default.
  pugi::xml_node s = MyXmlUtil::AddChild(MyXmlUtil::Root(), "mfri");
  MyXmlUtil::AddChild(s, "nrc", 7);  // accepted and ignored
  pugi::xml_node r = MyXmlUtil::AddListChild(MyXmlUtil::AddChild(s, "rril"));
  MyXmlUtil::AddChild(r, "rp", "/in");
  pugi::xml_node i = MyXmlUtil::AddListChild(MyXmlUtil::AddChild(r, "ril"));
  MyXmlUtil::AddChild(i, "srp", "/s");
  MyXmlUtil::AddChild(i, "oi", "PC9");
  ReadReceiveXml();
  TReceiveItemInfo got;
  ASSERT_TRUE(ReceiveItemInfoReadUtil::ReadItem("/in", "/s", "PC9", got));
  EXPECT_FALSE(got.IsFirstReceive);  // no "ifr": already notified
  // Missing count and time tags read as 0.
  EXPECT_EQ(got.FileCount, 0);
  EXPECT_EQ(got.ReceiveTime.Value, 0);
}

}  // namespace
