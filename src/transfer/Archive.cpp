#include "transfer/Archive.h"

#include <zip.h>

#include <filesystem>
#include <vector>

#include "core/Log.h"
#include "platform/File.h"
#include "transfer/PathMapper.h"

namespace {

TArchiveResult Extract(zip_t* archive, const TArchiveOptions& options) {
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
  for (zip_int64_t index = 0; index < count; ++index) {
    if (index > 0 && options.BetweenEntries) options.BetweenEntries();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      ++result.Skipped;
      continue;
    }
    std::string name = st.name;
    auto skip = [&] {
      ++result.Skipped;
      if (options.OnEntry) options.OnEntry(name, false);
    };
    std::string local;
    if (!PeerPath::MapBelow(options.Base, name, local) ||
        !PeerPath::StaysBeneath(options.Base, local)) {
      LogLine("archive entry refused: it would land outside " + options.Base);
      skip();
      continue;
    }
    // What lies below the base; every folder and file of it is made by the
    // kernel beneath the base, so no link can lead out between check and use.
    std::string rel;
    PeerPath::RelativeBelow(local, options.Base, rel);
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) {
      if (!platform::MakeFoldersBeneath(options.Base, rel)) skip();
      continue;
    }
    if (rel.empty()) {
      skip();
      continue;
    }
    int64_t declared = (st.valid & ZIP_STAT_SIZE) ? static_cast<int64_t>(st.size) : 0;
    int64_t limit = options.EntryLimit ? options.EntryLimit(name) : INT64_MAX;
    if (limit < 0 || declared > limit) {
      LogLine(limit < 0 ? "archive entry skipped: not asked for: " + local
                        : "archive entry skipped: larger than asked for: " + local);
      skip();
      continue;
    }
    int64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) ? static_cast<int64_t>(st.comp_size) : 0;
    if (declared > 65536 && (declared - 65536) / options.MaxRatio > packed) {
      LogLine("archive entry skipped: it would unpack " + std::to_string(declared) +
              " bytes from " + std::to_string(packed) + ": " + local);
      skip();
      continue;
    }
    if (declared > budget) {
      LogLine("archive entry skipped: not enough space for " + local);
      skip();
      continue;
    }
    // Packed files come folder by folder: each folder is made once.
    size_t slash = rel.rfind('/');
    if (slash != std::string::npos && rel.compare(0, slash, madeFolder) != 0) {
      if (!platform::MakeFoldersBeneath(options.Base, rel.substr(0, slash))) {
        skip();
        continue;
      }
      madeFolder = rel.substr(0, slash);
    }
    zip_file_t* in = zip_fopen_index(archive, index, 0);
    platform::TFile out;
    bool ok = in && out.OpenBeneath(options.Base, rel, platform::TFile::TMode::CreateOrWrite) &&
              (out.Created() || out.Truncate(0));
    int64_t written = 0;
    while (ok) {
      zip_int64_t n = zip_fread(in, buffer.data(), buffer.size());
      if (n < 0) ok = false;
      if (n <= 0) break;
      if (written + n > declared) {  // more than the archive claimed: not trusted
        ok = false;
        break;
      }
      ok = out.WriteAll(buffer.data(), static_cast<size_t>(n));
      written += n;
    }
    ok = ok && written == declared;
    if (in) zip_fclose(in);
    if (ok && options.SetTimes && (st.valid & ZIP_STAT_MTIME))
      out.SetModifiedUnix(static_cast<int64_t>(st.mtime));
    out.Close();
    if (!ok) {
      platform::RemoveFile(local);
      skip();
      continue;
    }
    budget -= written;
    result.Bytes += written;
    ++result.Extracted;
    if (options.OnEntry) options.OnEntry(name, true);
  }
  return result;
}

}  // namespace

TArchiveResult ExtractArchiveFromMemory(const std::string& data, const TArchiveOptions& options) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data.data(), data.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (!archive) {
    if (source) zip_source_free(source);
    zip_error_fini(&error);
    return {};
  }
  TArchiveResult result = Extract(archive, options);
  zip_discard(archive);
  zip_error_fini(&error);
  return result;
}

TArchiveResult ExtractArchiveFromFile(const std::string& path, const TArchiveOptions& options) {
  int err = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!archive) return {};
  TArchiveResult result = Extract(archive, options);
  zip_discard(archive);
  return result;
}

namespace {
uint32_t Le(const std::string& z, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(z[at + i]);
  return v;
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

std::string BuildStoredArchive(const std::vector<TArchiveEntry>& entries) {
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
