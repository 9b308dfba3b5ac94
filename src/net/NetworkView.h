// What the network parts show, as toolkit-neutral state: the notice area of
// the main window with its pages and buttons, the connections tree of the
// network status dialog, the list of computers that run an older version,
// and the network button and menu of the tool bar.
//
// Thread rules: the Api namespaces may be called from any thread; they queue
// face changes. NetworkView() and the classes' methods are UI thread only
// (the classes themselves are plain values, so tests drive them directly).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "core/FaceText.h"

#include "net/NetPcInfo.h"

// ---- notice area

enum class TNoticePage {
  None,
  NoPc,
  GroupNotExist,
  GroupPasswordError,
  IpError,
  SecurityError,
  CannotConn,
  UpgradeThisComputer,  // a computer elsewhere runs a newer version
  UpgradeAllComputers,  // computers elsewhere run an older version
  GroupNotListed,       // logged in, but the service's list leaves this computer out
};
const char* NoticePageName(TNoticePage page);

// What a notice button asks the window to do.
enum class TNoticeAction {
  JoinGroup,          // the join dialog on its join page
  SignUpGroup,        // the join dialog on its sign-up page, the name filled in
  ReenterPassword,    // the join dialog with the group's name filled in
  ConnectNow,         // restart the network
  ConnectAgain,       // the connect dialog with the address and port filled in
  ReenterSecurityId,  // the settings on the security ID page
  CheckUpgrade,       // the upgrade check, then hide
  ShowOldVersions,    // the old-version list (a link)
  Close,              // hide the area ("X")
};

struct TNoticeButton {
  std::string Caption;
  TNoticeAction Action;
};

class TNoticeArea {
 public:
  TNoticePage Page() const { return page_; }
  bool Visible() const { return page_ != TNoticePage::None; }
  bool IsVersionPage() const;
  const std::string& Name() const { return name_; }  // the group or the domain
  const std::string& Port() const { return port_; }
  int64_t RetryRemaining() const { return retry_; }  // -1 while no countdown shows

  // Shows a page. The no-computer and cannot-connect pages show only while
  // the area is hidden, so they never cover a more telling page.
  void Show(TNoticePage page, const std::string& name = "", const std::string& port = "");
  void Hide();      // every restart, and "X"
  void HideNoPc();  // another computer registered
  void SetRetryRemaining(int64_t seconds);
  void OldVersionListEmptied();  // the last old computer was updated

  std::vector<std::string> Lines() const;  // the texts of the page, in order
  std::vector<TNoticeButton> Buttons() const;
  std::string Text() const;  // the lines joined by a space (the control client's view)

 private:
  TNoticePage page_ = TNoticePage::None;
  std::string name_, port_;
  int64_t retry_ = -1;
};

// ---- connections tree

struct TNetworkStatusChild {
  std::string Ip, Port;
  bool IsConnect = false, IsLanConn = false;
};

struct TNetworkStatusData {
  std::string PcID, PcName, Ip, Port;
  bool IsConnect = false, IsLanConn = false, IsOnline = false, IsServer = false;
  bool Expanded = false;
  std::vector<TNetworkStatusChild> Children;  // other addresses that were tried and failed
};

class TNetworkStatusTree {
 public:
  // Bounds: the registry's computers, and the addresses tried per computer.
  static constexpr size_t kMaxRows = 1024;
  static constexpr size_t kMaxChildren = 16;

  void AddItem(const std::string& pcId, const std::string& pcName);
  void ClearItem() { rows_.clear(); }
  // The registry let go of a computer to make room for another.
  void RemoveItem(const std::string& pcId);
  void SetConnInfo(const std::string& pcId, const std::string& ip, const std::string& port,
                   bool isLanConn, bool isConnect);
  void SetIsOnline(const std::string& pcId, bool value);
  void SetIsServer(const std::string& pcId, bool value);
  const std::vector<TNetworkStatusData>& Rows() const { return rows_; }

 private:
  TNetworkStatusData* Find(const std::string& pcId);
  std::vector<TNetworkStatusData> rows_;
};

