/*
 * Validates UTF-8 one sequence at a time. ValidSeqLen checks the lead byte, the allowed range of
 * the second byte and the remaining continuation bytes. IsValid walks the text by those lengths,
 * and Repair copies valid sequences and replaces each byte that starts none.
 */
#include "core/Utf8.h"

namespace MyUtf8 {

size_t ValidSeqLen(std::string_view text, size_t pos) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char c = at(pos);
  if (c < 0x80) return 1;
  size_t len;
  // Narrowing the second byte's range rejects overlong, surrogate and too-large forms without
  // decoding them: E0 80 80 fails because 0x80 is below 0xA0.
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // past U+10FFFF
  } else {
    // C0, C1, F5 to FF and stray continuation bytes 80 to BF cannot start a sequence.
    return 0;
  }
  // A sequence cut off by the end of the text is invalid.
  if (pos + len > text.size()) return 0;
  if (at(pos + 1) < lo || at(pos + 1) > hi) return 0;
  for (size_t i = 2; i < len; ++i)
    if ((at(pos + i) & 0xC0) != 0x80) return 0;
  return len;
}

bool IsValid(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    size_t n = ValidSeqLen(text, pos);
    if (n == 0) return false;
    pos += n;
  }
  return true;
}

std::string Repair(std::string_view text) {
  // Valid text takes a fast path and is copied once.
  if (IsValid(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t pos = 0; pos < text.size();) {
    size_t n = ValidSeqLen(text, pos);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so a valid sequence after a broken lead survives: E2 41 becomes
      // U+FFFD followed by "A".
      ++pos;
    } else {
      out.append(text.substr(pos, n));
      pos += n;
    }
  }
  return out;
}

}  // namespace MyUtf8
