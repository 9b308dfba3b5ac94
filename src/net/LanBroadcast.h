// LAN broadcast: announcements on UDP port 7542 (UTF-16LE envelopes with the
// edition number as MsgType), the received-message worker that registers the
// senders, and the "SearchPc" thread of a master.
//
// Thread rules: datagrams arrive on the socket's receive thread, which only
// queues; all handling runs on the one worker, in arrival order.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/DebugLock.h"
#include "core/Msg.h"
#include "core/WorkerPool.h"
#include "platform/Socket.h"
#include "platform/System.h"

inline constexpr int kBroadcastPort = 7542;

// "StartLan" announcements sent so far in this process (status, tests).
inline std::atomic<int> LanAnnouncementsSent{0};

class TLanBroadcastMsg : public TMsgBase {
 public:
  std::string PcID, PcName, LanIp, LanPort, CloudIDNumMD5, BroadcastType;
  void DescribeJson(JsonProps& p) override {
    p.Add("PcID", PcID);
    p.Add("PcName", PcName);
    p.Add("LanIp", LanIp);
    p.Add("LanPort", LanPort);
    p.Add("CloudIDNumMD5", CloudIDNumMD5);
    p.Add("BroadcastType", BroadcastType);
  }
};

// One directed broadcast address per interface (address OR NOT mask),
// duplicates once; an interface whose address or mask is not four numbers is skipped.
std::vector<std::string> BroadcastAddresses(const std::vector<platform::TIpv4Interface>& list);

// What the handling needs of the election and the run loop (filled by them).
namespace BroadcastHooks {
inline std::function<void(const std::string& pcId, const std::string& ip, const std::string& port)>
    LanPing;
inline std::function<bool()> IsServer;
inline std::function<int()> ClientCount;
inline std::function<void(const std::string& ip, const std::string& port)> ShowUnreachable;
// Runs a probe of an announced listener off the broadcast worker (unset: in place).
inline std::function<void(std::function<void()>)> RunProbe;
}  // namespace BroadcastHooks

// The own security fingerprint (settings); replaceable for tests.
std::string OwnCloudFingerprint();

// Bounds on what a flood of announcements can do: queued datagrams, and new
// computers per sending address and in all, per minute (known computers
// always pass).
inline constexpr size_t kMaxQueuedAnnouncements = 1000;
inline constexpr int kNewPcsPerSourcePerMinute = 8;
inline constexpr int kNewPcsPerMinute = 64;
void ResetAnnouncementRates();  // tests

// Handles one received announcement (the worker calls it); sourceIp is the
// datagram's sender, when known.
void HandleBroadcastText(const std::string& text, const std::string& sourceIp = "");
// True when ip lies in the subnet of one of this computer's interfaces: the
// only addresses an announcement may make this computer connect to.
bool IsOnOwnSubnet(const std::string& ip, const std::vector<platform::TIpv4Interface>& list);
// The envelope of an announcement of this computer.
std::string BuildAnnouncement(const std::string& broadcastType);

class TBroadcastSocket;

class TBroadcastReceiveThread : public TDebugThread {
 public:
  explicit TBroadcastReceiveThread(TBroadcastSocket& owner);
  ~TBroadcastReceiveThread() override;

 protected:
  void Execute() override;

 private:
  TBroadcastSocket& owner_;
};

// The UDP socket of one LAN run.
class TBroadcastSocket {
 public:
  explicit TBroadcastSocket(int port = kBroadcastPort);
  ~TBroadcastSocket();
  // Empty on success, else the failing step's text.
  using TOnReceive = std::function<void(const std::string& text, const std::string& fromIp)>;
  std::string Bind(TOnReceive onReceive);
  void SendMsg(const std::string& text);
  void Close();
  const std::string& BindResult() const { return bindResult_; }

 private:
  friend class TBroadcastReceiveThread;
  int port_;
  std::string bindResult_ = "Create Socket Error";
  platform::TUdpSocket socket_;
  TOnReceive onReceive_;
  std::unique_ptr<TBroadcastReceiveThread> thread_;
};

// The received-message queue and its worker; lives for the whole run of the program.
class TMasterReceiveBroadcastThread : public TDebugThread {
 public:
  TMasterReceiveBroadcastThread();
  ~TMasterReceiveBroadcastThread() override;
  // Queues one datagram; dropped when the queue is full.
  void ReceiveBroadcast(const std::string& text, const std::string& fromIp = "");
  void Stop();  // drops what is still queued
  bool IsRunning();

 protected:
  void Execute() override;

 private:
  std::mutex MsgLock;
  std::deque<std::pair<std::string, std::string>> MsgList;  // text, sender
  std::unique_ptr<TWorkerPool> probes_;                     // SearchPc probes, off this thread
  bool running_ = false;
  bool stopped_ = false;
};

extern std::atomic<TMasterReceiveBroadcastThread*> MyBroadcastReceiver;

// Every 20 s, a master announces "SearchPc".
class TLanSearchPcThread : public TDebugThread {
 public:
  explicit TLanSearchPcThread(TBroadcastSocket& socket, int periodMs = 20000);
  ~TLanSearchPcThread() override;

 protected:
  void Execute() override;

 private:
  TBroadcastSocket& socket_;
  int periodMs_;
};
