/*
 * POSIX IPv4 sockets: TTcpSocket is a connected stream with its own read buffer, TTcpServer and
 * ListenTcpSocket listen, and TUdpSocket sends and receives broadcasts, alongside helpers for bare
 * descriptors. TTcpSocket keeps received bytes in buf_ from offset off_. RecvSome, WaitReadable
 * and WaitAnyReadable serve those bytes before touching the socket, Fill appends to them and
 * Consume drops them. Shutdown, called from another thread, sets failed_ and shuts the descriptor
 * down; this wakes blocked polls and reads and makes Connect and SendAll give up within one poll
 * slice. Only Release closes the descriptor.
 */
#include "Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

namespace {
// Uses the steady clock, so deadlines do not move when the wall clock is set.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Shared by the caller and the lookup thread; finished, ok and addr change only under lock.
struct TLookup {
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  bool ok = false;
  in_addr addr{};
};

// Fills addr from a dotted address, or from a name lookup that must finish by
// the deadline. getaddrinfo cannot be interrupted, so a slow lookup runs on its
// own thread and is left behind when the deadline passes.
bool ResolveAddr(const std::string& host, int port, sockaddr_in& addr, int64_t deadlineMs) {
  std::memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) == 1) return true;
  // 253 is the longest DNS name; an embedded NUL would cut short the name that c_str passes.
  if (host.empty() || host.size() > 253 || host.find('\0') != std::string::npos) return false;
  // Held by shared_ptr and captured together with a copy of host, so the thread can still write
  // its result after the caller has returned on time-out.
  auto lookup = std::make_shared<TLookup>();
  try {
    std::thread([lookup, host] {
      addrinfo hints{};
      hints.ai_family = AF_INET;
      hints.ai_socktype = SOCK_STREAM;
      addrinfo* res = nullptr;
      bool ok = ::getaddrinfo(host.c_str(), nullptr, &hints, &res) == 0 && res;
      std::lock_guard g(lookup->lock);
      // Only the first address of the answer is kept.
      if (ok) lookup->addr = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr;
      if (res) ::freeaddrinfo(res);
      lookup->ok = ok;
      lookup->finished = true;
      lookup->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {  // no thread could be started
    return false;
  }
  std::unique_lock g(lookup->lock);
  int64_t left = deadlineMs - NowMs();
  // The predicate also covers a lookup that finished before the wait began, and spurious wakeups.
  if (left <= 0 ||
      !lookup->done.wait_for(g, std::chrono::milliseconds(left), [&] { return lookup->finished; }))
    return false;
  if (!lookup->ok) return false;
  addr.sin_addr = lookup->addr;
  return true;
}
}  // namespace

TTcpSocket::~TTcpSocket() {
  Release();
}

void TTcpSocket::Release() {
  int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
  buf_.clear();
  off_ = 0;
  LineScanned = 0;
}

bool TTcpSocket::Connect(const std::string& host, int port, int timeoutMs) {
  // A reconnect drops the old descriptor along with any unread bytes.
  Release();
  // Clears an earlier Shutdown; one that arrives from here on still ends the connect.
  failed_ = false;
  int64_t deadline = NowMs() + timeoutMs;
  sockaddr_in addr;
  if (port <= 0 || port > 65535 || !ResolveAddr(host, port, addr, deadline)) return false;
  // Non-blocking, so the connect can be bounded by the deadline.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  if (rc != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return false;
  }
  if (rc != 0) {
    pollfd pfd{fd, POLLOUT, 0};
    for (;;) {
      int left = static_cast<int>(deadline - NowMs());
      if (left <= 0 || failed_) {
        ::close(fd);
        return false;
      }
      // 200 ms slices let a Shutdown from another thread end the wait early.
      int r = ::poll(&pfd, 1, std::min(left, 200));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        ::close(fd);
        return false;
      }
      if (r > 0) break;
    }
    int err = 0;
    socklen_t len = sizeof err;
    // POLLOUT only says the attempt has ended; SO_ERROR tells a refused or unreachable connect
    // from a successful one.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      ::close(fd);
      return false;
    }
  }
  int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  fd_ = fd;
  // A Shutdown that came after the last loop check found fd_ still -1 and could not shut anything
  // down, so it is carried out here.
  if (failed_) ::shutdown(fd, SHUT_RDWR);  // shut down while connecting
  return true;
}

bool TTcpSocket::SendAll(const char* data, size_t size) {
  return SendAll(std::string_view(), data, size);
}

