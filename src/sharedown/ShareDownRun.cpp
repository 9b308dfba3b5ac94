/*
 * Downloads one shared item, either from its owner over the network or from a local share on this
 * computer, into the item's save path. Both kinds of run first resume files that have continuation
 * records, then compare the source tree with the local copy to build an ordered list of results,
 * then carry the results out. Every transfer reports to one shared progress counter and asks one
 * shared stop test. The network run talks over a main connection and, for a LAN owner, over extra
 * worker connections on their own threads; small files are requested in batches on one reserved
 * connection and arrive as one archive, unpacked in memory as it streams. Run picks the handle by
 * job kind, and two atomics keep the last network run's connection and archive counts for the two
 * getters.
 */
#include "sharedown/ShareDownRun.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "core/AppData.h"
#include "core/DebugLock.h"
#include "core/Log.h"
#include "core/SizeUtil.h"
#include "core/SpeedCounter.h"
#include "core/TimeUtil.h"
#include "net/NetPcInfo.h"
#include "platform/File.h"
#include "platform/Platform.h"
#include "sharedown/ShareDownControl.h"
#include "sharedown/ShareDownInfo.h"
#include "store/XmlChange.h"
#include "transfer/Archive.h"
#include "transfer/FileStream.h"
#include "transfer/Listing.h"
#include "transfer/PathMapper.h"
#include "transfer/SaveFolder.h"
#include "transfer/Scan.h"

namespace fs = std::filesystem;

namespace {
using Clock = std::chrono::steady_clock;
// The archive's name: joined under the share path as the owner-side path of a GetZip result, and
// under the save path as the receive handle's local path.
constexpr const char* kZipName = WireNames::kShareDownArchive;
// The longest the run waits for a worker before it beats and looks at the
// stop again; a worker that becomes free wakes it at once.
constexpr auto kWorkerWait = std::chrono::milliseconds(100);
// "34" requests gathered before one write: the owner starts packing after
// the first of them arrive, a few hundred files in.
constexpr size_t kPackRequestBytes = 16 << 10;
// Set to 1 when a network run gets its main connection, and to 1 plus the workers that carried
// something when Download ends.
std::atomic<int> gLastRunConnections{0};
// Counts FetchArchive calls, which worker threads make too, hence atomic.
std::atomic<int> gLastRunArchives{0};

// ---- paths the owner names
// The owner's own separator: a share path written with "\" only is a
// Windows owner's.
char RemoteSeparator(const std::string& sharePath) {
  // E.g. "C:\Share\Docs" gives '\', "/home/a/docs" gives '/', and a path mixing both (or an empty
  // one) gives '/'.
  return sharePath.find('\\') != std::string::npos && sharePath.find('/') == std::string::npos
             ? '\\'
             : '/';
}
// No separator is added when the folder already ends in either one; with an empty folder the
// result starts with the separator, e.g. ("", "a", '/') gives "/a".
std::string RemoteJoin(const std::string& folder, const std::string& name, char sep) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
  return folder + sep + name;
}
// One component, nothing that climbs or names a drive.
bool IsPlainName(const std::string& name) {
  // The name must split into exactly one part that equals the whole name, so "a/b" (two parts) is
  // refused, as is any name SplitRelative rejects or alters.
  std::vector<std::string> parts;
  return !name.empty() && PeerPath::SplitRelative(name, parts) && parts.size() == 1 &&
         parts[0] == name;
}
// Negative sizes become 0 and huge ones kMaxFileSize, so totals and pack byte counts add bounded
// numbers.
int64_t SaneSize(int64_t size) {
  return std::clamp<int64_t>(size, 0, TNetworkFileReceiveHandle::kMaxFileSize);
}

// KindName indexes its table by this enum's value, so the two orders must stay the same.
enum class TKind { AddFile, AddFolder, RemoveFile, RemoveFolder, GetZip };
const char* KindName(TKind k) {
  static const char* const kNames[] = {"TScanResultAddFileInfo", "TScanResultAddFolderInfo",
                                       "TScanResultRemoveFileInfo", "TScanResultRemoveFolderInfo",
                                       "TScanResultGetZipInfo"};
  return kNames[static_cast<int>(k)];
}
// One planned step, its path in the owner's form; for GetZip, Packed and PackedSizes are parallel
// lists and PackedBytes is their sum.
struct TResult {
  explicit TResult(TKind kind, std::string path = {}, int64_t size = 0, TDateTime time = {})
      : Kind(kind), RemotePath(std::move(path)), FileSize(size), FileTime(time) {}
  TKind Kind;
  std::string RemotePath;
  int64_t FileSize = 0;
  TDateTime FileTime;
  std::vector<std::string> Packed;   // GetZip: the files asked for with "34"
  std::vector<int64_t> PackedSizes;  // their sizes as listed
  int64_t PackedBytes = 0;
};

// ---- the stop test of a run
class TDownContinue {
 public:
  // One per run, shared by the main connection and every worker thread, which is why the timing
  // state sits behind a mutex.
  explicit TDownContinue(TShareDownKey key) : key_(std::move(key)) {}
  void SetMain(TTcpSocket* s) { main_ = s; }
  // False as soon as the handler stops running, the main socket disconnects, or the item no longer
  // exists; the first two are read without the lock.
  bool Check() {
    if (!MyShareDownHandler().getIsRun()) return false;
    if (main_ && !main_->Connected()) return false;
    std::lock_guard g(m_);
    // A busy run gives way now and then: by time, not every tenth file, or
    // a folder of small files hands the processor away a thousand times.
    auto now = Clock::now();
    if (now - gaveWay_ >= std::chrono::milliseconds(100)) {
      gaveWay_ = now;
      std::this_thread::yield();
    }
    // Existence is read at most once a second and the cached answer stands in between, so a
    // removed item stops the run within about a second.
    if (now - checked_ >= std::chrono::seconds(1)) {
      checked_ = Clock::now();
      exists_ = ShareDownInfoReadUtil::ReadIsExist(key_.first, key_.second);
    }
    return exists_;
  }

 private:
  TShareDownKey key_;
  TTcpSocket* main_ = nullptr;
  std::mutex m_;
  Clock::time_point gaveWay_ = Clock::now();
  Clock::time_point checked_ = Clock::now();
  bool exists_ = true;
};

// ---- progress every connection of a run shares
class TDownProgress {
 public:
  // The speed limit is loaded at construction and reloaded each time the meter reports a new
  // measurement.
  explicit TDownProgress(TShareDownKey key) : key_(std::move(key)) { ReloadLimit(); }
  // The bytes go to the item's completed space at once and also pile up in pending_ until Flush
  // hands the total on.
  void Add(int64_t n) {
    ShareDownAppApi::AddCompletedSpace(key_.first, key_.second, n);
    {
      std::lock_guard g(m_);
      pending_ += n;
    }
    Moved(n);
  }
  // Bytes that crossed the link but are not files on disk yet (an archive
  // in memory): they move the speed and the limit, not the progress, which
  // a kill would otherwise take back.
  void Moved(int64_t n) {
    MyRefreshSpeedHandler::AddDownload(n);
    // When AddCompleted returns true the new speed is published and the limit re-read, so a limit
    // changed mid-transfer applies to the next blocks.
    if (Meter.AddCompleted(n)) {
      ShareDownAppApi::SetSpeed(key_.first, key_.second, Meter.LastSpeed());
      ReloadLimit();
    }
  }
  // The pending total is taken and zeroed under the lock and reported outside it, so bytes a
  // worker adds meanwhile go into the next flush, neither lost nor counted twice.
  void Flush() {
    int64_t n;
    {
      std::lock_guard g(m_);
      n = pending_;
      pending_ = 0;
    }
    ShareDownAppApi::FlushCompletedSpace(key_.first, key_.second, n);
  }
  void ReloadLimit() {
    Meter.SetLimitInfo(RestoreSpeedInfoReadUtil::getIsLimit(),
                       RestoreSpeedInfoReadUtil::getLimitSpeed());
  }
  TRefreshSpeedInfo Meter;

