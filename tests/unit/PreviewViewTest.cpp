// The preview window's and the download-to dialog's view logic.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ui/view/PreviewView.h"

namespace fs = std::filesystem;

// The ring holds five pages: Take hands out 0 to 4 in turn and then starts again at page 0, so
// whatever a page showed before is no longer found there.
TEST(PreviewViewTest, PictureRingReusesPagesAndDropsStaleResults) {
  TPreviewPageRing ring;
  std::vector<int> pages;
  for (int i = 0; i < 6; ++i) pages.push_back(ring.Take("p" + std::to_string(i)));
  // Five Takes fill pages 0 to 4. The sixth, for p5, wraps round to page 0 and puts p5 where p0
  // was.
  EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 3, 4, 0}));
  EXPECT_EQ(ring.Find("p0"), -1);  // its page now shows p5
  EXPECT_EQ(ring.Find("p3"), 3);   // shown again without a request
  // A result for p0 arriving late must not paint over p5.
  EXPECT_FALSE(ring.Holds(0, "p0"));
  EXPECT_TRUE(ring.Holds(0, "p5"));
  // A picture that could not be made is asked for again next time.
  ring.Forget(3);
  EXPECT_EQ(ring.Find("p3"), -1);
  // Clear sets ImagePos back to 0 and drops every picture it remembered, so p4, which was still on
  // its page, is no longer found.
  ring.Clear();
  EXPECT_EQ(ring.ImagePos(), 0);
  EXPECT_EQ(ring.Find("p4"), -1);
}

