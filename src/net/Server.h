// The master's server role: per client a reader and a writer, relaying each
// client's messages to one computer or to all. Every write to a client's
// socket is made by that client's writer; HandshakeLock serialises the server
// handshakes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/DebugLock.h"
#include "core/Msg.h"
#include "core/WorkerPool.h"
#include "net/SocketUtil.h"

class TSendClientMsg : public TMsgBase {
 public:
  std::string SendMsgStr, TargetPcID;
  std::string FromPcID;  // the client it came from (not on the wire)
  std::string getMsgType() override { return "SendClientMsg_SendPc"; }
  void DescribeJson(JsonProps& p) override {
    p.Add("SendMsgStr", SendMsgStr);
    p.Add("TargetPcID", TargetPcID);
  }
  void Update() override;
};

class TSendClientAllMsg : public TMsgBase {
 public:
  std::string SendMsgStr;
  std::string FromPcID;  // the client it came from (not on the wire)
  std::string getMsgType() override { return "SendClientMsg_SendAll"; }
  void DescribeJson(JsonProps& p) override { p.Add("SendMsgStr", SendMsgStr); }
  void Update() override;
};

// One connected client: its socket, a reader that dispatches what the client
// sends, and a writer that drains the client's outbox, so a relay never
// writes a socket itself and a slow client holds up nobody else.
class TServerClient {
 public:
  static constexpr size_t kMaxOutboxTexts = 4000;
  static constexpr size_t kMaxOutboxBytes = 16 << 20;
  // A relay waits at most this long for room in a full outbox whose writer
  // takes nothing; the client is then dropped.
  static constexpr std::chrono::milliseconds kStallBound{2000};
  TServerClient(std::string pcId, std::unique_ptr<TTcpSocket> socket);
  const std::string ClientPcID;
  // Queues a text for the writer; false (and the client is dropped) when the
  // outbox stays full: a client that does not read is lost.
  bool Post(const std::string& text);
  void Drop();  // ends reader and writer
  void RunReader(int waitSeconds);
  void RunWriter();
  TTcpSocket& Socket() { return *socket_; }

 private:
  std::unique_ptr<TTcpSocket> socket_;
  std::mutex lock_;
  std::condition_variable posted_, room_;
  uint64_t taken_ = 0;  // texts the writer has taken, to tell a stuck writer
  std::deque<std::string> outbox_;
  size_t outboxBytes_ = 0;
  bool dropped_ = false;
};

class TMyServer {
 public:
  static constexpr size_t kMaxClients = 250;
  ~TMyServer();
  void BeServer();
  // The server half of the client handshake; on success the role owns the socket.
  bool ConnectClient(std::unique_ptr<TTcpSocket>& socket);
  void AcceptClient(std::unique_ptr<TTcpSocket> socket);
  // The reader of that very client ended (a newer connection of the same
  // computer is left alone).
  void ClientLostConn(const std::shared_ptr<TServerClient>& client);
  void ServerLostConn();
  void StopRun(int deadlineMs = 3000);
  int ClientCount() { return clientCount_.load(); }
  // Relays: queued for each target's writer, never written here.
  void SendToPc(const std::string& pcId, const std::string& text);
  void SendToAll(const std::string& text);

  std::atomic<bool> IsRun{true};
  std::atomic<bool> IsBeServer{false};
  int ReceiveWaitSeconds = 600;
  // Handshakes talk to the peer while holding this; the wait for it is bounded.
  static constexpr int kHandshakeLockSeconds = 10;

 private:
  std::mutex HandshakeLock;
  std::mutex clientsLock_;
  std::map<std::string, std::shared_ptr<TServerClient>> clients_;
  std::atomic<int> clientCount_{0};
  TWorkerPool pool_{"TServerRevMsgThread", 2 * kMaxClients, 0};
};

extern std::atomic<TMyServer*> MyServer;
