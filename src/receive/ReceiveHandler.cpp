/*
 * Receives items that other PCs send into this PC's receive folders. An incoming or back
 * connection is served by the handler's pool, and each exchange on it reads the item's root,
 * source and owner, answers whether it may go on, and then serves coded requests: listings, files,
 * folders, removals and streamed archives, each mapped beneath the item's save path. Exchanges of
 * one item share a speed meter keyed by (root, source, owner). One process-wide handler lives in
 * gHandler and is created, stopped and freed by lifecycle steps. The API namespaces and message
 * handlers keep the stored receive info and the peers' view in step.
 */
#include "receive/ReceiveHandler.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "core/App.h"
#include "core/AppData.h"
#include "core/ChangeQueue.h"
#include "core/Log.h"
#include "core/SpeedCounter.h"
#include "core/TimeUtil.h"
#include "core/ViewState.h"
#include "core/WebDebug.h"
#include "net/Client.h"
#include "net/Listener.h"
#include "net/NetPcInfo.h"
#include "net/PcInfo.h"
#include "net/PcMsg.h"
#include "net/TcpConn.h"
#include "platform/File.h"
#include "platform/Platform.h"
#include "transfer/Archive.h"
#include "transfer/FileStream.h"
#include "transfer/Listing.h"
#include "transfer/PathMapper.h"
#include "transfer/ServeLoop.h"

namespace fs = std::filesystem;

namespace {
using TKey = std::tuple<std::string, std::string, std::string>;  // root, source, owner
using Clock = std::chrono::steady_clock;

// Serialises creating, replacing and clearing gHandler; hooks only load the pointer and skip their
// work when it is null.
std::mutex gOwnerLock;
std::atomic<TMyReceiveFileHandler*> gHandler{nullptr};

// ---- one speed meter per item, shared by the exchanges of that item
class TReceiveSpeedHandler {
 public:
  // Returns the meter that a live exchange of this item already holds, else a new one. The map
  // keeps weak pointers, so a meter dies with the last exchange that resets it, and each call
  // prunes expired entries.
  std::shared_ptr<TRefreshSpeedInfo> Acquire(const TKey& key) {
    std::lock_guard g(lock_);
    std::erase_if(meters_, [](const auto& e) { return e.second.expired(); });
    // For a missing key operator[] inserts an empty weak_ptr whose lock() is null, and the next
    // lines then fill that slot.
    if (auto meter = meters_[key].lock()) return meter;
    auto meter = std::make_shared<TRefreshSpeedInfo>();
    meters_[key] = meter;
    return meter;
  }

 private:
  std::mutex lock_;
  std::map<TKey, std::weak_ptr<TRefreshSpeedInfo>> meters_;
};
TReceiveSpeedHandler& SpeedHandler() {
  static TReceiveSpeedHandler h;
  return h;
}

// Without a client (MyClient null) the message is dropped.
void SendToPc(const std::string& pcId, std::unique_ptr<TMsgBase> msg) {
  if (auto* c = MyClient.load()) c->SendMsgToPc(pcId, std::move(msg));
}
void SendToAll(std::unique_ptr<TMsgBase> msg) {
  if (auto* c = MyClient.load()) c->SendMsgToAll(std::move(msg));
}
// Stamps the message with this PC's ID plus the item's root and source; RootMsg below does the
// same without a source.
template <class Msg>
std::unique_ptr<Msg> ItemMsg(const std::string& root, const std::string& source) {
  auto m = std::make_unique<Msg>();
  m->PcID = PcInfoSnapshot().PcID;
  m->ReceiveRootPath = root;
  m->SourcePath = source;
  return m;
}
template <class Msg>
std::unique_ptr<Msg> RootMsg(const std::string& root) {
  auto m = std::make_unique<Msg>();
  m->PcID = PcInfoSnapshot().PcID;
  m->ReceiveRootPath = root;
  return m;
}
int64_t FreeSpace(const std::string& folder) {
  return MyHardDisk::getHardDiskFreeSize(folder);
}

// ---- the stream into an item's file, with this feature's hooks
class TReceiveFileHandle : public TNetworkFileReceiveHandle {
 public:
  // The base class streams the bytes. These overrides report progress and failure against the
  // item's key and decide whether streaming goes on.
  TReceiveFileHandle(std::string path, TKey key, std::shared_ptr<TRefreshSpeedInfo> meter,
                     const TMyReceiveFileHandler& owner)
      : TNetworkFileReceiveHandle(std::move(path)),
        key_(std::move(key)),
        meter_(std::move(meter)),
        owner_(owner) {}

