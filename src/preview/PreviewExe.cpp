// The version strings and the first icon of a Windows program, read from
// its resource table. Every offset and size comes from the file, so each is
// checked against the section it lies in before it is followed; the table
// is walked exactly three levels deep (type, name, language), so a table
// that points back at itself ends the walk instead of looping.
#include <cstring>

#include "core/Identity.h"
#include "preview/PreviewMakers.h"

namespace {
constexpr uint32_t kRtIcon = 3, kRtGroupIcon = 14, kRtVersion = 16;
constexpr uint32_t kMaxDirEntries = 4096;
constexpr uint32_t kMaxVersionBytes = 1u << 20;
constexpr uint16_t kMaxIconImages = 64;
constexpr int kMaxBlockDepth = 4;

uint16_t U16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                               static_cast<unsigned char>(b[at + 1]) << 8);
}
uint32_t U32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(U16(b, at)) | static_cast<uint32_t>(U16(b, at + 2)) << 16;
}

struct TSection {
  uint32_t VirtualAddress = 0, VirtualSize = 0, RawSize = 0, RawOffset = 0;
};

class TPeReader {
 public:
  TPeReader(TPreviewSource& src, const TPreviewBudget& budget) : src_(src), budget_(budget) {}
  bool Open();
  // The data of the first resource of this type (and this name id when
  // nameId >= 0), first language, at most max bytes.
  bool FindResource(uint32_t type, int64_t nameId, uint32_t max, std::string& data);

 private:
  // The file offset of an RVA whose n bytes lie inside one section's raw data.
  bool Offset(uint32_t rva, uint32_t n, int64_t& offset) const;
  // Bytes of the resource section at off (relative to its start).
  bool ReadRes(uint32_t off, uint32_t n, std::string& out);
  // The entry of the directory at dirOff that matches id (or the first when
  // id < 0): its OffsetToData.
  bool Entry(uint32_t dirOff, int64_t id, uint32_t& target);

  TPreviewSource& src_;
  const TPreviewBudget& budget_;
  std::vector<TSection> sections_;
  uint32_t resRva_ = 0, resSize_ = 0;
};

bool TPeReader::Open() {
  std::string b;
  if (!src_.ReadAt(0, 64, b) || b[0] != 'M' || b[1] != 'Z') return false;
  uint32_t pe = U32(b, 0x3C);
  if (!src_.ReadAt(pe, 24, b) || std::memcmp(b.data(), "PE\0\0", 4) != 0) return false;
  uint16_t sectionCount = U16(b, 6), optSize = U16(b, 20);
  if (sectionCount == 0 || sectionCount > 96) return false;
  std::string opt;
  if (optSize < 2 || !src_.ReadAt(pe + 24, optSize, opt)) return false;
  uint16_t magic = U16(opt, 0);
  size_t countAt = magic == 0x10b ? 92 : magic == 0x20b ? 108 : 0;
  if (countAt == 0 || optSize < countAt + 4) return false;
  uint32_t dirCount = U32(opt, countAt);
  size_t resAt = countAt + 4 + 2 * 8;  // the resource table is the third directory
  if (dirCount < 3 || optSize < resAt + 8) return false;
  resRva_ = U32(opt, resAt);
  resSize_ = U32(opt, resAt + 4);
  if (resRva_ == 0 || resSize_ < 16) return false;
  std::string table;
  if (!src_.ReadAt(pe + 24 + int64_t(optSize), size_t(sectionCount) * 40, table)) return false;
  for (uint16_t i = 0; i < sectionCount; ++i) {
    size_t at = size_t(i) * 40;
    sections_.push_back(
        {U32(table, at + 12), U32(table, at + 8), U32(table, at + 16), U32(table, at + 20)});
  }
  int64_t start;
  if (!Offset(resRva_, 16, start)) return false;
  return true;
}

bool TPeReader::Offset(uint32_t rva, uint32_t n, int64_t& offset) const {
  for (const auto& s : sections_) {
    uint64_t begin = s.VirtualAddress, rawEnd = begin + s.RawSize;
    if (rva < begin || uint64_t(rva) + n > rawEnd) continue;
    offset = int64_t(s.RawOffset) + (rva - s.VirtualAddress);
    return offset + int64_t(n) <= src_.Size();
  }
  return false;
}

bool TPeReader::ReadRes(uint32_t off, uint32_t n, std::string& out) {
  if (uint64_t(off) + n > resSize_) return false;
  int64_t at;
  return Offset(resRva_ + off, n, at) && src_.ReadAt(at, n, out);
}

bool TPeReader::Entry(uint32_t dirOff, int64_t id, uint32_t& target) {
  std::string dir;
  if (!ReadRes(dirOff, 16, dir)) return false;
  uint32_t count = uint32_t(U16(dir, 12)) + U16(dir, 14);
  if (count == 0 || count > kMaxDirEntries) return false;
  std::string entries;
  if (!ReadRes(dirOff + 16, count * 8, entries)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (budget_.Expired()) return false;
    uint32_t name = U32(entries, i * 8);
    bool isId = (name & 0x80000000u) == 0;
    if (id < 0 || (isId && name == uint32_t(id))) {
      target = U32(entries, i * 8 + 4);
      return true;
    }
  }
  return false;
}

