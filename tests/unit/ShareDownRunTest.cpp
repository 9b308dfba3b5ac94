// A download run against a scripted hostile owner over real sockets: names
// that climb out, absolute and drive names, and a symbolic link inside the
// save folder never lead to a write outside it, and every refused entry ends
// in the item's incompleted log.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "TestSupport.h"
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

// The owner's half: one root exchange as a hostile owner plays it.
void HostileOwner(TTcpSocket& s) {
  EXPECT_EQ(MySocketUtil::RevData(s, 10), "37");  // the kept connection is asked first
  FieldMsg::Send(s, "FileReq", std::string("37"));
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
  EXPECT_EQ(FieldMsg::Rev(s, 10), "37");  // unpacked

  // The error list names files outside the share.
  EXPECT_EQ(MySocketUtil::RevData(s, 10), "36");
  MySocketUtil::SendData(s, std::string("/etc/passwd<f>/share/../../etc/passwd"));
  EXPECT_EQ(MySocketUtil::RevData(s, 10), "-1");
}

TEST(ShareDownHostileOwner, NothingIsWrittenOutsideTheSaveFolder) {
  fs::path dir = fs::temp_directory_path() / ("hostile-owner-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::path save = dir / "save", outside = dir / "outside";
  fs::create_directories(save);
  fs::create_directories(outside);
  fs::create_directory_symlink(outside, save / "link");
  CreateShareDownInfo();
  CreateShareDownHandlers();
  MyShareDownHandler().SetRunner(ShareDownRun::Run);

  // The owner is reached through a kept connection, as a second run would.
  platform::TTcpServer server;
  ASSERT_TRUE(server.Listen(0));
  auto client = std::make_unique<TTcpSocket>();
  ASSERT_TRUE(client->Connect("127.0.0.1", server.Port(), 2000));
  auto owner = server.Accept(2000);
  ASSERT_NE(owner, nullptr);
  MyShareDownConnectHandler().AddLastConn("EVIL", std::move(client));
  std::thread script([&] { HostileOwner(*owner); });

  TShareDownAddParams p;
  p.SharePath = "/share";
  p.OwnerPcID = "EVIL";
  p.SavePath = save.string();
  ShareDownUserApi::AddNetworkItem(p);
  ASSERT_TRUE(MyShareDownHandler().WaitIdle(30000));
  script.join();

  EXPECT_EQ(TestFiles::ReadAll(save / "ok.txt"), "abc");
  EXPECT_EQ(TestFiles::ReadAll(save / "sub/fine.txt"), "fine");
  EXPECT_TRUE(fs::is_empty(outside));
  for (const char* name : {"escape.txt", "evil.txt", "up.txt", "abs.txt"})
    EXPECT_FALSE(fs::exists(dir / name)) << name;
  EXPECT_FALSE(fs::exists("/abs.txt"));
  std::vector<std::string> failed;
  for (const auto& l : ShareDownInfoReadUtil::ReadIncompletedLogList("/share", "EVIL"))
    failed.push_back(l.FilePath);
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

  FreeShareDownHandlers();
  FreeShareDownInfo();
  ShareDownView::Clear();
  fs::remove_all(dir);
}

}  // namespace
