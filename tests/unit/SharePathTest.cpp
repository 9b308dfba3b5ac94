// Share paths: the data set, its section of the state document, the
// containment rule the share side relies on, and the share tree's rules.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "share/SharePathInfo.h"
#include "share/ShareShow.h"
#include "store/XmlDoc.h"

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh share path model on top of the state file fixture. It is made after the
// base SetUp and freed before the base TearDown, so the model never outlives the document it reads
// from.
class SharePathTest : public TStateFileTest {
 protected:
  void SetUp() override {
    TStateFileTest::SetUp();
    CreateSharePathInfo();
  }
  void TearDown() override {
    FreeSharePathInfo();
    TStateFileTest::TearDown();
  }
  // Saves the document and loads it back, then replaces the model and reads its section again.
  // Checks after a Restart therefore see only what survived the file, not what stayed in memory.
  void Restart() {
    SaveAndLoad();
    FreeSharePathInfo();
    CreateSharePathInfo();
    ReadSharePathXml();
  }
  // Turns entries into strings that compare directly: a file entry gets " file" appended, so
  // {"/d/a.txt", IsFile} becomes "/d/a.txt file".
  static std::vector<std::string> Paths(const std::vector<TSharePathEntry>& list) {
    std::vector<std::string> out;
    for (const auto& e : list) out.push_back(e.FullPath + (e.IsFile ? " file" : ""));
    return out;
  }
};

// A path is listed once whatever its kind, the lists keep the order of addition, and paths are
// compared exactly.
TEST_F(SharePathTest, OneEntryPerPathAcrossKindsInOrderOfAddition) {
  EXPECT_TRUE(MySharePathApi::AddNetworkItem("/d/Music", false));
  EXPECT_TRUE(MySharePathApi::AddLocalItem("/d/Local", false));
  EXPECT_TRUE(MySharePathApi::AddNetworkItem("/d/a.txt", true));
  // Already listed, as either kind: nothing changes.
  EXPECT_FALSE(MySharePathApi::AddLocalItem("/d/Music", false));
  EXPECT_FALSE(MySharePathApi::AddNetworkItem("/d/Local", true));
  EXPECT_TRUE(MySharePathApi::AddNetworkItem("/d/music", false));  // another case is another path
  EXPECT_EQ(Paths(SharePathInfoReadUtil::ReadNetworkShareInfoList()),
            (std::vector<std::string>{"/d/Music", "/d/a.txt file", "/d/music"}));
  EXPECT_EQ(Paths(SharePathInfoReadUtil::ReadLocalShareInfoList()),
            std::vector<std::string>{"/d/Local"});
  Restart();
  // The plain path list carries no file marker, so "/d/a.txt" comes back without " file" after the
  // reload.
  EXPECT_EQ(SharePathInfoReadUtil::ReadNetworkShareList(),
            (std::vector<std::string>{"/d/Music", "/d/a.txt", "/d/music"}));
  EXPECT_EQ(Paths(SharePathInfoReadUtil::ReadLocalShareInfoList()),
            std::vector<std::string>{"/d/Local"});
  // Removal by path takes the entry of either kind, from the file as well.
  EXPECT_TRUE(MySharePathApi::RemoveNetworkItem("/d/Music"));
  // Once the entry is gone, a second removal of the same path reports false.
  EXPECT_FALSE(MySharePathApi::RemoveNetworkItem("/d/Music"));
  EXPECT_TRUE(MySharePathApi::RemoveLocalItem("/d/Local"));
  Restart();
  EXPECT_EQ(SharePathInfoReadUtil::ReadNetworkShareList(),
            (std::vector<std::string>{"/d/a.txt", "/d/music"}));
  EXPECT_TRUE(SharePathInfoReadUtil::ReadLocalShareInfoList().empty());
}

