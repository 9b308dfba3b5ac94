// What the stream's sender, receiver and local copy share inside this
// library: small helpers and the block buffer codec. Not for other code.
#pragma once

#include <libdeflate.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/Platform.h"
#include "transfer/FileStream.h"

namespace StreamDetail {
using Clock = std::chrono::steady_clock;

// How long counted progress may wait before it is handed on (to the state
// document, among others). A piece can take a second to arrive on a slow
// link, so a longer wait would let the stored progress fall two seconds or
// more behind what was shown, and a killed program would show less after
// its restart than it did just before.
constexpr int64_t kProgressRefreshMs = 250;

inline int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

inline std::string LowerExtension(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Reads exactly size raw bytes into out (each wait at most 60 s).
inline bool RevExact(TTcpSocket& s, char* out, int64_t size) {
  while (size > 0) {
    long n = MySocketUtil::RevBuf(s, out, static_cast<size_t>(size));
    if (n <= 0) return false;
    out += n;
    size -= n;
  }
  return true;
}

inline bool EnsureParent(const std::string& path) {
  auto parent = std::filesystem::path(path).parent_path();
  return parent.empty() || platform::EnsureFolder(parent.string());
}
}  // namespace StreamDetail

// Encodes and decodes block buffers: a 4-byte little-endian raw length, then
// one zlib stream. libdeflate writes the same zlib format several times
// faster than zlib; data that barely shrinks goes into stored blocks, laid
// out so that the file's bytes can be read straight into their places.
class TBlockCodec {
 public:
  TBlockCodec()
      : compressor_(libdeflate_alloc_compressor(1)),
        decompressor_(libdeflate_alloc_decompressor()) {}
  ~TBlockCodec() {
    libdeflate_free_compressor(compressor_);
    libdeflate_free_decompressor(decompressor_);
  }
  TBlockCodec(const TBlockCodec&) = delete;
  TBlockCodec& operator=(const TBlockCodec&) = delete;

  static constexpr size_t kStoredMax = 65535;  // bytes in one stored deflate block

  // The buffer's length for size raw bytes in stored blocks.
  static size_t StoredBufSize(size_t size) {
    size_t blocks = std::max<size_t>(1, (size + kStoredMax - 1) / kStoredMax);
    return 4 + 2 + 5 * blocks + size + 4;
  }

  // Writes the length, the zlib header and the stored-block headers of a
  // buffer for size raw bytes; gaps receive where the raw bytes go.
  static void LayStored(size_t size, char* out, std::vector<platform::TBufferSpan>& gaps) {
    gaps.clear();
    PutLength(out, size);
    char* p = out + 4;
    *p++ = 0x78;
    *p++ = 0x01;
    size_t done = 0;
    do {
      size_t n = std::min(kStoredMax, size - done);
      bool last = done + n == size;
      *p++ = last ? 1 : 0;
      *p++ = static_cast<char>(n & 0xFF);
      *p++ = static_cast<char>(n >> 8);
      *p++ = static_cast<char>(~n & 0xFF);
      *p++ = static_cast<char>((~n >> 8) & 0xFF);
      if (n > 0) gaps.push_back({p, n});
      p += n;
      done += n;
    } while (done < size);
  }

  // Ends a laid-out buffer whose gaps hold the raw bytes: the checksum.
  static void SealStored(const std::vector<platform::TBufferSpan>& gaps, char* end) {
    uint32_t adler = 1;
    for (const auto& g : gaps) adler = libdeflate_adler32(adler, g.Data, g.Size);
    for (int i = 3; i >= 0; --i) *end++ = static_cast<char>((adler >> (8 * i)) & 0xFF);
  }

  // Fills out (grown as needed, never shrunk); the buffer's length.
  size_t Encode(const char* raw, size_t size, std::vector<char>& out, bool compress = true) {
    size_t bound =
        std::max(StoredBufSize(size), 4 + libdeflate_zlib_compress_bound(compressor_, size));
    if (out.size() < bound) out.resize(bound);
    if (compress && SendFileUtil::ChooseLevel(raw, size) > 0) {
      PutLength(out.data(), size);
      size_t n = libdeflate_zlib_compress(compressor_, raw, size, out.data() + 4, bound - 4);
      if (n > 0) return 4 + n;
    }
    std::vector<platform::TBufferSpan> gaps;
    LayStored(size, out.data(), gaps);
    size_t at = 0;
    for (const auto& g : gaps) {
      std::memcpy(g.Data, raw + at, g.Size);
      at += g.Size;
    }
    size_t length = StoredBufSize(size);
    SealStored(gaps, out.data() + length - 4);
    return length;
  }

  // A zlib header for a deflate stream without a preset dictionary.
  static bool ValidHeader(unsigned cmf, unsigned flg) {
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && ((cmf << 8) | flg) % 31 == 0 && !(flg & 0x20);
  }

  static uint64_t ReadLength(const char* buf) {
    uint32_t len = 0;
    for (int i = 0; i < 4; ++i)
      len |= static_cast<uint32_t>(static_cast<unsigned char>(buf[i])) << (8 * i);
    return len;
  }

  // Any valid zlib stream of the announced length, with nothing after it;
  // false otherwise.
  bool Decode(const char* buf, size_t size, std::vector<char>& out, size_t& rawLen) {
    if (size < 4) return false;
    uint64_t len = ReadLength(buf);
    if (len > static_cast<uint64_t>(kBlockSize) * 2) return false;
    if (out.size() < len) out.resize(len);
    size_t actual = 0, used = 0;
    if (libdeflate_zlib_decompress_ex(decompressor_, buf + 4, size - 4, out.data(), len, &used,
                                      &actual) != LIBDEFLATE_SUCCESS)
      return false;
    rawLen = actual;
    return actual == len && used == size - 4;
  }

  static void PutLength(char* out, size_t size) {
    auto len = static_cast<uint32_t>(size);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((len >> (8 * i)) & 0xFF);
  }

 private:
  libdeflate_compressor* compressor_;
  libdeflate_decompressor* decompressor_;
};
