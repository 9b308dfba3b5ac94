// The packing of small files for sending: which files go into archives,
// how many per archive, and what an archive unpacks to.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "send/SendPacker.h"
#include "transfer/Archive.h"

namespace {

namespace fs = std::filesystem;

class SendPackerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("pack-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "src");
    src_ = (dir_ / "src").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  TScanResultInfo AddFile(const std::string& rel) {
    return {TScanResultKind::AddFile, src_ + "/" + rel, 0, {}, 0};
  }
  fs::path dir_;
  std::string src_;
};

TEST_F(SendPackerTest, TwentyFiveHundredSmallFilesTravelInArchivesOf1000_1000And500) {
  std::vector<TScanResultInfo> results;
  for (int i = 0; i < 2500; ++i) {
    std::string rel = "d" + std::to_string(i % 7) + "/f" + std::to_string(i);
    TestFiles::WriteAll(dir_ / "src" / rel, std::string(10240, static_cast<char>('a' + i % 26)));
    results.push_back(AddFile(rel));
  }
  TCompressSendFileHandle packer(src_);
  std::vector<size_t> archives;
  std::vector<TScanResultInfo> sent;
  auto take = [&](std::optional<TScanResultInfo> r) {
    if (!r) return;
    ASSERT_EQ(r->Kind, TScanResultKind::AddZip);
    EXPECT_EQ(r->SourceFilePath, src_ + "/dv_send_zip_temp.mwzip");
    EXPECT_EQ(r->TotalSize, int64_t(packer.TakenPaths().size()) * 10240);
    archives.push_back(packer.TakenPaths().size());
    sent.push_back(*r);
  };
  for (const auto& r : results) take(packer.Offer(r));
  take(packer.TakeZip());
  EXPECT_EQ(archives, (std::vector<size_t>{1000, 1000, 500}));
  // The archives unpack to the files, below the item's folder.
  TArchiveOptions options;
  options.Base = (dir_ / "dst").string();
  int extracted = 0;
  for (const auto& z : sent) extracted += ExtractArchiveFromMemory(z.ZipStream, options).Extracted;
  EXPECT_EQ(extracted, 2500);
  EXPECT_EQ(TestFiles::ReadAll(dir_ / "dst/d3/f1234"), TestFiles::ReadAll(dir_ / "src/d3/f1234"));
}

TEST_F(SendPackerTest, OnlyFilesOfOneByteTo128KiBArePacked) {
  struct Row {
    std::string name;
    int64_t size;
    bool packed;
  } rows[] = {{"empty", 0, false},
              {"one", 1, true},
              {"limit", 131072, true},
              {"over", 131073, false},
              {"中 文", 10, true}};
  TCompressSendFileHandle packer(src_);
  for (const auto& row : rows) {
    TestFiles::WriteAll(dir_ / "src" / row.name, std::string(static_cast<size_t>(row.size), 'x'));
    auto out = packer.Offer(AddFile(row.name));
    EXPECT_EQ(!out.has_value(), row.packed) << row.name;
  }
  // Missing files, folders and other kinds pass through untouched.
  EXPECT_TRUE(packer.Offer(AddFile("missing")).has_value());
  fs::create_directories(dir_ / "src/folder");
  EXPECT_TRUE(packer.Offer(AddFile("folder")).has_value());
  TScanResultInfo remove{TScanResultKind::RemoveFile, src_ + "/one", 0, {}, 0};
  EXPECT_EQ(packer.Offer(remove)->Kind, TScanResultKind::RemoveFile);
  auto zip = packer.TakeZip();
  ASSERT_TRUE(zip.has_value());
  EXPECT_EQ(zip->TotalSize, 1 + 131072 + 10);
  EXPECT_FALSE(packer.TakeZip().has_value());  // nothing open any more
}

TEST_F(SendPackerTest, TenMebibytesCloseAnArchive) {
  TCompressSendFileHandle packer(src_);
  int packed = 0;
  std::optional<TScanResultInfo> out;
  for (int i = 0; i < 200 && !out; ++i) {
    TestFiles::WriteAll(dir_ / "src" / std::to_string(i), std::string(131072, 'y'));
    out = packer.Offer(AddFile(std::to_string(i)));
    ++packed;
  }
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(packed, 80);  // 80 x 128 KiB = 10 MiB
  EXPECT_EQ(out->TotalSize, TCompressSendFileHandle::kMaxZipSize);
}

}  // namespace

