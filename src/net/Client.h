// This computer's client role towards the master: one send thread with its
// queue and one receive thread that dispatches status messages by type.
// ClientLock serialises client handshakes, so parallel probes cannot join
// this computer to two masters.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/DebugLock.h"
#include "core/Msg.h"
#include "net/SocketUtil.h"

class TClientSendMsgThread : public TDebugThread {
 public:
  explicit TClientSendMsgThread(TTcpSocket& socket);
  ~TClientSendMsgThread() override;
  static constexpr size_t kMaxQueued = 1000;
  void AddMsg(const std::string& text);

 protected:
  void Execute() override;

 private:
  TTcpSocket& TcpSocket;
  std::mutex MsgLock;
  std::deque<std::string> SendMsgList;
};

class TClientRevMsgThread : public TDebugThread {
 public:
  explicit TClientRevMsgThread(TTcpSocket& socket, int waitSeconds);
  ~TClientRevMsgThread() override;

 protected:
  void Execute() override;

 private:
  TTcpSocket& TcpSocket;
  int waitSeconds_;
  std::vector<std::unique_ptr<TMsgFactory>> MsgFactoryList;
};

class TMyClient {
 public:
  ~TMyClient();
  bool ConnectServer(std::unique_ptr<TTcpSocket>& socket);
  void AcceptServer(std::unique_ptr<TTcpSocket> socket);
  void SendMsgToPc(const std::string& pcId, std::unique_ptr<TMsgBase> msg);
  void SendMsgToAll(std::unique_ptr<TMsgBase> msg);
  void ServerLostConn();
  void ClientLostConn();
  void StopRun();
  std::string ServerPcID();

  std::atomic<bool> IsRun{true};
  std::atomic<bool> IsConnServer{false};
  std::string ServerLanIp, ServerLanPort, ServerInternetIp, ServerInternetPort;
  int ReceiveWaitSeconds = 600;

 private:
  void Queue(const std::string& text);
  std::mutex ClientLock;  // serialises handshakes only
  std::mutex sendLock_;   // guards the connection's parts and the server's addresses
  std::unique_ptr<TTcpSocket> ClientSocket;
  std::unique_ptr<TClientRevMsgThread> ClientRevMsgThread;
  std::unique_ptr<TClientSendMsgThread> ClientSendMsgThread;
  std::string serverPcId_;
  std::mutex idLock_;
};

extern std::atomic<TMyClient*> MyClient;
