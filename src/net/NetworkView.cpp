/*
 * Keeps the network view's state (notice area, connections tree, old-version list, network button
 * and dialog requests) and turns network events into queued changes to it. Each Api function only
 * captures its arguments and queues a TNetworkViewFace, whose Update runs the step against the
 * single NetworkView() state and then notifies the main view. The Api functions here change that
 * state only through those Updates. TNoticeArea decides which page shows and derives its lines and
 * buttons from that page. TNetworkStatusTree keeps one row per PC, with other addresses as
 * children. The menu and caption functions build tool-bar content from a snapshot of the mode.
 */
#include "net/NetworkView.h"
#include "core/FaceText.h"

#include <algorithm>
#include <functional>

#include "core/ChangeQueue.h"
#include "core/Log.h"
#include "core/TimeUtil.h"
#include "core/ViewState.h"

// ---- notice area

const char* NoticePageName(TNoticePage page) {
  // Indexed by the enum's value, so these names must stay in TNoticePage's order, and page must be
  // one of the ten listed values.
  static const char* const kNames[] = {"None",
                                       "NoPc",
                                       "GroupNotExist",
                                       "GroupPasswordError",
                                       "IpError",
                                       "SecurityError",
                                       "CannotConn",
                                       "UpgradeThisComputer",
                                       "UpgradeAllComputers",
                                       "GroupNotListed"};
  return kNames[static_cast<int>(page)];
}

bool TNoticeArea::IsVersionPage() const {
  return page_ == TNoticePage::UpgradeThisComputer || page_ == TNoticePage::UpgradeAllComputers;
}

void TNoticeArea::Show(TNoticePage page, const std::string& name, const std::string& port) {
  // NoPc and CannotConn never replace a page while Visible() reports true; any other page always
  // replaces the one shown. Every accepted page resets the countdown to -1, meaning no countdown
  // is shown.
  if ((page == TNoticePage::NoPc || page == TNoticePage::CannotConn) && Visible()) return;
  page_ = page;
  name_ = name;
  port_ = port;
  retry_ = -1;
}

// Resets every field, the name, port and countdown included, to those of a default-constructed
// area.
void TNoticeArea::Hide() {
  *this = TNoticeArea();
}

// Despite its name, this hides any page except the two upgrade pages and GroupNotListed.
void TNoticeArea::HideNoPc() {
  // Finding another computer does not mean the group lets it find this one.
  if (!IsVersionPage() && page_ != TNoticePage::GroupNotListed) Hide();
}

void TNoticeArea::SetRetryRemaining(int64_t seconds) {
  // Only the pages that carry the countdown; a late tick after a restart
  // hid the area must not bring anything back.
  if (page_ == TNoticePage::IpError || page_ == TNoticePage::CannotConn) retry_ = seconds;
}

// Called when the old-version list goes from non-empty to empty; it closes only an upgrade page.
void TNoticeArea::OldVersionListEmptied() {
  if (IsVersionPage()) Hide();
}

