// The receiving side of sending over real sockets, against a scripted sender.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <random>
#include <thread>

#include "TestSupport.h"
#include "net/PcMsg.h"
#include "receive/ReceiveHandler.h"
#include "transfer/Archive.h"
#include "transfer/FileStream.h"
#include "transfer/Listing.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using TestFiles::ReadAll;
using TestFiles::WriteAll;

// The sender's half of one connection.
struct TSender {
  TTcpSocket s;
  std::string busy;
  std::string Start(const std::string& root, const std::string& source, const std::string& pc) {
    FieldMsg::Send(s, "ReceiveRootPath", root);
    FieldMsg::Send(s, "SourcePath", source);
    FieldMsg::Send(s, "PcID", pc);
    return FieldMsg::Rev(s, 5);
  }
  void Request(const std::string& code, const std::string& path) {
    FieldMsg::Send(s, "FileReq", code);
    FieldMsg::Send(s, "FilePath", path);
  }
  bool SendFile(const std::string& code, const std::string& peerPath, const fs::path& local,
                int64_t from = 0) {
    Request(code, peerPath);
    TNetworkFileSendHandle file(local.string());
    file.FilePos = from;
    file.SetTcpSocket(&s);
    return file.Update();
  }
  void EndExchange() { FieldMsg::Send(s, "FileReq", std::string("-1")); }
  bool Closed(std::chrono::seconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    char buf[4096];
    while (std::chrono::steady_clock::now() < deadline) {
      int r = s.WaitReadable(100);
      if (r < 0) return true;
      if (r > 0 && s.RecvSome(buf, sizeof buf) <= 0) return true;
    }
    return false;
  }
};

class ReceiveHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("receive-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "in");
    root_ = (dir_ / "in").string();
    CreateReceiveInfo();
    CreateReceiveFileHandler();
    ReceiveInfoWrite::AddRoot(root_);
    ReceiveItemAppApi::AddItem(root_, "D:\\Data", "PC1", false, false);
    save_ = ReceiveItemInfoReadUtil::ReadSavePath(root_, "D:\\Data", "PC1");
    ASSERT_TRUE(listener_.Listen(0));
    acceptor_ = std::async(std::launch::async, [this] {
      while (!stop_) {
        if (auto s = listener_.Accept(100)) MyReceiveFileHandler().ReceiveConn(std::move(s));
      }
    });
  }
  void TearDown() override {
    stop_ = true;
    acceptor_.get();
    FreeReceiveFileHandler();
    FreeReceiveInfo();
    fs::remove_all(dir_);
  }
  std::unique_ptr<TSender> Connect() {
    auto sender = std::make_unique<TSender>();
    sender->s.Connect("127.0.0.1", listener_.Port(), 2000);
    sender->busy = FieldMsg::Rev(sender->s, 5);
    return sender;
  }
  // A new exchange announcing count files of size bytes ("12"), then the
  // batch as "30" from memory: the receiver's answer.
  std::string SendBatch(int64_t count, int64_t size, const std::string& archive) {
    fs::remove_all(save_);
    auto sender = Connect();
    if (sender->Start(root_, "D:\\Data", "PC1") != "OK") return "no access";
    FieldMsg::Send(sender->s, "FileReq", std::string("12"));
    FieldMsg::Send(sender->s, "TotalCount", count);
    FieldMsg::Send(sender->s, "TotalSize", size);
    FieldMsg::Send(sender->s, "TotalCompletedSize", int64_t(0));
    sender->Request("30", "D:\\Data\\dv_send_zip_temp.mwzip");
    auto packed = TNetworkFileSendHandle::FromMemory("D:\\Data\\dv_send_zip_temp.mwzip", archive);
    packed->SetTcpSocket(&sender->s);
    if (!packed->Update()) return "not sent";
    std::string answer = FieldMsg::Rev(sender->s, 30);
    sender->EndExchange();
    return answer;
  }
  fs::path dir_;
  std::string root_, save_;
  platform::TTcpServer listener_;
  std::atomic<bool> stop_{false};
  std::future<void> acceptor_;
};

