// A download run against a scripted hostile owner over real sockets: names
// that climb out, absolute and drive names, and a symbolic link inside the
// save folder never lead to a write outside it, and every refused entry ends
// in the item's incompleted log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

#include "TestSupport.h"
#include "core/TimeUtil.h"
#include "platform/Socket.h"
#include "sharedown/ShareDownControl.h"
#include "sharedown/ShareDownInfo.h"
#include "sharedown/ShareDownJobs.h"
#include "sharedown/ShareDownRun.h"
#include "transfer/Archive.h"
#include "transfer/FileStream.h"
#include "transfer/Listing.h"

namespace {

namespace fs = std::filesystem;

TScanFolderHash::mapped_type Folder(const std::string& name,
                                    std::vector<std::pair<std::string, int64_t>> files) {
  auto f = std::make_unique<TScanFolderInfo>();
  f->FolderName = name;
  f->IsReaded = true;
  for (auto& [n, size] : files) f->ScanFileHash[n] = {n, size, FileTimeOf(1600000000)};
  return f;
}

// A scripted owner's opening: the kept connection is reused, the root
// exchange is taken, and the root's listing holds these files.
void OpenRootAndList(TTcpSocket& s, const std::vector<std::pair<std::string, int64_t>>& list,
                     TScanFolderHash folders = {}) {
  MySocketUtil::RevData(s, 10);
  MySocketUtil::SendData(s, std::string("37"));
  MySocketUtil::RevData(s, 10);
  MySocketUtil::RevData(s, 10);
  MySocketUtil::SendData(s, std::string("OK"));
  EXPECT_EQ(FieldMsg::Rev(s, 10), "31");
  FieldMsg::Rev(s, 10);
  TScanFileHash files;
  for (const auto& [name, size] : list) files[name] = {name, size, FileTimeOf(1600000000)};
  FieldMsg::Send(s, "ReadResultStr", ListingText::Build(files, folders));
}

// An honest owner's packing: every "34" file goes into the next "35"
// archive, named relative to the share with entrySep between its parts
// (a Windows owner writes "\"); each file holds its own name.
void PackingOwner(TTcpSocket& s, const std::string& share, char entrySep) {
  std::vector<std::string> asked;
  for (std::string code; !(code = MySocketUtil::RevData(s, 10)).empty() && code != "-1";) {
    if (code == "34") {
      asked.push_back(MySocketUtil::RevData(s, 10));
    } else if (code == "35") {
      std::string zipPath = MySocketUtil::RevData(s, 10);
      std::vector<TArchiveEntry> entries;
      for (const auto& path : asked) {
        std::string name = path.substr(share.size() + 1);
        std::replace(name.begin(), name.end(), share[0] == '/' ? '/' : '\\', entrySep);
        entries.push_back({name, "x", 1600000000});
      }
      asked.clear();
      auto zip = TNetworkFileSendHandle::FromMemory(zipPath, BuildStoredArchive(entries));
      zip->SetTcpSocket(&s);
      EXPECT_TRUE(zip->Update());
      EXPECT_EQ(MySocketUtil::RevData(s, 10), "37");
    } else if (code == "36") {
      MySocketUtil::SendData(s, std::string(""));
    } else {
      ADD_FAILURE() << "unexpected request " << code;
      return;
    }
  }
}

// The owner's half: one root exchange as a hostile owner plays it.
void HostileOwner(TTcpSocket& s) {
  EXPECT_EQ(MySocketUtil::RevData(s, 10), "37");  // the kept connection is asked first
  MySocketUtil::SendData(s, std::string("37"));
  EXPECT_EQ(MySocketUtil::RevData(s, 10), "/share");
  MySocketUtil::RevData(s, 10);  // the requester's ID
  MySocketUtil::SendData(s, std::string("OK"));

  EXPECT_EQ(FieldMsg::Rev(s, 10), "31");
  EXPECT_EQ(FieldMsg::Rev(s, 10), "/share");
  TScanFileHash files;
  for (const char* name : {"ok.txt", "../evil.txt", "C:\\evil.txt", "a\\..\\..\\evil.txt"})
    files[name] = {name, 3, FileTimeOf(1600000000)};
  TScanFolderHash folders;
  folders[".."] = Folder("..", {{"up.txt", 3}});
  folders["link"] = Folder("link", {{"inside.txt", 3}});
  folders["sub"] = Folder("sub", {{"fine.txt", 4}});
  FieldMsg::Send(s, "ReadResultStr", ListingText::Build(files, folders));

  // The two honest small files are asked for, then their archive.
  EXPECT_EQ(MySocketUtil::RevData(s, 10), "34");
  EXPECT_EQ(MySocketUtil::RevData(s, 10), "/share/ok.txt");
  EXPECT_EQ(MySocketUtil::RevData(s, 10), "34");
  EXPECT_EQ(MySocketUtil::RevData(s, 10), "/share/sub/fine.txt");
  EXPECT_EQ(MySocketUtil::RevData(s, 10), "35");
  std::string zipPath = MySocketUtil::RevData(s, 10);
  EXPECT_EQ(zipPath, "/share/dv_sharedown_zip_temp.mwzip");
  std::string archive = BuildStoredArchive({{"ok.txt", "abc", 1600000000},
                                            {"sub/fine.txt", "fine", 1600000000},
                                            {"../escape.txt", "bad", 1600000000},
                                            {"/abs.txt", "bad", 1600000000},
                                            {"link/inside.txt", "bad", 1600000000},
                                            {"sub/../../up.txt", "bad", 1600000000}});
  auto zip = TNetworkFileSendHandle::FromMemory(zipPath, archive);
  zip->SetTcpSocket(&s);
  EXPECT_TRUE(zip->Update());
  EXPECT_EQ(MySocketUtil::RevData(s, 10), "37");  // unpacked

  // The error list names files outside the share.
  EXPECT_EQ(MySocketUtil::RevData(s, 10), "36");
  MySocketUtil::SendData(s, std::string("/etc/passwd<f>/share/../../etc/passwd"));
  EXPECT_EQ(MySocketUtil::RevData(s, 10), "-1");
}

// A download run against a scripted owner reached through a kept connection.
class ShareDownOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("sharedown-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "save");
    fs::create_directories(dir_ / "outside");
    CreateShareDownInfo();
    CreateShareDownHandlers();
    MyShareDownHandler().SetRunner(ShareDownRun::Run);
  }
  void TearDown() override {
    FreeShareDownHandlers();
    FreeShareDownInfo();
    ShareDownView::Clear();
    fs::remove_all(dir_);
  }
  // Downloads the share into the save folder while script plays the owner.
  void Download(const std::function<void(TTcpSocket&)>& script, const std::string& share = "/share",
                const std::string& save = "save") {
    platform::TTcpServer server;
    ASSERT_TRUE(server.Listen(0));
    auto client = std::make_unique<TTcpSocket>();
    ASSERT_TRUE(client->Connect("127.0.0.1", server.Port(), 2000));
    auto owner = server.Accept(2000);
    ASSERT_NE(owner, nullptr);
    MyShareDownConnectHandler().AddLastConn("EVIL", std::move(client));
    std::thread thread([&] { script(*owner); });
    TShareDownAddParams p;
    p.SharePath = share;
    p.OwnerPcID = "EVIL";
    p.SavePath = (dir_ / save).string();
    fs::create_directories(p.SavePath);
    ShareDownUserApi::AddNetworkItem(p);
    EXPECT_TRUE(MyShareDownHandler().WaitIdle(30000));
    thread.join();
  }
  std::vector<std::string> Failed(const std::string& share = "/share") {
    std::vector<std::string> out;
    for (const auto& l : ShareDownInfoReadUtil::ReadIncompletedLogList(share, "EVIL"))
      out.push_back(l.FilePath);
    return out;
  }
  fs::path dir_;
};

