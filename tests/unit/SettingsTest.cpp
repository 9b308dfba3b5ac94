// The settings model: loading, validation order, what an apply changes, and
// the autostart entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/AppData.h"
#include "core/FaceText.h"
#include "core/Identity.h"
#include "core/IniFile.h"
#include "platform/Platform.h"
#include "store/SettingInfo.h"
#include "store/SettingsModel.h"

namespace {

namespace fs = std::filesystem;

// Records each effect as a string in calls, so tests can compare the exact order of effects. It
// answers the Current queries from its public fields.
class TRecordingHooks : public TSettingsHooks {
 public:
  // The computer in force. Start fills the name control from it, which is why a cancel brings back
  // "desk". SetPcItem replaces it, so later reads see the applied values.
  TSettingsPc pc{"AB12CD34", "desk", "192.168.1.5", "8585", "", "25155"};
  // Returned by CurrentMode. Tests set "Group" or "ConnPc" here before Start, so the loaded
  // controls open in that mode.
  std::string mode = "Local";
  std::vector<std::string> calls;
  TSettingsPc CurrentPc() override { return pc; }
  void SetPcItem(const TSettingsPc& p) override {
    calls.push_back("SetPcItem " + p.PcID + " " + p.PcName + " " + p.LanPort);
    pc = p;
  }
  std::string CurrentMode() override { return mode; }
  // Returned by CurrentModeValues: the group name and password, or the domain and port, depending
  // on the mode.
  std::pair<std::string, std::string> values;
  std::pair<std::string, std::string> CurrentModeValues() override { return values; }
  void JoinAGroup(const std::string& n, const std::string& p) override {
    calls.push_back("JoinAGroup " + n + " " + p);
  }
  void ConnToAPc(const std::string& d, const std::string& p) override {
    calls.push_back("ConnToAPc " + d + " " + p);
  }
  void EnterLan() override { calls.push_back("EnterLan"); }
  // Apply compares Controls.ShareList with this fixed list. For {/a, /c} against {/a, /b}, it
  // calls AddShare /c and then RemoveShare /b.
  std::vector<TSettingsShare> CurrentShares() override { return {{"/a", false}, {"/b", true}}; }
  void AddShare(const TSettingsShare& s) override { calls.push_back("AddShare " + s.Path); }
  void RemoveShare(const std::string& p) override { calls.push_back("RemoveShare " + p); }
  void RestartNetwork() override { calls.push_back("RestartNetwork"); }
  // Called on the first apply and on every apply, which is why "HintTime 15" appears in each
  // expected call list.
  void SetShowHintTime(int s) override { calls.push_back("HintTime " + std::to_string(s)); }
};

class SettingsTest : public ::testing::Test {
 protected:
  // The folder is per process and is emptied first, so a run never sees files left by an earlier
  // one.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("settings-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    // Point the data and config roots inside the test folder, so the ini file and the autostart
    // entry are created and removed there.
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    // Creates the global setting objects read below, such as HintSettingInfo. TearDown frees them,
    // so each test starts from fresh defaults.
    CreateSettingsObjects();
    hooks_ = std::make_shared<TRecordingHooks>();
    model_.SetHooks(hooks_);
  }
  void TearDown() override {
    FreeSettingsObjects();
    fs::remove_all(dir_);
  }
  void WriteIni(const std::string& text) {
    // The ini path lies under the data root. Its folder must exist before the stream opens, and
    // each call replaces the whole file.
    fs::create_directories(dir_ / "data" / "Dovecotebridge");
    std::ofstream(MyIniFile::getIniFilePath()) << text;
  }
  // The state right after start: loaded, first-applied, identity shown.
  void Start() {
    model_.LoadIni();
    model_.SetFirstApplySettings();
    model_.SetCancelSettings();
    // The first apply already records "HintTime 15". Clearing here leaves only the effects of the
    // test's own applies.
    hooks_->calls.clear();
  }
  fs::path dir_;
  std::shared_ptr<TRecordingHooks> hooks_;
  TSettingsModel model_;
};

