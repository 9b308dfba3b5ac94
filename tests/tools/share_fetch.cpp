// Test tool: fetches from a share's owner as a requester would: a
// "ShareFile" connection, the root exchange, then either one file ("8")
// into OUT, or (--pack) every FILE packed into one archive ("34", "35"),
// unpacked below OUT, and the files the owner could not pack fetched one
// by one, so nothing asked for is missing.
// Usage: db-share-fetch IP PORT SHARE_PATH FILE_PATH OUT
//        db-share-fetch IP PORT SHARE_PATH --pack OUT FILE...
// Exit codes: 0 fetched, 1 failed, 2 busy, 3 not shared ("NotExit").
// With --pack it prints "packed N, single M".
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "net/SocketUtil.h"
#include "net/TcpConn.h"
#include "transfer/Archive.h"
#include "transfer/FileStream.h"

namespace {

bool FetchOne(TTcpSocket& s, const std::string& path, const std::string& out) {
  MySocketUtil::SendData(s, "8");
  MySocketUtil::SendData(s, path);
  TNetworkFileReceiveHandle file(out);
  file.SetTcpSocket(&s);
  return file.Update();
}

std::string Below(const std::string& root, const std::string& path) {
  return path.compare(0, root.size() + 1, root + "/") == 0 ? path.substr(root.size() + 1) : "";
}

int Pack(TTcpSocket& s, const std::string& root, const std::string& out,
         const std::vector<std::string>& files) {
  for (const auto& f : files) {
    MySocketUtil::SendData(s, "34");
    MySocketUtil::SendData(s, f);
  }
  MySocketUtil::SendData(s, "35");
  MySocketUtil::SendData(s, root + "/dv_sharedown_zip_temp.mwzip");
  TNetworkFileReceiveHandle zip("zip");
  zip.SetMemoryTarget();
  zip.SetTcpSocket(&s);
  if (!zip.Update()) return 1;
  TArchiveOptions options;
  options.Base = out;
  TArchiveResult packed = ExtractArchiveFromMemory(zip.Memory, options);
  if (!zip.Memory.empty() && !packed.Opened) return 1;
  FieldMsg::Send(s, "FileReq", std::string("37"));
  MySocketUtil::SendData(s, "36");
  std::string errors = MySocketUtil::RevData(s, 60);
  int single = 0;
  for (size_t at = 0; !errors.empty() && at != std::string::npos;) {
    size_t next = errors.find("<f>", at);
    std::string path = errors.substr(at, next == std::string::npos ? next : next - at);
    at = next == std::string::npos ? next : next + 3;
    std::string rel = Below(root, path);
    if (rel.empty()) return 1;
    std::filesystem::create_directories(std::filesystem::path(out + "/" + rel).parent_path());
    if (!FetchOne(s, path, out + "/" + rel)) return 1;
    ++single;
  }
  std::printf("packed %d, single %d\n", packed.Extracted, single);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool pack = argc >= 7 && std::string(argv[4]) == "--pack";
  if (argc != 6 && !pack) {
    std::fprintf(stderr,
                 "usage: db-share-fetch IP PORT SHARE_PATH FILE_PATH OUT\n"
                 "       db-share-fetch IP PORT SHARE_PATH --pack OUT FILE...\n");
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
  int result = pack ? Pack(s, argv[3], argv[5], std::vector<std::string>(argv + 6, argv + argc))
                    : (FetchOne(s, argv[4], argv[5]) ? 0 : 1);
  MySocketUtil::SendData(s, "-1");
  return result;
}
