#include "transfer/Archive.h"

#include <libdeflate.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "core/Log.h"
#include "platform/File.h"
#include "transfer/PathMapper.h"

namespace {

// Where a file entry lands: the path mapper's answer, below the base, with
// the caller's limits. False (logged) when it is to be skipped.
bool PlaceFile(const TArchiveOptions& options, const std::string& name, int64_t declared,
               int64_t packed, int64_t budget, std::string& local, std::string& rel) {
  if (!PeerPath::MapBelow(options.Base, name, local) ||
      !PeerPath::StaysBeneath(options.Base, local)) {
    LogLine("archive entry refused: it would land outside " + options.Base);
    return false;
  }
  // What lies below the base; every folder and file of it is made by the
  // kernel beneath the base, so no link can lead out between check and use.
  rel.clear();
  PeerPath::RelativeBelow(local, options.Base, rel);
  if (rel.empty()) return false;
  int64_t limit = options.EntryLimit ? options.EntryLimit(name) : INT64_MAX;
  if (limit < 0 || declared > limit) {
    LogLine(limit < 0 ? "archive entry skipped: not asked for: " + local
                      : "archive entry skipped: larger than asked for: " + local);
    return false;
  }
  if (declared > 65536 && (declared - 65536) / options.MaxRatio > packed) {
    LogLine("archive entry skipped: it would unpack " + std::to_string(declared) + " bytes from " +
            std::to_string(packed) + ": " + local);
    return false;
  }
  if (declared > budget) {
    LogLine("archive entry skipped: " + options.SpaceLimitReason + ": " + local);
    return false;
  }
  return true;
}

// Makes an entry's folder; packed files come folder by folder, so each
// folder is made once while its files follow.
bool MakeFolderOf(const std::string& base, const std::string& rel, std::string& madeFolder) {
  size_t slash = rel.rfind('/');
  if (slash == std::string::npos || rel.compare(0, slash, madeFolder) == 0) return true;
  if (!platform::MakeFoldersBeneath(base, rel.substr(0, slash))) return false;
  madeFolder = rel.substr(0, slash);
  return true;
}

// A DOS date and time (local time, two-second steps) as seconds since
// 1970, the way libzip reads an entry's time.
int64_t DosTimeToUnix(uint32_t time, uint32_t date) {
  return DateTimeUtil::LocalToUnix(
      static_cast<int>((date >> 9) & 127) + 1980, static_cast<int>((date >> 5) & 15),
      static_cast<int>(date & 31), static_cast<int>((time >> 11) & 31),
      static_cast<int>((time >> 5) & 63), static_cast<int>((time << 1) & 62));
}

// Writes one file from what read gives (a count, 0 at the end, -1 on
// error), never more than declared; a file not written whole is removed.
// base is options.Base held open (opened here the first time).
bool WriteFile(const TArchiveOptions& options, platform::TFolder& base, const std::string& rel,
               const std::string& local, int64_t declared, int64_t modifiedUnix,
               const std::function<int64_t(const char*&)>& read) {
  platform::TFile out;
  bool ok = (base.IsOpen() || base.Open(options.Base)) &&
            out.OpenBeneath(base, rel, platform::TFile::TMode::CreateOrWrite) &&
            (out.Created() || out.Truncate(0));
  int64_t written = 0;
  while (ok) {
    const char* data = nullptr;
    int64_t n = read(data);
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (written + n > declared) {  // more than the archive claimed: not trusted
      ok = false;
      break;
    }
    ok = out.WriteAll(data, static_cast<size_t>(n));
    written += n;
  }
  ok = ok && written == declared;
  if (ok && modifiedUnix >= 0) out.SetModifiedUnix(modifiedUnix);
  out.Close();
  if (!ok) platform::RemoveFile(local);
  return ok;
}

}  // namespace

// What a stream wrote ahead of the central directory, by entry name.
struct TArchiveStreamer::TWritten {
  std::string Local;
  int64_t Size = 0;
  uint32_t Crc = 0;
  int64_t Mtime = -1;     // set while writing, from the local header
  uint32_t DosStamp = 0;  // that header's DOS time and date
  bool Confirmed = false;
};

