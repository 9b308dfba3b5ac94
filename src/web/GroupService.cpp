#include "web/GroupService.h"

#include <sodium.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/Identity.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxNameBytes = 128;
constexpr size_t kMaxPasswordBytes = 256;
constexpr size_t kMaxFieldBytes = 256;   // a computer's name, addresses and ports
constexpr size_t kMaxVerified = 100000;  // groups' verified passwords kept by one process
constexpr int64_t kWalLimitBytes = 4 << 20;
constexpr int kWalLimitFrames = 4096;        // pages of 4 KiB: 16 MiB
constexpr int kLongestWindowSeconds = 3600;  // of the limits kept in the failures table

// One prepared statement, finalised at the end of its scope.
class TStatement {
 public:
  TStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s_, nullptr); }
  ~TStatement() { sqlite3_finalize(s_); }
  TStatement& Bind(int i, const std::string& v) {
    sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  TStatement& Bind(int i, int64_t v) {
    sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  bool Row() { return s_ && sqlite3_step(s_) == SQLITE_ROW; }
  bool Run() {
    if (!s_) return false;
    int rc = sqlite3_step(s_);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
  }
  std::string Text(int i) {
    auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
    return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(s_, i))) : std::string();
  }
  int64_t Int(int i) { return sqlite3_column_int64(s_, i); }

 private:
  sqlite3_stmt* s_ = nullptr;
};

std::string Field(const TForm& form, const char* name) {
  auto it = form.find(name);
  return it == form.end() ? std::string() : it->second;
}

// A text that may go into a list the program splits: no separators, bounded.
bool Plain(const std::string& s, size_t max) {
  if (s.size() > max) return false;
  return s.find('<') == std::string::npos && s.find('\0') == std::string::npos;
}

}  // namespace

TGroupService::TGroupService(TGroupServiceOptions options) : options_(std::move(options)) {}

TGroupService::~TGroupService() {
  {
    std::lock_guard g(stopLock_);
    stopping_ = true;
  }
  stop_.notify_all();
  if (checkpointer_.joinable()) checkpointer_.join();
  if (checkpointDb_) sqlite3_close(checkpointDb_);
  if (db_) sqlite3_close(db_);
}

// Folds the write-ahead log into the database every second without making
// a request wait; a log past kWalLimitFrames (a burst of writes, or readers
// that kept it from being folded) is folded and emptied with a short wait
// for them.
void TGroupService::Checkpoints() {
  std::unique_lock g(stopLock_);
  while (!stop_.wait_for(g, std::chrono::seconds(1), [this] { return stopping_; })) {
    g.unlock();
    int frames = 0, folded = 0;
    int rc = sqlite3_wal_checkpoint_v2(checkpointDb_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames,
                                       &folded);
    if (rc == SQLITE_OK && frames > kWalLimitFrames)
      sqlite3_wal_checkpoint_v2(checkpointDb_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                nullptr);
    g.lock();
  }
}