 private:
  TShareDownKey key_;
  std::mutex m_;
  int64_t pending_ = 0;
};

// ---- one file stream from the owner, with the download hooks
class TDownFileHandle : public TNetworkFileReceiveHandle {
 public:
  // maxMemory_ stays -1 for a file written to disk; MemoryTarget sets it, and then bytes only move
  // the speed, errors go unreported and no continuation record is made.
  TDownFileHandle(std::string local, std::string remote, TShareDownKey key, TDownProgress& progress,
                  TDownContinue& cont)
      : TNetworkFileReceiveHandle(std::move(local)),
        remote_(std::move(remote)),
        key_(std::move(key)),
        progress_(progress),
        cont_(cont) {}
  // An archive into memory, refused when larger than the files asked for can make it.
  void MemoryTarget(int64_t maxBytes) {
    // The inherited receiver keeps the archive in memory up to maxBytes; the copy in maxMemory_
    // switches this class's hooks into archive mode.
    SetMemoryTarget(maxBytes);
    maxMemory_ = maxBytes;
  }

 protected:
  // Both the receiver's own check and the run's stop test must pass before another block is read.
  bool CheckNextReceive() override {
    return TNetworkFileReceiveHandle::CheckNextReceive() && cont_.Check();
  }
  // An archive's bytes count as progress only after unpacking, in FetchArchive; a disk file's
  // count as they arrive.
  void AddRevSpace(int64_t n) override {
    if (maxMemory_ >= 0)
      progress_.Moved(n);
    else
      progress_.Add(n);
  }
  // The bytes were already reported through the shared progress, so the inherited counter is reset
  // after the flush.
  void RefreshCompletedSpace() override {
    progress_.Flush();
    AddCompletedSpace = 0;
  }
  // -1 means no limit; otherwise the configured limit speed is the block size.
  int64_t getLimitBlockSize() override {
    return RestoreSpeedInfoReadUtil::getIsLimit() ? RestoreSpeedInfoReadUtil::getLimitSpeed() : -1;
  }
  // For an archive the limit hit is its memory bound, not the disk, so only a log line; the item's
  // lack-space flag is for disk files.
  void LackSpaceHandle() override {
    if (maxMemory_ >= 0) {
      LogLine("download: an archive larger than its files was refused: " + remote_);
      return;
    }
    ShareDownAppApi::SetIsLackSpace(key_.first, key_.second, true);
  }
  void RevFileFaild() override {
    // Only a disk file stopped part-way gets a record: e.g. size 1000 with 400 received records
    // position 400, while 0 or 1000 received records nothing.
    if (maxMemory_ >= 0 || FileSize <= 0 || FilePos <= 0 || FilePos >= FileSize) return;
    ShareDownContinusApi::AddItem(key_.first, key_.second, {remote_, FileSize, FilePos, FileTime});
    Lost();
  }
  void LostConnectError() override {
    Error("Lost Connect Error");
    Lost();
  }
  void RevFileError() override {
    Error("Receive File Error");
    Lost();
  }
  void ReadFileError() override { Error("Read File Error"); }
  void WriteFileError() override { Error("Write File Error"); }

 private:
  // Archive errors stay out of the item's error list, because a failed archive's files are fetched
  // one by one afterwards.
  void Error(const char* kind) {
    if (maxMemory_ >= 0) return;
    ShareDownAppApi::AddError(key_.first, key_.second,
                              {kind, remote_, FileSize, FilePos, LastError.Text});
  }
  // Not when the user stopped: the lost retry would undo the stop.
  void Lost() {
    if (MyShareDownHandler().getIsRun())
      ShareDownAppApi::SetIsLostConn(key_.first, key_.second, true);
  }
  std::string remote_;
  TShareDownKey key_;
  TDownProgress& progress_;
  TDownContinue& cont_;
  int64_t maxMemory_ = -1;
};

// ---- what a run has in common: the item, the comparison, the totals
class TShareDownHandle {
 public:
  // The separator is fixed from the share path once, and the stop test and progress are keyed by
  // (SharePath, OwnerID) like every API call of the run.
  explicit TShareDownHandle(const TShareDownJobInfo& job)
      : SharePath(job.SharePath),
        OwnerID(job.OwnerID),
        IsFile(job.IsFile),
        sep_(RemoteSeparator(job.SharePath)),
        cont_({job.SharePath, job.OwnerID}),
        progress_({job.SharePath, job.OwnerID}) {}
  virtual ~TShareDownHandle() = default;

 protected:
  // The local path of a path the owner names, beneath the save path; false
  // (and an incompleted-log entry) when it would land anywhere else.
  bool LocalOf(const std::string& remote, std::string& local, bool log = true) {
    // MapRequest confines the result beneath SavePath; log is false where the caller records the
    // failure itself or a record is simply dropped.
    if (PeerPath::MapRequest(SavePath, remote, SharePath, local)) return true;
    LogLine("download: refused a path outside the save folder: " + remote);
    if (log) ShareDownLogApi::AddIncompleted(SharePath, OwnerID, {remote});
    return false;
  }
  // The folder everything of the item lands beneath.
  std::string SaveBase() const {
    // For a single file SavePath names the file itself, so its parent folder is the base.
    return IsFile ? fs::path(SavePath).parent_path().string() : SavePath;
  }
  // Trailing slashes are stripped, but "/" keeps one, and only an absolute path goes on:
  // "/home/u/dl//" becomes "/home/u/dl", while "dl" fails. The writability of the created base
  // folder is stored on the item and returned.
  bool PrepareSaveFolder() {
    SavePath = ShareDownInfoReadUtil::ReadSavePath(SharePath, OwnerID);
    while (SavePath.size() > 1 && SavePath.back() == '/') SavePath.pop_back();
    if (SavePath.empty() || SavePath[0] != '/') return false;
    std::string folder = SaveBase();
    std::error_code ec;
    fs::create_directories(folder, ec);
    bool writable = FolderIsWritable(folder);
    ShareDownAppApi::SetIsWrite(SharePath, OwnerID, writable);
    return writable;
  }
  // Lists one remote (or shared local) folder; readed false: the listing
  // stopped short of this level.
  virtual bool ListSource(const std::string& folder, TScanFileHash& files,
                          TScanFolderHash& folders) = 0;
  // Called by Tick at most once a second while comparing; the network run sends a heartbeat on the
  // main connection here.
  virtual void BetweenSteps() {}

