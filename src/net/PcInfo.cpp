/*
 * Holds this computer's one TPcInfo behind a single mutex, from the network create step to the
 * network free step. The MyPcInfoApi setters change it under the lock. Setters for stored values
 * then mark the "mpi" section changed, so WriteMyPcSection copies the current values into the
 * state document. Every setter also queues a face change that shows a copy in the settings and
 * main windows. Start-up reading fills the record from "mpi" or, on a first start, from the
 * computer's own identity and address.
 */
#include "net/PcInfo.h"

#include <atomic>

#include <charconv>
#include <memory>
#include <random>

#include "core/App.h"
#include "core/ChangeQueue.h"
#include "core/Identity.h"
#include "core/NetUtil.h"
#include "core/TimeUtil.h"
#include "core/ViewState.h"
#include "platform/Platform.h"
#include "store/SettingsModel.h"
#include "store/StateSection.h"
#include "store/XmlDoc.h"
#include "store/XmlRead.h"

namespace {
std::mutex gLock;
std::unique_ptr<TPcInfo> gPcInfo;

// Runs the change under the lock; with no PcInfo (before create or after free) the change is
// dropped, though the caller still goes on to store and show.
template <class Fn>
void Change(Fn fn) {
  std::lock_guard g(gLock);
  if (gPcInfo) fn(*gPcInfo);
}

constexpr const char kMyPcSection[] = "mpi";

// Written from the model (StateSections) whenever a stored value changes;
// "ipm" and what other builds keep there stay as they are.
void WriteMyPcSection(pugi::xml_node root) {
  std::lock_guard g(gLock);
  if (!gPcInfo) return;
  pugi::xml_node s = root.child(kMyPcSection);
  // Reuses an existing section so its other children stay, or appends one when it is missing; the
  // second argument is true exactly when the section was just made.
  TEntryWriter w(s ? s : root.append_child(kMyPcSection), !s);
  w.Text("pi", gPcInfo->PcID);
  w.Text("pn", gPcInfo->PcName);
  w.Text("li", gPcInfo->RealLanIp);  // a temporary address is never stored
  w.Text("lp", gPcInfo->LanPort);
  w.Text("ip", gPcInfo->InternetPort);
}

// Shows the identity in the settings window and the main window.
class TMyPcShowFace : public TFaceChangeInfo {
 public:
  // Copies the fields when the change is made, so the queued Update shows those values and not
  // later ones; the LAN address shown is LanIp, which may be a temporary one.
  explicit TMyPcShowFace(const TPcInfo& pc)
      : pc_{pc.PcID, pc.PcName, pc.LanIp, pc.LanPort, pc.InternetIp, pc.InternetPort} {}
  void Update() override {
    SettingsModel().ShowPc(pc_);
    NotifyMainViewChanged();
  }

 private:
  TSettingsPc pc_;
};

// Used on its own for values that are shown but not stored: a temporary LAN address and the
// internet address.
void Show() {
  (new TMyPcShowFace(PcInfoSnapshot()))->AddChange();
}

void Store() {
  StateSections::MarkChanged(kMyPcSection);
  Show();
}
}  // namespace

// Returns a copy taken under the lock, or a default record with empty strings when none exists, so
// callers never hold the lock or a pointer.
TPcInfo PcInfoSnapshot() {
  std::lock_guard g(gLock);
  return gPcInfo ? *gPcInfo : TPcInfo();
}

bool PcInfoExists() {
  std::lock_guard g(gLock);
  return gPcInfo != nullptr;
}

namespace MyPcInfoApi {

// RealLanIp is set along with LanIp, so any temporary address set earlier is replaced.
void SetItem(const std::string& pcId, const std::string& pcName, const std::string& lanIp,
             const std::string& lanPort, const std::string& internetPort) {
  Change([&](TPcInfo& p) {
    p.PcID = pcId;
    p.PcName = pcName;
    p.LanIp = lanIp;
    p.RealLanIp = lanIp;
    p.LanPort = lanPort;
    p.InternetPort = internetPort;
  });
  Store();
}

void SetLanIp(const std::string& lanIp) {
  Change([&](TPcInfo& p) { p.LanIp = p.RealLanIp = lanIp; });
  Store();
}

// Only LanIp changes, and nothing is marked changed; RealLanIp keeps the address that the next
// write of "mpi" uses.
void SetTempLanIp(const std::string& lanIp) {
  Change([&](TPcInfo& p) { p.LanIp = lanIp; });
  Show();
}

void SetLanPort(const std::string& lanPort) {
  Change([&](TPcInfo& p) { p.LanPort = lanPort; });
  Store();
}

void SetInternetPort(const std::string& internetPort) {
  Change([&](TPcInfo& p) { p.InternetPort = internetPort; });
  Store();
}

void SetInternetIp(const std::string& internetIp) {
  Change([&](TPcInfo& p) { p.InternetIp = internetIp; });
  Show();
}

}  // namespace MyPcInfoApi

