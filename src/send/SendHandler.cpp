#include "send/SendHandler.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "core/App.h"
#include "core/Log.h"
#include "core/SpeedCounter.h"
#include "core/Timer.h"
#include "core/WebDebug.h"
#include "net/Client.h"
#include "net/Listener.h"
#include "net/NetPcInfo.h"
#include "net/PcInfo.h"
#include "net/PcMsg.h"
#include "net/TcpConn.h"
#include "platform/Platform.h"
#include "send/SendInfo.h"
#include "send/SendPacker.h"
#include "send/SendReport.h"
#include "store/XmlChange.h"
#include "transfer/FileStream.h"
#include "transfer/Listing.h"
#include "transfer/SaveFolder.h"
#include "transfer/Scan.h"

namespace fs = std::filesystem;

namespace {
using Clock = std::chrono::steady_clock;

std::atomic<TMyFileSendHandler*> gHandler{nullptr};
std::atomic<TMyFileSendConnectHandler*> gConnect{nullptr};

// How long the job waits for the packer before it keeps the connection alive.
constexpr int kPackWaitMs = 200;

std::string PcOf(const std::string& root) {
  return SplitNetworkRootId(root).PcID;
}

// ---- the continue check of a job: the handler runs, the item is still
// there (looked at once per second), the connection holds
class TSendContinue {
 public:
  TSendContinue(std::string root, std::string source, TTcpSocket* socket)
      : root_(std::move(root)), source_(std::move(source)), socket_(socket) {}
  bool Check() {
    if (!MyFileSendHandler().getIsRun()) return false;
    if (socket_ && !socket_->Connected()) return false;
    if (Clock::now() - checked_ >= std::chrono::seconds(1)) {
      checked_ = Clock::now();
      exists_ = SendItemInfoReadUtil::ReadItem(root_, source_) != nullptr;
    }
    return exists_;
  }

 private:
  std::string root_, source_;
  TTcpSocket* socket_;
  Clock::time_point checked_ = Clock::now();
  bool exists_ = true;
};

// The speed meter of a job, limited by the send speed setting.
void ReloadLimit(TRefreshSpeedInfo& meter) {
  meter.SetLimitInfo(SendSpeedInfoReadUtil::getIsLimit(), SendSpeedInfoReadUtil::getLimitSpeed());
}

// ---- the hooks every send of a job shares
struct TJobProgress {
  std::string Root, Source;
  TRefreshSpeedInfo Meter;
  int64_t pending = 0;  // completed bytes not yet in the state file
  void Add(int64_t n) {
    Count(n);
    Moved(n);
  }
  // Bytes the destination holds for good: the progress.
  void Count(int64_t n) {
    SendItemAppApi::AddBackupCompletedSpace(Root, Source, n);
    pending += n;
  }
  // Bytes on the link: the speed and the limit. They count only once the
  // receiver confirms them (a block written, an archive unpacked), so a
  // kill of either side never takes progress back.
  void Moved(int64_t n) {
    MyRefreshSpeedHandler::AddUpload(n);
    if (Meter.AddCompleted(n)) {
      SendItemAppApi::SetSpeed(Root, Source, Meter.LastSpeed());
      ReloadLimit(Meter);
    }
  }
  void Flush() {
    SendItemAppApi::FlushCompletedSpace(Root, Source, pending);
    pending = 0;
    flushed = std::chrono::steady_clock::now();
  }
  // After a file of a local copy: the state file takes the progress once a
  // second, not once per file (a folder of small files made a change each).
  void FlushSoon() {
    if (std::chrono::steady_clock::now() - flushed >= std::chrono::seconds(1)) Flush();
  }
  std::chrono::steady_clock::time_point flushed = std::chrono::steady_clock::now();
  // A job that ends early (a stop) still leaves what it counted in the file.
  ~TJobProgress() {
    if (pending != 0) Flush();
  }
};

class TSendFileHandle : public TNetworkFileSendHandle {
 public:
  TSendFileHandle(std::string path, TJobProgress& progress, TSendContinue& cont, bool isZip)
      : TNetworkFileSendHandle(std::move(path)), progress_(progress), cont_(cont), isZip_(isZip) {}
  void FromMemory(std::string data, std::optional<TEncodedBlock> encoded) {
    SetMemorySource(std::move(data), std::move(encoded));
  }