namespace {

uint32_t Le(const char* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}

// The archive's last bytes: the end record and the central directory before it.
constexpr size_t kMaxTailBytes = 64u << 20;

// The central directory's entries whose name holds a NUL, by index: libzip
// reads such a name with spaces in the NULs' place, so the directory's own
// bytes are asked. tail: the archive's last bytes, the end record and the
// directory before it included (a zip64 directory is not looked at).
std::set<zip_int64_t> NulNamedEntries(std::string_view tail) {
  std::set<zip_int64_t> out;
  if (tail.size() < 22) return out;
  size_t eocd = tail.size() - 22;
  for (size_t back = 0; back <= 65535 && Le(tail.data() + eocd, 4) != 0x06054b50; ++back) {
    if (eocd == 0) return out;
    --eocd;
  }
  if (Le(tail.data() + eocd, 4) != 0x06054b50) return out;
  size_t count = Le(tail.data() + eocd + 10, 2), size = Le(tail.data() + eocd + 12, 4);
  if (size > eocd) return out;
  for (size_t i = 0, at = eocd - size; i < count && at + 46 <= eocd; ++i) {
    const char* h = tail.data() + at;
    if (Le(h, 4) != 0x02014b50) break;
    size_t name = Le(h + 28, 2), extra = Le(h + 30, 2), comment = Le(h + 32, 2);
    if (at + 46 + name > eocd) break;
    if (std::memchr(h + 46, 0, name)) out.insert(static_cast<zip_int64_t>(i));
    at += 46 + name + extra + comment;
  }
  return out;
}

// The same for an archive in a file: its last bytes, as many as its
// directory takes (at most kMaxTailBytes).
std::set<zip_int64_t> NulNamedEntriesOfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  int64_t size = in ? static_cast<int64_t>(in.tellg()) : 0;
  std::string tail;
  for (int64_t want = 65557; size > 0;) {
    int64_t take = std::min(want, size);
    tail.resize(static_cast<size_t>(take));
    in.seekg(size - take);
    if (!in.read(tail.data(), take)) return {};
    size_t eocd = tail.rfind(std::string("PK\5\6", 4));
    if (eocd == std::string::npos || eocd + 22 > tail.size()) return {};
    int64_t need = static_cast<int64_t>(tail.size() - eocd) + Le(tail.data() + eocd + 12, 4);
    if (need <= take || take == size || need > static_cast<int64_t>(kMaxTailBytes)) break;
    want = need;
  }
  return NulNamedEntries(tail);
}