// Builds the "mspi"/"spl" section by hand, each entry holding "fp", "if" and an optional "st". The
// test expects an entry with no kind, or an unknown one such as "Other", to be read as network.
TEST_F(SharePathTest, StoredEntriesReadInOrderAndWithoutKindAsNetwork) {
  pugi::xml_node list = MyXmlUtil::AddChild(MyXmlUtil::AddChild(MyXmlUtil::Root(), "mspi"), "spl");
  auto add = [&](const char* path, const char* kind) {
    pugi::xml_node e = MyXmlUtil::AddListChild(list);
    MyXmlUtil::AddChild(e, "fp", std::string(path));
    MyXmlUtil::AddChild(e, "if", false);
    if (kind) MyXmlUtil::AddChild(e, "st", kind);
  };
  add("/z", nullptr);
  add("/y", "Local");
  add("/x", "Network");
  add("/w", "Other");
  add("/z", "Local");  // a second entry for a listed path is not read
  // The hand-built section is read only through the model here, after a save and load.
  Restart();
  EXPECT_EQ(SharePathInfoReadUtil::ReadNetworkShareList(),
            (std::vector<std::string>{"/z", "/x", "/w"}));
  EXPECT_EQ(Paths(SharePathInfoReadUtil::ReadLocalShareInfoList()), std::vector<std::string>{"/y"});
}

// A path is held when it equals a share or continues it after a separator, either '\\' or '/'. A
// share that is only a prefix ("Musical", "Share2"), text placed before the share, a case change,
// and the empty path all fail.
TEST_F(SharePathTest, ContainmentIsAnchoredAtASeparatorAndCaseSensitive) {
  MySharePathApi::AddNetworkItem("D:\\Music", false);
  MySharePathApi::AddLocalItem("/home/u/Share", false);
  struct Row {
    std::string path;
    bool expected;
  } rows[] = {
      {"D:\\Music", true},
      {"D:\\Music\\a.mp3", true},
      {"D:\\Musical\\a.mp3", false},
      {"D:\\music\\a.mp3", false},
      {"X\\D:\\Music\\a.mp3", false},  // contains the share, not below it
      {"/home/u/Share", true},
      {"/home/u/Share/sub/f", true},
      {"/home/u/Share2/x.txt", false},  // a sibling that starts alike
      {"/home/u/Shar", false},
      {"", false},
  };
  // Streaming row.path makes a failing row name itself.
  for (const auto& row : rows)
    EXPECT_EQ(SharePathInfoReadUtil::ReadIsExistParent(row.path), row.expected) << row.path;
  // A share that ends in its separator holds what follows it.
  MySharePathApi::AddNetworkItem("/", false);
  // "/" already ends in the separator, so "/anything" follows it directly.
  EXPECT_TRUE(SharePathInfoReadUtil::ReadIsExistParent("/anything"));
  MySharePathApi::RemoveNetworkItem("/");
  // With "/" gone, neither remaining share is a prefix of "/anything".
  EXPECT_FALSE(SharePathInfoReadUtil::ReadIsExistParent("/anything"));
  // The innermost share holds a path that two shares hold.
  MySharePathApi::AddNetworkItem("/home/u", false);
  // "/home/u/Share/f" lies under both "/home/u" and "/home/u/Share". The longer, inner share is
  // the one expected.
  EXPECT_EQ(SharePathInfoReadUtil::ReadShareOf("/home/u/Share/f"), "/home/u/Share");
  EXPECT_EQ(SharePathInfoReadUtil::ReadShareOf("/home/u/f"), "/home/u");
}

// After the selection is applied, "/old" (not selected) is gone and the folder that was already
// listed stays. The file, given twice, is added once and comes out marked as a file after it was
// written on disk.
TEST_F(SharePathTest, TheSelectionDialogsDifferenceAddsAndRemoves) {
  fs::create_directories(dir_ / "f");
  TestFiles::WriteAll(dir_ / "a.txt", "x");
  std::string folder = (dir_ / "f").string(), file = (dir_ / "a.txt").string();
  MySharePathApi::AddNetworkItem("/old", false);
  MySharePathApi::AddNetworkItem(folder, false);
  ApplyNetworkShareList({folder, file, file});
  EXPECT_EQ(Paths(SharePathInfoReadUtil::ReadNetworkShareInfoList()),
            (std::vector<std::string>{folder, file + " file"}));
  // Two equal selections give a difference with nothing added and nothing removed.
  TShareListDiff none = DiffShareList({folder, file}, {folder, file});
  EXPECT_TRUE(none.Added.empty() && none.Removed.empty());
}

// The share tree lives in a shared view, so it is reset before and after every test. Root uses the
// same id as both the item id and the shown name.
class ShareTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetShareView(); }
  void TearDown() override { ResetShareView(); }
  static TShareShowData Root(const std::string& id, const char* type, int icon) {
    TShareShowData d;
    d.ItemID = d.ShowName = id;
    d.NodeType = type;
    d.MainIcon = icon;
    return d;
  }
};

