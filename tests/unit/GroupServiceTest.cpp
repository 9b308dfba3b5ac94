// The web service's group accounts against a real database file, and the
// program's reading of its answers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "net/GroupSearch.h"
#include "web/GroupService.h"

namespace {

namespace fs = std::filesystem;

class GroupServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() /
            ("groups-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".db");
    fs::remove(path_);
    options_.Database = path_.string();
    options_.HashOps = 1;  // the cheapest Argon2id: the tests check behaviour, not cost
    options_.HashMemory = 8192;
    service_ = std::make_unique<TGroupService>(options_);
    std::string error;
    ASSERT_TRUE(service_->Open(error)) << error;
  }
  void TearDown() override {
    service_.reset();
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path_.string() + suffix);
  }
  static TForm Pc(const std::string& id, const std::string& group = "team",
                  const std::string& password = "s3cret") {
    return {{"CompanyName", group},        {"Password", password},    {"PcID", id},
            {"PcName", "pc " + id},        {"LanIp", "10.0.0." + id}, {"LanPort", "8585"},
            {"InternetIp", "203.0.113.9"}, {"InternetPort", "25150"}};
  }
  std::string Run(const std::string& cmd, const TForm& form, int64_t now = 1000,
                  const std::string& ip = "198.51.100.1") {
    return service_->GroupCommand(cmd, form, ip, now);
  }
  fs::path path_;
  TGroupServiceOptions options_;
  std::unique_ptr<TGroupService> service_;
};

TEST_F(GroupServiceTest, SignUpThenLoginListsTheGroupsComputers) {
  EXPECT_EQ(
      service_->Signup({{"groupname", "team"}, {"email", "a@example.org"}, {"password", "s3cret"}}),
      "completed");
  EXPECT_EQ(
      service_->Signup({{"groupname", "team"}, {"email", "b@example.org"}, {"password", "x"}}),
      "exist");
  // Bad input: nothing is created.
  for (const TForm& bad :
       {TForm{{"groupname", ""}, {"email", "a@example.org"}, {"password", "p"}},
        TForm{{"groupname", "g<Pc/>"}, {"email", "a@example.org"}, {"password", "p"}},
        TForm{{"groupname", "  "}, {"email", "a@example.org"}, {"password", "p"}},
        TForm{{"groupname", "g\r\nh"}, {"email", "a@example.org"}, {"password", "p"}},
        TForm{{"groupname", "g\xff"}, {"email", "a@example.org"}, {"password", "p"}},
        TForm{{"groupname", "g"}, {"email", "no-at-sign"}, {"password", "p"}},
        TForm{{"groupname", "g"}, {"email", "a@example.org"}, {"password", ""}}})
    EXPECT_EQ(service_->Signup(bad), "");
  EXPECT_EQ(Run("login", Pc("7", "nobody")), GroupServiceText::kNotFound);

  std::string first = Run("login", Pc("1"));
  EXPECT_EQ(first,
            "OK<Result/>1<PcPro/>pc 1<PcPro/>10.0.0.1<PcPro/>8585<PcPro/>203.0.113.9<PcPro/>25150");
  std::string second = Run("login", Pc("2"), 1001);
  auto list = GroupText::ReadPcList(GroupText::ReadLoginAnswer(second).List);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list["2"].LanIp, "10.0.0.2");
  // A computer's fields must not carry list separators.
  TForm hostile = Pc("3");
  hostile["PcName"] = "x<Pc/>evil<PcPro/>";
  EXPECT_EQ(GroupText::ReadPcList(GroupText::ReadLoginAnswer(Run("login", hostile)).List).size(),
            2u);

  EXPECT_EQ(Run("logout", Pc("1")), "OK");
  EXPECT_EQ(service_->ComputerCount("team"), 1);

  // The password is stored as an Argon2id hash, never as itself.
  service_.reset();
  std::ifstream in(path_, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  for (const char* suffix : {"-wal"}) {
    std::ifstream wal(path_.string() + suffix, std::ios::binary);
    bytes << wal.rdbuf();
  }
  EXPECT_EQ(bytes.str().find("s3cret"), std::string::npos);
  EXPECT_NE(bytes.str().find("$argon2id$"), std::string::npos);
}

