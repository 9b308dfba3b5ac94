// The main window shell, rendered offscreen: caption, page buttons, status
// panels, close-to-tray and the exit confirmation.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/App.h"
#include "core/AppData.h"
#include "core/AppUpgrade.h"
#include "core/DebugLock.h"
#include "core/IniFile.h"
#include "core/ViewState.h"
#include "store/SettingInfo.h"
#include "store/SettingsModel.h"
#include "ui/DebugForm.h"
#include "ui/ExitConfirm.h"
#include "ui/FaceTranslation.h"
#include "ui/MainForm.h"
#include "ui/QtShell.h"
#include "ui/QtText.h"
#include "ui/SettingForm.h"

using QtText::U;

namespace {

// Each test gets a data folder of its own, named by the process id under the temporary directory,
// with XDG_DATA_HOME pointed at it and a Dovecotebridge folder made inside, so what the forms
// write there starts empty every time.
class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("gui-" + std::to_string(::getpid()));
    // Clearing first drops whatever an earlier run with the same process id left behind.
    std::filesystem::remove_all(dir_);
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    std::filesystem::create_directories(dir_ / "Dovecotebridge");
    // The main view state and the exiting flag are shared by the whole process, so they are reset
    // here; otherwise a status text or an exit from one test would carry into the next.
    MainView() = TMainViewState();
    IsAppExiting = false;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

// Page buttons and stacked pages are not in the same order: button 1 ("接收") shows page 2 and
// button 2 shows page 1, so a change to either order must keep this mapping.
TEST_F(MainFormTest, CaptionPagesAndStatusPanels) {
  TfrmMainForm form(false);
  form.show();
  EXPECT_EQ(form.windowTitle(), U("Dovecote Bridge"));
  EXPECT_EQ(form.size(), QSize(828, 569));
  EXPECT_EQ(form.PageButton(0)->text(), U("传送"));
  EXPECT_EQ(form.PageButton(1)->text(), U("接收"));
  EXPECT_EQ(form.PageButton(2)->text(), U("共享"));
  auto* pages = form.findChild<QStackedWidget*>("PcMain");
  ASSERT_NE(pages, nullptr);
  form.PageButton(1)->click();
  EXPECT_EQ(pages->currentIndex(), 2);  // "接收" shows the receiving page
  form.PageButton(2)->click();
  EXPECT_EQ(pages->currentIndex(), 1);
  // The four status labels are found by the object names panel0 to panel3, each checked for its
  // starting text and its tooltip.
  const char* texts[] = {"0 B/s", "0 B/s", "局域网", "未连接"};
  const char* hints[] = {"Upload Speed", "Download Speed", "Network Connections",
                         "My Computer Status"};
  for (int i = 0; i < 4; ++i) {
    auto* panel = form.findChild<QLabel*>(QString("panel%1").arg(i));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->text(), U(texts[i]));
    EXPECT_EQ(panel->toolTip(), U(hints[i]));
  }
  // A panel changes by writing the shared view state; the form shows the new text once
  // NotifyMainViewChanged is called.
  MainView().StatusPanels[spMyStatus].Text = "已连接";
  NotifyMainViewChanged();
  EXPECT_EQ(form.findChild<QLabel*>("panel3")->text(), U("已连接"));
}

