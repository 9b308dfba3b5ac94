// The state document: value encodings, the change-class pattern, load and
// save, a corrupt file, and saves cut off by a killed process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "core/ChangeQueue.h"
#include "store/XmlDoc.h"
#include "store/XmlRead.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own scratch directory, named by process id and test name, so parallel runs
// and separate tests never share a document file.
class XmlDocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("xml-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears leftovers from an earlier run with the same name, so LoadXml below starts with no
    // file on disk.
    fs::remove_all(dir_);
    // Must come before LoadXml. The tests then expect the document file under AppData() inside
    // this directory.
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    MyXmlUtil::LoadXml();
  }
  void TearDown() override {
    XmlDocument().reset();
    fs::remove_all(dir_);
  }
  // Every test that touches the file on disk builds its path from this folder and the name
  // MyInfo.dat.
  fs::path AppData() { return dir_ / "Dovecotebridge"; }
  fs::path dir_;
};

// Saves one child per AddChild overload, reloads from disk and reads each back. Markup characters
// and non-ASCII text must survive the escaping.
TEST_F(XmlDocTest, EveryValueTypeRoundTripsThroughTheFile) {
  pugi::xml_node s = MyXmlUtil::AddChild(MyXmlUtil::Root(), "mfsi");
  MyXmlUtil::AddChild(s, "t", std::string("a<b>&\"c\" 中文"));
  MyXmlUtil::AddChild(s, "i", int32_t(-42));
  MyXmlUtil::AddChild(s, "l", int64_t(1) << 40);
  MyXmlUtil::AddChild(s, "b", true);
  MyXmlUtil::AddChild(s, "f", 0.5);
  MyXmlUtil::AddChild(s, "d", TDateTime(45000.25));
  MyXmlUtil::AddChild(s, "c", "literal");  // a string literal is text, not a Boolean
  MyXmlSaveAutoApi::SaveNow();
  MyXmlUtil::LoadXml();
  s = MyXmlUtil::Root().child("mfsi");
  EXPECT_EQ(MyXmlUtil::GetChildValue(s, "t"), "a<b>&\"c\" 中文");
  EXPECT_EQ(MyXmlUtil::GetChildIntValue(s, "i"), -42);
  EXPECT_EQ(MyXmlUtil::GetChildInt64Value(s, "l"), int64_t(1) << 40);
  EXPECT_TRUE(MyXmlUtil::GetChildBoolValue(s, "b"));
  // Booleans are stored as the text "-1" and floats in their shortest form, "0.5", as these
  // raw-text checks require.
  EXPECT_EQ(MyXmlUtil::GetChildValue(s, "b"), "-1");
  EXPECT_DOUBLE_EQ(MyXmlUtil::GetChildFloatValue(s, "f"), 0.5);
  EXPECT_EQ(MyXmlUtil::GetChildValue(s, "f"), "0.5");
  EXPECT_DOUBLE_EQ(MyXmlUtil::GetChildDateTimeValue(s, "d").Value, 45000.25);
  EXPECT_EQ(MyXmlUtil::GetChildValue(s, "c"), "literal");
}

TEST_F(XmlDocTest, ReadRulesForHandEditedAndMissingValues) {
  pugi::xml_node s = MyXmlUtil::AddChild(MyXmlUtil::Root(), "x");
  struct Case {
    const char* text;
    bool value;
  } bools[] = {{"-1", true}, {"1", true},      {"True", true}, {"TRUE", true},
               {"0", false}, {"False", false}, {"yes", false}, {"", false}};
  for (const auto& c : bools) {
    MyXmlUtil::AddChild(s, "b", std::string(c.text));
    EXPECT_EQ(MyXmlUtil::GetChildBoolValue(s, "b"), c.value) << c.text;
  }
  MyXmlUtil::AddChild(s, "f", std::string("0,25"));  // written under a comma locale
  // A comma decimal separator must still parse, so "0,25" reads as 0.25.
  EXPECT_DOUBLE_EQ(MyXmlUtil::GetChildFloatValue(s, "f"), 0.25);
  double before = DateTimeUtil::Now().Value;
  // A missing date reads as the current time. The result must lie between the two Now() readings
  // that bracket the call.
  double missing = MyXmlUtil::GetChildDateTimeValue(s, "none").Value;
  EXPECT_GE(missing, before);
  EXPECT_LE(missing, DateTimeUtil::Now().Value);
  // A missing integer reads as 0 and missing text as an empty string, with no error.
  EXPECT_EQ(MyXmlUtil::GetChildIntValue(s, "none"), 0);
  EXPECT_EQ(MyXmlUtil::GetChildValue(s, "none"), "");
}

TEST_F(XmlDocTest, KeyedAndPlainLists) {
  pugi::xml_node list = MyXmlUtil::AddChild(MyXmlUtil::AddChild(MyXmlUtil::Root(), "mnpi"), "nph");
  // A keyed add returns the existing entry when the key is already present. Every entry is named
  // "cn" whatever its key.
  pugi::xml_node a = MyXmlUtil::AddListChild(list, "A");
  EXPECT_EQ(MyXmlUtil::AddListChild(list, "A"), a);  // find-or-add
  MyXmlUtil::AddListChild(list, "B");
  EXPECT_EQ(std::string(a.name()), "cn");
  // Adding "A" twice and "B" once must leave exactly two entries.
  EXPECT_EQ(std::distance(list.children().begin(), list.children().end()), 2);
  MyXmlUtil::DeleteListChild(list, "A");
  EXPECT_FALSE(MyXmlUtil::FindListChild(list, "A"));
  EXPECT_TRUE(MyXmlUtil::FindListChild(list, "B"));
  // Deletion by position: index 0 is now "B", the only entry left, so the list ends up empty.
  MyXmlUtil::DeleteListChild(list, 0);
  EXPECT_FALSE(list.first_child());
}

