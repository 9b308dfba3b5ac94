// File previews: the rules both ends share (kinds, fit, text length, reply
// texts), the owner's makers over files made here (and hostile ones), and
// each kind's request and reply over a real connection.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vips/vips.h>

#include <chrono>
#include <filesystem>
#include <future>

#include "PreviewFixtures.h"
#include "TestSupport.h"
#include "core/DateTime.h"
#include "platform/Socket.h"
#include "preview/PreviewFormat.h"
#include "preview/PreviewMakers.h"
#include "share/SharePreview.h"
#include "sharedown/SharePreviewJob.h"

namespace fs = std::filesystem;
namespace fx = PreviewFixtures;

// The xls maker runs the reader program built beside the program.
static const bool kHelperDirSet = [] {
  // Runs once during static initialisation, before any test, and stores its result so the lambda
  // is not dropped; the final 0 keeps a DB_HELPER_DIR already set in the environment instead of
  // replacing it.
  return ::setenv("DB_HELPER_DIR", DB_BUILT_HELPER_DIR, 0) == 0;
}();

namespace {
using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a wall-clock change during a test cannot make the time limits below
// pass or fail.
double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// The size of a picture the makers produced, read back with libvips.
std::pair<int, int> PictureSize(const std::string& bytes) {
  // Decodes the whole buffer with no load options; on bytes libvips cannot read it returns null,
  // which becomes {0, 0} so a size check fails instead of crashing.
  VipsImage* image = vips_image_new_from_buffer(bytes.data(), bytes.size(), "", nullptr);
  if (!image) return {0, 0};
  std::pair<int, int> size{vips_image_get_width(image), vips_image_get_height(image)};
  // Drops the one reference taken above; the width and height were already copied out.
  g_object_unref(image);
  return size;
}
}  // namespace

// ---- the shared rules
TEST(PreviewFormatTest, FitRule) {
  // Each case is a source of sw x sh fitted into dw x dh, with keep asking for a margin. For
  // example, 1 x 5000 into 400 x 300 scales to a width under one pixel, is held at 1, and is
  // centred at (400 - 1) / 2 = 199 by integer division; 200 x 100 into 400 x 400 stays its size at
  // ((400 - 200) / 2, (400 - 100) / 2) = (100, 150).
  struct {
    int sw, sh, dw, dh;
    bool keep;
    TOutputParams want;
  } cases[] = {
      {4000, 1000, 400, 400, false, {0, 150, 400, 100}},
      {4000, 1000, 400, 400, true, {10, 150, 380, 100}},
      {1000, 4000, 400, 400, false, {150, 0, 100, 400}},
      {1000, 4000, 400, 400, true, {150, 10, 100, 380}},
      {200, 100, 400, 400, false, {100, 150, 200, 100}},  // smaller: centred, not enlarged
      {400, 400, 400, 400, false, {0, 0, 400, 400}},      // equal sizes
      {400, 400, 400, 400, true, {10, 10, 380, 380}},
      {1, 5000, 400, 300, false, {199, 0, 1, 300}},  // 1 x N keeps at least one column
      {5000, 1, 400, 300, false, {0, 149, 400, 1}},  // N x 1 keeps at least one row
      {0, 100, 400, 300, false, {0, 0, 0, 0}},       // no picture: nothing to draw
      {100, 100, 0, 300, false, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " into " +
                 std::to_string(c.dw) + "x" + std::to_string(c.dh) + (c.keep ? " +margin" : ""));
    // The braces build the rule's input in the order sw, sh, dw, dh, keep; ShowHeigh is the result
    // field's own spelling.
    TOutputParams got = MyPictureUtil::FindPreviewPoint({c.sw, c.sh, c.dw, c.dh, c.keep});
    EXPECT_EQ(got.ShowX, c.want.ShowX);
    EXPECT_EQ(got.ShowY, c.want.ShowY);
    EXPECT_EQ(got.ShowWidth, c.want.ShowWidth);
    EXPECT_EQ(got.ShowHeigh, c.want.ShowHeigh);
  }
}

