// The web service's engine: group accounts and their computers, the lone
// masters' server numbers, sign-up, the public address and the reports, on
// one SQLite database (WAL). It keeps no state of its own besides the
// database, so several processes may serve one file. The HTTP layer
// (app/service.cpp) only maps addresses and forms to these calls.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

struct sqlite3;

namespace GroupServiceText {
// Answers the program reads.
inline constexpr char kConnError[] = "ConnError";
inline constexpr char kNotFound[] = "CompanyNotFind";
inline constexpr char kPasswordError[] = "PasswordError";
}  // namespace GroupServiceText

struct TGroupServiceOptions {
  std::string Database;                // the SQLite file
  int HeartbeatSeconds = 300;          // a computer leaves after three missed ones
  size_t MaxComputersPerGroup = 1000;  // a group's list is capped
  // Failed logins a minute from one address before its unverified tries
  // wait. Only the guesser waits: a password this process has verified
  // (every running member's) always passes, and other addresses are not
  // held back by its failures.
  int FailuresPerAddress = 10;
  int SignupsPerAddress = 10;         // new groups an hour from one address
  int NewComputersPerAddress = 120;   // entries one address adds to lists a minute
  bool KeepReports = false;           // usage, error and uninstall reports are dropped unless on
  size_t MaxReportBytes = 64 * 1024;  // one report's fields together
  int64_t MaxReportRows = 100000;     // the oldest go first
  // Password hashing cost (Argon2id); tests lower it.
  unsigned long long HashOps = 2;
  size_t HashMemory = 19u << 20;
};

using TForm = std::map<std::string, std::string>;

class TGroupService {
 public:
  explicit TGroupService(TGroupServiceOptions options);
  ~TGroupService();
  TGroupService(const TGroupService&) = delete;
  TGroupService& operator=(const TGroupService&) = delete;
  // Opens (and creates) the database; false with the reason.
  bool Open(std::string& error);

  // "login", "logout", "heartbeat", "addservernumber", "readservernumber"
  // with the program's form; the answer text. now: seconds (tests set it).
  // retryAfter, when given, gets the seconds a limited caller must wait
  // (its answer stays "PasswordError", which every program understands).
  std::string GroupCommand(const std::string& command, const TForm& form,
                           const std::string& callerIp, int64_t now, int* retryAfter = nullptr);
  // Whether the request would cost a password hash (a password of an
  // existing group not verified yet, from an address not limited): the
  // HTTP layer runs those on its small hashing pool.
  bool NeedsHash(const TForm& form, const std::string& callerIp, int64_t now);
  // Sign-up: "exist", "completed", or an empty answer for bad input or a
  // limited address (retryAfter then set). An empty callerIp is not limited.
  std::string Signup(const TForm& form, const std::string& callerIp = "", int64_t now = 0,
                     int* retryAfter = nullptr);
  // A usage, error or uninstall report ("AppRunMark", "ErrorLogAdd", "AppUninstallMark").
  void Report(const std::string& kind, const TForm& form, int64_t now);

  // For tests: the number of computers listed for a group now.
  int64_t ComputerCount(const std::string& group);
  // For tests: the rows kept for the per-address limits.
  int64_t EventCount();

 private:
  bool Exec(const std::string& sql);
  // The stored hash of a group (false when there is none) and the cache key
  // of the password against it.
  bool StoredHash(const std::string& group, std::string& hash);
  std::string VerifiedKey(const std::string& group, const std::string& password,
                          const std::string& hash);
  bool IsVerified(const std::string& key);
  // Seconds until the caller's events of that kind in the window drop
  // under max; 0 when it is not limited.
  int LimitedFor(const std::string& key, int max, int windowSeconds, int64_t now);
  void RecordEvent(const std::string& key, int windowSeconds, int64_t now);
  // The same with lock_ already held.
  int LimitedForLocked(const std::string& key, int max, int windowSeconds, int64_t now);
  void RecordEventLocked(const std::string& key, int windowSeconds, int64_t now);
  std::string List(const std::string& group);
  void Checkpoints();
  TGroupServiceOptions options_;
  sqlite3* db_ = nullptr;
  // The write-ahead log is folded into the database by a thread of its own,
  // on its own connection: a checkpoint's sync never holds up an answer.
  sqlite3* checkpointDb_ = nullptr;
  std::mutex stopLock_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread checkpointer_;
  // Passwords this process has verified, as keyed digests (the key is
  // random per process): a heartbeat every 5 minutes from each computer
  // must not cost an Argon2id hash each. Only a cache: a miss verifies.
  std::mutex verifiedLock_;
  std::set<std::string> verified_;
  unsigned char digestKey_[32] = {};
  std::mutex lock_;              // one connection: statements one at a time
  unsigned eventsRecorded_ = 0;  // under lock_
};