std::vector<std::string> TNoticeArea::Lines() const {
  std::vector<std::string> lines;
  // Only the SecurityError and CannotConn pages use this; for example, name host and port 5000
  // give host:5000.
  const std::string where = name_ + ":" + port_;
  auto retry = [&] {
    // The countdown line is added only for a value of 0 or more, so after Show no countdown line
    // appears until SetRetryRemaining sets one.
    if (retry_ >= 0)
      lines.push_back(Face::Arg(Face::tr("It will connect again after %1 or you can "),
                                {TimeTypeUtil::getSecondShowStr(retry_)}));
  };
  switch (page_) {
    case TNoticePage::None:
      break;
    case TNoticePage::NoPc:
      lines = {Face::tr("没有发现其他PC，不能传送和接收文件。"),
               Face::tr("* 请在其他PC上运行Dovecote Bridge软件，并且让这些PC能连接通你。"),
               Face::tr("* 连通其他PC后，文件会轻松在PC间往来传送。")};
      break;
    case TNoticePage::GroupNotExist:
      lines = {Face::Arg(Face::tr("Group \"%1\" does not exist."), {name_})};
      break;
    case TNoticePage::GroupPasswordError:
      lines = {Face::Arg(Face::tr("Group \"%1\" password is incorrect."), {name_})};
      break;
    case TNoticePage::IpError:
      lines = {Face::Arg(Face::tr("Can not parse \"%1\" to ip address."), {name_})};
      retry();
      break;
    case TNoticePage::SecurityError:
      lines = {Face::Arg(
          Face::tr("Your Security ID Number and %1 Security ID Number are not matched"), {where})};
      break;
    case TNoticePage::CannotConn:
      lines = {Face::Arg(Face::tr("Remote computer \"%1\" cannot connect."), {where})};
      retry();
      break;
    case TNoticePage::UpgradeThisComputer:
      lines = {Face::tr("旧版本软件不能向新版本软件传送文件")};
      break;
    case TNoticePage::UpgradeAllComputers:
      lines = {Face::tr("升级 Dovecote Bridge 在 <a>全部 PC</a>.")};
      break;
    case TNoticePage::GroupNotListed:
      lines = {Face::Arg(Face::tr("Group \"%1\" does not list this computer, so other computers "
                                  "cannot find it. Check that the computer name has at most 256 "
                                  "bytes and no \"<\"."),
                         {name_})};
      break;
  }
  return lines;
}

std::vector<TNoticeButton> TNoticeArea::Buttons() const {
  using A = TNoticeAction;
  // The buttons follow the page alone; None and any value not listed give no buttons.
  switch (page_) {
    case TNoticePage::None:
      return {};
    case TNoticePage::NoPc:
      return {{Face::tr("加入工作组"), A::JoinGroup}};
    case TNoticePage::GroupNotExist:
      return {{Face::tr("加入工作组"), A::JoinGroup}, {Face::tr("创建工作组"), A::SignUpGroup}};
    case TNoticePage::GroupPasswordError:
      return {{Face::tr("再次输入密码"), A::ReenterPassword}};
    case TNoticePage::IpError:
    case TNoticePage::CannotConn:
      return {{Face::tr("立即连接"), A::ConnectNow}, {Face::tr("再次输入"), A::ConnectAgain}};
    case TNoticePage::SecurityError:
      return {{Face::tr("再次输入安全ID"), A::ReenterSecurityId}};
    case TNoticePage::UpgradeThisComputer:
      return {{Face::tr("检查升级"), A::CheckUpgrade}};
    case TNoticePage::UpgradeAllComputers:
      return {{Face::tr("全部 PC"), A::ShowOldVersions}, {"X", A::Close}};
    case TNoticePage::GroupNotListed:
      return {{"X", A::Close}};
  }
  return {};
}

std::string TNoticeArea::Text() const {
  std::string text;
  // Lines are joined with single spaces, and an area with no lines gives an empty string.
  for (const auto& line : Lines()) text += (text.empty() ? "" : " ") + line;
  return text;
}

// ---- connections tree

TNetworkStatusData* TNetworkStatusTree::Find(const std::string& pcId) {
  // A linear search; the returned pointer is valid only until rows_ changes.
  auto it = std::find_if(rows_.begin(), rows_.end(),
                         [&](const TNetworkStatusData& r) { return r.PcID == pcId; });
  return it == rows_.end() ? nullptr : &*it;
}

void TNetworkStatusTree::AddItem(const std::string& pcId, const std::string& pcName) {
  // Empty IDs are ignored, and a known ID only gets its name refreshed. A new row is dropped once
  // kMaxRows rows exist.
  if (pcId.empty()) return;
  if (auto* row = Find(pcId)) {
    row->PcName = pcName;  // a computer may be renamed between two runs
    return;
  }
  if (rows_.size() >= kMaxRows) return;
  TNetworkStatusData row;
  row.PcID = pcId;
  row.PcName = pcName;
  rows_.push_back(std::move(row));
}

void TNetworkStatusTree::RemoveItem(const std::string& pcId) {
  std::erase_if(rows_, [&](const TNetworkStatusData& r) { return r.PcID == pcId; });
}

