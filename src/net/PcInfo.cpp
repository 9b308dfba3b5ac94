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
#include "store/XmlDoc.h"
#include "store/XmlRead.h"

namespace {
std::mutex gLock;
std::unique_ptr<TPcInfo> gPcInfo;

template <class Fn>
void Change(Fn fn) {
  std::lock_guard g(gLock);
  if (gPcInfo) fn(*gPcInfo);
}

// Writes the given "mpi" fields.
class TMyPcSetXml : public TXmlChangeInfo {
 public:
  std::vector<std::pair<const char*, std::string>> Fields;
  void Update() override {
    pugi::xml_node mpi = MyXmlUtil::AddChild(MyXmlUtil::Root(), "mpi");
    for (const auto& [name, value] : Fields) MyXmlUtil::AddChild(mpi, name, value);
  }
};

// Shows the identity in the settings window and the main window.
class TMyPcShowFace : public TFaceChangeInfo {
 public:
  explicit TMyPcShowFace(const TPcInfo& pc)
      : pc_{pc.PcID, pc.PcName, pc.LanIp, pc.LanPort, pc.InternetIp, pc.InternetPort} {}
  void Update() override {
    SettingsModel().ShowPc(pc_);
    NotifyMainViewChanged();
  }

 private:
  TSettingsPc pc_;
};

void Show() {
  (new TMyPcShowFace(PcInfoSnapshot()))->AddChange();
}

void Store(std::vector<std::pair<const char*, std::string>> fields) {
  auto* xml = new TMyPcSetXml();
  xml->Fields = std::move(fields);
  xml->AddChange();
  Show();
}
}  // namespace

TPcInfo PcInfoSnapshot() {
  std::lock_guard g(gLock);
  return gPcInfo ? *gPcInfo : TPcInfo();
}

bool PcInfoExists() {
  std::lock_guard g(gLock);
  return gPcInfo != nullptr;
}

namespace MyPcInfoApi {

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
  Store({{"pi", pcId}, {"pn", pcName}, {"li", lanIp}, {"lp", lanPort}, {"ip", internetPort}});
}

void SetLanIp(const std::string& lanIp) {
  Change([&](TPcInfo& p) { p.LanIp = p.RealLanIp = lanIp; });
  Store({{"li", lanIp}});
}

void SetTempLanIp(const std::string& lanIp) {
  Change([&](TPcInfo& p) { p.LanIp = lanIp; });
  Show();
}

void SetLanPort(const std::string& lanPort) {
  Change([&](TPcInfo& p) { p.LanPort = lanPort; });
  Store({{"lp", lanPort}});
}

void SetInternetPort(const std::string& internetPort) {
  Change([&](TPcInfo& p) { p.InternetPort = internetPort; });
  Store({{"ip", internetPort}});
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
  pugi::xml_node mpi = MyXmlUtil::Root().child("mpi");
  gIsPortMap = MyXmlUtil::GetChildBoolValue(mpi, "ipm");
  std::string pcId = MyXmlUtil::GetChildValue(mpi, "pi");
  if (!pcId.empty()) {
    std::string lanPort = MyXmlUtil::GetChildValue(mpi, "lp");
    MyPcInfoApi::SetItem(pcId, MyXmlUtil::GetChildValue(mpi, "pn"),
                         MyXmlUtil::GetChildValue(mpi, "li"), lanPort.empty() ? "8585" : lanPort,
                         MyXmlUtil::GetChildValue(mpi, "ip"));
    return;
  }
  std::string lanIp = MyIp::get();
  MyPcInfoApi::SetItem(MyComputerID::get(), MyComputerName::get(), lanIp, "8585",
                       MyUpnpUtil::getUpnpPort(lanIp));
}

namespace MyPcInfoApi {
TDateTime NewStartTime() {
  std::string text = platform::EnvValue("DOVECOTEBRIDGE_TEST_START_TIME");
  if (text.empty()) text = MyRegionUtil::ReadRemoteTimeStr(DateTimeUtil::Now());
  return MyRegionUtil::ReadLocalTime(text);
}

int32_t NewRandomNumber() {
  std::string text = platform::EnvValue("DOVECOTEBRIDGE_TEST_RANDOM");
  int32_t fixed = -1;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), fixed);
  if (!text.empty() && ec == std::errc() && ptr == text.data() + text.size() && fixed >= 0 &&
      fixed <= 999999)
    return fixed;
  std::mt19937 gen(std::random_device{}());
  return std::uniform_int_distribution<int32_t>(0, 999999)(gen);
}
}  // namespace MyPcInfoApi

void RegisterPcInfoLifecycle() {
  TAppLifecycle::OnCreate(TCreateStep::Network, [] {
    std::lock_guard g(gLock);
    gPcInfo = std::make_unique<TPcInfo>();
    gPcInfo->RanNum = MyPcInfoApi::NewRandomNumber();
    gPcInfo->StartTime = MyPcInfoApi::NewStartTime();
    gPcInfo->PcID = MyComputerID::get();
    gPcInfo->PcName = MyComputerName::get();
  });
  XmlReadRegistry::AddSection("MyPc Xml Read", ReadMyPcXml);
  XmlReadRegistry::AddFirstRunDefault(ReadMyPcXml);
  TAppLifecycle::OnFree(TFreeStep::Network, [] {
    std::lock_guard g(gLock);
    gPcInfo.reset();
  });
}
