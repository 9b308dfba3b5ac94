// The real windows driven offscreen: the send dialog, the schedule dialog,
// the share selection dialog and the remove confirmation.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/MessageBox.h"
#include "core/ViewState.h"
#include "send/SendControl.h"
#include "send/SendInfo.h"
#include "send/SendRoots.h"
#include "ui/Dialogs.h"
#include "ui/FileManager.h"
#include "ui/MainForm.h"
#include "ui/MainPages.h"
#include "ui/QtShell.h"
#include "ui/QtText.h"

namespace fs = std::filesystem;

using QtText::U;

namespace {

// Runs `answer` on the next modal window once it shows; the check fails the
// test when none shows in time.
void WhenModal(std::function<void(QWidget*)> answer) {
  auto* timer = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, tries, answer] {
    QWidget* w = QApplication::activeModalWidget();
    if (w || ++*tries > 200) {
      timer->stop();
      timer->deleteLater();
      if (w) answer(w);
      EXPECT_NE(w, nullptr) << "no modal window showed";
    }
  });
  timer->start(10);
}

QTreeWidgetItem* FindItem(QTreeWidget* tree, const QString& text) {
  auto found = tree->findItems(text, Qt::MatchContains | Qt::MatchRecursive, 0);
  return found.isEmpty() ? nullptr : found.front();
}

class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("gui-win-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data" / "Dovecotebridge");
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    MainView() = TMainViewState();
    CreateSendInfo();
    SendView::Clear();
    SendRootStatus::Clear();
    SetMessageBoxes(&boxes_);
  }
  void TearDown() override {
    SetMessageBoxes(nullptr);
    FreeSendInfo();
    fs::remove_all(dir_);
  }
  std::string MakeFile(const std::string& rel, const std::string& text = "x") {
    fs::path p = dir_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
    return p.string();
  }
  fs::path dir_;
  TQtMessageBoxes boxes_;
};

TEST_F(WindowsTest, SendDialogAddsEverySourceToEveryDestination) {
  std::string a = MakeFile("src/a.txt"), b = MakeFile("src/sub/b.log");
  MakeFile("src/c.txt");  // not chosen, so "src" itself stays partly ticked
  SendInfoWrite::AddNetworkRoot("PC1:/in");
  SendInfoWrite::AddNetworkRoot("PC2:/in");
  TfrmMainForm form(false);
  form.show();
  SelectMainPage(0);
  form.SendPage()->Refresh();
  QAction* sendFile = form.SendPage()->findChild<QAction*>("tbtnSendFile");
  ASSERT_TRUE(sendFile->isEnabled());
  WhenModal([&](QWidget* w) {
    auto* dialog = qobject_cast<TfrmSelectSendItem*>(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), U("传送文件或文件夹"));
    dialog->Sources()->Locate(a);
    dialog->Sources()->Locate(b);
    auto* des = dialog->findChild<QTreeWidget*>("vstNetworkDes");
    ASSERT_EQ(des->topLevelItemCount(), 2);
    for (int i = 0; i < 2; ++i) des->topLevelItem(i)->setCheckState(0, Qt::Checked);
    dialog->findChild<QComboBox*>("cbbScheduleType")->setCurrentIndex(3);
    dialog->findChild<QComboBox*>("cbbDailyHour")->setCurrentIndex(7);
    dialog->AddFilterRow(dialog->findChild<QListWidget*>("lvIncludeFilter"), {"Mask", "*.txt"});
    auto* exclude = dialog->findChild<QListWidget*>("lvExcludeFilter");
    dialog->AddFilterRow(exclude, {"HiddenFile", ""});
    dialog->AddFilterRow(exclude, {"HiddenFile", ""});  // once is enough
    EXPECT_EQ(exclude->count(), 1);
    EXPECT_EQ(exclude->item(0)->text(), "Hidden Files");
    dialog->findChild<QPushButton*>("btnOK")->click();
  });
  sendFile->trigger();
  for (const char* root : {"PC1:/in", "PC2:/in"}) {
    auto sources = SendRootItemInfoReadUtil::ReadBackupList(root);
    ASSERT_EQ(sources.size(), 2u) << root;
    for (const auto& s : sources) {
      auto item = SendItemInfoReadUtil::ReadItem(root, s);
      ASSERT_TRUE(item);
      EXPECT_EQ(item->ScheduleType, 3);
      EXPECT_EQ(item->ScheduleValue1, 7);
      ASSERT_EQ(item->IncludeFilterList.size(), 1u);
      EXPECT_EQ(item->IncludeFilterList[0].FilterStr, "*.txt")
          << item->IncludeFilterList[0].FilterType;
      ASSERT_EQ(item->ExcludeFilterList.size(), 1u);
      EXPECT_EQ(item->ExcludeFilterList[0].FilterType, "HiddenFile");
    }
  }
}