 protected:
  bool CheckNextSend() override { return TNetworkFileSendHandle::CheckNextSend() && cont_.Check(); }
  void RefreshCompletedSpace() override {
    progress_.Flush();
    AddCompletedSpace = 0;
  }
  void AddSendedSpace(int64_t n) override { progress_.Moved(n); }
  void AddConfirmedSpace(int64_t n) override {
    if (!isZip_) progress_.Count(n);
  }
  int64_t getLimitSpace() override { return progress_.Meter.LimitLeft(); }
  void LackSpaceHandle() override {
    SendRootItemAppApi::SetIsLackSpace(progress_.Root, true);
    if (!isZip_) Error("Space Insufficient");
  }
  void InterruptedHandle() override {
    if (isZip_ || FileSize <= 0) return;
    SendItemAppApi::AddContinus(progress_.Root, progress_.Source,
                                {SendFilePath, FileSize, FilePos, FileTime});
  }
  void ReadFileError() override {
    if (!isZip_) Error("Read File Error");
  }
  void WriteFileError() override {
    if (!isZip_) Error("Write File Error");
  }
  void LostConnectError() override {
    Error("Lost Connect Error");
    SendItemAppApi::SetIsLostConn(progress_.Root, progress_.Source, true);
  }
  void SendFileError() override {
    Error("Send File Error");
    SendItemAppApi::SetIsLostConn(progress_.Root, progress_.Source, true);
  }

 private:
  void Error(const char* kind) {
    SendItemAppApi::AddError(progress_.Root, progress_.Source,
                             {kind, SendFilePath, FilePos, FileSize, LastError.Text});
  }
  TJobProgress& progress_;
  TSendContinue& cont_;
  bool isZip_;
};

// ---- comparisons: the source read with the item's filters
class TFilteredFolderScan : public TFolderScanHandle {
 public:
  const TFileFilterList* Include = nullptr;
  const TFileFilterList* Exclude = nullptr;
  TSendContinue* Continue = nullptr;

 protected:
  void ReadSourceLevel() override {
    TBackupFolderFindHandle reader;
    reader.FolderPath = SourceFolderPath;
    reader.ScanFileHash = &SourceFileHash;
    reader.ScanFolderHash = &SourceFolderHash;
    reader.IncludeFilter = Include;
    reader.ExcludeFilter = Exclude;
    reader.Update();
    SourceError = reader.LastError;
  }
  void CopyTo(TFilteredFolderScan& child, const std::string& childPath) const {
    child.SourceFolderPath = childPath;
    child.Include = Include;
    child.Exclude = Exclude;
    child.Continue = Continue;
  }
};

// ... against the receiver's copy
class TNetworkFolderScan : public TFilteredFolderScan {
 public:
  TTcpSocket* Socket = nullptr;
  THeatBeatHelper* Beat = nullptr;
  std::function<void(int64_t)> OnCount;

 protected:
  void ReadDesLevel() override {
    if (prepared_) return;
    TNetworkFolderFindDeepHandle reader;
    reader.FolderPath = SourceFolderPath;
    reader.TcpSocket = Socket;
    reader.ScanFileHash = &DesFileHash;
    reader.ScanFolderHash = &DesFolderHash;
    reader.Update();
  }
  bool CheckNextScan() override {
    if (Beat) Beat->CheckSend();
    if (OnCount && Clock::now() - counted_ >= std::chrono::seconds(1)) {
      counted_ = Clock::now();
      OnCount(FileCount);
    }
    return !Continue || Continue->Check();
  }
  std::unique_ptr<TFolderScanHandle> MakeChildScan(const std::string& childPath) override {
    auto child = std::make_unique<TNetworkFolderScan>();
    CopyTo(*child, childPath);
    child->Socket = Socket;
    child->Beat = Beat;
    child->OnCount = OnCount;
    return child;
  }
  // A deep listing holds the child's level already, unless it was cut short.
  void PrepareChild(TFolderScanHandle& child, const std::string& name) override {
    auto it = DesFolderHash.find(name);
    if (it == DesFolderHash.end() || !it->second->IsReaded) return;
    auto& c = static_cast<TNetworkFolderScan&>(child);
    c.DesFileHash = std::move(it->second->ScanFileHash);
    c.DesFolderHash = std::move(it->second->ScanFolderHash);
    c.prepared_ = true;
  }

 private:
  bool prepared_ = false;
  Clock::time_point counted_ = Clock::now();
};

class TNetworkFileScan : public TFileScanHandle {
 public:
  TTcpSocket* Socket = nullptr;