namespace {
std::atomic<bool> gIsPortMap{false};
}  // namespace

bool ReadIsPortMapMark() {
  return gIsPortMap.load();
}

void ReadMyPcXml() {
  TXmlLockGuard lock;  // the section's writer waits for the whole read
  pugi::xml_node mpi = MyXmlUtil::Root().child("mpi");
  gIsPortMap = MyXmlUtil::GetChildBoolValue(mpi, "ipm");
  std::string pcId = MyXmlUtil::GetChildValue(mpi, "pi");
  // A stored ID means an earlier run saved its values; a missing "lp" falls back to the default
  // "8585".
  if (!pcId.empty()) {
    std::string lanPort = MyXmlUtil::GetChildValue(mpi, "lp");
    MyPcInfoApi::SetItem(pcId, MyXmlUtil::GetChildValue(mpi, "pn"),
                         MyXmlUtil::GetChildValue(mpi, "li"), lanPort.empty() ? "8585" : lanPort,
                         MyXmlUtil::GetChildValue(mpi, "ip"));
    return;
  }
  // First start: the own ID and name, the current LAN address, and a port got through UPnP for
  // that address. SetItem stores them, so the next start takes the branch above.
  std::string lanIp = MyIp::get();
  MyPcInfoApi::SetItem(MyComputerID::get(), MyComputerName::get(), lanIp, "8585",
                       MyUpnpUtil::getUpnpPort(lanIp));
}

namespace MyPcInfoApi {
TDateTime NewStartTime() {
  // Either the test text or the current remote time text goes through ReadLocalTime, so the result
  // keeps only the precision the text carries.
  std::string text = platform::EnvValue("DOVECOTEBRIDGE_TEST_START_TIME");
  if (text.empty()) text = MyRegionUtil::ReadRemoteTimeStr(DateTimeUtil::Now());
  return MyRegionUtil::ReadLocalTime(text);
}

int32_t NewRandomNumber() {
  std::string text = platform::EnvValue("DOVECOTEBRIDGE_TEST_RANDOM");
  int32_t fixed = -1;
  // The test value counts only if from_chars consumes all of it and it lies in 0..999999. For
  // example, "42" gives 42, while "42x", "-1" or an empty text fall through to a random draw.
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), fixed);
  if (!text.empty() && ec == std::errc() && ptr == text.data() + text.size() && fixed >= 0 &&
      fixed <= 999999)
    return fixed;
  std::mt19937 gen(std::random_device{}());
  return std::uniform_int_distribution<int32_t>(0, 999999)(gen);
}
}  // namespace MyPcInfoApi

void RegisterPcInfoLifecycle() {
  // Starts from an empty record that holds this run's election keys, ID and name; addresses and
  // ports come later from ReadMyPcXml.
  TAppLifecycle::OnCreate(TCreateStep::Network, [] {
    std::lock_guard g(gLock);
    gPcInfo = std::make_unique<TPcInfo>();
    gPcInfo->RanNum = MyPcInfoApi::NewRandomNumber();
    gPcInfo->StartTime = MyPcInfoApi::NewStartTime();
    gPcInfo->PcID = MyComputerID::get();
    gPcInfo->PcName = MyComputerName::get();
    StateSections::Attach(kMyPcSection, WriteMyPcSection);
  });
  XmlReadRegistry::AddSection("MyPc Xml Read", ReadMyPcXml);
  XmlReadRegistry::AddFirstRunDefault(ReadMyPcXml);
  TAppLifecycle::OnFree(TFreeStep::Network, [] {
    // Detached before the reset, so the section writer is no longer attached for "mpi"; the writer
    // also returns early when gPcInfo is null.
    StateSections::Detach(kMyPcSection);
    std::lock_guard g(gLock);
    gPcInfo.reset();
  });
}
