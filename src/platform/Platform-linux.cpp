/*
 * Linux versions of the platform facilities: clocks and thread tuning, the XDG folders, file
 * helpers and the autostart entry. The functions stand alone, except that the folder and autostart
 * paths build on HomeFolder, and WriteAutostartEntry writes through EnsureFolder and
 * WriteFileAtomic.
 */
#include "Platform.h"

#include <fcntl.h>
#include <malloc.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace platform {

uint32_t CurrentThreadId() {
  // Asked for on every step mark of a busy thread: looked up once a thread.
  thread_local const auto id = static_cast<uint32_t>(::syscall(SYS_gettid));
  return id;
}

int64_t ThreadCpuMicros() {
  timespec t{};
  // A failed clock read counts as no time used.
  if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
  return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

uint32_t TickCount() {
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  // Truncating the 64-bit millisecond count to 32 bits is what makes the value wrap every 2^32 ms,
  // about 49.7 days.
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void ExitNow(int code) {
  ::_exit(code);
}

void LowerThreadPriority() {
  // Linux keeps a nice value per thread; failure leaves the thread as it was.
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 5);
}

std::string HomeFolder() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  // Reached when neither HOME nor the password database gave a folder.
  return "/tmp";
}

std::string AppDataFolder() {
  std::string base;
  // Only an absolute XDG_DATA_HOME counts; an empty or relative one falls back to the home
  // default.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') {
    base = x;
  } else {
    base = HomeFolder() + "/.local/share";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/Dovecotebridge";
}

std::string ExecutablePath() {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  // Empty when the link cannot be read.
  return ec ? std::string() : p.string();
}

bool EnsureFolder(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  // The folder's existence afterwards decides, not the create_directories error, so a folder that
  // was already there counts as success.
  return fs::is_directory(path, ec);
}

std::string EnvValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool EnsurePrivateFolder(const std::string& path, std::string& error) {
  std::error_code ec;
  fs::create_directories(path, ec);
  struct stat st {};
  // lstat does not follow links, so a symlink standing in for the folder fails the S_ISDIR test
  // below. The message prefers the creation error in ec when there was one.
  if (::lstat(path.c_str(), &st) != 0) {
    error = path + ": " + (ec ? ec.message() : std::string(std::strerror(errno)));
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    error = path + ": not a folder of this user";
    return false;
  }
  // chmod runs only when group or other bits are set: 0750 becomes 0700, while 0700 is left
  // untouched.
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

bool FolderExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool MakeWritableRecursive(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return false;
  bool ok = true;
  auto makeWritable = [&](const fs::path& p) {
    // nofollow changes a link itself, never its target; any failure clears ok.
    fs::permissions(p, fs::perms::owner_write, fs::perm_options::add | fs::perm_options::nofollow,
                    ec);
    if (ec) ok = false;
  };
  makeWritable(path);
  for (auto it = fs::recursive_directory_iterator(path, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Links are skipped, so nothing outside the tree is changed.
    if (!it->is_symlink(ec)) makeWritable(it->path());
  }
  return ok && !ec;
}

bool WriteFileAtomic(const std::string& path, const std::string& content, int mode) {
  // A crash or a full disk mid-write must leave the old file intact, so the
  // new content only replaces it once it is completely on disk.
  std::string tmp = path + ".tmp." + std::to_string(::getpid());
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  const char* p = content.data();
  size_t left = content.size();
  bool ok = true;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    // A write of zero bytes is taken as failure, so the loop cannot spin.
    if (n <= 0) {
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  // rename replaces path in one step, so a reader sees either the old content or the whole new
  // content.
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  // Make the rename itself durable.
  std::string dir = fs::path(path).parent_path().string();
  if (dir.empty()) dir = ".";
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A failure here is ignored, because the new file is already in place.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

bool ReadFile(const std::string& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  content = ss.str();
  // Only a read error fails; an empty file gives empty content and true.
  return !in.bad();
}

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

std::string AutostartEntryPath() {
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') {
    base = x;
  } else {
    base = HomeFolder() + "/.config";
  }
  return base + "/autostart/dovecotebridge.desktop";
}

bool WriteAutostartEntry(const std::string& exec, const std::string& argument) {
  std::string path = AutostartEntryPath();
  if (!EnsureFolder(fs::path(path).parent_path().string())) return false;
  std::string quoted = "\"";
  for (char c : exec) {
    // Inside a quoted Exec value these four characters are escaped with a backslash; argument is
    // appended as given.
    if (c == '"' || c == '\\' || c == '`' || c == '$') quoted += '\\';
    quoted += c;
  }
  quoted += "\"";
  std::string text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Dovecote Bridge\n"
      "Exec=" +
      quoted + " " + argument +
      "\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  return WriteFileAtomic(path, text, 0644);
}

bool RemoveAutostartEntry() {
  std::error_code ec;
  fs::remove(AutostartEntryPath(), ec);
  return !ec;
}

bool AutostartEntryExists() {
  return FileExists(AutostartEntryPath());
}

void ReleaseFreedMemory() {
  ::malloc_trim(0);
}

}  // namespace platform
