// The local copy: the same resume and progress rules as a stream, on one computer.
#include "transfer/FileStream.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "core/AppData.h"
#include "core/Msg.h"
#include "core/TimeUtil.h"
#include "platform/Platform.h"
#include "transfer/Scan.h"
#include "transfer/StreamInternal.h"

using namespace StreamDetail;

namespace {
// The copy buffer of this thread, as large as the largest block it needed
// so far. A fresh 8 MiB buffer per file, zeroed each time, was most of the
// cost of copying a small file.
char* CopyBuffer(size_t size) {
  thread_local std::unique_ptr<char[]> buffer;
  thread_local size_t capacity = 0;
  if (capacity < size) {
    buffer.reset(new char[size]);  // not zeroed: every byte used is read first
    capacity = size;
  }
  return buffer.get();
}
}  // namespace

// ---- local copy
TFileCopyHandle::TFileCopyHandle(std::string source, std::string target)
    : source_(std::move(source)), target_(std::move(target)), RefreshTime(Clock::now()) {}

bool TFileCopyHandle::CheckNextCopy() {
  if (++checkCount_ % 2 == 0) platform::SleepMs(1);
  if (MsSince(RefreshTime) >= kProgressRefreshMs) {
    RefreshCompletedSpace();
    RefreshTime = Clock::now();
  }
  return true;
}

bool TFileCopyHandle::Update() {
  int64_t size = 0;
  TDateTime time;
  if (!ReadLocalFileInfo(source_, size, time)) return false;
  if (Position > 0 && !platform::FileExists(target_)) return false;
  EnsureParent(target_);
  int64_t free =
      MyHardDisk::getHardDiskFreeSize(std::filesystem::path(target_).parent_path().string());
  if (free >= 0 && free < size - Position) {
    LastError = {ENOSPC, "No space left on device"};
    LackSpaceHandle();
    return false;
  }
  platform::TFile in, out;
  if (!in.Open(source_, platform::TFile::TMode::Read) || in.Size() != size) {
    LastError = in.LastError();
    ReadFileError();
    return false;
  }
  bool opened = Position > 0 ? out.Open(target_, platform::TFile::TMode::Write)
                             : out.Open(target_, platform::TFile::TMode::CreateOrWrite);
  if (!opened || out.Size() < Position || !out.Truncate(Position) || !out.Seek(Position)) {
    LastError = out.LastError();
    WriteFileError();
    return false;
  }
  char* block = CopyBuffer(static_cast<size_t>(std::min<int64_t>(kBlockSize, size - Position)));
  bool ok = true;
  while (Position < size) {
    if (!CheckNextCopy()) {
      ok = false;
      break;
    }
    long n = in.ReadAt(block, static_cast<size_t>(std::min<int64_t>(kBlockSize, size - Position)),
                       Position);
    if (n <= 0) {
      LastError = in.LastError();
      ReadFileError();
      ok = false;
      break;
    }
    if (!out.WriteAll(block, static_cast<size_t>(n))) {
      LastError = out.LastError();
      if (LastError.Code == ENOSPC) {
        LackSpaceHandle();
      } else {
        WriteFileError();
      }
      ok = false;
      break;
    }
    Position += n;
    AddCompletedSpace += n;
    if (speed_) speed_->AddCompleted(n);
  }
  in.Close();
  out.Close();
  if (ok) {
    SetFileTime(target_, time);
    RefreshCompletedSpace();
    return true;
  }
  InterruptedHandle();
  return false;
}

bool TReportingCopyHandle::CheckNextCopy() {
  // Progress goes to the item as the copy moves.
  if (AddCompletedSpace > 0) {
    hooks_.Progress(AddCompletedSpace);
    AddCompletedSpace = 0;
  }
  return hooks_.Continue();
}

void TReportingCopyHandle::RefreshCompletedSpace() {
  if (AddCompletedSpace > 0) hooks_.Progress(AddCompletedSpace);
  AddCompletedSpace = 0;
  hooks_.Flush();
}