TEST_F(SettingsTest, DefaultsAndStoredValuesAtStart) {
  WriteIni("[frmSetting]\nchkShowAppExistDialog=0\nchkIsCloudID=1\nedtCloudIDNum=" +
           MyEncrypt::EncodeStr("secret") + "\n");
  model_.LoadIni();
  model_.SetFirstApplySettings();
  EXPECT_EQ(HintSettingInfo->ShowHintTime, 15);  // no "seHintTime": 15 s
  EXPECT_TRUE(HintSettingInfo->IsShowReceiveCompleted);
  EXPECT_TRUE(ApplicationSettingInfo->IsRunAppStartUp);
  EXPECT_FALSE(ApplicationSettingInfo->IsShowDialogBeforeExist);
  EXPECT_TRUE(CloudSafeSettingInfo->IsCloudSafe);
  EXPECT_EQ(CloudSafeSettingInfo->CloudIDNum, "secret");
  EXPECT_EQ(CloudSafeSettingInfo->getCloudIDNumMD5(), MyEncrypt::EncodeMD5String("secret"));
  // The first apply only sets the hint time and calls nothing on the network side.
  EXPECT_EQ(hooks_->calls, (std::vector<std::string>{"HintTime 15"}));
  EXPECT_FALSE(platform::AutostartEntryExists());  // the first apply leaves log-on start alone
}

TEST_F(SettingsTest, ValidationOrderAndNothingAppliedOnFailure) {
  Start();
  // The expected text comes from the same check the model uses. It serves both a bad character and
  // a 257-character name.
  const std::string unlistable = MyPcName::Problem("<");
  struct Case {
    std::function<void(TSettingsControls&)> edit;
    const char* message;
    const char* page;
  } cases[] = {
      {[](auto& c) {
         // Both the name and the port are wrong here. The missing name is reported because the
         // name is checked first.
         c.ComputerName = "";
         c.LanPort = "0";
       },
       "Please input Computer Name", "通用设置"},
      {[](auto& c) { c.ComputerName = "a<b"; }, unlistable.c_str(), "通用设置"},
      {[](auto& c) { c.ComputerName = std::string(257, 'n'); }, unlistable.c_str(), "通用设置"},
      {[](auto& c) { c.LanPort = "0"; }, kPortMessage, "通用设置"},
      {[](auto& c) { c.LanPort = "70000"; }, kPortMessage, "通用设置"},
      {[](auto& c) { c.LanPort = "80a"; }, kPortMessage, "通用设置"},
      {[](auto& c) {
         c.IsCloudID = true;
         c.CloudIDNum = "";
       },
       "Please input ID Number", "安全设置"},
      {[](auto& c) {
         // ModeIndex 1 is group mode. Its checks run only after the general and security pages
         // pass.
         c.ModeIndex = 1;
         c.GroupName = "";
       },
       "Please input Group Name", "网络设置"},
      {[](auto& c) {
         c.ModeIndex = 1;
         c.GroupName = "g";
         c.GroupPassword = "";
       },
       "Please input Password", "网络设置"},
      {[](auto& c) {
         // ModeIndex 2 is a direct connection; its port is checked with the same message as the
         // LAN port.
         c.ModeIndex = 2;
         c.ConnPcDomain = "";
       },
       "Please input Domain or Ip", "网络设置"},
      {[](auto& c) {
         c.ModeIndex = 2;
         c.ConnPcDomain = "h";
         c.ConnPcPort = "0";
       },
       kPortMessage, "网络设置"},
  };
  for (const auto& c : cases) {
    // Resets the controls to the values in force, so each case has only its own wrong field.
    model_.SetCancelSettings();
    c.edit(model_.Controls);
    TApplyResult r = model_.SetApplySettings();
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Message, c.message);
    EXPECT_EQ(r.Page, c.page) << c.message;
  }
  // A failed apply makes no call and writes no ini file.
  EXPECT_TRUE(hooks_->calls.empty());
  EXPECT_FALSE(fs::exists(MyIniFile::getIniFilePath()));
}

