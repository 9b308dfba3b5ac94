#include "share/ShareHandler.h"

#include <chrono>
#include <future>

#include "core/App.h"
#include "core/DebugLock.h"
#include "core/Msg.h"
#include "core/SpeedCounter.h"
#include "core/WebDebug.h"
#include "net/Client.h"
#include "net/Listener.h"
#include "net/NetPcInfo.h"
#include "net/PcInfo.h"
#include "net/PcMsg.h"
#include "net/TcpConn.h"
#include "platform/File.h"
#include "share/SharePathInfo.h"
#include "share/SharePreview.h"
#include "transfer/Archive.h"
#include "transfer/FileStream.h"
#include "transfer/Listing.h"
#include "transfer/PathMapper.h"
#include "transfer/Scan.h"
#include "transfer/ServeLoop.h"

namespace {
// Archives this owner is sending now, on all its connections.
std::atomic<int> gArchivesSending{0};
using Clock = std::chrono::steady_clock;

std::atomic<TMyShareFileHandler*> gHandler{nullptr};

// The longest search name a requester may send; longer ones find nothing.
constexpr size_t kMaxSearchName = 1024;
// The archive path "35" names is only a name, never opened.
constexpr const char* kZipName = WireNames::kShareDownArchive;

void SendToPc(const std::string& pcId, std::unique_ptr<TMsgBase> msg) {
  if (auto* c = MyClient.load()) c->SendMsgToPc(pcId, std::move(msg));
}
template <class Msg>
void TellRequester(const std::string& pcId) {
  auto m = std::make_unique<Msg>();
  m->PcID = PcInfoSnapshot().PcID;
  SendToPc(pcId, std::move(m));
}

// The part of path below root as "/"-joined components, or false when path
// is not root itself or below it, or names a part that is refused.
bool RelativeParts(std::string_view path, std::string_view root, std::string& rel) {
  std::string below;
  std::vector<std::string> parts;
  if (!PeerPath::RelativeBelow(path, root, below) || !PeerPath::SplitRelative(below, parts))
    return false;
  rel.clear();
  for (const auto& p : parts) {
    if (!rel.empty()) rel += '/';
    rel += p;
  }
  return true;
}

std::string JoinBelow(const std::string& root, const std::string& rel) {
  if (rel.empty()) return root;
  return root.back() == '/' ? root + rel : root + "/" + rel;
}

// ---- a file (or the archive) to the requester, with the sharing hooks
class TShareFileSendHandle : public TNetworkFileSendHandle {
 public:
  // refused: the path was not accepted; it is sent as a file that does not
  // exist (size 0, nothing read).
  TShareFileSendHandle(std::string local, std::string shareRoot, std::string rel, bool refused,
                       std::string exchangeRoot, TRefreshSpeedInfo& meter,
                       const TMyShareFileHandler& owner)
      : TNetworkFileSendHandle(std::move(local)),
        shareRoot_(std::move(shareRoot)),
        rel_(std::move(rel)),
        refused_(refused),
        exchangeRoot_(std::move(exchangeRoot)),
        meter_(meter),
        owner_(owner) {}
  void FromMemory(std::string data, std::optional<TEncodedBlock> encoded = std::nullopt) {
    SetMemorySource(std::move(data), std::move(encoded));
  }

 protected:
  // Opened beneath the share before the header goes out, so neither the
  // header nor the bytes can come from a link that leads out of it.
  bool ReadSourceInfo(int64_t& size, TDateTime& time) override {
    if (refused_) return false;
    if (!SourceFile().OpenBeneath(shareRoot_, rel_)) {
      LastError = SourceFile().LastError();
      return false;
    }
    int64_t modified = -1;
    if (!SourceFile().SizeAndTime(size, modified) || size < 0 || modified < 0) {
      SourceFile().Close();
      return false;
    }
    time = FileTimeOf(modified);
    return true;
  }
  bool OpenSource() override {
    if (!SourceFile().IsOpen()) return false;
    return SourceFile().Size() == FileSize;
  }
  bool CheckNextSend() override {
    if (!TNetworkFileSendHandle::CheckNextSend() || !owner_.getIsRun()) return false;
    if (Clock::now() - checked_ < std::chrono::seconds(1)) return true;
    checked_ = Clock::now();
    return SharePathInfoReadUtil::ReadIsExistParent(exchangeRoot_);
  }
  void AddSendedSpace(int64_t n) override {
    MyRefreshSpeedHandler::AddUpload(n);
    // The requester's limit holds from its first report on, not only from
    // the meter's next second.
    bool newSpeed = meter_.AddCompleted(n);
    if (newSpeed || RevLimitSpace != appliedLimit_) {
      meter_.SetLimitInfo(RevLimitSpace > 0, RevLimitSpace);
      appliedLimit_ = RevLimitSpace;
    }
  }
  int64_t getLimitSpace() override { return meter_.LimitLeft(); }

