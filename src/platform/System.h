// Machine facts: host name, IPv4 interfaces, name resolution, mounted file
// systems and free space, shell open, processes. Callable from any thread;
// failures give the documented default, never an exception.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

std::string ComputerName();  // the host name; empty on failure

struct TIpv4Interface {
  std::string Name;  // interface name, e.g. "eth0"
  std::string Ip;    // dotted address
  std::string Mask;  // dotted mask
};
// The IPv4 addresses of the interfaces that are up, loopback excluded, in the
// kernel's order.
std::vector<TIpv4Interface> Ipv4Interfaces();
// First IPv4 address of a name (or a dotted address as is); empty when unresolvable.
std::string ResolveIpv4(const std::string& host);

// Mount points of local file systems backed by a block device.
std::vector<std::string> LocalMountPoints();
// The volumes a user mounts and unmounts: the mount points at or below
// /media, /run/media and /mnt (USB drives, network shares, disks mounted by
// hand), pseudo file systems left out, in the table's order.
std::vector<std::string> UserVolumesOf(const std::string& mountinfo);
// The mount table with a watch on it: Fd() polls as exceptional (POLLPRI)
// once anything is mounted or unmounted, until the next ReadUserVolumes().
class TMountTable {
 public:
  TMountTable();  // opens /proc/self/mountinfo
  ~TMountTable();
  TMountTable(const TMountTable&) = delete;
  TMountTable& operator=(const TMountTable&) = delete;
  int Fd() const { return fd_; }  // -1 when the table cannot be read
  std::vector<std::string> ReadUserVolumes();

 private:
  int fd_ = -1;
};
// Free bytes for an unprivileged user on the file system of path (the nearest
// existing ancestor counts); -1 when nothing of the path exists.
int64_t FreeBytes(const std::string& path);
// File-system type of path: "FAT32" for vfat/msdos, "NTFS", "EXT4", …; empty when unknown.
std::string FileSystemName(const std::string& path);
// True when the file or folder carries the owner's write permission.
bool HasWritePermission(const std::string& path);

// Opens a file, folder or web address with the desktop's default program (xdg-open).
bool ShellOpen(const std::string& target);
// Number of running processes whose executable file name equals name.
int ProcessCount(const std::string& executableName);
// "Linux" plus the kernel release, e.g. "Linux 6.1.0".
std::string OsName();

// While alive, this thread reads and writes multi-byte text as UTF-8
// whatever the process's locale is (C under a service manager): libraries
// that convert names through the locale (libarchive) then keep every
// character instead of dropping the name.
class TUtf8Characters {
 public:
  TUtf8Characters();
  ~TUtf8Characters();
  TUtf8Characters(const TUtf8Characters&) = delete;
  TUtf8Characters& operator=(const TUtf8Characters&) = delete;

 private:
  void* previous_ = nullptr;
  void* utf8_ = nullptr;
};

// Runs a helper program of this package (DB_HELPER_DIR, else beside this
// executable, else the package's helper folder) for a library that reads
// untrusted files and is known to fail on some: a crash, a hang or a
// runaway there ends the helper, not this process. inputPath (may be
// empty) is opened here and becomes the helper's descriptor 3, so the
// helper reaches that file only. Its standard output, at most maxOutput
// bytes, comes back in out. False when it is missing, failed, ran past
// timeoutMs (it is killed) or said too much.
bool RunHelper(const std::string& name, const std::vector<std::string>& args,
               const std::string& inputPath, int timeoutMs, size_t maxOutput, std::string& out);
// A helper's first step: CPU seconds, no core file, and an address-space
// cap (not under the sanitizers, whose shadow memory needs terabytes).
void LimitThisProcess(int cpuSeconds, uint64_t addressSpaceBytes);

}  // namespace platform
