/*
 * Wires the program's services into the application lifecycle and fills the control table with the
 * commands a control client sends. RegisterServices runs once: it records the start time, loads
 * the web-service base URL, installs identity callbacks and settings hooks, registers each
 * feature's create-sequence steps, and only then adds the control commands. The commands
 * registered here read shared state (MainView, NetworkView, the settings model and the loaded
 * server, client and search-master pointers) at the moment they run, not when they are registered.
 * RunHeadless drives the same create sequence on a loop thread with a shell that shows nothing,
 * and returns once that loop quits.
 */
#include "AppServices.h"

#include "DownloadCommands.h"
#include "SendCommands.h"
#include "ShareCommands.h"
#include "TransferCommands.h"
#include "WebReports.h"

#include <thread>

#include "core/AppData.h"
#include "core/AppUpgrade.h"
#include "core/ChangeQueue.h"
#include "core/Control.h"
#include "core/DateTime.h"
#include "core/Identity.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Runtime.h"
#include "core/SpeedCounter.h"
#include "core/Timer.h"
#include "core/UiThread.h"
#include "core/ViewState.h"
#include "core/WebDebug.h"
#include "net/Client.h"
#include "net/ConnToPc.h"
#include "net/GroupSearch.h"
#include "net/MyPcStatus.h"
#include "net/NetPcInfo.h"
#include "net/NetSettingsHooks.h"
#include "net/Network.h"
#include "net/NetworkMode.h"
#include "net/NetworkView.h"
#include "net/PcInfo.h"
#include "net/SearchMaster.h"
#include "net/Server.h"
#include "platform/Ipc.h"
#include "platform/Platform.h"
#include "receive/ReceiveHandler.h"
#include "receive/ReceiveInfo.h"
#include "send/AutoSend.h"
#include "send/SendControl.h"
#include "send/SendHandler.h"
#include "send/SendXml.h"
#include "share/ShareHandler.h"
#include "share/SharePathInfo.h"
#include "sharedown/AutoShareDown.h"
#include "sharedown/SharePreviewJob.h"
#include "store/SettingInfo.h"
#include "store/SettingsModel.h"
#include "store/XmlRead.h"