// Under an English locale every caption of the main window, its tool bars,
// menus and status bar is English, and every tool bar and page button has a
// picture (the project's own where the desktop has no icon theme).
TEST_F(MainFormTest, EnglishFaceLeavesNoChineseCaptionAndNoButtonWithoutPicture) {
  // LC_ALL is set before the translation is installed, and InstallFaceTranslation reports the
  // language it picked, here "en".
  setenv("LC_ALL", "en_US.UTF-8", 1);
  ASSERT_EQ(InstallFaceTranslation(*qApp), "en");
  {
    TfrmMainForm form(false);
    form.show();
    EXPECT_EQ(form.PageButton(0)->text(), U("Send"));
    EXPECT_EQ(form.findChild<QLabel*>("panel3")->text(), U("Not Connected"));
    // The view still holds the Chinese status text; the panel shows "Connecting..", so translation
    // happens when the text is displayed, not where it is stored.
    MainView().StatusPanels[spMyStatus].Text = "连接中..";
    NotifyMainViewChanged();
    EXPECT_EQ(form.findChild<QLabel*>("panel3")->text(), U("Connecting.."));
    // han is true when any character lies between U+4E00 and U+9FFF: "局域网" gives true and "Send"
    // gives false.
    auto han = [](const QString& s) {
      return std::any_of(s.begin(), s.end(),
                         [](QChar c) { return c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff; });
    };
    for (auto* a : form.findChildren<QAction*>()) {
      EXPECT_FALSE(han(a->text()) || han(a->toolTip()))
          << a->objectName().toStdString() << " " << a->text().toStdString();
      // Separators and actions without text are skipped, and only actions that sit on a tool bar
      // must have an icon; a menu-only action may have none.
      if (a->isSeparator() || a->text().isEmpty()) continue;
      for (QObject* w : a->associatedObjects()) {
        if (qobject_cast<QToolBar*>(w)) {
          EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
        }
      }
    }
    for (auto* b : form.findChildren<QAbstractButton*>())
      EXPECT_FALSE(han(b->text())) << b->text().toStdString();
    for (auto* l : form.findChildren<QLabel*>())
      EXPECT_FALSE(han(l->text())) << l->text().toStdString();
    for (auto* t : form.findChildren<QTreeWidget*>())
      for (int c = 0; c < t->columnCount(); ++c) EXPECT_FALSE(han(t->headerItem()->text(c)));
    // Both the three page buttons and the four panelIcon labels must carry a picture.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(form.PageButton(i)->icon().isNull());
    for (int i = 0; i < 4; ++i)
      EXPECT_FALSE(form.findChild<QLabel*>(QString("panelIcon%1").arg(i))->pixmap().isNull());
  }
  // The translation and locale are undone so that later tests see the Chinese captions again.
  RemoveFaceTranslation();
  unsetenv("LC_ALL");
}

// Closing only hides the window and sets IsHideForm; RestoreForm shows it again and clears the
// flag.
TEST_F(MainFormTest, ClosingHidesTheWindowInsteadOfEndingTheProgram) {
  TfrmMainForm form(false);
  form.show();
  form.close();
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(form.IsHideForm);
  form.RestoreForm();
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.IsHideForm);
}

// Passing true starts the form hidden: it is never shown, and IsHideForm is already set.
TEST_F(MainFormTest, StartedHiddenWithH) {
  TfrmMainForm form(true);
  EXPECT_TRUE(form.IsHideForm);
  EXPECT_FALSE(form.isVisible());
}

// Answers the modal exit question as a user would, checking what it asks.
void AnswerExitQuestion(bool yes, bool dontAskAgain, QString* question) {
  // The 50 ms timer fires inside the modal loop that ConfirmExit opens; the lambda copies the
  // question pointer, and a failed ASSERT returns only from the lambda, not from the test.
  QTimer::singleShot(50, [=] {
    auto* dialog = qobject_cast<TfrmExitConfirm*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    *question = dialog->windowTitle() + "|" + dialog->findChild<QLabel*>("lbQuestion")->text();
    dialog->findChild<QCheckBox*>("chkNotAsk")->setChecked(dontAskAgain);
    dialog->findChild<QPushButton*>(yes ? "btnYes" : "btnNo")->click();
  });
}

// ApplicationSettingInfo points at a local object here, and is set back to nullptr at the end so
// nothing later reads it after it is gone.
TEST_F(MainFormTest, ExitAsksAndNoKeepsRunning) {
  TApplicationSettingInfo settings;
  settings.IsShowDialogBeforeExist = true;
  ApplicationSettingInfo = &settings;
  TfrmMainForm form(false);
  TfrmExitConfirm confirm(&form);
  TQtShell shell(&form, &confirm);
  QString question;

  AnswerExitQuestion(false, false, &question);
  EXPECT_FALSE(shell.ConfirmExit());
  EXPECT_EQ(question, U("软件退出确认|你确定要退出吗？"));

  // Yes with "don't ask again" ticked writes chkShowAppExistDialog as false to the settings file,
  // while the setting held in memory stays true.
  AnswerExitQuestion(true, true, &question);
  EXPECT_TRUE(shell.ConfirmExit());
  TMyIniFile ini(MyIniFile::getIniFilePath());
  EXPECT_FALSE(ini.ReadBool("frmSetting", "chkShowAppExistDialog", true));
  EXPECT_TRUE(settings.IsShowDialogBeforeExist);  // the running program keeps asking

  // With the flag off, ConfirmExit returns true straight away; no answer is scheduled, so a dialog
  // would block the test.
  settings.IsShowDialogBeforeExist = false;
  EXPECT_TRUE(shell.ConfirmExit());  // no question at all
  ApplicationSettingInfo = nullptr;
}

