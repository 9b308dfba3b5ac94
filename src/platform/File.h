// File access for the transfer engine: every failure carries its reason, so
// error lines and logs can say why a file could not be read or written.
//
// Thread rules: a TFile belongs to one thread at a time; the free functions
// may be called from any thread.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// A piece of memory for scattered reads and writes.
struct TBufferSpan {
  char* Data = nullptr;
  size_t Size = 0;
};

struct TFsError {
  int Code = 0;      // errno, 0 when nothing failed
  std::string Text;  // "open /a/b: Permission denied"
  explicit operator bool() const { return Code != 0; }
  // Keeps the first reason: a later, vaguer one does not replace it.
  void SetIfNone(int code, const char* text) {
    if (Code != 0) return;
    Code = code;
    Text = text;
  }
};

// A folder held open, so that the many files opened beneath it (an
// archive's thousand) do not each look its path up again.
class TFolder {
 public:
  TFolder() = default;
  ~TFolder();
  TFolder(const TFolder&) = delete;
  TFolder& operator=(const TFolder&) = delete;
  bool Open(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }

 private:
  friend class TFile;
  int fd_ = -1;
  int openError_ = EBADF;  // why it is not open
  std::string path_;
};

class TFile {
 public:
  enum class TMode {
    Read,           // an existing file, for reading
    Write,          // an existing file, for writing; never truncated
    CreateOrWrite,  // created when missing (see Created); never truncated
  };
  TFile() = default;
  ~TFile();
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  bool Open(const std::string& path, TMode mode);
  // Opens base/rel without following a symbolic link anywhere below base
  // (base itself may be one), so a link inside a shared or receive folder
  // cannot lead out of it: the kernel resolves the path, so no window
  // remains between a check and the open. rel is "/"-separated, as the path
  // mapper gives it; empty opens base itself.
  bool OpenBeneath(const std::string& base, const std::string& rel, TMode mode = TMode::Read);
  // The same beneath a folder already open; rel must not be empty.
  bool OpenBeneath(const TFolder& base, const std::string& rel, TMode mode = TMode::Read);
  bool IsOpen() const { return fd_ >= 0; }
  bool Created() const { return created_; }  // the last Open made the file
  // Up to size bytes at pos: the count (0 at the end), or -1.
  long ReadAt(char* buf, size_t size, int64_t pos);
  bool WriteAll(const char* data, size_t size);
  // Fills the spans in order from pos: the bytes read, less than their sum
  // only at the end of the file, or -1.
  int64_t ReadAtV(const TBufferSpan* spans, size_t count, int64_t pos);
  // Writes the spans in order, all of them or false.
  bool WriteAllV(const TBufferSpan* spans, size_t count);
  bool Seek(int64_t pos);
  bool Truncate(int64_t size);
  // The file's modified (and accessed) time, on the open file itself: no
  // path is walked again, so nothing swapped in meanwhile is touched.
  bool SetModifiedUnix(int64_t unixSeconds);
  int64_t Size();          // -1 on error
  int64_t ModifiedUnix();  // seconds; -1 on error
  // Both at once: as the open saw them when it looked (an existing file)
  // and nothing was written since, so a thousand small files cost no
  // second look each; otherwise from a look now.
  bool SizeAndTime(int64_t& size, int64_t& modifiedUnix);
  void Close();
  const TFsError& LastError() const { return error_; }
  // A name that opens this very file again (for libraries that take only
  // names), wherever it lies and whatever was renamed since; empty when closed.
  std::string ReopenName() const;

 private:
  bool Fail(const char* step);
  void Remember(int64_t size, int64_t modifiedUnix);
  struct TOpened {
    bool Valid = false;
    int64_t Size = 0, ModifiedUnix = 0;
  };
  int fd_ = -1;
  bool created_ = false;
  TOpened opened_;
  std::string path_;
  TFsError error_;
};

struct TPathInfo {
  bool IsFile = false, IsFolder = false, IsLink = false;
  int64_t Size = 0;
  int64_t ModifiedUnix = 0;  // seconds
};
// What is at path; links are followed when followLinks (IsLink tells a link itself).
bool StatPath(const std::string& path, TPathInfo& info, bool followLinks,
              TFsError* error = nullptr);
// StatPath for each of names inside folder, through one handle on the
// folder (no path walk per name); a large folder is read by two threads.
// found[i] says whether infos[i] holds names[i]'s information.
void StatNames(const std::string& folder, const std::vector<std::string>& names, bool followLinks,
               std::vector<TPathInfo>& infos, std::vector<char>& found);
// The names in a folder, "." and ".." left out.
bool ListFolder(const std::string& path, std::vector<std::string>& names,
                TFsError* error = nullptr);
// Makes every missing folder of rel below base, following no symbolic link
// on the way (a link where a folder should be is an error).
bool MakeFoldersBeneath(const std::string& base, const std::string& rel, TFsError* error = nullptr);
// Removes base/rel (a file, a link itself, or with folders a folder and
// all it holds) without following a symbolic link anywhere below base, so
// a link inside cannot lead the removal out of it. Nothing there is success.
bool RemoveBeneath(const std::string& base, const std::string& rel, bool folders,
                   TFsError* error = nullptr);
bool SetModifiedTime(const std::string& path, int64_t unixSeconds, TFsError* error = nullptr);
bool RemoveFile(const std::string& path, TFsError* error = nullptr);

}  // namespace platform