namespace {

// Set at the start of RegisterServices, before the status provider is added, so every status reply
// carries the real start time.
TDateTime gStartTime;

// The first test must stay ahead of the plain Ok test: a change that took effect but could not be
// saved still answers with code 1. For example, Ok and Stored with NetworkRestarted and
// LanguageChanged give "applied; network restarts; the windows change language at their next
// start". A result that is not Ok passes r.Message on as the error.
TControlReply ApplyReply(const TApplyResult& r) {
  if (r.Ok && !r.Stored)
    return {1, "", "applied, but not stored: the settings file could not be written"};
  if (r.Ok)
    return {0,
            std::string(r.NetworkRestarted ? "applied; network restarts" : "applied") +
                (r.LanguageChanged ? "; the windows change language at their next start" : ""),
            ""};
  return {1, "", r.Message};
}

// The status reply's fields of this computer and its network.
void AddStatusReply(bool headless) {
  // The lambda captures headless by value and runs each time a status reply is built, so every
  // other field is read fresh on each request.
  ControlCommands::AddStatusProvider([headless](nlohmann::ordered_json& j) {
    // One snapshot gives a name, addresses and ports taken together; an empty name falls back to
    // the computer's own name.
    TPcInfo pc = PcInfoSnapshot();
    j["PcName"] = pc.PcName.empty() ? MyComputerName::get() : pc.PcName;
    j["AppDataPath"] = platform::AppDataFolder();
    j["Headless"] = headless;
    j["StartTime"] = DateTimeUtil::Text(gStartTime);
    j["PcID"] = MyComputerID::get();
    j["LanIp"] = pc.LanIp;
    j["LanPort"] = pc.LanPort;
    j["InternetIp"] = pc.InternetIp;
    j["InternetPort"] = pc.InternetPort;
    // The search-master pointer is loaded once. While it is null, the Router key is left out of
    // the reply rather than filled with defaults.
    if (auto* h = MySearchMasterHandler.load()) {
      auto router = h->RouterStatus();
      j["Router"] = {{"Found", router.Found}, {"Status", router.Text}, {"Mapped", router.Mapped}};
    }
    nlohmann::ordered_json computers = nlohmann::ordered_json::array();
    // Without the network registry, Computers stays an empty array and NetworkMode below reads
    // "Local".
    if (NetPcRegistryExists()) {
      for (const auto& c : MyNetPcInfoReadUtil::ReadAll()) {
        computers.push_back({{"PcID", c.PcID},
                             {"PcName", c.PcName},
                             {"Ip", c.Ip},
                             {"Port", c.Port},
                             {"IsLanConn", c.IsLanConn},
                             {"IsConnect", c.IsConnect},
                             {"IsActivate", c.IsActivate},
                             {"IsOnline", c.IsOnline},
                             {"IsServer", c.IsServer}});
      }
    }
    j["Computers"] = computers;
    j["Announcements"] = LanAnnouncementsSent.load();
    j["Connection"] = MainView().StatusPanels[spMyStatus].Text;
    j["NetworkMode"] = NetPcRegistryExists() ? NetworkConnApi::ReadMode().Type : "Local";
    auto* server = MyServer.load();
    auto* client = MyClient.load();
    // With no server, IsMaster is false and ClientCount is 0. With no client, ServerPcID is an
    // empty string.
    j["IsMaster"] = server && server->IsBeServer;
    j["ClientCount"] = server ? server->ClientCount() : 0;
    j["ServerPcID"] = client ? client->ServerPcID() : "";
    j["Language"] = SettingsFile::WindowLanguage();  // control clients speak it too
  });
}

// What the windows show, for scripts: the main window and the network status.
void RegisterViewCommands() {
  // Reports the main window's view state as one compact JSON document, so a script can check what
  // the windows would show without a display.
  ControlCommands::Register("view", "view", [](const std::vector<std::string>&) {
    const TMainViewState& v = MainView();
    nlohmann::ordered_json j;
    nlohmann::ordered_json panels = nlohmann::ordered_json::array();
    for (const auto& p : v.StatusPanels) panels.push_back({{"Text", p.Text}, {"Hint", p.Hint}});
    j["Caption"] = v.Caption;
    j["IsHideForm"] = v.IsHideForm;
    j["ActivePage"] = v.ActivePage;
    j["StatusPanels"] = panels;
    // The speed panels' figures, bytes per second over the last seconds.
    auto [up, down] = MyRefreshSpeedHandler::LastRates();
    j["UploadSpeed"] = up;
    j["DownloadSpeed"] = down;
    const TNetworkViewState& net = NetworkView();
    // EditionNotice is the notice page's name only while a version page is showing, otherwise
    // "None".
    j["EditionNotice"] = net.Notice.IsVersionPage() ? NoticePageName(net.Notice.Page()) : "None";
    nlohmann::ordered_json old = nlohmann::ordered_json::array();
    for (const auto& e : net.OldVersions) old.push_back(e.Ip);
    j["OldEditionIps"] = old;
    j["ReceiveNewImage"] = v.ReceiveNewImage;
    j["ShareNewImage"] = v.ShareNewImage;
    j["SendFileButtonEnabled"] = v.SendFileButtonEnabled;
    j["NoOtherPcNotice"] = net.Notice.Page() == TNoticePage::NoPc;
    // An indent of -1 gives one line, and the replace handler substitutes invalid UTF-8 in view
    // texts instead of throwing while dumping.
    return TControlReply{0, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), ""};
  });
  ControlCommands::Register("network", "network", [](const std::vector<std::string>&) {
    // Fails with code 1 before the network registry exists, so the rest of this handler can read
    // the mode and the view.
    if (!NetPcRegistryExists()) return TControlReply{1, "", "the network is not running"};
    auto mode = NetworkConnApi::ReadMode();
    nlohmann::ordered_json j;
    j["Mode"] = mode.Type;
    // Only ConnPc gets a "host:port" Target and only Group gets a Group name. Other modes report
    // Mode alone.
    if (mode.Type == "ConnPc") j["Target"] = mode.Value1 + ":" + mode.Value2;
    if (mode.Type == "Group") j["Group"] = mode.Value1;
    j["Connection"] = MainView().StatusPanels[spMyStatus].Text;
    if (auto* h = MySearchMasterHandler.load()) {
      j["RunNetworkStatus"] = h->NetworkStatus();
      auto router = h->RouterStatus();
      j["Router"] = {{"Found", router.Found}, {"Status", router.Text}, {"Mapped", router.Mapped}};
    }
    const TNetworkViewState& net = NetworkView();
    j["Notice"] = net.Notice.Text();
    j["NoticePage"] = NoticePageName(net.Notice.Page());
    nlohmann::ordered_json buttons = nlohmann::ordered_json::array();
    for (const auto& b : net.Notice.Buttons()) buttons.push_back(b.Caption);
    j["NoticeButtons"] = buttons;
    j["NetworkButton"] = {{"Caption", net.NetworkButtonCaption},
                          {"Enabled", net.NetworkButtonEnabled}};
    nlohmann::ordered_json menu = nlohmann::ordered_json::array();
    // Entries captioned "-" are menu separators and are left out, so NetworkMenu lists only real
    // items.
    for (const auto& e : net.NetworkMenu)
      if (e.Caption != "-") menu.push_back({{"Caption", e.Caption}, {"Checked", e.Checked}});
    j["NetworkMenu"] = menu;
    nlohmann::ordered_json tree = nlohmann::ordered_json::array();
    // Cells are read by position: 0 name, 1 address, 2 port, 3 place, 4 reachable, 5 status. Child
    // rows report only cells 1 to 4.
    for (const auto& r : net.Connections.Rows()) {
      auto cells = NetworkStatusCells(r);
      nlohmann::ordered_json children = nlohmann::ordered_json::array();
      for (const auto& c : r.Children) {
        auto cc = NetworkStatusCells(c);
        children.push_back(
            {{"Ip", cc[1]}, {"Port", cc[2]}, {"Place", cc[3]}, {"Reachable", cc[4]}});
      }
      tree.push_back({{"PcID", r.PcID},
                      {"PcName", cells[0]},
                      {"Ip", cells[1]},
                      {"Port", cells[2]},
                      {"Place", cells[3]},
                      {"Reachable", cells[4]},
                      {"Status", cells[5]},
                      {"Children", children}});
    }
    j["Connections"] = tree;
    nlohmann::ordered_json old = nlohmann::ordered_json::array();
    for (const auto& e : net.OldVersions) old.push_back({{"Ip", e.Ip}, {"PcName", e.PcName}});
    j["OldVersions"] = old;
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    // Rows with an empty caption are skipped, and a row's hint is sent only when that row shows an
    // error.
    for (const auto& r : MyPcStatus::Rows())
      if (!r.Caption.empty())
        rows.push_back(
            {{"Caption", r.Caption}, {"Value", r.Value}, {"Hint", r.IsShowError ? r.Hint : ""}});
    j["MyComputer"] = rows;
    return TControlReply{0, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), ""};
  });
}