TEST(PreviewViewTest, FindNextIgnoresCaseAndWrapsOnce) {
  const std::string text = "Alpha beta ALPHA gamma";
  struct {
    std::string word;
    size_t from, at;
  } cases[] = {{"alpha", 0, 0},
               {"alpha", 1, 11},
               {"alpha", 12, 0},
               {"GAMMA", 0, 17},
               {"delta", 0, std::string::npos},
               {"", 0, std::string::npos},
               {"alpha", 99, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(PreviewView::FindNext(text, c.word, c.from), c.at) << c.word << " from " << c.from;
  std::vector<std::string> history;
  // Twelve words go into a history that keeps ten, newest first. Adding w5 again puts it at the
  // front, ahead of w11.
  for (int i = 0; i < 12; ++i) PreviewView::AddFindWord(history, "w" + std::to_string(i));
  PreviewView::AddFindWord(history, "w5");
  ASSERT_EQ(history.size(), 10u);
  EXPECT_EQ(history[0], "w5");
  EXPECT_EQ(history[1], "w11");
}

TEST(PreviewViewTest, PagesOfEachKind) {
  bool can = false;
  EXPECT_EQ(PreviewView::TextPage("words", can), "words");
  EXPECT_TRUE(can);
  // Leading "MZ" followed by NUL bytes counts as not text: the page gets the fixed message and can
  // is set to false.
  EXPECT_EQ(PreviewView::TextPage(std::string("MZ\0\0\0\0\0\0", 8), can),
            "Can not preview this file");
  EXPECT_FALSE(can);
  EXPECT_EQ(PreviewView::ExcelColumns(3),
            (std::vector<std::string>{"Column 1", "Column 2", "Column 3"}));
  // 520 across 5 columns gives 100, less than the plain 520 / 5 = 104.
  EXPECT_EQ(PreviewView::ExcelColumnWidth(520, 5), 100);
  // Only the first three program values get labels, and the fourth input is dropped. Empty values
  // keep their label with nothing after "=".
  EXPECT_EQ(PreviewView::ProgramLines({"1.0", "", "(c)", ""}),
            (std::vector<std::string>{"File version=1.0", "Description=", "Copyright=(c)"}));
  EXPECT_EQ(PreviewView::MusicLines({"T", "A", "", "1999"}),
            (std::vector<std::string>{"Title=T", "Artist=A", "Album Title=", "Year=1999"}));
  auto rows =
      PreviewView::ArchiveRows({{"a.txt", 1536, DateTimeUtil::Encode(2024, 1, 2, 3, 4, 5), false},
                                {"dir", 0, TDateTime(45000), true},
                                {"odd", 10, TDateTime(45000), true}});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Size, "1.5 KB");
  EXPECT_EQ(rows[0].Time, "2024-01-02 03:04:05");
  EXPECT_TRUE(rows[1].IsFolder);
  EXPECT_EQ(rows[1].Size, "");
  EXPECT_FALSE(rows[2].IsFolder);  // flagged, but it has a size
  // The title takes the name after the last backslash and adds a fixed suffix.
  EXPECT_EQ(PreviewView::Title("D:\\S\\photo.jpg"), "photo.jpg - 预览");
}

// A result with nothing to show (a wmf picture no decoder reads, an empty
// sheet, a gone file) says so instead of leaving its page blank.
TEST(PreviewViewTest, ANothingResultIsSaidNotLeftBlank) {
  // Builds a finished result of one kind with none of its data filled in.
  auto result = [](TPreviewKind kind) {
    TPreviewResult r;
    r.Kind = kind;
    r.Done = true;
    return r;
  };
  const std::string nothing = "这个文件没有可显示的预览";
  TPreviewResult picture = result(TPreviewKind::Picture);
  EXPECT_EQ(PreviewView::NothingShownText(picture), nothing);  // the owner made no picture
  picture.DataMade = true;
  picture.Data = "\xff\xd8jpeg";
  EXPECT_EQ(PreviewView::NothingShownText(picture), "");
  TPreviewResult sheet = result(TPreviewKind::Excel);
  // Columns alone are not enough; the sheet needs at least one row before it counts as something
  // to show.
  sheet.Sheet.ColCount = 2;
  EXPECT_EQ(PreviewView::NothingShownText(sheet), nothing);
  sheet.Sheet.Rows = {{"a", "b"}};
  EXPECT_EQ(PreviewView::NothingShownText(sheet), "");
  TPreviewResult music = result(TPreviewKind::Music);
  EXPECT_EQ(PreviewView::NothingShownText(music), nothing);
  // Any one filled field is enough, here Year for music and Description for a program.
  music.Music.Year = "1999";
  EXPECT_EQ(PreviewView::NothingShownText(music), "");
  TPreviewResult program = result(TPreviewKind::Program);
  EXPECT_EQ(PreviewView::NothingShownText(program), nothing);
  program.Exe.Description = "Setup";
  EXPECT_EQ(PreviewView::NothingShownText(program), "");
  // With no content, these three kinds also give the nothing message.
  for (auto kind : {TPreviewKind::Word, TPreviewKind::Archive, TPreviewKind::Text})
    EXPECT_EQ(PreviewView::NothingShownText(result(kind)), nothing);
  TPreviewResult gone = result(TPreviewKind::Word);
  // A status of "NotExit" gives the gone-file message instead of the general one.
  gone.Status = "NotExit";
  EXPECT_EQ(PreviewView::NothingShownText(gone), "这个文件已不存在");
}

class SelectRestoreViewTest : public TStateFileTest {};

TEST_F(SelectRestoreViewTest, ChoiceIsStoredAndTheNameMadeUnique) {
  // Load gives Download while nothing is saved. Save keeps the choice in the state file the
  // fixture sets up.
  EXPECT_EQ(SelectRestoreView::Load(), TDownThen::Download);
  SelectRestoreView::Save(TDownThen::Explorer);
  EXPECT_EQ(SelectRestoreView::Load(), TDownThen::Explorer);
  struct {
    TDownThen then;
    const char* caption;
    const char* type;
  } cases[] = {{TDownThen::Download, "Download", ""},
               {TDownThen::Run, "Run", "Run"},
               {TDownThen::Explorer, "Explorer", "Explorer"}};
  for (const auto& c : cases) {
    EXPECT_STREQ(SelectRestoreView::Caption(c.then), c.caption);
    // Download is the only choice with an empty completed type.
    EXPECT_EQ(SelectRestoreView::CompletedType(c.then), c.type);
  }
  fs::path save = dir_ / "save";
  TestFiles::WriteAll(save / "report.doc", "x");
  // The name is the last segment of a backslash path or a slash path. report.doc already exists in
  // the folder, so "(1)" goes before the extension. new.txt is free and stays as it is.
  EXPECT_EQ(SelectRestoreView::DefaultName(save.string(), "D:\\S\\report.doc", true),
            "report(1).doc");
  EXPECT_EQ(SelectRestoreView::DefaultName(save.string(), "/pub/new.txt", true), "new.txt");
  EXPECT_EQ(SelectRestoreView::SavePath(save.string(), "a.txt"), (save / "a.txt").string());
  // A name that is "..", or that starts by climbing with "../", gives an empty path rather than
  // one outside the folder.
  EXPECT_EQ(SelectRestoreView::SavePath(save.string(), "../a.txt"), "");
  EXPECT_EQ(SelectRestoreView::SavePath(save.string(), ".."), "");
}
