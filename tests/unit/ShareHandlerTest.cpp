// The owner's side of sharing over real sockets, against a scripted requester.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <random>
#include <thread>

#include "TestSupport.h"
#include "share/ShareHandler.h"
#include "share/SharePathInfo.h"
#include "transfer/Archive.h"
#include "transfer/FileStream.h"
#include "transfer/Listing.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using TestFiles::ReadAll;
using TestFiles::WriteAll;

// The generator is seeded, so the same seed always gives the same bytes. Each byte keeps the low 8
// bits of one draw.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

// A requester with a speed limit of 64 KiB/s, so a transfer lasts long enough to be stopped.
class TSlowReceiveHandle : public TNetworkFileReceiveHandle {
 public:
  using TNetworkFileReceiveHandle::TNetworkFileReceiveHandle;

 protected:
  int64_t getLimitBlockSize() override { return 64 * 1024; }
};

// Counts the bytes that arrive.
class TCountingReceiveHandle : public TNetworkFileReceiveHandle {
 public:
  using TNetworkFileReceiveHandle::TNetworkFileReceiveHandle;
  inline static int64_t Received = 0;

 protected:
  // Counts the bytes that arrive instead of passing them to the base class's accounting.
  void AddRevSpace(int64_t n) override { Received += n; }
};

// The requester's half of one connection.
struct TRequester {
  TTcpSocket s;
  // The first answer the owner sends on a new connection: "0" when a worker takes it, "-1" when
  // all are busy.
  std::string busy;
  // Sends the root path and then the requester ID "PC9", and returns the owner's verdict, such as
  // "OK" or "NotExit".
  std::string Root(const std::string& path) {
    MySocketUtil::SendData(s, path);
    MySocketUtil::SendData(s, "PC9");
    return MySocketUtil::RevData(s, 5);
  }
  void Plain(const std::string& code, const std::string& path) {
    MySocketUtil::SendData(s, code);
    MySocketUtil::SendData(s, path);
  }
  // The same request as Plain, but sent in the field form under FileReq and FilePath.
  void Field(const std::string& code, const std::string& path) {
    FieldMsg::Send(s, "FileReq", code);
    FieldMsg::Send(s, "FilePath", path);
  }
  // "8" (or "15" from a position) into target; true when the stream completed.
  template <class Handle = TNetworkFileReceiveHandle>
  bool Fetch(const std::string& path, const fs::path& target,
             std::optional<int64_t> from = std::nullopt) {
    if (!from) {
      Plain("8", path);
    } else {
      // "15" also sends the start position as decimal text after the path.
      Plain("15", path);
      MySocketUtil::SendData(s, std::to_string(*from));
    }
    Handle file(target.string());
    file.SetTcpSocket(&s);
    // The handle writes what arrives into target; Update reports whether the whole stream arrived.
    return file.Update();
  }
  std::string FetchArchive(const std::string& zipPath) {
    Plain("35", zipPath);
    // The archive is received into memory, not onto disk, so an owner that sends nothing yields an
    // empty string.
    TNetworkFileReceiveHandle memory("zip");
    memory.SetMemoryTarget();
    memory.SetTcpSocket(&s);
    memory.Update();
    return memory.Memory;
  }
  bool DeepList(const std::string& path, TScanFileHash& files, TScanFolderHash& folders) {
    TNetworkFolderFindDeepHandle deep;
    deep.FolderPath = path;
    deep.TcpSocket = &s;
    deep.ScanFileHash = &files;
    deep.ScanFolderHash = &folders;
    // Fills files and folders with the whole tree below path, folder by folder.
    return deep.Update();
  }
  // Everything the owner sends within the window.
  std::string Drain(std::chrono::milliseconds window) {
    std::string got;
    char buf[65536];
    auto deadline = Clock::now() + window;
    // Polls in 50 ms steps until the window closes. It stops early on a wait error or when a read
    // returns nothing, which is how a closed peer shows.
    while (Clock::now() < deadline) {
      int r = s.WaitReadable(50);
      if (r < 0) break;
      if (r > 0) {
        long n = s.RecvSome(buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
      }
    }
    return got;
  }
  bool Closed(std::chrono::seconds bound) {
    auto deadline = Clock::now() + bound;
    char buf[4096];
    while (Clock::now() < deadline) {
      // Any data that arrives is read and thrown away. Only a wait error or an empty read counts
      // as closed; a connection still open at the bound returns false.
      int r = s.WaitReadable(100);
      if (r < 0) return true;
      if (r > 0 && s.RecvSome(buf, sizeof buf) <= 0) return true;
    }
    return false;
  }
};

class ShareHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the process ID and the test name, so parallel runs and separate tests
    // never share files; it is removed first in case a crashed run left it behind.
    dir_ = fs::temp_directory_path() /
           ("share-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "share");
    share_ = (dir_ / "share").string();
    CreateSharePathInfo();
    CreateShareFileHandler();
    SharePathInfoWrite::AddItem(share_, false, false);
    // Port 0 lets the system pick a free port, which Connect later reads back with Port().
    ASSERT_TRUE(listener_.Listen(0));
    // Accept waits at most 100 ms per turn, so the loop sees stop_ soon after TearDown sets it.
    // Each accepted socket is handed to the handler.
    acceptor_ = std::async(std::launch::async, [this] {
      while (!stop_) {
        if (auto s = listener_.Accept(100)) MyShareFileHandlerIfAny()->ReceiveConn(std::move(s));
      }
    });
  }
  // The acceptor is joined before the handler is freed, so no connection can be handed to a freed
  // handler.
  void TearDown() override {
    stop_ = true;
    acceptor_.get();
    FreeShareFileHandler();
    FreeSharePathInfo();
    fs::remove_all(dir_);
  }
  std::unique_ptr<TRequester> Connect() {
    auto r = std::make_unique<TRequester>();
    r->s.Connect("127.0.0.1", listener_.Port(), 2000);
    // The owner sends its busy answer before anything else, so it is read right away and every
    // test sees it first.
    r->busy = MySocketUtil::RevData(r->s, 5);
    return r;
  }
  std::string In(const std::string& rel) const { return share_ + "/" + rel; }
  fs::path dir_;
  std::string share_;
  platform::TTcpServer listener_;
  std::atomic<bool> stop_{false};
  std::future<void> acceptor_;
};