 private:
  std::string shareRoot_, rel_;
  bool refused_;
  std::string exchangeRoot_;
  TRefreshSpeedInfo& meter_;
  const TMyShareFileHandler& owner_;
  Clock::time_point checked_ = Clock::now();
  int64_t appliedLimit_ = -1;
};

// ---- one root exchange
class TShareFileRequestHandle {
 public:
  TShareFileRequestHandle(TTcpSocket& s, TMyShareFileHandler& owner) : s_(s), owner_(owner) {}
  void Update();

 private:
  bool Access();
  void RequestLoop();
  void Dispatch(const std::string& code, const std::string& path, bool field);
  std::string ReadExtra(bool field) {
    return field ? FieldMsg::Rev(s_, owner_.RequestWaitSeconds)
                 : MySocketUtil::RevData(s_, owner_.RequestWaitSeconds);
  }
  void SendFile(const std::string& local, const std::string& rel, bool mapped, int64_t position);
  void SendArchive();

  TTcpSocket& s_;
  TMyShareFileHandler& owner_;
  std::string SharePath, DownloadPcID;
  std::string shareRoot_;  // the share SharePath lies in
  TRefreshSpeedInfo RefreshSpeedInfo;
  std::unique_ptr<TCompressShareFileHandle> CompressShareFileHandle;
  // One watch thread and one compression choice for the connection's streams.
  std::shared_ptr<TWatchRevThread> watch_;
  std::shared_ptr<TStreamChoice> choice_;
};

void TShareFileRequestHandle::Update() {
  DebugLock.Debug("ReadBaseInfo");
  MySocketUtil::TRequestDeadline request(owner_.RequestWaitSeconds);
  SharePath = MySocketUtil::RevData(s_, request.LeftSeconds());
  DownloadPcID = MySocketUtil::RevData(s_, request.LeftSeconds());
  if (DownloadPcID.empty()) {
    s_.Shutdown();
    return;
  }
  DebugLock.Debug("SendAccessResult");
  bool ok = Access();
  MySocketUtil::SendData(s_, ok ? "OK" : "NotExit");
  if (!ok) return;
  CompressShareFileHandle = std::make_unique<TCompressShareFileHandle>(shareRoot_, SharePath);
  DebugLock.Debug("HandleRequest");
  RequestLoop();
}

bool TShareFileRequestHandle::Access() {
  shareRoot_ = SharePathInfoReadUtil::ReadShareOf(SharePath);
  if (shareRoot_.empty()) return false;
  std::string rel;
  if (!RelativeParts(SharePath, shareRoot_, rel)) return false;
  // The share itself must be there (a folder on a drive that was removed is not).
  platform::TPathInfo info;
  return platform::StatPath(shareRoot_, info, true) && (info.IsFile || info.IsFolder);
}

void TShareFileRequestHandle::RequestLoop() {
  while (s_.Connected()) {
    if (!owner_.getIsRun()) {
      s_.Shutdown();
      return;
    }
    std::string line = MySocketUtil::RevData(s_, owner_.RequestWaitSeconds);
    if (line == FileReq::kEnd) return;
    if (line.empty()) {
      s_.Shutdown();
      return;
    }
    if (line == FileReq::kHeartBeat) continue;
    bool field = line.find("MsgType") != std::string::npos;
    std::string code = field ? MsgUtil::getMsgStr(line) : line;
    if (code == FileReq::kHeartBeat) continue;
    if (code == FileReq::kPackErrors) {
      MySocketUtil::SendData(s_, CompressShareFileHandle->ErrorText());
      continue;
    }
    std::string path = ReadExtra(field);
    if (path.empty()) {
      s_.Shutdown();
      return;
    }
    // Outside the exchange's share path, or its share was removed: no more
    // requests in this exchange.
    if (!PathIsShareOrBelow(path, SharePath) ||
        !SharePathInfoReadUtil::ReadIsExistParent(SharePath))
      return;
    DebugLock.Debug("HandleReq: " + code + "   " + path);
    Dispatch(code, path, field);
  }
}

void TShareFileRequestHandle::Dispatch(const std::string& code, const std::string& path,
                                       bool field) {
  std::string rel;
  bool mapped = RelativeParts(path, shareRoot_, rel) &&
                PeerPath::StaysBeneath(shareRoot_, JoinBelow(shareRoot_, rel));
  std::string local = JoinBelow(shareRoot_, rel);
  if (code == FileReq::kFileQuery) {
    if (mapped) {
      ListingServer::ServeFileQuery(s_, local);
    } else {
      FieldMsg::SendBool(s_, "IsExist", false);
    }
  } else if (code == FileReq::kFolderList || code == FileReq::kDeepList) {
    if (mapped) {
      ListingServer::ServeFolderList(s_, local, code == FileReq::kDeepList, true);
    } else {
      FieldMsg::Send(s_, "ReadResultStr", ListingText::Build({}, {}));
    }
  } else if (code == FileReq::kShareAddFile) {
    SendFile(local, rel, mapped, 0);
  } else if (code == FileReq::kShareResumeFile) {
    SendFile(local, rel, mapped, MySocketUtil::ToInt64(ReadExtra(field)));
  } else if (code == FileReq::kSearch) {
    std::string name = ReadExtra(field);
    if (mapped && name.size() <= kMaxSearchName) {
      ListingServer::ServeSearch(s_, local, name, true);
    } else {
      MySocketUtil::SendData(s_, std::string(FileReq::kEnd));
    }
  } else if (SharePreview::IsPreviewCode(code)) {
    int width = 0, height = 0;
    if (code == FileReq::kPreviewPicture) {
      width = MySocketUtil::ToInt(ReadExtra(field));
      height = MySocketUtil::ToInt(ReadExtra(field));
    }
    SharePreview::Serve(s_, code, path, shareRoot_, rel, mapped, width, height);
  } else if (code == FileReq::kPackFile) {
    if (!CompressShareFileHandle->AddFile(path, rel, mapped)) s_.Shutdown();
  } else if (code == FileReq::kFetchZip) {
    SendArchive();
  }
  // Unknown codes: read with their path, no answer.
}

void TShareFileRequestHandle::SendFile(const std::string& local, const std::string& rel,
                                       bool mapped, int64_t position) {
  TShareFileSendHandle file(local, shareRoot_, rel, !mapped, SharePath, RefreshSpeedInfo, owner_);
  file.FilePos = position;
  file.SetTcpSocket(&s_, watch_);
  file.ShareChoice(choice_);
  watch_ = file.Watch();
  choice_ = file.Choice();
  file.Update();
}

void TShareFileRequestHandle::SendArchive() {
  auto begun = std::chrono::steady_clock::now();
  TShareFileSendHandle zip(JoinBelow(SharePath, kZipName), shareRoot_, "", true, SharePath,
                           RefreshSpeedInfo, owner_);
  std::string data = CompressShareFileHandle->TakeArchive();
  // A requester's connections take turns on the link: while another
  // archive of this owner travels, this one has the time to be compressed;
  // when none does, the link would wait for the compressor.
  if (!choice_) choice_ = std::make_shared<TStreamChoice>();
  std::optional<TEncodedBlock> encoded;
  if (data.size() <= static_cast<size_t>(kBlockSize)) {
    TEncodedBlock block;
    // Its time went by while the link carried another archive: not this
    // archive's to count.
    if (gArchivesSending.load() > 0 && choice_->CompressAhead() &&
        SendFileUtil::EncodeAhead(data.data(), data.size(), block))
      begun = std::chrono::steady_clock::now();
    encoded = std::move(block);
  }
  zip.FromMemory(std::move(data), std::move(encoded));
  ++gArchivesSending;
  zip.SetTcpSocket(&s_, watch_);
  zip.ShareChoice(choice_);
  watch_ = zip.Watch();
  choice_ = zip.Choice();
  bool sent = zip.Update();
  --gArchivesSending;
  CompressShareFileHandle->Sent();
  // The requester unpacks, sending heartbeats, and says "37" when done.
  if (s_.Connected()) FieldMsg::RevAny(s_);
  // The archive's rate counts until then: what compressing saves on the
  // link must pay for the unpacking it can no longer overlap.
  if (sent && s_.Connected())
    choice_->Measured(zip.LastCompressed, zip.FileSize,
                      std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - begun)
                          .count());
}
}  // namespace

