/*
 * Finds computers on the local network by UDP broadcast. TBroadcastSocket binds the port, and its
 * receive thread decodes each datagram from UTF-16LE before passing it to a callback.
 * TMasterReceiveBroadcastThread queues those texts and hands them one at a time to
 * HandleBroadcastText, which checks the edition, the cloud fingerprint and a rate limit before
 * adding the sender. A "SearchPc" announcement can lead a lone master in Local mode to probe the
 * sender on a one-worker pool, and TLanSearchPcThread sends such announcements each period while
 * this computer is master.
 */
#include "net/LanBroadcast.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>

#include "core/Identity.h"
#include "core/Log.h"
#include "net/NetPcInfo.h"
#include "net/PcInfo.h"
#include "net/TcpConn.h"
#include "store/SettingInfo.h"

std::atomic<TMasterReceiveBroadcastThread*> MyBroadcastReceiver{nullptr};

namespace {
// Each part must be non-empty decimal digits from 0 to 255, so a sign, a space or fewer than four
// parts gives false.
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

bool IsOnOwnSubnet(const std::string& ip, const std::vector<platform::TIpv4Interface>& list) {
  uint8_t target[4];
  if (!ParseIpv4(ip, target)) return false;
  for (const auto& i : list) {
    uint8_t own[4], mask[4];
    if (!ParseIpv4(i.Ip, own) || !ParseIpv4(i.Mask, mask)) continue;
    bool same = true;
    for (int k = 0; k < 4; ++k) same = same && (own[k] & mask[k]) == (target[k] & mask[k]);
    if (same) return true;
  }
  return false;
}

namespace {
// Admission of new computers: a sliding minute per sender and in all.
class TRateLimit {
 public:
  // The overall minute is checked first, and a refusal there records nothing for the sender. Past
  // 4096 senders the whole per-sender map is cleared, so every sender starts a fresh minute.
  bool Admit(const std::string& source) {
    auto now = std::chrono::steady_clock::now();
    std::lock_guard g(lock_);
    Trim(all_, now);
    if (all_.size() >= kNewPcsPerMinute) return false;
    if (bySource_.size() > 4096) bySource_.clear();  // bounded memory for spoofed senders
    auto& mine = bySource_[source];
    Trim(mine, now);
    if (static_cast<int>(mine.size()) >= kNewPcsPerSourcePerMinute) return false;
    mine.push_back(now);
    all_.push_back(now);
    return true;
  }
  void Reset() {
    std::lock_guard g(lock_);
    all_.clear();
    bySource_.clear();
  }