// Only the guesser waits: its address is limited after a few failures a
// minute (the answer stays "PasswordError", the wait travels beside it),
// while other addresses and every member whose password was verified go on.
TEST_F(GroupServiceTest, WrongPasswordsLimitTheGuessingAddressNotTheGroup) {
  options_.FailuresPerAddress = 3;
  service_ = std::make_unique<TGroupService>(options_);
  std::string error;
  ASSERT_TRUE(service_->Open(error));
  service_->Signup({{"groupname", "team"}, {"email", "a@example.org"}, {"password", "s3cret"}});
  // A running member, verified before the attack.
  ASSERT_EQ(GroupText::ReadLoginAnswer(Run("login", Pc("9"), 1000, "198.51.100.9")).Status, "OK");
  // 12 wrong passwords from 3 addresses, then the right one from a fourth.
  for (const char* ip : {"198.51.100.1", "198.51.100.2", "198.51.100.3"})
    for (int i = 0; i < 4; ++i) {
      int wait = 0;
      EXPECT_EQ(service_->GroupCommand("login", Pc("1", "team", "guess" + std::to_string(i)), ip,
                                       1000, &wait),
                GroupServiceText::kPasswordError);
      EXPECT_EQ(wait > 0, i == 3) << ip << " try " << i;
    }
  EXPECT_EQ(GroupText::ReadLoginAnswer(Run("login", Pc("4"), 1001, "198.51.100.4")).Status, "OK");
  // The member's heartbeats and number reads pass, even from a guessing address.
  EXPECT_EQ(Run("heartbeat", Pc("9"), 1002, "198.51.100.9"), "OK");
  EXPECT_EQ(Run("readservernumber", Pc("9"), 1002, "198.51.100.1"), "0");
  // The guesser's own unverified tries wait out the minute, the right one included…
  TForm stranger = Pc("5", "team", "s3cret");
  stranger["Password"] = "s3cret ";
  int wait = 0;
  EXPECT_EQ(service_->GroupCommand("login", stranger, "198.51.100.1", 1010, &wait),
            GroupServiceText::kPasswordError);
  EXPECT_GT(wait, 0);
  EXPECT_LE(wait, 61);
  EXPECT_FALSE(service_->NeedsHash(stranger, "198.51.100.1", 1010));  // answered without a hash
  EXPECT_TRUE(service_->NeedsHash(stranger, "198.51.100.4", 1010));
  EXPECT_FALSE(service_->NeedsHash(Pc("9"), "198.51.100.4", 1010));  // verified before
  // …and after it, it is asked again.
  EXPECT_EQ(GroupText::ReadLoginAnswer(Run("login", Pc("1"), 1061, "198.51.100.1")).Status, "OK");
}

// What the limits keep is bounded: an address's old events go once they
// are past every window, though that address never comes back.
TEST_F(GroupServiceTest, TheLimitsForgetAddressesThatWentAway) {
  service_->Signup({{"groupname", "team"}, {"email", "a@example.org"}, {"password", "s3cret"}});
  auto fail = [&](int64_t now, const std::string& net) {
    for (int i = 0; i < 300; ++i)
      Run("login", Pc("1", "team", "wrong"), now,
          net + std::to_string(i / 250) + "." + std::to_string(i % 250));
  };
  fail(1000, "198.51.");
  EXPECT_EQ(service_->EventCount(), 300);
  // An hour later, other addresses' failures sweep the old rows away.
  fail(1000 + 3601, "203.0.");
  EXPECT_EQ(service_->EventCount(), 300);
}

