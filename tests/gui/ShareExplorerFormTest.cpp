// The download explorer and the download-to dialog driven offscreen over a
// folder of this computer: rows listed in order and on expansion, ticks
// with their mixed parents, a search result, OK with unique names and the
// completion action on the first item only; the dialog's name and choice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "sharedown/ShareDownControl.h"
#include "sharedown/ShareDownInfo.h"
#include "sharedown/ShareDownJobs.h"
#include "sharedown/ShareExplorer.h"
#include "ui/PreviewForm.h"
#include "ui/QtText.h"
#include "ui/SelectRestoreForm.h"
#include "ui/ShareExplorerForm.h"

namespace fs = std::filesystem;
using QtText::Q;
using QtText::S;

namespace {
void Touch(const fs::path& p, const std::string& text = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// Runs the event loop until done() or the time is up.
template <class Fn>
bool WaitFor(Fn done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

QStringList Children(QTreeWidgetItem* item) {
  QStringList names;
  for (int i = 0; i < item->childCount(); ++i) names << item->child(i)->text(0);
  return names;
}

QTreeWidgetItem* Child(QTreeWidgetItem* item, const char* name) {
  for (int i = 0; i < item->childCount(); ++i)
    if (item->child(i)->text(0) == name) return item->child(i);
  return nullptr;
}

class ShareExplorerFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("gui-explorer-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data" / "Dovecotebridge");
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    CreateShareDownInfo();
    CreateShareDownHandlers();
    RegisterShareExplorerRunners();
    pub_ = dir_ / "pub";
    Touch(pub_ / "b.txt");
    Touch(pub_ / "A.txt");
    Touch(pub_ / "docs" / "x.txt");
    Touch(pub_ / "docs" / "y.txt");
    fs::create_directories(pub_ / "zz");
    save_ = dir_ / "save";
    Touch(save_ / "b.txt");  // taken: the download gets another name
  }
  void TearDown() override {
    MyShareDownHandler().StopRun();
    FreeShareDownHandlers();
    FreeShareDownInfo();
    ShareDownView::Clear();
    fs::remove_all(dir_);
  }
  fs::path dir_, pub_, save_;
};

TEST_F(ShareExplorerFormTest, ExpandTickSearchAndOk) {
  TfrmRestoreExplorer w;
  w.Prepare(pub_.string(), kLocalOwner, true, false);
  w.show();
  QTreeWidgetItem* top = w.ExplorerTree()->topLevelItem(0);
  ASSERT_NE(top, nullptr);
  ASSERT_TRUE(WaitFor([&] { return top->childCount() == 4; }));
  EXPECT_EQ(Children(top), (QStringList{"docs", "zz", "A.txt", "b.txt"}));
  EXPECT_FALSE(w.OkButton()->isEnabled());

  // Expanding a folder lists it; ticking one file leaves its folder mixed.
  QTreeWidgetItem* docs = Child(top, "docs");
  docs->setExpanded(true);
  ASSERT_TRUE(WaitFor([&] { return docs->childCount() == 2; }));
  Child(docs, "x.txt")->setCheckState(0, Qt::Checked);
  EXPECT_EQ(docs->checkState(0), Qt::PartiallyChecked);
  EXPECT_EQ(top->checkState(0), Qt::PartiallyChecked);
  EXPECT_TRUE(w.OkButton()->isEnabled());
  Child(top, "b.txt")->setCheckState(0, Qt::Checked);
  // A ticked folder never opened is one folder item.
  Child(top, "zz")->setCheckState(0, Qt::Checked);

  // A search result shows at the top of the search page and can be ticked.
  TExplorerResultParams hit{(pub_ / "docs" / "y.txt").string(), true, 1, TDateTime(45000)};
  w.Model().Search().AddTopOrdered(hit);
  w.Pump();
  ASSERT_EQ(w.SearchTree()->topLevelItemCount(), 1);
  w.SearchTree()->topLevelItem(0)->setCheckState(0, Qt::Checked);

  w.SaveFolder()->setCurrentText(Q(save_.string()));
  w.OpenWhenDone()->setChecked(true);
  w.OkButton()->click();
  auto items = ShareDownInfoReadUtil::ReadAll();
  ASSERT_EQ(items.size(), 4u);
  std::map<std::string, std::pair<std::string, std::string>> got;  // path -> save, action
  for (const auto& i : items)
    got[i->SharePath] = {i->SavePath,
                         ShareDownInfoReadUtil::ReadCompletedType(i->SharePath, kLocalOwner)};
  EXPECT_EQ(got[(pub_ / "docs" / "x.txt").string()],
            std::make_pair((save_ / "x.txt").string(), std::string("Explorer")));
  EXPECT_EQ(got[(pub_ / "b.txt").string()].first, (save_ / "b(1).txt").string());
  EXPECT_EQ(got[(pub_ / "b.txt").string()].second, "");
  EXPECT_EQ(got[(pub_ / "zz").string()].first, (save_ / "zz").string());
  EXPECT_EQ(got[(pub_ / "docs" / "y.txt").string()].second, "");
}

TEST_F(ShareExplorerFormTest, ThePreviewsDownloadOfAnOwnShareIsALocalItem) {
  TfrmPreView preview;
  preview.SetSaveFolder([this] { return save_.string(); });
  std::string file = (pub_ / "A.txt").string();
  preview.Prepare(file, kLocalOwner);
  preview.findChild<QPushButton*>("btnDownload")->click();
  ASSERT_TRUE(ShareDownInfoReadUtil::ReadIsExist(file, kLocalOwner));
  EXPECT_TRUE(ShareDownInfoReadUtil::ReadIsLocal(file, kLocalOwner));
  EXPECT_EQ(ShareDownInfoReadUtil::ReadSavePath(file, kLocalOwner), (save_ / "A.txt").string());
  preview.close();
}

TEST_F(ShareExplorerFormTest, DownloadToDialogNamesAndChoices) {
  ShareSavePathHistory::AddItem(save_.string());
  TfrmSelectRestore d;
  d.Prepare("D:\\Share\\b.txt", "PC1", "Office", true);
  EXPECT_EQ(d.SaveFolder()->currentText(), Q(save_.string()));
  EXPECT_EQ(d.FileName()->text(), "b(1).txt");
  EXPECT_EQ(d.SavePath(), (save_ / "b(1).txt").string());
  d.SetThen(TDownThen::Run);
  EXPECT_EQ(d.findChild<QToolButton*>("btnDownType")->text(), "Run");
  d.FileName()->setText("../b.txt");
  EXPECT_EQ(d.SavePath(), "");
}
}  // namespace