TEST_F(SettingsTest, OnlyTheSecurityIdChangedRestartsTheNetwork) {
  Start();
  model_.Controls.IsCloudID = true;
  model_.Controls.CloudIDNum = "A";
  model_.Controls.ShareList = {{"/a", false}, {"/c", false}};
  TApplyResult r = model_.SetApplySettings();
  EXPECT_TRUE(r.Ok);
  EXPECT_TRUE(r.NetworkRestarted);
  // Shares are changed first, then the hint time. The network restart comes last, after every
  // stored change.
  EXPECT_EQ(hooks_->calls, (std::vector<std::string>{"AddShare /c", "RemoveShare /b", "HintTime 15",
                                                     "RestartNetwork"}));
  TMyIniFile ini(MyIniFile::getIniFilePath());
  EXPECT_TRUE(ini.ReadBool("frmSetting", "chkIsCloudID", false));
  // The ID is stored encoded, so it is decoded before comparing.
  EXPECT_EQ(MyEncrypt::DecodeStr(ini.ReadString("frmSetting", "edtCloudIDNum", "")), "A");
  EXPECT_EQ(ini.ReadInteger("frmSetting", "seHintTime", 0), 15);
}

TEST_F(SettingsTest, GroupModeJoinsOnEveryApplyWithoutRestart) {
  hooks_->mode = "Group";
  Start();
  model_.Controls.ModeIndex = 1;
  model_.Controls.GroupName = "team";
  model_.Controls.GroupPassword = "pw";
  model_.Controls.ShareList = hooks_->CurrentShares();
  // Applying the same group twice joins twice and never restarts the network.
  EXPECT_FALSE(model_.SetApplySettings().NetworkRestarted);
  EXPECT_FALSE(model_.SetApplySettings().NetworkRestarted);
  EXPECT_EQ(hooks_->calls, (std::vector<std::string>{"JoinAGroup team pw", "HintTime 15",
                                                     "JoinAGroup team pw", "HintTime 15"}));
  hooks_->calls.clear();
  // Going from group mode back to LAN makes EnterLan the first effect of the apply.
  model_.Controls.ModeIndex = 0;  // back to LAN: enter it once
  model_.SetApplySettings();
  EXPECT_EQ(hooks_->calls.front(), "EnterLan");
}

// In group or direct-connection mode, the window opens with that mode's
// values, so a change on another page applies instead of asking for them.
TEST_F(SettingsTest, AnotherPageAppliesInGroupAndDirectConnectionModes) {
  struct TCase {
    const char* mode;
    std::pair<std::string, std::string> values;
    const char* call;
  };
  const TCase cases[] = {
      {"Group", {"team", "pw"}, "JoinAGroup team pw"},
      {"ConnPc", {"office.example.org", "8585"}, "ConnToAPc office.example.org 8585"}};
  // Start reloads in each mode, so the controls hold that mode's values. The mode's checks pass,
  // and the mode's call is the first effect.
  for (const auto& c : cases) {
    hooks_->mode = c.mode;
    hooks_->values = c.values;
    Start();
    model_.Controls.IsCloudID = true;
    model_.Controls.CloudIDNum = "B";
    TApplyResult r = model_.SetApplySettings();
    EXPECT_TRUE(r.Ok) << c.mode << ": " << r.Message;
    EXPECT_EQ(hooks_->calls.empty() ? "" : hooks_->calls.front(), c.call) << c.mode;
  }
}

TEST_F(SettingsTest, NameChangeStoresThisComputerAndRestarts) {
  Start();
  model_.Controls.ComputerName = "laptop";
  // Matching the current shares keeps share calls out of the list, so the first call is SetPcItem.
  model_.Controls.ShareList = hooks_->CurrentShares();
  EXPECT_TRUE(model_.SetApplySettings().NetworkRestarted);
  // The ID and port are kept; only the name changes.
  EXPECT_EQ(hooks_->calls.front(), "SetPcItem AB12CD34 laptop 8585");
  EXPECT_EQ(hooks_->calls.back(), "RestartNetwork");
}

