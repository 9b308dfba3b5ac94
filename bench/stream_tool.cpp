// Benchmark helper: files through the real stream protocol.
//   db-stream-tool recv PORT OUTFILE [COUNT]
//       waits for COUNT senders (default 1) and receives them at once, into
//       OUTFILE, or OUTFILE.1 ... OUTFILE.COUNT when COUNT > 1; prints the
//       process's CPU seconds and its peak memory in MB
//   db-stream-tool send HOST PORT FILE
//       streams FILE, prints seconds, MB/s and the process's CPU seconds
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "transfer/FileStream.h"

namespace {
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long PeakMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  return -1;
}
}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "recv" && (argc == 4 || argc == 5)) {
    int count = argc == 5 ? std::stoi(argv[4]) : 1;
    platform::TTcpServer server;
    if (!server.Listen(std::stoi(argv[2]))) return 1;
    std::vector<std::unique_ptr<TTcpSocket>> sockets;
    for (int i = 0; i < count; ++i) {
      sockets.push_back(server.Accept(600000));
      if (!sockets.back()) return 1;
    }
    std::vector<std::thread> threads;
    std::vector<char> ok(static_cast<size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
      threads.emplace_back([&, i] {
        std::string out = count == 1 ? argv[3] : std::string(argv[3]) + "." + std::to_string(i + 1);
        TNetworkFileReceiveHandle receiver(out);
        receiver.SetTcpSocket(sockets[static_cast<size_t>(i)].get());
        ok[static_cast<size_t>(i)] = receiver.Update();
      });
    }
    for (auto& t : threads) t.join();
    std::printf("%.3f %ld\n", CpuSeconds(), PeakMb());
    for (char k : ok)
      if (!k) return 1;
    return 0;
  }
  if (mode == "send" && argc == 5) {
    TTcpSocket socket;
    for (int i = 0; i < 50 && !socket.Connect(argv[2], std::stoi(argv[3]), 2000); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!socket.Connected()) return 1;
    TNetworkFileSendHandle sender(argv[4]);
    sender.SetTcpSocket(&socket);
    auto start = std::chrono::steady_clock::now();
    bool ok = sender.Update();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f %.1f %.3f\n", secs, sender.FileSize / secs / 1e6, CpuSeconds());
    return ok ? 0 : 1;
  }
  std::fprintf(stderr, "usage: db-stream-tool recv PORT OUTFILE [COUNT] | send HOST PORT FILE\n");
  return 2;
}
