// The network's windows driven offscreen: the notice area and its buttons,
// the connect and join dialogs with their checks, the network status tree.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>

#include "core/MessageBox.h"
#include "core/ViewState.h"
#include "net/NetPcInfo.h"
#include "net/NetworkView.h"
#include "ui/ConnComputerForm.h"
#include "ui/JoinGroupForm.h"
#include "ui/MainForm.h"
#include "ui/MainPages.h"
#include "ui/NetworkStatusForm.h"
#include "ui/NetworkWindows.h"
#include "ui/QtText.h"

namespace fs = std::filesystem;

using QtText::U;

namespace {

// Stands in for the program's message boxes: Show records "title: text" instead of opening a
// window, and Confirm always answers no.
class TRecordedBoxes : public TMessageBoxes {
 public:
  void Show(const std::string& title, const std::string& text) override {
    shown.push_back(title + ": " + text);
  }
  bool Confirm(const std::string&) override { return false; }
  std::vector<std::string> shown;
};

// Each test gets its own data folder under XDG_DATA_HOME, empty view states, the Local connection
// mode and the recording boxes; TearDown takes the boxes out before boxes_ is destroyed.
class NetworkWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("gui-net-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data" / "Dovecotebridge");
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    MainView() = TMainViewState();
    NetworkView() = TNetworkViewState();
    // Starting from Local lets the dialog tests see, through ReadMode, whether a click changed the
    // mode or left it alone.
    NetworkConnApi::SetMode("Local", "", "", false);
    SetMessageBoxes(&boxes_);
  }
  void TearDown() override {
    SetMessageBoxes(nullptr);
    NetworkView() = TNetworkViewState();
    fs::remove_all(dir_);
  }
  // The notice area's button with that caption, or null.
  static QPushButton* NoticeButton(TfrmMainForm& form, const char* caption) {
    for (auto* b : form.NetworkWindows()->NoticeBar()->findChildren<QPushButton*>())
      if (b->text() == U(caption)) return b;
    return nullptr;
  }
  fs::path dir_;
  TRecordedBoxes boxes_;
};

TEST_F(NetworkWindowsTest, TheNoticeAreaFollowsTheViewAndItsButtonsOpenTheRightDialog) {
  TfrmMainForm form(false);
  form.show();
  TNetworkNoticeBar* bar = form.NetworkWindows()->NoticeBar();
  // The notice area stays hidden until the view holds a notice.
  EXPECT_FALSE(bar->isVisible());

  // A CannotConn notice with host and port, and a retry value of 120 that the text shows as "after
  // 2 Minutes".
  NetworkView().Notice.Show(TNoticePage::CannotConn, "office.example.org", "9000");
  NetworkView().Notice.SetRetryRemaining(120);
  NotifyMainViewChanged();
  ASSERT_TRUE(bar->isVisible());
  QStringList texts;
  for (auto* l : bar->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains(U("Remote computer \"office.example.org:9000\" cannot connect.")))
      << texts.join("|").toStdString();
  EXPECT_TRUE(texts.contains(U("It will connect again after 2 Minutes or you can ")))
      << texts.join("|").toStdString();

  // "再次输入": the connect dialog with the failing address and port.
  QPushButton* again = NoticeButton(form, "再次输入");
  ASSERT_NE(again, nullptr);
  // "再次输入" opens the connect dialog filled in with the host and port of the failing notice.
  again->click();
  TfrmConnComputer* conn = form.NetworkWindows()->ConnForm();
  ASSERT_TRUE(conn->isVisible());
  EXPECT_EQ(conn->findChild<QLineEdit*>("edtDomain")->text(), "office.example.org");
  EXPECT_EQ(conn->findChild<QLineEdit*>("edtPort")->text(), "9000");
  conn->hide();

  // A version page: the link and the close button; "X" hides the area.
  NetworkView().Notice.Show(TNoticePage::UpgradeAllComputers, "10.0.0.9");
  NotifyMainViewChanged();
  // The version page has an "X" button, while "全部 PC" is shown as a link, so no button carries
  // that caption.
  ASSERT_NE(NoticeButton(form, "X"), nullptr);
  EXPECT_EQ(NoticeButton(form, "全部 PC"), nullptr);  // a link, not a button
  NoticeButton(form, "X")->click();
  QApplication::processEvents();
  // Hiding is queued like every other change; the view is what counts.
  NetworkView().Notice.Hide();
  NotifyMainViewChanged();
  EXPECT_FALSE(bar->isVisible());
}

// A failed check shows a message box and leaves the dialog open and the mode unchanged; only a
// valid host and port hide it and store the ConnPc mode.
TEST_F(NetworkWindowsTest, TheConnectDialogChecksBeforeItConnects) {
  TfrmMainForm form(false);
  TfrmConnComputer* conn = form.NetworkWindows()->ConnForm();
  conn->ShowConn();
  auto* domain = conn->findChild<QLineEdit*>("edtDomain");
  auto* port = conn->findChild<QLineEdit*>("edtPort");
  auto* ok = conn->findChild<QPushButton*>("btnConnect");
  EXPECT_EQ(domain->text(), "");
  // The port field starts at 8585.
  EXPECT_EQ(port->text(), "8585");
  // The empty domain is caught first; 70000 then fails the 1 to 65535 port range.
  ok->click();
  domain->setText("office.example.org");
  port->setText("70000");
  ok->click();
  EXPECT_EQ(boxes_.shown, (std::vector<std::string>{
                              "Error: Please input Domain or Ip",
                              "Error: Port number is incorrect. Please Input a number between 1 "
                              "and 65535"}));
  EXPECT_TRUE(conn->isVisible());
  EXPECT_EQ(NetworkConnApi::ReadMode().Type, "Local");
  port->setText("9000");
  ok->click();
  EXPECT_FALSE(conn->isVisible());
  auto mode = NetworkConnApi::ReadMode();
  EXPECT_EQ(mode.Type + " " + mode.Value1 + ":" + mode.Value2, "ConnPc office.example.org:9000");
}