TEST_F(ReceiveHandlerTest, AccessAnswersInTheirOrder) {
  EXPECT_EQ(save_, root_ + "/Data");
  struct Row {
    std::string root, source, owner, answer;
  } rows[] = {
      {"/no/such/root", "D:\\Data", "PC1", "NotExit"},
      {root_, "D:\\Other", "PC1", "Cancel"},
      {root_, "D:\\Data", "PC2", "Cancel"},  // the same source from another sender
      {root_, "D:\\Data", "PC1", "OK"},
  };
  for (const auto& row : rows) {
    auto sender = Connect();
    EXPECT_EQ(sender->busy, "0");
    EXPECT_EQ(sender->Start(row.root, row.source, row.owner), row.answer) << row.source;
  }
  EXPECT_TRUE(fs::is_directory(save_));  // the folder chain of a folder item
  // A root whose folder went away answers "NotExit" as well.
  fs::remove_all(root_);
  EXPECT_EQ(Connect()->Start(root_, "D:\\Data", "PC1"), "NotExit");
  EXPECT_FALSE(ReceiveView::Root(root_).IsExist);  // the root is shown as missing
}

TEST_F(ReceiveHandlerTest, RequestsOfOneExchangeAndASecondExchangeOnTheSameConnection) {
  auto sender = Connect();
  ASSERT_EQ(sender->Start(root_, "D:\\Data", "PC1"), "OK");
  EXPECT_TRUE(ReceiveRootInfoReadUtil::ReadIsExist(root_));
  // A sender that is sending shows online, whatever the network said before.
  EXPECT_TRUE(ReceiveView::Item(root_, "D:\\Data", "PC1").IsOnline);
  std::string data(3 << 20, 'x');
  for (size_t i = 0; i < data.size(); i += 4096) data[i] = static_cast<char>(i / 4096);
  WriteAll(dir_ / "src/big.bin", data);
  // "3" a folder, "2" a file into it, "0" its information.
  sender->Request("3", "D:\\Data\\sub");
  EXPECT_TRUE(sender->SendFile("2", "D:\\Data\\sub\\big.bin", dir_ / "src/big.bin"));
  EXPECT_TRUE(ReadAll(fs::path(save_) / "sub/big.bin") == data);
  sender->Request("0", "D:\\Data\\sub\\big.bin");
  EXPECT_EQ(FieldMsg::Rev(sender->s, 5), "-1");
  EXPECT_EQ(MySocketUtil::ToInt64(FieldMsg::Rev(sender->s, 5)), int64_t(data.size()));
  FieldMsg::Rev(sender->s, 5);  // its time
  // "14" resumes at the sender's position.
  fs::resize_file(fs::path(save_) / "sub/big.bin", 1 << 20);
  EXPECT_TRUE(sender->SendFile("14", "D:\\Data\\sub\\big.bin", dir_ / "src/big.bin", 1 << 20));
  EXPECT_TRUE(ReadAll(fs::path(save_) / "sub/big.bin") == data);
  // "1" lists the folder.
  sender->Request("1", "D:\\Data\\sub");
  std::string listing = FieldMsg::Rev(sender->s, 5);
  EXPECT_NE(listing.find("big.bin"), std::string::npos);
  // A file that failed on the way and was sent again does not leave its
  // error on the completed item.
  ReceiveItemAppApi::SetFailure(root_, "D:\\Data", "PC1", "the connection was lost", false);
  // "12" totals and "13" completion reach the item; nonsense totals never go negative.
  FieldMsg::Send(sender->s, "FileReq", std::string("12"));
  FieldMsg::Send(sender->s, "TotalCount", std::string("-5"));
  FieldMsg::Send(sender->s, "TotalSize", std::string("100"));
  FieldMsg::Send(sender->s, "TotalCompletedSize", std::string("900"));
  FieldMsg::Send(sender->s, "FileReq", std::string("13"));
  EXPECT_EQ(ReceiveView::Item(root_, "D:\\Data", "PC1").StatusText, "Receiving");
  // "4" and "5" delete.
  WriteAll(fs::path(save_) / "gone/f", "f");
  sender->Request("4", "D:\\Data\\sub\\big.bin");
  sender->Request("5", "D:\\Data\\gone");
  sender->EndExchange();
  // "37" starts a second exchange on the same connection; its answer also
  // tells that the first one was fully served.
  MySocketUtil::SendData(sender->s, "37");
  EXPECT_EQ(FieldMsg::Rev(sender->s, 5), "37");
  TReceiveItemInfo item;
  ASSERT_TRUE(ReceiveItemInfoReadUtil::ReadItem(root_, "D:\\Data", "PC1", item));
  EXPECT_EQ(item.FileCount, 0);
  EXPECT_EQ(item.ItemSize, 100);
  EXPECT_EQ(item.CompletedSpace, 100);
  EXPECT_TRUE(item.IsCompleted);
  EXPECT_FALSE(item.IsFirstReceive);
  EXPECT_FALSE(fs::exists(fs::path(save_) / "sub/big.bin"));
  EXPECT_FALSE(fs::exists(fs::path(save_) / "gone"));
  EXPECT_EQ(ReceiveView::Item(root_, "D:\\Data", "PC1").StatusText, "");  // the exchange ended
  EXPECT_EQ(ReceiveView::Item(root_, "D:\\Data", "PC1").Error, "");       // complete: no error left
  EXPECT_EQ(sender->Start(root_, "D:\\Other", "PC1"), "Cancel");
}