// ---- the archive of small files
bool TCompressShareFileHandle::AddError(const std::string& path) {
  if (errorBytes_ + path.size() + 3 > kMaxErrorBytes) return false;
  errorBytes_ += path.size() + 3;
  ZipErrorList.push_back(path);
  return true;
}

bool TCompressShareFileHandle::AddFile(const std::string& requestPath, const std::string& rel,
                                       bool mapped) {
  std::string name;
  platform::TFile file;
  bool named = RelativeParts(requestPath, exchangeRoot_, name) && !name.empty();
  bool opened = named && mapped && !rel.empty() &&
                (shareFolder_.IsOpen() || shareFolder_.Open(shareRoot_)) &&
                file.OpenBeneath(shareFolder_, rel);
  if (!opened) return AddError(requestPath);
  int64_t size = 0, modified = -1;
  if (!file.SizeAndTime(size, modified) || size <= 0 || size > kMaxPackFileSize || modified < 0 ||
      entries_.size() >= kMaxEntries || totalSize_ + size > kMaxArchiveBytes)
    return AddError(requestPath);
  // The packed bytes come from the process-wide budget (twice: the files,
  // then the archive made of them). No room soon: the requester fetches
  // this file by itself instead. After one such wait the rest of this
  // archive does not wait again, or a thousand files would take an hour.
  if (!lease_.Grow(2 * static_cast<size_t>(size), starved_ ? 0 : kBudgetWaitMs)) {
    starved_ = true;
    return AddError(requestPath);
  }
  TEntry entry{name, std::string(static_cast<size_t>(size), '\0'), modified};
  int64_t got = 0;
  while (got < size) {
    long n = file.ReadAt(entry.Data.data() + got, static_cast<size_t>(size - got), got);
    if (n <= 0) return AddError(requestPath);
    got += n;
  }
  totalSize_ += size;
  entries_.push_back(std::move(entry));
  return true;
}

