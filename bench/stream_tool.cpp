// Benchmark helper: one file through the real stream protocol.
//   db-stream-tool recv PORT OUTFILE     waits for one sender, writes OUTFILE
//   db-stream-tool send HOST PORT FILE   streams FILE, prints seconds and MB/s
#include <chrono>
#include <cstdio>
#include <string>

#include "transfer/FileStream.h"

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "recv" && argc == 4) {
    platform::TTcpServer server;
    if (!server.Listen(std::stoi(argv[2]))) return 1;
    std::printf("listening\n");
    std::fflush(stdout);
    auto socket = server.Accept(600000);
    if (!socket) return 1;
    TNetworkFileReceiveHandle receiver(argv[3]);
    receiver.SetTcpSocket(socket.get());
    return receiver.Update() ? 0 : 1;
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
    std::printf("%.3f %.1f\n", secs, sender.FileSize / secs / 1e6);
    return ok ? 0 : 1;
  }
  std::fprintf(stderr, "usage: db-stream-tool recv PORT OUTFILE | send HOST PORT FILE\n");
  return 2;
}
