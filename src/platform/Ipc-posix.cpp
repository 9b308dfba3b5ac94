/*
 * Runs the local control channel and the single-instance guard. TInstanceLock holds an exclusive
 * flock on a lock file for the life of the object. TLocalServer binds a Unix stream socket at the
 * path ControlSocketPath gives. Each accepted or connected TLocalConn exchanges newline-ended
 * lines under millisecond deadlines. WaitExitSignal can only take SIGTERM or SIGINT if
 * BlockExitSignals has already blocked them in the calling thread; threads created after that call
 * inherit the mask.
 */
#include "Ipc.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>

namespace platform {

TInstanceLock::TInstanceLock(const std::string& lockFile) {
  int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  // LOCK_NB makes a second instance fail at once instead of waiting, and fd_ stays -1, so only a
  // held lock leaves fd_ >= 0.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

TInstanceLock::~TInstanceLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

std::string ControlSocketPath(const std::string& appDataFolder) {
  std::string direct = appDataFolder + "/control.sock";
  // The direct path must fit sun_path with its terminating NUL; a longer one falls back to a
  // per-user folder under /tmp, with a file named by the hash of appDataFolder.
  if (direct.size() < sizeof(sockaddr_un{}.sun_path)) return direct;
  size_t h = std::hash<std::string>{}(appDataFolder);
  std::string dir = "/tmp/dovecotebridge-" + std::to_string(::getuid());
  ::mkdir(dir.c_str(), 0700);
  // Another user may have made this folder first to catch the socket (and
  // the commands sent through it): it must be ours, a real folder, and
  // writable by nobody else.
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return "";
  char name[32];
  // The hash is written as 16 zero-padded hex digits, e.g. 0x1f gives "/000000000000001f.sock".
  std::snprintf(name, sizeof name, "/%016zx.sock", h);
  return dir + name;
}

TLocalConn::~TLocalConn() {
  if (fd_ >= 0) ::close(fd_);
}

bool TLocalConn::SendLine(const std::string& line, int timeoutMs) {
  std::string data = line + "\n";
  const char* p = data.data();
  size_t left = data.size();
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  while (left > 0) {
    // MSG_DONTWAIT keeps each send from blocking past the deadline, and MSG_NOSIGNAL turns a
    // closed peer into a failed send instead of SIGPIPE.
    ssize_t n = ::send(fd_, p, left, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      p += n;
      left -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Milliseconds since start, e.g. start 5.900 s and now 6.150 s gives 1*1000 +
    // (-750000000)/1000000 = 250.
    long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed >= timeoutMs) return false;  // a reader that stopped reading
    pollfd pfd{fd_, POLLOUT, 0};
    ::poll(&pfd, 1, static_cast<int>(timeoutMs - elapsed));
  }
  return true;
}

bool TLocalConn::ReadLine(std::string& line, int timeoutMs, size_t maxBytes) {
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    // Bytes after the newline stay in pending_, so two lines that arrive in one recv are returned
    // by two calls.
    if (auto pos = pending_.find('\n'); pos != std::string::npos) {
      line = pending_.substr(0, pos);
      pending_.erase(0, pos + 1);
      return true;
    }
    // Checked before each read, so pending_ may pass maxBytes by up to one 4096-byte buffer before
    // the call fails.
    if (pending_.size() > maxBytes) return false;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (elapsed >= timeoutMs) return false;
    pollfd pfd{fd_, POLLIN, 0};
    int r = ::poll(&pfd, 1, static_cast<int>(timeoutMs - elapsed));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the peer closed; a last line without a newline is never returned.
    if (n <= 0) return false;
    pending_.append(buf, static_cast<size_t>(n));
  }
}

TLocalServer::~TLocalServer() {
  Close();
}

bool TLocalServer::Listen(const std::string& path) {
  Close();
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ::unlink(path.c_str());  // a stale socket of an instance that died; we hold the instance lock
  // With umask 0077, bind creates the socket file readable and writable only by its owner.
  mode_t old = ::umask(0077);
  int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::umask(old);
  if (rc != 0 || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

std::unique_ptr<TLocalConn> TLocalServer::Accept(int timeoutMs) {
  if (fd_ < 0) return nullptr;
  pollfd pfd{fd_, POLLIN, 0};
  // Null on a timeout and on a poll failure alike.
  if (::poll(&pfd, 1, timeoutMs) <= 0) return nullptr;
  int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (c < 0) return nullptr;
  return std::make_unique<TLocalConn>(c);
}

void TLocalServer::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(path_.c_str());
    fd_ = -1;
  }
}

std::unique_ptr<TLocalConn> LocalConnect(const std::string& path) {
  sockaddr_un addr{};
  if (path.size() >= sizeof addr.sun_path) return nullptr;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<TLocalConn>(fd);
}

void BlockExitSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int WaitExitSignal(int timeoutMs) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  // E.g. 2500 ms gives {2, 500000000}.
  timespec ts{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
  int sig = ::sigtimedwait(&set, nullptr, &ts);
  // 0 covers a timeout and any other failure of sigtimedwait.
  return sig > 0 ? sig : 0;
}

}  // namespace platform
