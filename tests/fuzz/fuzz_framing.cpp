// Fuzz target: the framing of every text on a connection, short lines and
// the long form between its start and stop marks, then fields and JSON
// envelopes read from it: every read ends (the peer's bytes run out) and
// nothing is read past what arrived.
#include <sys/socket.h>
#include <unistd.h>

#include "net/SocketUtil.h"
#include "transfer/FileStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  // Small inputs fit the pair's buffer: written whole, then the end.
  size_t n = std::min<size_t>(size, 100000);
  ssize_t written = n ? ::write(fds[1], data, n) : 0;
  ::close(fds[1]);
  if (written < 0) {
    ::close(fds[0]);
    return 0;
  }
  TTcpSocket s(fds[0]);
  // The three readers take turns until the bytes run out.
  for (int turn = 0; turn < 10000 && s.Connected(); ++turn) {
    std::string got;
    switch (turn % 3) {
      case 0:
        got = MySocketUtil::RevData(s, 1);
        break;
      case 1:
        got = FieldMsg::Rev(s, 1);
        break;
      default:
        got = MySocketUtil::RevJsonStr(s, 1);
        break;
    }
    // Bytes that are not UTF-8 become U+FFFD: at most three for one.
    if (got.size() > 3 * n) __builtin_trap();
    if (got.empty() && !s.Connected()) break;
    char probe;
    if (got.empty() && ::recv(fds[0], &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0) break;
  }
  return 0;  // the socket closes its descriptor
}
