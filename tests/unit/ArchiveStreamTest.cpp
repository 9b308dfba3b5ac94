// Unpacking an archive while it arrives: whatever the pieces, it leaves
// exactly what unpacking the whole archive leaves; a stream cut short or
// taken back leaves no file; hostile entries fare as they do whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "platform/File.h"
#include "transfer/Archive.h"

namespace {

namespace fs = std::filesystem;

// Every file below root: its relative path, bytes and time.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    platform::TPathInfo info;
    platform::StatPath(e.path().string(), info, false);
    files[fs::relative(e.path(), root).string()] =
        bytes.str() + "@" + std::to_string(info.ModifiedUnix);
  }
  return files;
}

class ArchiveStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("astream-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  TArchiveOptions Options(const std::string& base) {
    TArchiveOptions o;
    o.Base = (dir_ / base).string();
    return o;
  }
  // Feeds the archive in pieces of `piece` bytes from a buffer reserved
  // whole, as a memory target holds it, then finishes.
  TArchiveResult Stream(const std::string& zip, size_t piece, const std::string& base) {
    std::string memory;
    memory.reserve(zip.size());
    TArchiveStreamer streamer(Options(base));
    for (size_t at = 0; at < zip.size(); at += piece) {
      memory.append(zip, at, std::min(piece, zip.size() - at));
      streamer.Grew(memory.data(), memory.size());
    }
    return streamer.Finish(memory);
  }
  fs::path dir_;
};

std::vector<TArchiveEntry> Entries() {
  std::vector<TArchiveEntry> e;
  for (int i = 0; i < 40; ++i)
    e.push_back({"d" + std::to_string(i % 3) + "/sub/f" + std::to_string(i),
                 std::string(static_cast<size_t>(1 + i * 997), char('a' + i % 26)),
                 1700000000 + i * 7});
  e.push_back({"报告/年度 总结.txt", "non-ASCII name", 1600000000});
  e.push_back({"big.bin", std::string(131072, 'x'), 1650000000});
  e.push_back({"one", "1", 1500000000});
  return e;
}

