#include "send/SendPacker.h"

#include "core/Log.h"
#include "platform/File.h"
#include "platform/Platform.h"
#include "transfer/Archive.h"
#include "transfer/PathMapper.h"

bool TCompressSendFileHandle::AddFile(const std::string& path) {
  std::string rel;
  std::vector<std::string> parts;
  if (!PeerPath::RelativeBelow(path, sourceFolder_, rel) || !PeerPath::SplitRelative(rel, parts) ||
      parts.empty())
    return false;
  platform::TFile file;
  if (!file.Open(path, platform::TFile::TMode::Read)) return false;
  int64_t size = 0, modified = -1;
  if (!file.SizeAndTime(size, modified) || size < 1 || size > kMaxPackFileSize || modified < 0)
    return false;
  TEntry entry;
  entry.Path = path;
  for (const auto& p : parts) entry.Name += (entry.Name.empty() ? "" : "/") + p;
  entry.Data.resize(static_cast<size_t>(size));
  int64_t got = 0;
  while (got < size) {
    long n = file.ReadAt(entry.Data.data() + got, static_cast<size_t>(size - got), got);
    if (n <= 0) return false;  // unreadable, or it shrank: sent on its own
    got += n;
  }
  entry.ModifiedUnix = modified;
  totalSize_ += size;
  entries_.push_back(std::move(entry));
  return true;
}

std::optional<TScanResultInfo> TCompressSendFileHandle::Offer(const TScanResultInfo& result) {
  if (result.Kind != TScanResultKind::AddFile || !AddFile(result.SourceFilePath)) return result;
  if (Full()) return TakeZip();
  return std::nullopt;
}

std::optional<TScanResultInfo> TCompressSendFileHandle::TakeZip() {
  if (entries_.empty()) return std::nullopt;
  std::vector<TArchiveEntry> archive;
  archive.reserve(entries_.size());
  takenPaths_.clear();
  for (auto& e : entries_) {
    takenPaths_.push_back(std::move(e.Path));
    archive.push_back({std::move(e.Name), std::move(e.Data), e.ModifiedUnix});
  }
  TScanResultInfo result{TScanResultKind::AddZip, ZipPath(), 0, BuildStoredArchive(archive),
                         totalSize_};
  result.FileSize = static_cast<int64_t>(result.ZipStream.size());
  entries_.clear();
  totalSize_ = 0;
  return result;
}

std::string TCompressSendFileHandle::ZipPath() const {
  if (!sourceFolder_.empty() && sourceFolder_.back() == '/') return sourceFolder_ + kZipName;
  return sourceFolder_ + "/" + kZipName;
}

TPackAhead::TPackAhead(std::string sourceFolder, const TScanResultList& results,
                       std::shared_ptr<TStreamChoice> choice)
    : packer_(std::move(sourceFolder)), results_(results), choice_(std::move(choice)) {
  worker_ = std::thread([this] { Run(); });
}

TPackAhead::~TPackAhead() {
  Stop();
  if (worker_.joinable()) worker_.join();
}

void TPackAhead::Stop() {
  std::lock_guard g(lock_);
  stop_ = true;
  changed_.notify_all();
}

bool TPackAhead::Push(TOut out) {
  bool zip = out.Result.Kind == TScanResultKind::AddZip;
  std::unique_lock g(lock_);
  changed_.wait(g, [&] {
    return stop_ || (ready_.size() < kMaxReadyItems && (!zip || readyZips_ < kMaxReadyZips));
  });
  if (stop_) return false;
  if (zip) ++readyZips_;
  ready_.push_back(std::move(out));
  changed_.notify_all();
  return true;
}

void TPackAhead::Encode(TOut& zip) {
  const std::string& data = zip.Result.ZipStream;
  if (!choice_ || data.size() > static_cast<size_t>(kBlockSize)) return;
  TEncodedBlock block;
  // Only while an archive already waits for the link is there time to
  // compress this one; otherwise the link would wait for the compressor
  // (the first archive always goes as it is). So a link faster than the
  // compressor gets a mix, as much compressed as keeps it busy.
  bool backlog;
  {
    std::lock_guard g(lock_);
    backlog = readyZips_ > 0;
  }
  if (backlog && choice_->CompressAhead())
    SendFileUtil::EncodeAhead(data.data(), data.size(), block);
  zip.Encoded = std::move(block);
}

void TPackAhead::Run() {
  bool lowered = false;
  try {
    for (const auto& r : results_) {
      {
        std::lock_guard g(lock_);
        if (stop_) break;
      }
      std::optional<TScanResultInfo> out = packer_.Offer(r);
      if (!out) continue;
      TOut item{std::move(*out), {}, std::nullopt};
      bool zip = item.Result.Kind == TScanResultKind::AddZip;
      if (zip) {
        item.Paths = packer_.TakenPaths();
        Encode(item);
      }
      if (!Push(std::move(item))) break;
      // The first archive is awaited; the later ones are packed ahead of the
      // link, and where that competes for a core (at an archive's start,
      // say) the connection's own thread goes first.
      if (zip && !lowered) {
        platform::LowerThreadPriority();
        lowered = true;
      }
    }
    if (auto zip = packer_.TakeZip()) {
      TOut item{std::move(*zip), packer_.TakenPaths(), std::nullopt};
      Encode(item);
      Push(std::move(item));
    }
  } catch (const std::exception& e) {
    // Out of memory, say: what was packed so far is sent, the rest waits
    // for the next send, which scans again.
    LogLine(std::string("packing small files stopped: ") + e.what());
  }
  std::lock_guard g(lock_);
  done_ = true;
  changed_.notify_all();
}

TPackAhead::TNext TPackAhead::Next(TOut& out, int waitMs) {
  std::unique_lock g(lock_);
  if (!changed_.wait_for(g, std::chrono::milliseconds(waitMs),
                         [&] { return !ready_.empty() || done_; }))
    return TNext::Wait;
  if (ready_.empty()) return TNext::End;
  out = std::move(ready_.front());
  ready_.pop_front();
  if (out.Result.Kind == TScanResultKind::AddZip) --readyZips_;
  changed_.notify_all();
  return TNext::Item;
}