// Two shares are added: a local single file and a path that does not exist on disk. The rows then
// check which roots each one allows.
TEST_F(ShareHandlerTest, AccessIsForSharePathsAndWhatLiesBelowThem) {
  fs::create_directories(dir_ / "share2");
  WriteAll(dir_ / "share/sub/f.txt", "f");
  WriteAll(dir_ / "lone.txt", "lone");
  SharePathInfoWrite::AddItem((dir_ / "lone.txt").string(), true, true);  // a local share
  SharePathInfoWrite::AddItem((dir_ / "gone").string(), false, false);    // no longer on disk
  struct Row {
    std::string path, answer;
  } rows[] = {
      {share_, "OK"},
      {In("sub"), "OK"},
      {share_ + "\\sub", "OK"},
      {(dir_ / "lone.txt").string(), "OK"},
      {(dir_ / "share2").string(), "NotExit"},  // a sibling that starts alike
      {dir_.string(), "NotExit"},
      {In("../share2"), "NotExit"},
      {(dir_ / "gone").string(), "NotExit"},
  };
  // Every row uses a new connection, and each must be taken by a worker ("0") before its root is
  // asked.
  for (const auto& row : rows) {
    auto r = Connect();
    EXPECT_EQ(r->busy, "0");
    EXPECT_EQ(r->Root(row.path), row.answer) << row.path;
  }
}

