// The operating-system facilities the engine needs, behind one header.
// Every function here is callable from any thread and never throws: failures
// give the documented default, as the callers expect of operating-system calls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// ---- threads and clocks
uint32_t CurrentThreadId();  // the kernel's ID of the calling thread
uint32_t TickCount();        // milliseconds since an arbitrary start; wraps at 2^32
void SleepMs(int ms);
// Ends the process at once with code: no destructors, no buffers flushed
// (the exit watchdog, when the orderly exit hung).
[[noreturn]] void ExitNow(int code);
// Processor time the calling thread has used, in microseconds: what a piece
// of work cost the machine, without the time it waited for the disk.
int64_t ThreadCpuMicros();
// The calling thread gives way to the process's other threads when they
// compete for a core (helpers that work ahead of the thread that needs them).
void LowerThreadPriority();
// Hands memory the process freed back to the system (after a large listing
// was read and dropped, say), so a peak does not stay allocated.
void ReleaseFreedMemory();

// ---- folders
std::string HomeFolder();
// $XDG_DATA_HOME (default ~/.local/share) + "/Dovecotebridge"; not created here.
std::string AppDataFolder();
std::string ExecutablePath();
bool EnsureFolder(const std::string& path);  // creates every missing level
std::string EnvValue(const char* name);      // empty when unset
// The same, and the last level readable by its owner only (it holds passwords);
// false with the reason in error when it cannot be made so.
bool EnsurePrivateFolder(const std::string& path, std::string& error);
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// Makes the folder and everything below it writable by its owner.
bool MakeWritableRecursive(const std::string& path);
// Writes the whole file: temporary file in the same folder, flush, rename.
// Private to the owner unless mode says otherwise.
bool WriteFileAtomic(const std::string& path, const std::string& content, int mode = 0600);
bool ReadFile(const std::string& path, std::string& content);

// ---- display and session
bool HasDisplay();  // an X11 or Wayland display to open windows on

// Start at log-on: an XDG autostart entry that runs `exec` with `argument`.
std::string AutostartEntryPath();
bool WriteAutostartEntry(const std::string& exec, const std::string& argument);
bool RemoveAutostartEntry();
bool AutostartEntryExists();

// ---- HTTP
using FormFields = std::vector<std::pair<std::string, std::string>>;
// The URL-encoded form body: every field in order, "name=value" joined with
// "&", an empty value still sent; names and values are UTF-8 and every byte
// other than letters, digits and "-._~" is sent as %XX.
std::string FormBody(const FormFields& fields);
// POST of a URL-encoded form; the answer is ignored. False on any failure.
bool HttpPostForm(const std::string& url, const FormFields& fields, long connectTimeoutMs,
                  long readTimeoutMs);
// The same with the answer kept (at most maxAnswerBytes; a longer one fails,
// as does an HTTP error status); why, when given, gets the reason.
// keepGoing, when given, is asked while the request runs: false ends it.
bool HttpPostForm(const std::string& url, const FormFields& fields, long connectTimeoutMs,
                  long readTimeoutMs, size_t maxAnswerBytes, std::string& answer,
                  const std::function<bool()>& keepGoing = {}, std::string* why = nullptr);
// GET of a URL; body holds at most maxBytes (a longer answer fails). False on
// any failure, an HTTP error status included; why, when given, gets the reason.
bool HttpGet(const std::string& url, long connectTimeoutMs, long readTimeoutMs, size_t maxBytes,
             std::string& body, const std::function<bool()>& keepGoing = {},
             std::string* why = nullptr);

// One HTTP request to a server that may be hostile (a LAN computer posing as
// the router, say): the answer is kept up to MaxAnswerBytes (more ends the
// request), the whole exchange ends by TotalTimeoutMs, and KeepGoing (asked
// at least every 100 ms) ends it at once when it says false. An HTTP error
// status is an answer, not a failure: Status and Body hold it.
struct THttpRequest {
  std::string Method = "GET";
  std::string Url;
  std::vector<std::string> Headers;  // "Name: value"
  std::string Body;                  // sent when the method is POST
  long ConnectTimeoutMs = 5000;
  long TotalTimeoutMs = 10000;
  size_t MaxAnswerBytes = 64 * 1024;
  std::function<bool()> KeepGoing;
};
struct THttpAnswer {
  bool Answered = false;  // a whole HTTP answer arrived within the bounds
  long Status = 0;
  std::string Body;
  std::string Error;   // why there is no answer, for the log and the status rows
  int RetryAfter = 0;  // the answer's Retry-After in seconds (0: none or not a number)
  // Why this is not the answer wanted: the HTTP status, or Error.
  std::string Reason() const { return Answered ? "HTTP " + std::to_string(Status) : Error; }
};
THttpAnswer HttpExchange(const THttpRequest& request);

}  // namespace platform
