/*
 * Runs folder listings and name searches as queue jobs and collects their rows in numbered
 * sessions that callers poll. Each user call opens a session, then queues a job carrying the
 * session id. If the queue refuses the job, the session is finished at once with "Cannot Connect
 * to Owner". A runner lists locally, or over a connection from OpenShareRoot, and pushes rows
 * through Add. It ends the session with Finish and passes the connection to KeepShareRoot. Callers
 * read with an offset through ShareResultSessions::Read and free the session with Close. All
 * session state sits behind gLock.
 */
#include "sharedown/ShareExplorer.h"

#include <map>
#include <mutex>

#include "sharedown/ShareDownControl.h"
#include "sharedown/ShareDownJobs.h"
#include "transfer/Listing.h"
#include "transfer/PathMapper.h"
#include "transfer/Scan.h"

namespace {
// Rows stop growing at kMaxResults; Done and Status are set only by Finish.
struct TSession {
  std::vector<TExplorerResultParams> Results;
  bool Done = false;
  std::string Status;
};
std::mutex gLock;
int gNextId = 0;
std::map<int, TSession>& Sessions() {
  static std::map<int, TSession> m;
  return m;
}

// Ids only rise, so erasing begin() evicts the oldest session. With 16 sessions held, the 17th
// Open drops the one with the smallest id.
int Open() {
  std::lock_guard g(gLock);
  while (Sessions().size() >= ShareResultSessions::kMaxSessions)
    Sessions().erase(Sessions().begin());
  int id = ++gNextId;
  Sessions()[id];
  return id;
}
// False when nobody reads the session any more.
bool Add(int id, TExplorerResultParams r) {
  std::lock_guard g(gLock);
  auto it = Sessions().find(id);
  if (it == Sessions().end()) return false;
  if (it->second.Results.size() < ShareResultSessions::kMaxResults)
    it->second.Results.push_back(std::move(r));
  return true;
}
// An earlier non-empty status is kept. If Connect finished with "Owner Busy", a later empty status
// does not clear it.
void Finish(int id, const std::string& status) {
  std::lock_guard g(gLock);
  auto it = Sessions().find(id);
  if (it == Sessions().end()) return;
  it->second.Done = true;
  if (it->second.Status.empty()) it->second.Status = status;
}

// Uses a backslash only when the folder has one and no slash. "C:\Share" with "a.txt" gives
// "C:\Share\a.txt", and "/pub/" gives "/pub/a.txt".
std::string Join(const std::string& folder, const std::string& name) {
  // Search results come with their full path already.
  std::string rel;
  if (PeerPath::RelativeBelow(name, folder, rel)) return name;
  bool windows = folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos;
  if (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) return folder + name;
  return folder + (windows ? '\\' : '/') + name;
}

// Folders first, then files, each named below the folder listed.
bool Deliver(int id, const std::string& folder, const TScanFileHash& files,
             const TScanFolderHash& folders, bool filesFirst) {
  // Each side stops at the first refused row, and the && chain then skips the other side too.
  auto folderRows = [&] {
    for (const auto& [name, f] : folders)
      if (!Add(id, {Join(folder, name), false, -1, TDateTime(0)})) return false;
    return true;
  };
  auto fileRows = [&] {
    for (const auto& [name, f] : files)
      if (!Add(id, {Join(folder, name), true, f.FileSize, f.FileTime})) return false;
    return true;
  };
  return filesFirst ? fileRows() && folderRows() : folderRows() && fileRows();
}

// A connection to the owner with the root answered "OK"; the session's
// status says why not.
std::unique_ptr<TTcpSocket> Connect(const TShareDownJobInfo& job,
                                    const std::function<bool()>& running) {
  // On failure, the status OpenShareRoot filled in becomes the session's status.
  std::string status;
  auto s = OpenShareRoot(job, running, status);
  if (!s) Finish(job.SessionID, status);
  return s;
}

void RunExplorerJob(const TShareDownJobInfo& job) {
  TScanFileHash files;
  TScanFolderHash folders;
  // A local listing skips links and always ends with an empty status.
  if (job.Kind == TShareJobKind::ExplorerLocal) {
    TLocalFolderFindHandle reader;
    reader.FolderPath = job.SharePath;
    reader.ScanFileHash = &files;
    reader.ScanFolderHash = &folders;
    reader.SkipLinks = true;
    reader.Update();
    Deliver(job.SessionID, job.SharePath, files, folders, false);
    Finish(job.SessionID, "");
    return;
  }
  auto& queue = MyShareExplorerHandler();
  auto s = Connect(job, [&queue] { return queue.getIsRun(); });
  if (!s) return;
  queue.Watch(s.get());
  TNetworkFolderFindHandle reader;
  reader.FolderPath = job.SharePath;
  reader.TcpSocket = s.get();
  reader.ScanFileHash = &files;
  reader.ScanFolderHash = &folders;
  bool ok = reader.Update();
  queue.Unwatch(s.get());
  if (ok) Deliver(job.SessionID, job.SharePath, files, folders, false);
  Finish(job.SessionID, ok ? "" : "Cannot Connect to Owner");
  // The connection goes to KeepShareRoot whether or not the listing succeeded.
  KeepShareRoot(job.OwnerID, std::move(s));
}

void RunSearchJob(const TShareDownJobInfo& job) {
  auto& queue = MyShareSearchHandler();
  auto s = Connect(job, [&queue] { return queue.getIsRun(); });
  if (!s) return;
  queue.Watch(s.get());
  // The callback returns true to stop the search, either once the session is gone or once the
  // queue no longer runs.
  bool ok = RunSearch(*s, job.SharePath, job.SearchName,
                      [&](TScanFileHash& files, TScanFolderHash& folders) {
                        bool reading = Deliver(job.SessionID, job.SharePath, files, folders, true);
                        return !reading || !queue.getIsRun();
                      });
  queue.Unwatch(s.get());
  Finish(job.SessionID, ok ? "" : "Cannot Connect to Owner");
  KeepShareRoot(job.OwnerID, std::move(s));
}
}  // namespace

