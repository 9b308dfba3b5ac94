// This computer's name and ID, the string encoding for stored values, the
// security digest, and the e-mail check. Any thread.
#pragma once

#include <string>

namespace MyComputerName {
std::string get();  // the host name, at most 255 characters
}

namespace MyComputerID {
// 8 characters of 0-9 and A-Z, made once per installation and kept encoded in
// "MyConfig.dat", section "Milkwagon", key "ComputerID"; cached for the run.
// A settings file that should hold the ID but gives none readable (empty,
// cut short, garbage, an unreadable ID, a link to nothing) is copied aside
// first; the settings that can still be read stay, and the new ID comes
// with a notice.
std::string get();
// Once: the sentence telling the user that this computer's ID changed and
// why (empty when it did not). The window shows it; the log has it too.
std::string TakeChangeNotice();
void ResetCache();  // tests
}  // namespace MyComputerID

namespace MyEncrypt {
// DES in ECB mode with a fixed key, written as lower-case hex. Each byte of
// the UTF-8 text is one character, so any text reads back unchanged.
// Throws std::runtime_error for a text ending in NUL.
std::string EncodeStr(const std::string& text);
// The reverse; any error gives the empty text.
std::string DecodeStr(const std::string& hex);
// MD5 of the first n bytes of the UTF-16LE form of text (n = its length in
// UTF-16 units), as 32 upper-case hex digits; empty for the empty text.
std::string EncodeMD5String(const std::string& text);
// UTF-8 to UTF-16LE bytes (invalid sequences become U+FFFD), and back.
std::string Utf16LE(const std::string& utf8);
std::string Utf8FromUtf16LE(const std::string& utf16);
}  // namespace MyEncrypt

// One rule for the program and the group service: at most 254 bytes, one
// "@" with text before it, a domain of at least 3 bytes with a dot that
// neither begins nor ends it, and no spaces or control characters.
namespace MyEmail {
bool IsVaildEmailAddr(const std::string& s);
}

// A new group's name: 1 to 128 bytes of valid UTF-8, not only spaces, no
// control characters (CR LF would split a line of the list) and no "<"
// (the list's separators begin with it).
namespace MyGroupName {
bool IsValid(const std::string& name);
}

// A computer's name as a group lists it: the service leaves out a computer
// whose name is over 256 bytes or holds "<" (its list's separators), so
// such a name is refused where it is set. The reason, or empty when fine.
namespace MyPcName {
inline constexpr size_t kMaxBytes = 256;
std::string Problem(const std::string& name);
}  // namespace MyPcName