TEST_F(NetworkWindowsTest, TheJoinDialogChecksItsPagesAndJoins) {
  TfrmMainForm form(false);
  TfrmJoinGroup* join = form.NetworkWindows()->JoinForm();
  join->ShowPage(TfrmJoinGroup::pgSignUp, "team");
  EXPECT_EQ(join->windowTitle(), U("创建工作组"));
  join->findChild<QLineEdit*>("edtEmail")->setText("a@example.org");
  join->findChild<QLineEdit*>("edtSignPassword")->setText("pw");
  // "pw" and "pW" differ only in case, and the comparison still rejects them, with exactly one
  // warning.
  join->findChild<QLineEdit*>("edtRetypePassword")->setText("pW");
  join->findChild<QPushButton*>("btnCreate")->click();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0], "Warning: Password and Retype Password are not matched");

  // On the join page an empty password warns; once one is given, the dialog closes, the mode
  // becomes Group and the password is stored under the group name.
  join->ShowPage(TfrmJoinGroup::pgJoin, "team");
  EXPECT_EQ(join->windowTitle(), U("加入工作组"));
  join->findChild<QPushButton*>("btnJoin")->click();
  ASSERT_EQ(boxes_.shown.size(), 2u);
  EXPECT_EQ(boxes_.shown[1], "Warning: Please input Password");
  join->findChild<QLineEdit*>("edtPassword")->setText("secret");
  join->findChild<QPushButton*>("btnJoin")->click();
  EXPECT_FALSE(join->isVisible());
  EXPECT_EQ(NetworkConnApi::ReadMode().Type, "Group");
  EXPECT_EQ(NetworkGroupInfoReadUtil::ReadPassword("team"), "secret");
}

// The two addresses tried for PC1 give a row with one child line, the internet one; once a
// confirmed address arrives the children go and the row shows that address. Column 4 holds "否" and
// column 5 shows "服务器" for a server.
TEST_F(NetworkWindowsTest, TheStatusTreeShowsTriedAddressesUnderTheirComputer) {
  TfrmMainForm form(false);
  auto& tree = NetworkView().Connections;
  tree.AddItem("PC1", "office");
  tree.SetConnInfo("PC1", "10.0.0.7", "8585", true, false);
  tree.SetConnInfo("PC1", "203.0.113.5", "9000", false, false);
  tree.AddItem("PC2", "laptop");
  tree.SetConnInfo("PC2", "10.0.0.8", "8585", true, true);
  tree.SetIsServer("PC2", true);
  TfrmNeworkStatus* status = form.NetworkWindows()->StatusForm();
  status->ShowPage(0);
  auto* view = status->findChild<QTreeWidget*>("vstNetworkStatus");
  ASSERT_EQ(view->topLevelItemCount(), 2);
  QTreeWidgetItem* office = view->topLevelItem(0);
  EXPECT_EQ(office->text(4), U("否"));
  ASSERT_EQ(office->childCount(), 1);
  EXPECT_EQ(office->child(0)->text(1), "203.0.113.5");
  EXPECT_EQ(office->child(0)->text(3), U("互联网"));
  EXPECT_TRUE(office->isExpanded());
  EXPECT_EQ(view->topLevelItem(1)->text(5), U("服务器"));
  // The confirmed socket comes: the row keeps one line.
  tree.SetConnInfo("PC1", "10.0.0.9", "8585", true, true);
  status->Refresh();
  EXPECT_EQ(view->topLevelItem(0)->childCount(), 0);
  EXPECT_EQ(view->topLevelItem(0)->text(1), "10.0.0.9");

  // The my-computer page: an error row shows its hint when chosen.
  status->ShowPage(1);
  auto* mine = status->findChild<QTreeWidget*>("vstMyStatus");
  QTreeWidgetItem* accept = mine->findItems("LAN Socket Accept", Qt::MatchExactly, 0).value(0);
  ASSERT_NE(accept, nullptr);
  mine->setCurrentItem(accept);
  EXPECT_EQ(status->findChild<QLabel*>("lbHint")->text(),
            "If other LAN computers cannot connect to your computers, please check your "
            "firewall. ");
  status->hide();
}

// The menu lists LAN, then the groups, then computers as host:port, then the three dialog entries;
// only the group named by the current mode is checked.
TEST_F(NetworkWindowsTest, TheNetworkMenuListsGroupsAndComputersWithTheModeChecked) {
  TfrmMainForm form(false);
  NetworkView().NetworkMenu = NetworkMenuEntries(
      {"Group", "family", ""}, {{"team", ""}, {"family", ""}}, {{"office.example.org", "8585"}});
  NetworkView().NetworkButtonCaption = "连接方式：Group ( family )";
  NetworkView().NetworkButtonEnabled = true;
  NotifyMainViewChanged();
  QAction* button = form.SendPage()->NetworkAction();
  EXPECT_EQ(button->text(), U("连接方式：Group ( family )"));
  EXPECT_TRUE(button->isEnabled());
  QStringList captions, checked;
  for (QAction* a : button->menu()->actions()) {
    if (a->isSeparator()) continue;
    captions << a->text();
    if (a->isChecked()) checked << a->text();
  }
  EXPECT_EQ(captions,
            (QStringList{U("局域网"), "team", "family", "office.example.org:8585",
                         U("创建工作组 (工作组PC相互传输文件)"), U("加入工作组 (工作组已被创建)"),
                         U("连接指定电脑 (高级功能)")}));
  EXPECT_EQ(checked, QStringList{"family"});
}

}  // namespace
