// The rules of what the network views show: which notice page wins, what it
// says and offers, how the connections tree records attempts, the network
// menu, and the join and sign-up checks.
#include <gtest/gtest.h>

#include <functional>

#include "net/GroupSearch.h"
#include "net/NetworkView.h"

namespace {

using P = TNoticePage;

// Pairs a label with one action applied to a notice area.
struct TNoticeStep {
  const char* what;
  std::function<void(TNoticeArea&)> step;
};

// Each case replays its steps in order on one area, so the result shows which page wins when a
// second page arrives while another is up. NoPc is the weakest: it loses to GroupNotExist
// whichever comes first.
TEST(NoticeArea, WhichPageShows) {
  // Builds a step that shows a page with the given name and port "8585"; the page and name are
  // captured by value so the step outlives this call.
  auto show = [](P page, const char* name = "x") {
    return [=](TNoticeArea& a) { a.Show(page, name, "8585"); };
  };
  // The other three steps: a new computer was found (HideNoPc), the old-version list became empty,
  // and a restart (Hide).
  auto hideNoPc = [](TNoticeArea& a) { a.HideNoPc(); };
  auto emptied = [](TNoticeArea& a) { a.OldVersionListEmptied(); };
  auto hide = [](TNoticeArea& a) { a.Hide(); };
  struct TCase {
    const char* what;
    std::vector<std::function<void(TNoticeArea&)>> steps;
    P page;
  };
  // Pages not named in a case are not covered. For example, HideNoPc clears only NoPc, and
  // OldVersionListEmptied clears only the version pages.
  const TCase cases[] = {
      {"a group error replaces the no-computer page",
       {show(P::NoPc), show(P::GroupNotExist)},
       P::GroupNotExist},
      {"the no-computer page never covers another",
       {show(P::GroupNotExist), show(P::NoPc)},
       P::GroupNotExist},
      {"cannot-connect never covers another",
       {show(P::SecurityError), show(P::CannotConn)},
       P::SecurityError},
      {"cannot-connect shows on a hidden area", {show(P::CannotConn)}, P::CannotConn},
      {"a new computer hides the no-computer page", {show(P::NoPc), hideNoPc}, P::None},
      {"a new computer does not hide a version page",
       {show(P::UpgradeAllComputers), hideNoPc},
       P::UpgradeAllComputers},
      {"... nor the other version page",
       {show(P::UpgradeThisComputer), hideNoPc},
       P::UpgradeThisComputer},
      {"a new computer does not hide the not-listed page",
       {show(P::GroupNotListed), hideNoPc},
       P::GroupNotListed},
      {"the old list emptied hides a version page",
       {show(P::UpgradeAllComputers), emptied},
       P::None},
      {"the old list emptied leaves other pages", {show(P::IpError), emptied}, P::IpError},
      {"a restart hides everything", {show(P::UpgradeThisComputer), hide}, P::None},
      {"a version page replaces a group error",
       {show(P::GroupPasswordError), show(P::UpgradeThisComputer)},
       P::UpgradeThisComputer},
  };
  // A fresh area for each case, so no page carries over from the case before.
  for (const auto& c : cases) {
    TNoticeArea area;
    for (const auto& s : c.steps) s(area);
    EXPECT_EQ(area.Page(), c.page) << c.what;
    // Visibility follows the page: only None leaves the area hidden.
    EXPECT_EQ(area.Visible(), c.page != P::None) << c.what;
  }
}

// Each page is shown with a name and port, and the test checks its text lines and the button
// captions in order.
TEST(NoticeArea, EachPageSaysWhatWentWrongAndOffersAWayOut) {
  struct TCase {
    P page;
    const char *name, *port;
    std::vector<std::string> lines;
    std::vector<std::string> buttons;
  };
  const TCase cases[] = {
      {P::NoPc,
       "",
       "",
       {"没有发现其他PC，不能传送和接收文件。",
        "* 请在其他PC上运行Dovecote Bridge软件，并且让这些PC能连接通你。",
        "* 连通其他PC后，文件会轻松在PC间往来传送。"},
       {"加入工作组"}},
      {P::GroupNotExist,
       "team",
       "",
       {"Group \"team\" does not exist."},
       {"加入工作组", "创建工作组"}},
      {P::GroupPasswordError,
       "team",
       "",
       {"Group \"team\" password is incorrect."},
       {"再次输入密码"}},
      {P::IpError,
       "no.such.host",
       "8585",
       {"Can not parse \"no.such.host\" to ip address."},
       {"立即连接", "再次输入"}},
      {P::SecurityError,
       "office.example.org",
       "8585",
       {"Your Security ID Number and office.example.org:8585 Security ID Number are not matched"},
       {"再次输入安全ID"}},
      {P::CannotConn,
       "10.0.0.9",
       "8585",
       {"Remote computer \"10.0.0.9:8585\" cannot connect."},
       {"立即连接", "再次输入"}},
      {P::UpgradeThisComputer,
       "10.0.0.9",
       "",
       {"旧版本软件不能向新版本软件传送文件"},
       {"检查升级"}},
      {P::UpgradeAllComputers,
       "10.0.0.9",
       "",
       {"升级 Dovecote Bridge 在 <a>全部 PC</a>."},
       {"全部 PC", "X"}},
  };
  for (const auto& c : cases) {
    TNoticeArea area;
    area.Show(c.page, c.name, c.port);
    // NoticePageName labels a failing case by its page.
    EXPECT_EQ(area.Lines(), c.lines) << NoticePageName(c.page);
    std::vector<std::string> captions;
    for (const auto& b : area.Buttons()) captions.push_back(b.Caption);
    EXPECT_EQ(captions, c.buttons) << NoticePageName(c.page);
  }
}

TEST(NoticeArea, TheRetryCountdownShowsOnlyOnTheDirectConnectionPages) {
  TNoticeArea area;
  area.Show(P::CannotConn, "10.0.0.9", "8585");
  // 300 seconds of retry are written as "5 Minutes", and 90 seconds as "1.5 Minutes": the seconds
  // divided by 60.
  area.SetRetryRemaining(300);
  // Text() is the page line and the countdown line joined by one space. The next check finds the
  // countdown alone as the last of Lines().
  EXPECT_EQ(area.Text(),
            "Remote computer \"10.0.0.9:8585\" cannot connect. It will connect again after 5 "
            "Minutes or you can ");
  area.SetRetryRemaining(90);
  EXPECT_EQ(area.Lines().back(), "It will connect again after 1.5 Minutes or you can ");

  // A tick that arrives after a restart hid the area brings nothing back,
  // and a group page never carries a countdown.
  area.Hide();
  // The area was hidden first, so this tick must not make it visible again.
  area.SetRetryRemaining(80);
  EXPECT_FALSE(area.Visible());
  area.Show(P::GroupNotExist, "team");
  area.SetRetryRemaining(80);
  // GroupNotExist keeps its single line even after a countdown tick.
  EXPECT_EQ(area.Lines().size(), 1u);
  // A new page starts without the old countdown.
  area.Hide();
  area.Show(P::IpError, "no.such.host", "1");
  // The countdown of 80 set before the restart is not carried onto the new IpError page.
  EXPECT_EQ(area.Lines().size(), 1u);
}

// Each case replays attempts on the single row "PC1". A success replaces the row's address. A
// failure at a new address while the row has a failed one becomes a child and expands the row. A
// failure after a confirmed socket is dropped.
TEST(ConnectionsTree, AttemptsAndConfirmedSockets) {
  struct TAttempt {
    const char *ip, *port;
    bool isLan, isConnect;
  };
  struct TCase {
    const char* what;
    std::vector<TAttempt> attempts;
    const char *ip, *port;
    bool isConnect;
    // Children are compared as "ip:port" strings. An address that fails twice gives one child, not
    // two.
    std::vector<std::string> children;  // "ip:port"
    bool expanded;
  };
  const TCase cases[] = {
      {"a wrong address, then the right one: one row, no children",
       {{"10.0.0.7", "8585", true, false}, {"10.0.0.9", "8585", true, true}},
       "10.0.0.9",
       "8585",
       true,
       {},
       false},
      {"the same address failing twice stays on the row",
       {{"10.0.0.7", "8585", true, false}, {"10.0.0.7", "8585", true, false}},
       "10.0.0.7",
       "8585",
       false,
       {},
       false},
      {"another address that fails becomes a child",
       {{"10.0.0.7", "8585", true, false},
        {"203.0.113.5", "9000", false, false},
        {"203.0.113.5", "9000", false, false}},
       "10.0.0.7",
       "8585",
       false,
       {"203.0.113.5:9000"},
       true},
      {"a confirmed socket is not replaced by a later failure",
       {{"10.0.0.9", "8585", true, true}, {"203.0.113.5", "9000", false, false}},
       "10.0.0.9",
       "8585",
       true,
       {},
       false},
  };
  for (const auto& c : cases) {
    TNetworkStatusTree tree;
    tree.AddItem("PC1", "office");
    for (const auto& a : c.attempts) tree.SetConnInfo("PC1", a.ip, a.port, a.isLan, a.isConnect);
    // AddItem ran once, so the attempts must update that row and never add rows.
    ASSERT_EQ(tree.Rows().size(), 1u) << c.what;
    const auto& row = tree.Rows()[0];
    EXPECT_EQ(row.Ip, c.ip) << c.what;
    EXPECT_EQ(row.Port, c.port) << c.what;
    EXPECT_EQ(row.IsConnect, c.isConnect) << c.what;
    std::vector<std::string> children;
    for (const auto& ch : row.Children) children.push_back(ch.Ip + ":" + ch.Port);
    EXPECT_EQ(children, c.children) << c.what;
    EXPECT_EQ(row.Expanded, c.expanded) << c.what;
  }
}

TEST(ConnectionsTree, CellsAndTheLifeOfARow) {
  TNetworkStatusTree tree;
  tree.AddItem("PC1", "office");
  tree.AddItem("PC1", "office");                          // listed once
  tree.SetConnInfo("NOPE", "10.0.0.1", "1", true, true);  // not listed: ignored
  ASSERT_EQ(tree.Rows().size(), 1u);
  using V = std::vector<std::string>;
  // Cells in order: name, IP, port, LAN or internet, connected yes or no, online state. With no
  // address recorded, the address cells are empty.
  EXPECT_EQ(NetworkStatusCells(tree.Rows()[0]), (V{"office", "", "", "", "", "离线"}));
  tree.SetConnInfo("PC1", "203.0.113.5", "9000", false, false);
  EXPECT_EQ(NetworkStatusCells(tree.Rows()[0]),
            (V{"office", "203.0.113.5", "9000", "互联网", "否", "离线"}));
  tree.SetConnInfo("PC1", "10.0.0.9", "8585", true, true);
  tree.SetIsOnline("PC1", true);
  EXPECT_EQ(NetworkStatusCells(tree.Rows()[0]),
            (V{"office", "10.0.0.9", "8585", "局域网", "是", "在线"}));
  // The server mark takes the place of the online word in the last cell.
  tree.SetIsServer("PC1", true);
  EXPECT_EQ(NetworkStatusCells(tree.Rows()[0]).back(), "服务器");
  // Gone offline: the socket and the master mark go with it, and a new
  // address can be recorded again.
  tree.SetIsOnline("PC1", false);
  EXPECT_EQ(NetworkStatusCells(tree.Rows()[0]), (V{"office", "", "", "", "", "离线"}));
  tree.SetConnInfo("PC1", "10.0.0.10", "8585", true, false);
  EXPECT_EQ(tree.Rows()[0].Ip, "10.0.0.10");
  // ClearItem removes every row.
  tree.ClearItem();
  EXPECT_TRUE(tree.Rows().empty());
}

// Replays one failed LAN address and then 1000 distinct internet failures. The child list must
// stop at kMaxChildren, and 3000 distinct names must stop the rows at kMaxRows.
TEST(ConnectionsTree, APeerCannotGrowItWithoutBound) {
  TNetworkStatusTree tree;
  tree.AddItem("PC1", "office");
  tree.SetConnInfo("PC1", "10.0.0.1", "1", true, false);
  // i/250 and i%250 give 1000 distinct addresses, e.g. i = 251 gives 10.1.1.1.
  for (int i = 0; i < 1000; ++i)
    tree.SetConnInfo("PC1", "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250), "1",
                     false, false);
  EXPECT_EQ(tree.Rows()[0].Children.size(), TNetworkStatusTree::kMaxChildren);
  for (int i = 0; i < 3000; ++i) tree.AddItem("X" + std::to_string(i), "x");
  EXPECT_EQ(tree.Rows().size(), TNetworkStatusTree::kMaxRows);
}

// The menu always lists LAN, a separator, the groups, a separator, and the computers as
// domain:port. Only the entry matching the mode is checked.
TEST(NetworkMenu, SectionsCaptionsAndTheCheckMark) {
  const std::vector<TNetworkGroupInfo> groups = {{"team", "secret"}, {"family", "pw"}};
  const std::vector<TNetworkPcConnInfo> computers = {{"office.example.org", "8585"}};
  struct TCase {
    NetworkConnApi::TMode mode;
    const char* checked;
    const char* button;
  };
  // A computer entry matches only when both domain and port are equal. So the 9000 case checks
  // nothing, yet the button still names the domain.
  const TCase cases[] = {
      {{"Local", "", ""}, "局域网", "连接方式：局域网"},
      {{"Group", "family", ""}, "family", "连接方式：Group ( family )"},
      {{"ConnPc", "office.example.org", "8585"},
       "office.example.org:8585",
       "连接方式：Computer ( office.example.org )"},
      // Same domain, another port: nothing of the list is in force.
      {{"ConnPc", "office.example.org", "9000"}, "", "连接方式：Computer ( office.example.org )"},
  };
  for (const auto& c : cases) {
    auto entries = NetworkMenuEntries(c.mode, groups, computers);
    std::vector<std::string> captions, checked;
    for (const auto& e : entries) {
      captions.push_back(e.Caption);
      if (e.Checked) checked.push_back(e.Caption);
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"局域网", "-", "team", "family", "-",
                                                  "office.example.org:8585"}));
    // An empty expected caption means no entry may be checked.
    EXPECT_EQ(checked,
              *c.checked ? std::vector<std::string>{c.checked} : std::vector<std::string>{})
        << c.mode.Type << " " << c.mode.Value1;
    // The button shows the mode's kind and its first value, never the port.
    EXPECT_EQ(NetworkButtonCaption(c.mode), c.button);
  }
}

