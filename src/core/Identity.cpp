/*
 * Gives this computer's name and its lasting ID, the DES-and-hex encoding the ID is stored with,
 * UTF-8/UTF-16LE conversion, an MD5 digest, and the checks for e-mail, group and computer names.
 * MyComputerID::get reads and decodes the stored ID. When that gives no readable ID, get asks
 * Damage why, copies a damaged file aside, makes and stores a new ID, and records a notice for
 * TakeChangeNotice. gMutex guards the cached ID and the notice, and get holds it throughout, so
 * concurrent first calls end with one ID.
 */
#include "core/Identity.h"

#include <nettle/des.h>
#include <nettle/md5.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>

#include "core/AppData.h"
#include "core/FaceText.h"
#include "core/IniFile.h"
#include "core/Log.h"
#include "core/Utf8.h"
#include "platform/Platform.h"
#include "platform/System.h"

namespace MyComputerName {
std::string get() {
  std::string name = platform::ComputerName();
  return name.size() > 255 ? name.substr(0, 255) : name;
}
}  // namespace MyComputerName

namespace MyComputerID {

namespace {
std::mutex gMutex;
std::string gCached;
// What the change notice says, kept in parts so the window says it in its
// language while the log keeps the source text.
struct TChangeNotice {
  std::string Id, Damage, Aside;
};
// Set by get only when the file was damaged; cleared by TakeChangeNotice and ResetCache.
std::optional<TChangeNotice> gNotice;

std::string NoticeText(const TChangeNotice& n) {
  // Translation happens at each call: Damage holds a FACE_NOOP source that Face::tr translates
  // here. So get can log the source wording under TSourceTexts, while TakeChangeNotice gives the
  // window's language.
  return Face::Arg(Face::tr("This computer has a new ID (%1) because %2. "),
                   {n.Id, Face::tr(n.Damage.c_str())}) +
         (n.Aside.empty() ? Face::tr("The damaged file could not be copied aside. ")
                          : Face::Arg(Face::tr("The damaged file was kept as %1. "), {n.Aside})) +
         Face::tr("Other computers will see this computer as a new one.");
}

// Why the settings file gives no readable ID although it should hold one;
// empty when it is simply new: missing, or settings written before the
// first start (a web service address, say).
std::string Damage(const std::string& path, const std::string& stored, const TMyIniFile& ini) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::file_status link = fs::symlink_status(path, ec);
  // No file, or one whose status cannot be read, counts as a first start: no reason, no copy
  // aside, no notice.
  if (ec || !fs::exists(link)) return "";
  std::string text;
  bool read = platform::ReadFile(path, text);
  if (fs::is_symlink(link) && !read)
    return FACE_NOOP("Face", "MyConfig.dat is a link to a file that cannot be read");
  if (!read) return FACE_NOOP("Face", "MyConfig.dat cannot be read");
  // The key is there but did not decode to letters and digits.
  if (!stored.empty()) return FACE_NOOP("Face", "the computer ID in MyConfig.dat cannot be read");
  if (text.empty()) return FACE_NOOP("Face", "MyConfig.dat was empty");
  // A file with text but no ComputerID key is damaged if it still has the Milkwagon section or
  // parsed into no section. A file with only other sections, such as "[Web]", gives "".
  if (ini.HasSection("Milkwagon") || !ini.HasAnySection())
    return FACE_NOOP("Face", "MyConfig.dat is damaged: it holds no computer ID");
  return "";
}

// A copy of the damaged file beside it, the link itself for a link.
std::string SetAside(const std::string& path) {
  namespace fs = std::filesystem;
  // The suffix is the current time in seconds, so a second copy in the same second overwrites the
  // first. Any copy error gives "", which the notice words as a file not copied aside.
  std::string aside = path + ".bad-" + std::to_string(std::time(nullptr));
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(path, ec)))
    fs::copy_symlink(path, aside, ec);
  else
    fs::copy_file(path, aside, fs::copy_options::overwrite_existing, ec);
  return ec ? "" : aside;
}
}  // namespace

