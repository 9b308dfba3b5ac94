// Helpers the unit tests share: whole-file reads and writes, and a state
// document in a private app-data folder with the XML queue running.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/ChangeQueue.h"
#include "store/XmlDoc.h"

namespace TestFiles {
inline std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}
inline void WriteAll(const std::filesystem::path& p, const std::string& data) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << data;
}
// n bytes that do not compress, the same for the same seed.
inline std::string RandomBytes(size_t n, unsigned seed = 1) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

// Paths a hostile peer may name for something below source (whose last
// component is name), written with the separator sep; every one must be
// refused. The fixture provides "link" (a folder link) and "filelink" (a
// file link) inside source, both leading to "outside/keep.txt" next to it.
inline std::vector<std::string> HostilePeerPaths(const std::string& source, const std::string& sep,
                                                 const std::string& name) {
  return {
      "X" + sep + source + sep + ".." + sep + ".." + sep + "outside" + sep + "keep.txt",
      source + sep + ".." + sep + ".." + sep + "outside" + sep + "keep.txt",
      source + sep + ".." + sep + name + "2" + sep + "x",
      source + "2" + sep + "x",  // a sibling that starts alike
      source + sep + sep + sep + "server" + sep + "x",
      source + sep + "C:" + sep + "x",
      source + sep + "a" + std::string(1, '\0') + "b",
      source + sep + std::string(300, 'n'),
      source + sep + "link" + sep + "keep.txt",
      source + sep + "filelink",
  };
}
}  // namespace TestFiles

class TStateFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("state-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    setenv("XDG_DATA_HOME", dir_.c_str(), 1);
    MyXmlUtil::LoadXml();
    MyXmlUtil::IniXml();
    MyXmlChange = new TMyXmlChange();
  }
  void TearDown() override {
    delete MyXmlChange.exchange(nullptr);
    XmlDocument().reset();
    std::filesystem::remove_all(dir_);
  }
  // Applies every queued change, saves the file and loads it again, as a restart does.
  void SaveAndLoad() {
    MyXmlChange.load()->StopThread();
    delete MyXmlChange.exchange(new TMyXmlChange());
    MyXmlSaveAutoApi::SaveNow();
    MyXmlUtil::LoadXml();
  }
  std::filesystem::path dir_;
};
