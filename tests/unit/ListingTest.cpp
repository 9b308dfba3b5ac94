// Folder scans and filters, listing texts, and the listing, query and search
// requests over real sockets.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "transfer/FileStream.h"
#include "transfer/Listing.h"
#include "transfer/Scan.h"

namespace {

namespace fs = std::filesystem;

// Each test uses its own temporary folder, named by process id and test name and emptied before
// and after the test.
class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("scan-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Writes a file under the test folder, making its parent folders, and sets its access and
  // modification times to mtime. The shared default makes matching files compare equal by time.
  void File(const std::string& rel, const std::string& data, time_t mtime = 1700000000) {
    fs::path p = dir_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
    utimbuf t{mtime, mtime};
    ::utime(p.c_str(), &t);
  }
  fs::path dir_;
};

// A folder scan with a local destination.
class TLocalScan : public TFolderScanHandle {
 public:
  std::string DesFolderPath;
  // Borrowed filter lists, passed on unchanged to each child scan.
  const TFileFilterList* Include = nullptr;
  const TFileFilterList* Exclude = nullptr;
  std::string FailFolder;  // a source folder of this name cannot be read

 protected:
  // Simulates an unreadable folder by recording the error and returning before anything is read,
  // which leaves both source dictionaries empty.
  void ReadSourceLevel() override {
    if (!FailFolder.empty() && fs::path(SourceFolderPath).filename() == FailFolder) {
      SourceError.SetIfNone(EIO, "read failed: Input/output error");
      return;
    }
    TBackupFolderFindHandle reader;
    reader.FolderPath = SourceFolderPath;
    reader.ScanFileHash = &SourceFileHash;
    reader.ScanFolderHash = &SourceFolderHash;
    reader.IncludeFilter = Include;
    reader.ExcludeFilter = Exclude;
    // Update fills the two source dictionaries through the pointers set above.
    reader.Update();
    // The read error is copied so the scan can tell a failed folder from an empty one.
    SourceError = reader.LastError;
  }
  // The destination side is read without filters.
  void ReadDesLevel() override {
    TLocalFolderFindHandle reader;
    reader.FolderPath = DesFolderPath;
    reader.ScanFileHash = &DesFileHash;
    reader.ScanFolderHash = &DesFolderHash;
    reader.Update();
  }
  // Called for each subfolder. The child reads the destination subfolder named after the source
  // subfolder's last path part, with the same filters and the same failing name.
  std::unique_ptr<TFolderScanHandle> MakeChildScan(const std::string& childPath) override {
    auto child = std::make_unique<TLocalScan>();
    child->SourceFolderPath = childPath;
    child->DesFolderPath = JoinPath(DesFolderPath, fs::path(childPath).filename().string());
    child->Include = Include;
    child->Exclude = Exclude;
    child->FailFolder = FailFolder;
    return child;
  }
};

// Turns each result into its kind tag plus the source path relative to base. kNames must stay in
// the order of TScanResultKind's values.
std::vector<std::string> Results(const TScanResultList& list, const fs::path& base) {
  static const char* const kNames[] = {"+f ", "+d ", "-f ", "-d ", "zip ", "get "};
  std::vector<std::string> out;
  for (const auto& r : list)
    out.push_back(kNames[static_cast<int>(r.Kind)] + fs::relative(r.SourceFilePath, base).string());
  return out;
}

// Times 4 s apart count as equal, while 5 s apart counts as changed and gives a remove then an
// add. Names that differ only by case are separate files. A subfolder's results follow its add,
// and a folder found only at the destination is removed.
TEST_F(ScanTest, TimeRuleCaseAndDepthFirstOrder) {
  File("src/same4.txt", "abc", 1700000004);
  File("dst/same4.txt", "abc", 1700000000);  // 4 s apart: equal
  File("src/diff5.txt", "abc", 1700000005);
  File("dst/diff5.txt", "abc", 1700000000);  // 5 s apart: sent again
  File("src/Case.txt", "x");
  File("dst/case.txt", "x");  // another name
  File("src/sub/inner.txt", "1");
  File("dst/gone/old.txt", "1");
  TScanResultList list;
  TLocalScan scan;
  scan.SourceFolderPath = (dir_ / "src").string();
  scan.DesFolderPath = (dir_ / "dst").string();
  scan.ScanResultList = &list;
  ASSERT_TRUE(scan.Update());
  fs::path src = dir_ / "src";
  EXPECT_EQ(Results(list, src),
            (std::vector<std::string>{"+f Case.txt", "-f diff5.txt", "+f diff5.txt", "-f case.txt",
                                      "+d sub", "+f sub/inner.txt", "-d gone"}));
  // Four source files are counted, and only same4.txt, 3 bytes, is already complete.
  EXPECT_EQ(scan.FileCount, 4);
  EXPECT_EQ(scan.CompletedCount, 1);
  EXPECT_EQ(scan.CompletedSize, 3);

  TScanResultList keep;
  TLocalScan share;  // share download keeps what exists only at the destination
  share.SourceFolderPath = (dir_ / "src").string();
  share.DesFolderPath = (dir_ / "dst").string();
  share.ScanResultList = &keep;
  // With deletions off, nothing found only at the destination is removed.
  share.IsSupportDeleted = false;
  share.Update();
  for (const auto& r : keep) {
    EXPECT_NE(r.Kind, TScanResultKind::RemoveFolder);
    EXPECT_NE(r.SourceFilePath, (dir_ / "src/case.txt").string());
  }
}

// A source folder that cannot be read (an I/O error, a disk gone) is not
// an empty one: nothing of its copy is removed, the rest is compared as usual.
TEST_F(ScanTest, AnUnreadableSourceFolderRemovesNothingFromItsCopy) {
  File("src/ok/a.txt", "a", 1700000000);
  File("dst/ok/a.txt", "a", 1700000000);
  File("dst/ok/old.txt", "o");
  File("src/bad/b.txt", "b");
  File("dst/bad/b.txt", "b");
  File("dst/bad/deeper/x.txt", "x");
  TScanResultList list;
  TLocalScan scan;
  scan.SourceFolderPath = (dir_ / "src").string();
  scan.DesFolderPath = (dir_ / "dst").string();
  scan.ScanResultList = &list;
  // Reading src/bad fails, so neither dst/bad/b.txt nor dst/bad/deeper is removed, while ok is
  // compared as usual.
  scan.FailFolder = "bad";
  ASSERT_TRUE(scan.Update());
  // ok/a.txt has the same time and size on both sides, so the extra destination file is the only
  // result.
  EXPECT_EQ(Results(list, dir_ / "src"), (std::vector<std::string>{"-f ok/old.txt"}));
}

// Exercises each filter kind on one 100-byte file named report.TXT.
TEST_F(ScanTest, FilterRules) {
  TDirEntry e{"report.TXT", 100, false, false};
  auto inc = [&](TFileFilterList l, const std::string& path = "/d/report.TXT") {
    return FileFilterUtil::IsFileInclude(path, e, l);
  };
  auto exc = [&](TFileFilterList l) {
    return FileFilterUtil::IsFileExclude("/d/report.TXT", e, l);
  };
  // An empty include list lets everything in, and an empty exclude list keeps nothing out.
  EXPECT_TRUE(inc({}));
  EXPECT_FALSE(exc({}));
  EXPECT_TRUE(inc({{"Smallthan", "100"}}));  // equal to the limit passes
  EXPECT_TRUE(inc({{"LargerThan", "100"}}));
  EXPECT_FALSE(exc({{"Smallthan", "100"}}));
  EXPECT_FALSE(exc({{"LargerThan", "100"}}));
  // Size limits are inclusive, so a 100-byte file fails Smallthan 99 and is excluded by LargerThan
  // 99.
  EXPECT_FALSE(inc({{"Smallthan", "99"}}));
  EXPECT_TRUE(exc({{"LargerThan", "99"}}));
  EXPECT_TRUE(inc({{"Mask", "*.doc"}, {"Mask", "*.txt"}}));  // case-insensitive
  EXPECT_FALSE(inc({{"Mask", "*.doc"}}));
  // ? matches one character and a bracket set matches one of its characters. The set's match of
  // 'T' against [tx] is case-insensitive too.
  EXPECT_TRUE(inc({{"Mask", "rep?rt.[tx]XT"}}));
  EXPECT_FALSE(inc({{"Mask", "[z-"}}));  // invalid: matches nothing
  // An include path keeps the files inside it, and an exclude path may name the file itself.
  EXPECT_TRUE(inc({{"Path", "/d"}}));
  EXPECT_FALSE(inc({{"Path", "/other"}}));
  EXPECT_TRUE(exc({{"Path", "/d/report.TXT"}}));
  // Anchored: a filter path found in the middle of another path does not match.
  EXPECT_FALSE(FileFilterUtil::IsFileExclude("/x/d/report.TXT", e, {{"Path", "/d"}}));
  EXPECT_FALSE(FileFilterUtil::IsFileInclude("/x/d/report.TXT", e, {{"Path", "/d"}}));
  EXPECT_FALSE(FileFilterUtil::IsFolderExclude("/x/d/keep", {{"Path", "/d/keep"}}));
  // A path prefix must end at a separator, so /d/keep does not match /d/keeper.
  EXPECT_FALSE(FileFilterUtil::IsFolderExclude("/d/keeper", {{"Path", "/d/keep"}}));
  TDirEntry hidden{".cache", 1, true, false};
  EXPECT_TRUE(FileFilterUtil::IsFileExclude("/d/.cache", hidden, {{"HiddenFile", ""}}));
  // A folder below the include path is included and a sibling is not. An exclude path covers the
  // folder it names.
  EXPECT_TRUE(FileFilterUtil::IsFolderInclude("/d/keep/deeper", {{"Path", "/d/keep"}}));
  EXPECT_FALSE(FileFilterUtil::IsFolderInclude("/d/sibling", {{"Path", "/d/keep"}}));
  EXPECT_TRUE(FileFilterUtil::IsFolderExclude("/d/keep", {{"Path", "/d/keep"}}));
  // This is the text form used for display, with two spaces before the size.
  EXPECT_EQ(FileFilterUtil::getStringList({{"Smallthan", "1024"}, {"HiddenFile", ""}}),
            (std::vector<std::string>{"Smaller Than  1024", "Hidden Files"}));
}

// Only keep and what lies under it is scanned, so other and top.txt at the source root produce
// nothing.
TEST_F(ScanTest, IncludePathFolderKeepsOnlyThatBranch) {
  File("src/keep/a.txt", "a");
  File("src/keep/deep/b.txt", "b");
  File("src/other/c.txt", "c");
  File("src/top.txt", "t");
  TFileFilterList include{{"Path", (dir_ / "src/keep").string()}};
  TScanResultList list;
  TLocalScan scan;
  scan.SourceFolderPath = (dir_ / "src").string();
  scan.DesFolderPath = (dir_ / "dst").string();
  scan.ScanResultList = &list;
  scan.Include = &include;
  scan.Update();
  EXPECT_EQ(
      Results(list, dir_ / "src"),
      (std::vector<std::string>{"+d keep", "+f keep/a.txt", "+d keep/deep", "+f keep/deep/b.txt"}));
}

// Listing text is folders, then <t>, then files, with <Empty> standing for an empty part. File
// fields are split by <fi>. Top-level folder entries are split by <fo1>, and their fields by
// <foi1>.
TEST(ListingTextTest, ExactFormsAndRoundTrip) {
  TScanFileHash files;
  TScanFolderHash folders;
  EXPECT_EQ(ListingText::Build(files, folders), "<Empty><t><Empty>");
  files["a.txt"] = {"a.txt", 3, TDateTime(45000.5)};
  EXPECT_EQ(ListingText::Build(files, folders), "<Empty><t>a.txt<fi>3<fi>45000.5");

  auto sub = std::make_unique<TScanFolderInfo>();
  sub->FolderName = "sub";
  sub->IsReaded = true;
  sub->ScanFileHash["b"] = {"b", 7, TDateTime(45001.25)};
  auto deeper = std::make_unique<TScanFolderInfo>();
  deeper->FolderName = "deeper";
  deeper->IsReaded = true;
  sub->ScanFolderHash["deeper"] = std::move(deeper);
  auto unread = std::make_unique<TScanFolderInfo>();
  unread->FolderName = "unread";
  folders["sub"] = std::move(sub);
  folders["unread"] = std::move(unread);
  std::string text = ListingText::Build(files, folders);
  // A folder entry carries its name, -1 for read or 0 for unread, its files and its subfolders.
  // Each nested level uses the next number in its <foiN> separator.
  EXPECT_EQ(text,
            "sub<foi1>-1<foi1>b<fi>7<fi>45001.25<foi1>deeper<foi2>-1<foi2><Empty><foi2><Empty>"
            "<fo1>unread<foi1>0<foi1><Empty><foi1><Empty><t>a.txt<fi>3<fi>45000.5");
  TScanFileHash f2;
  TScanFolderHash d2;
  ListingText::Parse(text, f2, d2);
  // For this text, Parse is the exact inverse of Build.
  EXPECT_EQ(ListingText::Build(f2, d2), text);

  // A folder entry with IsReaded "0" gets empty dictionaries, whatever it carries.
  TScanFileHash f3;
  TScanFolderHash d3;
  ListingText::Parse("x<foi1>0<foi1>b<fi>1<fi>1<foi1><Empty><t><Empty>", f3, d3);
  ASSERT_EQ(d3.size(), 1u);
  EXPECT_FALSE(d3["x"]->IsReaded);
  EXPECT_TRUE(d3["x"]->ScanFileHash.empty());
  // Malformed parts are skipped.
  TScanFileHash f4;
  TScanFolderHash d4;
  // Of the three file parts, only ok, with both its fields, is added. Text without <t> adds
  // nothing more.
  ListingText::Parse("bad<t>ok<fi>1<fi>2<f>broken<fi>1", f4, d4);
  EXPECT_EQ(f4.size(), 1u);
  ListingText::Parse("no separator", f4, d4);
  EXPECT_EQ(f4.size(), 1u);
}

// A listing nested far deeper than any folder tree is cut at the bound
// instead of recursing once per level.
TEST(ListingTextTest, DeepNestingIsCutAtTheBound) {
  const int levels = 20000;  // far past the bound; enough to overflow a recursive parse
  std::string text;
  for (int level = 1; level <= levels; ++level) {
    std::string part = "<foi" + std::to_string(level) + ">";
    text += "d" + part + "-1" + part + "<Empty>" + part;
  }
  text += "<Empty><t><Empty>";
  TScanFileHash files;
  TScanFolderHash folders;
  ListingText::Parse(text, files, folders);
  int depth = 0;
  // Follows the first subfolder down, one level at a time, until a level has none.
  for (TScanFolderHash* at = &folders; !at->empty(); at = &at->begin()->second->ScanFolderHash)
    ++depth;
  // The parse stops adding folders at kMaxDepth levels instead of recursing through all 20000.
  EXPECT_EQ(depth, ListingText::kMaxDepth);
}

TEST_F(ScanTest, DeepReadingStopsAfterFiveThousandEntries) {
  for (int d = 0; d < 4; ++d)
    for (int i = 0; i < 1700; ++i)
      File("tree/d" + std::to_string(d) + "/f" + std::to_string(i), "");
  TScanFileHash files;
  TScanFolderHash folders;
  int count = 0;
  TLocalFolderFindDeepHandle reader;
  reader.FolderPath = (dir_ / "tree").string();
  reader.ScanFileHash = &files;
  reader.ScanFolderHash = &folders;
  reader.DeepCount = &count;
  // count is shared across levels, so whether a later folder is read depends on the entries
  // already seen.
  reader.UpdateDeep();
  int readed = 0;
  for (auto& [n, f] : folders) readed += f->IsReaded;
  EXPECT_EQ(folders.size(), 4u);
  EXPECT_EQ(readed, 3);  // 4 + 3 x 1700 > 4999: the fourth stays unread
}

// A folder large enough to be read by two threads gives every entry its
// own size and time, and links as the reader asks: followed or left out.
TEST_F(ScanTest, ALargeFolderReadsEveryEntryOnce) {
  // 3001 files with sizes 0 to 96 and distinct times make the folder large enough to split. The
  // sampled indices fall on both sides of the middle.
  const int kFiles = 3001;
  for (int i = 0; i < kFiles; ++i)
    File("big/f" + std::to_string(i), std::string(static_cast<size_t>(i % 97), 'x'),
         1600000000 + i);
  fs::create_directories(dir_ / "big/sub");
  // A link to a file, a link to a folder, and a link to nothing.
  fs::create_symlink(dir_ / "big/f7", dir_ / "big/to-file");
  fs::create_directory_symlink(dir_ / "big/sub", dir_ / "big/to-folder");
  fs::create_symlink(dir_ / "nowhere", dir_ / "big/dangling");
  for (bool skipLinks : {false, true}) {
    TScanFileHash files;
    TScanFolderHash folders;
    TLocalFolderFindHandle reader;
    reader.FolderPath = (dir_ / "big").string();
    reader.ScanFileHash = &files;
    reader.ScanFolderHash = &folders;
    reader.SkipLinks = skipLinks;
    reader.Update();
    // Following links adds to-file as a file with its target's size, and to-folder counts as a
    // folder only then. The dangling link is never listed.
    ASSERT_EQ(files.size(), size_t(kFiles) + (skipLinks ? 0 : 1)) << skipLinks;
    for (int i : {0, 1, 1500, 1501, kFiles - 1}) {
      const auto& f = files.at("f" + std::to_string(i));
      EXPECT_EQ(f.FileSize, i % 97) << i;
      EXPECT_TRUE(ScanTimeEquals(f.FileTime, FileTimeOf(1600000000 + i))) << i;
    }
    EXPECT_EQ(files.count("to-file"), skipLinks ? 0u : 1u);
    if (!skipLinks) {
      EXPECT_EQ(files.at("to-file").FileSize, 7);
    }
    EXPECT_EQ(files.count("dangling"), 0u);
    EXPECT_EQ(folders.size(), skipLinks ? 1u : 2u) << skipLinks;
  }
}

// Each request test holds a client socket and the server side of the same loopback connection.
class RequestTest : public ScanTest {
 protected:
  void SetUp() override {
    ScanTest::SetUp();
    server_.Listen(0);
    client_.Connect("127.0.0.1", server_.Port(), 2000);
    served_ = server_.Accept(2000);
  }
  // Serves one request the way a connection's request loop would.
  std::future<void> ServeOne() {
    // Reads the request code and path as two field messages on another thread. Code 0 is a file
    // query, 1 is a listing, and 31 is the same listing with the deep flag set.
    return std::async(std::launch::async, [this] {
      std::string code = FieldMsg::Rev(*served_);
      std::string path = FieldMsg::Rev(*served_);
      if (code == "0") ListingServer::ServeFileQuery(*served_, path);
      if (code == "1" || code == "31") ListingServer::ServeFolderList(*served_, path, code == "31");
    });
  }
  platform::TTcpServer server_;
  TTcpSocket client_;
  std::unique_ptr<TTcpSocket> served_;
};

TEST_F(RequestTest, ListingsAndFileQuery) {
  File("share/a.txt", "abc");
  File("share/sub/b.txt", "bb");
  auto served = ServeOne();
  TScanFileHash files;
  TScanFolderHash folders;
  TNetworkFolderFindDeepHandle deep;
  deep.FolderPath = (dir_ / "share").string();
  deep.TcpSocket = &client_;
  deep.ScanFileHash = &files;
  deep.ScanFolderHash = &folders;
  // Update sends the request and reads the answer, which here includes the files of sub.
  ASSERT_TRUE(deep.Update());
  // get also rethrows any exception from the serving thread.
  served.get();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files["a.txt"].FileSize, 3);
  ASSERT_TRUE(folders.count("sub"));
  EXPECT_TRUE(folders["sub"]->IsReaded);
  EXPECT_EQ(folders["sub"]->ScanFileHash["b.txt"].FileSize, 2);

