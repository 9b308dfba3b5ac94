// The upgrade check's reading of the information file, its comparison of
// version numbers, and when a result is worth telling the user.
#include <gtest/gtest.h>

#include "core/AppUpgrade.h"

namespace {

using AppUpgrade::CompareVersions;

TEST(AppUpgrade, VersionsCompareNumberByNumber) {
  struct TCase {
    const char *a, *b;
    // An empty optional means one side could not be read as a version; otherwise 1, -1 or 0 says
    // whether a comes after, before or level with b.
    std::optional<int> order;
  };
  // Parts compare as numbers, so 10 beats 4 in "16.10" against "16.4", and missing parts count as
  // zero, so "16.4.0" equals "16.4"; an empty part, a letter, a sign, nine parts or an
  // eleven-digit part leave it unreadable.
  const TCase cases[] = {
      {"16.10", "16.4", 1},           {"16.4", "16.10", -1}, {"16.4.1", "16.4", 1},
      {"16.4.0", "16.4", 0},          {"16.4", "16.4", 0},   {"17", "16.99.99", 1},
      {"016.4", "16.4", 0},           {"16.x", "16.4", {}},  {"", "16.4", {}},
      {"16..4", "16.4", {}},          {"16.4.", "16.4", {}}, {"-16.4", "16.4", {}},
      {"1.2.3.4.5.6.7.8.9", "1", {}},  // more numbers than a version has
      {"99999999999", "1", {}},        // past nine digits
  };
  for (const auto& c : cases) EXPECT_EQ(CompareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST(AppUpgrade, TheInformationFileNeedsAVersionAndAWebAddress) {
  struct TCase {
    const char* text;
    bool valid;
    const char *version, *url;
  };
  // Spaces around keys and values and a trailing carriage return are dropped, and a section line
  // or a ';' comment line does not spoil the text; a missing Url, a Version that is not a number,
  // a non-http address or a space in the address gives no result.
  const TCase cases[] = {
      {"[Upgrade]\nVersion=16.5\nUrl=https://example.org/db_16.5.deb\n", true, "16.5",
       "https://example.org/db_16.5.deb"},
      {"Version = 17.0 \r\nUrl= http://example.org/x \r\n; a comment\n", true, "17.0",
       "http://example.org/x"},
      {"Version=16.5\n", false, "", ""},                               // no address
      {"Version=new\nUrl=https://example.org/x\n", false, "", ""},     // not a number
      {"Version=16.5\nUrl=file:///etc/passwd\n", false, "", ""},       // not the web
      {"Version=16.5\nUrl=https://example.org/a b\n", false, "", ""},  // a space in it
      {"<html>Not Found</html>", false, "", ""},
  };
  for (const auto& c : cases) {
    auto info = AppUpgrade::ParseInfo(c.text);
    // ASSERT ends the test on a mismatch, so info is read below only when it holds a value.
    ASSERT_EQ(info.has_value(), c.valid) << c.text;
    if (!info) continue;
    EXPECT_EQ(info->Version, c.version);
    EXPECT_EQ(info->Url, c.url);
  }
  // The padding pushes an otherwise valid text past kMaxInfoBytes, so the whole is refused even
  // though its first two lines read fine.
  EXPECT_FALSE(AppUpgrade::ParseInfo("Version=16.5\nUrl=https://e.org/\n" +
                                     std::string(AppUpgrade::kMaxInfoBytes, '#')));
}

TEST(AppUpgrade, OnlyANewerVersionSpeaksUntilTheUserAsks) {
  using O = AppUpgrade::TOutcome;
  AppUpgrade::TResult newer{O::Newer, {"16.5", "https://example.org/x"}};
  AppUpgrade::TResult same{O::NotNewer, {"16.4", "https://example.org/x"}};
  AppUpgrade::TResult unreadable{O::Unreadable, {}};
  AppUpgrade::TResult none{O::NoService, {}};
  struct TCase {
    const AppUpgrade::TResult* result;
    bool userAsked, speaks;
  };
  // An empty text means silence: unasked, only Newer speaks; asked, NotNewer and Unreadable speak
  // too, while NoService stays silent.
  const TCase cases[] = {
      {&newer, false, true}, {&newer, true, true},        {&same, false, false},
      {&same, true, true},   {&unreadable, false, false}, {&unreadable, true, true},
      {&none, true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(!AppUpgrade::ResultText(*c.result, c.userAsked).empty(), c.speaks)
        << static_cast<int>(c.result->Outcome) << " asked " << c.userAsked;
  // The message for a newer version carries its download address.
  EXPECT_NE(AppUpgrade::ResultText(newer, false).find("https://example.org/x"), std::string::npos);
}

}  // namespace