TEST_F(ShareDownOwnerTest, NothingIsWrittenOutsideTheSaveFolder) {
  fs::create_directory_symlink(dir_ / "outside", dir_ / "save/link");
  Download(HostileOwner);

  EXPECT_EQ(TestFiles::ReadAll(dir_ / "save/ok.txt"), "abc");
  EXPECT_EQ(TestFiles::ReadAll(dir_ / "save/sub/fine.txt"), "fine");
  EXPECT_TRUE(fs::is_empty(dir_ / "outside"));
  for (const char* name : {"escape.txt", "evil.txt", "up.txt", "abs.txt"})
    EXPECT_FALSE(fs::exists(dir_ / name)) << name;
  EXPECT_FALSE(fs::exists("/abs.txt"));
  std::vector<std::string> failed = Failed();
  for (const char* path :
       {"/share/../evil.txt", "/share/C:\\evil.txt", "/share/a\\..\\..\\evil.txt", "/share/..",
        "/share/link", "/share/../escape.txt", "/share//abs.txt", "/share/link/inside.txt",
        "/share/sub/../../up.txt", "/etc/passwd", "/share/../../etc/passwd"})
    EXPECT_NE(std::find(failed.begin(), failed.end(), path), failed.end()) << path;
  // Only the honest files count, so the item completes with them.
  auto item = ShareDownInfoReadUtil::ReadItem("/share", "EVIL");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->FileCount, 2);
  EXPECT_EQ(item->FileSize, 7);
  EXPECT_EQ(item->CompletedSize, 7);
}