void TNetworkStatusTree::SetConnInfo(const std::string& pcId, const std::string& ip,
                                     const std::string& port, bool isLanConn, bool isConnect) {
  TNetworkStatusData* row = Find(pcId);
  if (!row || row->IsConnect) return;  // a confirmed socket stays as it is
  // A connected address replaces the row's address and clears the children, so the alternates no
  // longer matter once a socket is confirmed.
  if (isConnect) {
    row->Children.clear();
    row->Expanded = false;
    row->Ip = ip;
    row->Port = port;
    row->IsLanConn = isLanConn;
    row->IsConnect = true;
    return;
  }
  // An unconnected address fills a row that has no address, or refreshes the same address and
  // port.
  if (row->Ip.empty() || (row->Ip == ip && row->Port == port)) {
    row->Ip = ip;
    row->Port = port;
    row->IsLanConn = isLanConn;
    return;
  }
  // Any other address becomes a child, at most kMaxChildren of them, and the row is expanded.
  // Example: a row at address A receiving an unconnected address B gets child B with Expanded
  // true, and B sent again only updates its LAN flag.
  auto it =
      std::find_if(row->Children.begin(), row->Children.end(),
                   [&](const TNetworkStatusChild& c) { return c.Ip == ip && c.Port == port; });
  if (it == row->Children.end()) {
    if (row->Children.size() >= kMaxChildren) return;
    row->Children.push_back({ip, port, false, isLanConn});
  } else {
    it->IsLanConn = isLanConn;
  }
  row->Expanded = true;
}

void TNetworkStatusTree::SetIsOnline(const std::string& pcId, bool value) {
  TNetworkStatusData* row = Find(pcId);
  if (!row) return;
  row->IsOnline = value;
  // Going offline clears the address and the connected and server flags, so a later SetConnInfo is
  // accepted again.
  if (!value) {
    row->Ip.clear();
    row->Port.clear();
    row->IsConnect = row->IsServer = false;
  }
}

void TNetworkStatusTree::SetIsServer(const std::string& pcId, bool value) {
  if (TNetworkStatusData* row = Find(pcId)) row->IsServer = value;
}

namespace {
std::string Place(const std::string& ip, bool isLan) {
  // An empty IP gives an empty cell; otherwise the cell shows the LAN or internet text.
  return ip.empty() ? "" : isLan ? Face::tr("局域网") : Face::tr("互联网");
}
std::string Reachable(const std::string& ip, bool isConnect) {
  // Connected shows yes even when there is no IP; otherwise the cell is empty for no IP and no for
  // an IP.
  return isConnect ? Face::tr("是") : ip.empty() ? "" : Face::tr("否");
}
}  // namespace

std::vector<std::string> NetworkStatusCells(const TNetworkStatusData& r) {
  // The cells are name, IP, port, place, reachable and status. For the status, server wins over
  // online, which wins over offline.
  return {r.PcName,
          r.Ip,
          r.Port,
          Place(r.Ip, r.IsLanConn),
          Reachable(r.Ip, r.IsConnect),
          r.IsServer   ? Face::tr("服务器")
          : r.IsOnline ? Face::tr("在线")
                       : Face::tr("离线")};
}

std::vector<std::string> NetworkStatusCells(const TNetworkStatusChild& c) {
  // Child rows leave the name and status cells empty.
  return {"", c.Ip, c.Port, Place(c.Ip, c.IsLanConn), Reachable(c.Ip, c.IsConnect), ""};
}

// ---- tool bar

std::vector<TNetworkMenuEntry> NetworkMenuEntries(
    const NetworkConnApi::TMode& mode, const std::vector<TNetworkGroupInfo>& groups,
    const std::vector<TNetworkPcConnInfo>& computers) {
  std::vector<TNetworkMenuEntry> entries;
  // LAN comes first, and it is also checked when no mode type is stored. A "-" entry separates it
  // from the groups and the groups from the computers, which are labelled domain:port. An entry is
  // checked only when both the type and its values match the mode.
  entries.push_back(
      {FACE_NOOP("Face", "局域网"), "Local", "", "", mode.Type == "Local" || mode.Type.empty()});
  entries.push_back({"-", "", "", "", false});
  for (const auto& g : groups)
    entries.push_back({g.GroupName, "Group", g.GroupName, "",
                       mode.Type == "Group" && mode.Value1 == g.GroupName});
  entries.push_back({"-", "", "", "", false});
  for (const auto& c : computers)
    entries.push_back({c.Domain + ":" + c.Port, "ConnPc", c.Domain, c.Port,
                       mode.Type == "ConnPc" && mode.Value1 == c.Domain && mode.Value2 == c.Port});
  return entries;
}

