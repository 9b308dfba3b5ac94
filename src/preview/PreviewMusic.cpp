// Music tags: an mp3's ID3v1 tag read as the fixed 128 bytes at its end;
// without one, its ID3v2 tag (most files of the last twenty years carry
// only that); a wma's ASF content description and two of its attributes.
// TagLib reads through a stream over the source, so it sees only the file
// opened beneath the share and never writes.
#include <taglib/asffile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tiostream.h>

#include <algorithm>

#include "core/Utf8.h"
#include "preview/PreviewMakers.h"

namespace {
// Each tag text read through TagLib is cut to this many bytes before MyUtf8::Repair.
constexpr size_t kMaxTagText = 1024;

// Exposes the source to TagLib as a stream with its own position pos_, kept between 0 and the
// file's size.
class TSourceStream : public TagLib::IOStream {
 public:
  explicit TSourceStream(TPreviewSource& src) : src_(src) {}
  TagLib::FileName name() const override { return ""; }
  TagLib::ByteVector readBlock(unsigned long length) override {
    // A read is clipped to what remains after pos_; at the end, or when the source read fails, it
    // returns an empty block and pos_ stays.
    int64_t n = std::min<int64_t>(static_cast<int64_t>(length), src_.Size() - pos_);
    std::string bytes;
    if (n <= 0 || !src_.ReadAt(pos_, static_cast<size_t>(n), bytes)) return {};
    pos_ += n;
    return TagLib::ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size()));
  }
  // Writes, inserts, removals and truncation do nothing and readOnly is true, so TagLib cannot
  // change the file.
  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
  void removeBlock(unsigned long, unsigned long) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return true; }
  void seek(long offset, Position p) override {
    int64_t base = p == Beginning ? 0 : p == Current ? pos_ : src_.Size();
    // A seek past either end stops at that end instead of failing.
    pos_ = std::clamp<int64_t>(base + offset, 0, src_.Size());
  }
  long tell() const override { return static_cast<long>(pos_); }
  long length() override { return static_cast<long>(src_.Size()); }
  void truncate(long) override {}

 private:
  TPreviewSource& src_;
  int64_t pos_ = 0;
};

std::string Text(const TagLib::String& s) {
  std::string text = s.to8Bit(true);
  if (text.size() > kMaxTagText) text.resize(kMaxTagText);
  return MyUtf8::Repair(text);
}

// A fixed field of the ID3v1 tag: up to its first zero byte, Latin-1.
std::string Id3v1Field(const std::string& tag, size_t at, size_t n) {
  std::string raw = tag.substr(at, n);
  raw = raw.substr(0, raw.find('\0'));
  // Bytes already valid as UTF-8 pass unchanged; otherwise each byte is taken as Latin-1.
  if (MyUtf8::IsValid(raw)) return raw;
  std::string text;
  for (unsigned char c : raw) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else {
      // A byte from 0x80 up becomes two UTF-8 bytes, e.g. 0xE9 becomes 0xC3 0xA9.
      text += static_cast<char>(0xC0 | c >> 6);
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

bool Id3v1(TPreviewSource& src, TMusicPreview& out) {
  std::string tag;
  // The tag is the last 128 bytes and must start with "TAG": title, artist and album are 30 bytes
  // at 3, 33 and 63, the year 4 bytes at 93; out changes only when it is found.
  if (src.Size() < 128 || !src.ReadAt(src.Size() - 128, 128, tag) || tag.compare(0, 3, "TAG") != 0)
    return false;
  out = {Id3v1Field(tag, 3, 30), Id3v1Field(tag, 33, 30), Id3v1Field(tag, 63, 30),
         Id3v1Field(tag, 93, 4)};
  return true;
}

void Id3v2(TPreviewSource& src, TMusicPreview& out) {
  TSourceStream stream(src);
  // The false argument skips reading audio properties; only the tag is wanted.
  TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
  if (!file.isValid() || !file.hasID3v2Tag()) return;
  auto* tag = file.ID3v2Tag();
  out.Title = Text(tag->title());
  out.Artist = Text(tag->artist());
  out.Album = Text(tag->album());
  // A year of 0 leaves Year empty.
  if (tag->year() > 0) out.Year = std::to_string(tag->year());
}

std::string Attribute(TagLib::ASF::Tag& tag, const char* name) {
  const auto& map = tag.attributeListMap();
  auto it = map.find(name);
  if (it == map.end() || it->second.isEmpty()) return "";
  // Only the first value is used: text goes through Text, numbers are written in decimal, and
  // other types give "".
  const auto& a = it->second.front();
  if (a.type() == TagLib::ASF::Attribute::UnicodeType) return Text(a.toString());
  if (a.type() == TagLib::ASF::Attribute::DWordType) return std::to_string(a.toUInt());
  if (a.type() == TagLib::ASF::Attribute::QWordType) return std::to_string(a.toULongLong());
  if (a.type() == TagLib::ASF::Attribute::WordType) return std::to_string(a.toUShort());
  return "";
}

void Asf(TPreviewSource& src, TMusicPreview& out) {
  TSourceStream stream(src);
  TagLib::ASF::File file(&stream, false);
  auto* tag = file.isValid() ? file.tag() : nullptr;
  if (!tag) return;
  out.Title = Text(tag->title());
  out.Artist = Text(tag->artist());
  out.Album = Attribute(*tag, "WM/AlbumTitle");
  out.Year = Attribute(*tag, "WM/Year");
}
}  // namespace

namespace PreviewMaker {
TMusicPreview Music(TPreviewSource& src, const std::string& ext) {
  TMusicPreview out;
  if (ext == "wma") {
    Asf(src, out);
  } else if (!Id3v1(src, out) && ext == "mp3") {
    Id3v2(src, out);
  }
  return out;
}
}  // namespace PreviewMaker