  // Compares a source folder with its local copy, adding results.
  bool CompareFolder(const std::string& remote, TScanFileHash& files, TScanFolderHash& folders,
                     bool readed, int depth) {
    // Walks the source tree depth first: lists a level unless it was read already, reads the
    // matching local folder, and turns each difference into results in order. Any false return
    // aborts the whole analysis: a stop, a failed listing or too many files.
    if (!cont_.Check()) return false;
    if (!readed && !ListSource(remote, files, folders)) return false;
    std::string local;
    if (!LocalOf(remote, local, depth == 0)) return true;  // a sub-folder was checked already
    TScanFileHash localFiles;
    TScanFolderHash localFolders;
    TLocalFolderFindHandle reader;
    reader.FolderPath = local;
    reader.ScanFileHash = &localFiles;
    reader.ScanFolderHash = &localFolders;
    reader.SkipLinks = true;
    // A missing local folder leaves both local tables empty, so every source file there becomes an
    // AddFile.
    if (platform::FolderExists(local)) reader.Update();
    for (auto& [name, file] : files) {
      std::string path = RemoteJoin(remote, name, sep_);
      if (!IsPlainName(name)) {
        ShareDownLogApi::AddIncompleted(SharePath, OwnerID, {path});
        continue;
      }
      // Checked before counting, so the comparison fails as soon as kMaxFiles files have been
      // counted.
      if (TotalCount >= ShareDownRun::kMaxFiles) return false;
      int64_t size = SaneSize(file.FileSize);
      ++TotalCount;
      TotalSize = MySize::SaturatingAdd(TotalSize, size);
      auto mine = localFiles.find(name);
      // A local copy counts as done only when size and scan time both match; a match is added to
      // the completed totals and gets no result.
      if (mine != localFiles.end() && mine->second.FileSize == size &&
          ScanTimeEquals(mine->second.FileTime, file.FileTime)) {
        ++TotalCompletedCount;
        TotalCompletedSize = MySize::SaturatingAdd(TotalCompletedSize, size);
        continue;
      }
      // The RemoveFile result comes right before its AddFile, so the stale copy is removed first.
      if (mine != localFiles.end()) Results.emplace_back(TKind::RemoveFile, path);
      Results.emplace_back(TKind::AddFile, path, size, file.FileTime);
      Tick();
    }
    for (auto& [name, folder] : folders) {
      std::string path = RemoteJoin(remote, name, sep_);
      std::string childLocal;
      // An odd name or a folder at kMaxDepth is logged as incompleted, and its whole subtree is
      // skipped.
      if (!IsPlainName(name) || depth >= ListingText::kMaxDepth) {
        ShareDownLogApi::AddIncompleted(SharePath, OwnerID, {path});
        continue;
      }
      if (!LocalOf(path, childLocal)) continue;
      // AddFolder only when the local folder is missing; the recursion runs either way, since
      // files inside may differ.
      if (!localFolders.count(name)) Results.emplace_back(TKind::AddFolder, path);
      if (!CompareFolder(path, folder->ScanFileHash, folder->ScanFolderHash, folder->IsReaded,
                         depth + 1))
        return false;
    }
    return true;
  }
  // At most once a second: publishes the running count and lets the subclass beat.
  void Tick() {
    if (Clock::now() - counted_ < std::chrono::seconds(1)) return;
    counted_ = Clock::now();
    ShareDownAppApi::SetScaningCount(SharePath, OwnerID, TotalCount);
    BetweenSteps();
  }
  // The count is clamped to INT32_MAX for the API; sizes pass as they are.
  void Totals() {
    ShareDownAppApi::SetSpaceInfo(SharePath, OwnerID,
                                  static_cast<int32_t>(std::min<int64_t>(TotalCount, INT32_MAX)),
                                  TotalSize, TotalCompletedSize);
  }
  // Acts only while running and when the stored info says complete; "Run" opens the save path as a
  // file, "Explorer" as a folder, and the type is cleared so this happens once.
  void Complete() {
    if (!MyShareDownHandler().getIsRun()) return;
    if (!ShareDownInfoReadUtil::ReadIsCompleted(SharePath, OwnerID)) return;
    ShareDownAppApi::SetIsCompleted(SharePath, OwnerID, true);
    std::string then = ShareDownInfoReadUtil::ReadCompletedType(SharePath, OwnerID);
    if (then == "Run") MyExplore::OpenFile(SavePath);
    if (then == "Explorer") MyExplore::OpenFolder(SavePath);
    ShareDownInfoWrite::ClearCompletedType(SharePath, OwnerID);
  }

  std::string SharePath, OwnerID;
  bool IsFile;
  char sep_;
  std::string SavePath;
  TDownContinue cont_;
  TDownProgress progress_;
  std::vector<TResult> Results;
  // Counts and bytes of every source file seen, and of those whose local copy already matched.
  int64_t TotalCount = 0, TotalSize = 0, TotalCompletedCount = 0, TotalCompletedSize = 0;
  Clock::time_point counted_ = Clock::now();
};

class TNetworkShareDownHandle;

// ---- an extra connection that fetches files beside the main one
class TShareDownThread {
 public:
  TShareDownThread(TNetworkShareDownHandle& run, std::string ownerId,
                   std::unique_ptr<TTcpSocket> s);
  ~TShareDownThread();
  // A lost worker is neither idle nor busy; busy means a job is set and still running.
  bool IsIdle() {
    std::lock_guard g(m_);
    return !result_ && !IsLostConn;
  }
  bool IsBusy() {
    std::lock_guard g(m_);
    return result_.has_value() && !IsLostConn;
  }
  bool Lost() {
    std::lock_guard g(m_);
    return IsLostConn;
  }
  // False when the worker was lost meanwhile: the caller does it instead.
  bool Give(const TResult& r) {
    std::lock_guard g(m_);
    if (IsLostConn) return false;
    result_ = r;
    c_.notify_all();
    return true;
  }
  // Held by the worker while it runs a job or beats, and by the run while it writes pack requests
  // or collects pack errors, so bytes of two users never interleave on one socket.
  std::mutex SocketLock;
  TTcpSocket& Socket() { return *socket_; }
  // Set when the worker runs a job or is reserved for an archive; only used workers are asked for
  // pack errors and counted in the connection total.
  std::atomic<bool> Used{false};  // it carried something

 private:
  void Execute();
  TNetworkShareDownHandle& run_;
  std::string owner_;
  std::unique_ptr<TTcpSocket> socket_;
  std::mutex m_;
  std::condition_variable c_;
  std::optional<TResult> result_;
  bool IsLostConn = false, terminated_ = false;
  std::thread thread_;
};

// ---- a network run
class TNetworkShareDownHandle : public TShareDownHandle {
 public:
  using TShareDownHandle::TShareDownHandle;
  void Update();
  // One result on a connection (the main one or an extra worker's).
  void DoResult(const TResult& r, TTcpSocket& s);
  // A worker finished its result or lost its connection.
  void WorkerChanged() {
    {
      std::lock_guard g(changeLock_);
      ++changes_;
    }
    changed_.notify_all();
  }

