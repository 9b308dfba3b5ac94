/*
 * Builds the status page as a fixed list of fifteen rows from a few flags kept under one mutex and
 * values read from the registry, this computer's info and the router search. The network code
 * reports through SetBroadcast, SetAccepted and ResetRun, and Rows only reads. Both broadcast
 * values survive ResetRun, while the two accepted flags start false at every run.
 */
#include "net/MyPcStatus.h"

#include <mutex>

#include "core/FaceText.h"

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

// These hint texts stay untranslated here; ErrorRow translates one with Face::tr each time a row
// is built.
const char* const kBroadcastNotApplicable =
    FACE_NOOP("Face", "Broadcast message only for LAN network connections to search LAN computers");
const char* const kBroadcastOccupied =
    FACE_NOOP("Face", "Broadcast port is occupied by other application.");
const char* const kLanNotAccepted = FACE_NOOP(
    "Face",
    "If other LAN computers cannot connect to your computers, please check your firewall. ");
const char* const kInternetNotAccepted =
    FACE_NOOP("Face",
              "If other Internet computers cannot connect to your computers, please make sure "
              "your router internet port number is mapping to your computer port number");
// Captions and fixed values go through the window's translation; the control
// client reads the source texts.
TMyPcStatusRow Row(std::string caption, std::string value) {
  TMyPcStatusRow r;
  r.Caption = std::move(caption);
  r.Value = std::move(value);
  return r;
}
// An error row keeps its caption and value and adds the flag and the translated hint.
TMyPcStatusRow ErrorRow(std::string caption, std::string value, const char* hint) {
  TMyPcStatusRow r = Row(std::move(caption), std::move(value));
  r.IsShowError = true;
  r.Hint = Face::tr(hint);
  return r;
}
}  // namespace

void SetBroadcast(bool applicable, const std::string& bindError) {
  std::lock_guard g(gLock);
  gBroadcastApplicable = applicable;
  gBindError = bindError;
}

// The conditional picks which flag to set, and a flag, once set, stays true until ResetRun.
void SetAccepted(bool overLan) {
  std::lock_guard g(gLock);
  (overLan ? gLanAccepted : gInternetAccepted) = true;
}

void ResetRun() {
  std::lock_guard g(gLock);
  gLanAccepted = gInternetAccepted = false;
}

// The shared flags are copied in one locked block, so the later calls into the registry, this
// computer's info and the router search run without gLock held.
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
  // The mode starts as "LAN" and changes only while the registry exists. For example, ConnPc with
  // Value1 "host" and Value2 "8000" shows "Connect to pc: host:8000".
  std::string mode = Face::tr("LAN");
  if (NetPcRegistryExists()) {
    auto m = NetworkConnApi::ReadMode();
    if (m.Type == "Group") mode = Face::Arg(Face::tr("Group: %1"), {m.Value1});
    if (m.Type == "ConnPc")
      mode = Face::Arg(Face::tr("Connect to pc: %1"), {m.Value1 + ":" + m.Value2});
  }
  TPcInfo pc = PcInfoSnapshot();
  TMySearchMasterHandler::TRouterStatus router;
  if (auto* h = MySearchMasterHandler.load()) router = h->RouterStatus();
  std::string route = Face::tr("No.");
  // A router text that begins with "NAT-PMP" (rfind at position 0 tests the prefix) is shown
  // as-is; any other text is shown as a control URL.
  if (router.Found)
    route = Face::Arg(router.Text.rfind("NAT-PMP", 0) == 0 ? Face::tr("Yes. %1")
                                                           : Face::tr("Yes. Control Url: %1"),
                      {router.Text});

  // Indexes 1, 4, 8 and 12 are never assigned, so they keep an empty caption and become spacer
  // rows.
  std::vector<TMyPcStatusRow> rows(15);
  rows[0] = Row(Face::tr("Network Connections"), mode);
  rows[2] = Row(Face::tr("Broadcast Port ( UDP )"), applicable ? "7542" : Face::tr("N/A"));
  // Not applicable wins over a bind error, and an empty bind error means success.
  if (!applicable) {
    rows[3] = ErrorRow(Face::tr("Broadcast Revceive"), Face::tr("N/A"), kBroadcastNotApplicable);
  } else if (!bindError.empty()) {
    rows[3] = ErrorRow(Face::tr("Broadcast Revceive"), bindError, kBroadcastOccupied);
  } else {
    rows[3] = Row(Face::tr("Broadcast Revceive"), Face::tr("Success"));
  }
  rows[5] = Row(Face::tr("LAN IP"), pc.LanIp);
  rows[6] = Row(Face::tr("LAN Port ( TCP )"), pc.LanPort);
  // A computer that joined a master needs no connection from the others:
  // none yet is no sign of a firewall then.
  auto* client = MyClient.load();
  // A missing client counts as not joined.
  bool joined = client && client->IsConnServer;
  if (lanAccepted)
    rows[7] = Row(Face::tr("LAN Socket Accept"), Face::tr("Success"));
  else if (joined)
    rows[7] =
        Row(Face::tr("LAN Socket Accept"), Face::tr("no connection from another LAN computer yet"));
  else
    rows[7] = ErrorRow(Face::tr("LAN Socket Accept"),
                       Face::tr("have not accept any connections from other LAN computers"),
                       kLanNotAccepted);
  rows[9] = Row(Face::tr("Internet IP"), pc.InternetIp);
  rows[10] = Row(Face::tr("Internet Port ( TCP )"), pc.InternetPort);
  // The Internet row has no joined case: without an accepted connection it is always an error row.
  rows[11] =
      internetAccepted
          ? Row(Face::tr("nternet Socket Accept"), Face::tr("Success"))
          : ErrorRow(Face::tr("nternet Socket Accept"),
                     Face::tr("have not accept any connections from other Internet computers"),
                     kInternetNotAccepted);
  rows[13] = Row(Face::tr("Upnp Route"), route);
  rows[14] =
      Row(Face::tr("Upnp Port Mapping"), router.Mapped ? Face::tr("Success") : Face::tr("Failure"));
  return rows;
}

}  // namespace MyPcStatus