namespace {

// Packing ahead sends exactly what one thread offering the results one by
// one sends, in the same order, whatever the consumer's pace; a stop in the
// middle of an archive ends the worker without sending it.
TEST_F(SendPackerTest, PackingAheadKeepsTheOrderOfOneThreadAndStopsMidArchive) {
  std::vector<TScanResultInfo> results;
  for (int i = 0; i < 2600; ++i) {
    std::string rel = "d" + std::to_string(i % 5) + "/f" + std::to_string(i);
    // Every 300th file is too large to pack and goes on its own between archives.
    size_t size = i % 300 == 0 ? 200000 : 1000 + i % 17;
    TestFiles::WriteAll(dir_ / "src" / rel, std::string(size, static_cast<char>('a' + i % 26)));
    results.push_back(AddFile(rel));
    if (i % 1000 == 0)
      results.push_back({TScanResultKind::AddFolder, src_ + "/d" + std::to_string(i), 0, {}, 0});
  }
  auto describe = [](const TScanResultInfo& r, const std::vector<std::string>& paths) {
    return std::to_string(static_cast<int>(r.Kind)) + " " + r.SourceFilePath + " " +
           std::to_string(paths.size()) + " " + std::to_string(r.ZipStream.size());
  };
  std::vector<std::string> expected;
  TCompressSendFileHandle packer(src_);
  for (const auto& r : results)
    if (auto out = packer.Offer(r))
      expected.push_back(describe(*out, out->Kind == TScanResultKind::AddZip
                                            ? packer.TakenPaths()
                                            : std::vector<std::string>{}));
  if (auto zip = packer.TakeZip()) expected.push_back(describe(*zip, packer.TakenPaths()));
  ASSERT_GT(expected.size(), 10u);

  for (int consumerPauseMs : {0, 5}) {
    TPackAhead ahead(src_, results);
    std::vector<std::string> got;
    for (;;) {
      TPackAhead::TOut out;
      auto next = ahead.Next(out, 200);
      if (next == TPackAhead::TNext::End) break;
      if (next == TPackAhead::TNext::Wait) continue;
      got.push_back(describe(out.Result, out.Paths));
      if (consumerPauseMs) std::this_thread::sleep_for(std::chrono::milliseconds(consumerPauseMs));
    }
    EXPECT_EQ(got, expected) << "consumer pause " << consumerPauseMs << " ms";
  }

  // A stop after the first archive: the worker ends at once, nothing more comes.
  TPackAhead stopped(src_, results);
  TPackAhead::TOut first;
  while (stopped.Next(first, 200) == TPackAhead::TNext::Wait) {
  }
  stopped.Stop();
  auto start = std::chrono::steady_clock::now();
  int more = 0;
  for (TPackAhead::TOut out; stopped.Next(out, 200) == TPackAhead::TNext::Item;) ++more;
  EXPECT_LE(more, static_cast<int>(TPackAhead::kMaxReadyItems));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// An archive is compressed ahead of the link only while another waits for
// the link, and as the connection's measured rates say (compressed until
// measured); the first, which the link waits for, and data that does not
// shrink go stored. What is compressed restores exactly to the archive.
TEST_F(SendPackerTest, ArchivesAreCompressedAheadAsTheMeasuredRatesSay) {
  std::string text;
  while (text.size() < 3000)
    text += "the water of the people is there " + std::to_string(text.size());
  std::vector<TScanResultInfo> results;
  for (int i = 0; i < 2500; ++i) {
    std::string rel = "f" + std::to_string(i);
    TestFiles::WriteAll(dir_ / "src" / rel, i < 1250 ? text : TestFiles::RandomBytes(3000, i));
    results.push_back(AddFile(rel));
  }
  enum { Undecided, Stored, Compressed };
  struct Row {
    const char* name;
    bool withChoice;
    double storedRate, compressedRate;
    std::vector<int> expected;  // per archive: 1,000 text, 250 text + 750 random, 500 random
  } const rows[] = {
      {"nothing measured", true, 0, 0, {Stored, Compressed, Stored}},
      {"compressing measured faster", true, 100, 200, {Stored, Compressed, Stored}},
      {"storing measured faster", true, 200, 100, {Stored, Stored, Stored}},
      {"no connection to measure", false, 0, 0, {Undecided, Undecided, Undecided}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::shared_ptr<TStreamChoice> choice;
    if (row.withChoice) {
      choice = std::make_shared<TStreamChoice>();
      choice->Rate[0] = row.storedRate;
      choice->Rate[1] = row.compressedRate;
    }
    TPackAhead ahead(src_, results, choice);
    // Nothing is taken before two archives wait: the second is decided
    // with the first waiting.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ahead.ReadyZips() < 2 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::vector<int> got;
    for (TPackAhead::TOut out; ahead.Next(out, 5000) == TPackAhead::TNext::Item;) {
      ASSERT_EQ(out.Result.Kind, TScanResultKind::AddZip);
      if (!out.Encoded) {
        got.push_back(Undecided);
        continue;
      }
      got.push_back(out.Encoded->Buffer.empty() ? Stored : Compressed);
      if (!out.Encoded->Buffer.empty()) {
        std::string restored;
        std::string buffer(out.Encoded->Buffer.begin(), out.Encoded->Buffer.end());
        EXPECT_TRUE(SendFileUtil::DecompressStream(buffer, restored));
        EXPECT_EQ(restored, out.Result.ZipStream);
        EXPECT_EQ(out.Encoded->RawSize, static_cast<int64_t>(out.Result.ZipStream.size()));
      }
    }
    EXPECT_EQ(got, row.expected);
  }
}

}  // namespace
