/*
 * Requests file previews and holds their results in slots. Preview opens a slot and queues a job.
 * RunPreviewJob makes the preview here for kLocalOwner, but only for paths the registered share
 * check accepts. Otherwise it opens a root on the owner, and PreviewReply::Request sends the
 * kind's code, the path and, for pictures, the area. It then reads that kind's reply. Finish
 * replaces the slot's whole content and sets Done. Read copies the slot out and Close frees it. At
 * most kMaxResults slots are held, and the oldest id is evicted first.
 */
#include "sharedown/SharePreviewJob.h"

#include <map>
#include <mutex>

#include "preview/PreviewMakers.h"
#include "sharedown/ShareDownInfo.h"
#include "sharedown/ShareDownJobs.h"
#include "transfer/FileStream.h"

namespace {
// A Word reply: at most this many lines, and the text they join to.
constexpr size_t kMaxWordLines = 20000;
// Word text may reach twice the maker's own text limit.
constexpr size_t kMaxWordBytes = 2 * PreviewMaker::kMaxWordText;

struct TStore {
  std::mutex Lock;
  std::map<int, TPreviewResult> Results;
  int NextId = 0;
};
TStore& Store() {
  static TStore s;
  return s;
}

TPreviewResult NewResult(const std::string& path, const std::string& ownerId) {
  TPreviewResult r;
  r.Kind = PreviewKind::Of(path);
  r.FilePath = path;
  r.OwnerID = ownerId;
  return r;
}

// Evicts the smallest, oldest ids until a slot is free, then fills the new one with the kind
// guessed from the path.
int Open(const std::string& path, const std::string& ownerId) {
  auto& st = Store();
  std::lock_guard g(st.Lock);
  while (st.Results.size() >= SharePreviewApi::kMaxResults) st.Results.erase(st.Results.begin());
  int id = ++st.NextId;
  st.Results[id] = NewResult(path, ownerId);
  return id;
}

// Replaces the whole stored result, so every field the reader sees comes from r.
void Finish(int id, TPreviewResult r) {
  auto& st = Store();
  std::lock_guard g(st.Lock);
  auto it = st.Results.find(id);
  if (it == st.Results.end()) return;  // closed meanwhile: nobody shows it
  r.Done = true;
  it->second = std::move(r);
}

// The stream is capped by StreamCap for the kind. DataMade needs both a completed read and the
// owner's flag, and only then are the bytes moved into Data.
bool ReadStream(TTcpSocket& s, const std::string& path, TPreviewKind kind, TPreviewResult& r) {
  TNetworkFileReceiveHandle stream(path);
  stream.SetPreviewTarget(PreviewReply::StreamCap(kind));
  stream.SetTcpSocket(&s);
  bool ok = stream.Update();
  r.DataMade = ok && stream.PreviewMade;
  if (r.DataMade) r.Data = std::move(stream.Memory);
  return ok;
}

std::mutex gCheckLock;
std::function<bool(const std::string&)> gLocalShareCheck;

// Copies the check under the lock and calls it outside, so a concurrent SetLocalShareCheck never
// swaps it mid-call. With no check set, every path is refused.
bool IsInLocalShare(const std::string& path) {
  std::function<bool(const std::string&)> check;
  {
    std::lock_guard g(gCheckLock);
    check = gLocalShareCheck;
  }
  return check && check(path);
}

// A file of this computer's own shares: made here, by the owner's makers.
void MakeLocal(const TShareDownJobInfo& job, TPreviewResult& r) {
  platform::TFile file;
  if (!IsInLocalShare(job.SharePath)) {
    r.Status = "NotExit";
    return;
  }
  if (!file.Open(job.SharePath, platform::TFile::TMode::Read)) return;
  TPreviewSource src(file);
  TPreviewMade m = PreviewMaker::Make(r.Kind, src, PreviewKind::Extension(job.SharePath),
                                      job.PreviewWidth, job.PreviewHeight, TPreviewBudget());
  r.DataMade = m.DataMade;
  r.Data = std::move(m.Data);
  for (const auto& p : m.Paragraphs) r.Text += (r.Text.empty() ? "" : "\r\n") + p;
  // The sheet as a requester reads it from the wire, with the same caps.
  r.Sheet = ExcelReply::Parse(ExcelReply::Build(m.Rows));
  r.Entries = std::move(m.Entries);
  r.Exe = std::move(m.Exe);
  r.Music = std::move(m.Music);
}

// If OpenShareRoot fails, its status lands in r.Status. The connection is kept only after a
// complete reply, and otherwise it is destroyed when s goes out of scope.
void RunPreviewJob(const TShareDownJobInfo& job) {
  TPreviewResult r = NewResult(job.SharePath, job.OwnerID);
  if (job.OwnerID == kLocalOwner) {
    MakeLocal(job, r);
    return Finish(job.SessionID, std::move(r));
  }
  auto& queue = MySharePreviewHandler();
  auto s = OpenShareRoot(
      job, [&queue] { return queue.getIsRun(); }, r.Status);
  if (!s) return Finish(job.SessionID, std::move(r));
  queue.Watch(s.get());
  bool ok =
      PreviewReply::Request(*s, r.Kind, job.SharePath, job.PreviewWidth, job.PreviewHeight, r);
  queue.Unwatch(s.get());
  if (!ok) r.Status = "Cannot Connect to Owner";
  if (ok) KeepShareRoot(job.OwnerID, std::move(s));
  Finish(job.SessionID, std::move(r));
}
}  // namespace

