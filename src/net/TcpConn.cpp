#include "net/TcpConn.h"

#include <mutex>
#include <set>

#include <algorithm>
#include <charconv>

#include "core/WorkerPool.h"
#include "net/NetworkView.h"
#include "platform/Platform.h"

namespace {
std::atomic<int32_t> gEdition{kConnEdition};
}

int32_t ConnEdition() {
  return gEdition.load();
}
void SetConnEditionForTests(int32_t edition) {
  gEdition = edition;
}

void TMyTcpConn::SetConnSocket(const std::string& ip, const std::string& port) {
  ip_ = ip;
  port_ = port;
}

bool TMyTcpConn::Conn() {
  int port = MySocketUtil::ToInt(port_);
  for (;;) {
    // Connect clears an earlier shutdown, so a stop of the pool this runs on
    // must be seen here, or the connection would outlive the stop.
    if (auto* pool = TWorkerPool::Current(); pool && pool->Stopping()) return false;
    if (Stopped && Stopped()) return false;
    if (!TcpSocket.Connect(ip_, port, ConnectTimeoutMs)) return false;
    if (Stopped && Stopped()) return false;  // a shutdown during the connect was cleared by it
    if (ConnTime >= MaxConnTimes) return false;
    if (MySocketUtil::RevJsonStr(TcpSocket, ReplyWaitSeconds) == "OK") break;
    // The acceptor is busy or answered something else: try again shortly.
    TcpSocket.Close();
    platform::SleepMs(100);
    ++ConnTime;
  }
  TTcpConnInfo info;
  info.ConnEdiiton = ConnEdiiton;
  info.ConnType = ConnType;
  MySocketUtil::SendData(TcpSocket, info.getMsgStr());
  std::string result = MySocketUtil::RevJsonStr(TcpSocket, ReplyWaitSeconds);
  if (result == "OK") {
    EditionReport::Match(ip_);
    return true;
  }
  if (!result.empty()) EditionReport::Mismatch(ip_, result == "NewEdition");
  return false;
}

namespace MyTcpUtil {
bool TestConnect(const std::string& ip, const std::string& port, int connectTimeoutMs,
                 int replyWaitSeconds, int maxConnTimes) {
  TTcpSocket socket;
  TMyTcpConn conn(socket);
  conn.ConnectTimeoutMs = connectTimeoutMs;
  conn.ReplyWaitSeconds = replyWaitSeconds;
  conn.MaxConnTimes = maxConnTimes;
  conn.SetConnSocket(ip, port);
  conn.SetConnType("TestConn");
  bool ok = conn.Conn();
  socket.Close();
  return ok;
}

bool getPortAvaialble(int port) {
  return platform::TcpPortAvailable(port);
}
}  // namespace MyTcpUtil

std::string AcceptOpening(TTcpSocket& socket, int waitSeconds) {
  if (!SendOpeningWelcome(socket)) return "";
  return ReadOpening(socket, waitSeconds);
}

bool SendOpeningWelcome(TTcpSocket& socket) {
  return MySocketUtil::SendJsonStr(socket, "ConnResult", "OK");
}

std::string ReadOpening(TTcpSocket& socket, int waitSeconds) {
  std::string text = MySocketUtil::RevData(socket, waitSeconds);
  if (text.empty()) return "";
  TTcpConnInfo info;
  info.SetMsgStr(text);
  // Not an opening at all (garbage, a port scan): dropped without a version report.
  if (info.ConnEdiiton <= 0 || info.ConnType.empty()) return "";
  int32_t own = ConnEdition();
  std::string result =
      info.ConnEdiiton == own ? "OK" : (info.ConnEdiiton < own ? "NewEdition" : "Error");
  MySocketUtil::SendJsonStr(socket, "EditionResult", result);
  std::string ip = socket.PeerIp();
  if (result != "OK") {
    EditionReport::Mismatch(ip, info.ConnEdiiton > own);
    return "";
  }
  EditionReport::Match(ip);
  return info.ConnType;
}

namespace EditionReport {

namespace {
// What was reported in this run, so a flood of announcements queues each
// report once, and at most kMaxReports of them.
std::mutex gReportedLock;
std::set<std::pair<std::string, bool>> gReported;
}  // namespace

void Clear() {
  {
    std::lock_guard g(gReportedLock);
    gReported.clear();
  }
  NetworkConnEditionErrorApi::ClearItem();
}

void Match(const std::string& ip) {
  {
    std::lock_guard g(gReportedLock);
    if (!gReported.erase({ip, false}) && !gReported.erase({ip, true})) return;  // nothing to undo
  }
  NetworkConnEditionErrorApi::RemoveItem(ip);
}

void Mismatch(const std::string& ip, bool remoteIsNewer) {
  {
    std::lock_guard g(gReportedLock);
    if (gReported.size() >= kMaxReports || !gReported.insert({ip, remoteIsNewer}).second) return;
  }
  NetworkErrorStatusApi::ShowNoEditionMatch(ip, remoteIsNewer);
  if (!remoteIsNewer)
    NetworkConnEditionErrorApi::AddItem(ip, MyNetPcInfoReadUtil::ReadPcNameByIp(ip));
}
}  // namespace EditionReport
