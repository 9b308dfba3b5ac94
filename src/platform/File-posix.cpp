/*
 * Opens, reads, writes, lists and removes files and folders on a POSIX system, reporting every
 * failure as false plus a TFsError that pairs the errno with a step name and path. TFile opens
 * either by plain path or beneath a TFolder, an O_PATH handle to a directory: the relative path is
 * resolved through openat2 confined beneath it, or through a component-by-component walk that
 * refuses links and "."/"..". At open, TFile remembers the size and modified second it saw, and
 * SizeAndTime answers from that until a write, truncate, time change or close clears it.
 * MakeFoldersBeneath and RemoveBeneath walk folder handles in the same link-refusing way, and
 * EmptyFolder deletes a tree through descriptors only.
 */
#include "File.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

namespace {
// Always returns false so callers can write "return SetError(...)"; a null error records nothing.
// An errno of 0 becomes EIO so a failure never carries a success code. For step "open" and path
// "/x" the text is "open /x: " followed by the system's message.
bool SetError(TFsError* error, const char* step, const std::string& path) {
  if (error) {
    error->Code = errno ? errno : EIO;
    error->Text = std::string(step) + " " + path + ": " + std::strerror(error->Code);
  }
  return false;
}
}  // namespace

TFile::~TFile() {
  Close();
}

// Records the error against path_ as set by the latest Open or OpenBeneath, and returns false.
bool TFile::Fail(const char* step) {
  return SetError(&error_, step, path_);
}

bool TFile::Open(const std::string& path, TMode mode) {
  // All per-open state is reset first, so a failed open leaves no stale descriptor, error, Created
  // flag or remembered size behind.
  Close();
  path_ = path;
  error_ = {};
  created_ = false;
  opened_ = {};
  if (mode == TMode::Read) {
    // Non-blocking, so a named pipe cannot hold the open; cleared below.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } else if (mode == TMode::Write) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  } else {
    // Exclusive first, so Created tells whether this call made the file.
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // Created is true only when the exclusive create succeeded; on EEXIST the existing file is
    // opened for writing without truncating it. Any other error falls through to Fail.
    if (fd_ >= 0) {
      created_ = true;
    } else if (errno == EEXIST) {
      fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    }
  }
  if (fd_ < 0) return Fail("open");
  struct stat st {};
  // Size and time are remembered only when fstat succeeded, and only then is the file checked to
  // be regular.
  if (::fstat(fd_, &st) == 0) Remember(st.st_size, st.st_mtim.tv_sec);
  if (opened_.Valid && !S_ISREG(st.st_mode)) {
    Close();
    // Any non-regular file, such as a folder, a pipe or a device, is refused and reported as
    // EISDIR.
    errno = EISDIR;
    return Fail("open");
  }
  // Every status flag this open set is O_NONBLOCK: clearing them all is
  // one call, not a read and a write (files are opened by the thousand).
  if (mode == TMode::Read) ::fcntl(fd_, F_SETFL, 0);
  return true;
}

namespace {
// Component by component, no link followed: where openat2 is not available.
int OpenBeneathWalk(int dir, const std::string& rel, int lastFlags, mode_t mode) {
  // Opens each component relative to the previous one with O_NOFOLLOW, the middle ones as O_PATH
  // folders, closing each intermediate handle but never dir, which stays the caller's. For
  // "a/b/c.txt" it opens a in dir, b in a (closing a), then c.txt in b with lastFlags (closing b).
  // An empty part (from "a//b" or a leading slash), "." or ".." fails with EACCES.
  size_t start = 0;
  int current = dir;
  for (;;) {
    size_t slash = rel.find('/', start);
    std::string part =
        rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part == "." || part == "..") {
      if (current != dir) ::close(current);
      errno = EACCES;
      return -1;
    }
    bool last = slash == std::string::npos;
    int flags = last ? lastFlags | O_NOFOLLOW : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = ::openat(current, part.c_str(), flags, mode);
    // errno is saved across close so the caller sees why openat failed, not the close's result.
    int saved = errno;
    if (current != dir) ::close(current);
    errno = saved;
    if (next < 0 || last) return next;
    current = next;
    start = slash + 1;
  }
}