// A packed archive ("30") unpacks within what the sender announced for the
// item ("12"); "37" answers only an archive unpacked whole.
TEST_F(ReceiveHandlerTest, PackedArchivesUnpackWithinWhatTheSenderAnnounced) {
  std::vector<TArchiveEntry> honest;
  int64_t honestBytes = 0;
  for (int i = 0; i < 2500; ++i) {
    honest.push_back({"d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt",
                      "content " + std::to_string(i), 1600000000 + i});
    honestBytes += static_cast<int64_t>(honest.back().Data.size());
  }
  struct Row {
    const char* name;
    std::vector<TArchiveEntry> entries;
    int64_t count, size;  // as announced
    const char* answer;
    const char* absent;  // a file that must not be written
  } const rows[] = {
      {"an honest batch", honest, 2500, honestBytes, "37", ""},
      {"names that climb out",
       {{"ok.txt", "ok", 0}, {"../escape.txt", "no", 0}, {"/abs.txt", "no", 0}},
       3,
       10,
       "ExtractError",
       "../escape.txt"},
      {"a bomb: 64 MiB of zeros in a small packet, 1 MiB announced",
       {{"ok.txt", "ok", 0}, {"bomb.bin", std::string(64 << 20, '\0'), 0, true}},
       2,
       1 << 20,
       "ExtractError",
       "bomb.bin"},
      {"far more entries than announced",
       [] {
         std::vector<TArchiveEntry> many;
         for (int i = 0; i < 40; ++i) many.push_back({"e" + std::to_string(i), "", 0});
         return many;
       }(),
       2, 0, "ExtractError", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SendBatch(row.count, row.size, BuildStoredArchive(row.entries)), row.answer);
    EXPECT_FALSE(fs::exists(fs::path(save_) / row.absent) && *row.absent) << row.absent;
    EXPECT_FALSE(fs::exists(dir_ / "escape.txt"));
    EXPECT_FALSE(fs::exists(fs::path(root_) / "escape.txt"));
    EXPECT_FALSE(fs::exists("/abs.txt"));
  }
  // The honest batch arrived whole, with its times.
  EXPECT_EQ(SendBatch(2500, honestBytes, BuildStoredArchive(honest)), "37");
  EXPECT_EQ(ReadAll(fs::path(save_) / "d6/f2498.txt"), "content 2498");
  auto time = fs::last_write_time(fs::path(save_) / "d0/f0.txt");
  auto unix = std::chrono::duration_cast<std::chrono::seconds>(
                  std::chrono::file_clock::to_sys(time).time_since_epoch())
                  .count();
  EXPECT_NEAR(static_cast<double>(unix), 1600000000.0, 2.0);
}

