/*
 * Converts folder trees to and from a tagged text listing and runs the exchanges that carry it.
 * Files are joined by "<f>" with three "<fi>" fields; folders at level n are joined by "<fo n>"
 * and have four "<foi n>" parts: name, read flag, file list, and the subfolder list at level n+1;
 * "<t>" separates the top folder list from the top files. The requester handles send a code and a
 * path and parse the answer, ListingServer answers them, and RunSearch and TSearch pass result
 * batches, each acknowledged with a stop flag. WaitNextExchange idles a kept connection between
 * exchanges.
 */
#include "transfer/Listing.h"

#include <chrono>
#include <future>
#include <string_view>
#include <vector>

#include "core/Msg.h"
#include "core/TimeUtil.h"
#include "platform/Platform.h"
#include "transfer/FileStream.h"

namespace ListingText {

namespace {
// The level number keeps separators apart across nesting: splitting on "<fo1>" never cuts inside a
// child's "<fo2>" or "<fo12>", because the closing ">" must follow the digits. For example, folder
// A holding an unread B gives "A<foi1>-1<foi1><Empty><foi1>B<foi2>0<foi2><Empty><foi2><Empty>".
std::string FolderSep(int level) {
  return "<fo" + std::to_string(level) + ">";
}
std::string PartSep(int level) {
  return "<foi" + std::to_string(level) + ">";
}

// The parts of text between separators, as views into text: a listing of
// millions of entries nested many levels deep is read without copying its
// nested parts at every level.
std::vector<std::string_view> SplitViews(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  size_t pos = 0;
  // A trailing separator yields a final empty part, and text without any separator yields itself
  // as the only part; "a<f>b" gives "a" and "b".
  for (;;) {
    size_t next = text.find(separator, pos);
    if (next == std::string_view::npos) {
      parts.push_back(text.substr(pos));
      return parts;
    }
    parts.push_back(text.substr(pos, next - pos));
    pos = next + separator.size();
  }
}

void ParseFiles(std::string_view text, TScanFileHash& files) {
  // "<Empty>" is what FileList writes for an empty dictionary.
  if (text == "<Empty>" || text.empty()) return;
  for (std::string_view entry : SplitViews(text, "<f>")) {
    auto parts = SplitViews(entry, "<fi>");
    // An entry without exactly three fields is skipped; a repeated name overwrites the earlier
    // entry.
    if (parts.size() != 3) continue;
    std::string name(parts[0]);
    files[name] = {name, MySocketUtil::ToInt64(std::string(parts[1])),
                   MyRegionUtil::ReadLocalTime(std::string(parts[2]))};
  }
}

void ParseFolders(std::string_view text, int level, TScanFolderHash& folders) {
  if (text == "<Empty>" || text.empty()) return;
  if (level > kMaxDepth) return;  // a peer's nesting must not exhaust the stack
  std::string folderSep = FolderSep(level), partSep = PartSep(level);
  for (std::string_view entry : SplitViews(text, folderSep)) {
    auto parts = SplitViews(entry, partSep);
    if (parts.size() != 4) continue;
    auto folder = std::make_unique<TScanFolderInfo>();
    folder->FolderName = std::string(parts[0]);
    // A folder at kMaxDepth is kept but marked unread, so its parts are not parsed; together with
    // the check above, recursion stops there.
    folder->IsReaded = MySocketUtil::ToBool(std::string(parts[1])) && level < kMaxDepth;
    if (folder->IsReaded) {
      ParseFiles(parts[2], folder->ScanFileHash);
      ParseFolders(parts[3], level + 1, folder->ScanFolderHash);
    }
    // The name is copied out before the move empties folder.
    std::string name = folder->FolderName;
    folders[name] = std::move(folder);
  }
}
}  // namespace

std::string FileList(const TScanFileHash& files) {
  if (files.empty()) return "<Empty>";
  std::string out;
  for (const auto& [name, f] : files) {
    if (!out.empty()) out += "<f>";
    out += f.FileName + "<fi>" + std::to_string(f.FileSize) + "<fi>" +
           MyRegionUtil::ReadRemoteTimeStr(f.FileTime);
  }
  return out;
}

std::string FolderList(const TScanFolderHash& folders, int level) {
  if (folders.empty()) return "<Empty>";
  std::string out, sep = FolderSep(level), part = PartSep(level);
  for (const auto& [name, f] : folders) {
    if (!out.empty()) out += sep;
    // The read flag is written as "-1" or "0", the form ParseFolders reads back through ToBool.
    out += f->FolderName + part + (f->IsReaded ? "-1" : "0") + part + FileList(f->ScanFileHash) +
           part + FolderList(f->ScanFolderHash, level + 1);
  }
  return out;
}

std::string Build(const TScanFileHash& files, const TScanFolderHash& folders) {
  return FolderList(folders, 1) + "<t>" + FileList(files);
}

void Parse(const std::string& text, TScanFileHash& files, TScanFolderHash& folders) {
  auto parts = SplitViews(text, "<t>");
  // Text without exactly one "<t>" leaves both dictionaries untouched.
  if (parts.size() != 2) return;
  ParseFolders(parts[0], 1, folders);
  ParseFiles(parts[1], files);
}

}  // namespace ListingText