 protected:
  // Looks at most once a second and answers true in between. It stops the stream when the handler
  // no longer runs or the item is gone from the stored info, for example after a removal, so a
  // stop takes effect within about a second.
  bool CheckNextReceive() override {
    if (Clock::now() - checked_ < std::chrono::seconds(1)) return true;
    checked_ = Clock::now();
    auto& [root, source, owner] = key_;
    return owner_.getIsRun() && ReceiveItemInfoReadUtil::ReadIsExist(root, source, owner);
  }
  // Each arriving chunk of n bytes goes to the item's stored completed space, the global download
  // speed and the item's meter. The row's speed is refreshed only when AddCompleted reports a new
  // reading.
  void AddRevSpace(int64_t n) override {
    auto& [root, source, owner] = key_;
    ReceiveInfoWrite::AddCompletedSpace(root, source, owner, n);
    pending_ += n;
    MyRefreshSpeedHandler::AddDownload(n);  // the status bar's download speed
    if (meter_ && meter_->AddCompleted(n))
      ReceiveItemAppApi::SetSpeedInfo(root, source, owner, meter_->LastSpeed());
  }
  void LackSpaceHandle() override { Failed(true); }
  // A failure during a requested stop is not reported as a failure.
  void RevFileFaild() override {
    if (!IsStopTransfer) Failed(false);
  }
  // Stores completed space only if bytes arrived since the last store, then zeroes both the local
  // and the base class's counters.
  void RefreshCompletedSpace() override {
    if (pending_ != 0) ReceiveInfoWrite::StoreCompletedSpace();
    pending_ = 0;
    AddCompletedSpace = 0;
  }

 private:
  // The reason is LastError's text or a generic one. It is logged with the file path and set on
  // the row, flagging a lack of space when that caused it.
  void Failed(bool lackSpace) {
    auto& [root, source, owner] = key_;
    std::string reason = LastError ? LastError.Text : std::string("the file was not received");
    LogLine("receive: " + ReceiveFilePath + ": " + reason);
    ReceiveItemAppApi::SetFailure(root, source, owner, reason, lackSpace);
  }
  TKey key_;
  std::shared_ptr<TRefreshSpeedInfo> meter_;
  // A reference: the handler must outlive the stream. Its destructor stops the pool that runs the
  // exchanges.
  const TMyReceiveFileHandler& owner_;
  // Starts at construction, so the first real check comes a second into the stream.
  Clock::time_point checked_ = Clock::now();
  int64_t pending_ = 0;
};

// ---- one exchange
class TReceiveFileRequestHandle {
 public:
  TReceiveFileRequestHandle(TTcpSocket& s, TMyReceiveFileHandler& owner) : s_(s), owner_(owner) {}
  void Update();