// The first failing check decides the message. Sign-up checks run in this order: name, email
// present, email form, passwords match, password present. Two empty passwords match, which is why
// the fifth row reaches "Please input Password".
TEST(GroupDialogs, TheJoinAndSignUpChecksInOrder) {
  struct TCase {
    const char *name, *email, *password, *retyped, *error;
  };
  const TCase signup[] = {
      {"", "", "", "", "Please input Group Name"},
      {"team", "", "pw", "pw", "Please input email adress"},
      {"team", "not-an-address", "pw", "pw", "Email address is invalid"},
      {"team", "a@example.org", "pw", "pW", "Password and Retype Password are not matched"},
      {"team", "a@example.org", "", "", "Please input Password"},
      {"team", "a@example.org", "pw", "pw", ""},
  };
  for (const auto& c : signup)
    EXPECT_EQ(GroupSignupInputError(c.name, c.email, c.password, c.retyped), c.error) << c.error;
  // Joining checks only the name and then the password. The email and retyped fields play no part.
  const TCase join[] = {
      {"", "", "pw", "", "Please input Group Name"},
      {"team", "", "", "", "Please input Password"},
      {"team", "", "pw", "", ""},
  };
  for (const auto& c : join) EXPECT_EQ(GroupJoinInputError(c.name, c.password), c.error);
}

}  // namespace