bool TNetworkFolderFindHandle::Update() {
  FieldMsg::Send(*TcpSocket, "FileReq", std::string(Code()));
  FieldMsg::Send(*TcpSocket, "FolderPath", FolderPath);
  std::string text = FieldMsg::Rev(*TcpSocket);
  // An empty answer counts as no answer; the connection is closed so it is not kept or reused.
  if (text.empty()) {
    TcpSocket->Close();
    return false;
  }
  ListingText::Parse(text, *ScanFileHash, *ScanFolderHash);
  return true;
}

void TNetworkFileFindHandle::Update() {
  FieldMsg::Send(*TcpSocket, "FileReq", std::string(FileReq::kFileQuery));
  FieldMsg::Send(*TcpSocket, "FilePath", FilePath);
  // ServeFileQuery stops after a false IsExist, so size and time are read only when the file
  // exists.
  IsExist = MySocketUtil::ToBool(FieldMsg::Rev(*TcpSocket));
  if (!IsExist) return;
  FileSize = MySocketUtil::ToInt64(FieldMsg::Rev(*TcpSocket));
  FileTime = MyRegionUtil::ReadLocalTime(FieldMsg::Rev(*TcpSocket));
}

namespace ListingServer {

void ServeFolderList(TTcpSocket& s, const std::string& folderPath, bool deep, bool skipLinks) {
  TScanFileHash files;
  TScanFolderHash folders;
  // Read on a helper thread while this one keeps the peer's wait alive.
  auto reading = std::async(std::launch::async, [&] {
    int deepCount = 0;
    TLocalFolderFindDeepHandle reader;
    reader.FolderPath = folderPath;
    reader.ScanFileHash = &files;
    reader.ScanFolderHash = &folders;
    reader.DeepCount = &deepCount;
    reader.SkipLinks = skipLinks;
    if (deep) {
      reader.UpdateDeep();
    } else {
      reader.Update();
    }
  });
  THeatBeatHelper beat(s);
  // Every 100 ms of reading gives the heartbeat helper a chance to send, so the requester's wait
  // does not time out on a large tree.
  while (reading.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
    beat.CheckSend();
  FieldMsg::Send(s, "ReadResultStr", ListingText::Build(files, folders));
}

void ServeFileQuery(TTcpSocket& s, const std::string& filePath) {
  int64_t size = 0;
  TDateTime time;
  bool exists = ReadLocalFileInfo(filePath, size, time);
  FieldMsg::SendBool(s, "IsExist", exists);
  if (!exists) return;
  FieldMsg::Send(s, "FileSize", size);
  FieldMsg::Send(s, "FileTime", MyRegionUtil::ReadRemoteTimeStr(time));
}

namespace {
class TSearch {
 public:
  TSearch(TTcpSocket& s, std::string mask, bool skipLinks)
      : s_(s), mask_(std::move(mask)), skipLinks_(skipLinks) {}
  // False when the searcher asked to stop.
  bool Search(const std::string& folder, const std::string& shownFolder) {
    TScanFileHash files;
    TScanFolderHash folders;
    TLocalFolderFindHandle reader;
    reader.FolderPath = folder;
    reader.ScanFileHash = &files;
    reader.ScanFolderHash = &folders;
    reader.SkipLinks = skipLinks_;
    reader.Update();
    for (auto& [name, f] : files) {
      if (!Check()) return false;
      if (FileFilterUtil::MatchMask(mask_, name)) {
        std::string full = JoinPath(shownFolder, name);
        // Keys are the shown full paths, so equal names in different folders do not collide.
        files_[full] = {full, f.FileSize, f.FileTime};
      }
    }
    for (auto& [name, f] : folders) {
      if (!Check()) return false;
      std::string full = JoinPath(shownFolder, name);
      if (FileFilterUtil::MatchMask(mask_, name)) {
        auto found = std::make_unique<TScanFolderInfo>();
        found->FolderName = full;
        folders_[full] = std::move(found);
      }
      // Every subfolder is searched, matching or not; the disk path is built from folder and the
      // reported path from shownFolder.
      if (!Search(JoinPath(folder, name), full)) return false;
    }
    return true;
  }
  void Flush() {
    MySocketUtil::SendData(s_, ListingText::Build(files_, folders_));
    files_.clear();
    folders_.clear();
  }

 private:
  bool Check() {
    // Only every 100th check does anything: a 1 ms pause, then at most once a second a flush of
    // the batch and a wait for the searcher's answer. A stop answer or an empty one ends the
    // search.
    if (++count_ % 100 != 0) return true;
    platform::SleepMs(1);
    if (std::chrono::steady_clock::now() - last_ < std::chrono::seconds(1)) return true;
    last_ = std::chrono::steady_clock::now();
    Flush();
    std::string answer = MySocketUtil::RevData(s_);
    return !(answer.empty() || MySocketUtil::ToBool(answer));
  }
  TTcpSocket& s_;
  std::string mask_;
  bool skipLinks_;
  TScanFileHash files_;
  TScanFolderHash folders_;
  int count_ = 0;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};
}  // namespace

void ServeSearch(TTcpSocket& s, const std::string& folderPath, const std::string& mask,
                 bool skipLinks) {
  TSearch search(s, mask, skipLinks);
  // When the searcher stopped, neither a final batch nor the end code is sent.
  if (search.Search(folderPath, folderPath)) {
    search.Flush();
    // The searcher answers every result line, the last one too: read that
    // answer here, or it would stay on the connection and be taken for the
    // next request (its "0" is the file query code).
    MySocketUtil::RevData(s);
    MySocketUtil::SendData(s, std::string(FileReq::kEnd));
  }
}

}  // namespace ListingServer

bool RunSearch(TTcpSocket& s, const std::string& folderPath, const std::string& mask,
               const std::function<bool(TScanFileHash&, TScanFolderHash&)>& onResults) {
  MySocketUtil::SendData(s, std::string(FileReq::kSearch));
  MySocketUtil::SendData(s, folderPath);
  MySocketUtil::SendData(s, mask);
  for (;;) {
    // Each line is one batch from TSearch::Flush; an empty line means the connection failed.
    std::string line = MySocketUtil::RevData(s);
    if (line == FileReq::kEnd) return true;
    if (line.empty()) {
      s.Close();
      return false;
    }
    TScanFileHash files;
    TScanFolderHash folders;
    ListingText::Parse(line, files, folders);
    bool stop = onResults(files, folders);
    // This is the answer TSearch::Check and ServeSearch read after every batch.
    MySocketUtil::SendData(s, std::string(stop ? "-1" : "0"));
    if (stop) return true;
  }
}

bool WaitNextExchange(TTcpSocket& s, int idleSeconds, const std::function<bool()>& running,
                      const std::function<void()>& answerReuse) {
  // idle counts reads that bring neither a heartbeat nor a reuse request, and a heartbeat resets
  // it; with idleSeconds 3, the fourth such read in a row ends the wait.
  int idle = 0;
  while (s.Connected() && running()) {
    std::string line = MySocketUtil::RevData(s, 1);
    if (line == FileReq::kHeartBeat) {
      idle = 0;
    } else if (line == FileReq::kReuse) {
      answerReuse();
      return true;
    } else if (line == FileReq::kEnd || ++idle > idleSeconds) {
      return false;
    }
  }
  return false;
}
