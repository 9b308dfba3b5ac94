#include "net/LanBroadcast.h"

#include <algorithm>
#include <charconv>

#include "core/Identity.h"
#include "core/Log.h"
#include "net/NetPcInfo.h"
#include "net/PcInfo.h"
#include "net/TcpConn.h"
#include "store/SettingInfo.h"

std::atomic<TMasterReceiveBroadcastThread*> MyBroadcastReceiver{nullptr};

namespace {
bool ParseIpv4(const std::string& text, uint8_t out[4]) {
  int part = 0;
  size_t pos = 0;
  while (part < 4) {
    size_t dot = text.find('.', pos);
    std::string piece = text.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (piece.empty() || ec != std::errc() || ptr != piece.data() + piece.size() || value > 255)
      return false;
    out[part++] = static_cast<uint8_t>(value);
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  return part == 4 && text.find('.', pos) == std::string::npos;
}
}  // namespace

std::vector<std::string> BroadcastAddresses(const std::vector<platform::TIpv4Interface>& list) {
  std::vector<std::string> result;
  for (const auto& i : list) {
    uint8_t ip[4], mask[4];
    if (!ParseIpv4(i.Ip, ip) || !ParseIpv4(i.Mask, mask)) continue;
    std::string addr;
    for (int k = 0; k < 4; ++k) {
      if (k) addr += '.';
      addr += std::to_string(ip[k] | static_cast<uint8_t>(~mask[k]));
    }
    if (std::find(result.begin(), result.end(), addr) == result.end()) result.push_back(addr);
  }
  return result;
}

std::string OwnCloudFingerprint() {
  return CloudSafeSettingInfo ? CloudSafeSettingInfo->getCloudIDNumMD5() : "";
}

std::string BuildAnnouncement(const std::string& broadcastType) {
  TPcInfo pc = PcInfoSnapshot();
  TLanBroadcastMsg msg;
  msg.PcID = pc.PcID;
  msg.PcName = pc.PcName;
  msg.LanIp = pc.LanIp;
  msg.LanPort = pc.LanPort;
  msg.CloudIDNumMD5 = OwnCloudFingerprint();
  msg.BroadcastType = broadcastType;
  return MsgUtil::getMsg(std::to_string(ConnEdition()), msg.getMsgStr());
}

void HandleBroadcastText(const std::string& text) {
  std::string type = MsgUtil::getMsgType(text);
  int edition = -1;
  {
    auto [ptr, ec] = std::from_chars(type.data(), type.data() + type.size(), edition);
    if (type.empty() || ec != std::errc() || ptr != type.data() + type.size()) edition = -1;
  }
  TLanBroadcastMsg msg;
  if (edition != ConnEdition()) {
    if (edition > 0) {
      msg.SetMsgStr(MsgUtil::getMsgStr(text));
      EditionReport::Mismatch(msg.LanIp, edition > ConnEdition());
    }
    return;
  }
  std::string payload = MsgUtil::getMsgStr(text);
  if (payload.empty()) return;
  msg.SetMsgStr(payload);
  if (msg.PcID.empty()) return;
  if (msg.CloudIDNumMD5 != OwnCloudFingerprint()) return;  // another security ID
  NetworkPcApi::AddItem(msg.PcID, msg.PcName);
  if (msg.BroadcastType == "StartLan") {
    if (BroadcastHooks::LanPing) BroadcastHooks::LanPing(msg.PcID, msg.LanIp, msg.LanPort);
    return;
  }
  if (msg.BroadcastType != "SearchPc") return;
  if (msg.PcID == PcInfoSnapshot().PcID) return;
  bool master = BroadcastHooks::IsServer && BroadcastHooks::IsServer();
  int clients = BroadcastHooks::ClientCount ? BroadcastHooks::ClientCount() : 0;
  if (!master || clients > 1 || NetworkConnApi::ReadMode().Type != "Local") return;
  if (MyTcpUtil::TestConnect(msg.LanIp, msg.LanPort)) {
    NetworkPcApi::SetSocketInfo(msg.PcID, msg.LanIp, true, msg.LanPort);
    auto mode = NetworkConnApi::ReadMode();
    if (mode.Type == "Local") NetworkConnApi::SetMode("Local", msg.PcID, "", false);
    NetworkPcApi::RestartNetwork();
  } else if (BroadcastHooks::ShowUnreachable) {
    BroadcastHooks::ShowUnreachable(msg.LanIp, msg.LanPort);
  }
}

TBroadcastReceiveThread::TBroadcastReceiveThread(TBroadcastSocket& owner)
    : TDebugThread("TBroadcastReceiveThread"), owner_(owner) {}

TBroadcastReceiveThread::~TBroadcastReceiveThread() {
  StopAndWait();
}

void TBroadcastReceiveThread::Execute() {
  while (!Terminated()) {
    std::string data, from;
    if (!owner_.socket_.RecvFrom(data, from, 200, 8192)) continue;
    if (owner_.onReceive_) owner_.onReceive_(MyEncrypt::Utf8FromUtf16LE(data));
  }
}

TBroadcastSocket::TBroadcastSocket(int port) : port_(port) {}

TBroadcastSocket::~TBroadcastSocket() {
  Close();
}

std::string TBroadcastSocket::Bind(std::function<void(const std::string&)> onReceive) {
  bindResult_ = socket_.BindBroadcast(port_);
  if (!bindResult_.empty()) return bindResult_;
  onReceive_ = std::move(onReceive);
  thread_ = std::make_unique<TBroadcastReceiveThread>(*this);
  thread_->Start();
  return bindResult_;
}

void TBroadcastSocket::SendMsg(const std::string& text) {
  std::string data = MyEncrypt::Utf16LE(text);
  for (const auto& addr : BroadcastAddresses(platform::Ipv4Interfaces()))
    socket_.SendTo(addr, port_, data);
}

void TBroadcastSocket::Close() {
  thread_.reset();
  socket_.Close();
  onReceive_ = nullptr;
}

TMasterReceiveBroadcastThread::TMasterReceiveBroadcastThread()
    : TDebugThread("TMasterReceiveBroadcastThread") {}

TMasterReceiveBroadcastThread::~TMasterReceiveBroadcastThread() {
  Stop();
  StopAndWait();
}

void TMasterReceiveBroadcastThread::ReceiveBroadcast(const std::string& text) {
  {
    std::lock_guard g(MsgLock);
    if (stopped_) return;
    MsgList.push_back(text);
    running_ = true;
  }
  WakeUp();
}

void TMasterReceiveBroadcastThread::Stop() {
  std::lock_guard g(MsgLock);
  stopped_ = true;
  MsgList.clear();
}

bool TMasterReceiveBroadcastThread::IsRunning() {
  std::lock_guard g(MsgLock);
  return running_;
}

void TMasterReceiveBroadcastThread::Execute() {
  while (!Terminated()) {
    std::string text;
    {
      std::lock_guard g(MsgLock);
      if (MsgList.empty()) {
        running_ = false;
      } else {
        text = std::move(MsgList.front());
        MsgList.pop_front();
      }
    }
    if (text.empty()) {
      WaitForWake();
      continue;
    }
    DebugLock.Debug("Rev Broadcast");
    try {
      HandleBroadcastText(text);
    } catch (...) {
    }
  }
}

TLanSearchPcThread::TLanSearchPcThread(TBroadcastSocket& socket, int periodMs)
    : TDebugThread("TLanSearchPcThread"), socket_(socket), periodMs_(periodMs) {}

TLanSearchPcThread::~TLanSearchPcThread() {
  StopAndWait();
}

void TLanSearchPcThread::Execute() {
  while (!Terminated()) {
    for (int waited = 0; waited < periodMs_ && !Terminated(); waited += 100) Sleep(100);
    if (Terminated()) return;
    if (BroadcastHooks::IsServer && BroadcastHooks::IsServer())
      socket_.SendMsg(BuildAnnouncement("SearchPc"));
  }
}