std::string NetworkButtonCaption(const NetworkConnApi::TMode& mode) {
  // Any type other than Group or ConnPc gives the LAN caption.
  if (mode.Type == "Group") return Face::Arg(Face::tr("连接方式：Group ( %1 )"), {mode.Value1});
  if (mode.Type == "ConnPc") return Face::Arg(Face::tr("连接方式：Computer ( %1 )"), {mode.Value1});
  return Face::tr("连接方式：局域网");
}

TNetworkViewState& NetworkView() {
  // A function-local static, so one state exists for the program; it is made on the first call.
  static TNetworkViewState state;
  return state;
}

// ---- queued changes

namespace {
class TNetworkViewFace : public TFaceChangeInfo {
 public:
  explicit TNetworkViewFace(std::function<void(TNetworkViewState&)> step)
      : step_(std::move(step)) {}
  void Update() override {
    step_(NetworkView());
    NotifyMainViewChanged();
  }

 private:
  std::function<void(TNetworkViewState&)> step_;
};
// Every view change in this file goes through this one queue.
void Queue(std::function<void(TNetworkViewState&)> step) {
  (new TNetworkViewFace(std::move(step)))->AddChange();
}
}  // namespace

namespace NetworkStatusApi {
void AddItem(const std::string& pcId, const std::string& pcName) {
  // [=] copies the strings into the step, so it does not depend on the caller's arguments after
  // queuing.
  Queue([=](TNetworkViewState& v) { v.Connections.AddItem(pcId, pcName); });
}
void ClearItem() {
  Queue([](TNetworkViewState& v) { v.Connections.ClearItem(); });
}
void RemoveItem(const std::string& pcId) {
  Queue([=](TNetworkViewState& v) { v.Connections.RemoveItem(pcId); });
}
void SetConnInfo(const std::string& pcId, const std::string& ip, const std::string& port,
                 bool isLanConn, bool isConnect) {
  Queue([=](TNetworkViewState& v) {
    v.Connections.SetConnInfo(pcId, ip, port, isLanConn, isConnect);
  });
}
void SetIsOnline(const std::string& pcId, bool value) {
  Queue([=](TNetworkViewState& v) { v.Connections.SetIsOnline(pcId, value); });
}
void SetIsServer(const std::string& pcId, bool value) {
  Queue([=](TNetworkViewState& v) { v.Connections.SetIsServer(pcId, value); });
}
}  // namespace NetworkStatusApi

namespace NetworkErrorStatusApi {
namespace {
void ShowPage(TNoticePage page, const std::string& name = "", const std::string& port = "") {
  Queue([=](TNetworkViewState& v) { v.Notice.Show(page, name, port); });
}
}  // namespace
void HideError() {
  Queue([](TNetworkViewState& v) { v.Notice.Hide(); });
}
void HideNoPcError() {
  Queue([](TNetworkViewState& v) { v.Notice.HideNoPc(); });
}
void ShowNoPc() {
  ShowPage(TNoticePage::NoPc);
}
void ShowGroupNotExist(const std::string& name) {
  ShowPage(TNoticePage::GroupNotExist, name);
}
void ShowGroupPasswordError(const std::string& name) {
  ShowPage(TNoticePage::GroupPasswordError, name);
}
void ShowGroupNotListed(const std::string& name) {
  ShowPage(TNoticePage::GroupNotListed, name);
}
void ShowIpError(const std::string& domain, const std::string& port) {
  ShowPage(TNoticePage::IpError, domain, port);
}
void ShowSecurityError(const std::string& domain, const std::string& port) {
  ShowPage(TNoticePage::SecurityError, domain, port);
}
void ShowCannotConn(const std::string& domain, const std::string& port) {
  ShowPage(TNoticePage::CannotConn, domain, port);
}
void ShowConnAgainRemain(int64_t seconds) {
  Queue([=](TNetworkViewState& v) { v.Notice.SetRetryRemaining(seconds); });
}
void ShowNoEditionMatch(const std::string& ip, bool remoteIsNewer) {
  // A newer remote shows the page for upgrading this computer; otherwise the page for all
  // computers shows. The ip is stored as the page's name.
  ShowPage(remoteIsNewer ? TNoticePage::UpgradeThisComputer : TNoticePage::UpgradeAllComputers, ip);
}
}  // namespace NetworkErrorStatusApi