std::string get() {
  std::lock_guard g(gMutex);
  if (!gCached.empty()) return gCached;
  std::string path = MyIniFile::getIniFilePath();
  TMyIniFile ini(path);
  std::string stored = ini.ReadString("Milkwagon", "ComputerID", "");
  std::string id = MyEncrypt::DecodeStr(stored);
  // A damaged value decrypts to bytes, not to an ID of letters and digits.
  bool readable = !id.empty() && id.size() <= 64 && std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c));
  });
  if (!readable) id.clear();
  std::string damage = readable ? "" : Damage(path, stored, ini);
  // The copy aside is made before the new ID is written, so it holds the damaged content as found.
  std::string aside = damage.empty() ? "" : SetAside(path);
  if (id.empty()) {
    // Eight picks from 36 symbols give 36^8, about 2.8 million million, possible IDs.
    static const char kChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::random_device rd;
    std::mt19937 gen(rd());
    std::uniform_int_distribution<int> pick(0, 35);
    for (int i = 0; i < 8; ++i) id += kChars[pick(gen)];
    // When ConfirmWriteIni declines or Save fails, the new ID serves only this run through the
    // cache, and the next run makes another.
    if (MyIniFile::ConfirmWriteIni()) {
      // Re-read: another writer may have changed other keys, and whatever
      // still reads of a damaged file is kept.
      TMyIniFile fresh(path);
      fresh.WriteString("Milkwagon", "ComputerID", MyEncrypt::EncodeStr(id));
      if (!fresh.Save()) LogLine("the new computer ID could not be stored in MyConfig.dat");
    }
    LogLine("this computer's ID is now " + id);
  }
  if (!damage.empty()) {
    gNotice = TChangeNotice{id, damage, aside};
    Face::TSourceTexts logged;
    LogLine(NoticeText(*gNotice));
  }
  gCached = id;
  return id;
}

std::string TakeChangeNotice() {
  std::lock_guard g(gMutex);
  std::string notice = gNotice ? NoticeText(*gNotice) : "";
  // Reset after reading, so the notice is given once; later get calls return the cache and do not
  // set it again.
  gNotice.reset();
  return notice;
}

void ResetCache() {
  std::lock_guard g(gMutex);
  gCached.clear();
  gNotice.reset();
}

}  // namespace MyComputerID

namespace MyEncrypt {

namespace {
const char kKey[] = "Rq5trellisMoor8";

des_ctx MakeKey() {
  des_ctx ctx;
  des_set_key(&ctx, reinterpret_cast<const uint8_t*>(kKey));  // the first 8 characters
  return ctx;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::string EncodeStr(const std::string& text) {
  if (text.empty()) return "";
  // Padding is NUL bytes and DecodeStr strips every trailing NUL, so a text ending in NUL would
  // not come back unchanged.
  if (text.back() == '\0') throw std::runtime_error("Error: the last char is NULL char.");
  std::string data = text;
  while (data.size() % 8 != 0) data += '\0';
  des_ctx ctx = MakeKey();
  std::string out(data.size(), '\0');
  des_encrypt(&ctx, data.size(), reinterpret_cast<uint8_t*>(out.data()),
              reinterpret_cast<const uint8_t*>(data.data()));
  std::string hex;
  char buf[3];
  for (unsigned char c : out) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    hex += buf;
  }
  return hex;
}

std::string DecodeStr(const std::string& hex) {
  // Returns "" for odd length, a non-hex digit, or bytes that are not whole 8-byte blocks; "ab"
  // gives one byte and so "".
  if (hex.empty() || hex.size() % 2 != 0) return "";
  std::string data;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return "";  // not a hex string
    data += static_cast<char>(hi * 16 + lo);
  }
  if (data.size() % 8 != 0) return "";
  des_ctx ctx = MakeKey();
  std::string out(data.size(), '\0');
  des_decrypt(&ctx, data.size(), reinterpret_cast<uint8_t*>(out.data()),
              reinterpret_cast<const uint8_t*>(data.data()));
  while (!out.empty() && out.back() == '\0') out.pop_back();
  return out;
}

std::string Utf16LE(const std::string& utf8) {
  std::string out;
  auto put = [&](uint32_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>((unit >> 8) & 0xFF);
  };
  size_t i = 0;
  while (i < utf8.size()) {
    auto c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c >> 4) == 0xE) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c >> 3) == 0x1E) {
      len = 4;
      cp = c & 0x07;
    } else {
      len = 0;
    }
    // An unknown lead byte, or a sequence cut off by the end of the text, gives one U+FFFD and
    // moves on by one byte.
    if (len == 0 || i + len > utf8.size()) {
      put(0xFFFD);
      ++i;
      continue;
    }
    bool ok = true;
    for (size_t k = 1; k < len; ++k) {
      auto cc = static_cast<unsigned char>(utf8[i + k]);
      if ((cc >> 6) != 0x2) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // On a bad continuation byte only the lead byte is replaced; the bytes after it are read again
    // as new leads.
    if (!ok) {
      put(0xFFFD);
      ++i;
      continue;
    }
    // Above U+FFFF the value becomes a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving
    // 0xD800+0x3D = D83D and 0xDC00+0x200 = DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
    i += len;
  }
  return out;
}

