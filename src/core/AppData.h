// The app-data folder and its write check, drives, the desktop shell, and
// small system facts. Any thread; failures give the documented default.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace MyAppDataUtil {
// $XDG_DATA_HOME/Dovecotebridge with a trailing "/", created when missing.
std::string get();
// True when the file (or, when it does not exist yet, its folder, created
// first) carries write permission; a read-only one makes the whole app-data
// folder writable once and tests again.
bool ConfirmWriteFile(const std::string& path);
bool SetAppDataModify();
}  // namespace MyAppDataUtil

namespace MyIniFile {
std::string getIniFilePath();  // app-data folder + "MyConfig.dat"
bool ConfirmWriteIni();
}  // namespace MyIniFile

namespace MyHardDisk {
// The mount points of local file systems (the "fixed drives").
std::vector<std::string> getAllHardDisk();
// Where first-run folders go: the user's home folder, with a trailing "/".
std::string getBiggestHardDIsk();
int64_t getHardDiskFreeSize(const std::string& path);    // -1 when nothing of it exists
std::string getFileSystemName(const std::string& path);  // "FAT32", "EXT4", …
}  // namespace MyHardDisk

namespace MyExplore {
void OpenFile(const std::string& path);    // when it exists
void OpenFolder(const std::string& path);  // a file: its folder; a folder: itself
// The windows install how a file is shown in its folder (selected, by the
// desktop's file manager); without one its folder opens.
using TFolderOpener = void (*)(const std::string& path);
void SetFolderOpener(TFolderOpener opener);
}  // namespace MyExplore

namespace MyInternetExplorer {
void OpenWeb(const std::string& url);
}

namespace MyOSUtil {
std::string getOsStr();
}

namespace MyAppRun {
int getAppCount();
}

namespace MyFireWall {
// Nothing to register on Linux: listening sockets need no firewall rule here.
inline void MakeThrough() {}
}  // namespace MyFireWall
