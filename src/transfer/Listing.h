// The file query, folder listings (one level or deep) in their text form,
// and the streamed search. The request codes are in transfer/Wire.h.
// Thread rules: each handle is used by the thread that owns its connection.
#pragma once

#include <functional>
#include <string>

#include "net/SocketUtil.h"
#include "transfer/Scan.h"
#include "transfer/Wire.h"

// Between the root exchanges of a kept connection: "<33>" keeps it, "37" is
// answered (answerReuse) and starts the next exchange (true); "-1", a closed
// connection, running() turning false, or idleSeconds without a heartbeat
// end it (false).
bool WaitNextExchange(TTcpSocket& s, int idleSeconds, const std::function<bool()>& running,
                      const std::function<void()>& answerReuse);

namespace ListingText {
// Folders nested deeper than this in a received listing are left unread.
inline constexpr int kMaxDepth = 128;
std::string FileList(const TScanFileHash& files);
std::string FolderList(const TScanFolderHash& folders, int level);
// The folder list at level 1, "<t>", the file list.
std::string Build(const TScanFileHash& files, const TScanFolderHash& folders);
// Reads a listing into the dictionaries; malformed parts are skipped.
void Parse(const std::string& text, TScanFileHash& files, TScanFolderHash& folders);
}  // namespace ListingText

// Requesters.
class TNetworkFolderFindHandle {
 public:
  virtual ~TNetworkFolderFindHandle() = default;
  std::string FolderPath;
  TTcpSocket* TcpSocket = nullptr;
  TScanFileHash* ScanFileHash = nullptr;
  TScanFolderHash* ScanFolderHash = nullptr;
  bool Update();  // false when no answer came (the connection is closed)

 protected:
  virtual const char* Code() const { return FileReq::kFolderList; }
};

class TNetworkFolderFindDeepHandle : public TNetworkFolderFindHandle {
 protected:
  const char* Code() const override { return FileReq::kDeepList; }
};

class TNetworkFileFindHandle {
 public:
  std::string FilePath;
  TTcpSocket* TcpSocket = nullptr;
  bool IsExist = false;
  int64_t FileSize = 0;
  TDateTime FileTime;
  void Update();
};

// Servers: called after the request code was read.
namespace ListingServer {
// "1" and "31": reads "FolderPath" (field), answers "ReadResultStr".
// skipLinks leaves symbolic links out of listings and searches.
void ServeFolderList(TTcpSocket& s, const std::string& folderPath, bool deep,
                     bool skipLinks = false);
// "0": answers "IsExist", then "FileSize" and "FileTime".
void ServeFileQuery(TTcpSocket& s, const std::string& filePath);
// "21": streams the results of a search below folderPath.
void ServeSearch(TTcpSocket& s, const std::string& folderPath, const std::string& mask,
                 bool skipLinks = false);
}  // namespace ListingServer

// The searcher: calls onResults for every batch; returning true stops the search.
bool RunSearch(TTcpSocket& s, const std::string& folderPath, const std::string& mask,
               const std::function<bool(TScanFileHash&, TScanFolderHash&)>& onResults);