std::string Utf8FromUtf16LE(const std::string& utf16) {
  std::string out;
  auto put = [&](uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  };
  size_t n = utf16.size() / 2;
  auto unit = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(utf16[2 * i])) |
           (static_cast<uint32_t>(static_cast<unsigned char>(utf16[2 * i + 1])) << 8);
  };
  for (size_t i = 0; i < n; ++i) {
    uint32_t u = unit(i);
    // A high surrogate followed by a low one is joined, so D83D DE00 gives 0x10000 + (0x3D << 10)
    // + 0x200 = U+1F600. Any other surrogate becomes U+FFFD.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
      put(0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      put(0xFFFD);
    } else {
      put(u);
    }
  }
  return out;
}

std::string EncodeMD5String(const std::string& text) {
  if (text.empty()) return "";
  std::string wide = Utf16LE(text);
  size_t n = wide.size() / 2;  // the text's length in UTF-16 units
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, n, reinterpret_cast<const uint8_t*>(wide.data()));
  uint8_t digest[MD5_DIGEST_SIZE];
  md5_digest(&ctx, MD5_DIGEST_SIZE, digest);
  std::string hex;
  char buf[3];
  for (uint8_t b : digest) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    hex += buf;
  }
  return hex;
}

}  // namespace MyEncrypt

namespace MyEmail {
bool IsVaildEmailAddr(const std::string& s) {
  if (s.size() > 254) return false;
  // Every byte up to space, and DEL, is refused; bytes above 0x7F pass.
  for (unsigned char c : s)
    if (c <= ' ' || c == 0x7f) return false;
  auto at = s.find('@');
  if (at == std::string::npos || s.find('@', at + 1) != std::string::npos) return false;
  if (at == 0 || at == s.size() - 1) return false;
  std::string domain = s.substr(at + 1);
  if (domain.size() < 3) return false;
  return domain.find('.') != std::string::npos && domain.front() != '.' && domain.back() != '.';
}
}  // namespace MyEmail

namespace MyGroupName {
bool IsValid(const std::string& name) {
  if (name.empty() || name.size() > 128 || !MyUtf8::IsValid(name)) return false;
  bool onlySpaces = true;
  for (unsigned char c : name) {
    if (c < ' ' || c == 0x7f || c == '<') return false;
    if (c != ' ') onlySpaces = false;
  }
  return !onlySpaces;
}
}  // namespace MyGroupName

namespace MyPcName {
std::string Problem(const std::string& name) {
  if (name.empty()) return Face::tr("Please input Computer Name");
  bool control = false;
  // The texts come from Face::tr at each call, so they follow the language in force on the calling
  // thread.
  for (unsigned char c : name) control = control || c < ' ' || c == 0x7f;
  if (name.size() > kMaxBytes || name.find('<') != std::string::npos || control ||
      !MyUtf8::IsValid(name))
    return Face::tr(
        "Computer Name is invalid: at most 256 bytes, no control characters and no \"<\" (a "
        "group would not list this computer)");
  return "";
}
}  // namespace MyPcName
