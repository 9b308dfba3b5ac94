// Window texts: argument filling, the language choice, and the status
// panels' texts, which stay in the source language for control clients while
// the window shows them translated.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "core/FaceText.h"
#include "core/ViewState.h"

namespace {

TEST(FaceTextTest, ArgFillsNumberedPlacesOnly) {
  struct Case {
    const char* text;
    std::initializer_list<std::string_view> args;
    const char* expected;
  } cases[] = {
      {"文件未完成 ( %1 )", {"45%"}, "文件未完成 ( 45% )"},
      {"%2 then %1", {"a", "b"}, "b then a"},
      {"%1 of %1", {"x"}, "x of x"},
      {"100% done", {"x"}, "100% done"},    // "% " is no place
      {"%3 missing", {"a"}, "%3 missing"},  // no argument: kept
      {"ends with %", {"a"}, "ends with %"},
      {"%1", {"%2"}, "%2"},  // arguments are not filled again
      {"path %1", {"C:\\共享\\a%1.txt"}, "path C:\\共享\\a%1.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(Face::Arg(c.text, c.args), c.expected) << c.text;
}

TEST(FaceTextTest, LanguageFromTheSettingThenTheLocale) {
  struct Case {
    int setting;
    const char* locale;
    const char* expected;
  } cases[] = {
      {FaceLanguage::kAuto, "zh_CN.UTF-8", "zh"},
      {FaceLanguage::kAuto, "zh_TW.UTF-8", "zh"},
      {FaceLanguage::kAuto, "en_US.UTF-8", "en"},
      {FaceLanguage::kAuto, "de_DE.UTF-8", "en"},
      {FaceLanguage::kAuto, "C", "en"},
      {FaceLanguage::kAuto, "", "en"},
      {FaceLanguage::kEnglish, "zh_CN", "en"},
      {FaceLanguage::kChinese, "en_US", "zh"},
      {9, "zh_CN", "zh"},  // an unknown setting is "Auto"
  };
  for (const auto& c : cases)
    EXPECT_EQ(FaceLanguage::Choose(c.setting, c.locale), c.expected) << c.setting << c.locale;
}

std::string English(const char* source, int n) {
  static const std::map<std::string, std::string> kTexts{
      {"连接中", "Connecting"}, {"局域网", "LAN"}, {"已连接", "Connected"}};
  if (std::string(source) == "%n 个共享项") return n == 1 ? "%n shared item" : "%n shared items";
  auto it = kTexts.find(source);
  return it == kTexts.end() ? source : it->second;
}

TEST(FaceTextTest, StatusPanelsTranslateKeepingDotsAndSecurityMark) {
  struct Case {
    const char* text;  // as the view state holds it
    const char* shown;
  } cases[] = {
      {"已连接", "Connected"},
      {"连接中", "Connecting"},
      {"连接中...", "Connecting..."},
      {"局域网 ( Security )", "LAN ( Security )"},
      {"Group: 办公室 ( Security )", "Group: 办公室 ( Security )"},
      {"1.5 MB/ S", "1.5 MB/ S"},
      {"...", "..."},
      {"", ""},
  };
  EXPECT_EQ(StatusPanelShown("连接中..."), "连接中...");  // no translation installed
  Face::SetLookup(&English);
  for (const auto& c : cases) EXPECT_EQ(StatusPanelShown(c.text), c.shown) << c.text;
  Face::SetLookup(nullptr);
  EXPECT_EQ(Face::tr("已连接"), "已连接");
}

// Replies to control clients keep the source texts on their thread, even
// where an inner step asks for translation; other threads still translate.
TEST(FaceTextTest, SourceTextsHoldOnTheirThreadOnly) {
  Face::SetLookup(&English);
  {
    Face::TSourceTexts reply;
    EXPECT_EQ(Face::tr("已连接"), "已连接");
    {
      Face::TSourceTexts inner(false);
      EXPECT_EQ(Face::tr("已连接"), "已连接");
    }
    std::string other;
    std::thread([&] { other = Face::tr("已连接"); }).join();
    EXPECT_EQ(other, "Connected");
  }
  EXPECT_EQ(Face::tr("已连接"), "Connected");
  {
    Face::TSourceTexts windowCommand(false);
    EXPECT_EQ(Face::tr("已连接"), "Connected");
  }
  Face::SetLookup(nullptr);
}

// A count picks its face's plural form; without a face, and for a count
// past what the translator takes, the source's one form holds the number.
TEST(FaceTextTest, CountsTakeTheirPluralForm) {
  EXPECT_EQ(Face::tr("%n 个共享项", "", 3), "3 个共享项");
  Face::SetLookup(&English);
  struct Case {
    int64_t n;
    const char* shown;
  } cases[] = {{0, "0 shared items"},
               {1, "1 shared item"},
               {2, "2 shared items"},
               {5000000000, "5000000000 个共享项"}};
  for (const auto& c : cases) EXPECT_EQ(Face::tr("%n 个共享项", "", c.n), c.shown) << c.n;
  {
    Face::TSourceTexts reply;
    EXPECT_EQ(Face::tr("%n 个共享项", "", 1), "1 个共享项");
  }
  Face::SetLookup(nullptr);
}

}  // namespace
