#include "net/MyPcStatus.h"

#include <mutex>

#include "net/Client.h"
#include "net/NetPcInfo.h"
#include "net/PcInfo.h"
#include "net/SearchMaster.h"

namespace MyPcStatus {

namespace {
std::mutex gLock;
bool gBroadcastApplicable = true;
std::string gBindError;
bool gLanAccepted = false, gInternetAccepted = false;

const char kBroadcastNotApplicable[] =
    "Broadcast message only for LAN network connections to search LAN computers";
const char kBroadcastOccupied[] = "Broadcast port is occupied by other application.";
const char kLanNotAccepted[] =
    "If other LAN computers cannot connect to your computers, please check your firewall. ";
const char kInternetNotAccepted[] =
    "If other Internet computers cannot connect to your computers, please make sure your router "
    "internet port number is mapping to your computer port number";
TMyPcStatusRow Row(std::string caption, std::string value) {
  TMyPcStatusRow r;
  r.Caption = std::move(caption);
  r.Value = std::move(value);
  return r;
}
TMyPcStatusRow ErrorRow(std::string caption, std::string value, const char* hint) {
  TMyPcStatusRow r = Row(std::move(caption), std::move(value));
  r.IsShowError = true;
  r.Hint = hint;
  return r;
}
}  // namespace

void SetBroadcast(bool applicable, const std::string& bindError) {
  std::lock_guard g(gLock);
  gBroadcastApplicable = applicable;
  gBindError = bindError;
}

void SetAccepted(bool overLan) {
  std::lock_guard g(gLock);
  (overLan ? gLanAccepted : gInternetAccepted) = true;
}

void ResetRun() {
  std::lock_guard g(gLock);
  gLanAccepted = gInternetAccepted = false;
}

std::vector<TMyPcStatusRow> Rows() {
  bool applicable, lanAccepted, internetAccepted;
  std::string bindError;
  {
    std::lock_guard g(gLock);
    applicable = gBroadcastApplicable;
    bindError = gBindError;
    lanAccepted = gLanAccepted;
    internetAccepted = gInternetAccepted;
  }
  std::string mode = "LAN";
  if (NetPcRegistryExists()) {
    auto m = NetworkConnApi::ReadMode();
    if (m.Type == "Group") mode = "Group: " + m.Value1;
    if (m.Type == "ConnPc") mode = "Connect to pc: " + m.Value1 + ":" + m.Value2;
  }
  TPcInfo pc = PcInfoSnapshot();
  TMySearchMasterHandler::TRouterStatus router;
  if (auto* h = MySearchMasterHandler.load()) router = h->RouterStatus();
  std::string route = "No.";
  if (router.Found)
    route = router.Text.rfind("NAT-PMP", 0) == 0 ? "Yes. " + router.Text
                                                 : "Yes. Control Url: " + router.Text;

  std::vector<TMyPcStatusRow> rows(15);
  rows[0] = Row("Network Connections", mode);
  rows[2] = Row("Broadcast Port ( UDP )", applicable ? "7542" : "N/A");
  if (!applicable) {
    rows[3] = ErrorRow("Broadcast Revceive", "N/A", kBroadcastNotApplicable);
  } else if (!bindError.empty()) {
    rows[3] = ErrorRow("Broadcast Revceive", bindError, kBroadcastOccupied);
  } else {
    rows[3] = Row("Broadcast Revceive", "Success");
  }
  rows[5] = Row("LAN IP", pc.LanIp);
  rows[6] = Row("LAN Port ( TCP )", pc.LanPort);
  // A computer that joined a master needs no connection from the others:
  // none yet is no sign of a firewall then.
  auto* client = MyClient.load();
  bool joined = client && client->IsConnServer;
  if (lanAccepted)
    rows[7] = Row("LAN Socket Accept", "Success");
  else if (joined)
    rows[7] = Row("LAN Socket Accept", "no connection from another LAN computer yet");
  else
    rows[7] = ErrorRow("LAN Socket Accept",
                       "have not accept any connections from other LAN computers", kLanNotAccepted);
  rows[9] = Row("Internet IP", pc.InternetIp);
  rows[10] = Row("Internet Port ( TCP )", pc.InternetPort);
  rows[11] = internetAccepted
                 ? Row("nternet Socket Accept", "Success")
                 : ErrorRow("nternet Socket Accept",
                            "have not accept any connections from other Internet computers",
                            kInternetNotAccepted);
  rows[13] = Row("Upnp Route", route);
  rows[14] = Row("Upnp Port Mapping", router.Mapped ? "Success" : "Failure");
  return rows;
}

}  // namespace MyPcStatus