 private:
  std::string Access();
  void RequestLoop();
  void Dispatch(const std::string& code, const std::string& local);
  void ReceiveArchive(const std::string& zipPath);
  TTcpSocket& s_;
  TMyReceiveFileHandler& owner_;
  std::string ReceiveRootPath, SourcePath, OwnerPcID, SavePath;
  bool IsZip = false, IsFile = false;
  std::shared_ptr<TRefreshSpeedInfo> meter_;
  // The key under which the item is stored and its meter shared.
  TKey Key() const { return {ReceiveRootPath, SourcePath, OwnerPcID}; }
};

// The three fields share one deadline, since LeftSeconds shrinks as each read takes time. An empty
// owner ends the exchange unanswered. If the item is not stored, its fields stay at their defaults
// and Access answers "Cancel".
void TReceiveFileRequestHandle::Update() {
  MySocketUtil::TRequestDeadline request(owner_.RequestWaitSeconds);
  ReceiveRootPath = FieldMsg::Rev(s_, request.LeftSeconds());
  SourcePath = FieldMsg::Rev(s_, request.LeftSeconds());
  OwnerPcID = FieldMsg::Rev(s_, request.LeftSeconds());
  if (OwnerPcID.empty()) {
    s_.Shutdown();
    return;
  }
  TReceiveItemInfo item;
  if (ReceiveItemInfoReadUtil::ReadItem(ReceiveRootPath, SourcePath, OwnerPcID, item)) {
    SavePath = item.SavePath;
    IsZip = item.IsZip;
    IsFile = item.IsFile;
  }
  std::string answer = Access();
  // The row shows the receive (its sender online) by the time the sender
  // hears "OK".
  if (answer == "OK") ReceiveItemAppApi::SetStartReceive(ReceiveRootPath, SourcePath, OwnerPcID);
  FieldMsg::Send(s_, "AccessResult", answer);
  if (answer != "OK") return;
  // Held for the loop only; resetting it lets Acquire drop the meter once no exchange of the item
  // holds it.
  meter_ = SpeedHandler().Acquire(Key());
  RequestLoop();
  meter_.reset();
  ReceiveItemAppApi::SetStopReceive(ReceiveRootPath, SourcePath, OwnerPcID);
}

// Checks run in order: root stored, item stored, root folder on disk, root writable, save path set
// and beneath the root. The first to fail picks the answer. The disk checks also update the root
// row's exists and writable flags. Before "OK" it creates the folder a file item goes into, or a
// folder item's own folder.
std::string TReceiveFileRequestHandle::Access() {
  if (!ReceiveRootInfoReadUtil::ReadIsExist(ReceiveRootPath)) return "NotExit";
  if (!ReceiveItemInfoReadUtil::ReadIsExist(ReceiveRootPath, SourcePath, OwnerPcID))
    return "Cancel";
  bool exists = platform::FolderExists(ReceiveRootPath);
  ReceiveRootItemAppApi::SetIsExist(ReceiveRootPath, exists);
  if (!exists) return "NotExit";
  bool writable = FolderIsWritable(ReceiveRootPath);
  ReceiveRootItemAppApi::SetIsWrite(ReceiveRootPath, writable);
  if (!writable) return "CannotWrite";
  // The save path's folder chain; it must lie in the root like everything else.
  if (SavePath.empty() || !PeerPath::StaysBeneath(ReceiveRootPath, SavePath)) return "NotExit";
  std::error_code ec;
  fs::create_directories(IsFile ? fs::path(SavePath).parent_path() : fs::path(SavePath), ec);
  return "OK";
}

// A code comes first. The end code closes normally, and an empty code closes the socket. Totals
// and completion carry no path. Every other code is followed by a path, mapped into the save path
// before dispatch.
void TReceiveFileRequestHandle::RequestLoop() {
  const std::string& root = ReceiveRootPath;
  while (s_.Connected()) {
    if (!owner_.getIsRun()) {
      s_.Shutdown();
      return;
    }
    std::string code = FieldMsg::Rev(s_, owner_.RequestWaitSeconds);
    if (code == FileReq::kEnd) return;
    if (code.empty()) {
      s_.Shutdown();
      return;
    }
    if (code == FileReq::kTotals) {
      // The sender's figures: never negative here, whatever arrives.
      int32_t count = std::max<int32_t>(0, MySocketUtil::ToInt(FieldMsg::Rev(s_)));
      int64_t size = std::max<int64_t>(0, MySocketUtil::ToInt64(FieldMsg::Rev(s_)));
      // size is already at least 0, so the clamp's bounds are ordered. For example size 500 with
      // done 700 stores 500, and done -3 stores 0.
      int64_t done = std::clamp<int64_t>(MySocketUtil::ToInt64(FieldMsg::Rev(s_)), 0, size);
      ReceiveItemAppApi::SetSpaceInfo(root, SourcePath, OwnerPcID, count, size, done);
      continue;
    }
    if (code == FileReq::kItemCompleted) {
      ReceiveItemAppApi::SetCompletedReceive(root, SourcePath, OwnerPcID);
      continue;
    }
    std::string path = FieldMsg::Rev(s_, owner_.RequestWaitSeconds);
    std::string local;
    if (!PeerPath::MapRequest(SavePath, path, SourcePath, local)) {
      // No answer; and a peer that names such paths gets no further exchange either.
      LogLine("a request path outside the item was refused");
      s_.Shutdown();
      return;
    }
    Dispatch(code, local);
  }
}

// A code that matches no branch does nothing, and the loop reads the next request.
void TReceiveFileRequestHandle::Dispatch(const std::string& code, const std::string& local) {
  std::error_code ec;
  if (code == FileReq::kFileQuery) {
    ListingServer::ServeFileQuery(s_, local);
  } else if (code == FileReq::kFolderList || code == FileReq::kDeepList) {
    ListingServer::ServeFolderList(s_, local, code == FileReq::kDeepList);
  } else if (code == FileReq::kAddFile || code == FileReq::kResumeFile) {
    // One stream per request, confined beneath the root by SetBeneath.
    TReceiveFileHandle file(local, Key(), meter_, owner_);
    file.SetBeneath(ReceiveRootPath);
    file.SetTcpSocket(&s_);
    bool ok = file.Update();
    // Only a fresh add of a zip item is unpacked, never a resume. Its space limit is the root's
    // free space, with a negative reading counted as 0.
    if (ok && code == FileReq::kAddFile && IsZip) {
      TArchiveOptions options;
      options.Base = ReceiveRootPath;
      options.SpaceLimit = std::max<int64_t>(0, FreeSpace(ReceiveRootPath));
      TArchiveResult result = ExtractArchiveFromFile(local, options);
      // The archive goes only once everything in it is out; otherwise it
      // stays, so nothing is lost.
      if (result.Opened && result.Skipped == 0) {
        platform::RemoveFile(local);
      } else {
        LogLine("a received zip item was not unpacked whole and is kept: " + local);
      }
    }
  } else if (code == FileReq::kAddFolder) {
    PeerPath::MakeFolderBeneath(ReceiveRootPath, local);
  } else if (code == FileReq::kRemoveFile) {
    // For a folder item a request naming the save path itself is ignored; other files, and a file
    // item's own file, are removed.
    if (local != SavePath || IsFile) PeerPath::RemoveFileBeneath(ReceiveRootPath, local);
  } else if (code == FileReq::kRemoveFolder) {
    PeerPath::RemoveFolderBeneath(ReceiveRootPath, local);
  } else if (code == FileReq::kZipFiles) {
    ReceiveArchive(local);
  }
}

// The answer to an archive that was not unpacked whole, in place of "37".
constexpr const char* kArchiveIncomplete = "ExtractError";

// The limit is the smaller of free space and the announced size. For instance 10 MB announced on a
// disk with 50 GB free gives a 10 MB limit with a reason naming the 10485760 bytes. With free at
// or below the announced size the options' own reason stays.
void TReceiveFileRequestHandle::ReceiveArchive(const std::string& zipPath) {
  // The archive unpacks to at most what the sender announced for the item
  // ("12"): no more bytes (so no entry larger than the item) or entries.
  TReceiveItemInfo item;
  ReceiveItemInfoReadUtil::ReadItem(ReceiveRootPath, SourcePath, OwnerPcID, item);
  int64_t announced = std::max<int64_t>(0, item.ItemSize);
  TArchiveOptions options;
  options.Base = SavePath;
  int64_t free = std::max<int64_t>(0, FreeSpace(ReceiveRootPath));
  options.SpaceLimit = std::min(free, announced);
  if (announced < free)
    options.SpaceLimitReason =
        "more than the " + std::to_string(announced) + " bytes the sender announced for the item";
  // Room for folder entries, which some packers add beside the files.
  options.MaxEntries =
      std::clamp<int64_t>(2 * int64_t(item.FileCount) + 16, 16, options.MaxEntries);
  // The time of the last heartbeat. Between entries CheckSend decides from it whether one is due
  // on s_, so a long unpack keeps the exchange alive.
  auto last = Clock::now();
  options.BetweenEntries = [&] { HeartBeatReceiver::CheckSend(s_, last); };
  options.OnEntry = [&](const std::string& name, bool written) {
    if (!written) LogLine("received archive: " + name + " was not written");
  };
  // The archive's name decides, on both ends, whether its blocks are
  // compressed on the wire (".mwzip" is not a zip name: they are).
  TReceiveFileHandle memory(zipPath, Key(), meter_, owner_);
  // The archive's bytes collect in memory.Memory, not a file. Growth and rewinds are passed on to
  // the streamer as they happen.
  memory.SetMemoryTarget();
  memory.SetTcpSocket(&s_);
  // Unpacked while it arrives (the streamer goes before the bytes it
  // reads); a stream that ends early leaves nothing behind.
  TArchiveStreamer streamer(options);
  memory.OnMemoryGrew = [&streamer](const char* data, size_t n) { streamer.Grew(data, n); };
  memory.OnMemoryRewound = [&streamer](size_t n) { streamer.Rewound(n); };
  // A failed stream or a lost connection ends here with no answer to the sender.
  if (!memory.Update() || !s_.Connected()) return;
  TArchiveResult result = streamer.Finish(memory.Memory);
  // Progress counts the files, not the archive that carried them, so a
  // completed item ends at its own size.
  int64_t diff = result.Bytes - static_cast<int64_t>(memory.Memory.size());
  ReceiveInfoWrite::AddCompletedSpace(ReceiveRootPath, SourcePath, OwnerPcID, diff);
  ReceiveInfoWrite::StoreCompletedSpace();
  if (!s_.Connected()) return;
  // "37" says every file is here. Anything else tells the sender the batch
  // did not arrive whole, so it counts none of it as sent; its next send
  // finds what is missing.
  bool whole = result.Opened && result.Skipped == 0;
  FieldMsg::Send(s_, "FileReq", std::string(whole ? FileReq::kReuse : kArchiveIncomplete));
}
}  // namespace