bool TPeReader::FindResource(uint32_t type, int64_t nameId, uint32_t max, std::string& data) {
  constexpr uint32_t kSubdir = 0x80000000u;
  uint32_t names, langs, leaf;
  if (!Entry(0, type, names) || !(names & kSubdir)) return false;
  if (!Entry(names & ~kSubdir, nameId, langs) || !(langs & kSubdir)) return false;
  if (!Entry(langs & ~kSubdir, -1, leaf) || (leaf & kSubdir)) return false;
  std::string entry;
  if (!ReadRes(leaf, 16, entry)) return false;
  uint32_t rva = U32(entry, 0), size = U32(entry, 4);
  int64_t at;
  if (size == 0 || size > max || !Offset(rva, size, at)) return false;
  return src_.ReadAt(at, size, data);
}

// ---- the version resource: blocks of (length, value length, type, key,
// value, children), each aligned to 4 bytes
struct TVersionStrings {
  std::string FileVersion, Description, Copyright;
};

size_t Align4(size_t n) {
  return (n + 3) & ~size_t(3);
}

// The UTF-16 text at [at, end) up to its first zero, and where it ended.
std::string WideText(const std::string& b, size_t at, size_t end, size_t* after = nullptr) {
  std::string wide;
  size_t p = at;
  for (; p + 1 < end; p += 2) {
    if (b[p] == 0 && b[p + 1] == 0) {
      p += 2;
      break;
    }
    wide.append(b, p, 2);
  }
  if (after) *after = p;
  return MyEncrypt::Utf8FromUtf16LE(wide);
}

void ReadBlock(const std::string& b, size_t at, size_t end, int depth, TVersionStrings& out) {
  if (depth > kMaxBlockDepth || at + 6 > end) return;
  size_t length = U16(b, at), valueLength = U16(b, at + 2), type = U16(b, at + 4);
  if (length < 6 || at + length > end) return;
  size_t blockEnd = at + length, keyEnd;
  std::string key = WideText(b, at + 6, blockEnd, &keyEnd);
  size_t value = Align4(keyEnd);
  // Depth 3: a String of a StringTable (some tools mark its text as binary).
  if (depth == 3) {
    if (value >= blockEnd) return;
    std::string text = WideText(b, value, blockEnd);
    if (key == "FileVersion" && out.FileVersion.empty()) out.FileVersion = text;
    if (key == "FileDescription" && out.Description.empty()) out.Description = text;
    if (key == "LegalCopyright" && out.Copyright.empty()) out.Copyright = text;
    return;
  }
  // The root carries the fixed file information as a binary value; a
  // StringFileInfo and its tables carry none.
  size_t valueBytes = type == 0 ? valueLength : 0;
  if (depth == 0 && key != "VS_VERSION_INFO") return;
  if (depth == 1 && key != "StringFileInfo") return;
  size_t child = Align4(value + valueBytes);
  while (child + 6 <= blockEnd) {
    size_t childLength = U16(b, child);
    if (childLength < 6 || child + childLength > blockEnd) return;
    ReadBlock(b, child, blockEnd, depth + 1, out);
    child = Align4(child + childLength);
  }
}

// An icon file made of the images a group icon names.
std::string IconFile(TPeReader& pe, const std::string& group) {
  if (group.size() < 6 || U16(group, 0) != 0 || U16(group, 2) != 1) return "";
  uint16_t count = U16(group, 4);
  if (count == 0 || count > kMaxIconImages || group.size() < 6 + size_t(count) * 14) return "";
  std::vector<std::pair<std::string, std::string>> images;  // directory entry, bytes
  size_t total = 0;
  for (uint16_t i = 0; i < count; ++i) {
    size_t at = 6 + size_t(i) * 14;
    std::string image;
    uint32_t left = uint32_t(PreviewMaker::kMaxIconBytes - total);
    if (!pe.FindResource(kRtIcon, U16(group, at + 12), left, image)) continue;
    total += image.size();
    images.emplace_back(group.substr(at, 8), std::move(image));
  }
  if (images.empty()) return "";
  std::string ico("\0\0\1\0", 4);
  auto put16 = [&ico](uint32_t v) {
    ico += char(v & 0xff);
    ico += char(v >> 8 & 0xff);
  };
  auto put32 = [&put16](uint32_t v) {
    put16(v & 0xffff);
    put16(v >> 16);
  };
  put16(uint16_t(images.size()));
  uint32_t offset = 6 + uint32_t(images.size()) * 16;
  for (const auto& [entry, bytes] : images) {
    ico += entry;
    put32(uint32_t(bytes.size()));
    put32(offset);
    offset += uint32_t(bytes.size());
  }
  for (const auto& image : images) ico += image.second;
  return ico;
}
}  // namespace

namespace PreviewMaker {
TExePreview Program(TPreviewSource& src, const TPreviewBudget& budget) {
  TExePreview out;
  TPeReader pe(src, budget);
  if (!pe.Open()) return out;
  std::string version;
  if (pe.FindResource(kRtVersion, -1, kMaxVersionBytes, version)) {
    TVersionStrings strings;
    ReadBlock(version, 0, version.size(), 0, strings);
    out.FileVersion = strings.FileVersion;
    out.Description = strings.Description;
    out.Copyright = strings.Copyright;
  }
  std::string group;
  if (!budget.Expired() && pe.FindResource(kRtGroupIcon, -1, 6 + 14 * kMaxIconImages, group))
    out.Icon = IconFile(pe, group);
  return out;
}
}  // namespace PreviewMaker