 protected:
  bool ReadDesFile(int64_t& size, TDateTime& time) override {
    TNetworkFileFindHandle find;
    find.FilePath = SourceFilePath;
    find.TcpSocket = Socket;
    find.Update();
    size = find.FileSize;
    time = find.FileTime;
    return find.IsExist;
  }
};

// The local destination of a source path: the save path and the part below the source.
std::string MapToSave(const std::string& path, const std::string& source,
                      const std::string& savePath) {
  if (path.size() <= source.size()) return savePath;
  return savePath + path.substr(source.size());
}

// ... against a local copy
class TLocalFolderScan : public TFilteredFolderScan {
 public:
  std::string DesFolderPath;

 protected:
  void ReadDesLevel() override {
    TLocalFolderFindHandle reader;
    reader.FolderPath = DesFolderPath;
    reader.ScanFileHash = &DesFileHash;
    reader.ScanFolderHash = &DesFolderHash;
    reader.Update();
  }
  bool CheckNextScan() override { return !Continue || Continue->Check(); }
  std::unique_ptr<TFolderScanHandle> MakeChildScan(const std::string& childPath) override {
    auto child = std::make_unique<TLocalFolderScan>();
    CopyTo(*child, childPath);
    child->DesFolderPath = JoinPath(DesFolderPath, fs::path(childPath).filename().string());
    return child;
  }
};

class TLocalFileScan : public TFileScanHandle {
 public:
  std::string DesFilePath;

 protected:
  bool ReadDesFile(int64_t& size, TDateTime& time) override {
    return ReadLocalFileInfo(DesFilePath, size, time);
  }
};

// A local send's copy of one file, reporting to the job.
std::unique_ptr<TReportingCopyHandle> SendCopy(const std::string& source, const std::string& target,
                                               TJobProgress& progress, TSendContinue& cont) {
  TReportingCopyHandle::THooks hooks;
  hooks.Progress = [&progress](int64_t n) { progress.Add(n); };
  hooks.Flush = [&progress] { progress.FlushSoon(); };
  hooks.Continue = [&cont] { return cont.Check(); };
  auto error = [&progress](const char* kind, const TReportingCopyHandle& c) {
    SendItemAppApi::AddError(progress.Root, progress.Source,
                             {kind, c.Source, c.Position, c.FileSize, c.LastError.Text});
  };
  hooks.Error = error;
  hooks.LackSpace = [&progress, error](const TReportingCopyHandle& c) {
    SendRootItemAppApi::SetIsLackSpace(progress.Root, true);
    error("Space Insufficient", c);
  };
  hooks.Interrupted = [&progress](const TReportingCopyHandle& c) {
    SendItemAppApi::AddContinus(progress.Root, progress.Source,
                                {c.Source, c.FileSize, c.Position, c.FileTime});
  };
  return std::make_unique<TReportingCopyHandle>(source, target, std::move(hooks));
}

// ---- one job
class TSendHandle {
 public:
  TSendHandle(std::string root, std::string source)
      : Root(std::move(root)), Source(std::move(source)) {
    progress_.Root = Root;
    progress_.Source = Source;
    ReloadLimit(progress_.Meter);
  }
  virtual ~TSendHandle() = default;
  virtual void Update() = 0;

 protected:
  void FileTotals(const TFileScanHandle& scan) {
    int64_t size = 0;
    TDateTime time;
    TotalCount = ReadLocalFileInfo(Source, size, time) ? 1 : 0;
    TotalSize = size;
    TotalCompletedSize = scan.CompletedSize;
  }
  void FolderTotals(const TFolderScanHandle& scan) {
    TotalCount = scan.FileCount;
    TotalSize = scan.FileSize;
    TotalCompletedSize = scan.CompletedSize;
  }
  // The source read with the item's filters, copies that outlive the scan.
  void PrepareFolderScan(TFilteredFolderScan& scan, TSendContinue* cont) {
    include_ = SendItemInfoReadUtil::ReadIncludeFilter(Root, Source);
    exclude_ = SendItemInfoReadUtil::ReadExcludeFilter(Root, Source);
    scan.SourceFolderPath = Source;
    scan.Include = &include_;
    scan.Exclude = &exclude_;
    scan.Continue = cont;
    scan.ScanResultList = &ScanResultList;
  }
  TFileFilterList include_, exclude_;
  std::string Root, Source;
  bool IsFile = false;
  TScanResultList ScanResultList;
  int64_t TotalCount = 0, TotalSize = 0, TotalCompletedSize = 0;
  TJobProgress progress_;
};

class TNetworkSendHandle : public TSendHandle {
 public:
  using TSendHandle::TSendHandle;
  void Update() override;
  std::unique_ptr<TTcpSocket> TcpSocket;