 private:
  bool Access();
  void Resume();
  bool Analyze();
  void Download();
  void StartExtraWorkers();
  void Pack(const TResult& r);
  void FlushPack();
  void SendPackRequests();
  void CollectPackErrors(TTcpSocket& s, std::vector<std::string>& paths);
  void FetchArchive(const TResult& r, TTcpSocket& s);
  bool FetchFile(const std::string& remote, int64_t size, TDateTime time, TTcpSocket& s,
                 const std::string& code, int64_t position);
  bool ListSource(const std::string& folder, TScanFileHash& files,
                  TScanFolderHash& folders) override;
  void BetweenSteps() override { Beat(); }
  void Beat() { HeartBeatReceiver::CheckSend(*main_, lastBeat_); }
  void WaitWorkers();

  std::unique_ptr<TTcpSocket> main_;
  Clock::time_point lastBeat_ = Clock::now();
  std::vector<std::unique_ptr<TShareDownThread>> workers_;
  // -1 when no archive is open on a worker.
  int reserved_ = -1;         // the worker the open archive's "34"s went to
  std::string packRequests_;  // "34"s for the reserved worker, not yet written
  TResult pack_{TKind::GetZip};
  // Set once any pack request goes on the main connection; the main's pack errors are then
  // collected at the end.
  bool packedOnMain_ = false;
  std::mutex logLock_;
  // Woken when a worker changes, so a free connection is taken at once
  // rather than at the next look; the limit keeps the heartbeat going.
  uint64_t Changes() {
    // Read before the workers are inspected, so a change that comes between the inspection and the
    // wait ends the wait at once instead of being missed.
    std::lock_guard g(changeLock_);
    return changes_;
  }
  void WaitChange(uint64_t seen) {
    std::unique_lock g(changeLock_);
    // Returns on any change or after kWorkerWait, whichever comes first.
    changed_.wait_for(g, kWorkerWait, [&] { return changes_ != seen; });
  }
  std::mutex changeLock_;
  std::condition_variable changed_;
  uint64_t changes_ = 0;
};

TShareDownThread::TShareDownThread(TNetworkShareDownHandle& run, std::string ownerId,
                                   std::unique_ptr<TTcpSocket> s)
    : run_(run), owner_(std::move(ownerId)), socket_(std::move(s)) {
  // The socket is registered with the handler before the thread starts.
  MyShareDownHandler().Watch(socket_.get());
  thread_ = std::thread([this] { Execute(); });
}

