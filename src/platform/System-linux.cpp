/*
 * Linux versions of the machine facts: names and addresses come from gethostname, getifaddrs and
 * getaddrinfo, mount points from the tables under /proc, free space and file-system types from
 * statvfs and statfs, and process counts from the executable links under /proc. Helpers run as new
 * programs through posix_spawn, with a deadline, a cap on output and only the descriptors set up
 * here. TMountTable keeps one descriptor open for its lifetime, and TUtf8Characters changes the
 * locale of the constructing thread only, so it must also be destroyed on that thread.
 */
#include "System.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <locale.h>
#include <mntent.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

// Passed to posix_spawn and posix_spawnp so that spawned programs inherit this process's
// environment.
extern char** environ;

namespace platform {

TUtf8Characters::TUtf8Characters() {
  // uselocale affects only the calling thread; previous_ keeps that thread's old locale so the
  // destructor can put it back.
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  if (!utf8) return;  // no such locale: the process's own stays
  utf8_ = utf8;
  previous_ = uselocale(utf8);
}
TUtf8Characters::~TUtf8Characters() {
  if (!utf8_) return;
  // The old locale goes back first, because a locale must not be freed while a thread still uses
  // it.
  uselocale(static_cast<locale_t>(previous_));
  freelocale(static_cast<locale_t>(utf8_));
}

std::string ComputerName() {
  char buf[256] = {};
  // Passing one byte less than the buffer keeps the last zero byte, so buf stays terminated even
  // when the name is cut short.
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

std::vector<TIpv4Interface> Ipv4Interfaces() {
  std::vector<TIpv4Interface> result;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return result;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // Entries with no address, or with an address other than IPv4, are skipped.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    if ((a->ifa_flags & IFF_LOOPBACK) || !(a->ifa_flags & IFF_UP)) continue;
    char ip[INET_ADDRSTRLEN] = {}, mask[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, ip, sizeof ip);
    // The mask stays empty when the kernel gives none.
    if (a->ifa_netmask)
      ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_netmask)->sin_addr, mask,
                  sizeof mask);
    result.push_back({a->ifa_name ? a->ifa_name : "", ip, mask});
  }
  ::freeifaddrs(list);
  return result;
}

std::string ResolveIpv4(const std::string& host) {
  if (host.empty()) return "";
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  // Only the first result is used; a dotted address comes back unchanged.
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return "";
  char ip[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, ip, sizeof ip);
  ::freeaddrinfo(res);
  return ip;
}

std::vector<std::string> LocalMountPoints() {
  std::vector<std::string> result;
  FILE* f = ::setmntent("/proc/self/mounts", "r");
  if (!f) return result;
  while (mntent* m = ::getmntent(f)) {
    // Only sources under /dev count. A directory mounted more than once is listed once, at its
    // first place.
    if (std::strncmp(m->mnt_fsname, "/dev/", 5) != 0) continue;
    if (std::find(result.begin(), result.end(), m->mnt_dir) == result.end())
      result.push_back(m->mnt_dir);
  }
  ::endmntent(f);
  return result;
}

namespace {
// Mount table fields escape space, tab, newline and backslash as \ooo.
std::string UnescapeMountField(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Only a backslash followed by three octal digits, the first at most 3 so the value fits in a
    // byte, is decoded; for example "\040" gives 0*64+4*8+0 = 32, a space. Any other backslash is
    // copied as is.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
        s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool IsUserVolumePlace(const std::string& dir) {
  for (const char* top : {"/media", "/run/media", "/mnt"}) {
    size_t n = std::strlen(top);
    // The prefix must end at a path boundary: "/mnt" and "/mnt/usb" match, but "/mntx" does not.
    if (dir.compare(0, n, top) == 0 && (dir.size() == n || dir[n] == '/')) return true;
  }
  return false;
}

bool IsPseudoFileSystem(const std::string& type) {
  static const char* const kPseudo[] = {
      "autofs",  "proc",    "sysfs",    "devpts",      "cgroup",    "cgroup2", "securityfs",
      "debugfs", "tracefs", "fusectl",  "binfmt_misc", "configfs",  "mqueue",  "hugetlbfs",
      "pstore",  "bpf",     "devtmpfs", "nsfs",        "rpc_pipefs"};
  for (const char* p : kPseudo)
    if (type == p) return true;
  return false;
}
}  // namespace

std::vector<std::string> UserVolumesOf(const std::string& mountinfo) {
  std::vector<std::string> volumes;
  size_t start = 0;
  while (start < mountinfo.size()) {
    size_t end = mountinfo.find('\n', start);
    if (end == std::string::npos) end = mountinfo.size();
    std::string line = mountinfo.substr(start, end - start);
    start = end + 1;
    // ID PARENT MAJOR:MINOR ROOT MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER
    std::vector<std::string> fields;
    // Runs of spaces give empty fields, and those are dropped, so indexes count only non-empty
    // fields.
    for (size_t at = 0; at < line.size();) {
      size_t next = line.find(' ', at);
      if (next == std::string::npos) next = line.size();
      if (next > at) fields.push_back(line.substr(at, next - at));
      at = next + 1;
    }
    auto dash = std::find(fields.begin(), fields.end(), "-");
    // Lines with fewer than six fields, with no "-" separator or with nothing after it are
    // skipped. This includes the empty text after a final newline.
    if (fields.size() < 6 || dash == fields.end() || dash + 1 == fields.end()) continue;
    // The mount point is the fifth field, and it is unescaped before it is compared with the user
    // places.
    std::string dir = UnescapeMountField(fields[4]);
    if (!IsUserVolumePlace(dir) || IsPseudoFileSystem(*(dash + 1))) continue;
    if (std::find(volumes.begin(), volumes.end(), dir) == volumes.end()) volumes.push_back(dir);
  }
  return volumes;
}

// O_CLOEXEC keeps this descriptor out of programs spawned later.
TMountTable::TMountTable() : fd_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {}

TMountTable::~TMountTable() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> TMountTable::ReadUserVolumes() {
  if (fd_ < 0) return {};
  // Reading the table through from its start is what clears the change mark.
  if (::lseek(fd_, 0, SEEK_SET) < 0) return {};
  std::string text;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd_, buf, sizeof buf);
    // A read cut short by a signal is retried; end of file or an error ends the table.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (text.size() > (16u << 20)) break;  // a table past 16 MiB is not a user's
  }
  return UserVolumesOf(text);
}

