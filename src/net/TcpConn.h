// The opening exchange every TCP conversation starts with, both sides, and
// the version reports it raises.
// Thread rules: a TMyTcpConn belongs to the thread that makes the connection.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "core/Msg.h"
#include "net/SocketUtil.h"

// The protocol generation; two computers talk only when theirs are equal.
inline constexpr int32_t kConnEdition = 31;
// The edition this program announces and expects (tests change it).
int32_t ConnEdition();
void SetConnEditionForTests(int32_t edition);

class TTcpConnInfo : public TMsgBase {
 public:
  int32_t ConnEdiiton = 0;
  std::string ConnType;
  void DescribeJson(JsonProps& p) override {
    p.Add("ConnEdiiton", ConnEdiiton);
    p.Add("ConnType", ConnType);
  }
};

class TMyTcpConn {
 public:
  explicit TMyTcpConn(TTcpSocket& socket) : TcpSocket(socket), ConnEdiiton(ConnEdition()) {}
  void SetConnSocket(const std::string& ip, const std::string& port);
  void SetConnType(const std::string& connType) { ConnType = connType; }
  // True when the opening exchange succeeded; the caller then talks its kind's protocol.
  bool Conn();

  TTcpSocket& TcpSocket;
  std::string ConnType;
  int32_t ConnEdiiton;
  int ConnTime = 0;
  int ConnectTimeoutMs = 15000;  // the connect watchdog
  int ReplyWaitSeconds = 60;
  int MaxConnTimes = 10;  // busy answers before giving up
  // Asked before every attempt: a connection set-up that was shut down for
  // the exit must not connect anew (connecting clears the shutdown).
  std::function<bool()> Stopped;

 private:
  std::string ip_, port_;
};

namespace MyTcpUtil {
bool TestConnect(const std::string& ip, const std::string& port, int connectTimeoutMs = 15000,
                 int replyWaitSeconds = 60, int maxConnTimes = 10);
bool getPortAvaialble(int port);
}  // namespace MyTcpUtil

// The acceptor side: "ConnResult"/"OK", the opening message within
// waitSeconds, "EditionResult". The announced kind when the editions match;
// empty otherwise (the caller closes the socket).
std::string AcceptOpening(TTcpSocket& socket, int waitSeconds = 10);
// Its two halves, for a listener that waits for many openings on one thread:
// "ConnResult"/"OK", then the rest once the opening can be read.
bool SendOpeningWelcome(TTcpSocket& socket);
std::string ReadOpening(TTcpSocket& socket, int waitSeconds);

// Version reports to the view state (shown by the network status display).
namespace EditionReport {
// Each address and kind is reported once per run, and at most this many in all.
inline constexpr size_t kMaxReports = 64;
void Clear();  // a new network run: the list of old versions starts empty
void Match(const std::string& ip);
void Mismatch(const std::string& ip, bool remoteIsNewer);
}  // namespace EditionReport