namespace ShareResultSessions {
// Returns rows from index from onward, so a caller passes the count it already holds; a from past
// the end gives none. Known stays false for an unknown id.
TRead Read(int id, size_t from) {
  std::lock_guard g(gLock);
  TRead out;
  auto it = Sessions().find(id);
  if (it == Sessions().end()) return out;
  out.Known = true;
  out.Done = it->second.Done;
  out.Status = it->second.Status;
  const auto& r = it->second.Results;
  for (size_t i = from; i < r.size(); ++i) out.Results.push_back(r[i]);
  return out;
}
void Close(int id) {
  std::lock_guard g(gLock);
  Sessions().erase(id);
}
}  // namespace ShareResultSessions

namespace ShareExplorerUserApi {
int ReadLocal(const std::string& folder, bool isFile) {
  int id = Open();
  TShareDownJobInfo job;
  job.Kind = TShareJobKind::ExplorerLocal;
  job.SharePath = folder;
  job.OwnerID = kLocalOwner;
  job.IsFile = isFile;
  job.SessionID = id;
  if (!MyShareExplorerHandler().AddShareDownJob(std::move(job)))
    Finish(id, "Cannot Connect to Owner");
  return id;
}
int ReadNetwork(const std::string& folder, const std::string& ownerId, bool isFile) {
  int id = Open();
  TShareDownJobInfo job;
  job.Kind = TShareJobKind::ExplorerNetwork;
  job.SharePath = folder;
  job.OwnerID = ownerId;
  job.IsFile = isFile;
  job.SessionID = id;
  // Only folder listings go into the explorer history, and this happens before queueing, even if
  // the queue refuses.
  if (!isFile) ShareExplorerHistoryApi::AddItem(ownerId, folder);
  if (!MyShareExplorerHandler().AddShareDownJob(std::move(job)))
    Finish(id, "Cannot Connect to Owner");
  return id;
}
}  // namespace ShareExplorerUserApi

namespace ShareSearchUserApi {
// "abc" gives "*abc*", and "*abc" gives "*abc*". "*" already starts and ends with '*', so it stays
// "*"; empty text also gives "*".
std::string SearchMask(const std::string& text) {
  if (text.empty()) return "*";
  std::string mask = text;
  if (mask.front() != '*') mask = "*" + mask;
  if (mask.back() != '*') mask += "*";
  return mask;
}
int AddNetworkItem(const std::string& sharePath, const std::string& ownerId,
                   const std::string& searchName) {
  int id = Open();
  TShareDownJobInfo job;
  job.Kind = TShareJobKind::Search;
  job.SharePath = sharePath;
  job.OwnerID = ownerId;
  job.SearchName = searchName;
  job.SessionID = id;
  // Raised before queueing; StopSearch clears it.
  MyShareSearchHandler().IsSearchRun = true;
  if (!MyShareSearchHandler().AddShareDownJob(std::move(job)))
    Finish(id, "Cannot Connect to Owner");
  return id;
}
void StopSearch() {
  MyShareSearchHandler().IsSearchRun = false;
}
}  // namespace ShareSearchUserApi

void RegisterShareExplorerRunners() {
  MyShareExplorerHandler().SetRunner(RunExplorerJob);
  MyShareSearchHandler().SetRunner(RunSearchJob);
}