TEST_F(SettingsTest, AutostartEntryFollowsTheCheckBox) {
  Start();
  // The base hooks' Startup writes and removes the entry, as the checks below show.
  model_.SetHooks(std::make_shared<TSettingsHooks>());  // the real log-on start
  // With the option off in force, the ticked box counts as a change and the entry is written.
  ApplicationSettingInfo->IsRunAppStartUp = false;
  model_.Controls.RunAppStartup = true;
  ASSERT_TRUE(model_.SetApplySettings().Ok);
  ASSERT_TRUE(platform::AutostartEntryExists());
  std::string text;
  platform::ReadFile(platform::AutostartEntryPath(), text);
  EXPECT_NE(text.find("Exec="), std::string::npos);
  // The command line ends with the " h" argument.
  EXPECT_NE(text.find(" h\n"), std::string::npos);  // starts hidden
  model_.Controls.RunAppStartup = false;
  ASSERT_TRUE(model_.SetApplySettings().Ok);
  EXPECT_FALSE(platform::AutostartEntryExists());
}

TEST_F(SettingsTest, RefusedAutostartRevertsTheOption) {
  class TRefusing : public TRecordingHooks {
    bool Startup(bool) override { return false; }
  };
  // These hooks are set before Start, so they are in place from the load on.
  model_.SetHooks(std::make_shared<TRefusing>());
  Start();
  ApplicationSettingInfo->IsRunAppStartUp = false;
  model_.Controls.RunAppStartup = true;
  // A refused log-on start does not fail the apply. It only turns the option and the box back off.
  EXPECT_TRUE(model_.SetApplySettings().Ok);
  EXPECT_FALSE(ApplicationSettingInfo->IsRunAppStartUp);
  EXPECT_FALSE(model_.Controls.RunAppStartup);
}

TEST_F(SettingsTest, CancelPutsTheSettingsInForceBack) {
  Start();
  model_.Controls.ComputerName = "typed";
  model_.Controls.HintTime = 99;
  // Marks the controls as changed. The cancel below clears that again, along with the typed
  // values.
  model_.Changed();
  model_.SetCancelSettings();
  EXPECT_EQ(model_.Controls.ComputerName, "desk");
  EXPECT_EQ(model_.Controls.HintTime, 15);
  EXPECT_FALSE(model_.ApplyEnabled);
  EXPECT_TRUE(model_.Confirm().Ok);  // "确定" with "应用" off only closes
  EXPECT_TRUE(hooks_->calls.empty());
}

TEST_F(SettingsTest, LanguageIsStoredAndTakenAtTheNextStart) {
  struct Case {
    const char* stored;  // the "cbbLanguage" line, if any
    int loaded;
  } cases[] = {{"", FaceLanguage::kAuto},
               {"cbbLanguage=1\n", FaceLanguage::kEnglish},
               {"cbbLanguage=2\n", FaceLanguage::kChinese},
               {"cbbLanguage=7\n", FaceLanguage::kAuto},
               {"cbbLanguage=-1\n", FaceLanguage::kAuto}};
  // WriteIni replaces the file each round, and Start loads it again. A missing line and values
  // outside 1 and 2, such as 7 or -1, load as automatic.
  for (const auto& c : cases) {
    WriteIni(std::string("[frmSetting]\n") + c.stored);
    Start();
    EXPECT_EQ(model_.Controls.Language, c.loaded) << c.stored;
  }
  WriteIni("[frmSetting]\n");
  Start();
  model_.Controls.Language = FaceLanguage::kEnglish;
  model_.Changed();
  TApplyResult r = model_.SetApplySettings();
  // LanguageChanged is set only when the applied language differs from the one in force.
  EXPECT_TRUE(r.Ok && r.LanguageChanged);
  EXPECT_FALSE(r.NetworkRestarted);  // the language touches no connection
  // Another apply (another page, or ctl set-name) keeps the choice and says
  // nothing more about it.
  model_.SetCancelSettings();
  EXPECT_EQ(model_.Controls.Language, FaceLanguage::kEnglish);
  model_.Changed();
  r = model_.SetApplySettings();
  EXPECT_FALSE(r.LanguageChanged);
  TMyIniFile ini(MyIniFile::getIniFilePath());
  // The choice is stored as the same number that the load reads back.
  EXPECT_EQ(ini.ReadInteger("frmSetting", "cbbLanguage", -1), FaceLanguage::kEnglish);
}

}  // namespace
