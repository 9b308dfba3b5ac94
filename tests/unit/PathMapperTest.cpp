// The path mapper: every path a peer names either lands beneath its local
// folder or is refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TestSupport.h"
#include "platform/File.h"
#include "transfer/PathMapper.h"

namespace {

namespace fs = std::filesystem;

TEST(PeerPathTest, RequestPathsMapBelowTheSourceOrAreRefused) {
  const std::string base = "/save/Data";
  const std::string longName(255, 'n');  // the longest name allowed
  struct Case {
    const char* source;
    std::string request;
    std::string expected;  // empty: refused
  } cases[] = {
      {"D:\\Data", "D:\\Data", "/save/Data"},
      {"D:\\Data", "D:\\Data\\sub\\f.txt", "/save/Data/sub/f.txt"},
      {"D:\\Data", "D:\\Data/mixed\\seps/f", "/save/Data/mixed/seps/f"},
      {"/home/u/Data", "/home/u/Data/a b/c.txt", "/save/Data/a b/c.txt"},
      {"/home/u/Data", "/home/u/Data/doubled//f/", "/save/Data/doubled/f"},
      {"D:\\", "D:\\x\\y", "/save/Data/x/y"},  // a source that ends in a separator
      {"D:\\Data", "D:\\Data\\" + longName, "/save/Data/" + longName},
      {"D:\\Data", "D:\\Data2\\x", ""},                      // a sibling that starts alike
      {"D:\\Data", "X\\D:\\Data\\..\\..\\etc\\passwd", ""},  // contains, not below
      {"D:\\Data", "D:\\Data\\..\\..\\etc\\passwd", ""},
      {"D:\\Data", "D:\\Data\\sub\\..\\..\\x", ""},
      {"D:\\Data", "D:\\Data\\.\\x", ""},
      {"D:\\Data", "D:\\Data\\\\server\\x", ""},  // absolute below the source
      {"D:\\Data", "D:\\Data\\C:\\Windows", ""},  // a drive inside
      {"D:\\Data", std::string("D:\\Data\\a\0b", 11), ""},
      {"D:\\Data", "D:\\Data\\" + longName + "n", ""},  // overlong name
      {"", "anything", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 60));
    std::string rel, local;
    bool ok =
        PeerPath::RelativeBelow(c.request, c.source, rel) && PeerPath::MapBelow(base, rel, local);
    EXPECT_EQ(ok, !c.expected.empty());
    if (ok) {
      EXPECT_EQ(local, c.expected);
    }
  }
}

TEST(PeerPathTest, ArchiveEntryNamesAreRelativeOrRefused) {
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"a/b/c.txt", true},
      {"a\\b\\c.txt", true},
      {"dir/", true},
      {"/etc/passwd", false},
      {"\\etc\\passwd", false},
      {"\\\\server\\share", false},
      {"C:\\x", false},
      {"c:x", false},
      {"../x", false},
      {"a/../../x", false},
      {"a/./b", false},
      {std::string("a\0b", 3), false},
      {std::string(4097, 'a'), false},
  };
  for (const auto& c : cases) {
    std::string local;
    EXPECT_EQ(PeerPath::MapBelow("/root", c.name, local), c.ok) << c.name.substr(0, 40);
    if (c.ok) {
      EXPECT_EQ(local.rfind("/root/", 0), 0u);
    }
  }
}

// A symbolic link inside the folder that leads outside: nothing is reached through it.
TEST(PeerPathTest, ALinkInsideTheFolderDoesNotLeadOut) {
  fs::path dir = fs::temp_directory_path() / ("peerpath-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "save/real");
  fs::create_directories(dir / "outside");
  std::ofstream(dir / "outside/secret") << "s";
  fs::create_directory_symlink(dir / "outside", dir / "save/link");
  fs::create_symlink(dir / "outside/secret", dir / "save/filelink");
  const std::string base = (dir / "save").string();
  std::string local;
  EXPECT_TRUE(PeerPath::MapRequest(base, "S\\real\\new.txt", "S", local));
  EXPECT_EQ(local, base + "/real/new.txt");
  EXPECT_FALSE(PeerPath::MapRequest(base, "S\\link\\secret", "S", local));
  EXPECT_FALSE(PeerPath::MapRequest(base, "S\\link", "S", local));
  EXPECT_FALSE(PeerPath::MapRequest(base, "S\\filelink", "S", local));
  EXPECT_FALSE(PeerPath::StaysBeneath(base, (dir / "outside/secret").string()));
  fs::remove_all(dir);
}

}  // namespace