// Owners name archive entries with "\\" (Windows) or "/", whatever their
// share path looks like: every file asked for arrives either way.
TEST_F(ShareDownOwnerTest, ArchiveEntriesArriveWhicheverSeparatorNamesThem) {
  struct Case {
    std::string share;
    char entrySep;
  };
  const Case cases[] = {{"/share", '\\'}, {"/linux", '/'}, {"D:\\win", '\\'}, {"E:\\mixed", '/'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.share + " " + c.entrySep);
    auto d2 = Folder("d2", {{"f1.txt", 1}, {"f2.txt", 1}});
    auto small = Folder("small", {{"a.txt", 1}});
    small->ScanFolderHash["d2"] = std::move(d2);
    TScanFolderHash folders;
    folders["small"] = std::move(small);
    const std::string save = "save-" + std::to_string(&c - cases);
    Download(
        [&](TTcpSocket& s) {
          OpenRootAndList(s, {{"top.txt", 1}}, std::move(folders));
          PackingOwner(s, c.share, c.entrySep);
        },
        c.share, save);
    for (const char* file : {"top.txt", "small/a.txt", "small/d2/f1.txt", "small/d2/f2.txt"})
      EXPECT_EQ(TestFiles::ReadAll(dir_ / save / file), "x") << file;
    EXPECT_TRUE(Failed(c.share).empty()) << Failed(c.share).front();
    EXPECT_TRUE(ShareDownInfoReadUtil::ReadIsCompleted(c.share, "EVIL"));
  }
}

// Two items saving into one folder would overwrite and delete each other's
// files: the second gets its own save path beside it; the same item added
// again keeps its own.
TEST_F(ShareDownOwnerTest, ItemsNeverShareASavePath) {
  MyShareDownHandler().SetRunner([](const TShareDownJobInfo&) {});
  const std::string save = (dir_ / "got").string();
  struct Case {
    std::string share;
    bool isFile;
    std::string savePath, expected;
  };
  const Case cases[] = {
      {"/a", false, save, save},
      {"/b", false, save, save + "(1)"},
      {"/c", false, save + "/", save + "(2)"},
      {"/a", false, save, save},  // already an item: unchanged
      {"/f.txt", true, (dir_ / "f.txt").string(), (dir_ / "f.txt").string()},
      {"/g.txt", true, (dir_ / "f.txt").string(), (dir_ / "f(1).txt").string()},
  };
  for (const auto& c : cases) {
    TShareDownAddParams p;
    p.SharePath = c.share;
    p.OwnerPcID = "PC";
    p.IsFile = c.isFile;
    p.SavePath = c.savePath;
    ShareDownUserApi::AddNetworkItem(p);
    EXPECT_EQ(ShareDownInfoReadUtil::ReadSavePath(c.share, "PC"), c.expected) << c.share;
  }
  EXPECT_TRUE(MyShareDownHandler().WaitIdle(5000));
}