// The network's mode, the web service, groups, upgrades.
void RegisterNetworkCommands() {
  // Each accepted shape is matched by word count and first word, so "connect HOST" without a port
  // falls through to the usage reply.
  ControlCommands::Register(
      "set-mode", "set-mode local | set-mode connect HOST PORT | set-mode group NAME",
      [](const std::vector<std::string>& a) {
        const std::string usage =
            "usage: set-mode local | set-mode connect HOST PORT | set-mode group NAME";
        // The control client reads the password from its standard input or
        // a file and hands it over here, never on a command line.
        if (a.size() == 3 && a[0] == "group") {
          // A non-empty text from the input check is returned as the error, and the network mode
          // stays unchanged.
          std::string wrong = GroupJoinInputError(a[1], a[2]);
          if (!wrong.empty()) return TControlReply{1, "", wrong};
          NetworkModeApi::JoinAGroup(a[1], a[2]);
          return TControlReply{0, "", ""};
        }
        if (a.size() == 1 && a[0] == "local") {
          NetworkModeApi::EnterLan();
          return TControlReply{0, "", ""};
        }
        if (a.size() == 3 && a[0] == "connect") {
          std::string wrong = ConnToPcInputError(a[1], a[2]);
          if (!wrong.empty()) return TControlReply{1, "", wrong};
          NetworkModeApi::ConnToAPc(a[1], a[2]);
          return TControlReply{0, "", ""};
        }
        return TControlReply{1, "", usage};
      });
  ControlCommands::Register(
      "set-web-service", "set-web-service URL|off", [](const std::vector<std::string>& a) {
        if (a.size() != 1) return TControlReply{1, "", "usage: set-web-service URL|off"};
        // "off" becomes the empty URL, which is stored and set as the live base URL to switch the
        // service off.
        std::string url = a[0] == "off" ? "" : a[0];
        // rfind(prefix, 0) only matches at position 0, so this is a starts-with test for both
        // schemes.
        if (!url.empty() && url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0)
          return TControlReply{1, "", "the address must begin with http:// or https://"};
        if (!url.empty() && url.back() != '/') url += '/';  // paths are appended as they are
        TMyIniFile ini(MyIniFile::getIniFilePath());
        ini.WriteString("WebService", "BaseUrl", url);
        if (!ini.Save()) return TControlReply{1, "", "the settings file could not be written"};
        MyWebDebug::SetBaseUrl(url);
        return TControlReply{0, url.empty() ? "off" : url, ""};
      });
  // "group signup NAME EMAIL PASSWORD": the control client reads the password.
  // Off the UI thread: the service may take up to 30 s to answer.
  ControlCommands::Register(
      "group", "group signup NAME EMAIL",
      [](const std::vector<std::string>& a) {
        // The client appends the password as a fourth argument, so a is "signup", NAME, EMAIL,
        // PASSWORD. The password is passed twice as its own confirmation.
        if (a.size() != 4 || a[0] != "signup")
          return TControlReply{1, "", "usage: group signup NAME EMAIL (password on stdin)"};
        std::string wrong = GroupSignupInputError(a[1], a[2], a[3], a[3]);
        if (!wrong.empty()) return TControlReply{1, "", wrong};
        TGroupServiceDetail detail;
        std::string answer = GroupSignup(a[1], a[2], a[3], {}, &detail);
        // "exist" means the name is taken. Any answer other than "completed" is reported through
        // the detail the service call filled in.
        if (answer == "exist") return TControlReply{1, "", "Group name \"" + a[1] + "\" is exist."};
        if (answer != "completed") return TControlReply{1, "", GroupSignupFailedText(detail)};
        // Only a completed signup joins the new group, using the password that was just
        // registered.
        NetworkModeApi::JoinAGroup(a[1], a[3]);
        return TControlReply{0, GroupSignupCompletedText(a[1]), ""};
      },
      false);
  // A check the user asks for: it also reports when there is nothing newer.
  // Off the UI thread: the service may take up to 20 s to answer.
  ControlCommands::Register(
      "upgrade", "upgrade check",
      [](const std::vector<std::string>& a) {
        if (a.size() != 1 || a[0] != "check") return TControlReply{1, "", "usage: upgrade check"};
        // Set before Check so that an up-to-date program is also reported, not passed over in
        // silence.
        AppUpgrade::SetReportNotNewer();
        AppUpgrade::TResult r = AppUpgrade::Check();
        // The array is indexed by the outcome's integer value, so its order must follow TOutcome's
        // order.
        static const char* const kOutcomes[] = {"Newer", "NotNewer", "Unreadable", "NoService"};
        nlohmann::ordered_json j;
        j["Outcome"] = kOutcomes[static_cast<int>(r.Outcome)];
        j["ThisVersion"] = AppUpgrade::kAppVersion;
        j["Version"] = r.Info.Version;
        j["Url"] = r.Info.Url;
        j["Text"] = r.Outcome == AppUpgrade::TOutcome::NoService ? "no web service address is set"
                                                                 : AppUpgrade::ResultText(r, true);
        // Only Newer and NotNewer count as success. The other outcomes still return the full JSON
        // as the text, with code 1 and Text as the error.
        bool ok =
            r.Outcome == AppUpgrade::TOutcome::Newer || r.Outcome == AppUpgrade::TOutcome::NotNewer;
        std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        return ok ? TControlReply{0, text, ""} : TControlReply{1, text, j["Text"]};
      },
      false);
  ControlCommands::Register("restart-network", "restart-network",
                            [](const std::vector<std::string>&) {
                              // Answers as soon as the restart call returns; the reply carries no
                              // text.
                              NetworkModeApi::RestartNetwork();
                              return TControlReply{0, "", ""};
                            });
}