namespace PreviewReply {
// Only Picture, Text and Program read streams; other kinds fall to the text head cap.
int64_t StreamCap(TPreviewKind kind) {
  switch (kind) {
    case TPreviewKind::Picture:
      return static_cast<int64_t>(PreviewMaker::kMaxJpegBytes);
    case TPreviewKind::Program:
      return static_cast<int64_t>(PreviewMaker::kMaxIconBytes);
    default:
      return PreviewText::kMaxHead;
  }
}

bool Request(TTcpSocket& s, TPreviewKind kind, const std::string& path, int width, int height,
             TPreviewResult& r) {
  if (!MySocketUtil::SendData(s, PreviewKind::Code(kind)) || !MySocketUtil::SendData(s, path))
    return false;
  // Only pictures send the display area, as two 32-bit integers.
  if (kind == TPreviewKind::Picture &&
      (!MySocketUtil::SendData(s, int32_t(width)) || !MySocketUtil::SendData(s, int32_t(height))))
    return false;
  switch (kind) {
    case TPreviewKind::Picture:
    case TPreviewKind::Text:
      return ReadStream(s, path, kind, r);
    case TPreviewKind::Word: {
      // Lines that would overflow kMaxWordBytes are still read, to reach the end mark, but are not
      // kept; a later shorter line can still fit. An empty line counts as success only while the
      // socket is connected.
      for (size_t lines = 0;; ++lines) {
        std::string line = MySocketUtil::RevData(s);
        if (line.empty()) return s.Connected();
        if (line == PreviewMarks::kWordEnd) return true;
        if (lines >= kMaxWordLines) return false;  // not a reply of this protocol
        if (r.Text.size() + line.size() > kMaxWordBytes) continue;
        if (!r.Text.empty()) r.Text += "\r\n";
        r.Text += line;
      }
    }
    case TPreviewKind::Excel: {
      std::string text = MySocketUtil::RevData(s);
      r.Sheet = ExcelReply::Parse(text);
      return s.Connected();
    }
    case TPreviewKind::Archive: {
      std::string text = MySocketUtil::RevData(s);
      r.Entries = ArchiveReply::Parse(text);
      return s.Connected();
    }
    case TPreviewKind::Program: {
      // Three text fields come first, then the icon stream, which is copied into Exe.Icon and also
      // stays in Data.
      auto v = FieldsReply::Parse(MySocketUtil::RevData(s), 3, PreviewMarks::kExeEmpty);
      r.Exe.FileVersion = v[0];
      r.Exe.Description = v[1];
      r.Exe.Copyright = v[2];
      bool ok = ReadStream(s, path, kind, r);
      if (r.DataMade) r.Exe.Icon = r.Data;
      return ok;
    }
    case TPreviewKind::Music: {
      auto v = FieldsReply::Parse(MySocketUtil::RevData(s), 4, PreviewMarks::kMusicEmpty);
      r.Music = {v[0], v[1], v[2], v[3]};
      return s.Connected();
    }
  }
  return false;
}
}  // namespace PreviewReply

namespace SharePreviewApi {
// If the queue refuses the job, the slot is finished at once with "Cannot Connect to Owner".
int Preview(const std::string& path, const std::string& ownerId, int width, int height) {
  int id = Open(path, ownerId);
  TShareDownJobInfo job;
  job.Kind = TShareJobKind::Preview;
  job.SharePath = path;
  job.OwnerID = ownerId;
  job.IsFile = true;
  job.SessionID = id;
  job.PreviewWidth = width;
  job.PreviewHeight = height;
  if (!MySharePreviewHandler().AddShareDownJob(std::move(job))) {
    TPreviewResult r = NewResult(path, ownerId);
    r.Status = "Cannot Connect to Owner";
    Finish(id, std::move(r));
  }
  return id;
}
// Returns a copy, so the slot may be closed while the caller uses it.
bool Read(int id, TPreviewResult& out) {
  std::lock_guard g(Store().Lock);
  auto it = Store().Results.find(id);
  if (it == Store().Results.end()) return false;
  out = it->second;
  return true;
}
void Close(int id) {
  std::lock_guard g(Store().Lock);
  Store().Results.erase(id);
}
void SetLocalShareCheck(std::function<bool(const std::string&)> check) {
  std::lock_guard g(gCheckLock);
  gLocalShareCheck = std::move(check);
}
}  // namespace SharePreviewApi

void RegisterSharePreviewRunner() {
  MySharePreviewHandler().SetRunner(RunPreviewJob);
}
