// The uninstall survey window offscreen: "卸载" follows the rule half a
// second after the last key or click, an invalid e-mail is refused, the
// entries are cut, and the markers tell the uninstaller what happened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "core/MessageBox.h"
#include "ui/QtText.h"
#include "ui/UninstallForm.h"

namespace fs = std::filesystem;
using QtText::Q;

namespace {
class TBoxes : public TMessageBoxes {
 public:
  void Show(const std::string& title, const std::string& text) override {
    shown.push_back(title + ": " + text);
  }
  bool Confirm(const std::string&) override { return false; }
  std::vector<std::string> shown;
};

void Settle() {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 700) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

class UninstallFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("gui-survey-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    SetMessageBoxes(&boxes_);
  }
  void TearDown() override {
    SetMessageBoxes(nullptr);
    fs::remove_all(dir_);
  }
  fs::path dir_;
  TBoxes boxes_;
};

TEST_F(UninstallFormTest, TheButtonFollowsTheRuleAndTheEntriesAreCut) {
  TfrmUnstall w(dir_.string());
  w.show();
  EXPECT_FALSE(w.UninstallButton()->isEnabled());
  w.ReasonList()->item(1)->setCheckState(Qt::Checked);
  QTest::keyClicks(w.SuggestionBox(), "Please add");
  QTest::keyClick(w.SuggestionBox(), Qt::Key_Return);
  QTest::keyClicks(w.SuggestionBox(), "more");
  QTest::keyClicks(w.EmailBox(), "not-an-address");
  Settle();
  EXPECT_TRUE(w.UninstallButton()->isEnabled());
  // The sixth reason shows its box; its text is the reason.
  EXPECT_TRUE(w.OtherBox()->isHidden());
  w.ReasonList()->item(5)->setCheckState(Qt::Checked);
  EXPECT_FALSE(w.OtherBox()->isHidden());
  w.OtherBox()->setText(Q(std::string(120, 'o')));
  EXPECT_EQ(w.Reasons(), "1|" + std::string(120, 'o'));

  w.UninstallButton()->click();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0], "Warning: Email address is invalid");
  EXPECT_TRUE(w.isVisible());
  w.EmailBox()->setText("user@mail.example");
  UninstallSurvey::MakeMarker(dir_.string(), UninstallSurvey::kCancel);  // from an earlier try
  w.UninstallButton()->click();
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_FALSE(fs::exists(dir_ / UninstallSurvey::kCancel));
  EXPECT_EQ(w.Reasons(), "1|" + std::string(90, 'o'));
  EXPECT_EQ(UninstallSurvey::Fields("ID", w.Reasons(), w.Suggestion(), w.Email())[2].second,
            "Please add|more");
}

TEST_F(UninstallFormTest, CancelLeavesItsMarker) {
  TfrmUnstall w(dir_.string());
  w.show();
  w.CancelButton()->click();
  EXPECT_EQ(w.result(), QDialog::Rejected);
  EXPECT_TRUE(fs::exists(dir_ / UninstallSurvey::kCancel));
}
}  // namespace