namespace {
// Files and folders a peer's path creates are made by the kernel beneath
// their base: a symbolic link already inside the base (to a folder or a
// file outside) is never followed, so nothing is created or written there.
TEST(CreateBeneath, NoLinkIsFollowedWhenCreating) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("beneath-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "base/real");
  fs::create_directories(dir / "outside");
  TestFiles::WriteAll(dir / "outside/victim.txt", "keep");
  fs::create_directory_symlink(dir / "outside", dir / "base/link");
  fs::create_symlink(dir / "outside/victim.txt", dir / "base/file-link");
  const std::string base = (dir / "base").string();
  struct Row {
    const char* rel;
    bool folders, file;
  } const rows[] = {
      {"real/new/a.txt", true, true},
      {"link/a.txt", false, false},
      {"link/deeper/a.txt", false, false},
      {"file-link", true, false},
      {"real/../../outside/b.txt", false, false},
  };
  // By the base's path, and beneath the base held open (an archive's entries).
  platform::TFolder held;
  ASSERT_TRUE(held.Open(base));
  for (bool viaHeld : {false, true}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.rel) + (viaHeld ? " (held base)" : ""));
      std::string rel = row.rel;
      size_t slash = rel.rfind('/');
      bool folders =
          slash == std::string::npos || platform::MakeFoldersBeneath(base, rel.substr(0, slash));
      EXPECT_EQ(folders, row.folders);
      platform::TFile f;
      auto mode = platform::TFile::TMode::CreateOrWrite;
      EXPECT_EQ(viaHeld ? f.OpenBeneath(held, rel, mode) : f.OpenBeneath(base, rel, mode),
                row.file);
      if (f.IsOpen()) {
        EXPECT_TRUE(f.WriteAll("x", 1));
      }
    }
  }
  EXPECT_EQ(TestFiles::ReadAll(dir / "outside/victim.txt"), "keep");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "outside"), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::exists(dir / "base/real/new/a.txt"));
  fs::remove_all(dir);
}
// A peer's removals go through handles beneath the folder: a link inside
// is removed itself, never followed, and a path through one is refused.
TEST(CreateBeneath, NoLinkIsFollowedWhenRemoving) {
  fs::path dir = fs::temp_directory_path() / ("remove-beneath-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "base/tree/deep");
  fs::create_directories(dir / "outside/sub");
  TestFiles::WriteAll(dir / "outside/victim.txt", "keep");
  TestFiles::WriteAll(dir / "outside/sub/victim.txt", "keep");
  TestFiles::WriteAll(dir / "base/tree/deep/a.txt", "a");
  TestFiles::WriteAll(dir / "base/file.txt", "f");
  fs::create_directory_symlink(dir / "outside", dir / "base/tree/link");
  fs::create_directory_symlink(dir / "outside", dir / "base/link");
  const std::string base = (dir / "base").string();
  struct Row {
    const char* local;  // below base
    bool folder;        // "5" (a folder and all it holds) or "4" (a file)
    bool removed;
  } const rows[] = {
      {"/link/victim.txt", false, false},  // through a link: refused
      {"/link/sub", true, false},
      {"/tree", false, false},  // a folder is no file
      {"/file.txt", false, true},
      {"/tree", true, true},  // with the link inside it, not what it points at
      {"/link", true, true},  // the link itself
      {"/missing/x", true, true},
      {"", true, false},  // the base itself
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.local);
    std::string local = base + row.local;
    bool ok = row.folder ? PeerPath::RemoveFolderBeneath(base, local)
                         : PeerPath::RemoveFileBeneath(base, local);
    EXPECT_EQ(ok, row.removed);
  }
  EXPECT_EQ(TestFiles::ReadAll(dir / "outside/victim.txt"), "keep");
  EXPECT_EQ(TestFiles::ReadAll(dir / "outside/sub/victim.txt"), "keep");
  EXPECT_TRUE(fs::is_directory(dir / "base"));
  EXPECT_TRUE(fs::is_empty(dir / "base"));
  EXPECT_TRUE(PeerPath::MakeFolderBeneath(base, base + "/x/y"));
  EXPECT_FALSE(PeerPath::MakeFolderBeneath(base, "/elsewhere/x"));
  fs::remove_all(dir);
}
}  // namespace