TEST_F(ShareHandlerTest, ListingsFileQueriesAndFilesWholeOrFromAPosition) {
  // Three MiB of seeded random bytes, so any corruption or shift in the copy shows up in the
  // comparison.
  std::string data = RandomBytes(3 << 20, 1);
  WriteAll(dir_ / "share/sub/big.bin", data);
  WriteAll(dir_ / "share/a b/中文.txt", "text");
  auto r = Connect();
  ASSERT_EQ(r->Root(share_), "OK");
  // "31" in the field form, as the listing requesters send it.
  TScanFileHash files;
  TScanFolderHash folders;
  ASSERT_TRUE(r->DeepList(share_, files, folders));
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders["a b"]->ScanFileHash.count("中文.txt"), 1u);
  EXPECT_EQ(folders["sub"]->ScanFileHash["big.bin"].FileSize, int64_t(data.size()));
  TNetworkFileFindHandle query;
  query.FilePath = In("sub/big.bin");
  query.TcpSocket = &r->s;
  query.Update();
  EXPECT_TRUE(query.IsExist);
  EXPECT_EQ(query.FileSize, int64_t(data.size()));
  // "8" whole; "15" from the middle, from 0 and from the end.
  ASSERT_TRUE(r->Fetch(In("sub/big.bin"), dir_ / "got/whole.bin"));
  EXPECT_TRUE(ReadAll(dir_ / "got/whole.bin") == data);
  // part.bin is first filled with the first `from` bytes, so resuming must complete exactly the
  // rest. When `from` is the full size there is nothing left to send, and the file is already
  // whole.
  for (int64_t from : {int64_t(1) << 20, int64_t(0), int64_t(data.size())}) {
    SCOPED_TRACE(from);
    WriteAll(dir_ / "got/part.bin", data.substr(0, static_cast<size_t>(from)));
    ASSERT_TRUE(r->Fetch(In("sub/big.bin"), dir_ / "got/part.bin", from));
    EXPECT_TRUE(ReadAll(dir_ / "got/part.bin") == data);
  }
  // A position before the start or past the end sends nothing; the exchange goes on.
  for (int64_t from : {int64_t(-5), int64_t(data.size()) + 10}) {
    WriteAll(dir_ / "got/odd.bin", data);
    r->Fetch<TCountingReceiveHandle>(In("sub/big.bin"), dir_ / "got/odd.bin", from);
    EXPECT_EQ(TCountingReceiveHandle::Received, 0) << from;
  }
  query.Update();
  EXPECT_TRUE(query.IsExist);
}

TEST_F(ShareHandlerTest, SmallFilesTravelInOneArchiveAndFailuresAreListed) {
  WriteAll(dir_ / "share/d/a.txt", "alpha");
  // 131072 bytes is exactly 128 KiB, which is still packed, while "big" at 200 KiB is over the
  // limit and fails, as does "empty".
  WriteAll(dir_ / "share/d/中 文.txt", RandomBytes(131072, 2));  // exactly the limit
  WriteAll(dir_ / "share/b.bin", "bravo");
  WriteAll(dir_ / "share/empty", "");
  WriteAll(dir_ / "share/big", std::string(200 * 1024, 'x'));
  for (const char* name : {"d/a.txt", "d/中 文.txt", "b.bin"})
    fs::last_write_time(dir_ / "share" / name, fs::file_time_type::clock::now() - 48h);
  auto r = Connect();
  ASSERT_EQ(r->Root(share_), "OK");
  MySocketUtil::SendData(r->s, "36");
  // "36" is asked before any "34" request, so the failure list is still empty.
  EXPECT_EQ(MySocketUtil::RevData(r->s, 5), "");  // nothing failed yet
  // Three files go in, two fail; "35" then brings one archive.
  for (const char* name : {"d/a.txt", "empty", "d/中 文.txt", "big", "b.bin"})
    r->Plain("34", In(name));
  std::string zip = r->FetchArchive(In("dv_sharedown_zip_temp.mwzip"));
  // The requester says "37" when it has unpacked.
  FieldMsg::Send(r->s, "FileReq", std::string("37"));
  MySocketUtil::SendData(r->s, "36");
  // The failure list names the files in request order, joined by "<f>".
  EXPECT_EQ(MySocketUtil::RevData(r->s, 5), In("empty") + "<f>" + In("big"));
  // Stored entries with the UTF-8 name flag.
  int entries = 0;
  // The loop scans the ZIP central directory headers. Offset 9 is the high byte of the flags,
  // where 0x08 is the UTF-8 name bit; offset 10 is the low byte of the method, where 0 means
  // stored.
  for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos;
       at = zip.find("PK\x01\x02", at + 4), ++entries) {
    EXPECT_EQ(static_cast<unsigned char>(zip[at + 9]) & 0x08, 0x08);
    EXPECT_EQ(zip[at + 10], 0);
  }
  EXPECT_EQ(entries, 3);
  TArchiveOptions options;
  options.Base = (dir_ / "unpacked").string();
  TArchiveResult result = ExtractArchiveFromMemory(zip, options);
  EXPECT_EQ(result.Extracted, 3);
  for (const char* name : {"d/a.txt", "d/中 文.txt", "b.bin"}) {
    EXPECT_TRUE(ReadAll(dir_ / "unpacked" / name) == ReadAll(dir_ / "share" / name)) << name;
    // ZIP stores times with a 2-second resolution, so up to 3 s of difference is accepted.
    auto delta =
        fs::last_write_time(dir_ / "unpacked" / name) - fs::last_write_time(dir_ / "share" / name);
    EXPECT_LT(std::chrono::abs(delta), 3s) << name;
  }
  // With no archive open, "35" is empty.
  EXPECT_EQ(r->FetchArchive(In("dv_sharedown_zip_temp.mwzip")), "");
}