 private:
  bool Access();
  void Resume();
  bool Scan();
  void Transfer();
  void SendResult(const TScanResultInfo& r);
  bool SendFile(const std::string& path, const std::string& code, int64_t from);
  // Takes the archive out of r: it is sent from where it was packed.
  void SendZip(TPackAhead::TOut& out, std::chrono::steady_clock::time_point begun);
  void Complete();
  std::unique_ptr<TSendContinue> cont_;
  std::unique_ptr<THeatBeatHelper> beat_;
  // One watch thread and one compression choice for the job's streams.
  std::shared_ptr<TWatchRevThread> watch_;
  std::shared_ptr<TStreamChoice> choice_;
  TTcpSocket& S() { return *TcpSocket; }
};

bool TNetworkSendHandle::Access() {
  std::string answer = FieldMsg::Rev(S());
  if (answer.empty()) return false;
  SendRootItemAppApi::SetIsConnected(Root, true);
  SendRootItemAppApi::SetIsLackSpace(Root, false);
  SendRootItemAppApi::SetIsExist(Root, answer != "NotExit");
  SendItemAppApi::SetIsReceiveCancel(Root, Source, answer == "Cancel");
  SendRootItemAppApi::SetIsWrite(Root, answer != "CannotWrite");
  return answer == "OK";
}

void TNetworkSendHandle::Update() {
  TcpSocket = MyFileSendConnectHandler().getSendPcConn(Root, Source);
  if (!TcpSocket) return;
  MyFileSendHandler().SetActiveSocket(TcpSocket.get());
  struct TActiveGuard {
    ~TActiveGuard() { MyFileSendHandler().SetActiveSocket(nullptr); }
  } active;
  cont_ = std::make_unique<TSendContinue>(Root, Source, TcpSocket.get());
  beat_ = std::make_unique<THeatBeatHelper>(S());
  if (!Access()) {
    S().Close();
    return;
  }
  auto item = SendItemInfoReadUtil::ReadItem(Root, Source);
  bool exists = item && (platform::FileExists(Source) || platform::FolderExists(Source));
  if (item) SendItemAppApi::SetIsExist(Root, Source, exists);
  if (exists) {
    IsFile = item->IsFile;
    Resume();
    bool scanned = Scan();
    platform::ReleaseFreedMemory();  // the receiver's listing is gone: its peak goes too
    if (scanned) {
      Transfer();
      Complete();
    }
  }
  if (!S().Connected()) {
    // Lost on the way (not stopped by the user or the exit): the
    // lost-connection retry takes the item up again.
    if (item && MyFileSendHandler().getIsRun() &&
        !SendItemInfoReadUtil::ReadIsCompleted(Root, Source))
      SendItemAppApi::SetIsLostConn(Root, Source, true);
    return;
  }
  FieldMsg::Send(S(), "FileReq", std::string(FileReq::kEnd));
  watch_.reset();  // the watch thread goes before the connection is handed on
  MyFileSendHandler().SetActiveSocket(nullptr);  // the kept list owns it from here
  MyFileSendConnectHandler().AddLastConn(PcOf(Root), std::move(TcpSocket));
}

void TNetworkSendHandle::Resume() {
  SendItemAppApi::ClearErrors(Root, Source);
  auto records = SendItemInfoReadUtil::ReadContinuesList(Root, Source);
  if (records.empty()) return;
  SendItemAppApi::SetStartBackup(Root, Source);
  for (const auto& r : records) {
    if (!cont_->Check()) return;
    int64_t size = 0;
    TDateTime time;
    if (!ReadLocalFileInfo(r.FilePath, size, time) || size != r.FileSize ||
        !ScanTimeEquals(time, r.FileTime))
      continue;
    TNetworkFileFindHandle find;
    find.FilePath = r.FilePath;
    find.TcpSocket = TcpSocket.get();
    find.Update();
    // The receiver's copy is a prefix of this very file (its size and time
    // are the record's): go on from its end. The record's own position may
    // be older than that when the program ended without saying goodbye.
    if (!find.IsExist || find.FileSize < r.Position || find.FileSize > r.FileSize) continue;
    FieldMsg::Send(S(), "FileReq", std::string(FileReq::kResumeFile));
    FieldMsg::Send(S(), "FileReq", r.FilePath);
    if (SendFile(r.FilePath, "", find.FileSize))
      SendItemAppApi::RemoveContinus(Root, Source, r.FilePath);
  }
}

bool TNetworkSendHandle::Scan() {
  SendItemAppApi::SetAnalyzeBackup(Root, Source);
  if (IsFile) {
    TNetworkFileScan scan;
    scan.SourceFilePath = Source;
    scan.Socket = TcpSocket.get();
    scan.ScanResultList = &ScanResultList;
    scan.Update();
    FileTotals(scan);
  } else {
    TNetworkFolderScan scan;
    PrepareFolderScan(scan, cont_.get());
    scan.Socket = TcpSocket.get();
    scan.Beat = beat_.get();
    scan.OnCount = [this](int64_t n) { SendItemAppApi::SetScanningCount(Root, Source, n); };
    if (!scan.Update()) return false;
    FolderTotals(scan);
  }
  if (!MyFileSendHandler().getIsRun() || !S().Connected()) return false;
  SendItemAppApi::SetSpaceInfo(Root, Source, static_cast<int32_t>(TotalCount), TotalSize,
                               TotalCompletedSize);
  FieldMsg::Send(S(), "FileReq", std::string(FileReq::kTotals));
  FieldMsg::Send(S(), "TotalCount", TotalCount);
  FieldMsg::Send(S(), "TotalSize", TotalSize);
  FieldMsg::Send(S(), "TotalCompletedSize", TotalCompletedSize);
  return true;
}

bool TNetworkSendHandle::SendFile(const std::string& path, const std::string& code, int64_t from) {
  // A file gets its resume record, on disk, before its first byte goes, so
  // even a killed program resumes it and keeps what it counted.
  int64_t size = 0;
  TDateTime time;
  bool recorded = false;
  if (from == 0 && ReadLocalFileInfo(path, size, time) && size > 0) {
    SendItemAppApi::AddContinus(Root, Source, {path, size, 0, time});
    // A large file's record is on disk before its first byte counts, so a
    // kill never takes its progress back; a smaller one's follows soon.
    if (size >= kBlockSize) {
      SaveStateAndWait(kRecordSaveWaitMs);
    } else {
      SaveStateSoon();
    }
    recorded = true;
  }
  if (!code.empty()) {
    FieldMsg::Send(S(), "FileReq", code);
    FieldMsg::Send(S(), "SourceFilePath", path);
  }
  TSendFileHandle file(path, progress_, *cont_, false);
  file.FilePos = from;
  file.SetTcpSocket(TcpSocket.get(), watch_);
  file.ShareChoice(choice_);
  watch_ = file.Watch();
  choice_ = file.Choice();
  bool ok = file.Update();
  if (ok && recorded) SendItemAppApi::RemoveContinus(Root, Source, path);
  return ok;
}

void TNetworkSendHandle::SendZip(TPackAhead::TOut& out,
                                 std::chrono::steady_clock::time_point begun) {
  TScanResultInfo& r = out.Result;
  const std::vector<std::string>& paths = out.Paths;
  FieldMsg::Send(S(), "FileReq", std::string(FileReq::kZipFiles));
  FieldMsg::Send(S(), "ZipPath", r.SourceFilePath);
  TSendFileHandle zip(r.SourceFilePath, progress_, *cont_, true);
  zip.FromMemory(std::move(r.ZipStream), std::move(out.Encoded));
  zip.SetTcpSocket(TcpSocket.get(), watch_);
  zip.ShareChoice(choice_);
  watch_ = zip.Watch();
  choice_ = zip.Choice();
  bool ok = zip.Update();
  // The receiver says "37" once it has unpacked; heartbeats meanwhile.
  bool streamed = ok;
  if (ok && S().Connected()) ok = HeartBeatReceiver::CheckReceive(S()) == FileReq::kReuse;
  // The archive's rate counts from when the link was free for it to its
  // unpacking: what compressing saves on the link must pay for what it
  // costs around it, the wait for the packing worker included.
  if (ok)
    choice_->Measured(zip.LastCompressed, r.FileSize,
                      std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - begun)
                          .count());
  if (ok) {
    // The packed files count once the receiver has them on disk.
    progress_.Count(r.TotalSize);
    progress_.Flush();
  } else if (streamed) {
    // The receiver did not unpack it whole: none of it counts as sent.
    SendItemAppApi::AddError(Root, Source,
                             {"Write File Error", r.SourceFilePath, 0, 0,
                              "the receiving computer did not unpack every file"});
  }
  if (ok) {
    SendItemAppApi::AddCompletedLogs(Root, Source, paths);
  } else {
    SendItemAppApi::AddIncompletedLogs(Root, Source, paths);
  }
}

