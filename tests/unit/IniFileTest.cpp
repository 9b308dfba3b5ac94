/*
 * Checks that TMyIniFile reads an existing settings file by its boolean, integer and string rules,
 * and that values it writes are read back by a second instance from disk. Each test gets its own
 * temporary folder. SetUp creates it and TearDown removes it with everything in it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/IniFile.h"
#include "platform/Platform.h"

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id plus the test name keeps concurrent runs and separate tests from sharing a
    // folder.
    dir_ = std::filesystem::temp_directory_path() /
           ("ini-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "MyConfig.dat").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(IniFileTest, ReadsValuesWithTheBooleanAndIntegerRules) {
  // The file is written with CRLF line endings, which the reader has to accept.
  ASSERT_TRUE(platform::WriteFileAtomic(path_,
                                        "[frmSetting]\r\n"
                                        "chkA=1\r\nchkB=0\r\nchkC=2\r\nchkD=yes\r\n"
                                        "seHintTime=30\r\nedt=a=b\r\n"));
  TMyIniFile ini(path_);
  EXPECT_TRUE(ini.ReadBool("frmSetting", "chkA", false));
  EXPECT_FALSE(ini.ReadBool("frmSetting", "chkB", true));
  EXPECT_TRUE(ini.ReadBool("frmSetting", "chkC", false));  // any non-zero integer
  EXPECT_TRUE(ini.ReadBool("frmSetting", "chkD", true));   // not a number: default
  EXPECT_TRUE(ini.ReadBool("frmSetting", "missing", true));
  // Section and key are both matched case-insensitively.
  EXPECT_EQ(ini.ReadInteger("FRMSETTING", "sehinttime", 15), 30);
  EXPECT_EQ(ini.ReadInteger("frmSetting", "other", 15), 15);
  // Only the first '=' separates key from value, so the value keeps the rest of the line.
  EXPECT_EQ(ini.ReadString("frmSetting", "edt", ""), "a=b");
}

TEST_F(IniFileTest, WritesAndReadsBack) {
  {
    // Constructing on a missing file starts empty, and nothing reaches disk until Save.
    TMyIniFile ini(path_);  // no file yet
    ini.WriteBool("frmSetting", "chkShowAppExistDialog", false);
    ini.WriteInteger("frmMainForm", "PcMain", 2);
    ini.WriteString("Milkwagon", "ComputerID", "ABC");
    ini.WriteInteger("frmMainForm", "PcMain", 1);  // replaces, not appends
    ASSERT_TRUE(ini.Save());
  }
  TMyIniFile ini(path_);
  EXPECT_FALSE(ini.ReadBool("frmSetting", "chkShowAppExistDialog", true));
  EXPECT_EQ(ini.ReadInteger("frmMainForm", "PcMain", 0), 1);
  EXPECT_EQ(ini.ReadString("Milkwagon", "ComputerID", ""), "ABC");
  std::string text;
  ASSERT_TRUE(platform::ReadFile(path_, text));
  // The saved form puts the section header and its keys on LF-ended lines.
  EXPECT_NE(text.find("[frmSetting]\nchkShowAppExistDialog=0\n"), std::string::npos);
}

}  // namespace