// The cases show the extension is matched without regard to case, only after the last separator
// (either slash counts), and only its final suffix, so "tar.gz" and a dotted folder both fall to
// Text.
TEST(PreviewFormatTest, KindByExtension) {
  struct {
    const char* path;
    TPreviewKind kind;
    const char* code;
  } cases[] = {
      {"C:\\Photos\\PHOTO.JPG", TPreviewKind::Picture, "23"},
      {"/s/a.Tiff", TPreviewKind::Picture, "23"},
      {"/s/report.docx", TPreviewKind::Word, "24"},
      {"/s/old.DOC", TPreviewKind::Word, "24"},
      {"/s/sheet.xls", TPreviewKind::Excel, "25"},
      {"/s/a.rar", TPreviewKind::Archive, "26"},
      {"/s/setup.exe", TPreviewKind::Program, "28"},
      {"/s/song.mp3", TPreviewKind::Music, "29"},
      {"/s/README", TPreviewKind::Text, "27"},            // no extension
      {"/s/photos.jpg/notes", TPreviewKind::Text, "27"},  // a dotted folder
      {"D:\\share.zip\\inside\\log", TPreviewKind::Text, "27"},
      {"/s/archive.tar.gz", TPreviewKind::Text, "27"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PreviewKind::Of(c.path), c.kind);
    EXPECT_STREQ(PreviewKind::Code(PreviewKind::Of(c.path)), c.code);
  }
}

// SendLength keeps files up to 524288 bytes whole, cuts files from there up to 1048576 bytes to
// 524288, and sends 1024 bytes of anything larger: 600000 gives 524288, 1048577 gives 1024.
// LooksLikeText accepts bytes that are not UTF-8 but rejects the program header with zero bytes;
// empty counts as text.
TEST(PreviewFormatTest, TextRule) {
  struct {
    int64_t size, sent;
  } cases[] = {
      {3000000, 1024}, {1048577, 1024}, {1048576, 524288}, {600000, 524288}, {524288, 524288},
      {100, 100},      {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(PreviewText::SendLength(c.size), c.sent) << c.size;
  EXPECT_TRUE(PreviewText::LooksLikeText("plain words\r\nand more"));
  EXPECT_TRUE(PreviewText::LooksLikeText("\xff\xfe not UTF-8 but no zero"));
  EXPECT_FALSE(PreviewText::LooksLikeText(std::string("MZ\x90\0\x03\0\0\0\x04\0\0\0", 12)));
  EXPECT_TRUE(PreviewText::LooksLikeText(""));
}

// Builds 50 rows of 8 cells with column 3 empty; Parse gets back only 5 columns and 30 rows, so
// Build writes just that corner.
TEST(PreviewFormatTest, ExcelTextBothWays) {
  ExcelReply::TRows rows;
  for (int r = 0; r < 50; ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < 8; ++c)
      row.push_back(c == 3 ? "" : "r" + std::to_string(r) + "c" + std::to_string(c));
    rows.push_back(row);
  }
  std::string text = ExcelReply::Build(rows);
  // rfind from position 0 is a starts-with check: the column count, then each cell followed by
  // <Excel_Col>, the empty one written as <Excel_Empty>, and <Excel_Row> between rows.
  EXPECT_EQ(text.rfind("5<Excel_Row>r0c0<Excel_Col>r0c1<Excel_Col>r0c2<Excel_Col><Excel_Empty>"
                       "<Excel_Col>r0c4<Excel_Col><Excel_Row>",
                       0),
            0u);
  auto sheet = ExcelReply::Parse(text);
  ASSERT_EQ(sheet.ColCount, 5);
  ASSERT_EQ(sheet.Rows.size(), 30u);
  EXPECT_EQ(sheet.Rows[29][4], "r29c4");
  // The <Excel_Empty> mark comes back as an empty string, not as the mark.
  EXPECT_EQ(sheet.Rows[0][3], "");

  // What a peer may send instead.
  struct {
    const char* name;
    std::string text;
    int cols;
    size_t rows;
  } hostile[] = {
      {"empty", "", 0, 0},
      {"no count", "<Excel_Row>a<Excel_Col>", 0, 0},
      {"a count of letters", "x<Excel_Row>a<Excel_Col>", 0, 0},
      {"a huge count", "99999999<Excel_Row>a<Excel_Col>", 0, 0},
      {"more cells than columns", "2<Excel_Row>a<Excel_Col>b<Excel_Col>c<Excel_Col>", 2, 1},
      {"fewer cells than columns", "3<Excel_Row>a<Excel_Col>", 3, 1},
  };
  // A missing, non-numeric or oversized count gives no sheet at all; otherwise every row is padded
  // or trimmed to exactly ColCount cells, as the check below requires of each row.
  for (const auto& h : hostile) {
    SCOPED_TRACE(h.name);
    auto s = ExcelReply::Parse(h.text);
    EXPECT_EQ(s.ColCount, h.cols);
    EXPECT_EQ(s.Rows.size(), h.rows);
    for (const auto& row : s.Rows) EXPECT_EQ(row.size(), size_t(h.cols));
  }
}

// Each entry is written as name, size, time and a flag separated by <FileInfo>, with <FileList>
// between entries; the text ending in "<FileInfo>-1" (10 + 2 = 12 characters) shows the last
// entry, the folder, is flagged -1.
TEST(PreviewFormatTest, ArchiveAndFieldTexts) {
  TDateTime t = DateTimeUtil::Encode(2024, 5, 6, 7, 8, 9);
  std::vector<TPreviewArchiveEntry> entries{{"a.txt", 12, t, false}, {"dir", 0, t, true}};
  std::string text = ArchiveReply::Build(entries);
  EXPECT_NE(text.find("a.txt<FileInfo>12<FileInfo>"), std::string::npos);
  EXPECT_NE(text.find("<FileList>dir<FileInfo>0<FileInfo>"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 12), "<FileInfo>-1");
  auto back = ArchiveReply::Parse(text);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].Name, "a.txt");
  EXPECT_EQ(back[0].Size, 12);
  // The time goes through text, so it is compared with a tolerance rather than exactly.
  EXPECT_NEAR(back[0].Time.Value, t.Value, 1e-5);
  EXPECT_FALSE(ArchiveReply::ShowsAsFolder(back[0]));
  EXPECT_TRUE(ArchiveReply::ShowsAsFolder(back[1]));
  // A flagged entry with a size shows as a file; entries of another shape are skipped.
  auto odd = ArchiveReply::Parse(
      "x<FileInfo>5<FileInfo>45000<FileInfo>-1<FileList>bad<FileInfo>1<FileList>"
      "neg<FileInfo>-9<FileInfo>45000<FileInfo>0");
  // Of the three odd entries, the first is flagged but sized 5 and shows as a file, the one with
  // only two fields is skipped, and the negative size -9 reads back as 0.
  ASSERT_EQ(odd.size(), 2u);
  EXPECT_FALSE(ArchiveReply::ShowsAsFolder(odd[0]));
  EXPECT_EQ(odd[1].Size, 0);

  // FieldsReply joins the values with <FileInfo>, writes the kind's mark for each empty value, and
  // strips the tag out of a value that contains it, so "a<FileInfo>b" is sent as "ab".
  struct {
    std::vector<std::string> values;
    const char* mark;
    std::string text;
  } fields[] = {
      {{"1.2.3", "", "(c) Us"},
       PreviewMarks::kExeEmpty,
       "1.2.3<FileInfo><Exe_Empty><FileInfo>(c) Us"},
      {{"", "", "", ""},
       PreviewMarks::kMusicEmpty,
       "<Music_Empty><FileInfo><Music_Empty><FileInfo><Music_Empty><FileInfo><Music_Empty>"},
      {{"a<FileInfo>b", "x", "y"}, PreviewMarks::kExeEmpty, "ab<FileInfo>x<FileInfo>y"},
  };
  for (const auto& f : fields) {
    EXPECT_EQ(FieldsReply::Build(f.values, f.mark), f.text);
    auto parsed = FieldsReply::Parse(f.text, f.values.size(), f.mark);
    ASSERT_EQ(parsed.size(), f.values.size());
    // Only the first value is checked after the round trip: it comes back as given, or as "ab" for
    // the value that held the tag.
    EXPECT_EQ(parsed[0], f.values[0].find('<') == std::string::npos ? f.values[0] : "ab");
  }
  // A text with fewer fields than asked for parses to the asked count of empty strings, not to a
  // partial list.
  EXPECT_EQ(FieldsReply::Parse("only<FileInfo>two", 3, PreviewMarks::kExeEmpty),
            std::vector<std::string>(3));
}