void TNetworkSendHandle::SendResult(const TScanResultInfo& r) {
  switch (r.Kind) {
    case TScanResultKind::AddFile:
      if (SendFile(r.SourceFilePath, FileReq::kAddFile, 0)) {
        SendItemAppApi::AddCompletedLogs(Root, Source, {r.SourceFilePath});
      } else {
        SendItemAppApi::AddIncompletedLogs(Root, Source, {r.SourceFilePath});
      }
      break;
    case TScanResultKind::AddFolder:
    case TScanResultKind::RemoveFile:
    case TScanResultKind::RemoveFolder: {
      static const char* const kCodes[] = {"", FileReq::kAddFolder, FileReq::kRemoveFile,
                                           FileReq::kRemoveFolder};
      FieldMsg::Send(S(), "FileReq", std::string(kCodes[static_cast<int>(r.Kind)]));
      FieldMsg::Send(S(), "SourceFilePath", r.SourceFilePath);
      break;
    }
    default:
      break;
  }
}

void TNetworkSendHandle::Transfer() {
  SendItemAppApi::SetStartBackup(Root, Source);
  if (IsFile) {
    for (const auto& r : ScanResultList) {
      if (!cont_->Check()) return;
      SendResult(r);
    }
    return;
  }
  // The next archive is packed (and compressed, when that pays) while the
  // current one travels and unpacks.
  if (!choice_) choice_ = std::make_shared<TStreamChoice>();
  TPackAhead ahead(Source, ScanResultList, choice_);
  bool first = true;
  auto linkFree = std::chrono::steady_clock::now();  // the link is free from here
  for (;;) {
    if (!cont_->Check()) return;  // the worker stops with `ahead`
    TPackAhead::TOut out;
    TPackAhead::TNext next = ahead.Next(out, kPackWaitMs);
    if (next == TPackAhead::TNext::End) return;
    if (next == TPackAhead::TNext::Wait) {
      beat_->CheckSend();  // the receiver waits for the next archive meanwhile
      continue;
    }
    if (out.Result.Kind == TScanResultKind::AddZip) {
      // The wait for the first archive is the start's, whichever way it goes.
      if (first) linkFree = std::chrono::steady_clock::now();
      first = false;
      SendZip(out, linkFree);
    } else {
      SendResult(out.Result);
    }
    linkFree = std::chrono::steady_clock::now();
  }
}

