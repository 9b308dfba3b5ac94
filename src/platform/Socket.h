// A small RAII layer over POSIX TCP and UDP sockets. Every wait is bounded:
// connect (name lookup included), accept, receive and send take a time-out;
// nothing blocks forever.
//
// Thread rules: one thread owns a socket and does all its reading, writing,
// connecting and its destruction. Any other thread may only call Shutdown
// (or Close, which is the same for it): that ends the owner's waits at once
// and marks the socket failed, but the descriptor stays held until the owner
// lets go of it, so its number cannot be reused under a writer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class TTcpSocket {
 public:
  explicit TTcpSocket(int fd = -1) : fd_(fd) {}
  ~TTcpSocket();
  TTcpSocket(const TTcpSocket&) = delete;
  TTcpSocket& operator=(const TTcpSocket&) = delete;

  // Connects to host (name or dotted address) and port; false after timeoutMs
  // (the name lookup counts) or on any error. Owner only.
  bool Connect(const std::string& host, int port, int timeoutMs);
  bool Connected() const { return fd_.load() >= 0 && !failed_.load(); }
  // Writes everything; false on error, or when the peer took nothing for
  // SendTimeoutMs (the socket is then failed: a peer that stops reading is lost).
  bool SendAll(const char* data, size_t size);
  bool SendAll(const std::string& data) { return SendAll(data.data(), data.size()); }
  // A head and its data, in one system call when the socket takes both.
  bool SendAll(std::string_view head, const char* data, size_t size);
  // Waits up to timeoutMs for bytes (buffered ones count): 1 readable, 0 time-out, -1 closed/error.
  int WaitReadable(int timeoutMs);
  // One read: buffered bytes first, else one recv. 0 = closed, -1 = error.
  long RecvSome(char* buf, size_t size);
  // The same on the socket alone, past the read buffer.
  int WaitSocket(int timeoutMs);
  long RecvRaw(char* buf, size_t size);

  // Bytes read past a line end, kept for the next read. The consumed front is
  // an offset, so taking a line never shifts the rest.
  std::string_view Buffered() const { return std::string_view(buf_).substr(off_); }
  void Consume(size_t n);
  // Appends one recv of at most maxBytes to the buffer: bytes read, 0 closed, -1 error.
  long Fill(size_t maxBytes);
  // Where a line search of the buffered bytes may resume (nothing before it holds CR LF).
  size_t LineScanned = 0;

  void Shutdown();  // any thread
  void Close() { Shutdown(); }
  std::string PeerIp() const;
  int Fd() const { return fd_.load(); }
  int SendTimeoutMs = 60000;

 private:
  void Release();  // owner only: gives the descriptor back
  std::atomic<int> fd_;
  std::atomic<bool> failed_{false};
  std::string buf_;
  size_t off_ = 0;
};

// Waits up to timeoutMs until any of the sockets can be read (bytes, the
// end of the stream or an error); the indexes of those that can. Owner only.
std::vector<size_t> WaitAnyReadable(const std::vector<TTcpSocket*>& sockets, int timeoutMs);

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
  // Any thread: ends the owner's Accept at once; the owner still closes.
  void Shutdown();
  void Close();

 private:
  std::atomic<int> fd_{-1};
  int port_ = 0;
};

// True when a TCP socket can be bound to that port on all local addresses.
bool TcpPortAvailable(int port);
// For a server library that takes the socket over: a listening TCP socket
// on host (a dotted IPv4 address; empty: every address) and port with a
// queue of backlog connections not yet accepted; -1 with the reason in error.
int ListenTcpSocket(const std::string& host, int port, int backlog, std::string& error);
void CloseDescriptor(int fd);
// Ends every wait on a descriptor that another thread or a library owns;
// the owner still closes it.
void ShutdownDescriptor(int fd);
// The address of a socket address (IPv4 or IPv6) as text; empty for others.
std::string SocketAddressText(const void* address);
// Raises the soft limit of open descriptors to the hard one; the limit now.
long RaiseOpenFileLimit();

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
  bool RecvFrom(std::string& data, std::string& fromIp, int timeoutMs, size_t maxBytes,
                int* fromPort = nullptr);
  void Close();

 private:
  int fd_ = -1;
};

}  // namespace platform