// ---- the owner's makers
TEST(PreviewMakerTest, PicturesOfEachFormat) {
  struct {
    const char* name;
    std::string bytes;
  } pictures[] = {{"jpeg", fx::Jpeg(640, 480)},
                  {"png", fx::Png(640, 480)},
                  {"gif", fx::Gif(640, 480)},
                  {"tiff", fx::Tiff(640, 480)},
                  {"bmp", fx::Bmp(640, 480)}};
  for (auto& p : pictures) {
    SCOPED_TRACE(p.name);
    // Each source wraps bytes in memory; the file-backed form is used further down where a reader
    // needs a file.
    TPreviewSource src(p.bytes);
    std::string jpeg;
    // A long budget: under ThreadSanitizer a decode is many times slower.
    ASSERT_TRUE(
        PreviewMaker::Picture(src, 200, 200, TPreviewBudget(std::chrono::seconds(120)), jpeg));
    // Every result must start with the JPEG start-of-image marker, whatever the input format.
    EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");
    // 640 x 480 into 200 x 200 scales by 200 / 640, giving 200 x (480 * 200 / 640) = 200 x 150.
    EXPECT_EQ(PictureSize(jpeg), std::make_pair(200, 150));  // fitted, no margin
  }
}

TEST(PreviewMakerTest, HostilePicturesFailQuickly) {
  struct {
    const char* name;
    std::string bytes;
    int w, h;
  } cases[] = {
      {"declares 100,000 x 100,000", fx::PngHeaderOnly(100000, 100000), 400, 400},
      {"declares 20,000 x 20,000", fx::PngHeaderOnly(20000, 20000), 400, 400},
      {"a GIF of 29 bytes declaring 10,000 x 9,999", fx::GifHeaderOnly(10000, 9999), 400, 400},
      {"cut inside its header", fx::Png(640, 480).substr(0, 30), 400, 400},
      {"a metafile", std::string("\xD7\xCD\xC6\x9A\0\0", 6) + std::string(100, 'x'), 400, 400},
      {"text named .jpg", "hello, not a picture", 400, 400},
      {"no area", fx::Png(64, 64), 0, 400},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPreviewSource src(c.bytes);
    std::string jpeg;
    auto start = Clock::now();
    // Each hostile case must fail, leave the output string empty, and do so in well under the time
    // limit, whether the cause is a huge declared size, a cut header, an unknown format or a
    // zero-width target.
    EXPECT_FALSE(PreviewMaker::Picture(src, c.w, c.h, TPreviewBudget(), jpeg));
    EXPECT_TRUE(jpeg.empty());
    EXPECT_LT(SecondsSince(start), 5.0);
  }
  // A picture cut short previews what arrived, in time.
  auto cut = fx::Png(640, 480).substr(0, 400);
  TPreviewSource cutSrc(cut);
  std::string partial;
  auto start = Clock::now();
  // Whether a cut picture succeeds is not checked here, only that it returns in time.
  PreviewMaker::Picture(cutSrc, 400, 400, TPreviewBudget(), partial);
  EXPECT_LT(SecondsSince(start), 5.0);
  // A requested area past any screen is held to the largest side.
  auto big = fx::Png(5000, 100);
  TPreviewSource src(big);
  std::string jpeg;
  // Asking for 100000 x 100000 from a 5000 x 100 picture succeeds, with the wide side held to
  // kMaxPreviewSide.
  ASSERT_TRUE(PreviewMaker::Picture(src, 100000, 100000, TPreviewBudget(), jpeg));
  EXPECT_EQ(PictureSize(jpeg).first, PreviewMaker::kMaxPreviewSide);
}