// ---- the handler
TMyReceiveFileHandler::~TMyReceiveFileHandler() {
  // Stops the pool before the handler's members go away.
  StopRun();
}

// Refused while not running. The first callback tells the peer "0" when a pool slot took the
// socket and "-1" when all were busy; the second serves it.
void TMyReceiveFileHandler::ReceiveConn(std::unique_ptr<TTcpSocket> socket) {
  if (!IsRun) return;
  pool_.ServeIfIdle(
      std::move(socket),
      [](TTcpSocket& s, bool taken) {
        FieldMsg::Send(s, "IsBusy", std::string(taken ? "0" : "-1"));
      },
      [this](TTcpSocket& s) { Serve(s); });
}

// Here this PC connects back to the sender. The two callbacks tell the sender by message when
// connecting failed or when no slot was free.
void TMyReceiveFileHandler::ReceiveBackConn(const std::string& sendPcId) {
  if (!IsRun) return;
  ServeLoop::ServeBackConn(pool_, sendPcId,
                           {"SendFile",
                            [](const std::string& pc) {
                              auto msg = std::make_unique<TSendItemBackConnErrorMsg>();
                              msg->PcID = PcInfoSnapshot().PcID;
                              SendToPc(pc, std::move(msg));
                            },
                            [](const std::string& pc) {
                              auto msg = std::make_unique<TSendItemBackConnBusyMsg>();
                              msg->PcID = PcInfoSnapshot().PcID;
                              SendToPc(pc, std::move(msg));
                            }},
                           [this](TTcpSocket& s) { Serve(s); });
}