// openat2 beneath dir, or the walk where the kernel has no openat2.
int OpenAtBeneath(int dir, const std::string& rel, int flags, mode_t mode) {
  // RESOLVE_BENEATH rejects any resolution that leaves dir, and RESOLVE_NO_SYMLINKS refuses a link
  // anywhere on the path. The mode is passed only with O_CREAT, because openat2 rejects a non-zero
  // mode otherwise.
  open_how how{};
  how.flags = static_cast<uint64_t>(flags);
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long fd = ::syscall(SYS_openat2, dir, rel.c_str(), &how, sizeof how);
  // ENOSYS means the kernel has no openat2 and EPERM means the call was refused; both fall back to
  // the walk, which keeps the same no-link rule.
  if (fd < 0 && (errno == ENOSYS || errno == EPERM)) fd = OpenBeneathWalk(dir, rel, flags, mode);
  return static_cast<int>(fd);
}
}  // namespace

TFolder::~TFolder() {
  if (fd_ >= 0) ::close(fd_);
}

bool TFolder::Open(const std::string& path) {
  if (fd_ >= 0) ::close(fd_);
  path_ = path;
  fd_ = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  // The errno is kept so a later OpenBeneath on this folder can report why the folder itself could
  // not be opened.
  openError_ = fd_ >= 0 ? 0 : errno;
  return fd_ >= 0;
}

bool TFile::OpenBeneath(const std::string& base, const std::string& rel, TMode mode) {
  // An empty rel means base itself, opened by plain path. Otherwise a failed folder open is
  // reported by the overload below through openError_.
  if (rel.empty()) return Open(base, mode);
  TFolder folder;
  folder.Open(base);
  return OpenBeneath(folder, rel, mode);
}

bool TFile::OpenBeneath(const TFolder& base, const std::string& rel, TMode mode) {
  Close();
  // path_ serves only error messages; the lookup goes through base.fd_, so a rename of the
  // folder's path does not redirect it.
  path_ = base.path_ + "/" + rel;
  error_ = {};
  created_ = false;
  opened_ = {};
  if (rel.empty()) {
    // An empty rel would name the folder itself, which is not a file.
    errno = EINVAL;
    return Fail("open");
  }
  int dir = base.fd_;
  if (dir < 0) {
    errno = base.openError_;
    return Fail("open");
  }
  int fd = -1;
  if (mode == TMode::Read) {
    // Non-blocking, so a named pipe cannot hold the open; cleared below.
    fd = OpenAtBeneath(dir, rel, O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  } else if (mode == TMode::Write) {
    // Unlike Open, Write mode here is non-blocking too, so a named pipe beneath the folder cannot
    // hold the open.
    fd = OpenAtBeneath(dir, rel, O_WRONLY | O_NONBLOCK | O_CLOEXEC, 0);
  } else {
    // Exclusive first, so Created tells whether this call made the file.
    fd = OpenAtBeneath(dir, rel, O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd >= 0) {
      created_ = true;
    } else if (errno == EEXIST) {
      fd = OpenAtBeneath(dir, rel, O_WRONLY | O_NONBLOCK | O_CLOEXEC, 0);
    }
  }
  if (fd < 0) return Fail("open");
  fd_ = fd;
  // A file this call made is a new regular file: nothing to check, and
  // O_NONBLOCK means nothing for one. Many small files are unpacked so.
  if (created_) return true;
  struct stat st {};
  // A failed fstat or any non-regular file closes the descriptor and reports EISDIR.
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    Close();
    errno = EISDIR;
    return Fail("open");
  }
  Remember(st.st_size, st.st_mtim.tv_sec);
  ::fcntl(fd_, F_SETFL, 0);  // O_NONBLOCK was its only status flag
  return true;
}

