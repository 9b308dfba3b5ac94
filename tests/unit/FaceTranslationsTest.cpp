// The translators' files, as the windows load them: every text has its
// translation in each face, arguments survive, and each face speaks its own
// language (an explicit list of the Latin words a Chinese window may show).
#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

struct TMessage {
  std::string Source;
  std::vector<std::string> Forms;  // one, or one per plural form
  bool Finished = true;
};

std::vector<TMessage> ReadFace(const char* language) {
  std::string file =
      std::string(DB_SOURCE_DIR "/src/ui/translations/dovecotebridge_") + language + ".ts";
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_file(file.c_str())) << file;
  std::vector<TMessage> messages;
  for (auto context : doc.child("TS").children("context"))
    for (auto m : context.children("message")) {
      TMessage msg;
      msg.Source = m.child_value("source");
      auto t = m.child("translation");
      msg.Finished = std::string(t.attribute("type").value()).empty();
      if (t.child("numerusform"))
        for (auto f : t.children("numerusform")) msg.Forms.push_back(f.child_value());
      else
        msg.Forms.push_back(t.child_value());
      messages.push_back(std::move(msg));
    }
  return messages;
}

std::set<std::string> Places(const std::string& text) {
  static const std::regex kPlace("%[1-9n]");
  std::set<std::string> places;
  for (std::sregex_iterator it(text.begin(), text.end(), kPlace), end; it != end; ++it)
    places.insert(it->str());
  return places;
}

// Han, CJK punctuation and full-width forms, in UTF-8.
bool HasChinese(const std::string& text) {
  static const std::regex kChinese("[\xe3-\xe9][\x80-\xbf][\x80-\xbf]|\xef[\xbc-\xbf][\x80-\xbf]");
  return std::regex_search(text, kChinese);
}

// The Latin words of a text a window shows, leaving out arguments, markup
// and file names.
std::vector<std::string> LatinWords(std::string text) {
  text =
      std::regex_replace(text, std::regex("<[^>]*>|%[1-9n]|[A-Za-z0-9_-]+\\.[a-z]{2,4}\\b"), " ");
  std::vector<std::string> words;
  static const std::regex kWord("[A-Za-z]+");
  for (std::sregex_iterator it(text.begin(), text.end(), kWord), end; it != end; ++it)
    words.push_back(it->str());
  return words;
}

TEST(FaceTranslationsTest, EveryTextHasItsTranslationInEachFaceWithItsArguments) {
  auto en = ReadFace("en");
  auto zh = ReadFace("zh");
  ASSERT_FALSE(en.empty());
  std::set<std::string> enSources, zhSources;
  for (const auto& m : en) enSources.insert(m.Source);
  for (const auto& m : zh) zhSources.insert(m.Source);
  EXPECT_EQ(enSources, zhSources) << "both faces carry the same texts";
  for (const auto* face : {&en, &zh})
    for (const auto& m : *face) {
      EXPECT_TRUE(m.Finished) << m.Source;
      for (const auto& form : m.Forms) {
        EXPECT_FALSE(form.empty()) << m.Source;
        EXPECT_EQ(Places(form), Places(m.Source)) << m.Source << " -> " << form;
      }
    }
}

TEST(FaceTranslationsTest, EachFaceSpeaksItsOwnLanguage) {
  for (const auto& m : ReadFace("en"))
    for (const auto& form : m.Forms) EXPECT_FALSE(HasChinese(form)) << m.Source << " -> " << form;
  // The product's name, units, and the abbreviations Chinese writing keeps.
  const std::set<std::string> allowed{"Dovecote", "Bridge", "PC", "IP", "ID", "TCP", "UDP",
                                      "UPnP",     "KB",     "MB", "GB", "B",  "s",   "Bug"};
  for (const auto& m : ReadFace("zh"))
    for (const auto& form : m.Forms)
      for (const auto& word : LatinWords(form))
        EXPECT_TRUE(allowed.count(word)) << "\"" << word << "\" in " << m.Source << " -> " << form;
}

// The checks themselves: a forgotten text and a dropped argument are seen.
TEST(FaceTranslationsTest, TheChecksSeeWhatTheyLookFor) {
  EXPECT_TRUE(HasChinese("已连接"));
  EXPECT_TRUE(HasChinese("Name："));  // a full-width colon
  EXPECT_FALSE(HasChinese("café 1.5 MB/s"));
  EXPECT_EQ(LatinWords("<font size=\"14\">把 %1 传送到 PC</font>"), std::vector<std::string>{"PC"});
  EXPECT_TRUE(LatinWords("无法读取 MyConfig.dat").empty());
  EXPECT_EQ(Places("%1 of %2, %n"), (std::set<std::string>{"%1", "%2", "%n"}));
}

}  // namespace