// Marks receiving as active, then lets ServeLoop run exchanges on the socket while the handler
// runs and the socket stays within its idle time. The socket is shut down however the loop ends.
void TMyReceiveFileHandler::Serve(TTcpSocket& s) {
  IsReceiveRun = true;
  GuardedStep("Receive File Error", [&] {
    ServeLoop::Serve(
        s, {[this](TTcpSocket& c) { TReceiveFileRequestHandle(c, *this).Update(); },
            [](TTcpSocket& c) { FieldMsg::Send(c, "FileReq", std::string(FileReq::kReuse)); },
            [this] { return getIsRun(); }, IdleSeconds});
  });
  s.Shutdown();
}

// IsRun goes false first, so new connections are refused and request loops end, and then the pool
// is stopped within the deadline.
void TMyReceiveFileHandler::StopRun(int deadlineMs) {
  IsRun = false;
  pool_.Stop(deadlineMs);
}

// Creates the handler on first use, under the lock.
TMyReceiveFileHandler& MyReceiveFileHandler() {
  std::lock_guard g(gOwnerLock);
  if (!gHandler.load()) gHandler = new TMyReceiveFileHandler();
  return *gHandler.load();
}
// Replaces any earlier handler, deleting it while the lock is held.
void CreateReceiveFileHandler() {
  std::lock_guard g(gOwnerLock);
  delete gHandler.exchange(new TMyReceiveFileHandler());
}
// Takes the handler out under the lock but deletes it outside, so stopping its pool does not hold
// gOwnerLock.
void FreeReceiveFileHandler() {
  TMyReceiveFileHandler* gone;
  {
    std::lock_guard g(gOwnerLock);
    gone = gHandler.exchange(nullptr);
  }
  delete gone;  // its destructor stops the pool first
}

