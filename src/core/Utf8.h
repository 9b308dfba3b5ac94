// UTF-8 checks for texts that arrive from peers: anything stored or shown
// must be valid UTF-8, or JSON writers and views would fail on it later.
#pragma once

#include <string>
#include <string_view>

namespace MyUtf8 {
// Length of the valid sequence that starts at text[pos], or 0 when none does
// (overlong forms, surrogates and values past U+10FFFF are invalid).
size_t ValidSeqLen(std::string_view text, size_t pos);
bool IsValid(std::string_view text);
// Each invalid byte becomes U+FFFD; valid texts come back unchanged.
std::string Repair(std::string_view text);
}  // namespace MyUtf8