bool TTcpSocket::SendAll(std::string_view head, const char* data, size_t size) {
  int fd = fd_.load();
  if (fd < 0 || failed_) return false;
  // head and data go out through one sendmsg, so a short header and its payload are not written
  // separately.
  iovec iov[2] = {{const_cast<char*>(head.data()), head.size()}, {const_cast<char*>(data), size}};
  // Empty parts are skipped; when both are empty nothing is sent and the call returns true.
  int first = 0;
  while (first < 2 && iov[first].iov_len == 0) ++first;
  int64_t lastProgress = NowMs();
  while (first < 2) {
    msghdr msg{};
    msg.msg_iov = &iov[first];
    msg.msg_iovlen = static_cast<size_t>(2 - first);
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE.
    ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      // Advances past the n bytes sent: with head 10 and data 100, n 15 finishes head and leaves
      // data at its 6th byte with 95 to go.
      for (auto left = static_cast<size_t>(n); first < 2 && left > 0;) {
        size_t take = std::min(left, iov[first].iov_len);
        iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + take;
        iov[first].iov_len -= take;
        left -= take;
        if (iov[first].iov_len == 0) ++first;
      }
      while (first < 2 && iov[first].iov_len == 0) ++first;
      lastProgress = NowMs();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The time-out counts from the last progress, so a slow but moving peer is not cut off; only
      // SendTimeoutMs without any byte accepted ends the send.
      int left = static_cast<int>(lastProgress + SendTimeoutMs - NowMs());
      if (left <= 0 || failed_) break;
      pollfd pfd{fd, POLLOUT, 0};
      // Each poll lasts at most 1000 ms, so failed_ is checked again at least that often.
      int r = ::poll(&pfd, 1, std::min(left, 1000));
      if (r < 0 && errno != EINTR) break;
      if (r > 0 && (pfd.revents & (POLLERR | POLLNVAL))) break;
      continue;
    }
    break;
  }
  if (first == 2) return true;
  // A partial send leaves the stream unusable, so the socket is marked failed.
  Shutdown();
  return false;
}

int TTcpSocket::WaitReadable(int timeoutMs) {
  // Buffered bytes count as readable without asking the socket.
  if (off_ < buf_.size()) return 1;
  return WaitSocket(timeoutMs);
}

int TTcpSocket::WaitSocket(int timeoutMs) {
  int fd = fd_.load();
  if (fd < 0 || failed_) return -1;
  pollfd pfd{fd, POLLIN, 0};
  for (;;) {
    int r = ::poll(&pfd, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) return 0;
    if (pfd.revents & POLLNVAL) return -1;
    return 1;  // data, or an end of stream that the next read reports
  }
}