namespace ReceiveRootItemUserApi {
// A root that is already stored gives false. Otherwise its free space is measured once, stored for
// the window and sent to every PC.
bool AddItem(const std::string& root) {
  if (ReceiveRootInfoReadUtil::ReadIsExist(root)) return false;
  ReceiveInfoWrite::AddRoot(root);
  auto msg = RootMsg<TReceiveRootItemAddMsg>(root);
  msg->AvailableSpace = FreeSpace(root);
  ReceiveRootItemAppApi::SetAvailableSpace(root, msg->AvailableSpace);
  SendToAll(std::move(msg));
  return true;
}
bool RemoveItem(const std::string& root) {
  if (!ReceiveRootInfoReadUtil::ReadIsExist(root)) return false;
  ReceiveInfoWrite::RemoveRoot(root);
  ReceiveView::ForgetRoot(root);
  SendToAll(RootMsg<TReceiveRootItemRemoveMsg>(root));
  return true;
}
// A PC that comes online gets every root with its current free space, one message per root.
void OnlineSendRootList(const std::string& pcId) {
  for (const auto& root : ReceiveRootInfoReadUtil::ReadPathList()) {
    auto msg = RootMsg<TReceiveRootItemAddMsg>(root);
    msg->AvailableSpace = FreeSpace(root);
    SendToPc(pcId, std::move(msg));
  }
}
// Runs with each heartbeat: every root is measured again, stored and broadcast.
void SendAvailableSpaces() {
  for (const auto& root : ReceiveRootInfoReadUtil::ReadPathList()) {
    auto msg = RootMsg<TReceiveRootItemSetAvailableSpaceMsg>(root);
    msg->AvailableSpace = FreeSpace(root);
    ReceiveRootItemAppApi::SetAvailableSpace(root, msg->AvailableSpace);
    SendToAll(std::move(msg));
  }
}
}  // namespace ReceiveRootItemUserApi