void TNetworkSendHandle::Complete() {
  if (!MyFileSendHandler().getIsRun() || !S().Connected()) return;
  if (!SendItemInfoReadUtil::ReadIsCompletedSpace(Root, Source)) return;
  FieldMsg::Send(S(), "FileReq", std::string(FileReq::kItemCompleted));
  SendItemAppApi::SetLastSendTime(Root, Source, DateTimeUtil::Now());
  SendItemAppApi::SetBackupCompleted(Root, Source);
}

class TLocalSendHandle : public TSendHandle {
 public:
  using TSendHandle::TSendHandle;
  void Update() override;

 private:
  std::string SavePath;
  TSendContinue cont_{Root, Source, nullptr};
};

void TLocalSendHandle::Update() {
  auto item = SendItemInfoReadUtil::ReadItem(Root, Source);
  if (!item) return;
  SavePath = SendItemInfoReadUtil::ReadLocalSavePath(Root, Source);
  IsFile = item->IsFile;
  SendRootItemAppApi::SetIsLackSpace(Root, false);
  bool rootExists = platform::FolderExists(Root);
  SendRootItemAppApi::SetIsExist(Root, rootExists);
  if (!rootExists || SavePath.empty()) return;
  std::error_code ec;
  fs::create_directories(IsFile ? fs::path(SavePath).parent_path() : fs::path(SavePath), ec);
  bool writable = FolderIsWritable(Root);
  SendRootItemAppApi::SetIsWrite(Root, writable);
  if (!writable) return;
  bool exists = platform::FileExists(Source) || platform::FolderExists(Source);
  SendItemAppApi::SetIsExist(Root, Source, exists);
  if (!exists) return;
  // Resume.
  SendItemAppApi::ClearErrors(Root, Source);
  for (const auto& r : SendItemInfoReadUtil::ReadContinuesList(Root, Source)) {
    if (!cont_.Check()) return;
    int64_t size = 0, desSize = 0;
    TDateTime time, desTime;
    std::string target = MapToSave(r.FilePath, Source, SavePath);
    if (!ReadLocalFileInfo(r.FilePath, size, time) || size != r.FileSize ||
        !ScanTimeEquals(time, r.FileTime) || !ReadLocalFileInfo(target, desSize, desTime) ||
        desSize != r.Position)
      continue;
    SendItemAppApi::SetStartBackup(Root, Source);
    auto copy = SendCopy(r.FilePath, target, progress_, cont_);
    copy->FileSize = size;
    copy->FileTime = time;
    copy->SetPosition(r.Position);
    if (copy->Update()) SendItemAppApi::RemoveContinus(Root, Source, r.FilePath);
  }
  // Scan.
  SendItemAppApi::SetAnalyzeBackup(Root, Source);
  if (IsFile) {
    TLocalFileScan scan;
    scan.SourceFilePath = Source;
    scan.DesFilePath = SavePath;
    scan.ScanResultList = &ScanResultList;
    scan.Update();
    FileTotals(scan);
  } else {
    TLocalFolderScan scan;
    PrepareFolderScan(scan, &cont_);
    scan.DesFolderPath = SavePath;
    if (!scan.Update()) return;
    FolderTotals(scan);
  }
  if (!MyFileSendHandler().getIsRun()) return;
  SendItemAppApi::SetSpaceInfo(Root, Source, static_cast<int32_t>(TotalCount), TotalSize,
                               TotalCompletedSize);
  // Results.
  SendItemAppApi::SetStartBackup(Root, Source);
  for (const auto& r : ScanResultList) {
    if (!cont_.Check()) return;
    std::string target = MapToSave(r.SourceFilePath, Source, SavePath);
    switch (r.Kind) {
      case TScanResultKind::AddFile: {
        auto copy = SendCopy(r.SourceFilePath, target, progress_, cont_);
        ReadLocalFileInfo(r.SourceFilePath, copy->FileSize, copy->FileTime);
        copy->Update();
        break;
      }
      case TScanResultKind::AddFolder:
        fs::create_directories(target, ec);
        break;
      case TScanResultKind::RemoveFile:
        platform::RemoveFile(target);
        break;
      case TScanResultKind::RemoveFolder:
        if (target != SavePath) fs::remove_all(target, ec);
        break;
      default:
        break;
    }
  }
  progress_.Flush();
  if (MyFileSendHandler().getIsRun() && SendItemInfoReadUtil::ReadIsCompletedSpace(Root, Source))
    SendItemAppApi::SetBackupCompleted(Root, Source);
}
}  // namespace

