// The download explorer's trees (order, parent search, ticks, selection) and
// its OK: items under unique names, the completion action on the first.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "sharedown/ShareDownControl.h"
#include "sharedown/ShareDownInfo.h"
#include "ui/view/ExplorerWindow.h"

namespace fs = std::filesystem;

namespace {
// Builds a folder listing with size -1 and time 0. File below builds a file listing with size 1 by
// default and a fixed time.
TExplorerResultParams Folder(const std::string& path) {
  return {path, false, -1, TDateTime(0)};
}
TExplorerResultParams File(const std::string& path, int64_t size = 1) {
  return {path, true, size, TDateTime(45000)};
}
// Lists a node's child names in the order the tree keeps them.
std::vector<std::string> Names(const TExplorerNode& n) {
  std::vector<std::string> out;
  for (const auto& c : n.Children) out.push_back(c->Name);
  return out;
}
}  // namespace

// Whatever order listings arrive in, folders come before files, and each group is ordered by name
// regardless of case ("a", "B", "m"). A name listed twice keeps one row, and AddListed still
// returns a node for it. The top row counts as expanded once its children are listed.
TEST(ExplorerTreeTest, ChildrenFoldersFirstInNameOrderWhateverOrderTheyCome) {
  struct {
    const char* name;
    std::vector<TExplorerResultParams> arrive;
    std::vector<std::string> shown;
  } cases[] = {
      {"files then folders",
       {File("D:\\S\\b.txt"), File("D:\\S\\A.txt"), Folder("D:\\S\\zeta"), Folder("D:\\S\\Alpha")},
       {"Alpha", "zeta", "A.txt", "b.txt"}},
      {"mixed case and order",
       {Folder("D:\\S\\m"), File("D:\\S\\c.doc"), Folder("D:\\S\\B"), File("D:\\S\\a.doc"),
        Folder("D:\\S\\a")},
       {"a", "B", "m", "a.doc", "c.doc"}},
      {"listed twice",
       {File("D:\\S\\x"), File("D:\\S\\x", 9), Folder("D:\\S\\f"), Folder("D:\\S\\f")},
       {"f", "x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TExplorerTree tree;
    TExplorerNode* top = tree.AddTop(Folder("D:\\S"));
    for (const auto& r : c.arrive) EXPECT_NE(tree.AddListed(r), nullptr);
    EXPECT_EQ(Names(*top), c.shown);
    EXPECT_TRUE(top->Expanded);
  }
}

// A listing's parent is found by its full folder path, matched up to a whole path component.
TEST(ExplorerTreeTest, ResultsFindTheirFolderOrAreDropped) {
  TExplorerTree tree;
  TExplorerNode* top = tree.AddTop(Folder("/srv/pub"));
  tree.AddListed(Folder("/srv/pub/a"));
  tree.AddListed(Folder("/srv/pub/a/deep"));
  ASSERT_NE(tree.AddListed(File("/srv/pub/a/deep/x.txt")), nullptr);
  EXPECT_EQ(tree.Find("/srv/pub/a/deep/x.txt")->Parent->Path, "/srv/pub/a/deep");
  // A folder that starts like a row's name is not below it.
  EXPECT_EQ(tree.AddListed(File("/srv/public/y.txt")), nullptr);
  EXPECT_EQ(tree.AddListed(File("/srv/pub/b/z.txt")), nullptr);  // "b" never listed
  // The file is dropped because no folder "ab" was listed, even though "/srv/pub/a" exists.
  EXPECT_EQ(tree.AddListed(File("/srv/pub/ab/z.txt")), nullptr);
  EXPECT_EQ(top->Children.size(), 1u);

  // The search tree looks only inside expanded rows.
  TExplorerTree search;
  search.AddTopOrdered(File("C:\\S\\z.txt"));
  TExplorerNode* found = search.AddTopOrdered(Folder("C:\\S\\found"));
  EXPECT_EQ(search.Tops()[0]->Name, "found");
  ASSERT_NE(search.AddListed(Folder("C:\\S\\found\\sub"), true), nullptr);
  found->Expanded = false;  // closed again
  EXPECT_EQ(search.AddListed(File("C:\\S\\found\\sub\\in.txt"), true), nullptr);
  found->Expanded = true;
  EXPECT_NE(search.AddListed(File("C:\\S\\found\\sub\\in.txt"), true), nullptr);
}

// Tick states run upward: a folder with some ticked children is Mixed, and a folder whose children
// are all ticked is Checked. The Selection walk takes a fully ticked folder as one item and
// descends into Mixed folders.
TEST(ExplorerTreeTest, TicksAndTheSelectionWalk) {
  TExplorerTree tree;
  TExplorerNode* top = tree.AddTop(Folder("D:\\S"));
  tree.AddListed(Folder("D:\\S\\never"));
  tree.AddListed(Folder("D:\\S\\open"));
  tree.AddListed(File("D:\\S\\f.txt"));
  tree.AddListed(File("D:\\S\\open\\1.txt"));
  tree.AddListed(File("D:\\S\\open\\2.txt"));
  EXPECT_FALSE(tree.AnyChecked());

  // A ticked folder whose children were never listed is one folder item.
  tree.SetChecked(tree.Find("D:\\S\\never"), true);
  tree.SetChecked(tree.Find("D:\\S\\open\\2.txt"), true);
  EXPECT_EQ(top->State, TCheck::Mixed);
  EXPECT_EQ(tree.Find("D:\\S\\open")->State, TCheck::Mixed);
  std::vector<TShowExplorerFileInfo> sel;
  tree.Selection(sel);
  EXPECT_EQ(sel, (std::vector<TShowExplorerFileInfo>{{"D:\\S\\never", false},
                                                     {"D:\\S\\open\\2.txt", true}}));

  // Ticking the last child ticks the folder: it is taken whole.
  tree.SetChecked(tree.Find("D:\\S\\open\\1.txt"), true);
  // With both children ticked the folder is Checked, so Selection returns the folder instead of
  // its two files.
  EXPECT_EQ(tree.Find("D:\\S\\open")->State, TCheck::Checked);
  sel.clear();
  tree.Selection(sel);
  EXPECT_EQ(sel,
            (std::vector<TShowExplorerFileInfo>{{"D:\\S\\never", false}, {"D:\\S\\open", false}}));

  // What is listed below a ticked row starts ticked; unticking the top clears all.
  tree.AddListed(File("D:\\S\\never\\late.txt"));
  // A row listed below a ticked folder inherits the tick.
  EXPECT_EQ(tree.Find("D:\\S\\never\\late.txt")->State, TCheck::Checked);
  tree.SetChecked(top, false);
  EXPECT_FALSE(tree.AnyChecked());
}

// Each test gets a fresh share-download store and an empty save folder inside the test directory.
class ExplorerWindowTest : public TStateFileTest {
 protected:
  void SetUp() override {
    TStateFileTest::SetUp();
    CreateShareDownInfo();
    save_ = dir_ / "save";
    fs::create_directories(save_);
  }
  void TearDown() override {
    // Teardown runs in the reverse order of SetUp, so the store is freed before the base fixture
    // removes its files.
    FreeShareDownInfo();
    ShareDownView::Clear();
    TStateFileTest::TearDown();
  }
  fs::path save_;
};

// A name that already exists in the save folder gets "(1)" before its extension. Names within the
// same batch also count as taken, so the second "same.txt" becomes "same(1).txt". A ".." entry is
// saved as "download".
TEST_F(ExplorerWindowTest, UniqueSaveNames) {
  TestFiles::WriteAll(save_ / "report.doc", "x");
  fs::create_directories(save_ / "photos");
  auto paths = UniqueSavePaths(save_.string(), {{"D:\\S\\report.doc", true},
                                                {"D:\\S\\photos", false},
                                                {"D:\\S\\a\\same.txt", true},
                                                {"D:\\S\\b\\same.txt", true},
                                                {"D:\\S\\..", false}});
  EXPECT_EQ(paths, (std::vector<std::string>{
                       (save_ / "report(1).doc").string(), (save_ / "photos(1)").string(),
                       (save_ / "same.txt").string(), (save_ / "same(1).txt").string(),
                       (save_ / "download").string()}));
}

// Accept adds the ticked rows of the explorer tree in selection order, then the ticked search
// hits. The completion action "Explorer" goes only on the first item. A search hit is saved under
// its bare file name in the save folder, and every item is stored under PC1 in the share-download
// store.
TEST_F(ExplorerWindowTest, OkAddsTheTickedItemsWithTheActionOnTheFirstOnly) {
  TExplorerWindowModel w;
  w.Open("D:\\S", "PC1", false, false);
  TExplorerTree& tree = w.Explorer();
  tree.AddListed(Folder("D:\\S\\docs"));
  tree.AddListed(File("D:\\S\\a.txt"));
  tree.AddListed(File("D:\\S\\b.txt"));
  tree.SetChecked(tree.Find("D:\\S\\docs"), true);
  tree.SetChecked(tree.Find("D:\\S\\b.txt"), true);
  TExplorerNode* hit = w.Search().AddTopOrdered(File("D:\\S\\deep\\c.txt"));
  w.Search().SetChecked(hit, true);
  EXPECT_TRUE(w.CanAccept());
  auto added = w.Accept(save_.string(), true);
  ASSERT_EQ(added.size(), 3u);
  EXPECT_EQ(added[0].SharePath, "D:\\S\\docs");
  EXPECT_FALSE(added[0].IsFile);
  EXPECT_EQ(added[0].DownCompletedType, "Explorer");
  EXPECT_EQ(added[1].SharePath, "D:\\S\\b.txt");
  EXPECT_EQ(added[1].DownCompletedType, "");
  EXPECT_EQ(added[2].SharePath, "D:\\S\\deep\\c.txt");
  EXPECT_EQ(added[2].SavePath, (save_ / "c.txt").string());
  EXPECT_EQ(added[2].DownCompletedType, "");
  for (const auto& p : added)
    EXPECT_NE(ShareDownInfoReadUtil::ReadItem(p.SharePath, "PC1"), nullptr);
  w.Close();
}

// Twelve searches keep only the ten newest, from word11 back to word2. Repeating a word already in
// the list does not add it again. SaveSettings followed by LoadSettings on a new model restores
// the same list.
TEST_F(ExplorerWindowTest, SearchHistoryNewestFirstAtMostTenStored) {
  TExplorerWindowModel w;
  w.Open("D:\\S", "PC1", false, false);
  for (int i = 0; i < 12; ++i) w.StartSearch("word" + std::to_string(i));
  w.StartSearch("word11");  // there already: stays where it is
  w.StopSearch();
  ASSERT_EQ(w.SearchHistory().size(), 10u);
  EXPECT_EQ(w.SearchHistory().front(), "word11");
  EXPECT_EQ(w.SearchHistory().back(), "word2");
  // Accept with nothing ticked adds nothing, so the store gains no items.
  w.Accept(save_.string(), true);  // nothing ticked: nothing added, nothing stored
  w.SaveSettings();
  TExplorerWindowModel again;
  again.LoadSettings();
  EXPECT_EQ(again.SearchHistory(), w.SearchHistory());
  w.Close();
}