TArchiveResult Extract(zip_t* archive, const TArchiveOptions& options,
                       std::map<std::string, TArchiveStreamer::TWritten>* streamed,
                       const std::set<zip_int64_t>& nulNamed) {
  TArchiveResult result;
  result.Opened = true;
  int64_t budget = options.SpaceLimit;
  zip_int64_t count = zip_get_num_entries(archive, 0);
  std::vector<char> buffer(256 << 10);
  // The base is this program's own folder; what the archive names is made
  // beneath it.
  std::error_code ec;
  std::filesystem::create_directories(options.Base, ec);
  if (count > options.MaxEntries) {
    LogLine("archive has " + std::to_string(count) + " entries; only the first " +
            std::to_string(options.MaxEntries) + " are looked at");
    result.Skipped +=
        static_cast<int>(std::min<zip_int64_t>(count - options.MaxEntries, INT32_MAX));
    count = options.MaxEntries;
  }
  std::string madeFolder;
  platform::TFolder base;  // options.Base, opened once for every entry
  for (zip_int64_t index = 0; index < count; ++index) {
    if (index > 0 && options.BetweenEntries) options.BetweenEntries();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      ++result.Skipped;
      continue;
    }
    if (nulNamed.count(index)) {
      // No path holds a NUL: such a name is refused, never written changed.
      LogLine("archive entry refused: its name holds a NUL byte");
      ++result.Skipped;
      if (options.OnEntry) options.OnEntry(st.name, false);
      continue;
    }
    std::string name = st.name;
    auto skip = [&] {
      ++result.Skipped;
      if (options.OnEntry) options.OnEntry(name, false);
    };
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) {
      std::string local, rel;
      if (!PeerPath::MapBelow(options.Base, name, local) ||
          !PeerPath::StaysBeneath(options.Base, local)) {
        LogLine("archive entry refused: it would land outside " + options.Base);
        skip();
        continue;
      }
      PeerPath::RelativeBelow(local, options.Base, rel);
      if (!platform::MakeFoldersBeneath(options.Base, rel)) skip();
      continue;
    }
    int64_t declared = (st.valid & ZIP_STAT_SIZE) ? static_cast<int64_t>(st.size) : 0;
    int64_t mtime = options.SetTimes && (st.valid & ZIP_STAT_MTIME) ? int64_t(st.mtime) : -1;
    // Written from the stream already: the directory confirms it (same
    // size, same checksum), so only its time is left to set.
    if (streamed) {
      auto it = streamed->find(name);
      if (it != streamed->end() && !it->second.Confirmed && (st.valid & ZIP_STAT_CRC) &&
          it->second.Size == declared && it->second.Crc == st.crc && declared <= budget) {
        it->second.Confirmed = true;
        // The local header's time was set while writing; the directory's
        // rules when the two differ.
        if (mtime >= 0 && mtime != it->second.Mtime)
          platform::SetModifiedTime(it->second.Local, mtime);
        budget -= declared;
        result.Bytes += declared;
        ++result.Extracted;
        if (options.OnEntry) options.OnEntry(name, true);
        continue;
      }
    }
    int64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) ? static_cast<int64_t>(st.comp_size) : 0;
    std::string local, rel;
    if (!PlaceFile(options, name, declared, packed, budget, local, rel) ||
        !MakeFolderOf(options.Base, rel, madeFolder)) {
      skip();
      continue;
    }
    zip_file_t* in = zip_fopen_index(archive, index, 0);
    bool ok = in && WriteFile(options, base, rel, local, declared, mtime, [&](const char*& data) {
                data = buffer.data();
                return static_cast<int64_t>(zip_fread(in, buffer.data(), buffer.size()));
              });
    if (in) zip_fclose(in);
    if (!ok) {
      skip();
      continue;
    }
    // A stream's copy of the same name is this one now.
    if (streamed) {
      auto it = streamed->find(name);
      if (it != streamed->end() && it->second.Local == local) it->second.Confirmed = true;
    }
    budget -= declared;
    result.Bytes += declared;
    ++result.Extracted;
    if (options.OnEntry) options.OnEntry(name, true);
  }
  return result;
}

zip_t* OpenMemory(const std::string& data) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (!archive && source) zip_source_free(source);
  zip_error_fini(&error);
  return archive;
}

}  // namespace

TArchiveResult ExtractArchiveFromMemory(const std::string& data, const TArchiveOptions& options) {
  zip_t* archive = OpenMemory(data);
  if (!archive) return {};
  TArchiveResult result = Extract(archive, options, nullptr, NulNamedEntries(data));
  zip_discard(archive);
  return result;
}

TArchiveResult ExtractArchiveFromFile(const std::string& path, const TArchiveOptions& options) {
  int err = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!archive) return {};
  TArchiveResult result = Extract(archive, options, nullptr, NulNamedEntriesOfFile(path));
  zip_discard(archive);
  return result;
}

namespace {
uint32_t Le(const std::string& z, size_t at, int bytes) {
  return Le(z.data() + at, bytes);
}
// Peers read every entry name as UTF-8 only when general-purpose bit 11 says
// so; the writer sets it for non-ASCII names alone, so it is set here for all.
void MarkNamesUtf8(std::string& z) {
  if (z.size() < 22 || Le(z, z.size() - 22, 4) != 0x06054b50) return;
  size_t eocd = z.size() - 22;
  size_t count = Le(z, eocd + 10, 2);
  size_t at = Le(z, eocd + 16, 4);
  for (size_t i = 0; i < count && at + 46 <= eocd && Le(z, at, 4) == 0x02014b50; ++i) {
    z[at + 9] = static_cast<char>(z[at + 9] | 0x08);
    size_t local = Le(z, at + 42, 4);
    if (local + 30 <= eocd && Le(z, local, 4) == 0x04034b50)
      z[local + 7] = static_cast<char>(z[local + 7] | 0x08);
    at += 46 + Le(z, at + 28, 2) + Le(z, at + 30, 2) + Le(z, at + 32, 2);
  }
}
}  // namespace