// terminated_ wakes the thread, and the join waits for a job in progress to finish, since Execute
// only leaves on termination when no job is pending.
TShareDownThread::~TShareDownThread() {
  {
    std::lock_guard g(m_);
    terminated_ = true;
    c_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  DebugLock.Debug("Share Down Stop");
  MyShareDownHandler().Unwatch(socket_.get());
  // A socket still connected gets kEnd and goes back to the connect handler for reuse; a lost one
  // is dropped with this object.
  if (socket_->Connected()) {
    MySocketUtil::SendData(*socket_, std::string(FileReq::kEnd));
    MyShareDownConnectHandler().AddLastConn(owner_, std::move(socket_));
  }
}

// Waits up to 100 ms at a time for a job or termination; while the handler is not running, a given
// job is dropped unrun. An idle worker beats every 10 s, and a failed beat closes the socket and
// marks it lost. Each finished or lost state is reported to the run through WorkerChanged.
void TShareDownThread::Execute() {
  auto lastBeat = Clock::now();
  for (;;) {
    DebugLock.Debug("Wait To Down");
    std::optional<TResult> job;
    {
      std::unique_lock g(m_);
      c_.wait_for(g, std::chrono::milliseconds(100),
                  [&] { return terminated_ || result_.has_value(); });
      // A lost worker leaves at once; a terminated one leaves only with no job pending.
      if (IsLostConn || (terminated_ && !result_)) return;
      // The job is copied so DoResult runs outside m_; result_ stays set meanwhile, so IsBusy
      // stays true and IsIdle false until it ends.
      if (result_) job = result_;
    }
    if (!MyShareDownHandler().getIsRun()) {
      std::lock_guard g(m_);
      result_.reset();
      if (terminated_) return;
      continue;
    }
    if (!job) {
      if (Clock::now() - lastBeat >= std::chrono::seconds(10)) {
        lastBeat = Clock::now();
        std::lock_guard s(SocketLock);
        if (!FieldMsg::Send(*socket_, "FileReq", std::string(FileReq::kHeartBeat))) {
          socket_->Close();
          {
            std::lock_guard g(m_);
            IsLostConn = true;
          }
          run_.WorkerChanged();
        }
      }
      continue;
    }
    {
      std::lock_guard s(SocketLock);
      Used = true;
      run_.DoResult(*job, *socket_);
      lastBeat = Clock::now();
    }
    DebugLock.Debug("DownloadFile Stop");
    {
      std::lock_guard g(m_);
      result_.reset();
      // A job that dropped the connection leaves the worker lost, so the run stops handing it
      // work.
      if (!socket_->Connected()) IsLostConn = true;
    }
    run_.WorkerChanged();  // idle again, or lost: a waiting run looks now
  }
}

// ---- the network run
bool TNetworkShareDownHandle::ListSource(const std::string& folder, TScanFileHash& files,
                                         TScanFolderHash& folders) {
  // The deep listing reads the owner's folder over the main connection, after a beat so the owner
  // does not time out while it answers.
  TNetworkFolderFindDeepHandle reader;
  reader.FolderPath = folder;
  reader.TcpSocket = main_.get();
  reader.ScanFileHash = &files;
  reader.ScanFolderHash = &folders;
  Beat();
  return reader.Update();
}

void TNetworkShareDownHandle::Update() {
  // getShareConn's predicate lets the wait for a connection end when the run stops; the outcome
  // says why no connection came.
  TShareConnOutcome outcome;
  main_ = MyShareDownConnectHandler().getShareConn(
      SharePath, OwnerID, [] { return MyShareDownHandler().getIsRun(); }, outcome);
  if (outcome.Busy) ShareDownAppApi::SetIsDesBusy(SharePath, OwnerID, true);
  if (outcome.NotConnected) ShareDownAppApi::SetIsConnect(SharePath, OwnerID, false);
  if (!main_) return;
  // The counters describe this run only.
  gLastRunConnections = 1;
  gLastRunArchives = 0;
  MyShareDownHandler().Watch(main_.get());
  cont_.SetMain(main_.get());
  // Access runs only while running, and the save folder is prepared only after the owner answered
  // "OK".
  if (MyShareDownHandler().getIsRun() && Access() && PrepareSaveFolder()) {
    ShareDownAppApi::ClearErrors(SharePath, OwnerID);
    DebugLock.Debug("ContinuesHandle");
    Resume();
    DebugLock.Debug("ScanPathHandle");
    bool analyzed = Analyze();
    platform::ReleaseFreedMemory();  // the owner's listing is gone: its peak goes too
    if (analyzed) {
      ShareDownAppApi::SetStatus(SharePath, OwnerID, "Downloading");
      ShareDownAppApi::SetSpeed(SharePath, OwnerID, 0);
      DebugLock.Debug("RestoreFileHandle");
      Download();
      progress_.Flush();
      // Completion is decided only with the main connection alive.
      if (main_->Connected()) Complete();
    }
  }
  progress_.Flush();
  MyShareDownHandler().Unwatch(main_.get());
  if (!main_->Connected()) {
    // Lost on the way (not stopped by the user or the exit): the
    // lost-connection retry takes the item up again.
    if (MyShareDownHandler().getIsRun() &&
        !ShareDownInfoReadUtil::ReadIsStoredCompleted(SharePath, OwnerID))
      ShareDownAppApi::SetIsLostConn(SharePath, OwnerID, true);
    return;
  }
  // kEnd, then the still-open connection is handed back for reuse.
  MySocketUtil::SendData(*main_, std::string(FileReq::kEnd));
  MyShareDownConnectHandler().AddLastConn(OwnerID, std::move(main_));
}

bool TNetworkShareDownHandle::Access() {
  // An empty answer closes the main connection and fails; "NotExit" marks the item missing, and
  // only "OK" goes on.
  std::string answer = MySocketUtil::RevData(*main_, 60);
  if (answer.empty()) {
    main_->Close();
    return false;
  }
  ShareDownAppApi::SetIsConnect(SharePath, OwnerID, true);
  ShareDownAppApi::SetIsLackSpace(SharePath, OwnerID, false);
  ShareDownAppApi::SetIsExist(SharePath, OwnerID, answer != "NotExit");
  return answer == "OK";
}

// For each record: drops it when it maps outside the save folder, asks the owner about the file,
// and drops it when source or local part no longer fits; otherwise fetches from the local byte
// count on. A lost main connection ends the pass with the rest kept.
void TNetworkShareDownHandle::Resume() {
  auto records = ShareDownInfoReadUtil::ReadContinuesList(SharePath, OwnerID);
  if (records.empty()) return;
  ShareDownAppApi::SetStatus(SharePath, OwnerID, "Downloading");
  for (const auto& r : records) {
    if (!cont_.Check()) return;
    std::string local;
    if (!LocalOf(r.FilePath, local, false)) {
      ShareDownContinusApi::RemoveItem(SharePath, OwnerID, r.FilePath);
      continue;
    }
    TNetworkFileFindHandle find;
    find.FilePath = r.FilePath;
    find.TcpSocket = main_.get();
    find.Update();
    if (!main_->Connected()) return;
    int64_t have = 0;
    TDateTime time;
    // The local part may be longer than the record says when the program
    // was killed: the bytes on disk are this very file's, so they count.
    bool sourceSame =
        find.IsExist && find.FileSize == r.FileSize && ScanTimeEquals(find.FileTime, r.FileTime);
    // E.g. a record of size 1000 at position 400: a local part of 600 bytes resumes at 600, while
    // 300 (less than recorded) or 1200 (more than the file) drops the record.
    bool localSame =
        ReadLocalFileInfo(local, have, time) && have >= r.Position && have <= r.FileSize;
    if (!sourceSame || !localSame) {
      ShareDownContinusApi::RemoveItem(SharePath, OwnerID, r.FilePath);
      continue;
    }
    // A failed resume keeps its record, so a later run tries again.
    if (FetchFile(r.FilePath, r.FileSize, r.FileTime, *main_, FileReq::kShareResumeFile, have)) {
      ShareDownContinusApi::RemoveItem(SharePath, OwnerID, r.FilePath);
      ShareDownLogApi::AddCompleted(SharePath, OwnerID, {r.FilePath}, DateTimeUtil::Now());
    }
  }
}

bool TNetworkShareDownHandle::Analyze() {
  // Analyzing fills Results and the totals; a single file the owner lacks leaves both empty.
  ShareDownAppApi::SetStatus(SharePath, OwnerID, "Analyzing");
  ShareDownAppApi::SetScaningCount(SharePath, OwnerID, 0);
  if (IsFile) {
    TNetworkFileFindHandle find;
    find.FilePath = SharePath;
    find.TcpSocket = main_.get();
    find.Update();
    if (find.IsExist) {
      int64_t size = SaneSize(find.FileSize), have = 0;
      TDateTime time;
      TotalCount = 1;
      TotalSize = size;
      bool mine = ReadLocalFileInfo(SavePath, have, time);
      // Only a matching size and scan time count the file as done; otherwise a stale local copy is
      // removed before the file is fetched.
      if (mine && have == size && ScanTimeEquals(time, find.FileTime)) {
        TotalCompletedCount = 1;
        TotalCompletedSize = size;
      } else {
        if (mine) Results.emplace_back(TKind::RemoveFile, SharePath);
        Results.emplace_back(TKind::AddFile, SharePath, size, find.FileTime);
      }
    }
  } else {
    TScanFileHash files;
    TScanFolderHash folders;
    if (!CompareFolder(SharePath, files, folders, false, 0)) return false;
  }
  // A stop or a lost main connection after the comparison fails the analysis, so nothing is
  // downloaded.
  if (!MyShareDownHandler().getIsRun() || !main_->Connected()) return false;
  Totals();
  return true;
}

bool TNetworkShareDownHandle::FetchFile(const std::string& remote, int64_t size, TDateTime time,
                                        TTcpSocket& s, const std::string& code, int64_t position) {
  std::string local;
  if (!LocalOf(remote, local, false)) return false;
  // A file gets its continuation record, on disk, before its first byte
  // arrives, so even a killed program resumes it and keeps what it counted.
  bool recorded = false;
  if (position == 0 && size > 0) {
    ShareDownContinusApi::AddItem(SharePath, OwnerID, {remote, size, 0, time});
    // A large file's record is on disk before its first byte counts, so a
    // kill never takes its progress back; a smaller one's follows soon.
    if (size >= kBlockSize) {
      SaveStateAndWait(kRecordSaveWaitMs);
    } else {
      SaveStateSoon();
    }
    recorded = true;
  }
  // The request is the code and the owner's path, plus, for a resume, the start position as text,
  // e.g. "600".
  MySocketUtil::SendData(s, code);
  MySocketUtil::SendData(s, remote);
  if (code == FileReq::kShareResumeFile) MySocketUtil::SendData(s, std::to_string(position));
  TDownFileHandle file(local, remote, {SharePath, OwnerID}, progress_, cont_);
  file.SetBeneath(SaveBase());
  file.SetTcpSocket(&s);
  bool ok = file.Update();
  // Only the record this call added is removed; a failed receive keeps it, possibly with the newer
  // position RevFileFaild writes.
  if (ok && recorded) ShareDownContinusApi::RemoveItem(SharePath, OwnerID, remote);
  return ok;
}

// Runs on the main thread for the main connection and on worker threads for theirs, each with its
// own socket.
void TNetworkShareDownHandle::DoResult(const TResult& r, TTcpSocket& s) {
  DebugLock.Debug(std::string(KindName(r.Kind)) + " : " + r.RemotePath);
  std::string local;
  std::error_code ec;
  switch (r.Kind) {
    case TKind::AddFile:
      if (FetchFile(r.RemotePath, r.FileSize, r.FileTime, s, FileReq::kShareAddFile, 0)) {
        ShareDownLogApi::AddCompleted(SharePath, OwnerID, {r.RemotePath}, DateTimeUtil::Now());
      } else {
        ShareDownLogApi::AddIncompleted(SharePath, OwnerID, {r.RemotePath});
      }
      break;
    case TKind::AddFolder:
      if (LocalOf(r.RemotePath, local)) PeerPath::MakeFolderBeneath(SaveBase(), local);
      break;
    case TKind::RemoveFile:
      // In a folder item the save path itself is never removed; in a single-file item it is the
      // file itself, so it may be.
      if (LocalOf(r.RemotePath, local) && (IsFile || local != SavePath))
        PeerPath::RemoveFileBeneath(SaveBase(), local);
      break;
    case TKind::RemoveFolder:
      if (LocalOf(r.RemotePath, local)) PeerPath::RemoveFolderBeneath(SaveBase(), local);
      break;
    case TKind::GetZip:
      FetchArchive(r, s);
      break;
  }
}

// Asks for the archive of the files packed earlier on this connection, receives it into memory and
// unpacks it while it streams. On success the written and missed files are logged; if the archive
// is refused or unreadable, each packed file is fetched on its own.
void TNetworkShareDownHandle::FetchArchive(const TResult& r, TTcpSocket& s) {
  ++gLastRunArchives;
  MySocketUtil::SendData(s, std::string(FileReq::kFetchZip));
  MySocketUtil::SendData(s, r.RemotePath);
  // What the files asked for can make at most: their bytes and two headers
  // with the longest name each.
  int64_t bound = r.PackedBytes +
                  static_cast<int64_t>(r.Packed.size()) * (2 * PeerPath::kMaxPathBytes + 256) +
                  1024;
  TArchiveOptions options;
  options.Base = SavePath;
  // Free disk space first; capped below by the announced bytes, and the reason text names that cap
  // when it is the tighter one.
  options.SpaceLimit = std::max<int64_t>(0, MyHardDisk::getHardDiskFreeSize(SavePath));
  auto last = Clock::now();
  options.BetweenEntries = [&] { HeartBeatReceiver::CheckSend(s, last); };
  // Only the files asked for, each at most its listed size: anything else
  // in the archive is skipped, so it can never unpack to more. Owners name
  // entries with "\" (Windows) or "/" whatever their share path looks
  // like, so both sides of the match read either as one separator.
  auto sameSeparators = [](std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  };
  struct TAsked {
    const std::string* Remote;
    int64_t Size;
  };
  std::map<std::string, TAsked> asked;
  // Keys use '/' throughout; a missing size reads as 0, and a path packed twice keeps the later
  // entry.
  for (size_t i = 0; i < r.Packed.size(); ++i)
    asked[sameSeparators(r.Packed[i])] = {&r.Packed[i],
                                          i < r.PackedSizes.size() ? r.PackedSizes[i] : 0};
  // The share path with its trailing separator: share "C:\S" and entry "a\b.txt" look up
  // "C:/S/a/b.txt", the same key the packed "C:\S\a\b.txt" got.
  const std::string shareKey = sameSeparators(RemoteJoin(SharePath, "", sep_));
  auto findAsked = [&asked, &shareKey, sameSeparators](const std::string& name) {
    return asked.find(shareKey + sameSeparators(name));
  };
  // For logging: an asked entry gives its packed path, any other name is rebuilt under the share
  // path with the owner's separator.
  auto remoteOf = [&, this](const std::string& name) {
    auto it = findAsked(name);
    if (it != asked.end()) return *it->second.Remote;
    std::string path = name;
    std::replace(path.begin(), path.end(), '/', sep_);
    return RemoteJoin(SharePath, path, sep_);
  };
  // -1 marks an entry that was not asked for; an asked one may unpack to at most its listed size.
  options.EntryLimit = [&asked, findAsked](const std::string& name) -> int64_t {
    auto it = findAsked(name);
    return it == asked.end() ? -1 : it->second.Size;
  };
  // Room for folder entries, which some packers add beside the files.
  options.MaxEntries = 2 * static_cast<int64_t>(r.Packed.size()) + 16;
  if (r.PackedBytes < options.SpaceLimit)
    options.SpaceLimitReason =
        "more than the " + std::to_string(r.PackedBytes) + " bytes the owner announced";
  options.SpaceLimit = std::min(options.SpaceLimit, r.PackedBytes);
  std::vector<std::string> written, missed;
  // Each entry the streamer handles lands in written or missed by its done flag.
  options.OnEntry = [&](const std::string& name, bool done) {
    (done ? written : missed).push_back(remoteOf(name));
  };
  TDownFileHandle zip(RemoteJoin(SavePath, kZipName, '/'), r.RemotePath, {SharePath, OwnerID},
                      progress_, cont_);
  // The receive goes to memory, refused beyond the bound computed above.
  zip.MemoryTarget(bound);
  zip.SetTcpSocket(&s);
  // Unpacked while it arrives (the streamer goes before the bytes it
  // reads); a stream that ends early leaves nothing behind.
  TArchiveStreamer streamer(options);
  zip.OnMemoryGrew = [&streamer](const char* data, size_t n) { streamer.Grew(data, n); };
  zip.OnMemoryRewound = [&streamer](size_t n) { streamer.Rewound(n); };
  bool ok = zip.Update();
  if (ok) {
    TArchiveResult result = streamer.Finish(zip.Memory);
    // The archive's files log in one change each way, not one per file.
    ShareDownLogApi::AddCompleted(SharePath, OwnerID, written, DateTimeUtil::Now());
    ShareDownLogApi::AddIncompleted(SharePath, OwnerID, missed);
    // The result now says whether the archive could be opened at all; a failed opening leads to
    // the fallback below.
    ok = result.Opened;
    // The files count once they are on disk.
    ShareDownAppApi::AddCompletedSpace(SharePath, OwnerID, result.Bytes);
    ShareDownAppApi::FlushCompletedSpace(SharePath, OwnerID, result.Bytes);
  } else {
    streamer.Abandon();
  }
  // Unpacked: a plain "37" lets the owner go on.
  if (s.Connected()) MySocketUtil::SendData(s, std::string(FileReq::kReuse));
  if (ok || !s.Connected()) return;
  // Refused or unreadable: the files come one by one.
  for (const auto& path : r.Packed) {
    if (!cont_.Check() || !s.Connected()) return;
    DoResult(TResult(TKind::AddFile, path), s);
  }
}

void TNetworkShareDownHandle::StartExtraWorkers() {
  // Up to kExtraConnections tries; one that gets no connection is skipped, and one the owner does
  // not answer "OK" on is ended and handed back.
  for (int i = 0; i < ShareDownRun::kExtraConnections; ++i) {
    if (!cont_.Check()) return;
    TShareConnOutcome outcome;
    auto s = MyShareDownConnectHandler().getShareConn(
        SharePath, OwnerID, [] { return MyShareDownHandler().getIsRun(); }, outcome);
    if (!s) continue;
    if (MySocketUtil::RevData(*s, 60) == "OK") {
      workers_.push_back(std::make_unique<TShareDownThread>(*this, OwnerID, std::move(s)));
    } else if (s->Connected()) {
      MySocketUtil::SendData(*s, std::string(FileReq::kEnd));
      MyShareDownConnectHandler().AddLastConn(OwnerID, std::move(s));
    }
  }
}

// The first file of an archive reserves an idle worker, waiting for one if all are busy; when
// every worker is lost they are dropped and the main connection packs. The archive is dispatched
// once it reaches kMaxPackCount files or kMaxPackBytes bytes.
void TNetworkShareDownHandle::Pack(const TResult& r) {
  if (!workers_.empty() && reserved_ < 0) {
    DebugLock.Debug("FindZipThread");
    for (;;) {
      uint64_t seen = Changes();
      bool anyAlive = false;
      for (size_t i = 0; i < workers_.size() && reserved_ < 0; ++i) {
        anyAlive = anyAlive || !workers_[i]->Lost();
        if (workers_[i]->IsIdle()) reserved_ = static_cast<int>(i);
      }
      // The reservation lasts until FlushPack ends it.
      if (reserved_ >= 0) break;
      if (!anyAlive) {
        workers_.clear();  // all lost: on without them
        break;
      }
      WaitChange(seen);
      Beat();
      if (!cont_.Check()) return;
    }
  }
  if (reserved_ >= 0) {
    // The reserved connection carries nothing else until its archive is
    // fetched, so its requests go out in few writes: the same bytes in the
    // same order, without two system calls and two packets per file.
    workers_[reserved_]->Used = true;
    packRequests_ += MySocketUtil::FrameText(FileReq::kPackFile);
    packRequests_ += MySocketUtil::FrameText(r.RemotePath);
    // At least kPackRequestBytes go out in one write; the remainder waits for FlushPack.
    if (packRequests_.size() >= kPackRequestBytes) SendPackRequests();
  } else {
    // Without a worker, requests go straight out on the main connection, which later fetches the
    // archive itself.
    packedOnMain_ = true;
    MySocketUtil::SendData(*main_, std::string(FileReq::kPackFile));
    MySocketUtil::SendData(*main_, r.RemotePath);
  }
  pack_.Packed.push_back(r.RemotePath);
  pack_.PackedSizes.push_back(r.FileSize);
  pack_.PackedBytes += r.FileSize;
  if (static_cast<int>(pack_.Packed.size()) >= ShareDownRun::kMaxPackCount ||
      pack_.PackedBytes >= ShareDownRun::kMaxPackBytes)
    FlushPack();
}

// The reserved worker has no job while requests pile up, so taking its socket lock only guards
// against beats.
void TNetworkShareDownHandle::SendPackRequests() {
  if (packRequests_.empty() || reserved_ < 0) return;
  TShareDownThread& w = *workers_[reserved_];
  std::lock_guard g(w.SocketLock);
  w.Socket().SendAll(packRequests_);
  packRequests_.clear();
}

// Sends any buffered requests, then hands the archive to the reserved worker, or runs it on the
// main connection. The reservation and pack_ are reset before dispatch, so the next Pack starts a
// new archive.
void TNetworkShareDownHandle::FlushPack() {
  SendPackRequests();
  if (pack_.Packed.empty()) return;
  TResult zip = std::move(pack_);
  pack_ = TResult(TKind::GetZip);
  zip.Kind = TKind::GetZip;
  zip.RemotePath = RemoteJoin(SharePath, kZipName, sep_);
  int reserved = reserved_;
  reserved_ = -1;
  if (reserved < 0) {
    DoResult(zip, *main_);
  } else if (!workers_[reserved]->Give(zip)) {
    // Its connection went with the requests: the files come one by one.
    for (const auto& path : zip.Packed) DoResult(TResult(TKind::AddFile, path), *main_);
  }
}

// Returns once no worker is busy or the run stops, beating on the main connection while it waits.
void TNetworkShareDownHandle::WaitWorkers() {
  DebugLock.Debug("Wait Thread Stop");
  for (;;) {
    uint64_t seen = Changes();
    bool busy = false;
    for (auto& w : workers_) busy = busy || w->IsBusy();
    if (!busy || !MyShareDownHandler().getIsRun()) return;
    WaitChange(seen);
    Beat();
  }
}

// Sends kPackErrors and splits the one answer on "<f>", skipping empty pieces: "a<f>b<f>" gives a
// and b. No connection or an empty answer adds nothing.
void TNetworkShareDownHandle::CollectPackErrors(TTcpSocket& s, std::vector<std::string>& paths) {
  if (!s.Connected()) return;
  MySocketUtil::SendData(s, std::string(FileReq::kPackErrors));
  std::string text = MySocketUtil::RevData(s, 60);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("<f>", pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) paths.push_back(text.substr(pos, end - pos));
    pos = end + 3;
  }
}