std::string TCompressShareFileHandle::TakeArchive() {
  if (entries_.empty()) return {};
  std::vector<TArchiveEntry> entries;
  entries.reserve(entries_.size());
  for (auto& e : entries_)
    entries.push_back({std::move(e.Name), std::move(e.Data), e.ModifiedUnix});
  entries_.clear();
  totalSize_ = 0;
  starved_ = false;
  return BuildStoredArchive(entries);
}

std::string TCompressShareFileHandle::ErrorText() const {
  std::string text;
  for (const auto& path : ZipErrorList) {
    if (!text.empty()) text += "<f>";
    text += path;
  }
  return text;
}

// ---- the handler
TMyShareFileHandler::~TMyShareFileHandler() {
  StopRun();
}

void TMyShareFileHandler::ReceiveConn(std::unique_ptr<TTcpSocket> socket) {
  if (!IsRun) return;
  pool_.ServeIfIdle(
      std::move(socket),
      [](TTcpSocket& s, bool taken) { MySocketUtil::SendData(s, taken ? "0" : "-1"); },
      [this](TTcpSocket& s) { Serve(s); });
}

void TMyShareFileHandler::ReceiveBackConn(const std::string& downPcId) {
  if (!IsRun) return;
  DebugLock.Debug("ConnToDownPc");
  ServeLoop::ServeBackConn(
      pool_, downPcId,
      {"ShareDown", [](const std::string& pc) { TellRequester<TShareDownBackConnErrorMsg>(pc); },
       [](const std::string& pc) { TellRequester<TShareDownBackConnBusyMsg>(pc); }},
      [this](TTcpSocket& s) { Serve(s); });
}

void TMyShareFileHandler::Serve(TTcpSocket& s) {
  IsShareRun = true;
  GuardedStep("Share File Error", [&] {
    ServeLoop::Serve(
        s, {[this](TTcpSocket& c) { TShareFileRequestHandle(c, *this).Update(); },
            [](TTcpSocket& c) { MySocketUtil::SendData(c, std::string(FileReq::kReuse)); },
            [this] { return getIsRun(); }, IdleSeconds});
  });
  s.Shutdown();
}

void TMyShareFileHandler::StopRun(int deadlineMs) {
  IsRun = false;
  pool_.Stop(deadlineMs);
}

TMyShareFileHandler* MyShareFileHandlerIfAny() {
  return gHandler.load();
}
void CreateShareFileHandler() {
  if (!gHandler.load()) gHandler = new TMyShareFileHandler;
}
void FreeShareFileHandler() {
  delete gHandler.exchange(nullptr);
}

void RegisterShareHandlerLifecycle() {
  TAppLifecycle::OnCreate(TCreateStep::Sharing, [] {
    CreateShareFileHandler();
    // A network restart ends running exchanges; the next connection sets it again.
    NetworkHooks::OnNetworkRestart = [previous = NetworkHooks::OnNetworkRestart] {
      if (previous) previous();
      if (auto* h = gHandler.load()) h->IsShareRun = false;
    };
    ConnRouting::Register("ShareFile", [](std::unique_ptr<TTcpSocket> s) {
      if (auto* h = gHandler.load()) h->ReceiveConn(std::move(s));
    });
  });
  TAppLifecycle::OnStop(TStopSlot::Share, [] {
    if (auto* h = gHandler.load()) h->StopRun();
  });
  TAppLifecycle::OnFree(TFreeStep::Sharing, [] {
    NetworkHooks::OnNetworkRestart = nullptr;
    FreeShareFileHandler();
  });
}
