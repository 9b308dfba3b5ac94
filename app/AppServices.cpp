#include "AppServices.h"

#include <unistd.h>

#include <thread>

#include "core/ChangeQueue.h"
#include "core/Control.h"
#include "core/DateTime.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Runtime.h"
#include "core/UiThread.h"
#include "core/ViewState.h"
#include "core/WebDebug.h"
#include "platform/Ipc.h"
#include "platform/Platform.h"
#include "store/SettingInfo.h"

namespace {

TDateTime gStartTime;

std::string HostName() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

std::string DateTimeText(TDateTime t) {
  int y, mo, d, h, mi, s, ms;
  DateTimeUtil::Decode(t, y, mo, d, h, mi, s, ms);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return buf;
}

void RegisterControlCommands(const TAppOptions& options) {
  ControlCommands::AddStatusProvider([headless = options.Headless](nlohmann::ordered_json& j) {
    j["PcName"] = HostName();
    j["AppDataPath"] = platform::AppDataFolder();
    j["Headless"] = headless;
    j["StartTime"] = DateTimeText(gStartTime);
  });
  ControlCommands::Register(
      "threads", "threads",
      [](const std::vector<std::string>&) {
        return TControlReply{0, DebugLock.TrackDebug(), ""};
      },
      false);
  ControlCommands::Register(
      "exit", "exit",
      [](const std::vector<std::string>&) {
        UiThread()->Post([] { AppExitApi::Exit(false); });
        return TControlReply{0, "", ""};
      },
      false);
  // What a second start asks of the running instance.
  ControlCommands::Register("restore", "restore", [](const std::vector<std::string>&) {
    if (!IsAppExiting && AppShell) AppShell->RestoreMainWindow();
    return TControlReply{0, "", ""};
  });
}

}  // namespace

void RegisterServices(const TAppOptions& options) {
  gStartTime = DateTimeUtil::Now();
  {
    TMyIniFile ini(SettingsFile::ConfigPath());
    MyWebDebug::SetBaseUrl(ini.ReadString("WebService", "BaseUrl", ""));
  }
  MyWebDebug::SetIdentity([] { return std::string(); }, HostName);
  RegisterSettingsLifecycle();
  RegisterControlCommands(options);
}

void THeadlessShell::HideMainWindow() {
  MainView().IsHideForm = true;
  NotifyMainViewChanged();
}

void THeadlessShell::RestoreMainWindow() {
  // No window to show; the view state still records the request.
  MainView().IsHideForm = false;
  NotifyMainViewChanged();
}

int RunHeadless(const TAppOptions& options) {
  TLoopUiThread loop;
  SetUiThread(&loop);
  THeadlessShell shell([&loop] { loop.Quit(); });
  AppShell = &shell;
  MainView().IsHideForm = true;

  TAppRuntime runtime;
  runtime.Start();
  loop.Post([] {
    LogLine("starting headless in " + platform::AppDataFolder());
    AppExitApi::CreateApplication();
    LogLine("started");
  });
  loop.Run();
  runtime.Stop();
  AppShell = nullptr;
  SetUiThread(nullptr);
  LogLine("stopped");
  return 0;
}