namespace NetworkConnEditionErrorApi {
void AddItem(const std::string& ip, const std::string& pcName) {
  Queue([=](TNetworkViewState& v) {
    auto& list = v.OldVersions;
    // Ignores an IP that is already listed and any add once kMaxItems entries exist.
    if (list.size() >= kMaxItems ||
        std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.Ip == ip; }))
      return;
    list.push_back({ip, pcName});
  });
}
void RemoveItem(const std::string& ip) {
  Queue([=](TNetworkViewState& v) {
    auto& list = v.OldVersions;
    size_t before = list.size();
    std::erase_if(list, [&](const auto& e) { return e.Ip == ip; });
    // Only a list that had entries and is now empty closes the upgrade notice; removing from an
    // already empty list does nothing.
    if (before != 0 && list.empty()) v.Notice.OldVersionListEmptied();
  });
}
void ClearItem() {
  // Unlike RemoveItem, clearing the list leaves an upgrade notice showing.
  Queue([](TNetworkViewState& v) { v.OldVersions.clear(); });
}
}  // namespace NetworkConnEditionErrorApi

namespace NetworkButtonApi {
void Refresh() {
  NetworkConnApi::TMode mode;
  std::vector<TNetworkGroupInfo> groups;
  std::vector<TNetworkPcConnInfo> computers;
  {
    // The access object lives only in this block; everything after it works on the copies.
    TNetworkConnAccess a;
    mode = {a.Info().SelectType, a.Info().SelectValue1, a.Info().SelectValue2};
    groups = a.Info().NetworkGroupList;
    computers = a.Info().NetworkPcConnList;
  }
  for (auto& g : groups) g.Password.clear();  // the menu has no use for them
  // The caption and the menu are built here, before queuing, and the step only assigns them.
  Queue([caption = NetworkButtonCaption(mode),
         menu = NetworkMenuEntries(mode, groups, computers)](TNetworkViewState& v) {
    v.NetworkButtonCaption = caption;
    v.NetworkMenu = menu;
  });
}
void SetEnabled(bool enabled) {
  Queue([=](TNetworkViewState& v) { v.NetworkButtonEnabled = enabled; });
}
}  // namespace NetworkButtonApi

namespace NetworkDialogApi {
namespace {
std::function<void(const TNetworkDialogRequest&)>& Handler() {
  // A function-local static shared by every request; it is empty until SetHandler runs.
  static std::function<void(const TNetworkDialogRequest&)> handler;
  return handler;
}
class TAskFace : public TFaceChangeInfo {
 public:
  explicit TAskFace(TNetworkDialogRequest r) : request_(std::move(r)) {}
  void Update() override {
    // With no handler set when the change is applied, the request's Box is only logged as an
    // error.
    if (Handler()) {
      Handler()(request_);
    } else {
      LogLine("Error: " + request_.Box);
    }
  }

 private:
  TNetworkDialogRequest request_;
};
}  // namespace
void Ask(const TNetworkDialogRequest& request) {
  (new TAskFace(request))->AddChange();
}
void SetHandler(std::function<void(const TNetworkDialogRequest&)> handler) {
  // Replaces any earlier handler; requests already queued use whichever handler is set when they
  // are applied.
  Handler() = std::move(handler);
}
}  // namespace NetworkDialogApi
