#include "send/SendPacker.h"

#include "platform/File.h"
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
  int64_t size = file.Size();
  int64_t modified = file.ModifiedUnix();
  if (size < 1 || size > kMaxPackFileSize || modified < 0) return false;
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