// Creates each missing component with mode 0755 relative to the previous handle and accepts one
// that exists, then reopens it with O_NOFOLLOW so a link or non-folder on the way fails. For rel
// "x/y": mkdir x in base, open x, mkdir y in x, open y. Empty parts are skipped, so "x//y/" works;
// "." and ".." are refused with EACCES.
bool MakeFoldersBeneath(const std::string& base, const std::string& rel, TFsError* error) {
  int current = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (current < 0) return SetError(error, "open", base);
  size_t start = 0;
  std::string done = base;
  while (start < rel.size()) {
    size_t slash = rel.find('/', start);
    if (slash == std::string::npos) slash = rel.size();
    std::string part = rel.substr(start, slash - start);
    start = slash + 1;
    if (part.empty()) continue;
    // done tracks the path reached so far, for error messages only.
    done += "/" + part;
    if (part == "." || part == "..") {
      ::close(current);
      errno = EACCES;
      return SetError(error, "mkdir", done);
    }
    if (::mkdirat(current, part.c_str(), 0755) != 0 && errno != EEXIST) {
      int saved = errno;
      ::close(current);
      errno = saved;
      return SetError(error, "mkdir", done);
    }
    // A link where a folder should be is not followed.
    int next = ::openat(current, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int saved = errno;
    ::close(current);
    errno = saved;
    if (next < 0) return SetError(error, "open", done);
    current = next;
  }
  ::close(current);
  return true;
}

namespace {
// Empties the folder open as fd (which this takes) and everything in it,
// through handles only: a link inside is removed, never followed.
bool EmptyFolder(int fd, const std::string& path, int depth, TFsError* error) {
  // Depth beyond 512 is reported as ELOOP; fd is closed on every path out of this function.
  if (depth > 512) {
    ::close(fd);
    errno = ELOOP;
    return SetError(error, "remove", path);
  }
  // fdopendir takes over fd, and closedir below closes it.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return SetError(error, "open", path);
  }
  bool ok = true;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // An entry that vanished or cannot be examined is skipped, not counted as a failure.
    if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const std::string child = path + "/" + name;
    bool done = true;
    // A subfolder is opened without following links, emptied recursively, then removed. Anything
    // else, a link included, is unlinked itself, so a link's target is never touched.
    if (S_ISDIR(st.st_mode)) {
      int sub =
          ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      done = sub >= 0 ? EmptyFolder(sub, child, depth + 1, error) : SetError(error, "open", child);
      if (done && ::unlinkat(::dirfd(dir), name.c_str(), AT_REMOVEDIR) != 0)
        done = SetError(error, "remove", child);
    } else if (::unlinkat(::dirfd(dir), name.c_str(), 0) != 0) {
      done = SetError(error, "remove", child);
    }
    // Removal goes on after a failure so as much as possible goes; error holds the latest failure.
    ok = ok && done;
  }
  ::closedir(dir);
  return ok;
}
}  // namespace

bool RemoveBeneath(const std::string& base, const std::string& rel, bool folders, TFsError* error) {
  // The folder holding the last part, reached without following a link.
  size_t slash = rel.find_last_of('/');
  // "a/b/c" splits into parent "a/b" and name "c"; "c" alone gives an empty parent, meaning base
  // itself.
  std::string parent = slash == std::string::npos ? "" : rel.substr(0, slash);
  std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") {
    errno = EACCES;
    return SetError(error, "remove", base + "/" + rel);
  }
  // Each part of the way opened beneath the last, links refused.
  int dirFd = ::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  {
    size_t start = 0;
    while (dirFd >= 0 && start < parent.size()) {
      size_t end = parent.find('/', start);
      if (end == std::string::npos) end = parent.size();
      std::string part = parent.substr(start, end - start);
      start = end + 1;
      if (part.empty()) continue;
      int next = part == "." || part == ".."
                     ? (errno = EACCES, -1)
                     : ::openat(dirFd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      int saved = errno;
      ::close(dirFd);
      errno = saved;
      dirFd = next;
    }
  }
  // A missing folder on the way (ENOENT) means there is nothing to remove and counts as success.
  if (dirFd < 0) return errno == ENOENT || SetError(error, "open", base + "/" + parent);
  const std::string path = base + "/" + rel;
  struct stat st {};
  if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    int saved = errno;
    ::close(dirFd);
    // Likewise a missing last part counts as success; any other stat failure is reported.
    return saved == ENOENT || (errno = saved, SetError(error, "remove", path));
  }
  bool ok = true;
  // A folder is removed, with all its content, only when folders is true; otherwise it is refused
  // with EISDIR.
  if (S_ISDIR(st.st_mode) && !folders) {
    errno = EISDIR;
    ok = SetError(error, "remove", path);
  } else if (S_ISDIR(st.st_mode)) {
    int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ok = sub >= 0 ? EmptyFolder(sub, path, 0, error) : SetError(error, "open", path);
    if (ok && ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0)
      ok = SetError(error, "remove", path);
  } else if (::unlinkat(dirFd, name.c_str(), 0) != 0) {
    ok = SetError(error, "remove", path);
  }
  // errno is kept across close so a caller reading it after a failure sees the removal's error.
  int saved = errno;
  ::close(dirFd);
  errno = saved;
  return ok;
}