 private:
  using TTimes = std::deque<std::chrono::steady_clock::time_point>;
  static void Trim(TTimes& t, std::chrono::steady_clock::time_point now) {
    while (!t.empty() && now - t.front() > std::chrono::minutes(1)) t.pop_front();
  }
  std::mutex lock_;
  TTimes all_;
  std::map<std::string, TTimes> bySource_;
};

TRateLimit& NewPcRate() {
  static TRateLimit r;
  return r;
}

// Tries the announced listener and, when it answers, joins it. Runs off the
// broadcast worker with short time-outs, so a silent address cannot stall
// discovery.
void ProbeSearchingPc(const TLanBroadcastMsg& msg) {
  // On a connect, the sender's address is recorded, a Local mode is pointed at the sender's PcID,
  // and the network restarts.
  if (MyTcpUtil::TestConnect(msg.LanIp, msg.LanPort, 3000, 5, 2)) {
    NetworkPcApi::SetSocketInfo(msg.PcID, msg.LanIp, true, msg.LanPort);
    auto mode = NetworkConnApi::ReadMode();
    if (mode.Type == "Local") NetworkConnApi::SetMode("Local", msg.PcID, "", false);
    NetworkPcApi::RestartNetwork();
  } else if (BroadcastHooks::ShowUnreachable) {
    BroadcastHooks::ShowUnreachable(msg.LanIp, msg.LanPort);
  }
}
}  // namespace

void ResetAnnouncementRates() {
  NewPcRate().Reset();
}

std::string OwnCloudFingerprint() {
  return CloudFingerprintSnapshot();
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
  // The envelope's type is the edition number as text, which HandleBroadcastText reads back.
  return MsgUtil::getMsg(std::to_string(ConnEdition()), msg.getMsgStr());
}

void HandleBroadcastText(const std::string& text, const std::string& sourceIp) {
  std::string type = MsgUtil::getMsgType(text);
  int edition = -1;
  {
    auto [ptr, ec] = std::from_chars(type.data(), type.data() + type.size(), edition);
    // A type that is not wholly a decimal number counts as edition -1.
    if (type.empty() || ec != std::errc() || ptr != type.data() + type.size()) edition = -1;
  }
  TLanBroadcastMsg msg;
  if (edition != ConnEdition()) {
    // Only a positive edition that differs from ours is reported, together with whether it is
    // higher. The datagram's source address is used, or the announced LanIp when there is none.
    if (edition > 0) {
      msg.SetMsgStr(MsgUtil::getMsgStr(text));
      EditionReport::Mismatch(sourceIp.empty() ? msg.LanIp : sourceIp, edition > ConnEdition());
    }
    return;
  }
  std::string payload = MsgUtil::getMsgStr(text);
  if (payload.empty()) return;
  msg.SetMsgStr(payload);
  if (msg.PcID.empty()) return;
  if (msg.CloudIDNumMD5 != OwnCloudFingerprint()) return;  // another security ID
  // Only a PcID that is not yet known uses up the rate limit.
  if (!MyNetPcInfoReadUtil::ReadIsKnown(msg.PcID) &&
      !NewPcRate().Admit(sourceIp.empty() ? msg.LanIp : sourceIp))
    return;
  if (!NetworkPcApi::AddItem(msg.PcID, msg.PcName)) return;
  if (msg.BroadcastType == "StartLan") {
    if (BroadcastHooks::LanPing) BroadcastHooks::LanPing(msg.PcID, msg.LanIp, msg.LanPort);
    return;
  }
  if (msg.BroadcastType != "SearchPc") return;
  if (msg.PcID == PcInfoSnapshot().PcID) return;
  bool master = BroadcastHooks::IsServer && BroadcastHooks::IsServer();
  int clients = BroadcastHooks::ClientCount ? BroadcastHooks::ClientCount() : 0;
  // Only a master with at most one client, in Local mode, goes on to probe.
  if (!master || clients > 1 || NetworkConnApi::ReadMode().Type != "Local") return;
  // A forged datagram must not make this computer connect anywhere it names.
  if (!IsOnOwnSubnet(msg.LanIp, platform::Ipv4Interfaces())) return;
  // Without the receive thread's hook, the probe runs inline on the calling thread.
  if (BroadcastHooks::RunProbe) {
    BroadcastHooks::RunProbe([msg] { ProbeSearchingPc(msg); });
  } else {
    ProbeSearchingPc(msg);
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
    if (!owner_.socket_.RecvFrom(data, from, 100, 8192)) continue;  // a stop waits at most this
    // Datagrams are UTF-16LE, as SendMsg encodes them.
    if (owner_.onReceive_) owner_.onReceive_(MyEncrypt::Utf8FromUtf16LE(data), from);
  }
}

TBroadcastSocket::TBroadcastSocket(int port) : port_(port) {}

TBroadcastSocket::~TBroadcastSocket() {
  Close();
}

// An empty result means the socket is bound. On failure no receive thread starts, so the callback
// is never called.
std::string TBroadcastSocket::Bind(TOnReceive onReceive) {
  bindResult_ = socket_.BindBroadcast(port_);
  if (!bindResult_.empty()) return bindResult_;
  onReceive_ = std::move(onReceive);
  thread_ = std::make_unique<TBroadcastReceiveThread>(*this);
  thread_->Start();
  return bindResult_;
}

void TBroadcastSocket::SendMsg(const std::string& text) {
  std::string data = MyEncrypt::Utf16LE(text);
  // The interfaces are read again on each send.
  for (const auto& addr : BroadcastAddresses(platform::Ipv4Interfaces()))
    socket_.SendTo(addr, port_, data);
}

void TBroadcastSocket::Close() {
  // The thread is stopped first, so no callback is running while the socket closes.
  thread_.reset();
  socket_.Close();
  onReceive_ = nullptr;
}

TMasterReceiveBroadcastThread::TMasterReceiveBroadcastThread()
    : TDebugThread("TMasterReceiveBroadcastThread"),
      probes_(std::make_unique<TWorkerPool>("TLanSearchPcProbe", 1, 0)) {
  BroadcastHooks::RunProbe = [this](std::function<void()> probe) {
    probes_->SubmitIfIdle(std::move(probe));  // one probe at a time; others are dropped
  };
}

TMasterReceiveBroadcastThread::~TMasterReceiveBroadcastThread() {
  // Stop clears the queue and gives a running probe up to 3000 ms. The hook is cleared last, so
  // later calls to HandleBroadcastText probe inline.
  Stop();
  StopAndWait();
  BroadcastHooks::RunProbe = nullptr;
}

void TMasterReceiveBroadcastThread::ReceiveBroadcast(const std::string& text,
                                                     const std::string& fromIp) {
  {
    std::lock_guard g(MsgLock);
    // Texts that come after Stop, or once the queue is full, are dropped. running_ is set under
    // the same lock, so IsRunning never reports idle while a text waits.
    if (stopped_ || MsgList.size() >= kMaxQueuedAnnouncements) return;
    MsgList.emplace_back(text, fromIp);
    running_ = true;
  }
  WakeUp();
}

void TMasterReceiveBroadcastThread::Stop() {
  {
    std::lock_guard g(MsgLock);
    stopped_ = true;
    MsgList.clear();
  }
  probes_->Stop(3000);
}

bool TMasterReceiveBroadcastThread::IsRunning() {
  std::lock_guard g(MsgLock);
  return running_;
}

void TMasterReceiveBroadcastThread::Execute() {
  while (!Terminated()) {
    std::string text, from;
    {
      std::lock_guard g(MsgLock);
      if (MsgList.empty()) {
        // running_ falls to false only when the queue is found empty. An empty text means nothing
        // was taken, so the thread waits for the next WakeUp.
        running_ = false;
      } else {
        text = std::move(MsgList.front().first);
        from = std::move(MsgList.front().second);
        MsgList.pop_front();
      }
    }
    if (text.empty()) {
      WaitForWake();
      continue;
    }
    DebugLock.Debug("Rev Broadcast");
    try {
      HandleBroadcastText(text, from);
    } catch (const std::exception& e) {
      // Anyone on the LAN may send: a few lines say why, a flood says no more.
      static std::atomic<int> logged{0};
      if (logged++ < 10) LogLine("a broadcast from " + from + " was dropped: " + e.what());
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
    // The period is slept in 100 ms slices, so a stop is seen within about 100 ms. The first
    // announcement goes out after a full period.
    for (int waited = 0; waited < periodMs_ && !Terminated(); waited += 100) Sleep(100);
    if (Terminated()) return;
    if (BroadcastHooks::IsServer && BroadcastHooks::IsServer())
      socket_.SendMsg(BuildAnnouncement("SearchPc"));
  }
}