// A single file's results run in order on the main connection. For a folder: non-empty files up to
// kMaxPackFileSize are packed, other files go to an idle unreserved worker or the main connection,
// and the rest run on the main connection. An unstopped run then sends the last archive, waits for
// workers, and fetches every file the owners could not pack, one by one.
void TNetworkShareDownHandle::Download() {
  if (IsFile) {
    for (const auto& r : Results) {
      if (!cont_.Check()) return;
      DoResult(r, *main_);
    }
    return;
  }
  // Extra connections only when enabled, there is work, and the owner is a LAN computer.
  if (ShareDownRun::UseExtraWorkers && !Results.empty() &&
      MyNetPcInfoReadUtil::ReadIsLanPc(OwnerID))
    StartExtraWorkers();
  bool stopped = false;
  for (const auto& r : Results) {
    if (!cont_.Check()) {
      stopped = true;
      break;
    }
    if (r.Kind == TKind::AddFile && r.FileSize > 0 &&
        r.FileSize <= ShareDownRun::kMaxPackFileSize) {
      Pack(r);
    } else if (r.Kind == TKind::AddFile) {
      TShareDownThread* idle = nullptr;
      for (size_t i = 0; i < workers_.size() && !idle; ++i)
        if (static_cast<int>(i) != reserved_ && workers_[i]->IsIdle()) idle = workers_[i].get();
      // A worker lost between IsIdle and Give refuses the job, and the main connection runs it.
      if (!idle || !idle->Give(r)) DoResult(r, *main_);
    } else {
      DoResult(r, *main_);
    }
    // The main connection may sit idle while workers transfer, so it beats every 9 seconds here.
    if (Clock::now() - lastBeat_ > std::chrono::seconds(9)) {
      lastBeat_ = Clock::now();
      FieldMsg::Send(*main_, "FileReq", std::string(FileReq::kHeartBeat));
    }
  }
  if (!stopped) {
    FlushPack();
    WaitWorkers();
    std::vector<std::string> failed;
    for (auto& w : workers_) {
      std::lock_guard g(w->SocketLock);
      // Only workers that carried something and are still connected are asked; each is idle by
      // now, and the lock keeps beats off the socket.
      if (w->Used && !w->Lost()) CollectPackErrors(w->Socket(), failed);
    }
    if (packedOnMain_) CollectPackErrors(*main_, failed);
    for (const auto& path : failed) {
      if (!cont_.Check()) break;
      DoResult(TResult(TKind::AddFile, path), *main_);
    }
  }
  // The main connection plus every worker that carried something.
  int used = 1;
  for (auto& w : workers_) used += w->Used ? 1 : 0;
  gLastRunConnections = used;
  // Destroying the workers joins their threads and hands their connections back.
  workers_.clear();
}