// A picture's declared size is held against what its loader would allocate:
// a few bytes of GIF claiming 10,000 x 9,999 once cost 514 MB. This process
// runs only this test, so its peak memory is this test's.
TEST(PreviewMakerTest, ADeclaredFrameIsRefusedBeforeTheLoaderAllocatesIt) {
  struct {
    const char* name;
    std::string head;
    int64_t most;
  } kinds[] = {
      {"jpeg", fx::Jpeg(8, 8), PreviewMaker::kMaxPixels},
      {"png", fx::PngHeaderOnly(10, 10), PreviewMaker::kMaxPixels},
      {"gif", fx::GifHeaderOnly(10, 10), PreviewMaker::kPictureBytes / 8},
      {"tiff", fx::Tiff(8, 8), PreviewMaker::kPictureBytes / 8},
      {"bmp", fx::Bmp(8, 8), PreviewMaker::kPictureBytes / 12},
  };
  // MaxPicturePixels reads only the first 32 bytes and gives a per-format pixel cap: JPEG and
  // plain PNG get kMaxPixels, GIF and TIFF kPictureBytes / 8, BMP kPictureBytes / 12.
  for (const auto& k : kinds)
    EXPECT_EQ(PreviewMaker::MaxPicturePixels(k.head.substr(0, 32)), k.most) << k.name;
  std::string interlaced = fx::PngHeaderOnly(10, 10);
  // Byte 28 of a PNG is the IHDR interlace method; setting it to 1 (Adam7) moves the cap to
  // kPictureBytes / 8.
  interlaced[28] = 1;
  EXPECT_EQ(PreviewMaker::MaxPicturePixels(interlaced), PreviewMaker::kPictureBytes / 8);

  rusage before{};
  // ru_maxrss is the process's peak resident size, in kilobytes on Linux, so the difference below
  // is how far this part raised the peak.
  getrusage(RUSAGE_SELF, &before);
  // Both the roughly 100-million-pixel and the 16-million-pixel GIF must be refused, and together
  // raise the peak by less than 48 * 1024 KiB, i.e. 48 MiB.
  for (auto [w, h] : {std::pair<uint16_t, uint16_t>{10000, 9999}, {4000, 4000}}) {
    auto gif = fx::GifHeaderOnly(w, h);
    TPreviewSource src(gif);
    std::string jpeg;
    EXPECT_FALSE(PreviewMaker::Picture(src, 400, 400, TPreviewBudget(), jpeg)) << w;
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 48 * 1024) << "KiB more at the peak";
}