// ---- the worker
TMyFileSendHandler::~TMyFileSendHandler() {
  StopScan();
}

void TMyFileSendHandler::AddScanJob(TSendJobInfo job) {
  std::lock_guard g(ThreadLock);
  if (!IsRun) {  // under the lock: StopScan takes the worker under it
    if (this != gHandler.load()) ReportLateUse("the send worker");
    return;
  }
  SendJobList.push_back(std::move(job));
  if (IsCreateThread) return;
  if (FileSendHandleThread.joinable()) FileSendHandleThread.join();  // ended already
  IsCreateThread = true;
  FileSendHandleThread = std::thread([this] { Execute(); });
}

bool TMyFileSendHandler::getIsSending() {
  std::lock_guard g(ThreadLock);
  return IsRun && IsCreateThread;
}

void TMyFileSendHandler::Execute() {
  SendingPaused = false;
  IsSendRun = true;
  for (;;) {
    TSendJobInfo job;
    {
      std::lock_guard g(ThreadLock);
      if (!IsRun || SendJobList.empty()) {
        if (!IsSendRun) SendingPaused = true;
        IsCreateThread = false;
        idle_.notify_all();
        break;
      }
      job = std::move(SendJobList.front());
      SendJobList.pop_front();
    }
    GuardedStep("Send File Error", [&] { RunJob(job); });
    SendItemAppApi::SetStopBackup(job.DesItemID, job.SendPath);
  }
}