// Roots start hidden and only become visible once they hold a share. Adding a root id that is
// already present keeps the first root's data, including its icon.
TEST_F(ShareTreeTest, RootsShowWithTheirFirstShareAndHideWithTheirLast) {
  ShareShowTree::AddRoot(Root(kMyComputer, "LocalRoot", kIconMyComputer));
  ShareShowTree::AddRoot(Root("PC1", "NetworkRoot", kIconLanPc));
  ShareShowTree::AddRoot(Root("PC1", "NetworkRoot", kIconOtherPc));  // exists: nothing
  ASSERT_EQ(ShareView().Roots.size(), 2u);
  TShareShowNode* pc = ShareShowTree::FindRoot("PC1");
  EXPECT_FALSE(pc->Visible);
  EXPECT_EQ(pc->Data.MainIcon, kIconLanPc);
  EXPECT_FALSE(ShareView().DownEnabled);
  // A share of an unknown computer adds nothing.
  EXPECT_FALSE(ShareShowTree::AddItem("PC9", "/x", true, false));
  // Adding the same path twice to one computer succeeds only the first time.
  EXPECT_TRUE(ShareShowTree::AddItem("PC1", "/data/a.TXT", true, true));
  EXPECT_FALSE(ShareShowTree::AddItem("PC1", "/data/a.TXT", true, true));
  EXPECT_TRUE(ShareShowTree::AddItem("PC1", "/data/sub", false, false));
  EXPECT_TRUE(ShareShowTree::AddItem(kMyComputer, "/mine", false, false));
  pc = ShareShowTree::FindRoot("PC1");
  // The first share under a root both shows and expands it.
  EXPECT_TRUE(pc->Visible && pc->Expanded);
  ASSERT_EQ(pc->Children.size(), 2u);
  EXPECT_EQ(pc->Children[0].Data.NodeType, "NetworkItem");
  // Children stay in order of addition. A file's icon is its extension in lower case (".TXT" gives
  // ".txt"), and a folder's icon is "folder".
  EXPECT_EQ(pc->Children[0].Data.IconName, ".txt");
  EXPECT_EQ(pc->Children[1].Data.IconName, "folder");
  EXPECT_EQ(ShareShowTree::FindRoot(kMyComputer)->Children[0].Data.NodeType, "LocalItem");
  EXPECT_TRUE(ShareView().DownEnabled && ShareView().CollapseEnabled && ShareView().ExpandEnabled);
  EXPECT_FALSE(ShareView().NoShareShowVisible);
  // With one share left, the root stays visible. Removing the last share hides it, and adding a
  // share again shows it.
  ShareShowTree::RemoveItem("PC1", "/data/a.TXT");
  EXPECT_TRUE(pc->Visible);
  ShareShowTree::RemoveItem("PC1", "/data/sub");
  EXPECT_FALSE(pc->Visible);
  EXPECT_TRUE(ShareShowTree::AddItem("PC1", "/data/sub", false, false));
  EXPECT_TRUE(pc->Visible);
  // RemoveRoot drops the root itself, not just its visibility, so FindRoot returns null
  // afterwards.
  ShareShowTree::RemoveRoot("PC1");
  EXPECT_EQ(ShareShowTree::FindRoot("PC1"), nullptr);
  EXPECT_TRUE(ShareShowTree::HasAnyShare());  // "/mine" under "My Computer"
}

// Only the last path component is looked at, so a dot in a directory ("/a.d", "x.d") still gives
// "file". A trailing dot also gives "file", while a name that starts with a dot keeps the whole
// name as its icon.
TEST(ShareIconNames, FromTheKindAndExtension) {
  struct Row {
    const char* path;
    bool isFile;
    const char* icon;
  } rows[] = {{"/a/b", false, "folder"},      {"/a/b.Mp3", true, ".mp3"},
              {"/a.d/noext", true, "file"},   {"C:\\x.d\\f", true, "file"},
              {"/a/trailing.", true, "file"}, {"/a/.hidden", true, ".hidden"}};
  for (const auto& r : rows) EXPECT_EQ(ShareIconName(r.path, r.isFile), r.icon) << r.path;
}

}  // namespace