// Only the paragraphs before the page break come back, with inner spaces kept; a compound-file
// .doc signature followed by junk and a docx that is not a zip both give an empty list.
TEST(PreviewMakerTest, WordFirstPage) {
  struct {
    const char* name;
    std::string bytes;
    const char* ext;
    std::vector<std::string> want;
  } cases[] = {
      {"two pages",
       fx::Docx({"first", "second  with  blanks"}, {"page two"}),
       "docx",
       {"first", "second  with  blanks"}},
      {"one page", fx::Docx({"only", "page"}, {}), "docx", {"only", "page"}},
      {"a binary doc", std::string("\xD0\xCF\x11\xE0", 4) + std::string(2000, 'x'), "doc", {}},
      {"not a zip", "plain text", "docx", {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPreviewSource src(c.bytes);
    EXPECT_EQ(PreviewMaker::WordParagraphs(src, c.ext, TPreviewBudget()), c.want);
  }
}

TEST(PreviewMakerTest, DocxBombIsRefusedBeforeUnpacking) {
  // 64u << 20 is 67,108,864 unpacked bytes, which must pack into under 1 MiB for the test to mean
  // anything.
  std::string bomb = fx::DocxBomb(64u << 20);  // 64 MiB of XML in about 64 KiB
  ASSERT_LT(bomb.size(), 1u << 20);
  TPreviewSource src(bomb);
  auto start = Clock::now();
  EXPECT_TRUE(PreviewMaker::WordParagraphs(src, "docx", TPreviewBudget()).empty());
  EXPECT_LT(SecondsSince(start), 2.0);
}

TEST(PreviewMakerTest, ExcelFirstSheetCorner) {
  // The process id in the folder name keeps parallel runs apart; the xls is written first so it
  // can be read back as bytes for the case table.
  fs::path dir = fs::temp_directory_path() / ("xls-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  TestFiles::WriteAll(dir / "sheet.xls", fx::Xls(8, 50));
  struct {
    const char* ext;
    std::string bytes;
  } cases[] = {{"xlsx", fx::Xlsx(8, 50)}, {"xls", TestFiles::ReadAll(dir / "sheet.xls")}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.ext);
    platform::TFile file;  // the xls reader takes a file, not bytes
    TestFiles::WriteAll(dir / (std::string("f.") + c.ext), c.bytes);
    ASSERT_TRUE(
        file.Open((dir / (std::string("f.") + c.ext)).string(), platform::TFile::TMode::Read));
    TPreviewSource src(file);
    // The 8 x 50 sheet comes back cut to 30 rows of 5 cells, with numbers in the second column
    // read as text such as "100".
    auto rows = PreviewMaker::ExcelRows(src, c.ext, TPreviewBudget());
    ASSERT_EQ(rows.size(), 30u);
    for (const auto& row : rows) ASSERT_EQ(row.size(), 5u);
    EXPECT_EQ(rows[0][0], "R1C1");
    EXPECT_EQ(rows[0][1], "100");
    EXPECT_EQ(rows[29][4], "R30C5");
    std::string text = ExcelReply::Build(rows);
    // The reply text begins with the column count, here "5" followed by a tag.
    EXPECT_EQ(text.substr(0, 2), "5<");
  }
  fs::remove_all(dir);
}

TEST(PreviewMakerTest, AnXlsThatBreaksItsReaderGivesAnEmptySheet) {
  // Found by fuzzing: the xls reader writes outside a buffer on this file.
  // It reads in a child process, so only the child fails.
  platform::TFile file;
  ASSERT_TRUE(file.Open(DB_SOURCE_DIR "/tests/fuzz/regressions/xls-freexl-iconv.xls",
                        platform::TFile::TMode::Read));
  TPreviewSource src(file);
  auto start = Clock::now();
  // The maker must answer with an empty sheet within the limit instead of taking the test process
  // down.
  EXPECT_TRUE(PreviewMaker::ExcelRows(src, "xls", TPreviewBudget()).empty());
  EXPECT_LT(SecondsSince(start), 12.0);
  // And the next file is read as usual.
  fs::path good = fs::temp_directory_path() / ("good-" + std::to_string(::getpid()) + ".xls");
  TestFiles::WriteAll(good, fx::Xls(2, 2));
  platform::TFile goodFile;
  ASSERT_TRUE(goodFile.Open(good.string(), platform::TFile::TMode::Read));
  TPreviewSource goodSrc(goodFile);
  // A good 2 x 2 sheet read right after still gives its 2 rows, so the failure left nothing
  // behind.
  EXPECT_EQ(PreviewMaker::ExcelRows(goodSrc, "xls", TPreviewBudget()).size(), 2u);
  fs::remove(good);
}

TEST(PreviewMakerTest, ArchiveTopLevel) {
  // Names beyond ASCII list as they are, whatever the process's locale.
  std::vector<std::pair<std::string, std::string>> entries{{"a.txt", "hello"},
                                                           {"dir/", ""},
                                                           {"dir/b.txt", "inside"},
                                                           {"\xe4\xb8\xad\xe6\x96\x87.txt", "zh"},
                                                           {"caf\xc3\xa9.txt", "fr"}};
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"zip", fx::Zip(entries)},
               {"zip stored", fx::Zip(entries, false)},
               {"rar", fx::Rar(entries)}};
  // Zip compressed, zip stored and RAR must give the same listing: top level only, so "dir/b.txt"
  // is left out, "dir/" shown as the folder "dir", the order kept, sizes as unpacked bytes
  // ("hello" is 5), and names beyond ASCII byte for byte.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPreviewSource src(c.bytes);
    std::vector<TPreviewArchiveEntry> got;
    ASSERT_TRUE(PreviewMaker::ArchiveEntries(src, TPreviewBudget(), got));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].Name, "a.txt");
    EXPECT_EQ(got[0].Size, 5);
    EXPECT_FALSE(got[0].IsFolder);
    EXPECT_EQ(got[1].Name, "dir");
    EXPECT_TRUE(got[1].IsFolder);
    EXPECT_TRUE(ArchiveReply::ShowsAsFolder(got[1]));
    EXPECT_EQ(got[2].Name, "\xe4\xb8\xad\xe6\x96\x87.txt");
    EXPECT_EQ(got[3].Name, "caf\xc3\xa9.txt");
    EXPECT_EQ(got[3].Size, 2);
  }
}