bool TGroupService::Exec(const std::string& sql) {
  return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool TGroupService::Open(std::string& error) {
  if (sodium_init() < 0) {
    error = "libsodium could not start";
    return false;
  }
  randombytes_buf(digestKey_, sizeof digestKey_);
  // E-mail addresses and password hashes: the owner's only, from the first
  // byte (SQLite gives its log and index files the same mode).
  std::error_code ignored;
  if (!fs::exists(options_.Database, ignored)) std::ofstream(options_.Database).flush();
  fs::permissions(options_.Database, fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::replace, ignored);
  if (sqlite3_open_v2(options_.Database.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    error = db_ ? sqlite3_errmsg(db_) : "cannot open the database";
    return false;
  }
  sqlite3_busy_timeout(db_, 5000);  // another process writing: wait, do not fail
  // WAL with NORMAL syncs: a power cut may lose the last heartbeats, never the file.
  // A log folded in is cut back to this size rather than kept at its peak.
  bool ok = Exec("PRAGMA journal_mode=WAL") && Exec("PRAGMA synchronous=NORMAL") &&
            Exec("PRAGMA journal_size_limit=" + std::to_string(kWalLimitBytes)) &&
            Exec(
                "CREATE TABLE IF NOT EXISTS groups(name TEXT PRIMARY KEY, email TEXT, "
                "hash TEXT NOT NULL, servernumber INTEGER NOT NULL DEFAULT 0)") &&
            Exec(
                "CREATE TABLE IF NOT EXISTS computers(grp TEXT NOT NULL, pcid TEXT NOT NULL, "
                "name TEXT, lanip TEXT, lanport TEXT, inetip TEXT, inetport TEXT, "
                "seen INTEGER NOT NULL, PRIMARY KEY(grp, pcid))") &&
            Exec("CREATE TABLE IF NOT EXISTS failures(key TEXT NOT NULL, at INTEGER NOT NULL)") &&
            Exec("CREATE INDEX IF NOT EXISTS failures_key ON failures(key, at)") &&
            Exec("CREATE TABLE IF NOT EXISTS reports(kind TEXT, at INTEGER, body TEXT)");
  if (!ok) {
    error = sqlite3_errmsg(db_);
    return false;
  }
  if (!Exec("PRAGMA wal_autocheckpoint=0") ||
      sqlite3_open_v2(options_.Database.c_str(), &checkpointDb_, SQLITE_OPEN_READWRITE, nullptr) !=
          SQLITE_OK) {
    error = "cannot open the database for checkpoints";
    return false;
  }
  sqlite3_busy_timeout(checkpointDb_, 1000);
  // A connection knows the database is in WAL mode only once it has read
  // it: until then its checkpoints do nothing at all.
  if (sqlite3_exec(checkpointDb_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) !=
      SQLITE_OK) {
    error = sqlite3_errmsg(checkpointDb_);
    return false;
  }
  checkpointer_ = std::thread([this] { Checkpoints(); });
  return true;
}

bool TGroupService::StoredHash(const std::string& group, std::string& hash) {
  std::lock_guard g(lock_);
  TStatement q(db_, "SELECT hash FROM groups WHERE name = ?1");
  q.Bind(1, group);
  if (!q.Row()) return false;
  hash = q.Text(0);
  return true;
}

std::string TGroupService::VerifiedKey(const std::string& group, const std::string& password,
                                       const std::string& hash) {
  // The digest covers the stored hash too, so a group signed up anew never
  // matches an old entry.
  std::string material = group + '\0' + password + '\0' + hash;
  unsigned char digest[32];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(material.data()),
                     material.size(), digestKey_, sizeof digestKey_);
  sodium_memzero(material.data(), material.size());
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

bool TGroupService::IsVerified(const std::string& key) {
  std::lock_guard g(verifiedLock_);
  return verified_.count(key) > 0;
}

int TGroupService::LimitedFor(const std::string& key, int max, int windowSeconds, int64_t now) {
  std::lock_guard g(lock_);
  return LimitedForLocked(key, max, windowSeconds, now);
}

int TGroupService::LimitedForLocked(const std::string& key, int max, int windowSeconds,
                                    int64_t now) {
  // The max-th newest event: the caller waits until it leaves the window.
  TStatement q(db_,
               "SELECT at FROM failures WHERE key = ?1 AND at > ?2 ORDER BY at DESC LIMIT 1 "
               "OFFSET ?3");
  q.Bind(1, key).Bind(2, now - windowSeconds).Bind(3, static_cast<int64_t>(std::max(0, max - 1)));
  if (!q.Row()) return 0;
  return static_cast<int>(std::max<int64_t>(1, q.Int(0) + windowSeconds - now + 1));
}

void TGroupService::RecordEvent(const std::string& key, int windowSeconds, int64_t now) {
  std::lock_guard g(lock_);
  RecordEventLocked(key, windowSeconds, now);
}

void TGroupService::RecordEventLocked(const std::string& key, int windowSeconds, int64_t now) {
  TStatement clean(db_, "DELETE FROM failures WHERE key = ?1 AND at <= ?2");
  clean.Bind(1, key).Bind(2, now - windowSeconds).Run();
  // Every address leaves its last events behind: now and then, whatever is
  // past the longest window (an hour) goes, so strangers cannot grow the
  // table without end.
  if (++eventsRecorded_ % 256 == 0) {
    TStatement old(db_, "DELETE FROM failures WHERE at <= ?1");
    old.Bind(1, now - kLongestWindowSeconds).Run();
  }
  TStatement q(db_, "INSERT INTO failures(key, at) VALUES(?1, ?2)");
  q.Bind(1, key).Bind(2, now).Run();
}

bool TGroupService::NeedsHash(const TForm& form, const std::string& callerIp, int64_t now) {
  std::string group = Field(form, "CompanyName"), password = Field(form, "Password"), hash;
  if (group.empty() || !Plain(group, kMaxNameBytes) || password.size() > kMaxPasswordBytes ||
      !StoredHash(group, hash))
    return false;
  return !IsVerified(VerifiedKey(group, password, hash)) &&
         LimitedFor("ip:" + callerIp, options_.FailuresPerAddress, 60, now) == 0;
}

std::string TGroupService::List(const std::string& group) {
  std::string out;
  TStatement q(db_,
               "SELECT pcid, name, lanip, lanport, inetip, inetport FROM computers WHERE grp = ?1 "
               "ORDER BY seen");
  q.Bind(1, group);
  while (q.Row()) {
    if (!out.empty()) out += "<Pc/>";
    for (int i = 0; i < 6; ++i) out += (i ? "<PcPro/>" : "") + q.Text(i);
  }
  return out;
}

std::string TGroupService::GroupCommand(const std::string& command, const TForm& form,
                                        const std::string& callerIp, int64_t now, int* retryAfter) {
  using namespace GroupServiceText;
  std::string group = Field(form, "CompanyName"), password = Field(form, "Password");
  std::string pcId = Field(form, "PcID"), hash;
  if (group.empty() || !Plain(group, kMaxNameBytes) || !StoredHash(group, hash)) return kNotFound;
  if (password.size() > kMaxPasswordBytes) return kPasswordError;
  // A password verified before passes at once and is never limited: a
  // running member's heartbeats and number reads go on through any attack.
  std::string key = VerifiedKey(group, password, hash);
  if (!IsVerified(key)) {
    if (int wait = LimitedFor("ip:" + callerIp, options_.FailuresPerAddress, 60, now)) {
      if (retryAfter) *retryAfter = wait;
      return kPasswordError;
    }
    // The hash's own parameters; the comparison inside is constant-time.
    if (crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) != 0) {
      RecordEvent("ip:" + callerIp, 60, now);
      return kPasswordError;
    }
    std::lock_guard g(verifiedLock_);
    if (verified_.size() >= kMaxVerified) verified_.clear();
    verified_.insert(key);
  }
  std::lock_guard g(lock_);
  // Computers that missed three heartbeats have left (looked at by logins,
  // which list the group; the other commands only read or touch one row).
  if (command == "login") {
    TStatement expire(db_, "DELETE FROM computers WHERE grp = ?1 AND seen < ?2");
    expire.Bind(1, group).Bind(2, now - 3 * static_cast<int64_t>(options_.HeartbeatSeconds)).Run();
  }
  bool computerOk = !pcId.empty() && Plain(pcId, kMaxFieldBytes);
  for (const char* f : {"PcName", "LanIp", "LanPort", "InternetIp", "InternetPort"})
    computerOk = computerOk && Plain(Field(form, f), kMaxFieldBytes);
  if (command == "login" || command == "heartbeat") {
    if (computerOk) {
      TStatement known(db_, "SELECT 1 FROM computers WHERE grp = ?1 AND pcid = ?2");
      known.Bind(1, group).Bind(2, pcId);
      bool listed = known.Row();
      bool room = listed;
      // One address adds only so many entries a minute (an office behind
      // one address still fits).
      const bool limitAdds = options_.NewComputersPerAddress > 0;
      if (!listed &&
          (!limitAdds ||
           LimitedForLocked("add:" + callerIp, options_.NewComputersPerAddress, 60, now) == 0)) {
        if (limitAdds) RecordEventLocked("add:" + callerIp, 60, now);
        // A full list still lists a computer that logs in: it takes the
        // place of the entry silent longest.
        TStatement count(db_, "SELECT COUNT(*) FROM computers WHERE grp = ?1");
        count.Bind(1, group);
        if (count.Row() && count.Int(0) >= static_cast<int64_t>(options_.MaxComputersPerGroup)) {
          TStatement drop(db_,
                          "DELETE FROM computers WHERE rowid = (SELECT rowid FROM computers "
                          "WHERE grp = ?1 ORDER BY seen LIMIT 1)");
          drop.Bind(1, group).Run();
        }
        room = true;
      }
      if (room) {
        TStatement up(db_,
                      "INSERT INTO computers(grp, pcid, name, lanip, lanport, inetip, inetport, "
                      "seen) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT(grp, pcid) DO "
                      "UPDATE SET name = ?3, lanip = ?4, lanport = ?5, inetip = ?6, inetport = "
                      "?7, seen = ?8");
        up.Bind(1, group)
            .Bind(2, pcId)
            .Bind(3, Field(form, "PcName"))
            .Bind(4, Field(form, "LanIp"))
            .Bind(5, Field(form, "LanPort"))
            .Bind(6, Field(form, "InternetIp"))
            .Bind(7, Field(form, "InternetPort"))
            .Bind(8, now)
            .Run();
      }
    }
    return command == "login" ? "OK<Result/>" + List(group) : "OK";
  }
  if (command == "logout") {
    TStatement del(db_, "DELETE FROM computers WHERE grp = ?1 AND pcid = ?2");
    del.Bind(1, group).Bind(2, pcId).Run();
    return "OK";
  }
  if (command == "addservernumber") {
    TStatement up(db_, "UPDATE groups SET servernumber = servernumber + 1 WHERE name = ?1");
    up.Bind(1, group).Run();
  }
  if (command == "addservernumber" || command == "readservernumber") {
    TStatement q(db_, "SELECT servernumber FROM groups WHERE name = ?1");
    q.Bind(1, group);
    return q.Row() ? std::to_string(q.Int(0)) : "0";
  }
  return "";
}

std::string TGroupService::Signup(const TForm& form, const std::string& callerIp, int64_t now,
                                  int* retryAfter) {
  std::string group = Field(form, "groupname"), email = Field(form, "email"),
              password = Field(form, "password");
  if (!MyGroupName::IsValid(group) || !MyEmail::IsVaildEmailAddr(email) || password.empty() ||
      password.size() > kMaxPasswordBytes)
    return "";
  // Each sign-up costs a hash and a row: a few an hour from one address.
  if (!callerIp.empty() && options_.SignupsPerAddress > 0) {
    if (int wait = LimitedFor("signup:" + callerIp, options_.SignupsPerAddress,
                              kLongestWindowSeconds, now)) {
      if (retryAfter) *retryAfter = wait;
      return "";
    }
    RecordEvent("signup:" + callerIp, kLongestWindowSeconds, now);
  }
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), options_.HashOps,
                        options_.HashMemory) != 0)
    return "";
  std::lock_guard g(lock_);
  TStatement add(db_, "INSERT OR IGNORE INTO groups(name, email, hash) VALUES(?1, ?2, ?3)");
  add.Bind(1, group).Bind(2, email).Bind(3, std::string(hash));
  if (!add.Run()) return "";
  return sqlite3_changes(db_) == 1 ? "completed" : "exist";
}

void TGroupService::Report(const std::string& kind, const TForm& form, int64_t now) {
  if (!options_.KeepReports) return;
  std::string body;
  for (const auto& [k, v] : form) body += k + "=" + v + "\n";
  if (body.size() > options_.MaxReportBytes) return;
  std::lock_guard g(lock_);
  TStatement add(db_, "INSERT INTO reports(kind, at, body) VALUES(?1, ?2, ?3)");
  add.Bind(1, kind).Bind(2, now).Bind(3, body).Run();
  TStatement trim(db_, "DELETE FROM reports WHERE rowid <= (SELECT MAX(rowid) FROM reports) - ?1");
  trim.Bind(1, options_.MaxReportRows).Run();
}

int64_t TGroupService::EventCount() {
  std::lock_guard g(lock_);
  TStatement q(db_, "SELECT COUNT(*) FROM failures");
  return q.Row() ? q.Int(0) : 0;
}

int64_t TGroupService::ComputerCount(const std::string& group) {
  std::lock_guard g(lock_);
  TStatement q(db_, "SELECT COUNT(*) FROM computers WHERE grp = ?1");
  q.Bind(1, group);
  return q.Row() ? q.Int(0) : 0;
}