// The columns "电脑名称", "IP 地址", "端口", "位置", "能否连接" and the status.
inline constexpr const char* kNetworkStatusColumns[] = {
    FACE_NOOP("Face", "电脑名称"), FACE_NOOP("Face", "IP 地址"),  FACE_NOOP("Face", "端口"),
    FACE_NOOP("Face", "位置"),     FACE_NOOP("Face", "能否连接"), ""};
std::vector<std::string> NetworkStatusCells(const TNetworkStatusData& row);
std::vector<std::string> NetworkStatusCells(const TNetworkStatusChild& child);

// ---- old-version list

struct TConnEditonData {
  std::string Ip, PcName;
};

// ---- tool bar

struct TNetworkMenuEntry {
  std::string Caption;  // "-" for a separator
  std::string Type;     // "Local", "Group", "ConnPc"; empty for separators and actions
  std::string Value1, Value2;
  bool Checked = false;
};
// The LAN entry, the groups, the computers (each section after a separator),
// the mode in force checked.
std::vector<TNetworkMenuEntry> NetworkMenuEntries(const NetworkConnApi::TMode& mode,
                                                  const std::vector<TNetworkGroupInfo>& groups,
                                                  const std::vector<TNetworkPcConnInfo>& computers);
// "连接方式：局域网", "连接方式：Group ( name )", "连接方式：Computer ( domain )".
std::string NetworkButtonCaption(const NetworkConnApi::TMode& mode);

struct TNetworkViewState {
  TNoticeArea Notice;
  TNetworkStatusTree Connections;
  std::vector<TConnEditonData> OldVersions;
  std::string NetworkButtonCaption = "连接方式：局域网";
  bool NetworkButtonEnabled = false;
  std::vector<TNetworkMenuEntry> NetworkMenu = NetworkMenuEntries({"Local", "", ""}, {}, {});
};
TNetworkViewState& NetworkView();  // UI thread

// ---- the calls that change it (any thread; queued)

namespace NetworkStatusApi {
void AddItem(const std::string& pcId, const std::string& pcName);
void ClearItem();
void RemoveItem(const std::string& pcId);
void SetConnInfo(const std::string& pcId, const std::string& ip, const std::string& port,
                 bool isLanConn, bool isConnect);
void SetIsOnline(const std::string& pcId, bool value);
void SetIsServer(const std::string& pcId, bool value);
}  // namespace NetworkStatusApi

namespace NetworkErrorStatusApi {
void HideError();
void HideNoPcError();
void ShowNoPc();
void ShowGroupNotExist(const std::string& name);
void ShowGroupPasswordError(const std::string& name);
void ShowGroupNotListed(const std::string& name);
void ShowIpError(const std::string& domain, const std::string& port);
void ShowSecurityError(const std::string& domain, const std::string& port);
void ShowCannotConn(const std::string& domain, const std::string& port);
void ShowConnAgainRemain(int64_t seconds);
void ShowNoEditionMatch(const std::string& ip, bool remoteIsNewer);
}  // namespace NetworkErrorStatusApi

namespace NetworkConnEditionErrorApi {
inline constexpr size_t kMaxItems = 64;
void AddItem(const std::string& ip, const std::string& pcName);
void RemoveItem(const std::string& ip);
void ClearItem();
}  // namespace NetworkConnEditionErrorApi

// The network button: its caption and menu follow the mode and the known
// groups and computers; enabled at the start of a run, disabled when a
// restart is asked for.
namespace NetworkButtonApi {
void Refresh();
void SetEnabled(bool enabled);
}  // namespace NetworkButtonApi

// What the engine asks of the windows when a group login or a direct
// connection fails: an error box, then a dialog to put it right.
struct TNetworkDialogRequest {
  enum TKind { JoinGroup, SecurityId } Kind = JoinGroup;
  std::string Box;  // the error box's text
  int Page = 0;     // join dialog: 0 join, 1 sign-up
  std::string Name, Password;
};
namespace NetworkDialogApi {
// Any thread; queued. Without a window the box's text goes to the log.
void Ask(const TNetworkDialogRequest& request);
// UI thread: the window that shows them (empty: none).
void SetHandler(std::function<void(const TNetworkDialogRequest&)> handler);
}  // namespace NetworkDialogApi