TEST(PreviewMakerTest, HostileArchivesStayWithinBudget) {
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"garbage", std::string(5000, 'q')},
               {"a truncated rar", fx::Rar({{"a.txt", std::string(3000, 'a')}}).substr(0, 60)}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPreviewSource src(c.bytes);
    std::vector<TPreviewArchiveEntry> got;
    auto start = Clock::now();
    // The return value is ignored here; garbage and a cut RAR may give at most one entry and must
    // finish in time.
    PreviewMaker::ArchiveEntries(src, TPreviewBudget(), got);
    EXPECT_LE(got.size(), 1u);
    EXPECT_LT(SecondsSince(start), 12.0);
  }
  // A million entries: the first ones up to the reply's cap, within the budget.
  auto many = fx::ZipOfManyEntries(1000000);
  TPreviewSource src(many);
  std::vector<TPreviewArchiveEntry> got;
  auto start = Clock::now();
  // The fixture is read front to back, so listing stops at ArchiveReply::kMaxEntries of the
  // million entries and still reports success.
  EXPECT_TRUE(PreviewMaker::ArchiveEntries(src, TPreviewBudget(), got));
  EXPECT_EQ(got.size(), ArchiveReply::kMaxEntries);
  EXPECT_LT(SecondsSince(start), 12.0);
}

TEST(PreviewMakerTest, ProgramVersionAndIcon) {
  std::string exe = fx::Exe({"1.2.3.4", "Bridge Setup", "(c) 2026 Dovecote", true, false});
  TPreviewSource src(exe);
  TExePreview got = PreviewMaker::Program(src, TPreviewBudget());
  EXPECT_EQ(got.FileVersion, "1.2.3.4");
  EXPECT_EQ(got.Description, "Bridge Setup");
  EXPECT_EQ(got.Copyright, "(c) 2026 Dovecote");
  // An icon file: header, one entry pointing at the image.
  ASSERT_GE(got.Icon.size(), 22u);
  // The icon comes back as an icon file: a 6-byte header of reserved 0, type 1 and count 1, then
  // one 16-byte directory entry, so the image starts at 6 + 16 = 22.
  EXPECT_EQ(got.Icon.substr(0, 6), std::string("\0\0\1\0\1\0", 6));
  EXPECT_EQ(got.Icon.substr(22), fx::ExeIconImage());

  std::string bare = fx::Exe({"", "", "", false, false});
  TPreviewSource bareSrc(bare);
  TExePreview none = PreviewMaker::Program(bareSrc, TPreviewBudget());
  // A program with no version fields and no icon gives all four parts empty.
  EXPECT_EQ(none.FileVersion + none.Description + none.Copyright + none.Icon, "");
}

