/*
 * Wraps platform calls for the app-data folder and its write check, drive and file-system facts,
 * the desktop shell and a count of running copies; the only state is the optional folder opener.
 */
#include "core/AppData.h"

#include <atomic>
#include <filesystem>

#include "core/App.h"
#include "core/Log.h"
#include "platform/Platform.h"
#include "platform/System.h"

namespace fs = std::filesystem;

namespace MyAppDataUtil {

std::string get() {
  std::string folder = platform::AppDataFolder();
  // The folder is created on each call when it is missing; the trailing "/" lets callers append a
  // file name, as getIniFilePath does.
  platform::EnsureFolder(folder);
  return folder + "/";
}

bool SetAppDataModify() {
  return platform::MakeWritableRecursive(platform::AppDataFolder());
}

bool ConfirmWriteFile(const std::string& path) {
  try {
    std::string tested = path;
    if (!platform::FileExists(path)) {
      // A file that does not exist yet is judged by its folder: for a missing "/d/MyConfig.dat",
      // "/d" is created if needed and then tested.
      tested = fs::path(path).parent_path().string();
      if (!platform::EnsureFolder(tested)) return false;
    }
    if (platform::HasWritePermission(tested)) return true;
    SetAppDataModify();
    if (platform::HasWritePermission(tested)) return true;
    // exchange sets the flag process-wide, so only the first failure is logged.
    if (!IsAdminAsked.exchange(true)) {
      // No elevation on this platform: say once why saves are skipped.
      LogLine("cannot write " + tested + "; saves are skipped until it becomes writable");
    }
    return false;
  } catch (const std::exception& e) {
    LogLine("cannot check whether " + path + " is writable: " + e.what());
    return false;
  }
}

}  // namespace MyAppDataUtil

namespace MyIniFile {
std::string getIniFilePath() {
  return MyAppDataUtil::get() + "MyConfig.dat";
}
bool ConfirmWriteIni() {
  return MyAppDataUtil::ConfirmWriteFile(getIniFilePath());
}
}  // namespace MyIniFile

namespace MyHardDisk {
std::vector<std::string> getAllHardDisk() {
  return platform::LocalMountPoints();
}
std::string getBiggestHardDIsk() {
  std::string home = platform::HomeFolder();
  // "/home/u" becomes "/home/u/"; a path that already ends in "/" is kept as it is.
  return home.back() == '/' ? home : home + "/";
}
int64_t getHardDiskFreeSize(const std::string& path) {
  return platform::FreeBytes(path);
}
std::string getFileSystemName(const std::string& path) {
  return platform::FileSystemName(path);
}
}  // namespace MyHardDisk

namespace MyExplore {
void OpenFile(const std::string& path) {
  if (platform::FileExists(path)) platform::ShellOpen(path);
}
namespace {
std::atomic<TFolderOpener> gFolderOpener{nullptr};
}
void SetFolderOpener(TFolderOpener opener) {
  gFolderOpener.store(opener);
}
void OpenFolder(const std::string& path) {
  // An installed opener handles every path; otherwise an existing file opens its parent folder, an
  // existing folder opens itself, and anything else opens nothing.
  if (TFolderOpener opener = gFolderOpener.load()) {
    opener(path);
  } else if (platform::FileExists(path)) {
    platform::ShellOpen(fs::path(path).parent_path().string());
  } else if (platform::FolderExists(path)) {
    platform::ShellOpen(path);
  }
}
}  // namespace MyExplore

namespace MyInternetExplorer {
void OpenWeb(const std::string& url) {
  platform::ShellOpen(url);
}
}  // namespace MyInternetExplorer

namespace MyOSUtil {
std::string getOsStr() {
  return platform::OsName();
}
}  // namespace MyOSUtil

namespace MyAppRun {
int getAppCount() {
  // Processes are counted by the executable's file name alone; for example, "/opt/x/app" gives
  // "app".
  return platform::ProcessCount(fs::path(platform::ExecutablePath()).filename().string());
}
}  // namespace MyAppRun