// The settings window's options, each applied as "应用" applies it.
void RegisterSettingCommands() {
  // The settings window's path: change the control, then apply as "应用" does.
  ControlCommands::Register("set-name", "set-name NAME", [](const std::vector<std::string>& a) {
    if (a.size() != 1) return TControlReply{1, "", "usage: set-name NAME"};
    // Each setting command follows the same order: reset the controls to the settings in force,
    // change one control, mark the model changed, then apply. Without the reset, edits left in the
    // settings window would be applied as well.
    TSettingsModel& m = SettingsModel();
    m.SetCancelSettings();  // start from the settings in force
    m.Controls.ComputerName = a[0];
    m.Changed();
    return ApplyReply(m.SetApplySettings());
  });
  ControlCommands::Register(
      "set-language", "set-language auto|en|zh", [](const std::vector<std::string>& a) {
        // The index of a name is the value stored, so "auto" is 0, "en" 1 and "zh" 2.
        static const char* const kNames[] = {"auto", "en", "zh"};  // FaceLanguage's order
        int language = -1;
        // When a holds anything other than one argument, no name matches and language stays -1,
        // which gives the usage reply.
        for (int i = 0; i < 3; ++i)
          if (a.size() == 1 && a[0] == kNames[i]) language = i;
        if (language < 0) return TControlReply{1, "", "usage: set-language auto|en|zh"};
        TSettingsModel& m = SettingsModel();
        m.SetCancelSettings();
        m.Controls.Language = language;
        m.Changed();
        return ApplyReply(m.SetApplySettings());
      });
  ControlCommands::Register(
      "set-security", "set-security on ID|off", [](const std::vector<std::string>& a) {
        bool on = !a.empty() && a[0] == "on";
        // Only "on ID" with exactly two arguments or "off" alone passes. For example, "on" with no
        // ID or "off x" gets the usage reply.
        if (a.empty() || (on && a.size() != 2) || (!on && (a[0] != "off" || a.size() != 1)))
          return TControlReply{1, "", "usage: set-security on ID|off"};
        TSettingsModel& m = SettingsModel();
        m.SetCancelSettings();
        m.Controls.IsCloudID = on;
        m.Controls.CloudIDNum = on ? a[1] : "";  // off keeps no ID behind in the file
        m.Changed();
        return ApplyReply(m.SetApplySettings());
      });
}