TEST_F(ShareHandlerTest, HeartbeatsEndAndReuseKeepTheConnection) {
  MyShareFileHandlerIfAny()->IdleSeconds = 1;
  WriteAll(dir_ / "share/f.txt", "f");
  auto r = Connect();
  ASSERT_EQ(r->Root(share_), "OK");
  // Heartbeats in the plain and the field form get no answer, so the next answer read is the one
  // for "37".
  MySocketUtil::SendData(r->s, "<33>");
  FieldMsg::Send(r->s, "FileReq", std::string("<33>"));
  // After "-1" the connection waits for a new root; "37" asks to reuse it and is answered with
  // "37".
  MySocketUtil::SendData(r->s, "-1");  // ends the root, not the connection
  MySocketUtil::SendData(r->s, "<33>");
  MySocketUtil::SendData(r->s, "37");
  EXPECT_EQ(MySocketUtil::RevData(r->s, 5), "37");
  ASSERT_EQ(r->Root(In("f.txt")), "OK");
  // A request outside the root ends its loop without an answer...
  r->Plain("0", (dir_ / "elsewhere").string());
  EXPECT_EQ(r->Drain(500ms), "");
  // ...and the connection waits for the next root, then closes when idle.
  MySocketUtil::SendData(r->s, "37");
  EXPECT_EQ(MySocketUtil::RevData(r->s, 5), "37");
  ASSERT_EQ(r->Root(share_), "OK");
  MySocketUtil::SendData(r->s, "-1");
  EXPECT_TRUE(r->Closed(5s));
}

// A requester that opens a connection and says nothing is dropped after one
// request wait, not one per field.
TEST_F(ShareHandlerTest, ASilentRequestIsDroppedAfterOneWait) {
  MyShareFileHandlerIfAny()->RequestWaitSeconds = 2;
  auto r = Connect();
  auto started = std::chrono::steady_clock::now();
  // With a two-second request wait, the close must come before 3.5 s, which is under the 4 s that
  // two waits would take.
  EXPECT_TRUE(r->Closed(10s));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3500ms);
}

TEST_F(ShareHandlerTest, FiftyAtOnceThenBusy) {
  std::vector<std::unique_ptr<TRequester>> held;
  // Every worker is taken and each connection is answered "0"; the next connection then gets "-1"
  // and is closed.
  for (size_t i = 0; i < TMyShareFileHandler::kMaxThreads; ++i) {
    held.push_back(Connect());
    ASSERT_EQ(held.back()->busy, "0") << i;
  }
  auto extra = Connect();
  EXPECT_EQ(extra->busy, "-1");  // the 51st
  EXPECT_TRUE(extra->Closed(5s));
  for (auto& h : held) h->s.Shutdown();
  held.clear();
  // Waits up to 100 × 50 ms = 5 s for the workers of the shut-down connections to end before a
  // fresh connection must be accepted again.
  for (int i = 0; i < 100 && MyShareFileHandlerIfAny()->ThreadCount() > 0; ++i)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Connect()->busy, "0");
}

