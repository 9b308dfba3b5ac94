// Local inter-process facilities: the single-instance lock, the control
// socket between a running instance and its control client, exit signals.
#pragma once

#include <memory>
#include <string>

namespace platform {

// Holds an exclusive lock on a file for its lifetime. One instance of the
// program per app-data folder: the lock file lives in that folder, so two
// test computers with separate folders each run their own instance.
class TInstanceLock {
 public:
  explicit TInstanceLock(const std::string& lockFile);
  ~TInstanceLock();
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;
  bool Acquired() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Path of the control socket for an app-data folder. Unix socket paths are
// limited to 107 bytes; a longer folder gets a socket in /tmp named by a hash
// of the folder, inside an owner-only directory. Empty when that directory is
// not safe to use (not ours, or writable by others).
std::string ControlSocketPath(const std::string& appDataFolder);

// One accepted or opened connection on a Unix stream socket. Line-based:
// every request and every answer is one line ending in "\n". One thread at a time.
class TLocalConn {
 public:
  explicit TLocalConn(int fd) : fd_(fd) {}
  ~TLocalConn();
  TLocalConn(const TLocalConn&) = delete;
  TLocalConn& operator=(const TLocalConn&) = delete;
  // False when the peer took nothing for timeoutMs.
  bool SendLine(const std::string& line, int timeoutMs = 10000);
  // Reads up to "\n" (not included). False on time-out, close or a line over maxBytes.
  bool ReadLine(std::string& line, int timeoutMs, size_t maxBytes = 1 << 20);

 private:
  int fd_;
  std::string pending_;
};

// Listening Unix socket with owner-only permissions.
class TLocalServer {
 public:
  TLocalServer() = default;
  ~TLocalServer();
  TLocalServer(const TLocalServer&) = delete;
  TLocalServer& operator=(const TLocalServer&) = delete;
  bool Listen(const std::string& path);
  // Waits at most timeoutMs; nullptr when nothing connected.
  std::unique_ptr<TLocalConn> Accept(int timeoutMs);
  void Close();

 private:
  int fd_ = -1;
  std::string path_;
};

// Connects to a control socket; nullptr when no instance listens there.
std::unique_ptr<TLocalConn> LocalConnect(const std::string& path);

// Exit signals: BlockExitSignals must run on the main thread before any other
// thread starts, so SIGTERM and SIGINT reach only WaitExitSignal.
void BlockExitSignals();
// Blocks up to timeoutMs; the signal number, or 0 on time-out.
int WaitExitSignal(int timeoutMs);

}  // namespace platform