std::vector<size_t> WaitAnyReadable(const std::vector<TTcpSocket*>& sockets, int timeoutMs) {
  std::vector<size_t> ready;
  std::vector<pollfd> fds;
  fds.reserve(sockets.size());
  for (size_t i = 0; i < sockets.size(); ++i) {
    // A socket with buffered bytes or no descriptor is reported at once, and then no poll is made.
    if (!sockets[i]->Buffered().empty() || sockets[i]->Fd() < 0) ready.push_back(i);
    fds.push_back({sockets[i]->Fd(), POLLIN, 0});
  }
  if (!ready.empty() || fds.empty()) {
    // With no sockets it still waits timeoutMs, so a caller that loops on it does not spin.
    if (fds.empty() && timeoutMs > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    return ready;
  }
  int r = ::poll(fds.data(), fds.size(), timeoutMs);
  // A poll error is reported like a time-out, as an empty list.
  if (r <= 0) return ready;
  for (size_t i = 0; i < fds.size(); ++i)
    if (fds[i].revents != 0) ready.push_back(i);
  return ready;
}

long TTcpSocket::RecvSome(char* buf, size_t size) {
  // Buffered bytes are served first, at most size of them; the socket is read only once the buffer
  // is empty.
  if (off_ < buf_.size()) {
    size_t n = std::min(size, buf_.size() - off_);
    std::memcpy(buf, buf_.data() + off_, n);
    Consume(n);
    return static_cast<long>(n);
  }
  return RecvRaw(buf, size);
}

long TTcpSocket::RecvRaw(char* buf, size_t size) {
  int fd = fd_.load();
  if (fd < 0 || failed_) return -1;
  for (;;) {
    ssize_t n = ::recv(fd, buf, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // 0 is the peer's end of stream and -1 an error.
    return static_cast<long>(n);
  }
}

void TTcpSocket::Consume(size_t n) {
  off_ = std::min(buf_.size(), off_ + n);
  // LineScanned is kept relative to the read position, so it drops by n and floors at 0.
  LineScanned = LineScanned > n ? LineScanned - n : 0;
  // An emptied buffer is reset, so it does not keep growing.
  if (off_ == buf_.size()) {
    buf_.clear();
    off_ = 0;
  }
}

long TTcpSocket::Fill(size_t maxBytes) {
  // Compact only when the consumed front is large, so each byte moves rarely.
  if (off_ > 0 && off_ >= buf_.size() / 2) {
    buf_.erase(0, off_);
    off_ = 0;
  }
  size_t old = buf_.size();
  // The buffer grows by maxBytes so recv can read straight into it, then shrinks back to what
  // arrived; on end of stream or error nothing is added.
  buf_.resize(old + maxBytes);
  long n = RecvRaw(buf_.data() + old, maxBytes);
  buf_.resize(old + static_cast<size_t>(std::max(n, 0L)));
  return n;
}

void TTcpSocket::Shutdown() {
  failed_ = true;
  int fd = fd_.load();
  // shutdown rather than close: the descriptor number stays valid for threads still using it, and
  // their blocked reads and polls return.
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

std::string TTcpSocket::PeerIp() const {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  int fd = fd_.load();
  if (fd < 0 || ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return "";
  char ip[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &addr.sin_addr, ip, sizeof ip);
  return ip;
}

TTcpServer::~TTcpServer() {
  Close();
}

bool TTcpServer::Listen(int port) {
  Close();
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    ::close(fd);
    return false;
  }
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // Reads the bound port back, so port 0 yields the port the system chose.
  port_ = ntohs(addr.sin_port);
  fd_ = fd;
  return true;
}

std::unique_ptr<TTcpSocket> TTcpServer::Accept(int timeoutMs) {
  int fd = fd_;
  if (fd < 0) return nullptr;
  pollfd pfd{fd, POLLIN, 0};
  int r = ::poll(&pfd, 1, timeoutMs);
  // A time-out, an error or an event other than POLLIN gives nullptr.
  if (r <= 0 || !(pfd.revents & POLLIN)) return nullptr;
  // No SOCK_NONBLOCK, so the accepted socket is blocking.
  int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (c < 0) return nullptr;
  int one = 1;
  ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return std::make_unique<TTcpSocket>(c);
}

void TTcpServer::Shutdown() {
  int fd = fd_;
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

void TTcpServer::Close() {
  int fd = fd_.exchange(-1);
  if (fd >= 0) ::close(fd);
}

bool TcpPortAvailable(int port) {
  // Probes by listening on all addresses and closing again at once.
  if (port <= 0 || port > 65535) return false;
  TTcpServer probe;
  bool ok = probe.Listen(port);
  probe.Close();
  return ok;
}

TUdpSocket::~TUdpSocket() {
  Close();
}

// Returns an error text, empty once the socket is bound and allowed to broadcast.
std::string TUdpSocket::BindBroadcast(int port) {
  Close();
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "Create Socket Error";
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return "Bind Socket Error";
  }
  if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
    ::close(fd);
    return "Set Socket To Send UDP Broadcast Error";
  }
  fd_ = fd;
  return "";
}

bool TUdpSocket::SendTo(const std::string& ip, int port, const std::string& data) {
  if (fd_ < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1) return false;
  // True only when the whole datagram was sent.
  return ::sendto(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&addr),
                  sizeof addr) == static_cast<ssize_t>(data.size());
}

bool TUdpSocket::RecvFrom(std::string& data, std::string& fromIp, int timeoutMs, size_t maxBytes,
                          int* fromPort) {
  if (fd_ < 0) return false;
  pollfd pfd{fd_, POLLIN, 0};
  if (::poll(&pfd, 1, timeoutMs) <= 0) return false;
  // A datagram longer than maxBytes is cut to maxBytes.
  data.resize(maxBytes);
  sockaddr_in from{};
  socklen_t len = sizeof from;
  ssize_t n = ::recvfrom(fd_, data.data(), maxBytes, 0, reinterpret_cast<sockaddr*>(&from), &len);
  if (n < 0) return false;
  data.resize(static_cast<size_t>(n));
  char ip[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
  fromIp = ip;
  if (fromPort) *fromPort = ntohs(from.sin_port);
  return true;
}

void TUdpSocket::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

int ListenTcpSocket(const std::string& host, int port, int backlog, std::string& error) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // An empty host listens on all addresses.
  if (host.empty()) {
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
  } else if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
    error = "not an IPv4 address: " + host;
    return -1;
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, backlog) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  // The caller owns the listening descriptor.
  return fd;
}

void CloseDescriptor(int fd) {
  if (fd >= 0) ::close(fd);
}

void ShutdownDescriptor(int fd) {
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
}

// address points at a sockaddr whose family picks the format; any other family gives "".
std::string SocketAddressText(const void* address) {
  if (!address) return "";
  char text[INET6_ADDRSTRLEN] = {};
  const auto* a = static_cast<const sockaddr*>(address);
  if (a->sa_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
  } else if (a->sa_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
  }
  return text;
}

long RaiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  // Raises the soft limit to the hard one; the return is the soft limit read back, or 0 when it
  // cannot be read.
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    ::getrlimit(RLIMIT_NOFILE, &limit);
  }
  return static_cast<long>(limit.rlim_cur);
}

}  // namespace platform