TEST_F(XmlDocTest, CorruptFileIsKeptAsideAndTheRunStartsAfresh) {
  fs::create_directories(AppData());
  // The root element is never closed, so the parse fails.
  std::ofstream(AppData() / "MyInfo.dat") << "<mw><mpi><pi>AB</pi></mpi";  // cut off
  MyXmlUtil::LoadXml();
  ASSERT_TRUE(MyXmlUtil::Root());
  // The load still yields a root, but with no children, as on a first run.
  EXPECT_FALSE(MyXmlUtil::Root().first_child());
  int aside = 0;
  for (auto& e : fs::directory_iterator(AppData()))
    if (e.path().filename().string().rfind("MyInfo.dat.bad-", 0) == 0) ++aside;
  EXPECT_EQ(aside, 1);
  // After recovery, a normal save and reload must work in the same directory.
  MyXmlUtil::AddChild(MyXmlUtil::AddChild(MyXmlUtil::Root(), "mpi"), "pi", std::string("CD"));
  MyXmlSaveAutoApi::SaveNow();
  MyXmlUtil::LoadXml();
  EXPECT_EQ(MyXmlUtil::GetChildValue(MyXmlUtil::Root().child("mpi"), "pi"), "CD");
}

TEST_F(XmlDocTest, ReadOnlyFileIsMadeWritableForTheSave) {
  MyXmlSaveAutoApi::SaveNow();
  fs::path file = AppData() / "MyInfo.dat";
  // Removes the owner's write bit. The second save must still replace the file's contents, which
  // is checked by finding "mspi" in it.
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::remove);
  MyXmlUtil::AddChild(MyXmlUtil::Root(), "mspi");
  MyXmlSaveAutoApi::SaveNow();
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("mspi"), std::string::npos);
}

TEST_F(XmlDocTest, StartupReadingChoosesSectionsOrFirstRunDefaults) {
  std::vector<std::string> log;
  XmlReadRegistry::Clear();
  XmlReadRegistry::AddSection("MyPc Xml Read", [&] { log.push_back("mpi"); });
  XmlReadRegistry::AddSection("NetPc Xml Read", [&] { throw std::runtime_error("bad"); });
  XmlReadRegistry::AddSection("FileSend Xml Read", [&] { log.push_back("mfsi"); });
  XmlReadRegistry::AddFirstRunDefault([&] { log.push_back("seed"); });
  TMyXmlReadHandle(true).Update();
  // Together the two calls must log the sections in registration order, minus the one that throws,
  // followed by the default once. The throw must not stop the later sections.
  TMyXmlReadHandle(false).Update();
  // The lambdas capture the local log by reference, so they are removed before it goes out of
  // scope.
  XmlReadRegistry::Clear();
  EXPECT_EQ(log,
            (std::vector<std::string>{"mpi", "mfsi", "seed"}));  // a failing section is skipped
}

// A save cut off at any moment leaves either the old or the new document.
TEST_F(XmlDocTest, KilledMidSaveLeavesACompleteDocument) {
  // Builds a fresh document in which a "gen" marker and all 20000 items carry one generation
  // number, so a file mixing two saves shows up as unequal values.
  auto fill = [](int generation) {
    XmlDocument().reset();
    MyXmlUtil::IniXml();
    pugi::xml_node list = MyXmlUtil::AddChild(MyXmlUtil::Root(), "big");
    MyXmlUtil::AddChild(MyXmlUtil::Root(), "gen", int32_t(generation));
    for (int i = 0; i < 20000; ++i)
      MyXmlUtil::AddChild(MyXmlUtil::AddListChild(list), "g", int32_t(generation));
  };
  fill(0);
  MyXmlSaveAutoApi::SaveNow();
  // A fixed seed makes the kill delays the same on every run.
  std::mt19937 rng(7);
  for (int round = 1; round <= 12; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child saves ever-newer generations without end. It only stops when killed, so it never
    // returns into the test framework.
    if (child == 0) {
      for (int g = round * 1000;; ++g) {
        fill(g);
        MyXmlSaveAutoApi::SaveNow();
      }
    }
    ::usleep(20000 + rng() % 150000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file((AppData() / "MyInfo.dat").c_str())) << "round " << round;
    pugi::xml_node root = doc.child("mw");
    // The defaults -1 and -2 differ, so a missing "gen" can never match a missing "g" by accident.
    int gen = root.child("gen").text().as_int(-1);
    int items = 0;
    for (pugi::xml_node item : root.child("big").children()) {
      ASSERT_EQ(item.child("g").text().as_int(-2), gen) << "mixed generations, round " << round;
      ++items;
    }
    EXPECT_EQ(items, 20000) << "round " << round;
  }
  MyXmlUtil::LoadXml();  // also clears the temporary files of the killed saves
  // No file whose name contains ".tmp." may remain in the data folder.
  for (auto& e : fs::directory_iterator(AppData()))
    EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
}

}  // namespace
