// The top-level entries of a zip or rar archive. libarchive reads both
// (RAR too, so no library has to be fetched for it) and reads a zip front
// to back, header by header, so an archive that claims a million entries
// costs time, not memory; the headers read and the time are both bounded,
// and the first entries up to the reply's cap are listed.
#include <archive.h>
#include <archive_entry.h>

#include <cstring>

#include "core/Utf8.h"
#include "platform/System.h"
#include "preview/PreviewMakers.h"
#include "transfer/Scan.h"

namespace {
constexpr size_t kChunk = 64 * 1024;
constexpr size_t kMaxNameBytes = 4096;

struct TReadState {
  TPreviewSource* Src;
  const TPreviewBudget* Budget;
  int64_t Pos = 0;
  std::string Buffer;
};

la_ssize_t ReadChunk(struct archive* a, void* data, const void** buffer) {
  auto* st = static_cast<TReadState*>(data);
  // Skipping an entry stored with a data descriptor means unpacking it: a
  // bomb of such entries is stopped here, between two reads.
  if (st->Budget->Expired()) {
    archive_set_error(a, ETIMEDOUT, "time budget spent");
    return -1;
  }
  int64_t n = std::min<int64_t>(kChunk, st->Src->Size() - st->Pos);
  if (n <= 0 || !st->Src->ReadAt(st->Pos, static_cast<size_t>(n), st->Buffer)) return 0;
  st->Pos += n;
  *buffer = st->Buffer.data();
  return static_cast<la_ssize_t>(n);
}
la_int64_t SkipBytes(struct archive*, void* data, la_int64_t request) {
  auto* st = static_cast<TReadState*>(data);
  int64_t n = std::min<int64_t>(request, st->Src->Size() - st->Pos);
  if (n <= 0) return 0;
  st->Pos += n;
  return n;
}
la_int64_t SeekTo(struct archive*, void* data, la_int64_t offset, int whence) {
  auto* st = static_cast<TReadState*>(data);
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? st->Pos : st->Src->Size();
  int64_t to = base + offset;
  if (to < 0 || to > st->Src->Size()) return ARCHIVE_FATAL;
  st->Pos = to;
  return to;
}

// A top-level entry: a name with no separator; a name whose only separator
// is its last character is a folder, listed without it.
bool TopLevel(std::string& name, bool& isFolder) {
  size_t sep = name.find_first_of("/\\");
  if (sep == std::string::npos) return !name.empty();
  if (sep + 1 != name.size() || sep == 0) return false;
  name.pop_back();
  isFolder = true;
  return true;
}
}  // namespace

namespace PreviewMaker {
bool ArchiveEntries(TPreviewSource& src, const TPreviewBudget& budget,
                    std::vector<TPreviewArchiveEntry>& entries) {
  entries.clear();
  // Names convert through the thread's locale: under C every name beyond
  // ASCII would come back empty.
  platform::TUtf8Characters utf8;
  struct archive* a = archive_read_new();
  if (!a) return false;
  archive_read_support_format_zip_streamable(a);
  archive_read_support_format_rar(a);
  archive_read_support_format_rar5(a);
  TReadState state{&src, &budget, 0, {}};
  archive_read_set_read_callback(a, ReadChunk);
  archive_read_set_skip_callback(a, SkipBytes);
  archive_read_set_seek_callback(a, SeekTo);
  archive_read_set_callback_data(a, &state);
  bool ok = archive_read_open1(a) == ARCHIVE_OK;
  size_t scanned = 0;
  struct archive_entry* e = nullptr;
  // A damaged entry, the reply's cap, the headers' cap or the time ends the
  // listing; what was listed so far is shown.
  while (ok && entries.size() < ArchiveReply::kMaxEntries) {
    int r = archive_read_next_header(a, &e);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) break;
    if (++scanned > kMaxScannedEntries || budget.Expired()) {
      ok = !entries.empty();
      break;
    }
    const char* utf8 = archive_entry_pathname_utf8(e);
    const char* raw = utf8 ? utf8 : archive_entry_pathname(e);
    if (!raw || std::strlen(raw) > kMaxNameBytes) continue;
    std::string name = MyUtf8::Repair(raw);
    bool isFolder = archive_entry_filetype(e) == AE_IFDIR;
    if (!TopLevel(name, isFolder)) continue;
    TPreviewArchiveEntry entry;
    entry.Name = name;
    entry.IsFolder = isFolder;
    entry.Size = isFolder || !archive_entry_size_is_set(e) ? 0 : archive_entry_size(e);
    entry.Time = FileTimeOf(archive_entry_mtime(e));
    entries.push_back(std::move(entry));
  }
  archive_read_free(a);
  if (!ok) entries.clear();
  return ok;
}
}  // namespace PreviewMaker
