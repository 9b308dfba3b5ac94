// A small RAII layer over POSIX TCP and UDP sockets. Every wait is bounded:
// connect, accept and receive take a time-out; nothing blocks forever.
//
// Thread rules: one thread uses a socket at a time, except Shutdown, which
// any thread may call to make the user's current wait end at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class TTcpSocket {
 public:
  explicit TTcpSocket(int fd = -1) : fd_(fd) {}
  ~TTcpSocket();
  TTcpSocket(const TTcpSocket&) = delete;
  TTcpSocket& operator=(const TTcpSocket&) = delete;

  // Connects to host (name or dotted address) and port; false after timeoutMs
  // or on any error.
  bool Connect(const std::string& host, int port, int timeoutMs);
  bool Connected() const { return fd_ >= 0 && !closed_; }
  // Writes everything; false on error.
  bool SendAll(const char* data, size_t size);
  bool SendAll(const std::string& data) { return SendAll(data.data(), data.size()); }
  // Waits up to timeoutMs for bytes (buffered ones count): 1 readable, 0 time-out, -1 closed/error.
  int WaitReadable(int timeoutMs);
  // One read: buffered bytes first, else one recv. 0 = closed, -1 = error.
  long RecvSome(char* buf, size_t size);
  // The same on the socket alone, past ReadBuffer (for code that fills ReadBuffer).
  int WaitSocket(int timeoutMs);
  long RecvRaw(char* buf, size_t size);
  // Bytes read past a line end are kept here for the next read.
  std::string ReadBuffer;
  void Shutdown();  // ends waits in progress; any thread
  void Close();
  std::string PeerIp() const;
  int Fd() const { return fd_; }

 private:
  int fd_;
  bool closed_ = false;
};

class TTcpServer {
 public:
  TTcpServer() = default;
  ~TTcpServer();
  TTcpServer(const TTcpServer&) = delete;
  TTcpServer& operator=(const TTcpServer&) = delete;
  // Listens on 0.0.0.0:port; port 0 picks a free one (see Port()).
  bool Listen(int port);
  int Port() const { return port_; }
  // Waits up to timeoutMs; nullptr when nothing arrived or the server is closed.
  std::unique_ptr<TTcpSocket> Accept(int timeoutMs);
  void Close();

 private:
  int fd_ = -1;
  int port_ = 0;
};

// True when a TCP socket can be bound to that port on all local addresses.
bool TcpPortAvailable(int port);

class TUdpSocket {
 public:
  TUdpSocket() = default;
  ~TUdpSocket();
  TUdpSocket(const TUdpSocket&) = delete;
  TUdpSocket& operator=(const TUdpSocket&) = delete;
  // Binds 0.0.0.0:port with the broadcast option. Empty on success, else the
  // failing step: "Create Socket Error", "Bind Socket Error",
  // "Set Socket To Send UDP Broadcast Error".
  std::string BindBroadcast(int port);
  bool SendTo(const std::string& ip, int port, const std::string& data);
  // One datagram of at most maxBytes; false on time-out or error.
  bool RecvFrom(std::string& data, std::string& fromIp, int timeoutMs, size_t maxBytes);
  void Close();

 private:
  int fd_ = -1;
};

}  // namespace platform