TEST_F(MainFormTest, ANewerVersionIsOfferedWithItsDownloadButton) {
  TfrmMainForm form(false);
  AppUpgrade::TResult newer;
  newer.Outcome = AppUpgrade::TOutcome::Newer;
  newer.Info.Version = "16.5";
  newer.Info.Url = "https://dovecotebridge.example.org/download";
  QString text, buttons;
  // The box is modal: read it and close it from the event loop.
  QTimer::singleShot(0, [&] {
    // The box is looked up as a child of the form by the name "UpgradeBox"; the zero-delay timer
    // runs only once ShowUpgradeResult has entered its modal loop.
    auto* box = form.findChild<QMessageBox*>("UpgradeBox");
    ASSERT_NE(box, nullptr);
    text = box->text();
    for (auto* b : box->buttons()) buttons += b->text() + "|";
    box->reject();
  });
  form.ShowUpgradeResult(newer, "A newer version 16.5 is available");
  EXPECT_EQ(text, "A newer version 16.5 is available");
  EXPECT_TRUE(buttons.contains(QString::fromUtf8("下载"))) << buttons.toStdString();
}

// A form started hidden still has its tray menu of exactly two actions, and triggering the first
// one shows the window.
TEST_F(MainFormTest, TrayMenuOffersRestoreAndExit) {
  TfrmMainForm form(true);
  auto actions = form.TrayMenu()->actions();
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[0]->text(), U("打开主面板"));
  EXPECT_EQ(actions[1]->text(), U("退出软件"));
  EXPECT_EQ(form.TrayIcon()->toolTip(), U("Dovecote Bridge"));
  actions[0]->trigger();
  EXPECT_TRUE(form.isVisible());
}

// Each TIdle thread blocks in WaitForWake until its destructor calls StopAndWait, so the three
// live threads give the report at least three rows, whose ids must rise strictly from row to row.
TEST_F(MainFormTest, DebugReportListsThreadsSortedById) {
  class TIdle : public TDebugThread {
   public:
    TIdle() : TDebugThread("TIdle") {}
    ~TIdle() override { StopAndWait(); }
    void Execute() override { WaitForWake(); }
  };
  TIdle a, b, c;
  TfrmDebug report;
  report.Refresh();
  EXPECT_TRUE(report.Details()->toPlainText().startsWith("--TDebugLock.TrackDebug--"));
  QTreeWidget* list = report.List();
  ASSERT_GE(list->topLevelItemCount(), 3);
  for (int i = 1; i < list->topLevelItemCount(); ++i)
    EXPECT_LT(list->topLevelItem(i - 1)->text(0).toUInt(), list->topLevelItem(i)->text(0).toUInt());
  EXPECT_EQ(list->headerItem()->text(0), U("线程 ID"));
}

TEST_F(MainFormTest, SettingsWindowBindsToTheModel) {
  TfrmSetting window;
  // Hooks are cleared and the controls reset so that the window binds to a model holding only the
  // computer name and the LAN port set below.
  SettingsModel().SetHooks(nullptr);
  SettingsModel().Controls = TSettingsControls();
  SettingsModel().Controls.ComputerName = "desk";
  SettingsModel().Controls.LanPort = "8585";
  window.ShowSettings();
  EXPECT_EQ(window.windowTitle(), U("选项"));
  EXPECT_FALSE(window.ApplyButton()->isEnabled());
  auto* id = window.findChild<QLineEdit*>("edtCloudIDNum");
  ASSERT_NE(id, nullptr);
  EXPECT_FALSE(id->isEnabled());  // only while "在网络中使用安全ID" is ticked
  auto boxes = window.findChildren<QCheckBox*>();
  QCheckBox* useId = nullptr;
  for (auto* b : boxes)
    if (b->text() == U("在网络中使用安全ID")) useId = b;
  ASSERT_NE(useId, nullptr);
  useId->setChecked(true);
  EXPECT_TRUE(id->isEnabled());
  EXPECT_TRUE(window.ApplyButton()->isEnabled());  // any change enables "应用"

  // An empty ID fails validation: the warning, then the security page.
  QString warning;
  // An empty ID makes Apply fail: the warning box is read and accepted from the timer, and then
  // the security page, index 2, is the current one.
  QTimer::singleShot(50, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    warning = box->text();
    box->accept();
  });
  EXPECT_FALSE(window.Apply());
  EXPECT_EQ(warning, "Please input ID Number");
  EXPECT_EQ(window.Pages()->currentIndex(), 2);
  window.hide();
}

}  // namespace

// The offscreen platform is chosen only when QT_QPA_PLATFORM is unset, so a display can still be
// used by setting it.
int main(int argc, char** argv) {
  // Rendered offscreen unless told otherwise, so no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication has to exist before any test builds a widget.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