void TMyFileSendHandler::RunJob(const TSendJobInfo& job) {
  if (!getIsRun()) return;
  if (job.IsLocal) {
    TLocalSendHandle(job.DesItemID, job.SendPath).Update();
    return;
  }
  TNetworkSendHandle handle(job.DesItemID, job.SendPath);
  handle.Update();
}

void TMyFileSendHandler::StopSend() {
  // Paused from now on, not only once the worker has drained its queue: a
  // retry in between must not start the worker again.
  SendingPaused = true;
  IsSendRun = false;
}

void TMyFileSendHandler::SetActiveSocket(TTcpSocket* socket) {
  std::lock_guard g(activeLock_);
  active_ = socket;
  if (socket && !IsRun) socket->Shutdown();
}

void TMyFileSendHandler::StopScan() {
  std::thread worker;
  {
    std::lock_guard g(ThreadLock);
    IsRun = false;
    worker = std::move(FileSendHandleThread);
  }
  {
    std::lock_guard g(activeLock_);
    if (active_) active_->Shutdown();
  }
  if (worker.joinable()) worker.join();
}

bool TMyFileSendHandler::WaitIdle(int timeoutMs) {
  std::unique_lock g(ThreadLock);
  return idle_.wait_for(g, std::chrono::milliseconds(timeoutMs),
                        [this] { return !(IsRun && IsCreateThread); });
}

// ---- connections
TMyFileSendConnectHandler::TMyFileSendConnectHandler()
    : TPeerConnector({"ReceiveFile", [] { return std::make_unique<TSendItemBackConnMsg>(); },
                      [](TTcpSocket& s) { return MySocketUtil::ToBool(FieldMsg::Rev(s), true); }}) {
}

std::unique_ptr<TTcpSocket> TMyFileSendConnectHandler::getSendPcConn(const std::string& desItemId,
                                                                     const std::string& source) {
  TConnectOutcome outcome;
  std::unique_ptr<TTcpSocket> s = Connect(
      PcOf(desItemId), [] { return MyFileSendHandler().getIsRun(); }, outcome);
  if (outcome.Busy) SendItemAppApi::SetIsDesBusy(desItemId, source, true);
  if (outcome.NotConnected) SendRootItemAppApi::SetIsConnected(desItemId, false);
  if (!s) return nullptr;
  FieldMsg::Send(*s, "ReceiveRootPath", SplitNetworkRootId(desItemId).RootPath);
  FieldMsg::Send(*s, "SourcePath", source);
  FieldMsg::Send(*s, "PcID", PcInfoSnapshot().PcID);
  return s;
}

TMyFileSendHandler& MyFileSendHandler() {
  // Before the start or after the exit: a stopped stand-in that takes no job.
  static TMyFileSendHandler idle;
  auto* h = gHandler.load();
  if (h) return *h;
  idle.IsRun = false;
  return idle;
}
TMyFileSendConnectHandler& MyFileSendConnectHandler() {
  static TMyFileSendConnectHandler idle;
  auto* c = gConnect.load();
  if (c) return *c;
  idle.StopRun();  // connects nowhere
  return idle;
}
void CreateFileSendHandler() {
  if (!gConnect.load()) gConnect = new TMyFileSendConnectHandler;
  if (!gHandler.load()) gHandler = new TMyFileSendHandler;
}
void FreeFileSendHandler() {
  delete gHandler.exchange(nullptr);
  delete gConnect.exchange(nullptr);
}

void RegisterSendHandlerLifecycle() {
  TAppLifecycle::OnCreate(TCreateStep::Sending, [] {
    CreateFileSendHandler();
    ConnRouting::Register("SendFile", [](std::unique_ptr<TTcpSocket> s) {
      if (auto* c = gConnect.load()) c->AddBackConn(std::move(s));
    });
    TimerActions::Register("SendFileConnHeart", [] {
      if (auto* c = gConnect.load()) c->LastConnRefresh();
    });
  });
  TAppLifecycle::OnStop(TStopSlot::SendConnect, [] {
    if (auto* c = gConnect.load()) c->StopRun();
  });
  TAppLifecycle::OnStop(TStopSlot::SendScan, [] {
    if (auto* h = gHandler.load()) h->StopScan();
  });
  TAppLifecycle::OnFree(TFreeStep::Sending, [] { FreeFileSendHandler(); });
}
