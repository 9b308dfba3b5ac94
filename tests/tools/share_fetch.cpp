// Test tool: fetches one shared file from its owner as a requester would:
// a "ShareFile" connection, the root exchange, then "8" into OUT.
// Usage: db-share-fetch IP PORT SHARE_PATH FILE_PATH OUT
// Exit codes: 0 fetched, 1 failed, 2 busy, 3 not shared ("NotExit").
#include <cstdio>
#include <string>

#include "net/SocketUtil.h"
#include "net/TcpConn.h"
#include "transfer/FileStream.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: db-share-fetch IP PORT SHARE_PATH FILE_PATH OUT\n");
    return 1;
  }
  TTcpSocket s;
  TMyTcpConn conn(s);
  conn.SetConnSocket(argv[1], argv[2]);
  conn.SetConnType("ShareFile");
  if (!conn.Conn()) return 1;
  if (MySocketUtil::RevData(s, 60) != "0") return 2;
  MySocketUtil::SendData(s, argv[3]);
  MySocketUtil::SendData(s, "requester");
  std::string access = MySocketUtil::RevData(s, 60);
  if (access != "OK") return access == "NotExit" ? 3 : 1;
  MySocketUtil::SendData(s, "8");
  MySocketUtil::SendData(s, argv[4]);
  TNetworkFileReceiveHandle file(argv[5]);
  file.SetTcpSocket(&s);
  bool ok = file.Update();
  MySocketUtil::SendData(s, "-1");
  return ok ? 0 : 1;
}