// pread leaves the file offset alone; an interrupted call is retried. The result may be short: 0
// at end of file, -1 with the error recorded.
long TFile::ReadAt(char* buf, size_t size, int64_t pos) {
  for (;;) {
    ssize_t n = ::pread(fd_, buf, size, pos);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("read");
    return static_cast<long>(n);
  }
}

// Loops over partial writes; a write of 0 is treated as ENOSPC so the loop cannot spin.
bool TFile::WriteAll(const char* data, size_t size) {
  opened_ = {};  // what the open saw no longer holds
  while (size > 0) {
    ssize_t n = ::write(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return Fail("write");
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

namespace {
// Moves past n bytes of the spans: the first unfinished one and the offset in it.
void Advance(std::vector<iovec>& iov, size_t& first, size_t n) {
  // With spans of 10 and 5 bytes and n = 12, the first span is used up (first becomes 1) and the
  // second is left with 3 bytes starting 2 bytes in. The trailing loop skips empty spans, which is
  // why callers first call it with n = 0.
  while (n > 0 && first < iov.size()) {
    size_t take = std::min(n, iov[first].iov_len);
    iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + take;
    iov[first].iov_len -= take;
    n -= take;
    if (iov[first].iov_len == 0) ++first;
  }
  while (first < iov.size() && iov[first].iov_len == 0) ++first;
}

std::vector<iovec> ToIovec(const TBufferSpan* spans, size_t count) {
  std::vector<iovec> iov(count);
  for (size_t i = 0; i < count; ++i) iov[i] = {spans[i].Data, spans[i].Size};
  return iov;
}

// At most IOV_MAX spans go into one call, since preadv and writev refuse more; the rest follow in
// later rounds.
int IovBatch(const std::vector<iovec>& iov, size_t first) {
  return static_cast<int>(std::min<size_t>(iov.size() - first, IOV_MAX));
}
}  // namespace

// Reads at pos plus what has arrived so far, continuing after short reads. It stops at end of
// file, so the total may be less than the spans' sum; -1 on error.
int64_t TFile::ReadAtV(const TBufferSpan* spans, size_t count, int64_t pos) {
  std::vector<iovec> iov = ToIovec(spans, count);
  size_t first = 0;
  int64_t total = 0;
  Advance(iov, first, 0);
  while (first < iov.size()) {
    ssize_t n = ::preadv(fd_, &iov[first], IovBatch(iov, first), pos + total);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Fail("read");
      return -1;
    }
    if (n == 0) break;  // the end of the file
    total += n;
    Advance(iov, first, static_cast<size_t>(n));
  }
  return total;
}

// Like WriteAll over spans: partial writes continue from the exact byte reached, and a write of 0
// counts as ENOSPC.
bool TFile::WriteAllV(const TBufferSpan* spans, size_t count) {
  opened_ = {};  // what the open saw no longer holds
  std::vector<iovec> iov = ToIovec(spans, count);
  size_t first = 0;
  Advance(iov, first, 0);
  while (first < iov.size()) {
    ssize_t n = ::writev(fd_, &iov[first], IovBatch(iov, first));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return Fail("write");
    }
    Advance(iov, first, static_cast<size_t>(n));
  }
  return true;
}

bool TFile::Seek(int64_t pos) {
  // True only when lseek lands exactly on pos.
  return ::lseek(fd_, pos, SEEK_SET) == pos || Fail("seek");
}

bool TFile::Truncate(int64_t size) {
  opened_ = {};  // what the open saw no longer holds
  return ::ftruncate(fd_, size) == 0 || Fail("truncate");
}

bool TFile::SetModifiedUnix(int64_t unixSeconds) {
  opened_ = {};  // what the open saw no longer holds
  // Access and modification times are both set to the same whole second.
  timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = static_cast<time_t>(unixSeconds);
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  return ::futimens(fd_, ts) == 0 || Fail("set time");
}

int64_t TFile::Size() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    Fail("stat");
    return -1;
  }
  return st.st_size;
}

void TFile::Remember(int64_t size, int64_t modifiedUnix) {
  opened_ = {true, size, modifiedUnix};
}