// Sign-ups cost a hash and a row each: a few an hour from one address.
TEST_F(GroupServiceTest, SignUpsAreLimitedPerAddress) {
  options_.SignupsPerAddress = 2;
  service_ = std::make_unique<TGroupService>(options_);
  std::string error;
  ASSERT_TRUE(service_->Open(error));
  auto signup = [&](const std::string& name, const std::string& ip, int64_t now, int* wait) {
    return service_->Signup({{"groupname", name}, {"email", "a@example.org"}, {"password", "p"}},
                            ip, now, wait);
  };
  int wait = 0;
  EXPECT_EQ(signup("g1", "198.51.100.1", 1000, &wait), "completed");
  EXPECT_EQ(signup("g2", "198.51.100.1", 1001, &wait), "completed");
  EXPECT_EQ(signup("g3", "198.51.100.1", 1002, &wait), "");
  EXPECT_GT(wait, 3000);
  EXPECT_EQ(signup("g3", "198.51.100.2", 1002, nullptr), "completed");
  EXPECT_EQ(signup("g4", "198.51.100.1", 1000 + 3601, nullptr), "completed");
}

TEST_F(GroupServiceTest, HeartbeatsKeepComputersAndServerNumbersCountLoneMasters) {
  service_->Signup({{"groupname", "team"}, {"email", "a@example.org"}, {"password", "s3cret"}});
  Run("login", Pc("1"), 1000);
  Run("login", Pc("2"), 1000);
  EXPECT_EQ(Run("heartbeat", Pc("1"), 1000 + 800), "OK");
  // Three intervals (900 s) without a heartbeat: computer 2 has left.
  auto list =
      GroupText::ReadPcList(GroupText::ReadLoginAnswer(Run("login", Pc("3"), 1000 + 901)).List);
  EXPECT_EQ(list.count("1"), 1u);
  EXPECT_EQ(list.count("2"), 0u);
  EXPECT_EQ(Run("readservernumber", Pc("1")), "0");
  EXPECT_EQ(Run("addservernumber", Pc("1")), "1");
  EXPECT_EQ(Run("addservernumber", Pc("3")), "2");
  EXPECT_EQ(Run("readservernumber", Pc("1")), "2");
  EXPECT_EQ(Run("readservernumber", Pc("1", "team", "wrong")), GroupServiceText::kPasswordError);
}

// A member cannot fill its group's list so that a real computer is not
// listed: a full list gives the entry silent longest to a computer that
// logs in, and one address adds only so many entries a minute.
TEST_F(GroupServiceTest, AFullListStillListsAComputerThatLogsIn) {
  options_.MaxComputersPerGroup = 3;
  options_.NewComputersPerAddress = 4;
  service_ = std::make_unique<TGroupService>(options_);
  std::string error;
  ASSERT_TRUE(service_->Open(error));
  service_->Signup({{"groupname", "team"}, {"email", "a@example.org"}, {"password", "s3cret"}});
  for (int i = 1; i <= 5; ++i) Run("login", Pc(std::to_string(i)), 1000 + i);
  EXPECT_EQ(service_->ComputerCount("team"), 3);
  auto listed = [&](const std::string& id, int64_t now, const std::string& ip) {
    return GroupText::ReadPcList(GroupText::ReadLoginAnswer(Run("login", Pc(id), now, ip)).List)
        .count(id);
  };
  // The fifth entry from that address this minute is not added…
  EXPECT_EQ(listed("6", 1010, "198.51.100.1"), 0u);
  // …but from another address it is, in place of the one silent longest (4).
  Run("heartbeat", Pc("3"), 1011);
  Run("heartbeat", Pc("2"), 1011);
  EXPECT_EQ(listed("7", 1012, "198.51.100.2"), 1u);
  auto list = GroupText::ReadPcList(GroupText::ReadLoginAnswer(Run("login", Pc("2"), 1013)).List);
  EXPECT_EQ(list.size(), 3u);
  EXPECT_EQ(list.count("4"), 0u);
  EXPECT_EQ(list.count("7"), 1u);
}