namespace ReceiveItemAppApi {
// Takes the last name of the source. For example "C:\Photos\" gives end 8 and start 2, so
// "Photos", and "D:\" gives "D:", then "D".
void AddItem(const std::string& root, const std::string& source, const std::string& owner,
             bool isFile, bool isZip) {
  // The source's last name, in either style; a name that is not a plain
  // name (".." say) gets a neutral one instead.
  std::string name;
  size_t end = source.find_last_not_of("\\/");
  if (end != std::string::npos) {
    size_t start = source.find_last_of("\\/", end);
    name = source.substr(start == std::string::npos ? 0 : start + 1,
                         start == std::string::npos ? end + 1 : end - start);
  }
  if (name.size() == 2 && name[1] == ':') name.resize(1);  // a whole drive: its letter
  std::vector<std::string> parts;
  if (!PeerPath::SplitRelative(name, parts) || parts.size() != 1) name = "Received";
  TReceiveItemInfo item;
  item.SourcePath = source;
  item.OwnerID = owner;
  item.IsFile = isFile;
  item.IsZip = isZip;
  item.IsFirstReceive = true;
  // Two senders may add the same name before either has sent a byte: the
  // name is chosen and taken in one step, against the folder's other items too.
  static std::mutex addLock;
  std::lock_guard g(addLock);
  // Checked inside the lock, so a duplicate add from a second sender does nothing.
  if (ReceiveItemInfoReadUtil::ReadIsExist(root, source, owner)) return;
  // Every save path of every owner in the root, so the new name avoids items that have no files on
  // disk yet.
  std::set<std::string> reserved;
  for (const auto& other : ReceiveRootInfoReadUtil::ReadOwnerList(root))
    for (const auto& i : ReceiveRootInfoReadUtil::ReadOwnerPathList(root, other))
      reserved.insert(i.SavePath);
  item.SavePath = UniqueSavePath(root, name, isFile, reserved);
  ReceiveInfoWrite::AddItem(root, item);
  // A new row starts with its sender's state, not offline until the sender
  // next comes online.
  SetIsOnline(root, source, owner, MyNetPcInfoReadUtil::ReadIsOnline(owner));
  QueueFaceChange([] { MainFormApi::ShowNewReceive(); });
}
// The sender is told only when it did not cancel the item itself.
void RemoveItem(const std::string& root, const std::string& source, const std::string& owner) {
  if (!ReceiveItemInfoReadUtil::ReadIsSendCancel(root, source, owner)) {
    auto msg = ItemMsg<TReceiveItemRemoveMsg>(root, source);
    SendToPc(owner, std::move(msg));
  }
  ReceiveInfoWrite::RemoveItem(root, source, owner);
  ReceiveView::Forget(root, source, owner);
}
void SetSpaceInfo(const std::string& root, const std::string& source, const std::string& owner,
                  int32_t fileCount, int64_t itemSize, int64_t completedSpace) {
  ReceiveInfoWrite::SetSpaceInfo(root, source, owner, fileCount, itemSize, completedSpace);
}
void AddBackConn(const std::string& sendPcId) {
  if (auto* h = gHandler.load()) h->ReceiveBackConn(sendPcId);
}
}  // namespace ReceiveItemAppApi