// A batch is unpacked while it arrives; when its connection drops midway,
// nothing it wrote stays (the sender counts none of it and sends it again).
TEST_F(ReceiveHandlerTest, ABatchCutMidStreamLeavesNoFile) {
  // A sender that sends small pieces and dawdles between them, so the cut
  // comes midway.
  struct TSlowSend : TNetworkFileSendHandle {
    using TNetworkFileSendHandle::TNetworkFileSendHandle;
    void Load(std::string archive, std::optional<TEncodedBlock> encoded) {
      SetMemorySource(std::move(archive), std::move(encoded));
    }
    int64_t getLimitSpace() override { return 16 << 10; }
    bool CheckNextSend() override {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return TNetworkFileSendHandle::CheckNextSend();
    }
  };
  // Stored blocks unpack on the way; so does a compressed one, inflated as
  // its pieces come.
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed ahead" : "stored");
    std::vector<TArchiveEntry> entries;
    int64_t bytes = 0;
    std::mt19937 noise(7);
    for (int i = 0; i < 3000; ++i) {
      std::string data(1024, '\0');
      for (char& c : data)
        c = compressed ? "the water of people "[noise() % 20] : static_cast<char>(noise());
      entries.push_back({"d/f" + std::to_string(i), data, 1600000000});
      bytes += 1024;
    }
    std::string archive = BuildStoredArchive(entries);
    TEncodedBlock block;
    ASSERT_EQ(SendFileUtil::EncodeAhead(archive.data(), archive.size(), block), compressed);
    auto sender = Connect();
    ASSERT_EQ(sender->Start(root_, "D:\\Data", "PC1"), "OK");
    FieldMsg::Send(sender->s, "FileReq", std::string("12"));
    FieldMsg::Send(sender->s, "TotalCount", int64_t(3000));
    FieldMsg::Send(sender->s, "TotalSize", bytes);
    FieldMsg::Send(sender->s, "TotalCompletedSize", int64_t(0));
    sender->Request("30", "D:\\Data\\dv_send_zip_temp.mwzip");
    TSlowSend packed("D:\\Data\\dv_send_zip_temp.mwzip");
    packed.Load(std::move(archive), block);
    packed.SetTcpSocket(&sender->s);
    auto sending = std::async(std::launch::async, [&] { return packed.Update(); });
    auto files = [&] {
      int n = 0;
      if (fs::exists(save_))
        for (const auto& e : fs::recursive_directory_iterator(save_)) n += e.is_regular_file();
      return n;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (files() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    int before = files();
    EXPECT_GT(before, 0);     // written on the way
    EXPECT_LT(before, 3000);  // and not all of it yet
    sender->s.Shutdown();
    EXPECT_FALSE(sending.get());
    EXPECT_EQ(packed.LastCompressed, compressed);
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (files() > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(files(), 0);
  }
}

// A zip item arrives as one archive, is extracted into the root and deleted;
// an archive whose files need more than the allowed space is cut there.
TEST_F(ReceiveHandlerTest, AZipItemIsExtractedIntoTheRootAndDeleted) {
  ReceiveItemAppApi::AddItem(root_, "D:\\Zipped.zip", "PC1", true, true);
  std::string save = ReceiveItemInfoReadUtil::ReadSavePath(root_, "D:\\Zipped.zip", "PC1");
  fs::create_directories(dir_ / "outside");
  fs::create_directory_symlink(dir_ / "outside", fs::path(root_) / "linkdir");
  WriteAll(dir_ / "src/Zipped.zip", BuildStoredArchive({{"top/a.txt", "alpha", 1600000000},
                                                        {"../../out.txt", "x", 0},
                                                        {"linkdir/evil.txt", "x", 0}}));
  auto sender = Connect();
  ASSERT_EQ(sender->Start(root_, "D:\\Zipped.zip", "PC1"), "OK");
  EXPECT_TRUE(sender->SendFile("2", "D:\\Zipped.zip", dir_ / "src/Zipped.zip"));
  sender->EndExchange();
  MySocketUtil::SendData(sender->s, "37");
  EXPECT_EQ(FieldMsg::Rev(sender->s, 5), "37");
  EXPECT_EQ(ReadAll(fs::path(root_) / "top/a.txt"), "alpha");
  // Entries were refused, so the archive stays: nothing of it is lost.
  EXPECT_TRUE(fs::exists(save));
  EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "out.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "outside/evil.txt"));  // not through a link in the root

  // An archive unpacked whole goes.
  ReceiveItemAppApi::AddItem(root_, "D:\\Clean.zip", "PC1", true, true);
  std::string clean = ReceiveItemInfoReadUtil::ReadSavePath(root_, "D:\\Clean.zip", "PC1");
  WriteAll(dir_ / "src/Clean.zip", BuildStoredArchive({{"clean/b.txt", "beta", 1600000000}}));
  auto second = Connect();
  ASSERT_EQ(second->Start(root_, "D:\\Clean.zip", "PC1"), "OK");
  EXPECT_TRUE(second->SendFile("2", "D:\\Clean.zip", dir_ / "src/Clean.zip"));
  second->EndExchange();
  MySocketUtil::SendData(second->s, "37");
  EXPECT_EQ(FieldMsg::Rev(second->s, 5), "37");
  EXPECT_EQ(ReadAll(fs::path(root_) / "clean/b.txt"), "beta");
  EXPECT_FALSE(fs::exists(clean));

  TArchiveOptions tight;
  tight.Base = (dir_ / "tight").string();
  tight.SpaceLimit = 8;
  auto result = ExtractArchiveFromMemory(
      BuildStoredArchive(
          {{"small", "1234", 0}, {"big", std::string(100, 'b'), 0}, {"more", "5678", 0}}),
      tight);
  EXPECT_EQ(result.Extracted, 2);
  EXPECT_EQ(result.Skipped, 1);
  EXPECT_FALSE(fs::exists(dir_ / "tight/big"));
}

// "sf_asi" from a sender: a new item gets a save name of its own, an item
// already there becomes not completed and not cancelled again.
TEST_F(ReceiveHandlerTest, ASenderAddingAnItemGetsAUniqueSaveName) {
  RegisterReceiveHandlers();
  fs::create_directories(fs::path(root_) / "Photos");
  TSendItemAddMsg add;
  add.PcID = "PC7";
  add.ReceiveRootPath = root_;
  add.SourcePath = "C:\\Users\\u\\Photos\\";
  PcMsgHandlers::Run("sf_asi", add);
  EXPECT_EQ(ReceiveItemInfoReadUtil::ReadSavePath(root_, add.SourcePath, "PC7"),
            root_ + "/Photos(1)");
  ReceiveInfoWrite::SetIsCancel(root_, add.SourcePath, "PC7", true);
  PcMsgHandlers::Run("sf_asi", add);
  EXPECT_FALSE(ReceiveItemInfoReadUtil::ReadIsSendCancel(root_, add.SourcePath, "PC7"));
  TSfItemMsg waiting;
  waiting.PcID = "PC7";
  waiting.ReceiveRootPath = root_;
  waiting.SourcePath = add.SourcePath;
  PcMsgHandlers::Run("sf_wsi", waiting);
  EXPECT_EQ(ReceiveView::Item(root_, add.SourcePath, "PC7").StatusText, "Waiting");
  TSendItemAddMsg hostile = add;
  hostile.SourcePath = "..";
  PcMsgHandlers::Run("sf_asi", hostile);
  EXPECT_EQ(ReceiveItemInfoReadUtil::ReadSavePath(root_, "..", "PC7"), root_ + "/Received");
  // A flood of items from one sender stops at its bound.
  for (size_t i = 0; i < kMaxItemsPerSender + 50; ++i) {
    TSendItemAddMsg flood = add;
    flood.PcID = "FLOOD";
    flood.SourcePath = "/f" + std::to_string(i);
    PcMsgHandlers::Run("sf_asi", flood);
  }
  EXPECT_EQ(ReceiveRootInfoReadUtil::ReadOwnerPathList(root_, "FLOOD").size(), kMaxItemsPerSender);
  PcMsgHandlers::Clear();
}

// Request paths a hostile sender may name: each one ends the exchange, and
// nothing outside the item's folder is created, changed, read or deleted.
TEST_F(ReceiveHandlerTest, HostileRequestPathsTouchNothingOutside) {
  WriteAll(dir_ / "outside/keep.txt", "keep");
  WriteAll(dir_ / "in/Data2/x", "sibling");
  fs::create_directories(save_);
  fs::create_directory_symlink(dir_ / "outside", fs::path(save_) / "link");
  fs::create_symlink(dir_ / "outside/keep.txt", fs::path(save_) / "filelink");
  const auto rows = TestFiles::HostilePeerPaths("D:\\Data", "\\", "Data");
  for (const auto& path : rows) {
    for (const char* code : {"4", "5", "3", "0", "1"}) {
      SCOPED_TRACE(std::string(code) + " " + path.substr(0, 40));
      auto sender = Connect();
      ASSERT_EQ(sender->Start(root_, "D:\\Data", "PC1"), "OK");
      sender->Request(code, path);
      EXPECT_TRUE(sender->Closed(5s)) << "the exchange went on";
    }
  }
  EXPECT_EQ(ReadAll(dir_ / "outside/keep.txt"), "keep");
  EXPECT_EQ(ReadAll(dir_ / "in/Data2/x"), "sibling");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "outside"), fs::directory_iterator()), 1);
  // The receiver keeps serving.
  EXPECT_EQ(Connect()->Start(root_, "D:\\Data", "PC1"), "OK");
}