TEST(PreviewMakerTest, HostileProgramsGiveNothing) {
  std::string exe = fx::Exe({"1.0", "d", "c", true, false});
  // Cut anywhere: no crash, no read past the end, and never a partial icon.
  for (size_t cut = 0; cut < exe.size(); cut += 7) {
    TPreviewSource src(exe.substr(0, cut));
    TExePreview got = PreviewMaker::Program(src, TPreviewBudget());
    if (!got.Icon.empty()) {
      EXPECT_EQ(got.Icon.substr(22), fx::ExeIconImage()) << cut;
    }
  }
  std::string loop = fx::Exe({"1.0", "d", "c", true, true});
  TPreviewSource loopSrc(loop);
  TExePreview got = PreviewMaker::Program(loopSrc, TPreviewBudget());
  // When the name level points back at the root, neither the version nor the icon is returned.
  EXPECT_EQ(got.FileVersion + got.Icon, "");
  // Offsets past the end in every header field the reader follows.
  for (size_t at : {size_t(0x3C), size_t(0x40 + 24 + 96 + 16), size_t(0x138 + 20)}) {
    std::string bad = exe;
    bad[at] = '\xff';
    bad[at + 1] = '\xff';
    bad[at + 2] = '\xff';
    bad[at + 3] = '\x7f';
    TPreviewSource src(bad);
    EXPECT_EQ(PreviewMaker::Program(src, TPreviewBudget()).FileVersion, "") << at;
  }
}

TEST(PreviewMakerTest, MusicTags) {
  struct {
    const char* name;
    std::string bytes;
    TMusicPreview want;
  } cases[] = {
      {"ID3v1",
       fx::Mp3WithId3v1("Song", "Band", "Album", "1999"),
       {"Song", "Band", "Album", "1999"}},
      {"ID3v1 full-width fields",
       fx::Mp3WithId3v1(std::string(30, 't'), "B", "", "2001"),
       {std::string(30, 't'), "B", "", "2001"}},
      {"only ID3v2",
       fx::Mp3WithId3v2("Newer", "Artist 2", "Record", "2015"),
       {"Newer", "Artist 2", "Record", "2015"}},
      {"no tag", fx::Mp3WithoutTags(), {}},
      {"noise", std::string(300, '\x55'), {}},
  };
  // A 30-character ID3v1 field, with no room for a terminator, is kept whole; an ID3v2-only file
  // is read; no tag or noise gives four empty fields.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPreviewSource src(c.bytes);
    TMusicPreview got = PreviewMaker::Music(src, "mp3");
    EXPECT_EQ(got.Title, c.want.Title);
    EXPECT_EQ(got.Artist, c.want.Artist);
    EXPECT_EQ(got.Album, c.want.Album);
    EXPECT_EQ(got.Year, c.want.Year);
  }
}

// ---- a request and its reply, owner and requester over one connection
class PreviewExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep each test's folder apart, and removing it first clears
    // anything an earlier run left behind.
    dir_ = fs::temp_directory_path() /
           ("preview-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "share");
    // Port 0 lets the system pick a free port, which Port() then reports to the requester.
    server_.Listen(0);
    requester_.Connect("127.0.0.1", server_.Port(), 2000);
    owner_ = server_.Accept(2000);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Put(const std::string& name, const std::string& bytes) {
    TestFiles::WriteAll(dir_ / "share" / name, bytes);
    return (dir_ / "share" / name).string();
  }
  // The owner serves one request for rel while the requester asks for path.
  TPreviewResult Ask(const std::string& rel, bool mapped = true, int w = 300, int h = 200) {
    std::string path = (dir_ / "share" / rel).string();
    auto owner = std::async(std::launch::async, [&] {
      std::string code = MySocketUtil::RevData(*owner_, 5);
      std::string asked = MySocketUtil::RevData(*owner_, 5);
      int width = 0, height = 0;
      if (code == "23") {
        width = MySocketUtil::ToInt(MySocketUtil::RevData(*owner_, 5));
        height = MySocketUtil::ToInt(MySocketUtil::RevData(*owner_, 5));
      }
      SharePreview::Serve(*owner_, code, asked, (dir_ / "share").string(), rel, mapped, width,
                          height);
    });
    TPreviewResult r;
    r.Kind = PreviewKind::Of(path);
    // Request blocks for the reply, so the owner must already be running on the other thread.
    EXPECT_TRUE(PreviewReply::Request(requester_, r.Kind, path, w, h, r));
    // get() waits for the owner and rethrows anything it threw; it must come before returning,
    // since the lambda captures rel and the locals by reference.
    owner.get();
    return r;
  }
  fs::path dir_;
  platform::TTcpServer server_;
  platform::TTcpSocket requester_;
  std::unique_ptr<platform::TTcpSocket> owner_;
};