// ---- the local run: from this computer's own local shares
// A local download's copy of one file, reporting to the item.
std::unique_ptr<TReportingCopyHandle> DownCopy(const std::string& source, const std::string& target,
                                               const TShareDownKey& key, TDownProgress& progress,
                                               TDownContinue& cont) {
  // progress and cont are captured by reference and must outlive the copy; the key is copied into
  // the hooks that need it.
  TReportingCopyHandle::THooks hooks;
  hooks.Progress = [&progress](int64_t n) { progress.Add(n); };
  hooks.Flush = [&progress] { progress.Flush(); };
  hooks.Continue = [&cont] { return cont.Check(); };
  hooks.LackSpace = [key](const TReportingCopyHandle&) {
    ShareDownAppApi::SetIsLackSpace(key.first, key.second, true);
  };
  hooks.Error = [key](const char* kind, const TReportingCopyHandle& c) {
    ShareDownAppApi::AddError(key.first, key.second,
                              {kind, c.Source, c.FileSize, c.Position, c.LastError.Text});
  };
  // An interrupted copy leaves a continuation record at its current position, which the next local
  // run checks.
  hooks.Interrupted = [key](const TReportingCopyHandle& c) {
    ShareDownContinusApi::AddItem(key.first, key.second,
                                  {c.Source, c.FileSize, c.Position, c.FileTime});
  };
  return std::make_unique<TReportingCopyHandle>(source, target, std::move(hooks));
}