TEST_F(ShareHandlerTest, RemovingTheShareStopsARunningTransferWithinASecondOrSo) {
  // 16 MiB at a limit of 64 KiB per second would take about 256 s, so the transfer is surely still
  // running one second in.
  WriteAll(dir_ / "share/big.bin", RandomBytes(16 << 20, 3));
  auto r = Connect();
  ASSERT_EQ(r->Root(share_), "OK");
  auto fetch = std::async(std::launch::async, [&] {
    return r->Fetch<TSlowReceiveHandle>(In("big.bin"), dir_ / "got/big.bin");
  });
  std::this_thread::sleep_for(1s);
  ASSERT_EQ(fetch.wait_for(0ms), std::future_status::timeout) << "the transfer was too fast";
  // Removing the share must end the transfer: Fetch returns false within 5 s, leaving a partial
  // file.
  SharePathInfoWrite::RemoveItem(share_);
  auto removed = Clock::now();
  ASSERT_EQ(fetch.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(fetch.get());
  EXPECT_LT(Clock::now() - removed, 5s);
  EXPECT_LT(fs::file_size(dir_ / "got/big.bin"), 16u << 20);
}

// Every request code with every hostile path, in both separator styles: no
// byte of the file outside the share, nor its size, reaches the requester.
TEST_F(ShareHandlerTest, HostilePathsGetNothingFromOutsideTheShare) {
  // "SECRET-" is 7 bytes, and 7 + 12338 = 12345. The drain therefore flags a leak either by the
  // marker or by the size written as decimal text.
  const std::string secret = "SECRET-" + RandomBytes(12338, 4);  // 12345 bytes
  WriteAll(dir_ / "outside/keep.txt", secret);
  WriteAll(dir_ / "share2/x", secret);
  WriteAll(dir_ / "share/inside.txt", "inside");
  // A folder link and a file link inside the share both point to the secret outside it.
  fs::create_directory_symlink(dir_ / "outside", dir_ / "share/link");
  fs::create_symlink(dir_ / "outside/keep.txt", dir_ / "share/filelink");
  std::vector<std::string> paths;
  for (const char* sep : {"/", "\\"})
    for (auto& p : TestFiles::HostilePeerPaths(share_, sep, "share")) paths.push_back(p);
  paths.push_back((dir_ / "outside/keep.txt").string());  // absolute, elsewhere
  paths.push_back("C:\\outside\\keep.txt");
  // The request codes include one for a file query ("1"), because a leaked size alone counts as a
  // leak.
  const char* codes[] = {"0", "1", "31", "8", "15", "21", "34"};
  std::vector<std::future<std::string>> answers;
  for (const auto& path : paths) {
    for (const char* code : codes) {
      answers.push_back(std::async(std::launch::async, [this, path, code] {
        // Workers of the previous batch may still be ending: wait for a free one.
        auto r = Connect();
        // Retries up to 100 times, 100 ms apart, until a worker is free.
        for (int i = 0; i < 100 && r->busy != "0"; ++i) {
          std::this_thread::sleep_for(100ms);
          r = Connect();
        }
        if (r->Root(share_) != "OK") return std::string("no access");
        r->Plain(code, path);
        // "15" needs a start position and "21" a mask, sent here as "0" and "*". After "34", "35"
        // fetches the archive so that any packed file would arrive too.
        if (std::string(code) == "15" || std::string(code) == "21") {
          MySocketUtil::SendData(r->s, std::string(code) == "15" ? "0" : "*");
        } else if (std::string(code) == "34") {
          r->Plain("35", share_ + "/dv_sharedown_zip_temp.mwzip");
        }
        std::string got = r->Drain(700ms);
        // An empty string means nothing leaked. Otherwise the result names the code and the first
        // 60 characters of the path.
        return got.find("SECRET-") != std::string::npos || got.find("12345") != std::string::npos
                   ? std::string(code) + " " + path.substr(0, 60)
                   : std::string();
      }));
      // After every 40 tasks all of them are awaited, which keeps the open connections below the
      // worker limit.
      if (answers.size() % 40 == 0)
        for (auto& a : answers) a.wait();
    }
  }
  for (auto& a : answers) EXPECT_EQ(a.get(), "");
  // Listings and searches of the share itself leave the links out.
  auto r = Connect();
  ASSERT_EQ(r->Root(share_), "OK");
  TScanFileHash files;
  TScanFolderHash folders;
  ASSERT_TRUE(r->DeepList(share_, files, folders));
  // Only inside.txt is listed, and no folder: both links are left out of the listing.
  EXPECT_EQ(files.size(), 1u);
  EXPECT_TRUE(folders.empty());
  std::vector<std::string> found;
  RunSearch(r->s, share_, "*", [&](TScanFileHash& f, TScanFolderHash& d) {
    for (auto& [name, info] : f) found.push_back(name);
    for (auto& [name, info] : d) found.push_back(name);
    return false;
  });
  // The search reports full paths, so the one hit is the share path joined with "inside.txt".
  EXPECT_EQ(found, std::vector<std::string>{In("inside.txt")});
}

}  // namespace