TEST_F(WindowsTest, SendDialogWarnsWithoutADestination) {
  std::string a = MakeFile("src/a.txt");
  SendInfoWrite::AddNetworkRoot("PC1:/in");
  TfrmSelectSendItem dialog;
  QString warning;
  WhenModal([&](QWidget* w) {
    auto* d = qobject_cast<TfrmSelectSendItem*>(w);
    ASSERT_NE(d, nullptr);
    d->Sources()->Locate(a);
    WhenModal([&](QWidget* box) {
      warning = qobject_cast<QMessageBox*>(box) ? qobject_cast<QMessageBox*>(box)->text() : "";
      box->close();
      WhenModal([](QWidget* again) { static_cast<QDialog*>(again)->reject(); });
    });
    d->findChild<QPushButton*>("btnOK")->click();
  });
  EXPECT_FALSE(dialog.ShowAddItem({}, {}, {{"PC1:/in", "office", "/in", false, -1}}));
  EXPECT_EQ(warning, "Please select destination driectory");
  EXPECT_TRUE(SendRootItemInfoReadUtil::ReadBackupList("PC1:/in").empty());
}

TEST_F(WindowsTest, ScheduleDialogChangesTheItemSchedule) {
  std::string a = MakeFile("src/a.txt");
  SendInfoWrite::AddNetworkRoot("PC1:/in");
  SendItemUserApi::AddNetworkItem("PC1:/in", a);
  TfrmMainForm form(false);
  form.show();
  form.SendPage()->SetPcFilter(pfAll);
  form.SendPage()->Refresh();
  QTreeWidgetItem* row = FindItem(form.SendPage()->Tree(), QString::fromStdString(a));
  ASSERT_NE(row, nullptr);
  row->setSelected(true);
  QAction* schedule = form.SendPage()->findChild<QAction*>("tbtnSchedule");
  ASSERT_TRUE(schedule->isEnabled() && schedule->isVisible());
  WhenModal([&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), "a.txt Schedule");
    w->findChild<QComboBox*>("cbbScheduleType")->setCurrentIndex(1);
    w->findChild<QComboBox*>("cbbMinutes")->setCurrentIndex(2);
    w->findChild<QPushButton*>("btnOK")->click();
  });
  schedule->trigger();
  auto item = SendItemInfoReadUtil::ReadItem("PC1:/in", a);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->ScheduleType, 1);
  EXPECT_EQ(item->ScheduleValue1, 2);
  // Cancelling leaves it as it is.
  WhenModal([](QWidget* w) {
    w->findChild<QComboBox*>("cbbScheduleType")->setCurrentIndex(0);
    w->findChild<QPushButton*>("btnCancel")->click();
  });
  schedule->trigger();
  EXPECT_EQ(SendItemInfoReadUtil::ReadItem("PC1:/in", a)->ScheduleType, 1);
}