// The packed archives are written by hand for speed; peers must get the
// very bytes libzip writes, in any time zone.
TEST(ArchiveWriter, WritesTheBytesLibzipWrites) {
  std::vector<TArchiveEntry> repeated = {{"a", "first", 1700000000}, {"a", "second", 1700000000}};
  std::vector<TArchiveEntry> many;
  for (int i = 0; i < 1000; ++i)
    many.push_back(
        {"f" + std::to_string(i), std::string(static_cast<size_t>(i % 50), 'z'), 1700000000 + i});
  struct TCase {
    const char* What;
    std::vector<TArchiveEntry> Entries;
  } cases[] = {
      {"varied names and sizes", Entries()},
      {"an empty file", {{"empty", "", 1700000000}}},
      {"before 1980, in summer, odd seconds",
       {{"old", "x", 300000000}, {"summer", "y", 1690000001}, {"winter", "w", 1700000003}}},
      {"a repeated name", repeated},
      {"a thousand entries", many},
      {"nothing", {}},
  };
  const char* saved = std::getenv("TZ");
  std::string keep = saved ? saved : "";
  for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    for (const auto& c : cases) {
      std::string ours = BuildStoredArchive(c.Entries);
      EXPECT_EQ(ours, ArchiveDetail::BuildWithLibzip(c.Entries)) << c.What << " in " << zone;
    }
  }
  if (saved) {
    ::setenv("TZ", keep.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TEST_F(ArchiveStreamTest, AnyPiecesLeaveWhatTheWholeArchiveLeaves) {
  auto entries = Entries();
  // A compressed entry in the middle: the stream stops there and the rest
  // is unpacked from the whole archive.
  auto withDeflate = entries;
  withDeflate.insert(withDeflate.begin() + 20,
                     {"packed.txt", std::string(50000, 'z'), 1400000000, true});
  struct Case {
    const char* what;
    std::vector<TArchiveEntry> entries;
    size_t piece;
  } cases[] = {{"one byte at a time", entries, 1},
               {"odd pieces", entries, 4099},
               {"network pieces", entries, 512 << 10},
               {"all at once", entries, 1 << 30},
               {"a compressed entry midway", withDeflate, 7000}};
  int n = 0;
  for (const auto& c : cases) {
    std::string zip = BuildStoredArchive(c.entries);
    std::string whole = "whole" + std::to_string(n), streamed = "streamed" + std::to_string(n);
    ++n;
    TArchiveResult expected = ExtractArchiveFromMemory(zip, Options(whole));
    TArchiveResult got = Stream(zip, c.piece, streamed);
    EXPECT_TRUE(got.Opened) << c.what;
    EXPECT_EQ(got.Extracted, expected.Extracted) << c.what;
    EXPECT_EQ(got.Skipped, 0) << c.what;
    EXPECT_EQ(got.Bytes, expected.Bytes) << c.what;
    EXPECT_EQ(Tree(dir_ / streamed), Tree(dir_ / whole)) << c.what;
    EXPECT_EQ(Tree(dir_ / streamed).size(), c.entries.size()) << c.what;
  }
}

// The directory, not the local headers, has the last word: where the two
// disagree, the streamed files end as whole extraction leaves them.
TEST_F(ArchiveStreamTest, ADirectoryThatDisagreesWithTheHeadersDecides) {
  std::string good = BuildStoredArchive(Entries());
  size_t eocd = good.size() - 22;
  auto le = [&](size_t at) {
    return size_t(uint8_t(good[at])) | size_t(uint8_t(good[at + 1])) << 8 |
           size_t(uint8_t(good[at + 2])) << 16 | size_t(uint8_t(good[at + 3])) << 24;
  };
  size_t first = le(eocd + 16), second = first + 46 + (le(first + 28) & 0xFFFF);
  struct Case {
    const char* what;
    size_t at;  // the byte changed
    char to;
  } cases[] = {
      {"another checksum", second + 16, 'X'},
      {"another size", second + 24, 'Y'},
      {"another name", second + 46, 'Q'},
      {"another time", first + 12, 'T'},
      {"one entry fewer in the count", eocd + 10, char(good[eocd + 10] - 1)},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string zip = good;
    zip[c.at] = c.to;
    std::string whole = "whole" + std::to_string(n), streamed = "streamed" + std::to_string(n);
    ++n;
    TArchiveResult expected = ExtractArchiveFromMemory(zip, Options(whole));
    TArchiveResult got = Stream(zip, 4099, streamed);
    EXPECT_EQ(got.Extracted, expected.Extracted) << c.what;
    EXPECT_EQ(got.Skipped, expected.Skipped) << c.what;
    EXPECT_EQ(Tree(dir_ / streamed), Tree(dir_ / whole)) << c.what;
  }
}

TEST_F(ArchiveStreamTest, AStreamCutOrTakenBackLeavesNoFile) {
  std::string zip = BuildStoredArchive(Entries());
  for (size_t cut : {size_t(100), zip.size() / 3, zip.size() - 30}) {
    std::string memory;
    memory.reserve(zip.size());
    std::string base = "cut" + std::to_string(cut);
    {
      TArchiveStreamer streamer(Options(base));
      memory.append(zip, 0, cut);
      streamer.Grew(memory.data(), memory.size());
      if (cut == zip.size() / 3) streamer.Abandon();
      if (cut == zip.size() - 30) {
        // The files whose bytes are here are written before the end comes.
        for (int i = 0; i < 200 && Tree(dir_ / base).size() < Entries().size(); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(Tree(dir_ / base).size(), Entries().size());
      }
      // otherwise the streamer goes with the stream, as when a connection drops
    }
    EXPECT_TRUE(Tree(dir_ / base).empty()) << cut;
  }
  // A block taken back: what was written from it goes, and the finished
  // archive still unpacks whole.
  std::string memory;
  memory.reserve(zip.size());
  TArchiveStreamer streamer(Options("rewound"));
  memory.append(zip, 0, zip.size() / 2);
  streamer.Grew(memory.data(), memory.size());
  streamer.Rewound(1000);
  memory.resize(1000);
  memory.append(zip, 1000, std::string::npos);
  streamer.Grew(memory.data(), memory.size());
  TArchiveResult r = streamer.Finish(memory);
  EXPECT_EQ(r.Skipped, 0);
  EXPECT_EQ(Tree(dir_ / "rewound").size(), Entries().size());
}

TEST_F(ArchiveStreamTest, HostileEntriesFareAsTheyDoWhole) {
  fs::create_directories(dir_ / "outside");
  std::vector<TArchiveEntry> entries = {{"ok.txt", "fine", 1700000000},
                                        {"../outside/escaped.txt", "no", 1700000000},
                                        {"/etc/absolute.txt", "no", 1700000000},
                                        {"link/through.txt", "no", 1700000000},
                                        {"after.txt", "still fine", 1700000000}};
  std::string zip = BuildStoredArchive(entries);
  // A link in the receive folder that leads out of it.
  fs::create_directories(dir_ / "hostile");
  fs::create_directory_symlink(dir_ / "outside", dir_ / "hostile" / "link");
  TArchiveResult r = Stream(zip, 333, "hostile");
  EXPECT_EQ(r.Extracted, 2);
  EXPECT_EQ(r.Skipped, 3);
  EXPECT_TRUE(fs::is_empty(dir_ / "outside"));
  EXPECT_TRUE(fs::exists(dir_ / "hostile" / "after.txt"));
  // A damaged entry (its bytes no longer match their checksum) is written
  // neither by the stream nor at the end.
  std::string damaged = BuildStoredArchive({{"a.txt", "aaaa", 1}, {"b.txt", "bbbb", 2}});
  size_t at = damaged.find("bbbb");
  ASSERT_NE(at, std::string::npos);
  damaged[at] = 'X';
  r = Stream(damaged, 10, "damaged");
  EXPECT_EQ(r.Extracted, 1);
  EXPECT_EQ(r.Skipped, 1);
  EXPECT_FALSE(fs::exists(dir_ / "damaged" / "b.txt"));
  EXPECT_TRUE(fs::exists(dir_ / "damaged" / "a.txt"));
}

// A name with a NUL in it names no file: it is refused, never written with
// the NUL changed (libzip reads it with a space there), whether the archive
// comes as a stream, whole in memory or as a file.
TEST_F(ArchiveStreamTest, ANameHoldingANulIsRefusedEveryWay) {
  std::string zip =
      BuildStoredArchive({{"ok.txt", "fine", 1700000000}, {"aXb.txt", "nul", 1700000000}});
  for (size_t at = 0; (at = zip.find("aXb.txt", at)) != std::string::npos; ++at) zip[at + 1] = '\0';
  fs::create_directories(dir_);
  std::ofstream(dir_ / "nul.zip", std::ios::binary) << zip;
  struct TWay {
    const char* name;
    std::function<TArchiveResult()> extract;
  } ways[] = {
      {"stream", [&] { return Stream(zip, 7, "stream"); }},
      {"memory", [&] { return ExtractArchiveFromMemory(zip, Options("memory")); }},
      {"file",
       [&] { return ExtractArchiveFromFile((dir_ / "nul.zip").string(), Options("file")); }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.name);
    TArchiveResult r = w.extract();
    EXPECT_EQ(r.Extracted, 1);
    EXPECT_EQ(r.Skipped, 1);
    EXPECT_EQ(Tree(dir_ / w.name).size(), 1u);
    EXPECT_FALSE(fs::exists(dir_ / w.name / "a b.txt"));
  }
}

}  // namespace