namespace ArchiveDetail {
std::string BuildWithLibzip(const std::vector<TArchiveEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(target);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  for (const auto& e : entries) {
    zip_source_t* data = zip_source_buffer(archive, e.Data.data(), e.Data.size(), 0);
    zip_int64_t index = zip_file_add(archive, e.Name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(data);
      continue;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             e.Deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index),
                       static_cast<time_t>(e.ModifiedUnix), 0);
  }
  std::string out;
  if (zip_close(archive) == 0 && zip_source_open(target) == 0) {
    zip_source_seek(target, 0, SEEK_END);
    zip_int64_t size = zip_source_tell(target);
    zip_source_seek(target, 0, SEEK_SET);
    out.resize(static_cast<size_t>(std::max<zip_int64_t>(size, 0)));
    zip_source_read(target, out.data(), out.size());
    zip_source_close(target);
  }
  zip_source_free(target);
  zip_error_fini(&error);
  MarkNamesUtf8(out);
  return out;
}
}  // namespace ArchiveDetail

namespace {
void PutLe(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// A time as a DOS date and time in local time, from 1980 on, as libzip
// writes it.
void DosTime(int64_t unixSeconds, uint16_t& time, uint16_t& date) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  if (tm.tm_year < 80) tm.tm_year = 80;
  date = static_cast<uint16_t>(((tm.tm_year + 1900 - 1980) << 9) + ((tm.tm_mon + 1) << 5) +
                               tm.tm_mday);
  time = static_cast<uint16_t>((tm.tm_hour << 11) + (tm.tm_min << 5) + (tm.tm_sec >> 1));
}
}  // namespace

// The packed archives go out byte for byte as libzip writes them (headers,
// versions, attributes), but in one pass with one copy of each file: the
// first archive of a send waits for this, and every archive costs the CPU
// that both ends of a fast link share.
std::string BuildStoredArchive(const std::vector<TArchiveEntry>& entries) {
  uint64_t total = 22;
  for (const auto& e : entries) {
    if (e.Deflate || e.Name.empty() || e.Name.size() > 0xFFFF)
      return ArchiveDetail::BuildWithLibzip(entries);
    total += 30 + 46 + 2 * e.Name.size() + e.Data.size();
  }
  // Beyond the plain format's counts and offsets libzip writes 64-bit fields.
  if (entries.size() > 0xFFFE || total >= 0xFFFFFFFFu)
    return ArchiveDetail::BuildWithLibzip(entries);
  struct TPlaced {
    const TArchiveEntry* Entry;
    uint32_t Crc, Offset;
    uint16_t Time, Date;
  };
  // What the local header and the directory entry both say, in one order.
  auto putShared = [](std::string& out, const TPlaced& p) {
    PutLe(out, 10, 2);      // version needed: 1.0, stored
    PutLe(out, 0x0800, 2);  // the name is UTF-8
    PutLe(out, 0, 2);       // stored
    PutLe(out, p.Time, 2);
    PutLe(out, p.Date, 2);
    PutLe(out, p.Crc, 4);
    PutLe(out, static_cast<uint32_t>(p.Entry->Data.size()), 4);
    PutLe(out, static_cast<uint32_t>(p.Entry->Data.size()), 4);
    PutLe(out, static_cast<uint32_t>(p.Entry->Name.size()), 2);
  };
  std::vector<TPlaced> placed;
  placed.reserve(entries.size());
  std::set<std::string_view> names;
  std::string out;
  out.reserve(static_cast<size_t>(total));
  for (const auto& e : entries) {
    if (!names.insert(e.Name).second) continue;  // libzip refuses a repeated name
    TPlaced p{&e, static_cast<uint32_t>(libdeflate_crc32(0, e.Data.data(), e.Data.size())),
              static_cast<uint32_t>(out.size()), 0, 0};
    DosTime(e.ModifiedUnix, p.Time, p.Date);
    PutLe(out, 0x04034b50, 4);
    putShared(out, p);
    PutLe(out, 0, 2);  // extra
    out += e.Name;
    out += e.Data;
    placed.push_back(p);
  }
  if (placed.empty()) return {};  // libzip writes no archive without entries
  uint32_t directory = static_cast<uint32_t>(out.size());
  for (const auto& p : placed) {
    const TArchiveEntry& e = *p.Entry;
    PutLe(out, 0x02014b50, 4);
    PutLe(out, 0x033F, 2);  // made by: Unix, 6.3
    putShared(out, p);
    PutLe(out, 0, 2);            // extra
    PutLe(out, 0, 2);            // comment
    PutLe(out, 0, 2);            // disk
    PutLe(out, 0, 2);            // internal attributes
    PutLe(out, 0x81B60000u, 4);  // a regular file, rw-rw-rw-
    PutLe(out, p.Offset, 4);
    out += e.Name;
  }
  uint32_t size = static_cast<uint32_t>(out.size()) - directory;
  PutLe(out, 0x06054b50, 4);
  PutLe(out, 0, 4);  // disk numbers
  PutLe(out, static_cast<uint32_t>(placed.size()), 2);
  PutLe(out, static_cast<uint32_t>(placed.size()), 2);
  PutLe(out, size, 4);
  PutLe(out, directory, 4);
  PutLe(out, 0, 2);
  return out;
}