TEST_F(WindowsTest, CaptionOfSendFileFollowsTheSelection) {
  std::string a = MakeFile("src/a.txt");
  SendInfoWrite::AddNetworkRoot("PC1:/in");
  SendItemUserApi::AddNetworkItem("PC1:/in", a);
  TfrmMainForm form(false);
  form.show();
  form.SendPage()->SetPcFilter(pfAll);
  QTreeWidget* tree = form.SendPage()->Tree();
  QAction* sendFile = form.SendPage()->findChild<QAction*>("tbtnSendFile");
  tree->topLevelItem(0)->setSelected(true);
  EXPECT_EQ(sendFile->text(), U("传文件到这里"));
  tree->clearSelection();
  tree->topLevelItem(0)->child(0)->setSelected(true);
  EXPECT_EQ(sendFile->text(), U("传送文件 ..."));
  // The context menu lists only what works now.
  QMenu* menu = tree->findChild<QMenu*>("PmtbFileSend");
  ASSERT_NE(menu, nullptr);
  emit menu->aboutToShow();
  QStringList captions;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) captions << a->text();
  EXPECT_TRUE(captions.contains(U("重传")));
  EXPECT_TRUE(captions.contains(U("日志文件")));
  EXPECT_FALSE(captions.contains(U("停止")));
}

TEST_F(WindowsTest, RemoveAsksFirst) {
  fs::create_directories(dir_ / "backup");
  std::string a = MakeFile("src/a.txt");
  std::string backup = (dir_ / "backup").string();
  SendRootItemUserApi::AddLocalItem(backup);
  SendItemUserApi::AddLocalItem(backup, a);
  TfrmMainForm form(false);
  form.show();
  form.SendPage()->Refresh();
  QTreeWidgetItem* row = FindItem(form.SendPage()->Tree(), QString::fromStdString(a));
  ASSERT_NE(row, nullptr);
  row->setSelected(true);
  QAction* remove = form.SendPage()->findChild<QAction*>("tbtnSendRemove");
  ASSERT_TRUE(remove->isEnabled());
  for (const char* answer : {"btnNo", "btnYes"}) {
    QString question;
    WhenModal([&](QWidget* w) {
      question = qobject_cast<QMessageBox*>(w)->text();
      w->findChild<QPushButton*>(answer)->click();
    });
    remove->trigger();
    EXPECT_EQ(question, U("您确定要删除吗？"));
    bool kept = SendItemInfoReadUtil::ReadItem(backup, a) != nullptr;
    EXPECT_EQ(kept, std::string(answer) == "btnNo") << answer;
  }
}

TEST_F(WindowsTest, ShareSelectionReturnsCheckedRowsAndDescendsMixedOnes) {
  std::string x = MakeFile("share/docs/x.txt"), y = MakeFile("share/docs/y.txt");
  MakeFile("share/docs/z.txt");
  std::string music = (dir_ / "share" / "music").string();
  fs::create_directories(music);
  TfrmSelectShare dialog;
  std::vector<std::string> result;
  WhenModal([&](QWidget* w) {
    EXPECT_EQ(w->windowTitle(), U("选择文件或文件夹共享"));
    auto* tree = w->findChild<QTreeWidget*>("vstSelectPath");
    QTreeWidgetItem* docs = FindItem(tree, "docs");
    ASSERT_NE(docs, nullptr);
    EXPECT_EQ(docs->checkState(0), Qt::PartiallyChecked);  // two of its three files
    QTreeWidgetItem* yItem = FindItem(tree, "y.txt");
    ASSERT_NE(yItem, nullptr);
    EXPECT_EQ(yItem->checkState(0), Qt::Checked);
    yItem->setCheckState(0, Qt::Unchecked);
    QTreeWidgetItem* share = FindItem(tree, "music")->parent();
    FindItem(tree, "music")->setCheckState(0, Qt::Checked);
    EXPECT_NE(share, nullptr);
    w->findChild<QPushButton*>("btnOK")->click();
  });
  ASSERT_TRUE(dialog.ShowSelect({x, y}, result));
  EXPECT_EQ(result, (std::vector<std::string>{x, music}));
  WhenModal([](QWidget* w) { w->findChild<QPushButton*>("btnCancel")->click(); });
  EXPECT_FALSE(dialog.ShowSelect({x}, result));
}

}  // namespace