// The database holds e-mail addresses and password hashes: its owner's only.
// Its write-ahead log is folded into it while the service runs, and kept
// from growing without end.
TEST_F(GroupServiceTest, TheDatabaseIsPrivateAndItsLogIsFoldedInWhileTheServiceRuns) {
  service_->Signup({{"groupname", "team"}, {"email", "a@example.org"}, {"password", "s3cret"}});
  EXPECT_EQ(fs::status(path_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  for (int i = 0; i < 600; ++i) Run("login", Pc(std::to_string(i % 900)), 1000 + i);
  auto folded = [&] { return fs::file_size(path_) > 32 * 1024; };
  for (int waited = 0; waited < 50 && !folded(); ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(folded()) << "database " << fs::file_size(path_) << " bytes, log "
                        << fs::file_size(path_.string() + "-wal") << " bytes";
  for (int i = 0; i < 600; ++i) Run("heartbeat", Pc(std::to_string(i % 900)), 2000 + i);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_LT(fs::file_size(path_.string() + "-wal"), 8u << 20);
}

TEST(GroupText, TheComputerListReader) {
  struct TCase {
    std::string list;
    std::vector<std::string> ids;
    const char* nameOfA;
  };
  const std::string a1 = "A<PcPro/>first<PcPro/>10.0.0.1<PcPro/>8585<PcPro/>1.2.3.4<PcPro/>25150";
  const std::string a2 = "A<PcPro/>later<PcPro/>10.0.0.9<PcPro/>8585<PcPro/>1.2.3.4<PcPro/>25150";
  const std::string b = "B<PcPro/>b<PcPro/>10.0.0.2<PcPro/>8585<PcPro/><PcPro/>";
  const std::string five = "C<PcPro/>c<PcPro/>10.0.0.3<PcPro/>8585<PcPro/>1.2.3.4";
  const TCase cases[] = {
      {"", {}, ""},
      {a1, {"A"}, "first"},
      {a1 + "<Pc/>" + b, {"A", "B"}, "first"},
      {a1 + "<Pc/>" + a2, {"A"}, "later"},  // a later entry with the same PcID wins
      {five + "<Pc/>" + b, {"B"}, ""},      // fewer than six fields: skipped
      {"<PcPro/>x<PcPro/>1<PcPro/>2<PcPro/>3<PcPro/>4", {}, ""},  // no PcID
      {"A<PcPro/>" + std::string(2000, 'n') + "<PcPro/>1<PcPro/>2<PcPro/>3<PcPro/>4", {}, ""},
  };
  for (const auto& c : cases) {
    auto list = GroupText::ReadPcList(c.list);
    std::vector<std::string> ids;
    for (const auto& [id, pc] : list) ids.push_back(id);
    EXPECT_EQ(ids, c.ids) << c.list.substr(0, 80);
    if (*c.nameOfA) {
      EXPECT_EQ(list["A"].PcName, c.nameOfA);
    }
  }
  auto ok = GroupText::ReadLoginAnswer("OK<Result/>");
  EXPECT_EQ(ok.Status, "OK");
  EXPECT_TRUE(GroupText::ReadPcList(ok.List).empty());
  EXPECT_EQ(GroupText::ReadLoginAnswer("PasswordError").Status, "PasswordError");
}

// A changed count means another lone master; an answer that is not a number
// (the service unreachable, a refusal) changes nothing: a lone master must
// not restart its network at every outage.
TEST(GroupText, TheLoneMastersNumberRule) {
  struct TCase {
    int64_t last;
    std::string answer;
    int64_t stored;
    bool restart;
  };
  const TCase cases[] = {
      {-1, "3", 3, false},                              // the first answer is only kept
      {3, "3", 3, false},           {3, "4", 4, true},  // another lone master appeared
      {3, "ConnError", 3, false},   {3, "PasswordError", 3, false},
      {-1, "ConnError", -1, false}, {5, "7\r\n", 7, true},
      {5, "-1", 5, false},
  };
  for (const auto& c : cases) {
    auto step = GroupText::NextServerNumber(c.last, c.answer);
    EXPECT_EQ(step.Stored, c.stored) << c.last << " " << c.answer;
    EXPECT_EQ(step.Restart, c.restart) << c.last << " " << c.answer;
  }
  // Other implementations read such an answer as 0: the wire keeps numbers.
  EXPECT_EQ(GroupText::ReadServerNumber("PasswordError"), 0);
}

}  // namespace