// ---- unpacking while the archive arrives
TArchiveStreamer::TArchiveStreamer(TArchiveOptions options)
    : options_(std::move(options)), budget_(options_.SpaceLimit) {
  worker_ = std::thread([this] { Run(); });
}

TArchiveStreamer::~TArchiveStreamer() {
  Abandon();
}

void TArchiveStreamer::Grew(const char* data, size_t size) {
  std::lock_guard g(m_);
  if (data_ && data != data_) {
    stop_ = true;  // moved: the caller broke its promise; the directory does it all
  } else {
    data_ = data;
    size_ = size;
  }
  c_.notify_all();
}

void TArchiveStreamer::Rewound(size_t size) {
  {
    std::lock_guard g(m_);
    if (size >= size_) return;
  }
  // Bytes the writer may be reading are to change: it stops, and what it
  // wrote goes; the directory's extraction does it all at the end.
  Stop();
  RemoveWritten();
}

void TArchiveStreamer::Stop() {
  {
    std::lock_guard g(m_);
    stop_ = true;
    c_.notify_all();
  }
  if (worker_.joinable()) worker_.join();
}

void TArchiveStreamer::RemoveWritten() {
  for (const auto& [name, w] : written_)
    if (!w.Confirmed) platform::RemoveFile(w.Local);
  written_.clear();
}

void TArchiveStreamer::Abandon() {
  if (done_) return;
  Stop();
  RemoveWritten();
  done_ = true;
}

TArchiveResult TArchiveStreamer::Finish(const std::string& whole) {
  bool same;
  {
    std::lock_guard g(m_);
    same = !stop_ && whole.data() == data_ && whole.size() == size_;
    if (!same) stop_ = true;
    complete_ = true;
    c_.notify_all();
  }
  if (worker_.joinable()) worker_.join();  // it writes what is left, then ends
  if (!same) RemoveWritten();
  done_ = true;
  TArchiveResult result;
  if (same && ConfirmAllStreamed(whole, result)) return result;
  if (zip_t* archive = OpenMemory(whole)) {
    result = Extract(archive, options_, &written_, NulNamedEntries(whole));
    zip_discard(archive);
  }
  RemoveWritten();  // what the directory did not confirm
  return result;
}

// The common case, read without libzip: every entry of a plain directory
// was written from the stream with the same name, size, checksum and time.
// Anything else (an entry not streamed, extra fields, a comment, 64-bit
// records) goes to libzip's reading, which decides each entry itself.
bool TArchiveStreamer::ConfirmAllStreamed(const std::string& whole, TArchiveResult& result) {
  if (written_.empty() || whole.size() < 22) return false;
  size_t eocd = whole.size() - 22;
  const char* z = whole.data();
  size_t count = Le(z + eocd + 10, 2), size = Le(z + eocd + 12, 4), at = Le(z + eocd + 16, 4);
  if (Le(z + eocd, 4) != 0x06054b50 || Le(z + eocd + 4, 4) != 0 || Le(z + eocd + 8, 2) != count ||
      Le(z + eocd + 20, 2) != 0 || count != written_.size() ||
      static_cast<int64_t>(count) > options_.MaxEntries || at > eocd || size != eocd - at)
    return false;
  std::vector<std::map<std::string, TWritten>::iterator> order;
  order.reserve(count);
  auto undo = [&order] {
    for (auto it : order) it->second.Confirmed = false;
    return false;
  };
  for (size_t i = 0; i < count; ++i) {
    if (at + 46 > eocd || Le(z + at, 4) != 0x02014b50) return undo();
    const char* c = z + at;
    size_t nameLength = Le(c + 28, 2);
    if ((Le(c + 8, 2) & 0x0009) != 0 || Le(c + 10, 2) != 0 || Le(c + 30, 2) != 0 ||
        Le(c + 32, 2) != 0 || at + 46 + nameLength > eocd)
      return undo();
    auto it = written_.find(std::string(c + 46, nameLength));
    if (it == written_.end() || it->second.Confirmed || Le(c + 16, 4) != it->second.Crc ||
        Le(c + 20, 4) != it->second.Size || Le(c + 24, 4) != it->second.Size ||
        Le(c + 12, 4) != it->second.DosStamp)
      return undo();
    it->second.Confirmed = true;  // also catches a name given twice
    order.push_back(it);
    at += 46 + nameLength;
  }
  if (at != eocd) return undo();
  result.Opened = true;
  for (auto it : order) {
    result.Bytes += it->second.Size;
    ++result.Extracted;
    if (options_.OnEntry) options_.OnEntry(it->first, true);
  }
  return true;
}