// An archive far larger than the one file asked for is refused; the file
// then comes by itself, and sizes that make no sense count as nothing.
TEST_F(ShareDownOwnerTest, AnOversizedArchiveIsRefusedAndItsFileComesAlone) {
  TestFiles::WriteAll(dir_ / "a.txt", "abc");
  Download([&](TTcpSocket& s) {
    OpenRootAndList(s, {{"a.txt", 3}, {"minus", -50}});
    EXPECT_EQ(MySocketUtil::RevData(s, 10), "34");
    EXPECT_EQ(MySocketUtil::RevData(s, 10), "/share/a.txt");
    // "minus" counts as a 0-byte file: fetched alone, never packed.
    EXPECT_EQ(MySocketUtil::RevData(s, 10), "8");
    EXPECT_EQ(MySocketUtil::RevData(s, 10), "/share/minus");
    TNetworkFileSendHandle empty((dir_ / "nothing").string());
    empty.SetTcpSocket(&s);
    empty.Update();
    EXPECT_EQ(MySocketUtil::RevData(s, 10), "35");
    std::string zipPath = MySocketUtil::RevData(s, 10);
    // An owner that announces its archive's length up front is refused
    // before a byte of it travels.
    FieldMsg::Send(s, "FileSize", int64_t(4) << 20);
    FieldMsg::Send(s, "FilePos", int64_t(0));
    FieldMsg::Send(s, "FileTime", MyRegionUtil::ReadRemoteTimeStr(DateTimeUtil::Now()));
    EXPECT_EQ(FieldMsg::Rev(s, 10), "0");
    EXPECT_EQ(MySocketUtil::RevData(s, 10), "37");
    EXPECT_EQ(MySocketUtil::RevData(s, 10), "8");
    EXPECT_EQ(MySocketUtil::RevData(s, 10), "/share/a.txt");
    TNetworkFileSendHandle file((dir_ / "a.txt").string());
    file.SetTcpSocket(&s);
    EXPECT_TRUE(file.Update());
    EXPECT_EQ(MySocketUtil::RevData(s, 10), "36");
    MySocketUtil::SendData(s, std::string("/share/a.txt"));
    // The error list names it again: it is fetched once more.
    EXPECT_EQ(MySocketUtil::RevData(s, 10), "8");
    EXPECT_EQ(MySocketUtil::RevData(s, 10), "/share/a.txt");
    TNetworkFileSendHandle again((dir_ / "a.txt").string());
    again.SetTcpSocket(&s);
    EXPECT_TRUE(again.Update());
    EXPECT_EQ(MySocketUtil::RevData(s, 10), "-1");
  });
  EXPECT_EQ(TestFiles::ReadAll(dir_ / "save/a.txt"), "abc");
  auto item = ShareDownInfoReadUtil::ReadItem("/share", "EVIL");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->FileCount, 2);
  EXPECT_EQ(item->FileSize, 3);
  EXPECT_GE(item->CompletedSize, 0);
  EXPECT_FALSE(ShareDownView::Row("/share", "EVIL").IsLackSpace);
}

// An archive from the owner unpacks only to the files asked for, each at
// most its listed size: a bomb in it neither fills the disk nor counts.
TEST_F(ShareDownOwnerTest, AnArchiveUnpacksOnlyWhatWasAskedFor) {
  Download([&](TTcpSocket& s) {
    OpenRootAndList(s, {{"ok.txt", 3}, {"big.txt", 5}});
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(MySocketUtil::RevData(s, 10), "34");
      MySocketUtil::RevData(s, 10);
    }
    EXPECT_EQ(MySocketUtil::RevData(s, 10), "35");
    std::string zipPath = MySocketUtil::RevData(s, 10);
    const std::string zeros(4 << 20, '\0');  // a few KB packed
    auto zip = TNetworkFileSendHandle::FromMemory(
        zipPath, BuildStoredArchive({{"ok.txt", "abc", 1600000000},
                                     {"big.txt", zeros, 1600000000, true},
                                     {"extra.bin", zeros, 1600000000, true}}));
    zip->SetTcpSocket(&s);
    EXPECT_TRUE(zip->Update());
    EXPECT_EQ(MySocketUtil::RevData(s, 30), "37");
    EXPECT_EQ(MySocketUtil::RevData(s, 10), "36");
    MySocketUtil::SendData(s, std::string(""));
    EXPECT_EQ(MySocketUtil::RevData(s, 10), "-1");
  });
  EXPECT_EQ(TestFiles::ReadAll(dir_ / "save/ok.txt"), "abc");
  EXPECT_FALSE(fs::exists(dir_ / "save/big.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "save/extra.bin"));
  auto item = ShareDownInfoReadUtil::ReadItem("/share", "EVIL");
  ASSERT_NE(item, nullptr);
  EXPECT_LE(item->CompletedSize, 3);
  EXPECT_FALSE(ShareDownInfoReadUtil::ReadIsCompleted("/share", "EVIL"));
  std::vector<std::string> failed = Failed();
  EXPECT_NE(std::find(failed.begin(), failed.end(), "/share/big.txt"), failed.end());
}

}  // namespace
