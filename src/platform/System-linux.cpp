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
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace platform {

TUtf8Characters::TUtf8Characters() {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  if (!utf8) return;  // no such locale: the process's own stays
  utf8_ = utf8;
  previous_ = uselocale(utf8);
}
TUtf8Characters::~TUtf8Characters() {
  if (!utf8_) return;
  uselocale(static_cast<locale_t>(previous_));
  freelocale(static_cast<locale_t>(utf8_));
}

std::string ComputerName() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

std::vector<TIpv4Interface> Ipv4Interfaces() {
  std::vector<TIpv4Interface> result;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return result;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    if ((a->ifa_flags & IFF_LOOPBACK) || !(a->ifa_flags & IFF_UP)) continue;
    char ip[INET_ADDRSTRLEN] = {}, mask[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, ip, sizeof ip);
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
    if (std::strncmp(m->mnt_fsname, "/dev/", 5) != 0) continue;
    if (std::find(result.begin(), result.end(), m->mnt_dir) == result.end())
      result.push_back(m->mnt_dir);
  }
  ::endmntent(f);
  return result;
}

namespace {
std::string ExistingAncestor(const std::string& path) {
  std::filesystem::path p = path.empty() ? "." : path;
  std::error_code ec;
  while (!p.empty() && !std::filesystem::exists(p, ec)) {
    if (p == p.parent_path()) return "";
    p = p.parent_path();
  }
  return p.empty() ? "" : p.string();
}
}  // namespace

int64_t FreeBytes(const std::string& path) {
  std::string existing = ExistingAncestor(path);
  if (existing.empty() || path.empty()) return -1;
  struct statvfs st {};
  if (::statvfs(existing.c_str(), &st) != 0) return -1;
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
      return "OTHER";
  }
}

bool HasWritePermission(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return (st.st_mode & S_IWUSR) != 0;
}

bool ShellOpen(const std::string& target) {
  if (target.empty()) return false;
  pid_t pid = 0;
  const char* argv[] = {"xdg-open", target.c_str(), nullptr};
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
    if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink(std::string("/proc/") + e->d_name + "/exe", ec);
    if (!ec && exe.filename() == executableName) ++count;
  }
  ::closedir(d);
  return count;
}

std::string OsName() {
  utsname u{};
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
constexpr rlim_t kChildMemory = rlim_t(1) << 30;
}  // namespace

bool RunIsolated(const std::function<std::string()>& work, int timeoutMs, size_t maxOutput,
                 std::string& out) {
  out.clear();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) {
    ::close(fds[0]);
    rlimit cpu{rlim_t(timeoutMs / 1000 + 1), rlim_t(timeoutMs / 1000 + 2)};
    ::setrlimit(RLIMIT_CPU, &cpu);
    if (kLimitMemory) {
      rlimit mem{kChildMemory, kChildMemory};
      ::setrlimit(RLIMIT_AS, &mem);
    }
    std::string result = work();
    const char* p = result.data();
    size_t left = result.size();
    while (left > 0) {
      ssize_t n = ::write(fds[1], p, left);
      if (n <= 0) ::_exit(1);
      p += n;
      left -= size_t(n);
    }
    ::_exit(0);  // no destructors, no handlers of the parent's objects
  }
  ::close(fds[1]);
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
    if (r <= 0) {
      ok = false;
      break;
    }
    ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (out.size() + size_t(n) > maxOutput) {
      ok = false;
      break;
    }
    out.append(buf, size_t(n));
  }
  ::close(fds[0]);
  if (!ok) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!ok) out.clear();
  return ok;
}

}  // namespace platform
