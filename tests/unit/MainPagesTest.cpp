// The main window's view logic without a toolkit: tool bar rules, cell
// texts, the computer filter, drop rules and the speed panel.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/ChangeQueue.h"
#include "core/SpeedCounter.h"
#include "core/UiThread.h"
#include "core/ViewState.h"
#include "platform/System.h"
#include "receive/ReceiveStatus.h"
#include "ui/view/CheckTree.h"
#include "ui/view/ReceiveTree.h"
#include "ui/view/SendTree.h"
#include "ui/view/SharePage.h"

namespace {

TFileSendData Node(const std::string& type, const std::string& id = "x") {
  TFileSendData d;
  d.NodeType = type;
  d.ItemID = d.MainName = id;
  return d;
}

TSendNode Root(const std::string& id, bool online, const std::string& type = "NetworkRoot") {
  TSendNode n;
  n.Data = Node(type, id);
  n.Data.IsOnline = online;
  return n;
}

// Joins the names of the buttons that are both visible and enabled into one string, in a fixed
// order, so each case compares a single string. A button that is visible but disabled, or enabled
// but hidden, is left out. View and the caption are not in the list and are checked on their own.
std::string Visible(const TSendToolbar& t) {
  std::string s;
  auto add = [&](const char* name, const TToolButtonState& b) {
    // Puts a space only before the second and later names, so "" means no usable button and "stop"
    // means exactly that one button.
    if (b.Visible && b.Enabled) s += std::string(s.empty() ? "" : " ") + name;
  };
  add("resend", t.Resend);
  add("schedule", t.Schedule);
  add("sendfile", t.SendFile);
  add("stop", t.Stop);
  add("start", t.Start);
  add("remove", t.Remove);
  add("clear", t.Clear);
  add("open", t.OpenFolder);
  add("log", t.Log);
  return s;
}

// The page flags are given by position: the first is the one the "destinations exist" case sets,
// the second "worker running", the third "stopped by the user" and the fourth "finished items".
// The "root first, then an item" case shows that only the first selected node decides the buttons
// and the caption.
TEST(SendToolbarTest, ButtonsFollowTheFirstSelectedNodeAndTheWorker) {
  TFileSendData networkRoot = Node("NetworkRoot"), localRoot = Node("LocalRoot");
  TFileSendData networkItem = Node("NetworkItem"), localItem = Node("LocalItem");
  TFileSendData sending = Node("NetworkItem");
  sending.IsSending = true;
  TFileSendData error = Node("ErrorItem");
  struct Case {
    const char* name;
    std::vector<TSendSelected> selection;
    TSendPageFlags flags;
    std::string shown;
    std::string caption;
  } cases[] = {
      {"nothing selected", {}, {}, "", "传送文件 ..."},
      {"destinations exist", {}, {true}, "sendfile", "传送文件 ..."},
      {"network root", {{&networkRoot}}, {true}, "sendfile remove", "传文件到这里"},
      {"local root", {{&localRoot}}, {true}, "sendfile remove open", "传送文件 ..."},
      {"network item",
       {{&networkItem, &networkRoot}},
       {true},
       "resend schedule sendfile remove open log",
       "传送文件 ..."},
      {"local item", {{&localItem, &localRoot}}, {}, "resend schedule remove open", "传送文件 ..."},
      {"item that is sending", {{&sending, &networkRoot}}, {}, "remove open log", "传送文件 ..."},
      {"error row", {{&error, &networkItem}}, {}, "open", "传送文件 ..."},
      {"root first, then an item",
       {{&networkRoot}, {&networkItem, &networkRoot, true}},
       {},
       "remove",
       "传文件到这里"},
      {"worker running", {}, {false, true}, "stop", "传送文件 ..."},
      {"stopped by the user", {}, {false, false, true}, "start", "传送文件 ..."},
      {"finished items", {}, {false, false, false, true}, "clear", "传送文件 ..."},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE tags any failure below with the case name, because the same expectations run
    // for every row of the table.
    SCOPED_TRACE(c.name);
    TSendToolbar t = SendToolbarState(c.selection, c.flags);
    EXPECT_EQ(Visible(t), c.shown);
    EXPECT_EQ(t.SendFileCaption, c.caption);
    // "查看" goes with "传送文件 ..."; hidden buttons are never enabled.
    EXPECT_EQ(t.View.Enabled, t.SendFile.Enabled);
    // For these seven buttons, visibility and enablement always agree, so Visible() loses nothing
    // for them. SendFile and OpenFolder are outside this loop and may be shown while disabled.
    for (auto* b : {&t.Resend, &t.Schedule, &t.Stop, &t.Start, &t.Remove, &t.Clear, &t.Log})
      EXPECT_EQ(b->Visible, b->Enabled);
  }
}

TEST(SendTreeTest, CellTexts) {
  TSendNode uncounted;
  uncounted.Data = Node("NetworkItem", "/data/photos");
  // A FileCount of -1 marks the item as not yet counted. The expected cells leave count, size and
  // time empty even though ItemSize is 5000, and the status shows the analysed count, 1200, as
  // "1,200".
  uncounted.Data.FileCount = -1;
  uncounted.Data.ItemSize = 5000;
  uncounted.Data.NodeStatus = "Analyzing";
  uncounted.Data.AnalyizeCount = 1200;

  TSendNode counted;
  counted.Data = Node("LocalItem", "/data/a.txt");
  counted.Data.FileCount = 1234;
  // Sizes are in 1024 steps: 2,500,000 / 1,048,576 is about 2.384, shown as "2.38 MB". Likewise
  // 1024 bytes below gives "1 KB".
  counted.Data.ItemSize = 2500000;
  counted.Data.CompletedSize = 1250000;
  counted.Data.Percentage = 50;
  // The encoded send time shows as month-day and hour:minute with two spaces between them and no
  // year.
  counted.Data.LastSendTime = DateTimeUtil::Encode(2026, 3, 7, 9, 5, 0, 0);

  // Percentage 100 and CompletedSize equal to ItemSize do not by themselves make the row done. The
  // expected percent cell is empty and the status drops its "( 50 % )" part.
  TSendNode fullNotDone = counted;
  fullNotDone.Data.Percentage = 100;
  fullNotDone.Data.CompletedSize = fullNotDone.Data.ItemSize;

  TSendNode root = Root("PC1:/in", true);
  root.Data.MainName = "office";
  root.Data.IsConnected = true;
  // 3LL << 30 is 3,221,225,472 bytes, shown as "3 GB" in the free-space status. The shift is done
  // on a long long so it does not overflow int.
  root.Data.AvailableSpace = 3LL << 30;
  // Two children give "2 项" in column 2 only while the root is collapsed. Expanded, that cell is
  // empty.
  root.Children = {counted, uncounted};

  TSendNode error;
  error.Data = Node("ErrorItem", "/data/photos/b.jpg");
  error.Data.ItemSize = 1024;
  error.Data.Percentage = 25;
  error.Data.NodeStatus = "Read File Error";

  struct Case {
    const char* name;
    const TSendNode* node;
    bool collapsed;
    std::array<std::string, 7> cells;
  } cases[] = {
      {"uncounted item",
       &uncounted,
       false,
       {"/data/photos", "", "", "", "", "", "Analyzing 1,200 Files"}},
      {"counted item",
       &counted,
       false,
       {"/data/a.txt", "1,234", "2.38 MB", "03-07  09:05", "", "50 %", "文件未完成 ( 50 % )"}},
      {"100 % but not completed",
       &fullNotDone,
       false,
       {"/data/a.txt", "1,234", "2.38 MB", "03-07  09:05", "", "", "文件未完成"}},
      {"collapsed root", &root, true, {"office", "", "2 项", "", "", "", "3 GB 可用"}},
      {"expanded root", &root, false, {"office", "", "", "", "", "", "3 GB 可用"}},
      {"error row",
       &error,
       false,
       {"/data/photos/b.jpg", "", "1 KB", "", "", "25 %", "Read File Error"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The loop reads c.cells[col], so kSendColumns must not exceed the seven cells each case
    // holds.
    for (int col = 0; col < kSendColumns; ++col)
      EXPECT_EQ(SendCellText(*c.node, col, c.collapsed), c.cells[col]) << "column " << col;
  }
  // Only the first and last headers, 0 and 6, are checked, matching the seven columns above.
  EXPECT_EQ(std::string(kSendCaptions[0]), "传送任务");
  EXPECT_EQ(std::string(kSendCaptions[6]), "任务状态");
}

TEST(SendTreeTest, StatusPictures) {
  TFileSendData item = Node("NetworkItem");
  // A plain item with no status and no flags gets the incomplete picture. The later steps each add
  // one flag to show which one takes precedence.
  EXPECT_EQ(SendStatusIcon(item), "st-incompleted");
  item.NodeStatus = "Sending";
  EXPECT_EQ(SendStatusIcon(item), "st-uploading");
  item.IsDesBusy = true;
  // IsDesBusy overrides a "Sending" status.
  EXPECT_EQ(SendStatusIcon(item), "st-waiting");
  item.IsCompleted = true;  // completed wins over everything
  EXPECT_EQ(SendStatusIcon(item), "st-completed");
  TFileSendData root = Node("NetworkRoot");
  root.IsOnline = root.IsConnected = true;
  EXPECT_EQ(SendStatusIcon(root), "");  // free space not known yet
  root.AvailableSpace = 10;
  // Any positive free space, even 10 bytes, gives the space picture once the root is online and
  // connected.
  EXPECT_EQ(SendStatusIcon(root), "st-space");
  root.IsOnline = false;
  // Going offline overrides known free space.
  EXPECT_EQ(SendStatusIcon(root), "st-error");
}

TEST(SendTreeTest, ComputerFilterAndOrder) {
  std::vector<TSendNode> roots = {Root("B:/x", false), Root("/local", true, "LocalRoot"),
                                  Root("A:/x", true), Root("B:/y", true), Root("A:/y", true)};
  // Trace: B appears first in the input through the offline "B:/x", so the online "B:/y" comes
  // before "A:/x" and "A:/y". The order of computers thus counts offline roots too, although those
  // roots themselves sort last.
  OrderSendRoots(roots);
  std::vector<std::string> order;
  for (const auto& r : roots) order.push_back(r.Data.ItemID);
  // Online network destinations first, grouped by computer in the order the
  // computers first appear; local ones next; offline ones last.
  EXPECT_EQ(order, (std::vector<std::string>{"B:/y", "A:/x", "A:/y", "/local", "B:/x"}));

  std::vector<TSendNode> offline = {Root("A:/x", false), Root("B:/x", false)};
  for (const auto& r : offline) {
    // pfOnline hides offline roots and pfAll shows them.
    EXPECT_FALSE(SendRootVisible(r.Data, pfOnline, {}));
    EXPECT_TRUE(SendRootVisible(r.Data, pfAll, {}));
  }
  // pfGroup shows a root only when its id is in the given list, whether or not it is online.
  EXPECT_TRUE(SendRootVisible(offline[1].Data, pfGroup, {"B:/x"}));
  EXPECT_FALSE(SendRootVisible(offline[0].Data, pfGroup, {"B:/x"}));
  // Out-of-range values such as 7 and -1 fall back to pfOnline, while 2 comes back as pfAll.
  EXPECT_EQ(ValidSendPcFilter(7), pfOnline);
  EXPECT_EQ(ValidSendPcFilter(-1), pfOnline);
  EXPECT_EQ(ValidSendPcFilter(2), pfAll);
}

TEST(SendTreeTest, DropDestination) {
  std::vector<TSendNode> roots = {Root("A:/x", false), Root("B:/x", true), Root("C:/x", true)};
  TFileSendData item = Node("NetworkItem"), error = Node("ErrorItem");
  // Nothing under the drop point: the first online destination takes them all.
  EXPECT_EQ(SendDropDestination(roots, "", nullptr), "B:/x");
  // Dropping on an online root sends the files to that root.
  EXPECT_EQ(SendDropDestination(roots, "C:/x", &roots[2].Data), "C:/x");
  // An item row sends to the root id passed in, even when that root, "A:/x", is offline.
  EXPECT_EQ(SendDropDestination(roots, "A:/x", &item), "A:/x");  // an item's own root
  // An error row is not a target, so the drop falls back to the first online root, "B:/x", as if
  // nothing were under the pointer.
  EXPECT_EQ(SendDropDestination(roots, "A:/x", &error), "B:/x");
  EXPECT_EQ(SendDropDestination({Root("A:/x", false)}, "", nullptr), "");  // the send dialog opens
}

TEST(SendTreeTest, HistoryCaptions) {
  // A single path is returned whole. Several paths are cut to their file names and joined with " +
  // ".
  EXPECT_EQ(HistoryCaption({"/data/reports"}, false), "/data/reports");
  EXPECT_EQ(HistoryCaption({"/a/one.txt", "/b/two.txt"}, false), "one.txt + two.txt");
  std::string longName(25, 'x');
  // The first two names reach 40 characters: the rest becomes a count.
  EXPECT_EQ(HistoryCaption({"/a/" + longName, "/b/" + longName, "/c/three.txt"}, false),
            longName + " + " + longName + " + ...( 3 )");
  EXPECT_EQ(HistoryCaption({"PC1XYZ:/in"}, true), "PC1XYZ:/in");
  // With the second argument true, each part before the colon is cut to 5 characters plus "..."
  // when longer. "PC1XYZ" has 6 and becomes "PC1XY...", while "B" stays as it is. A single
  // destination is never cut.
  EXPECT_EQ(HistoryCaption({"PC1XYZ:/in", "B:/x"}, true), "PC1XY... + B:/x");
  // The cut counts characters, not bytes: seven Chinese characters become five plus "...".
  EXPECT_EQ(HistoryCaption({"电脑一二三四五:/in", "B:/x"}, true), "电脑一二三... + B:/x");
}

TEST(SendTreeTest, HintListsScheduleAndFilters) {
  TFileSendData root = Node("NetworkRoot");
  root.MainName = "office";
  root.DesName = "( /in )";
  TFileSendData item = Node("LocalItem", "/data/a");
  item.FileCount = 3;
  item.SavePath = "/backup/a";
  item.ExcludeFilterStr = "*.tmp";
  // The root's MainName and DesName appear joined with no space, as "office( /in )".
  std::string hint = SendHintText(item, root);
  EXPECT_NE(hint.find("office( /in )"), std::string::npos);
  EXPECT_NE(hint.find("Save Path"), std::string::npos);
  // The item sets no schedule fields, so the hint is expected to carry the text "手动".
  EXPECT_NE(hint.find("手动"), std::string::npos);
  // A filter line appears only when its filter string is set. Here only the exclude filter is.
  EXPECT_EQ(hint.find("Include Filter"), std::string::npos);
  EXPECT_NE(hint.find("Exclude Filter"), std::string::npos);
}

TEST(ReceivePageTest, CellTextsStatusAndToolbar) {
  TReceiveNode root;
  root.Data.IsRoot = true;
  root.Data.ItemID = "/in";
  root.Data.MainName = "( /in )";
  root.Data.AvailableSpace = -1;
  TReceiveNode item;
  item.Data.ItemID = item.Data.MainName = "C:\\Users\\a\\docs";
  item.Data.OwnerName = "office";
  item.Data.IsOnline = true;
  item.Data.FileCount = -1;
  item.Data.NodeStatus = "Receiving";
  item.Data.Percentage = 40;
  root.Children = {item};
  // The root's first cell is the fixed "我的电脑", whatever MainName holds. Column 3 counts the
  // children, giving "1 项".
  EXPECT_EQ(ReceiveCellText(root, 0, true), "我的电脑");
  EXPECT_EQ(ReceiveCellText(root, 3, true), "1 项");
  EXPECT_EQ(ReceiveCellText(root, 6, true), "Not Exist");  // negative free space
  EXPECT_EQ(ReceiveCellText(item, 1, false), "office");
  EXPECT_EQ(ReceiveCellText(item, 3, false), "");  // not counted yet
  // A receiving item's status is its NodeStatus, three spaces, then its percentage.
  EXPECT_EQ(ReceiveCellText(item, 6, false), "Receiving   40 %");

  struct Case {
    TReceiveItemStatusInput in;
    const char* text;
  } cases[] = {
      {{true, true, false, "Receiving", 0, 10}, "文件完成"},
      {{false, true, true, "", 0, 10}, "取消"},
      {{false, false, false, "Receiving", 0, 10}, "离线"},
      {{false, false, true, "Receiving", 2500000, 10}, "2.38 MB/s   10 %"},
      {{false, false, true, "Receiving", 0, 100}, "Receiving"},
      {{false, false, true, "Waiting", 0, 10}, "Waiting"},
      {{false, false, true, "", 0, 10}, "文件未完成 ( 10 % )"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReceiveItemStatusText(c.in), c.text);

  // With nothing focused, RunFile is off and Remove hidden, yet OpenFolder stays enabled.
  EXPECT_FALSE(ReceiveToolbarState(nullptr, false).RunFile.Enabled);
  EXPECT_FALSE(ReceiveToolbarState(nullptr, false).Remove.Visible);
  EXPECT_TRUE(ReceiveToolbarState(nullptr, false).OpenFolder.Enabled);
  // The row is a folder because IsFile is false, so it cannot be run even when focused.
  EXPECT_FALSE(ReceiveToolbarState(&item.Data, false).RunFile.Enabled);  // a folder
  item.Data.IsFile = true;
  EXPECT_TRUE(ReceiveToolbarState(&item.Data, true).RunFile.Enabled);
  EXPECT_TRUE(ReceiveToolbarState(&item.Data, true).Remove.Visible);
  EXPECT_TRUE(ReceiveToolbarState(&item.Data, true).Clear.Visible);
}

TEST(ReceivePageTest, NewItemsAreMarkedUntilFocused) {
  auto tree = [](std::vector<std::string> sources) {
    TReceiveNode root;
    root.Data.ItemID = "/in";
    for (const auto& s : sources) {
      TReceiveNode n;
      n.Data.ItemID = s;
      n.Data.OwnerID = "PC1";
      root.Children.push_back(n);
    }
    return std::vector<TReceiveNode>{root};
  };
  TReceiveNewMarks marks;
  auto first = tree({"a"});
  // The first Apply only records what is already there as the baseline. Later Apply calls mark any
  // item not in that record.
  marks.Apply(first);  // items there at start are not new
  EXPECT_FALSE(first[0].Children[0].Data.IsNewReceive);
  auto second = tree({"a", "b"});
  marks.Apply(second);
  EXPECT_FALSE(second[0].Children[0].Data.IsNewReceive);
  EXPECT_TRUE(second[0].Children[1].Data.IsNewReceive);
  // Clear takes the root id, the item id and the owner id. The third tree is built from fresh
  // nodes, so the marks follow these ids, not node objects.
  marks.Clear({"/in", "b", "PC1"});
  auto third = tree({"a", "b"});
  marks.Apply(third);
  EXPECT_FALSE(third[0].Children[1].Data.IsNewReceive);
}

TEST(ReceivePageTest, OnlyDroppedFoldersBecomeReceiveFolders) {
  // The process id in the folder name keeps parallel test runs from sharing the folder.
  auto dir = std::filesystem::temp_directory_path() / ("drop-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "folder");
  std::ofstream(dir / "file.txt") << "x";
  auto folders =
      ReceiveDropFolders({(dir / "folder").string(), (dir / "file.txt").string(), "/no/such"});
  // Only an existing directory is kept. The regular file and the missing path are dropped.
  EXPECT_EQ(folders, std::vector<std::string>{(dir / "folder").string()});
  // EXPECT_EQ does not end the test, so this cleanup also runs when the comparison fails.
  std::filesystem::remove_all(dir);
}

TEST(SharePageTest, DownloadCellsStatusAndToolbar) {
  TVstShareDownData analyzing;
  analyzing.SharePath = "/srv/share";
  analyzing.OwnerPcName = "office";
  analyzing.FileCount = 10;
  analyzing.FileSize = 4096;
  analyzing.CompletedSize = 1024;
  analyzing.Percentage = 25;
  analyzing.NodeStatus = "Analyzing";
  analyzing.StatusText = "Analyzing";
  // The percent column (4) is empty while analysing, and also while waiting at 100 %. Only a
  // running download such as "Downloading" shows "25 %".
  EXPECT_EQ(ShareDownCellText(analyzing, 4), "");  // no figure while analysing
  EXPECT_EQ(ShareDownCellText(analyzing, 2), "10");
  EXPECT_EQ(ShareDownCellText(analyzing, 5), "Analyzing");
  TVstShareDownData waitingDone = analyzing;
  waitingDone.NodeStatus = "Waiting";
  waitingDone.CompletedSize = waitingDone.FileSize;
  waitingDone.Percentage = 100;
  EXPECT_EQ(ShareDownCellText(waitingDone, 4), "");
  TVstShareDownData running = analyzing;
  running.NodeStatus = "Downloading";
  EXPECT_EQ(ShareDownCellText(running, 4), "25 %");
  TVstShareDownData uncounted = running;
  uncounted.FileCount = -1;
  // FileCount -1 empties the size column (3), as on the send page. The owner column still shows.
  EXPECT_EQ(ShareDownCellText(uncounted, 3), "");
  EXPECT_EQ(ShareDownCellText(uncounted, 1), "office");

  TVstShareDownData busy = running;
  busy.IsOnline = true;
  busy.IsDesBusy = true;
  EXPECT_EQ(ShareDownStatusIcon(busy), "st-waiting");
  busy.IsCompleted = true;
  // Completed wins over the busy-destination picture, as on the send page.
  EXPECT_EQ(ShareDownStatusIcon(busy), "st-completed");

  TVstShareDownData error;
  error.NodeType = "Error";
  error.IsFile = true;
  struct Case {
    const char* name;
    const TVstShareDownData* focused;
    size_t selected;
    bool run, again, remove, log;
  } cases[] = {
      {"nothing", nullptr, 0, false, false, false, false},
      {"folder job", &running, 1, false, true, true, true},
      {"error row", &error, 1, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = ShareDownToolbarState(c.focused, c.selected, {});
    EXPECT_EQ(t.RunFile.Enabled, c.run);
    EXPECT_EQ(t.DownAgain.Visible && t.DownAgain.Enabled, c.again);
    EXPECT_EQ(t.Remove.Visible, c.remove);
    EXPECT_EQ(t.Log.Visible, c.log);
    EXPECT_TRUE(t.OpenFolder.Enabled);
  }
  TVstShareDownData downloading = running;
  downloading.IsDownloading = true;
  // An active download hides Download Again even though the row is otherwise the "folder job"
  // case.
  EXPECT_FALSE(ShareDownToolbarState(&downloading, 1, {}).DownAgain.Visible);
}

// A small file system: /home/u/{Desktop/, docs/{a.txt, b.txt, Sub/}, Z.txt}.
std::vector<TCheckEntry> FakeLister(const std::string& folder) {
  if (folder == "/") return {{"home", true}};
  if (folder == "/home") return {{"u", true}};
  // Entries come unsorted, so the test sees the tree do the sorting itself.
  if (folder == "/home/u") return {{"Z.txt", false, 5}, {"docs", true}, {"Desktop", true}};
  if (folder == "/home/u/docs") return {{"b.txt", false, 2}, {"Sub", true}, {"a.txt", false, 1}};
  if (folder == "/home/u/Desktop") return {{"note.txt", false, 3}, {"todo.txt", false, 4}};
  // Any other folder, /mnt included, lists empty.
  return {};
}

TEST(CheckTreeTest, LocatedPathsAndTheResultRule) {
  // The first list gives the fixed tops and the second the extra ones, so Tops() starts with two
  // rows. Rows are filled through FakeLister.
  TCheckTree tree({"/"}, {"/home/u/Desktop"}, FakeLister);
  ASSERT_EQ(tree.Tops().size(), 2u);
  tree.Locate("/home/u/docs/a.txt");
  tree.Locate("/home/u/docs/b.txt");
  tree.Locate("/home/u/Desktop/note.txt");  // found below the extra top
  tree.Locate("/mnt/gone");                 // unreachable: a checked top row of its own
  // The chain walks "/", then "home", then "u". Locate must have read and expanded those folders.
  const TCheckNode* u = tree.Tops()[0]->Children[0]->Children[0].get();
  ASSERT_EQ(u->Path, "/home/u");
  // Folders first, then files, in case-insensitive order; Desktop is an extra top.
  std::vector<std::string> names;
  for (const auto& c : u->Children) names.push_back(c->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"docs", "Z.txt"}));
  const TCheckNode* docs = u->Children[0].get();
  EXPECT_EQ(docs->Children[0]->Name, "Sub");
  EXPECT_EQ(docs->State, TCheck::Mixed);  // Sub is not checked
  // u is Mixed because Z.txt stays unchecked below it.
  EXPECT_EQ(u->State, TCheck::Mixed);
  // Checked files are listed by path, and the unreachable "/mnt/gone" keeps its own entry. Here
  // the order is rows under "/", then the Desktop top, then the unreachable row.
  EXPECT_EQ(tree.Result(), (std::vector<std::string>{"/home/u/docs/a.txt", "/home/u/docs/b.txt",
                                                     "/home/u/Desktop/note.txt", "/mnt/gone"}));
  // Checking the last unchecked child makes the folder itself the result.
  tree.SetChecked(docs->Children[0].get(), true);
  EXPECT_EQ(docs->State, TCheck::Checked);
  // With every child of docs checked, the folder replaces a.txt and b.txt in the result.
  EXPECT_EQ(tree.Result()[0], "/home/u/docs");
  // A child read below a checked row starts checked.
  TCheckNode* sub = docs->Children[0].get();
  tree.ReadChildren(sub);
  // ClearAll also unchecks the unreachable top row, since the result ends empty.
  tree.ClearAll();
  EXPECT_TRUE(tree.Result().empty());
  EXPECT_FALSE(tree.AnyChecked());
}

// Volumes come and go while the dialog is open: a new one is a top row after
// the fixed tops, an unmounted one goes with what was ticked in it, and the
// folder it covers is no second row below its parent.
TEST(CheckTreeTest, VolumesFollowMountsAndUnmounts) {
  auto lister = [](const std::string& folder) -> std::vector<TCheckEntry> {
    if (folder == "/") return {{"home", true}, {"mnt", true}, {"media", true}};
    if (folder == "/media") return {{"usb", true}, {"cd", true}};
    if (folder == "/media/usb") return {{"photo.jpg", false, 9}, {"notes.txt", false, 2}};
    return {};
  };
  TCheckTree tree({"/"}, {"/home/u/Desktop"}, lister);
  auto tops = [&] {
    std::vector<std::string> paths;
    for (const auto& t : tree.Tops()) paths.push_back(t->Path);
    return paths;
  };
  // SetVolumeTops returns whether the tops changed. An empty list at the start changes nothing.
  EXPECT_FALSE(tree.SetVolumeTops({}));
  EXPECT_TRUE(tree.SetVolumeTops({"/media/usb"}));
  // Volume tops go after the fixed "/" and before the extra Desktop top.
  EXPECT_EQ(tops(), (std::vector<std::string>{"/", "/media/usb", "/home/u/Desktop"}));
  tree.Locate("/media/usb/photo.jpg");  // found below the volume's own row
  EXPECT_EQ(tree.Result(), std::vector<std::string>{"/media/usb/photo.jpg"});
  TCheckNode* root = tree.Tops()[0].get();
  tree.ReadChildren(root);
  TCheckNode* media = root->Children[1].get();
  ASSERT_EQ(media->Path, "/media");
  tree.ReadChildren(media);
  ASSERT_EQ(media->Children.size(), 1u);
  // /media lists both usb and cd, but usb is already a volume top, so only cd appears below
  // /media.
  EXPECT_EQ(media->Children[0]->Name, "cd");
  // Passing the same set again changes nothing and returns false.
  EXPECT_FALSE(tree.SetVolumeTops({"/media/usb"}));
  EXPECT_TRUE(tree.SetVolumeTops({"/media/usb", "/mnt"}));
  EXPECT_EQ(tops(), (std::vector<std::string>{"/", "/media/usb", "/mnt", "/home/u/Desktop"}));
  EXPECT_TRUE(tree.SetVolumeTops({"/mnt"}));  // the drive was pulled
  EXPECT_EQ(tops(), (std::vector<std::string>{"/", "/mnt", "/home/u/Desktop"}));
  // The photo ticked under /media/usb left together with that volume's row.
  EXPECT_TRUE(tree.Result().empty());
}

TEST(CheckTreeTest, UserVolumesFromTheMountTable) {
  const std::string table =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "23 22 0:21 / /proc rw shared:12 - proc proc rw\n"
      "40 22 8:17 / /media/ann/USB\\040STICK rw,nosuid shared:30 - vfat /dev/sdb1 rw\n"
      "41 22 0:50 / /mnt rw shared:31 - tmpfs tmpfs rw\n"
      "42 22 0:51 / /mnt rw shared:32 - autofs systemd-1 rw\n"
      "43 22 0:52 / /run/media/bob/disk rw master:2 - ext4 /dev/sdc1 rw\n"
      "44 22 0:53 / /media2 rw - ext4 /dev/sdd1 rw\n"
      "45 22 0:54 / /home/ann/net rw - fuse.sshfs ann@host: rw\n"
      "46 22 0:55 / /media/half rw\n"  // no type: not a line of this table
      "47 22 0:56 / /mnt/dvd rw - iso9660 /dev/sr0 ro";
  // Only four mount points are kept. "/" and /proc are dropped, and so are /media2, the sshfs
  // mount under home and the line with no " - " separator. /mnt appears once although two lines
  // mount it, and "\040" in a path becomes a space.
  EXPECT_EQ(platform::UserVolumesOf(table),
            (std::vector<std::string>{"/media/ann/USB STICK", "/mnt", "/run/media/bob/disk",
                                      "/mnt/dvd"}));
}

TEST(SharePageTest, SaveNamesStayInTheChosenFolder) {
  struct Case {
    const char* share;
    const char* name;
  } cases[] = {
      {"/srv/music", "music"},      {"C:\\Users\\a\\Docs\\", "Docs"}, {"D:\\", "D"},
      {"..", "Download"},           {"/srv/..", "Download"},          {"", "Download"},
      {"\\\\host\\share", "share"},
  };
  // The name is the last path part under either separator, ignoring a trailing one, and "D:\"
  // gives "D". Empty input, "..", or a path ending in ".." gives "Download", so the name cannot
  // climb out of the chosen folder.
  for (const auto& c : cases) EXPECT_EQ(ShareSaveName(c.share), c.name) << c.share;
}

TEST(SharePageTest, ShareTreeRules) {
  TShareViewState view;
  EXPECT_TRUE(ShareNothingPanelVisible(view, false));
  // With the second argument true, the panel is hidden even when there are no roots.
  EXPECT_FALSE(ShareNothingPanelVisible(view, true));
  TShareShowNode pc;
  pc.Data.ItemID = "PC1";
  pc.Visible = false;
  view.Roots.push_back(pc);
  // A root that is not visible still leaves the panel shown.
  EXPECT_TRUE(ShareNothingPanelVisible(view, false));
  view.Roots[0].Visible = true;
  view.Roots[0].Children.resize(2);
  EXPECT_FALSE(ShareNothingPanelVisible(view, false));
  EXPECT_EQ(ShareRootSecondText(view.Roots[0]), " ( 2 共享项 )");  // no window: the source
  // Remove is shown only for kMyComputer. Another computer's id or an empty id hides it.
  EXPECT_TRUE(ShareToolbarState(view, kMyComputer).Remove.Visible);
  EXPECT_FALSE(ShareToolbarState(view, "PC1").Remove.Visible);
  EXPECT_FALSE(ShareToolbarState(view, "").Remove.Visible);
}

// Polls the condition every 5 ms until the deadline. It checks once more after the deadline, so a
// condition that turns true at the very end still counts.
bool WaitUntil(const std::function<bool()>& cond, int ms = 5000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return cond();
}

// A rate is the bytes over the last seconds against the clock: a late
// refresh shows the true average, not everything counted since the last
// one, and the rate falls to 0 once nothing moves.
TEST(SpeedPanelTest, RatesFollowTheClockAndFallToZero) {
  using namespace std::chrono_literals;
  const auto t0 = TRateWindow::Clock::now();
  struct Step {
    std::chrono::milliseconds at;
    int64_t total;
    int64_t rate;
  };
  const Step steps[] = {
      {0ms, 0, 0},                    // one reading: no rate yet
      {1000ms, 20000000, 20000000},   // 20 MB in the first second
      {2000ms, 40000000, 20000000},   // steady
      {6000ms, 120000000, 20000000},  // a tick four seconds late: still the average
      {7000ms, 120000000, 16000000},  // stopped: the base is still the reading before the late tick
      {8000ms, 120000000, 0},         // nothing moved for the whole window
      {9000ms, 121000000, 500000},    // a trickle
  };
  // The expected rates fit taking as base the newest reading at least 2 s older than the sample,
  // or the oldest reading if none is. At 7000 ms that is the 2000 ms reading: (120M − 40M) / 5 s =
  // 16M. At 9000 ms it is the 7000 ms reading: 1M / 2 s = 500000.
  TRateWindow window(2s);
  for (const auto& s : steps)
    EXPECT_EQ(window.Sample(s.total, t0 + s.at), s.rate) << s.at.count() << " ms";
}

TEST(SpeedPanelTest, PanelsShowEachDirectionsRate) {
  TLoopUiThread ui;
  ui.StartThread();
  SetUiThread(&ui);
  MyFaceChange = new TMyFaceChange();
  // MainView is reset and later read only through RunOnUiThread, so it is touched on the UI thread
  // alone.
  RunOnUiThread([] { MainView() = TMainViewState(); }, 2000);
  MyRefreshSpeedHandler::RefreshSpeed();  // the base reading
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The bytes are added after a sleep of about 500 ms. 2,000,000 bytes over at least half a second
  // gives at most about 4M per second, and over less than a second it gives more than 2M, hence
  // the bounds below.
  MyRefreshSpeedHandler::AddDownload(2000000);
  MyRefreshSpeedHandler::AddUpload(1024);
  MyRefreshSpeedHandler::RefreshSpeed();
  auto panels = [] {
    std::array<std::string, 2> texts;
    RunOnUiThread(
        [&] {
          texts = {MainView().StatusPanels[spUploadSpeed].Text,
                   MainView().StatusPanels[spDownloadSpeed].Text};
        },
        2000);
    return texts;
  };
  // Over about half a second: about twice the bytes per second.
  auto [up, down] = MyRefreshSpeedHandler::LastRates();
  EXPECT_GT(down, 2000000);
  EXPECT_LT(down, 4100000);
  EXPECT_GT(up, 1024);
  // The panels are updated through the UI thread, not inside RefreshSpeed, so the test polls until
  // the download panel shows a rate that is neither empty nor zero.
  EXPECT_TRUE(WaitUntil([&] { return panels()[1] != "" && panels()[1] != "0 B/s"; }));
  EXPECT_NE(panels()[1].find("/s"), std::string::npos);
  // The queue is freed before the UI thread is detached and stopped. Join then waits for the loop
  // thread to finish.
  FreeFaceChangeQueue();
  SetUiThread(nullptr);
  ui.Quit();
  ui.Join();
}

}  // namespace

namespace {
TEST(ViewRowsTest, HintsBecomeMenuCaptions) {
  struct Case {
    const char* hint;
    const char* caption;
  } cases[] = {{"Download Again", "Download again"},
               {"Open  The Folder", "Open the folder"},
               {"删除", "删除"},
               {"", ""}};
  // The first letter is kept and the rest lowercased, and a run of spaces shrinks to one. Text
  // without Latin letters, and the empty string, come back unchanged.
  for (const auto& c : cases) EXPECT_EQ(MenuCaptionFromHint(c.hint), c.caption) << c.hint;
  // A zero date gives an empty text. ShortTimeText puts two spaces between date and time, while
  // LogTimeText puts one.
  EXPECT_EQ(ShortTimeText(TDateTime(0)), "");
  EXPECT_EQ(ShortTimeText(DateTimeUtil::Encode(2026, 12, 3, 18, 7, 0, 0)), "12-03  18:07");
  EXPECT_EQ(LogTimeText(DateTimeUtil::Encode(2026, 12, 3, 18, 7, 0, 0)), "12-03 18:07");
}
}  // namespace