// Answers from what the open saw while that is still valid, saving a stat; otherwise it asks
// fstat. Whole seconds only.
bool TFile::SizeAndTime(int64_t& size, int64_t& modifiedUnix) {
  if (opened_.Valid) {
    size = opened_.Size;
    modifiedUnix = opened_.ModifiedUnix;
    return true;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return Fail("stat");
  size = st.st_size;
  modifiedUnix = st.st_mtim.tv_sec;
  return true;
}

int64_t TFile::ModifiedUnix() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    Fail("stat");
    return -1;
  }
  return st.st_mtim.tv_sec;
}

void TFile::Close() {
  opened_ = {};
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string TFile::ReopenName() const {
  // The kernel's link to the open descriptor: opening it reaches the inode
  // already opened beneath its folder, never a path looked up again.
  return fd_ < 0 ? std::string() : "/proc/self/fd/" + std::to_string(fd_);
}

bool StatPath(const std::string& path, TPathInfo& info, bool followLinks, TFsError* error) {
  struct stat st {};
  info = {};
  // lstat first, so IsLink describes the path itself. With followLinks the other fields describe
  // the target, and a broken link fails; without it they describe the link.
  if (::lstat(path.c_str(), &st) != 0) return SetError(error, "stat", path);
  info.IsLink = S_ISLNK(st.st_mode);
  if (info.IsLink && followLinks && ::stat(path.c_str(), &st) != 0)
    return SetError(error, "stat", path);
  info.IsFile = S_ISREG(st.st_mode);
  info.IsFolder = S_ISDIR(st.st_mode);
  info.Size = st.st_size;
  info.ModifiedUnix = st.st_mtim.tv_sec;
  return true;
}

void StatNames(const std::string& folder, const std::vector<std::string>& names, bool followLinks,
               std::vector<TPathInfo>& infos, std::vector<char>& found) {
  // Every name gets an entry; found[i] is 1 only for names that could be examined. If the folder
  // cannot be opened, all stay unfound.
  infos.assign(names.size(), TPathInfo{});
  found.assign(names.size(), 0);
  int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  auto range = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      struct stat st {};
      if (::fstatat(dir, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      TPathInfo& info = infos[i];
      info.IsLink = S_ISLNK(st.st_mode);
      if (info.IsLink && followLinks && ::fstatat(dir, names[i].c_str(), &st, 0) != 0) continue;
      info.IsFile = S_ISREG(st.st_mode);
      info.IsFolder = S_ISDIR(st.st_mode);
      info.Size = st.st_size;
      info.ModifiedUnix = st.st_mtim.tv_sec;
      found[i] = 1;
    }
  };
  // A stat costs a system call of a microsecond or more: ten thousand small
  // files keep a core busy for tens of milliseconds before a send can start.
  constexpr size_t kSplitAt = 2048;
  // From 2048 names on, the second half goes to one extra thread: 5000 names give 0..2499 here and
  // 2500..4999 there. The halves write disjoint indices, and found holds chars, not vector<bool>,
  // so neighbouring writes do not share bits.
  size_t half = names.size() >= kSplitAt ? names.size() / 2 : names.size();
  std::thread other;
  if (half < names.size()) {
    try {
      other = std::thread(range, half, names.size());
    } catch (const std::system_error&) {
      half = names.size();  // no thread to be had: all on this one
    }
  }
  range(0, half);
  if (other.joinable()) other.join();
  ::close(dir);
}

bool ListFolder(const std::string& path, std::vector<std::string>& names, TFsError* error) {
  names.clear();
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return SetError(error, "open folder", path);
  // readdir returns null both at the end and on error; errno, cleared here, is the only way to
  // tell them apart.
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  bool ok = errno == 0;
  if (!ok) SetError(error, "read folder", path);
  ::closedir(dir);
  return ok;
}

bool SetModifiedTime(const std::string& path, int64_t unixSeconds, TFsError* error) {
  timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = static_cast<time_t>(unixSeconds);
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  // Links are followed, so a link's target gets the new time.
  return ::utimensat(AT_FDCWD, path.c_str(), ts, 0) == 0 || SetError(error, "set time", path);
}

bool RemoveFile(const std::string& path, TFsError* error) {
  return ::unlink(path.c_str()) == 0 || SetError(error, "remove", path);
}

}  // namespace platform