TEST_F(ReceiveHandlerTest, ThirtyAtOnceThenBusyAndIdleConnectionsClose) {
  MyReceiveFileHandler().IdleSeconds = 1;
  std::vector<std::unique_ptr<TSender>> held;
  for (size_t i = 0; i < TMyReceiveFileHandler::kMaxThreads; ++i) {
    held.push_back(Connect());
    ASSERT_EQ(held.back()->busy, "0") << i;
    ASSERT_EQ(held.back()->Start(root_, "D:\\Data", "PC1"), "OK");
  }
  EXPECT_EQ(Connect()->busy, "-1");  // the 31st
  // An exchange ends; its connection then stays idle and is closed.
  held[0]->EndExchange();
  EXPECT_TRUE(held[0]->Closed(5s));
  for (auto& h : held) h->s.Shutdown();
  held.clear();
  for (int i = 0; i < 100 && MyReceiveFileHandler().ThreadCount() > 0; ++i)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Connect()->busy, "0");
}

// A sender that opens a connection and says nothing (or only part of its
// request) is dropped after one request wait, not one per field.
TEST_F(ReceiveHandlerTest, ASilentRequestIsDroppedAfterOneWait) {
  MyReceiveFileHandler().RequestWaitSeconds = 2;
  for (int fields : {0, 1}) {
    auto sender = Connect();
    ASSERT_EQ(sender->busy, "0");
    if (fields > 0) FieldMsg::Send(sender->s, "ReceiveRootPath", root_);
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(sender->Closed(10s)) << fields;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3500ms) << fields;
  }
}

TEST(ReceiveNames, UniqueSaveNames) {
  fs::path dir = fs::temp_directory_path() / ("names-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "Data");
  WriteAll(dir / "a.txt", "");
  WriteAll(dir / "a(1).txt", "");
  EXPECT_EQ(UniqueSavePath(dir.string(), "Data", false), (dir / "Data(1)").string());
  EXPECT_EQ(UniqueSavePath(dir.string(), "Data", true), (dir / "Data").string());  // no such file
  EXPECT_EQ(UniqueSavePath(dir.string(), "a.txt", true), (dir / "a(2).txt").string());
  EXPECT_EQ(UniqueSavePath(dir.string(), "new", false), (dir / "new").string());
  EXPECT_TRUE(FolderIsWritable(dir.string()));
  EXPECT_FALSE(fs::exists(dir / "Milkwagon_TestModify.tmp"));
  fs::remove_all(dir);
}

}  // namespace