namespace {
std::string ExistingAncestor(const std::string& path) {
  // An empty path stands for the current directory. The loop climbs parent by parent: for
  // "/data/new/dir" where only /data exists, it gives "/data".
  std::filesystem::path p = path.empty() ? "." : path;
  std::error_code ec;
  while (!p.empty() && !std::filesystem::exists(p, ec)) {
    // At the root, the parent is the path itself, so a root that does not exist gives empty
    // instead of looping.
    if (p == p.parent_path()) return "";
    p = p.parent_path();
  }
  // A relative path whose first part does not exist climbs to an empty path and gives empty.
  return p.empty() ? "" : p.string();
}
}  // namespace

int64_t FreeBytes(const std::string& path) {
  std::string existing = ExistingAncestor(path);
  // An empty path gives -1 here, although ExistingAncestor would have mapped it to ".".
  if (existing.empty() || path.empty()) return -1;
  struct statvfs st {};
  if (::statvfs(existing.c_str(), &st) != 0) return -1;
  // f_bavail counts the blocks free to unprivileged users; multiplying by the fragment size gives
  // bytes.
  return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

std::string FileSystemName(const std::string& path) {
  std::string existing = ExistingAncestor(path);
  if (existing.empty()) return "";
  struct statfs st {};
  if (::statfs(existing.c_str(), &st) != 0) return "";
  switch (static_cast<unsigned long>(st.f_type)) {
    case 0x4d44:
      return "FAT32";  // vfat and msdos
    case 0x5346544e:
      return "NTFS";
    case 0x65735546:
      return "FUSE";
    case 0xEF53:
      return "EXT4";
    case 0x58465342:
      return "XFS";
    case 0x9123683E:
      return "BTRFS";
    case 0x01021994:
      return "TMPFS";
    case 0x794c7630:
      return "OVERLAY";
    default:
      // Any type not listed here gives "OTHER". Empty comes only when no ancestor exists or statfs
      // fails.
      return "OTHER";
  }
}

bool HasWritePermission(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  // Only the owner's write bit is tested, whoever the caller is.
  return (st.st_mode & S_IWUSR) != 0;
}

bool ShellOpen(const std::string& target) {
  if (target.empty()) return false;
  pid_t pid = 0;
  const char* argv[] = {"xdg-open", target.c_str(), nullptr};
  // posix_spawnp searches PATH for xdg-open. True means it was started, not that it opened
  // anything.
  if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return false;
  // Reap it in the background so no zombie stays behind.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return true;
}

int ProcessCount(const std::string& executableName) {
  int count = 0;
  DIR* d = ::opendir("/proc");
  if (!d) return 0;
  while (dirent* e = ::readdir(d)) {
    // Only numeric entries of /proc are processes.
    if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink(std::string("/proc/") + e->d_name + "/exe", ec);
    // Entries whose exe link cannot be read are skipped. Only the file name is compared, so
    // programs of that name in any folder count.
    if (!ec && exe.filename() == executableName) ++count;
  }
  ::closedir(d);
  return count;
}

std::string OsName() {
  utsname u{};
  // If uname fails, the plain name is returned.
  if (::uname(&u) != 0) return "Linux";
  return std::string("Linux ") + u.release;
}

namespace {
// Memory limits cannot be combined with the sanitizers' shadow memory.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kLimitMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kLimitMemory = false;
#else
constexpr bool kLimitMemory = true;
#endif
#else
constexpr bool kLimitMemory = true;
#endif

// The helper's file: DB_HELPER_DIR (tests), else beside this executable,
// else where the package installs helpers.
std::string HelperPath(const std::string& name) {
  std::vector<std::string> dirs;
  // DB_HELPER_DIR is used only when it is set and not empty.
  if (const char* env = std::getenv("DB_HELPER_DIR"); env && *env) dirs.push_back(env);
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) dirs.push_back(self.parent_path().string());
#ifdef DB_LIBEXEC_DIR
  dirs.push_back(DB_LIBEXEC_DIR);
#endif
  for (const auto& d : dirs) {
    std::string path = d + "/" + name;
    // The first directory that holds an executable file of that name wins; empty when none does.
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}
}  // namespace

void LimitThisProcess(int cpuSeconds, uint64_t addressSpaceBytes) {
  // At the soft CPU limit the kernel sends SIGXCPU, and one second later the hard limit kills:
  // with cpuSeconds 5, the signal comes at 5 s and the kill at 6 s. The results of setrlimit are
  // not checked.
  rlimit cpu{rlim_t(cpuSeconds), rlim_t(cpuSeconds + 1)};
  ::setrlimit(RLIMIT_CPU, &cpu);
  rlimit core{0, 0};
  ::setrlimit(RLIMIT_CORE, &core);
  // A cap of 0 leaves the address space unlimited.
  if (kLimitMemory && addressSpaceBytes > 0) {
    rlimit mem{rlim_t(addressSpaceBytes), rlim_t(addressSpaceBytes)};
    ::setrlimit(RLIMIT_AS, &mem);
  }
}

bool RunHelper(const std::string& name, const std::vector<std::string>& args,
               const std::string& inputPath, int timeoutMs, size_t maxOutput, std::string& out) {
  out.clear();
  std::string program = HelperPath(name);
  // These checks come before anything is opened, so nothing needs closing.
  if (program.empty() || timeoutMs <= 0) return false;
  // The helper's descriptors are set up from these; kept above 9 so that
  // none of them is one of 0, 1 and 3 (a test runner may have closed its
  // standard input) and gets overwritten before it is copied.
  auto high = [](int fd) {
    if (fd < 0 || fd > 9) return fd;
    // The copy is at 10 or above and closed on exec. The original is closed either way, so a
    // failed fcntl returns -1, which the callers check.
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
  };
  int input = -1;
  if (!inputPath.empty()) {
    input = high(::open(inputPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (input < 0) return false;
  }
  int fds[2];
  // O_CLOEXEC keeps both ends out of programs that other threads spawn; the dup2 action gives the
  // helper its own copy without that flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    if (input >= 0) ::close(input);
    return false;
  }
  fds[0] = high(fds[0]);
  fds[1] = high(fds[1]);
  if (fds[0] < 0 || fds[1] < 0) {
    if (fds[0] >= 0) ::close(fds[0]);
    if (fds[1] >= 0) ::close(fds[1]);
    if (input >= 0) ::close(input);
    return false;
  }
  // A new program, not a copy of this threaded one: it starts with one
  // thread and only the descriptors given here (0 /dev/null, 1 the pipe,
  // 3 the input).
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The helper's standard input is /dev/null, so it never reads this process's input.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, 3);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (input >= 0) ::close(input);
  if (spawned != 0) {
    ::close(fds[0]);
    return false;
  }
  // The deadline is fixed once. Each poll waits only for the time left, so retries after signals
  // do not extend it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool ok = true;
  char buf[65536];
  for (;;) {
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                       deadline - std::chrono::steady_clock::now())
                       .count());
    if (left <= 0) {
      ok = false;
      break;
    }
    pollfd pfd{fds[0], POLLIN, 0};
    int r = ::poll(&pfd, 1, left);
    if (r < 0 && errno == EINTR) continue;
    // A poll that returns 0 means the deadline passed; together with errors, this fails the run.
    if (r <= 0) {
      ok = false;
      break;
    }
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // End of file: the helper closed its standard output.
    if (n <= 0) break;
    // The size is checked before appending, so out never grows past maxOutput.
    if (out.size() + size_t(n) > maxOutput) {
      ok = false;
      break;
    }
    out.append(buf, size_t(n));
  }
  ::close(fds[0]);
  // Only a failed run is killed; otherwise the helper is waited for until it exits.
  if (!ok) ::kill(pid, SIGKILL);
  int status = 0;
  // The helper is reaped on every path, so no zombie stays behind.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Success needs a normal exit with status 0. A helper killed here or by its own limits fails,
  // and its partial output is dropped.
  ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok) out.clear();
  return ok;
}

}  // namespace platform