TEST_F(PreviewExchangeTest, EachKindOnOneConnection) {
  Put("photo.JPG", fx::Jpeg(600, 300));
  Put("report.docx", fx::Docx({"Hello", "World"}, {"Later"}));
  Put("sheet.xlsx", fx::Xlsx(3, 4));
  Put("files.zip", fx::Zip({{"a.txt", "hello"}, {"dir/", ""}, {"dir/b.txt", "x"}}));
  Put("notes.log", std::string(600000, 'n'));
  Put("setup.exe", fx::Exe({"2.0", "Setup", "(c)", true, false}));
  Put("song.mp3", fx::Mp3WithId3v1("T", "A", "", "2000"));
  Put("blob.bin", std::string("\0\1\2\3", 4) + std::string(100, '\0'));

  // 600 x 300 into 300 x 200 scales by 300 / 600, giving 300 x 150.
  TPreviewResult pic = Ask("photo.JPG");
  EXPECT_TRUE(pic.DataMade);
  EXPECT_EQ(PictureSize(pic.Data), std::make_pair(300, 150));

  TPreviewResult word = Ask("report.docx");
  // Only the first page comes back, its paragraphs joined with "\r\n".
  EXPECT_EQ(word.Text, "Hello\r\nWorld");

  TPreviewResult sheet = Ask("sheet.xlsx");
  ASSERT_EQ(sheet.Sheet.ColCount, 3);
  ASSERT_EQ(sheet.Sheet.Rows.size(), 4u);
  EXPECT_EQ(sheet.Sheet.Rows[3][2], "R4C3");

  // The zip lists top-level entries only, so "dir/b.txt" is not among the two.
  TPreviewResult zip = Ask("files.zip");
  ASSERT_EQ(zip.Entries.size(), 2u);
  EXPECT_EQ(zip.Entries[1].Name, "dir");

  TPreviewResult text = Ask("notes.log");
  EXPECT_TRUE(text.DataMade);
  // 600000 bytes falls between 524288 and 1048576, so exactly 524288 are sent.
  EXPECT_EQ(text.Data, std::string(524288, 'n'));

  TPreviewResult exe = Ask("setup.exe");
  EXPECT_EQ(exe.Exe.FileVersion, "2.0");
  EXPECT_EQ(exe.Exe.Copyright, "(c)");
  EXPECT_EQ(exe.Exe.Icon.substr(22), fx::ExeIconImage());

  TPreviewResult music = Ask("song.mp3");
  EXPECT_EQ(music.Music.Title, "T");
  EXPECT_EQ(music.Music.Album, "");
  EXPECT_EQ(music.Music.Year, "2000");

  TPreviewResult blob = Ask("blob.bin");
  EXPECT_TRUE(blob.DataMade);
  EXPECT_FALSE(PreviewText::LooksLikeText(blob.Data));  // "Can not preview this file"
}

TEST_F(PreviewExchangeTest, FailuresKeepTheConnectionInStep) {
  Put("empty.exe", fx::Exe({"", "", "", false, false}));
  Put("broken.png", "not a png");
  // A refused path, a picture that cannot be made, a program without
  // icon, a missing file: each gives its failure reply, and the next
  // request on the connection still works.
  TPreviewResult refused = Ask("../outside.txt", false);
  // The path outside the share is asked with mapped set to false.
  EXPECT_FALSE(refused.DataMade);
  TPreviewResult broken = Ask("broken.png");
  EXPECT_FALSE(broken.DataMade);
  TPreviewResult bare = Ask("empty.exe");
  EXPECT_FALSE(bare.DataMade);
  EXPECT_EQ(bare.Exe.FileVersion, "");
  TPreviewResult missing = Ask("missing.xlsx");
  EXPECT_EQ(missing.Sheet.ColCount, 0);
  TPreviewResult missingWord = Ask("missing.docx");
  EXPECT_EQ(missingWord.Text, "");
  Put("ok.txt", "fine");
  TPreviewResult ok = Ask("ok.txt");
  // This request succeeding shows every failure reply before it was read in full, leaving the
  // connection in step.
  EXPECT_EQ(ok.Data, "fine");
}