// Compares and copies from a share on this computer; the same comparison runs with a local lister,
// and files are copied instead of received.
class TLocalRestoreHandle : public TShareDownHandle {
 public:
  using TShareDownHandle::TShareDownHandle;
  void Update();

 private:
  bool ListSource(const std::string& folder, TScanFileHash& files,
                  TScanFolderHash& folders) override {
    TLocalFolderFindHandle reader;
    reader.FolderPath = folder;
    reader.ScanFileHash = &files;
    reader.ScanFolderHash = &folders;
    reader.SkipLinks = true;
    reader.Update();
    // A folder that could not be read is not an empty one: taken as empty,
    // it would remove every copied file beneath it.
    if (reader.LastError) LogLine("download: " + reader.LastError.Text);
    return !reader.LastError;
  }
  // Reads the source's size and time into the copy and starts at position; 0 copies the whole
  // file.
  bool Copy(const std::string& source, int64_t position) {
    std::string target;
    if (!LocalOf(source, target, false)) return false;
    auto copy = DownCopy(source, target, {SharePath, OwnerID}, progress_, cont_);
    ReadLocalFileInfo(source, copy->FileSize, copy->FileTime);
    copy->SetPosition(position);
    return copy->Update();
  }
};

// Checks the share exists and the save folder is usable, resumes recorded copies, compares, then
// carries out the results in order and completes.
void TLocalRestoreHandle::Update() {
  if (!MyShareDownHandler().getIsRun()) return;
  bool exists = platform::FileExists(SharePath) || platform::FolderExists(SharePath);
  ShareDownAppApi::SetIsExist(SharePath, OwnerID, exists);
  ShareDownAppApi::SetIsLackSpace(SharePath, OwnerID, false);
  if (!exists || !PrepareSaveFolder()) return;
  ShareDownAppApi::ClearErrors(SharePath, OwnerID);
  DebugLock.Debug("ContinuesHandle");
  for (const auto& r : ShareDownInfoReadUtil::ReadContinuesList(SharePath, OwnerID)) {
    if (!cont_.Check()) return;
    int64_t size = 0, have = 0;
    TDateTime time, localTime;
    std::string target;
    // A record is resumed only when the source is unchanged and the copy holds exactly the
    // recorded bytes: position 400 with 400 local bytes resumes, 600 does not and is dropped.
    bool same = ReadLocalFileInfo(r.FilePath, size, time) && size == r.FileSize &&
                ScanTimeEquals(time, r.FileTime) && LocalOf(r.FilePath, target, false) &&
                ReadLocalFileInfo(target, have, localTime) && have == r.Position;
    if (same) {
      ShareDownAppApi::SetStatus(SharePath, OwnerID, "Downloading");
      // A failed copy keeps its record; a finished or mismatched one is removed.
      if (!Copy(r.FilePath, r.Position)) continue;
    }
    ShareDownContinusApi::RemoveItem(SharePath, OwnerID, r.FilePath);
  }
  DebugLock.Debug("ScanPathHandle");
  ShareDownAppApi::SetStatus(SharePath, OwnerID, "Analyzing");
  if (IsFile) {
    int64_t size = 0, have = 0;
    TDateTime time, localTime;
    if (ReadLocalFileInfo(SharePath, size, time)) {
      TotalCount = 1;
      TotalSize = size;
      // A copy of matching size and time counts as done; otherwise one AddFile result copies it
      // over.
      if (ReadLocalFileInfo(SavePath, have, localTime) && have == size &&
          ScanTimeEquals(time, localTime)) {
        TotalCompletedSize = size;
      } else {
        Results.emplace_back(TKind::AddFile, SharePath, size, time);
      }
    }
  } else {
    TScanFileHash files;
    TScanFolderHash folders;
    // A failed listing or too many files stops the run before anything is copied, so an unreadable
    // folder removes nothing.
    if (!CompareFolder(SharePath, files, folders, false, 0)) return;
  }
  if (!MyShareDownHandler().getIsRun()) return;
  Totals();
  ShareDownAppApi::SetStatus(SharePath, OwnerID, "Downloading");
  DebugLock.Debug("RestoreFileHandle");
  std::error_code ec;
  for (const auto& r : Results) {
    if (!cont_.Check()) break;
    DebugLock.Debug(std::string(KindName(r.Kind)) + " : " + r.RemotePath);
    std::string target;
    if (r.Kind == TKind::AddFile) {
      Copy(r.RemotePath, 0);
    } else if (r.Kind == TKind::AddFolder && LocalOf(r.RemotePath, target)) {
      PeerPath::MakeFolderBeneath(SaveBase(), target);
    } else if (r.Kind == TKind::RemoveFile && LocalOf(r.RemotePath, target) &&
               (IsFile || target != SavePath)) {
      PeerPath::RemoveFileBeneath(SaveBase(), target);
    }
  }
  progress_.Flush();
  Complete();
}
}  // namespace

namespace ShareDownRun {
// The handle is built and run on the caller's thread, and the call returns when the run is over.
void Run(const TShareDownJobInfo& job) {
  if (!MyShareDownHandler().getIsRun()) return;
  if (job.Kind == TShareJobKind::DownLocal) {
    TLocalRestoreHandle(job).Update();
  } else {
    TNetworkShareDownHandle(job).Update();
  }
}
// The count from the latest network run that got a main connection.
int LastRunConnections() {
  return gLastRunConnections.load();
}
int LastRunArchives() {
  return gLastRunArchives.load();
}
}  // namespace ShareDownRun
