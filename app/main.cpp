// The program: one process is one computer.
#include <cstdio>
#include <string>

#include "AppServices.h"
#include "core/App.h"
#include "core/AppData.h"
#include "core/IniFile.h"
#include "core/WebDebug.h"
#include "platform/Ipc.h"
#include "platform/Platform.h"
#include "ui/view/UninstallSurvey.h"

#ifdef DB_WITH_QT
#include "ui/QtApp.h"
#include "ui/UninstallForm.h"
#endif

namespace {

// A second start: ask the running instance to show its window. False when no
// instance answers (it is still starting).
bool AskRunningInstanceToRestore(const std::string& appData) {
  std::string socketPath = platform::ControlSocketPath(appData);
  if (socketPath.empty()) return false;
  auto conn = platform::LocalConnect(socketPath);
  if (!conn) return false;
  // Once the request line is sent the call counts as a success: the answer is waited for up to
  // 2000 ms, but neither its content nor whether it arrives changes the result.
  if (!conn->SendLine("[\"restore\"]")) return false;
  std::string answer;
  conn->ReadLine(answer, 2000);
  return true;
}

// "ra": the survey the uninstaller asks for; without a display only its
// first, empty submission is made.
int UninstallSurveyMode(int argc, char** argv, const std::string& appData) {
  std::string folderError;
  // The app-data folder is made private before the ini file inside it is read.
  if (!platform::EnsurePrivateFolder(appData, folderError)) return 1;
  {
    TMyIniFile ini(MyIniFile::getIniFilePath());
    // The survey's web address comes from the WebService section's BaseUrl key, empty when the key
    // is absent.
    MyWebDebug::SetBaseUrl(ini.ReadString("WebService", "BaseUrl", ""));
  }
#ifdef DB_WITH_QT
  if (platform::HasDisplay()) return RunUninstallSurvey(argc, argv, appData);
#endif
  return UninstallSurvey::Run(appData, nullptr);
}

}  // namespace

// An empty path means the socket folder cannot be used; it counts the same as a failed connect, as
// no instance answering.
int main(int argc, char** argv) {
  TAppArgument arg = ParseLastArgument(argc, argv);
  std::string appData = platform::AppDataFolder();
  // These modes do their one job and return before the instance lock is taken, so they also work
  // while an instance runs.
  switch (arg) {
    case TAppArgument::StartupOn:
      return platform::WriteAutostartEntry(platform::ExecutablePath(), "h") ? 0 : 1;
    case TAppArgument::StartupOff:
      return platform::RemoveAutostartEntry() ? 0 : 1;
    case TAppArgument::AppDataModify:
      return platform::MakeWritableRecursive(appData) ? 0 : 1;
    case TAppArgument::UninstallSurvey:
      return UninstallSurveyMode(argc, argv, appData);
    default:
      break;
  }

  std::string folderError;
  if (!platform::EnsurePrivateFolder(appData, folderError)) {
    std::fprintf(stderr, "cannot use the app-data folder: %s\n", folderError.c_str());
    return 1;
  }
  // One lock file per app-data folder: a second start against the same folder fails to acquire it.
  platform::TInstanceLock lock(appData + "/instance.lock");
  if (!lock.Acquired()) {
    if (AskRunningInstanceToRestore(appData)) return 0;
    // A hidden start leaves silently; the others print a message, and each path out of a failed
    // lock returns 0.
    if (arg == TAppArgument::Hidden) return 0;
    std::fprintf(stderr, "Application is running\n");
#ifdef DB_WITH_QT
    if (arg != TAppArgument::Headless && platform::HasDisplay())
      ShowQtWarning("Application is running");
#endif
    return 0;
  }

  // Threads inherit the signal mask of the thread that creates them, so blocking here covers every
  // later thread.
  platform::BlockExitSignals();  // before any thread starts
  TAppOptions options;
  options.Hidden = arg == TAppArgument::Hidden;
#ifdef DB_WITH_QT
  options.Headless = arg == TAppArgument::Headless || !platform::HasDisplay();
#else
  options.Headless = true;
#endif
  RegisterServices(options);
#ifdef DB_WITH_QT
  if (!options.Headless) return RunQtApp(argc, argv, options.Hidden);
#endif
  return RunHeadless(options);
}