// The running instance itself.
void RegisterInstanceCommands() {
  ControlCommands::Register(
      "threads", "threads",
      [](const std::vector<std::string>&) {
        // Replies with the text DebugLock.TrackDebug returns.
        return TControlReply{0, DebugLock.TrackDebug(), ""};
      },
      false);
  ControlCommands::Register(
      "exit", "exit",
      [](const std::vector<std::string>&) {
        // The exit is posted to the UI thread and the reply is sent at once, so the client gets
        // its answer before the program starts to exit.
        UiThread()->Post([] { AppExitApi::Exit(false); });
        return TControlReply{0, "", ""};
      },
      false);
  // What a second start asks of the running instance.
  ControlCommands::Register("restore", "restore", [](const std::vector<std::string>&) {
    // Ignored while the program is exiting or when no shell is installed; it still answers with
    // success.
    if (!IsAppExiting && AppShell) AppShell->RestoreMainWindow();
    return TControlReply{0, "", ""};
  });
}

void RegisterControlCommands(const TAppOptions& options) {
  // The status provider is added first, then each group of commands.
  AddStatusReply(options.Headless);
  RegisterViewCommands();
  RegisterNetworkCommands();
  RegisterSettingCommands();
  RegisterInstanceCommands();
}

}  // namespace

void RegisterServices(const TAppOptions& options) {
  // Recorded before anything else, so the status reply's StartTime comes before every registered
  // step runs.
  gStartTime = DateTimeUtil::Now();
  {
    // The scope ends the settings-file object as soon as the base URL has been read.
    TMyIniFile ini(MyIniFile::getIniFilePath());
    MyWebDebug::SetBaseUrl(ini.ReadString("WebService", "BaseUrl", ""));
  }
  // Both identity callbacks are evaluated on each use, so a later change of ID or name reaches the
  // web service without registering them again.
  MyWebDebug::SetIdentity([] { return MyComputerID::get(); },
                          [] {
                            TPcInfo pc = PcInfoSnapshot();
                            return pc.PcName.empty() ? MyComputerName::get() : pc.PcName;
                          });
  SettingsModel().SetHooks(std::make_shared<TNetSettingsHooks>());
  // In the order of the create sequence's own steps.
  RegisterSettingsLifecycle();
  RegisterXmlDocLifecycle();
  // Reading the ID once at the FaceQueue step makes sure it exists from that step onward.
  TAppLifecycle::OnCreate(TCreateStep::FaceQueue, [] { MyComputerID::get(); });
  RegisterTimerLifecycle();
  AppUpgradeRunner::RegisterLifecycle();
  RegisterWebReports();
  RegisterNetworkLifecycle();  // its readers come first in the start-up read
  RegisterSendLifecycle();
  RegisterSendHandlerLifecycle();
  RegisterAutoSendLifecycle();
  // Uncompleted local items start once the state document has been read.
  TAppLifecycle::OnCreate(TCreateStep::StartTimers, [] { StartLocalItemsAtStartup(); });
  RegisterReceiveLifecycle();
  RegisterReceiveHandlerLifecycle();
  RegisterSharePathLifecycle();
  // Previews decide whether a local path is shared through the share-path store's parent-existence
  // check.
  SharePreviewApi::SetLocalShareCheck(SharePathInfoReadUtil::ReadIsExistParent);
  RegisterShareHandlerLifecycle();
  RegisterShareDownLifecycle();
  // The timer action is registered under the name "RefreshSpeed" and refreshes the speed figures
  // that the view command reports.
  TimerActions::Register("RefreshSpeed", [] { MyRefreshSpeedHandler::RefreshSpeed(); });
  // The control commands are registered last, after every lifecycle step, together with the
  // transfer, share, download and send command groups.
  RegisterControlCommands(options);
  RegisterTransferCommands();
  RegisterShareCommands();
  RegisterDownloadCommands();
  RegisterSendCommands();
}

// The view state records the request, and observers are notified even though nothing is drawn.
void THeadlessShell::HideMainWindow() {
  MainView().IsHideForm = true;
  NotifyMainViewChanged();
}

void THeadlessShell::RestoreMainWindow() {
  // No window to show; the view state still records the request.
  MainView().IsHideForm = false;
  // Notifies observers so that anything watching the view state sees the change.
  NotifyMainViewChanged();
}

// Installs the loop as the UI thread before the shell and the runtime exist, so that anything
// posted during start-up reaches this loop. CreateApplication is posted and runs inside the loop.
// When CloseMainWindow calls quit, Run returns, the runtime is stopped, and the shell and
// UI-thread pointers are cleared before the locals they point at are destroyed. Always returns 0.
int RunHeadless(const TAppOptions& options) {
  TLoopUiThread loop;
  SetUiThread(&loop);
  // Closing the main window is what ends a headless run: it quits the loop that Run is blocked in.
  THeadlessShell shell([&loop] { loop.Quit(); });
  AppShell = &shell;
  // Starts out hidden, so the view state matches a program with no window showing.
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
