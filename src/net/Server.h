// The master's server role: one receive thread per client, relaying each
// client's messages to one computer or to all. ClientListLock serialises the
// server handshakes, client removal and every relay write, so writes to one
// client socket never interleave.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/DebugLock.h"
#include "core/Msg.h"
#include "net/SocketUtil.h"

class TSendClientMsg : public TMsgBase {
 public:
  std::string SendMsgStr, TargetPcID;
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
  std::string getMsgType() override { return "SendClientMsg_SendAll"; }
  void DescribeJson(JsonProps& p) override { p.Add("SendMsgStr", SendMsgStr); }
  void Update() override;
};

class TServerRevMsgThread : public TDebugThread {
 public:
  TServerRevMsgThread(std::string clientPcId, std::unique_ptr<TTcpSocket> socket);
  ~TServerRevMsgThread() override;
  const std::string ClientPcID;
  std::unique_ptr<TTcpSocket> TcpSocket;

 protected:
  void Execute() override;
};

class TMyServer {
 public:
  ~TMyServer();
  void BeServer();
  // The server half of the client handshake; on success the role owns the socket.
  bool ConnectClient(std::unique_ptr<TTcpSocket>& socket);
  void AcceptClient(std::unique_ptr<TTcpSocket> socket);
  void ClientLostConn(const std::string& pcId);
  void ServerLostConn();
  void StopRun();
  int ClientCount();
  // Relay writes (the receive threads call them).
  void SendToPc(const std::string& pcId, const std::string& text);
  void SendToAll(const std::string& text);

  std::atomic<bool> IsRun{true};
  std::atomic<bool> IsBeServer{false};
  int ReceiveWaitSeconds = 600;

 private:
  void ReapFinished();
  std::recursive_timed_mutex ClientListLock;
  std::map<std::string, std::unique_ptr<TServerRevMsgThread>> ServerRevMsgThreadHash;
  std::vector<std::unique_ptr<TServerRevMsgThread>> finished_;
  int clientCount_ = 0;
};

extern std::atomic<TMyServer*> MyServer;
