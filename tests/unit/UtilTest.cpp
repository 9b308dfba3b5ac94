// The common utilities against their documented results.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "core/AppData.h"
#include "core/DateTime.h"
#include "core/Identity.h"
#include "core/IniFile.h"
#include "core/MemoryBudget.h"
#include "core/NetUtil.h"
#include "core/PathUtil.h"
#include "core/SizeUtil.h"
#include "core/TimeUtil.h"

namespace {

// Each unit divides by 1024, and the value is cut to at most three digits, never rounded: 2096128
// / 1048576 = 1.999 gives 1.99 MB, and 999999 / 1024 = 976.56 gives 976 KB. Negative sizes show as
// 0 B, and GB is the top unit, so 2 TB reads 2048 GB.
TEST(SizeText, ThreeDigitsCutNeverRounded) {
  struct Case {
    int64_t size;
    const char* text;
  } cases[] = {
      {-5, "0 B"},
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1 KB"},
      {1536, "1.5 KB"},
      {999999, "976 KB"},
      {1048575, "1023 KB"},
      {2096128, "1.99 MB"},
      {1288490188, "1.19 GB"},
      {10485760, "10 MB"},
      {1073741824LL * 2048, "2048 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(MySize::getFileSizeStr(c.size), c.text) << c.size;
}

TEST(SizeText, ParsingAndUnits) {
  // A number must carry a unit; "12" alone parses to 0.
  EXPECT_EQ(MySize::getFileSize("1.5 KB"), 1536);
  EXPECT_EQ(MySize::getFileSize("1023 B"), 1023);
  EXPECT_EQ(MySize::getFileSize("2 GB"), 2 * MySize::GB);
  EXPECT_EQ(MySize::getFileSize("12"), 0);
  // Index 3 multiplies by 1024 GB, and index 7 leaves the value as given.
  EXPECT_EQ(MySize::getSizeValue(3, 1), 1024 * MySize::GB);
  EXPECT_EQ(MySize::getSizeValue(7, 5), 5);
  EXPECT_EQ(MySize::getSpaceValue(3, "MB"), 3 * MySize::MB);
  // The order is reversed: a smaller first argument gives 1 and a larger one gives -1.
  EXPECT_EQ(MySize::compareSize(1, 2), 1);
  EXPECT_EQ(MySize::compareSize(2, 2), 0);
  EXPECT_EQ(MySize::compareSize(3, 2), -1);
}

// Totals summed from a peer's listing stop at the ends of the range.
TEST(SizeText, SaturatingTotals) {
  struct Row {
    int64_t a, b, sum;
  } const rows[] = {
      {1, 2, 3},
      {INT64_MAX - 1, 1, INT64_MAX},
      {INT64_MAX, 1, INT64_MAX},
      {int64_t(1) << 62, int64_t(1) << 62, INT64_MAX},
      {INT64_MIN, -1, INT64_MIN},
      {INT64_MAX, -5, INT64_MAX - 5},
  };
  // SaturatingAdd clamps at INT64_MAX and INT64_MIN instead of wrapping: 2^62 + 2^62 = 2^63 is one
  // past the maximum and stays at INT64_MAX.
  for (const auto& r : rows) EXPECT_EQ(MySize::SaturatingAdd(r.a, r.b), r.sum) << r.a << "+" << r.b;
}

TEST(PercentAndCount, Table) {
  // The arguments are (total, part), and the result is cut down and capped at 100: 99 of 200 is
  // 49.5, which gives 49, and 250 of 200 gives 100. A zero total counts as complete.
  EXPECT_EQ(MyPercentage::getPercent(0, 0), 100);
  EXPECT_EQ(MyPercentage::getPercent(200, 250), 100);
  EXPECT_EQ(MyPercentage::getPercent(200, 99), 49);
  // 2^61 of 2^62 must give 50 even though 2^62 × 100 would overflow int64.
  EXPECT_EQ(MyPercentage::getPercent(1LL << 62, 1LL << 61), 50);  // no overflow
  EXPECT_EQ(MyPercentage::getPercentageStr(45), "45 %");
  EXPECT_EQ(MyPercentage::getPercentageStr(130), "100 %");
  EXPECT_EQ(MyPercentage::getStrToPercentage("45 %"), 45);
  EXPECT_EQ(MyPercentage::getStrToPercentage("x"), 0);
  // Prints the second size over the first.
  EXPECT_EQ(MyPercentage::getCompareStr(2048, 1024), "1 KB/2 KB");
  EXPECT_EQ(MyCount::getCountStr(1234567), "1,234,567");
  EXPECT_EQ(MyCount::getCountStr(1000), "1,000");
  EXPECT_EQ(MyCount::getCountStr(999), "999");
  // Thousands separators are removed; anything that is not a number gives 0.
  EXPECT_EQ(MyCount::getCountInt("1,234,567"), 1234567);
  EXPECT_EQ(MyCount::getCountInt("a,b"), 0);
}

TEST(TimeText, DistancesAndTypes) {
  TDateTime now = DateTimeUtil::Encode(2026, 3, 10, 12);
  auto minus = [&](double days) { return TDateTime(now.Value - days); };
  // Whole days are cut down (3.5 gives 3), and anything older shows as at most 365 Days.
  EXPECT_EQ(MyDatetime::getAgoStr(minus(3.5), now), "3 Days ago");
  EXPECT_EQ(MyDatetime::getAgoStr(minus(400), now), "365 Days ago");
  EXPECT_EQ(MyDatetime::getAfterStr(TDateTime(now.Value + 2.5 / 24), now), "2 Hours");
  // A time already past still reads "1 Minutes" rather than zero or a negative value.
  EXPECT_EQ(MyDatetime::getAfterStr(minus(10.0 / 86400), now), "1 Minutes");
  // Equals allows less than five seconds of difference: 4.9 s matches and 5.0 s does not.
  EXPECT_TRUE(MyDatetime::Equals(now, TDateTime(now.Value + 4.9 / 86400)));
  EXPECT_FALSE(MyDatetime::Equals(now, TDateTime(now.Value + 5.0 / 86400)));
  EXPECT_EQ(TimeTypeUtil::getMinShowStr(90), "1.5 Hours");
  EXPECT_EQ(TimeTypeUtil::getMinShowStr(120), "2 Hours");
  EXPECT_EQ(TimeTypeUtil::getMinShowStr(5), "5 Minutes");
  EXPECT_EQ(TimeTypeUtil::getSecondShowStr(90), "1.5 Minutes");
  // 20160 minutes = 2 × 7 × 24 × 60, so the largest whole unit is two weeks.
  EXPECT_EQ(TimeTypeUtil::FindTimeInfo(20160).TimeType, TimeTypeUtil::kWeek);
  EXPECT_EQ(TimeTypeUtil::FindTimeInfo(20160).TimeValue, 2);
  EXPECT_EQ(TimeTypeUtil::getTimeShow(2, 3), "3 Days");
  // Weekday 0 is Sunday.
  EXPECT_EQ(ScheduleUtil::getShowWeek(0), "Sunday");
  EXPECT_EQ(ScheduleUtil::getMinValue(5), 30);
  EXPECT_EQ(ScheduleUtil::getMinValue(6), 0);
  EXPECT_EQ(ScheduleUtil::getHourValue(5), 6);
  EXPECT_EQ(ScheduleUtil::getHourValue(9), 12);
}

// The type selects the rule: 0 means now; 1 and 2 add an interval picked by i to last; 3 is daily
// at hour i, or tomorrow if last already ran today after that; 4 is weekly on weekday i at hour,
// with weeks starting on Monday; 5 is monthly on day i + 1 at hour.
TEST(Schedule, NextTimeForEveryKind) {
  using DateTimeUtil::Encode;
  // Wednesday 2026-03-11 10:30.
  TDateTime now = Encode(2026, 3, 11, 10, 30);
  // The last run was earlier the same morning, which decides the daily cases.
  TDateTime last = Encode(2026, 3, 11, 9, 0);
  struct Case {
    const char* name;
    int type, i, hour;
    TDateTime last, expected;
  } cases[] = {
      {"now", 0, 0, 0, last, now},
      {"5 minutes after last", 1, 1, 0, last, Encode(2026, 3, 11, 9, 5)},
      {"12 hours after last", 2, 8, 0, last, Encode(2026, 3, 11, 21)},
      {"daily at 14, not yet", 3, 14, 0, last, Encode(2026, 3, 11, 14)},
      {"daily at 9, done today", 3, 9, 0, last, Encode(2026, 3, 12, 9)},
      {"weekly Monday 8 (week start)", 4, 1, 8, Encode(2026, 3, 1), Encode(2026, 3, 9, 8)},
      {"weekly Monday 8, done", 4, 1, 8, Encode(2026, 3, 9, 8), Encode(2026, 3, 16, 8)},
      {"weekly Sunday ends the week", 4, 0, 20, last, Encode(2026, 3, 15, 20)},
      {"monthly day 1+2 at 6", 5, 2, 6, Encode(2026, 2, 1), Encode(2026, 3, 3, 6)},
      {"monthly, done this month", 5, 2, 6, Encode(2026, 3, 3, 6), Encode(2026, 4, 3, 6)},
  };
  for (const auto& c : cases) {
    // A weekly time earlier in this week, such as Monday 08:00 when last is before that week,
    // comes back even though it is before now, so it is due at once.
    TDateTime got = ScheduleUtil::getNextBackupTime(c.type, c.i, c.last, c.hour, now);
    EXPECT_NEAR(got.Value, c.expected.Value, 1e-7) << c.name;
  }
  // Month ends: the 31st of January plus one month is the last day of February.
  TDateTime nowJan = Encode(2026, 1, 20);
  // Day 31 (i = 30) after 31 January falls on 28 February 2026, the last day of that month.
  TDateTime next = ScheduleUtil::getNextBackupTime(5, 30, Encode(2026, 1, 31, 7), 6, nowJan);
  EXPECT_NEAR(next.Value, Encode(2026, 2, 28, 6).Value, 1e-7);
  // The 31st in a 30-day month falls on the first of the next month.
  TDateTime nowApril = Encode(2026, 4, 10);
  // From 31 March, April has only 30 days, so the result rolls over to 1 May.
  EXPECT_NEAR(ScheduleUtil::getNextBackupTime(5, 30, Encode(2026, 3, 31, 6), 6, nowApril).Value,
              Encode(2026, 5, 1, 6).Value, 1e-7);
  // Week start on a Sunday "now": the week began on the Monday before.
  TDateTime sunday = Encode(2026, 3, 15, 12);
  // On Sunday 15 March the week began on Monday 9 March; last is before that, so the time is the
  // 9th at hour 0.
  EXPECT_NEAR(ScheduleUtil::getNextBackupTime(4, 1, Encode(2026, 1, 1), 0, sunday).Value,
              Encode(2026, 3, 9).Value, 1e-7);
}

// Local wall times agree with mktime, across the changes to and from
// daylight-saving time and with parts that roll over.
TEST(TimeText, LocalWallTimeAsSecondsAgreesWithMktime) {
  // TZ applies to the whole process, so its old value, or its absence, is saved here and restored
  // at the end.
  std::string before = std::getenv("TZ") ? std::getenv("TZ") : "";
  bool had = std::getenv("TZ") != nullptr;
  for (const char* zone : {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0",
                           "NZST-12NZDT,M9.5.0,M4.1.0/3"}) {
    ::setenv("TZ", zone, 1);
    ::tzset();
    int eitherWay = 0;
    // Cases cover the daylight-saving changes in each zone, a year far ahead, and out-of-range
    // fields (month 13, 30 February, hour 25, minute 61, second 62) that mktime normalises and
    // LocalToUnix must roll over the same way.
    const int cases[][6] = {{1980, 1, 1, 0, 0, 0},     {2024, 3, 31, 1, 59, 58},
                            {2024, 3, 31, 3, 0, 0},    {2024, 10, 27, 2, 30, 0},
                            {2024, 7, 15, 12, 0, 0},   {2107, 12, 31, 23, 59, 58},
                            {2024, 11, 3, 1, 30, 0},   {2023, 13, 1, 0, 0, 0},
                            {2024, 2, 30, 25, 61, 62}, {2024, 4, 7, 2, 30, 0}};
    for (const auto& c : cases) {
      std::tm tm{};
      // tm_isdst = -1 lets mktime decide whether daylight-saving time applies.
      tm.tm_isdst = -1;
      tm.tm_year = c[0] - 1900;
      tm.tm_mon = c[1] - 1;
      tm.tm_mday = c[2];
      tm.tm_hour = c[3];
      tm.tm_min = c[4];
      tm.tm_sec = c[5];
      int64_t expected = std::mktime(&tm);
      int64_t got = DateTimeUtil::LocalToUnix(c[0], c[1], c[2], c[3], c[4], c[5]);
      // Only an hour that a change skips or repeats may be read either way.
      if (got != expected) {
        // In an hour that a change skips or repeats, the two may pick different offsets, so they
        // may differ by exactly one hour and no more.
        EXPECT_EQ(std::llabs(got - expected), 3600) << zone << " " << c[0] << "-" << c[1];
        ++eitherWay;
      }
    }
    // Each zone has at most two such hours among these cases.
    EXPECT_LE(eitherWay, 2) << zone;
  }
  if (had) {
    ::setenv("TZ", before.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

// A peer's absolute path becomes a relative folder: a drive letter becomes "<letter>_Driver", a
// UNC server becomes "NetworkFolder_<server>", and a POSIX root becomes "Root_Folder".
// getUploadPath turns each one back.
TEST(Paths, PeerPathsBothWays) {
  struct Case {
    const char* peer;
    const char* relative;
  } cases[] = {
      {"C:\\Data\\A", "C_Driver/Data/A"},
      {"\\\\srv\\pub\\A", "NetworkFolder_srv/pub/A"},
      {"D:\\x", "D_Driver/x"},
      {"\\\\srv\\a", "NetworkFolder_srv/a"},
      {"/home/u/A", "Root_Folder/home/u/A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MyFilePath::getDownloadPath(c.peer), c.relative) << c.peer;
    EXPECT_EQ(MyFilePath::getUploadPath(c.relative), c.peer) << c.relative;
  }
  // A bare drive folder maps back to the drive root with its trailing backslash.
  EXPECT_EQ(MyFilePath::getUploadPath("C_Driver"), "C:\\");
  // Nothing a peer sends can climb out of the folder it lands in.
  EXPECT_EQ(MyFilePath::getDownloadPath("C:\\..\\..\\etc"), "C_Driver/etc");
  EXPECT_EQ(MyFilePath::getDownloadPath("/../../etc/passwd"), "Root_Folder/etc/passwd");
  // Backslashes count as separators, and ".", ".." and empty parts are dropped.
  EXPECT_EQ(MyFilePath::SafeRelativePath("a\\..\\b/./c//d"), "a/b/c/d");
}

TEST(Paths, ReceivePathAndHelpers) {
  // Adds exactly one trailing slash; an empty path stays empty.
  EXPECT_EQ(MyFilePath::getPath("/a/b"), "/a/b/");
  EXPECT_EQ(MyFilePath::getPath("/a/b/"), "/a/b/");
  EXPECT_EQ(MyFilePath::getPath(""), "");
  // The part of the path below the source is put under the receive root with forward slashes; the
  // source itself gives the root, and a trailing slash on the root is not doubled.
  EXPECT_EQ(MyFilePath::getReceivePath("C:\\Src", "C:\\Src", "/r"), "/r");
  EXPECT_EQ(MyFilePath::getReceivePath("C:\\Src", "C:\\Src\\sub\\f.txt", "/r"), "/r/sub/f.txt");
  EXPECT_EQ(MyFilePath::getReceivePath("/home/s", "/home/s/x/y", "/r/"), "/r/x/y");
  EXPECT_EQ(MyString::CutStartStr("ab", "abcd"), "cd");
  EXPECT_EQ(MyString::CutStopStr("cd", "abcd"), "ab");
  // GetBeforeStr stops at the first separator and GetAfterStr starts after the last; a separator
  // that is not found gives "".
  EXPECT_EQ(MyString::GetBeforeStr(":", "A:B:C"), "A");
  EXPECT_EQ(MyString::GetAfterStr(":", "A:B:C"), "C");
  EXPECT_EQ(MyString::GetAfterStr(";", "A:B"), "");
  EXPECT_EQ(MyFilePath::ExtractFileName("C:\\x\\y.txt"), "y.txt");
}

TEST(Paths, NowExistPath) {
  auto dir = std::filesystem::temp_directory_path() / ("nowexist-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "f");
  std::ofstream(dir / "a.txt") << "x";
  std::ofstream(dir / "a(1).txt") << "x";
  // a.txt and a(1).txt already exist, so the first free number is 2, placed before the extension.
  EXPECT_EQ(MyFilePath::getNowExistPath((dir / "a.txt").string(), true),
            (dir / "a(2).txt").string());
  EXPECT_EQ(MyFilePath::getNowExistPath((dir / "b.txt").string(), true), (dir / "b.txt").string());
  // A taken folder gets "(1)" at the end; the flag is true for files and false for folders.
  EXPECT_EQ(MyFilePath::getNowExistPath((dir / "f").string(), false), (dir / "f(1)").string());
  EXPECT_EQ(MyFilePath::getPathType((dir / "f").string()), "Folder");
  EXPECT_EQ(MyFilePath::getPathType((dir / "a.txt").string()), "File");
  std::filesystem::remove_all(dir);
}

TEST(Hosts, AddressChecks) {
  struct Case {
    const char* s;
    bool ip;
  } ips[] = {{"192.168.1.1", true}, {"0.0.0.0", true},  {"192.168.1.256", false}, {"1.2.3", false},
             {"1.2.3.4.5", false},  {"a.b.c.d", false}, {"1..2.3", false},        {"", false}};
  for (const auto& c : ips) EXPECT_EQ(MyParseHost::IsIpStr(c.s), c.ip) << c.s;
  // A port must be all digits, from 1 to 65535.
  EXPECT_TRUE(MyParseHost::IsPortStr("1"));
  EXPECT_TRUE(MyParseHost::IsPortStr("65535"));
  EXPECT_FALSE(MyParseHost::IsPortStr("0"));
  EXPECT_FALSE(MyParseHost::IsPortStr("70000"));
  EXPECT_FALSE(MyParseHost::IsPortStr("8a"));
  EXPECT_EQ(MyUpnpUtil::getUpnpPort("192.168.1.23"), "25173");
  // An address that is not a valid IP gives an empty port.
  EXPECT_EQ(MyUpnpUtil::getUpnpPort("1.2.3"), "");
  EXPECT_TRUE(MyParseHost::CheckIpLan("10.0.0.1", "10.9.9.9"));
  // Two addresses in the same private block count as LAN; two public addresses that only share a
  // first octet do not.
  EXPECT_TRUE(MyNetworkConnUtil::getIsLanIp("172.16.0.9", {"172.20.1.1"}));
  EXPECT_FALSE(MyNetworkConnUtil::getIsLanIp("172.16.0.9", {"192.168.1.2"}));
  EXPECT_FALSE(MyNetworkConnUtil::getIsLanIp("8.8.8.8", {"8.1.1.1"}));
  std::string ip;
  // A literal address comes back unchanged.
  EXPECT_TRUE(MyParseHost::HostToIP("127.0.0.1", ip));
  EXPECT_EQ(ip, "127.0.0.1");
}

TEST(Hosts, PreferredAddressOrder) {
  using V = std::vector<std::string>;
  // 192.168.1.x comes first, then the rest of 192.168, then everything else; an empty list gives
  // the loopback address.
  EXPECT_EQ(MyIpList::Reorder({"10.0.0.5", "192.168.3.4", "192.168.1.9"}),
            (V{"192.168.1.9", "192.168.3.4", "10.0.0.5"}));
  EXPECT_EQ(MyIpList::Reorder({"10.0.0.5", "192.168.3.4"}), (V{"192.168.3.4", "10.0.0.5"}));
  EXPECT_EQ(MyIpList::Reorder({"192.168.3.4"}), (V{"192.168.3.4"}));
  EXPECT_EQ(MyIpList::Reorder({}), (V{"127.0.0.1"}));
  // Every address of this machine must pass IsIpStr.
  for (const auto& own : MyIpList::get()) EXPECT_TRUE(MyParseHost::IsIpStr(own)) << own;
}

TEST(Encoding, DesAgainstIndependentVectors) {
  // Computed with another DES implementation, key "Rq5trell", NUL padding.
  struct Case {
    const char* plain;
    const char* hex;
  } cases[] = {
      {"abc", "7612fc4e669c6a91"},
      {"12345678", "ad1910056d1275ec"},
      {"Hello World", "a6053b48b44651c4c543a5d5ab97aaba"},
      {"中文ID", "f23450f900c8c34f"},
  };
  // Output is lower-case hex in whole 8-byte blocks, so "Hello World" (11 bytes) gives two blocks,
  // or 32 hex digits, and each one must decode back to the plain text.
  for (const auto& c : cases) {
    EXPECT_EQ(MyEncrypt::EncodeStr(c.plain), c.hex) << c.plain;
    EXPECT_EQ(MyEncrypt::DecodeStr(c.hex), c.plain) << c.hex;
  }
  EXPECT_EQ(MyEncrypt::DecodeStr("7612FC4E669C6A91"), "abc");  // upper case hex too
  EXPECT_EQ(MyEncrypt::EncodeStr(""), "");
  EXPECT_EQ(MyEncrypt::DecodeStr(""), "");
  // Non-hex input, or a length that is not a whole block, decodes to "".
  EXPECT_EQ(MyEncrypt::DecodeStr("zz12fc4e669c6a91"), "");
  EXPECT_EQ(MyEncrypt::DecodeStr("7612fc"), "");
  // The padding is NUL bytes, so a NUL inside the text could not be told apart from padding and is
  // refused with an exception.
  EXPECT_THROW(MyEncrypt::EncodeStr(std::string("a\0", 2)), std::runtime_error);
}

TEST(Encoding, Md5OfTheFirstHalfOfTheUtf16Text) {
  struct Case {
    const char* text;
    const char* md5;
  } cases[] = {
      {"abc", "70350F6027BCE3713F6B76473084309B"},
      {"A", "7FC56270E7A70FA81A5935B72EACBE29"},
      {"12345678", "0F037584C99E7FD4F4F8C59550F8F507"},
      {"中文", "7DA635444A82C0AB1BFD9717DA62101E"},
  };
  // Results are 32 upper-case hex digits.
  for (const auto& c : cases) EXPECT_EQ(MyEncrypt::EncodeMD5String(c.text), c.md5) << c.text;
  // Empty input gives an empty string, not the digest of nothing.
  EXPECT_EQ(MyEncrypt::EncodeMD5String(""), "");
}

// The program and the group service check addresses by this one rule: an
// address the window takes is never refused by the service.
TEST(Email, Checks) {
  struct Case {
    std::string s;
    bool ok;
  } cases[] = {
      {"a@b.cn", true},    {"ab.cn", false},      {"a@b@c.cn", false},
      {"a@.bc", false},    {"a@bc.", false},      {"@b.cn", false},
      {"a@", false},       {"a@b.", false},       {"a@x.y.z", true},
      {"a@b.c", true},     {"a@b.c.", false},  // the service refused it, the window did not
      {"a b@c.cn", false}, {"a@c.cn\r\n", false}, {std::string(250, 'a') + "@b.cn", false}};
  // Accepted: exactly one '@', a non-empty local part, and a domain that has a dot and does not
  // start or end with one. Spaces, line breaks and over-long addresses are refused.
  for (const auto& c : cases) EXPECT_EQ(MyEmail::IsVaildEmailAddr(c.s), c.ok) << c.s;
}

TEST(GroupName, Checks) {
  struct Case {
    std::string s;
    bool ok;
  } cases[] = {{"office", true},
               {"办公室 2", true},
               {"", false},
               {"   ", false},
               {"a\r\nb", false},
               {"a\tb", false},
               {"g<Pc/>", false},
               {"bad\xff\xfe", false},
               {std::string(128, 'g'), true},
               {std::string(129, 'g'), false}};
  // A name must be valid UTF-8 and not blank, with no control characters or markup, and at most
  // 128 bytes long.
  for (const auto& c : cases) EXPECT_EQ(MyGroupName::IsValid(c.s), c.ok) << c.s;
}

class ComputerIdTest : public ::testing::Test {
 protected:
  // Points XDG_DATA_HOME at a private folder so the settings file is made there, and drops the
  // cached ID so get() goes to disk.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("cid-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    MyComputerID::ResetCache();
  }
  void TearDown() override {
    MyComputerID::ResetCache();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
};

TEST_F(ComputerIdTest, MadeOnceAndKeptEncoded) {
  // The first get() creates the ID and stores it.
  std::string id = MyComputerID::get();
  ASSERT_EQ(id.size(), 8u);
  // Eight characters, digits or upper-case letters only.
  for (char c : id) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) << id;
  MyComputerID::ResetCache();
  // With the cache dropped, the ID comes back from the file rather than being made anew.
  EXPECT_EQ(MyComputerID::get(), id);  // read back from the settings file
  std::ifstream in(dir_ / "Dovecotebridge" / "MyConfig.dat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The file holds the ID only in its EncodeStr form.
  EXPECT_NE(text.find("[Milkwagon]\nComputerID=" + MyEncrypt::EncodeStr(id)), std::string::npos);
}

// A settings file that should hold the ID but gives none is copied aside,
// the settings that still read stay, and the new ID comes with a notice. A
// missing file, or settings written before the first start, is no damage.
TEST_F(ComputerIdTest, ADamagedSettingsFileIsKeptAsideAndTheChangeIsSaid) {
  namespace fs = std::filesystem;
  const std::string web = "[WebService]\nBaseUrl=http://svc:8080/\n";
  const std::string goodId = MyEncrypt::EncodeStr("AB12CD34");
  // A little-endian byte-order mark followed by the text in UTF-16LE.
  auto utf16 = [](const std::string& text) { return "\xFF\xFE" + MyEncrypt::Utf16LE(text); };
  struct TCase {
    const char* name;
    std::string content;  // "<link>": a link to nothing
    bool damaged;
    std::string keptId;  // the ID read, or empty for a new one
  };
  // damaged is set when a file exists but gives no ID; settings that simply have no ID yet, or a
  // UTF-16 file with a good ID, are not damaged.
  const TCase cases[] = {
      {"settings before the first start", web, false, ""},
      {"empty", "", true, ""},
      {"cut short", web + "[Milkwagon]\nCompu", true, ""},
      {"garbage", std::string("\x01\x89PNG\0\xff", 8), true, ""},
      {"an unreadable ID", web + "[Milkwagon]\nComputerID=zz99\n", true, ""},
      {"a link to nothing", "<link>", true, ""},
      {"UTF-16 from a Windows editor", utf16(web + "[Milkwagon]\nComputerID=" + goodId + "\n"),
       false, "AB12CD34"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::path folder = dir_ / "Dovecotebridge", file = folder / "MyConfig.dat";
    fs::create_directories(folder);
    // A dangling symbolic link stands where the file should be.
    if (c.content == "<link>")
      fs::create_symlink(folder / "nowhere", file);
    else
      std::ofstream(file, std::ios::binary) << c.content;
    MyComputerID::ResetCache();
    std::string id = MyComputerID::get();
    if (!c.keptId.empty()) {
      EXPECT_EQ(id, c.keptId);
    }
    // The notice is handed out once and is empty after that.
    std::string notice = MyComputerID::TakeChangeNotice();
    EXPECT_EQ(!notice.empty(), c.damaged) << notice;
    EXPECT_EQ(MyComputerID::TakeChangeNotice(), "");  // said once
    size_t asides = 0;
    // A damaged file is copied aside under a name starting with "MyConfig.dat.bad-", and exactly
    // one such copy is made.
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string().rfind("MyConfig.dat.bad-", 0) == 0) ++asides;
    EXPECT_EQ(asides, c.damaged ? 1u : 0u);
    if (c.damaged) {
      // The notice names the new ID.
      EXPECT_NE(notice.find(id), std::string::npos) << notice;
    }
    // What still reads stays, beside the ID now stored.
    TMyIniFile now(file.string());
    EXPECT_EQ(MyEncrypt::DecodeStr(now.ReadString("Milkwagon", "ComputerID", "")), id);
    // The UTF-16 content has zero bytes between its letters, so find misses "WebService" in it;
    // its case is picked out by its name's first letter instead. The "cut short" file keeps
    // BaseUrl too.
    if (c.content.find("WebService") != std::string::npos || c.name[0] == 'U') {
      EXPECT_EQ(now.ReadString("WebService", "BaseUrl", ""), "http://svc:8080/");
    }
  }
}

}  // namespace

// The budget of bytes peers may make the program hold: a lease waits for
// room, gives up at its deadline, never fits past the cap, and its bytes
// come back when it goes.
TEST(MemoryBudget, LeasesWaitTheirTurnAndGiveBack) {
  // The cap is 100 bytes. Grow's second argument is how long it may wait.
  TMemoryBudget budget(100);
  auto a = budget.Lease();
  EXPECT_TRUE(a.Grow(60, 0));
  auto b = budget.Lease();
  // 60 + 50 exceeds 100, and no bytes come back within the wait.
  EXPECT_FALSE(b.Grow(50, 50));  // no room within the wait
  // More than the whole cap fails at once, whatever the wait.
  EXPECT_FALSE(b.Grow(101, 0));  // never fits
  // 60 + 40 is exactly 100, which still fits.
  EXPECT_TRUE(b.Grow(40, 0));
  EXPECT_EQ(budget.InUse(), 100u);
  auto waiting = std::async(std::launch::async, [&] {
    auto c = budget.Lease();
    // Waits for 30 bytes while the budget is full.
    return c.Grow(30, 5000);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  { auto gone = std::move(a); }  // the first exchange ends: its 60 bytes come back
  EXPECT_TRUE(waiting.get());
  // c goes at the end of the lambda and returns its 30 bytes, so only b's 40 remain.
  EXPECT_EQ(budget.InUse(), 40u);
  bool stop = true;
  auto d = budget.Lease();
  // The third argument tells Grow whether to go on waiting; here it says no at once, so 80 bytes,
  // with only 60 free, fail without using the 5000 wait.
  EXPECT_FALSE(d.Grow(80, 5000, [&] { return !stop; }));  // a stopped exchange stops waiting
}
