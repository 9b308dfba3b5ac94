// The product web service's addresses, the form body every request sends,
// and the uninstall survey's texts, rules and submissions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/WebDebug.h"
#include "core/WebUrls.h"
#include "platform/Platform.h"
#include "ui/view/UninstallSurvey.h"

namespace fs = std::filesystem;

// Each function adds a fixed path to the base as plain text, which is why ContactUs gets a double
// slash; an empty base gives an empty address.
TEST(WebEndpointsTest, EveryAddressGrowsFromTheBase) {
  const std::string b = "http://svc.example/";
  struct {
    std::string (*fn)(const std::string&);
    const char* want;
  } cases[] = {
      {MyUrl::getHome, "http://svc.example/"},
      {MyUrl::getRegister, "http://svc.example/register/"},
      {MyUrl::getDownload, "http://svc.example/Download/"},
      {MyUrl::getIp, "http://svc.example/register/ip/default.aspx?act=getip"},
      {MyUrl::getGroupPcList, "http://svc.example/register/company/GetCompanyList.aspx"},
      {MyUrl::GroupSignupHandle, "http://svc.example/RemoteGroupSignup.aspx"},
      {MyUrl::GroupSignup, "http://svc.example/remotegroup.aspx"},
      {MyUrl::OnlineManual, "http://svc.example/support.asp"},
      {MyUrl::ContactUs, "http://svc.example//#contact"},  // plain concatenation
      {MyUrl::getDebug, "http://svc.example/register/ErrorLogAdd.aspx"},
      {MyUrl::getAppRunMark, "http://svc.example/register/AppRunMark.aspx"},
      {MyUrl::getAppUninstallMark, "http://svc.example/register/AppUninstallMark.aspx"},
      {MyUrl::getAppUpgrade, "http://svc.example/Download/MilkwagonUpgrade.inf"},
      {MyUrl::getRarDllPath, "http://svc.example/Download/unrar.dll"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.fn(b), c.want);
    EXPECT_EQ(c.fn(""), "") << c.want;  // no address: nothing to send to
  }
}

// FormBody joins name=value pairs with '&' in the given order. Everything except letters, digits
// and "-._~" is percent-encoded from its UTF-8 bytes, space becomes %20 rather than '+', and an
// empty value still writes "Name=".
TEST(WebEndpointsTest, FormBodyKeepsOrderAndEmptyFields) {
  struct {
    platform::FormFields fields;
    const char* body;
  } cases[] = {
      {{{"PcID", "AB12CD34"}, {"Email", ""}, {"Reasons", "0|3"}},
       "PcID=AB12CD34&Email=&Reasons=0%7C3"},
      {{{"Suggestions", "a b&c=d+e"}}, "Suggestions=a%20b%26c%3Dd%2Be"},
      {{{"PcName", "办公室"}}, "PcName=%E5%8A%9E%E5%85%AC%E5%AE%A4"},  // UTF-8 bytes
      {{{"Email", "x.y-z_w~@mail.example"}}, "Email=x.y-z_w~%40mail.example"},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::FormBody(c.fields), c.body);
}

TEST(UninstallSurveyTest, ReasonsEnablingAndCuts) {
  using UninstallSurvey::ReasonText;
  // Nothing ticked gives "", even when there is text.
  EXPECT_EQ(ReasonText({false, false, false, false, false, false}, "x"), "");
  EXPECT_EQ(ReasonText({true, false, true, false, false, false}, "x"), "0|2");
  // Ticked boxes give their indexes joined by '|', but the sixth box adds its text instead of its
  // number.
  EXPECT_EQ(ReasonText({false, false, false, false, true, true}, "too slow"), "4|too slow");
  struct {
    const char *reasons, *suggestion, *email;
    bool can;
  } rules[] = {{"0", "more", "a@b.cn", true},
               {"", "more", "a@b.cn", false},
               {"0", "  \r\n ", "a@b.cn", false},
               {"0", "more", "  ", false}};
  // Needs at least one reason and a suggestion and e-mail that are not blank; whitespace and line
  // breaks alone count as blank.
  for (const auto& r : rules)
    EXPECT_EQ(UninstallSurvey::CanUninstall(r.reasons, r.suggestion, r.email), r.can)
        << r.reasons << "/" << r.suggestion << "/" << r.email;
  std::string chinese;
  for (int i = 0; i < 100; ++i) chinese += "文";
  // Cut counts characters, not bytes: 90 three-byte characters make 270 bytes.
  EXPECT_EQ(UninstallSurvey::Cut(chinese, 90), chinese.substr(0, 270));  // characters, not bytes
  EXPECT_EQ(UninstallSurvey::Cut("short", 90), "short");
  // Both "\r\n" and "\n" line breaks become '|'; the e-mail is sent with its spaces.
  auto f = UninstallSurvey::Fields("ID", "0", "line one\r\nline two\nthree", " a@b.cn ");
  EXPECT_EQ(f, (WebForms::TFields{{"PcID", "ID"},
                                  {"Reasons", "0"},
                                  {"Suggestions", "line one|line two|three"},
                                  {"Email", " a@b.cn "}}));  // the e-mail as typed
}

TEST(UninstallSurveyTest, TwoSubmissionsOrOneWhenCancelled) {
  fs::path dir = fs::temp_directory_path() / ("survey-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  setenv("XDG_DATA_HOME", dir.c_str(), 1);  // the computer ID is kept there
  std::vector<std::pair<std::string, platform::FormFields>> sent;
  MyWebDebug::SetBaseUrl("http://svc.example/");
  // The sender stands in for the network and records each request; the lock file must exist at
  // every send.
  MyWebDebug::SetSender([&](const std::string& url, const platform::FormFields& fields) {
    sent.push_back({url, fields});
    EXPECT_TRUE(fs::exists(dir / UninstallSurvey::kLock));  // held while the survey runs
    return true;
  });
  // When the survey is cancelled, only the uninstall mark goes out, with an empty Reasons field.
  UninstallSurvey::Run(dir.string(), [](UninstallSurvey::TEntries&) { return false; });
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "http://svc.example/register/AppUninstallMark.aspx");
  EXPECT_EQ(sent[0].second[1], (std::pair<std::string, std::string>{"Reasons", ""}));
  sent.clear();
  UninstallSurvey::Run(dir.string(), [](UninstallSurvey::TEntries& e) {
    e = {"1|other", "more\nplease", "a@b.cn"};
    return true;
  });
  // When the survey is filled in, the second request carries its entries, with line breaks turned
  // into '|'.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].second[1].second, "1|other");
  EXPECT_EQ(sent[1].second[2].second, "more|please");
  // Run removes the lock when it finishes.
  EXPECT_FALSE(fs::exists(dir / UninstallSurvey::kLock));
  // Without an address nothing is sent at all.
  sent.clear();
  MyWebDebug::SetBaseUrl("");
  // With no base address Run sends nothing, even with no survey callback.
  UninstallSurvey::Run(dir.string(), nullptr);
  EXPECT_TRUE(sent.empty());
  // The sender captures sent and dir by reference, so it is cleared before they go out of scope.
  MyWebDebug::SetSender(nullptr);
  fs::remove_all(dir);
}