void TArchiveStreamer::Run() {
  std::error_code ec;
  std::filesystem::create_directories(options_.Base, ec);
  size_t pos = 0;
  for (;;) {
    {
      std::unique_lock g(m_);
      // A local header and its name need 30 + up to 2 x 64 KiB bytes; wait
      // for more until the archive is whole.
      c_.wait(g, [&] { return stop_ || complete_ || size_ >= pos + 30; });
      if (stop_) return;
    }
    if (!WriteNext(pos)) return;
  }
}

bool TArchiveStreamer::WriteNext(size_t& pos) {
  const char* data;
  size_t have;
  bool complete;
  {
    std::lock_guard g(m_);
    data = data_;
    have = size_;
    complete = complete_;
  }
  if (have < pos + 30) return false;  // whole, and no further header
  const char* h = data + pos;
  if (Le(h, 4) != 0x04034b50) return false;  // the central directory, or not a plain zip
  uint32_t flags = Le(h + 6, 2), method = Le(h + 8, 2), crc = Le(h + 14, 4);
  uint32_t packed = Le(h + 18, 4), size = Le(h + 22, 4);
  size_t nameLength = Le(h + 26, 2), extraLength = Le(h + 28, 2);
  // Only what the directory will surely agree with: stored, sizes here,
  // no encryption, no 64-bit sizes.
  if ((flags & 0x0009) != 0 || method != 0 || packed != size || size == 0xFFFFFFFFu) return false;
  size_t end = pos + 30 + nameLength + extraLength + size;
  if (end < pos) return false;
  while (have < end) {
    if (complete) return false;
    std::unique_lock g(m_);
    c_.wait(g, [&] { return stop_ || complete_ || size_ >= end; });
    if (stop_) return false;
    have = size_;
    complete = complete_;
    data = data_;
    h = data + pos;
  }
  std::string name(h + 30, nameLength);
  bool ascii = std::all_of(name.begin(), name.end(), [](char ch) { return ch > 0 && ch < 0x7f; });
  // Names are UTF-8 only when the entry says so; others are left to the
  // directory's own reading. So are folders and repeated names.
  if (name.empty() || name.find('\0') != std::string::npos || (!ascii && !(flags & 0x0800)) ||
      name.back() == '/' || name.back() == '\\' || written_.count(name) ||
      ++entries_ > options_.MaxEntries)
    return false;
  const char* body = h + 30 + nameLength + extraLength;
  if (libdeflate_crc32(0, body, size) != crc) return false;
  std::string local, rel;
  if (PlaceFile(options_, name, size, packed, budget_, local, rel) &&
      MakeFolderOf(options_.Base, rel, madeFolder_)) {
    // The time goes on the open file now, read as the directory's is; the
    // directory confirms it at the end, so most files need no second call.
    int64_t mtime = options_.SetTimes ? DosTimeToUnix(Le(h + 10, 2), Le(h + 12, 2)) : -1;
    bool given = false;
    if (WriteFile(options_, base_, rel, local, size, mtime, [&](const char*& out) -> int64_t {
          if (given) return 0;
          given = true;
          out = body;
          return size;
        })) {
      written_[name] = {local, size, crc, mtime, Le(h + 10, 4), false};
      budget_ -= size;
    }
  }
  pos = end;
  return true;
}