namespace {
bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return done();
}

bool HasTop(TCheckTreeView* view, const std::string& path) {
  for (const auto& t : view->Model().Tops())
    if (t->Path == path) return true;
  return false;
}

// Runs only in a mount namespace of its own (ctest's gui.mounts starts it
// under unshare -m), where a tmpfs on /mnt goes with the test.
TEST_F(WindowsTest, SendDialogFollowsMountsWhileOpen) {
  // Told by ctest's gui.mounts, which starts it under unshare -m.
  if (::geteuid() != 0 || !getenv("DB_OWN_MOUNT_NAMESPACE"))
    GTEST_SKIP() << "needs root in a mount namespace of its own";
  TfrmSelectSendItem dialog;
  dialog.Prepare({}, {}, {});
  dialog.show();
  auto* tree = dialog.findChild<QTreeWidget*>("vstSelectPath");
  ASSERT_FALSE(HasTop(dialog.Sources(), "/mnt"));
  int before = tree->topLevelItemCount();
  ASSERT_EQ(::mount("dbtest", "/mnt", "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
  struct TUnmount {
    ~TUnmount() { ::umount2("/mnt", MNT_DETACH); }
  } unmountAtEnd;
  EXPECT_TRUE(WaitFor([&] { return HasTop(dialog.Sources(), "/mnt"); }));
  EXPECT_EQ(tree->topLevelItemCount(), before + 1);
  // A file ticked on the volume goes with it.
  std::ofstream("/mnt/photo.jpg") << "x";
  std::ofstream("/mnt/notes.txt") << "x";
  dialog.Sources()->Locate("/mnt/photo.jpg");
  EXPECT_EQ(dialog.getSourcePathList(), std::vector<std::string>{"/mnt/photo.jpg"});
  ASSERT_EQ(::umount2("/mnt", MNT_DETACH), 0) << std::strerror(errno);
  EXPECT_TRUE(WaitFor([&] { return !HasTop(dialog.Sources(), "/mnt"); }));
  EXPECT_EQ(tree->topLevelItemCount(), before);
  EXPECT_TRUE(dialog.getSourcePathList().empty());
}

// Without a session bus (CI has none) "Open folder" on a file opens its
// folder; a folder opens itself.
TEST_F(WindowsTest, OpenFolderOfAFileFallsBackToItsFolder) {
  fs::path bin = dir_ / "bin", said = dir_ / "opened.txt";
  fs::create_directories(bin);
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho \"$1\" >> '" << said.string() << "'\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir_ / "no-bus").string()).c_str(), 1);
  std::string file = MakeFile("got/report.pdf");
  auto lines = [&] {
    std::ifstream in(said);
    std::vector<std::string> v;
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
  };
  ShowInFileManager(file);
  EXPECT_TRUE(WaitFor([&] { return lines().size() == 1; }));
  ShowInFileManager((dir_ / "got").string());
  EXPECT_TRUE(WaitFor([&] { return lines().size() == 2; }));
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(lines(), (std::vector<std::string>{(dir_ / "got").string(), (dir_ / "got").string()}));
}

TEST_F(WindowsTest, NewItemsMarkShowsUntilThePageIsChosen) {
  TfrmMainForm form(false);
  form.show();
  SelectMainPage(0);
  MainFormApi::ShowNewReceive();
  QToolButton* receive = form.PageButton(1);
  EXPECT_TRUE(receive->property("newItems").toBool());
  EXPECT_FALSE(receive->icon().isNull());
  qint64 marked = receive->icon().cacheKey();
  EXPECT_EQ(receive->text(), U("接收"));
  receive->click();
  EXPECT_FALSE(receive->property("newItems").toBool());
  // Back to the page's own picture.
  EXPECT_NE(receive->icon().cacheKey(), marked);
}
}  // namespace