// A valid add in an unknown root adds nothing but is still acknowledged. A known item is re-armed
// by clearing its completed and cancel flags. A new item past the path or count limits is dropped
// without an acknowledgement.
void RegisterReceiveHandlers() {
  PcMsgHandlers::Register("sf_asi", [](TPcMsgBase& base) {
    auto* m = dynamic_cast<TSendItemAddMsg*>(&base);
    if (!m) return;
    const std::string& root = m->ReceiveRootPath;
    if (ReceiveRootInfoReadUtil::ReadIsExist(root)) {
      if (ReceiveItemInfoReadUtil::ReadIsExist(root, m->SourcePath, m->PcID)) {
        ReceiveItemAppApi::SetIsCompleted(root, m->SourcePath, m->PcID, false);
        ReceiveItemAppApi::SetIsCancel(root, m->SourcePath, m->PcID, false);
      } else {
        // A sender may not crowd a folder with items: bounded per sender.
        if (m->SourcePath.empty() || m->SourcePath.size() > PeerPath::kMaxPathBytes ||
            ReceiveRootInfoReadUtil::ReadOwnerPathList(root, m->PcID).size() >= kMaxItemsPerSender)
          return;
        ReceiveItemAppApi::AddItem(root, m->SourcePath, m->PcID, m->IsFile, m->IsZip);
      }
    }
    SendToPc(m->PcID, ItemMsg<TSendItemAddCompletedMsg>(root, m->SourcePath));
  });
  // The sender removed the item, so it is marked cancelled and acknowledged.
  PcMsgHandlers::Register("sf_rsi", [](TPcMsgBase& base) {
    auto* m = dynamic_cast<TSfItemMsg*>(&base);
    if (!m) return;
    ReceiveItemAppApi::SetIsCancel(m->ReceiveRootPath, m->SourcePath, m->PcID, true);
    SendToPc(m->PcID, ItemMsg<TSendItemRemoveCompletedMsg>(m->ReceiveRootPath, m->SourcePath));
  });
  // Marks a stored item as waiting; the sender is acknowledged either way.
  PcMsgHandlers::Register("sf_wsi", [](TPcMsgBase& base) {
    auto* m = dynamic_cast<TSfItemMsg*>(&base);
    if (!m) return;
    if (ReceiveItemInfoReadUtil::ReadIsExist(m->ReceiveRootPath, m->SourcePath, m->PcID))
      ReceiveItemAppApi::SetWaitingReceive(m->ReceiveRootPath, m->SourcePath, m->PcID);
    SendToPc(m->PcID, ItemMsg<TSendItemWaitingCompletedMsg>(m->ReceiveRootPath, m->SourcePath));
  });
  PcMsgHandlers::Register("sf_bc", [](TPcMsgBase& m) { ReceiveItemAppApi::AddBackConn(m.PcID); });
}

// Registers the feature's steps: the handler, message and connection routing, and online and
// offline events on creation; stopping with the listener; and freeing afterwards.
void RegisterReceiveHandlerLifecycle() {
  TAppLifecycle::OnCreate(TCreateStep::Receiving, [] {
    CreateReceiveFileHandler();
    RegisterReceiveHandlers();
    ConnRouting::Register("ReceiveFile", [](std::unique_ptr<TTcpSocket> s) {
      if (auto* h = gHandler.load()) h->ReceiveConn(std::move(s));
    });
    PcEvents::Subscribe(
        TPcEventFeature::Receiving,
        [](const std::string& pcId) {
          ReceiveRootItemUserApi::OnlineSendRootList(pcId);
          ReceiveItemAppApi::SetPcIsOnline(pcId, true);
        },
        [](const std::string& pcId) { ReceiveItemAppApi::SetPcIsOnline(pcId, false); });
    NetworkHooks::OnClientHeartBeat = [] { ReceiveRootItemUserApi::SendAvailableSpaces(); };
    NetworkHooks::OnNetworkRestart = [] {
      if (auto* h = gHandler.load()) h->IsReceiveRun = false;  // set again by the next connection
    };
  });
  // The free space the windows show is measured here, never on the
  // window's thread (a slow disk would freeze it): once the stored folders
  // are read, then with each heartbeat.
  TAppLifecycle::OnCreate(TCreateStep::StartNetwork, [] {
    for (const auto& root : ReceiveRootInfoReadUtil::ReadPathList())
      ReceiveRootItemAppApi::SetAvailableSpace(root, FreeSpace(root));
  });
  TAppLifecycle::OnStop(TStopSlot::Listener, [] {
    if (auto* h = gHandler.load()) h->StopRun();
  });
  // Clears the network hooks first, then frees the handler.
  TAppLifecycle::OnFree(TFreeStep::Receiving, [] {
    NetworkHooks::OnClientHeartBeat = nullptr;
    NetworkHooks::OnNetworkRestart = nullptr;
    FreeReceiveFileHandler();
  });
}