  served = ServeOne();
  TNetworkFileFindHandle query;
  query.FilePath = (dir_ / "share/a.txt").string();
  query.TcpSocket = &client_;
  query.Update();
  served.get();
  EXPECT_TRUE(query.IsExist);
  EXPECT_EQ(query.FileSize, 3);
  // FileTime is a day number, so the 1e-6 tolerance is about a tenth of a second.
  EXPECT_NEAR(query.FileTime.Value, FileTimeOf(1700000000).Value, 1e-6);

  served = ServeOne();
  TNetworkFileFindHandle missing;
  missing.FilePath = (dir_ / "share/none").string();
  missing.TcpSocket = &client_;
  missing.Update();
  served.get();
  EXPECT_FALSE(missing.IsExist);
}

TEST_F(RequestTest, SearchStreamsResultsAndLeavesTheConnectionClean) {
  for (int i = 0; i < 50; ++i)
    File("s/d" + std::to_string(i % 5) + "/hit" + std::to_string(i) + ".txt", "x");
  File("s/miss.doc", "y");
  // The search request is read as three raw data blocks (code, path and mask), not as field
  // messages.
  auto served = std::async(std::launch::async, [this] {
    std::string code = MySocketUtil::RevData(*served_);
    std::string path = MySocketUtil::RevData(*served_);
    std::string mask = MySocketUtil::RevData(*served_);
    ListingServer::ServeSearch(*served_, path, mask);
    // The next request on the connection is read intact.
    return MySocketUtil::RevData(*served_);
  });
  int found = 0;
  // The mask *.TXT matches the .txt files case-insensitively and skips miss.doc. The callback adds
  // up the files handed to it on each call.
  EXPECT_TRUE(RunSearch(client_, (dir_ / "s").string(), "*.TXT", [&](auto& files, auto&) {
    found += static_cast<int>(files.size());
    return false;
  }));
  // The message sent after the search reads back intact only if the search stream left no bytes
  // unread on the connection.
  MySocketUtil::SendData(client_, std::string("next"));
  EXPECT_EQ(served.get(), "next");
  EXPECT_EQ(found, 50);
}

}  // namespace
