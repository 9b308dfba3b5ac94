/*
 * Converts paths between this computer and its peers. A peer's absolute path becomes a relative
 * folder path, with its drive, network or root marker spelled out as a name, and back again. Each
 * peer text goes through SafeRelativePath, which drops empty, . and .. parts; the rest checks
 * paths the user picks and finds free names.
 */
#include "core/PathUtil.h"

#include <filesystem>
#include <vector>

#include "core/Utf8.h"

namespace MyString {

std::string CutStartStr(const std::string& prefix, const std::string& s) {
  // Cuts by length alone, without comparing the text. A prefix as long as s or longer gives an
  // empty text.
  return prefix.size() >= s.size() ? "" : s.substr(prefix.size());
}

std::string CutStopStr(const std::string& suffix, const std::string& s) {
  return suffix.size() >= s.size() ? "" : s.substr(0, s.size() - suffix.size());
}

std::string GetBeforeStr(const std::string& sep, const std::string& s) {
  auto pos = s.find(sep);
  return pos == std::string::npos || sep.empty() ? "" : s.substr(0, pos);
}

std::string GetAfterStr(const std::string& sep, const std::string& s) {
  auto pos = s.rfind(sep);
  return pos == std::string::npos || sep.empty() ? "" : s.substr(pos + sep.size());
}

std::string ReplaceFirst(const std::string& s, const std::string& from, const std::string& to) {
  auto pos = s.find(from);
  if (pos == std::string::npos || from.empty()) return s;
  return s.substr(0, pos) + to + s.substr(pos + from.size());
}

}  // namespace MyString

namespace MyFilePath {

namespace {
const char kNetwork[] = "NetworkFolder_";
const char kDriver[] = "_Driver";
const char kRoot[] = "Root_Folder";

std::vector<std::string> SplitParts(const std::string& p) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : p) {
    // Both separators split and empty pieces are kept: a//b gives a, an empty piece and b, and
    // SafeRelativePath then drops the empty one.
    if (c == '/' || c == '\\') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}
}  // namespace

std::string getPath(const std::string& p) {
  if (p.empty()) return p;
  return p.back() == '/' ? p : p + "/";
}

std::string SafeRelativePath(const std::string& peerRelative) {
  std::string out;
  for (const auto& part : SplitParts(peerRelative)) {
    if (part.empty() || part == "." || part == "..") continue;
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

std::string getDownloadPath(const std::string& peerPath) {
  std::string p = peerPath;
  if (!p.empty() && p[0] == '/') {
    p = std::string(kRoot) + p;
  } else {
    // Three backslashes are tried before two. \\\srv then becomes \NetworkFolder_srv and its
    // leading separator is dropped; with two first it would split into NetworkFolder_ and srv.
    p = MyString::ReplaceFirst(p, "\\\\\\", std::string("\\") + kNetwork);
    p = MyString::ReplaceFirst(p, "\\\\", kNetwork);
    // Only the first colon becomes _Driver; any later colon stays in the name.
    p = MyString::ReplaceFirst(p, ":", kDriver);
  }
  return SafeRelativePath(p);
}

std::string getUploadPath(const std::string& relativePath) {
  std::string p = relativePath;
  // sizeof kRoot - 1 is the 11 characters of Root_Folder, so Root_Folder/home/u gives /home/u.
  if (p.rfind(kRoot, 0) == 0) return "/" + SafeRelativePath(p.substr(sizeof kRoot - 1));
  p = MyString::ReplaceFirst(p, kNetwork, "\\\\");
  p = MyString::ReplaceFirst(p, kDriver, ":");
  for (char& c : p)
    if (c == '/') c = '\\';  // a drive or network path belongs to a Windows peer
  // A bare drive gets its root separator: C_Driver gives C:\.
  if (!p.empty() && p.back() == ':') p += '\\';
  return p;
}

std::string getReceivePath(const std::string& sendRoot, const std::string& sendPath,
                           const std::string& receiveRoot) {
  if (sendPath == sendRoot) return receiveRoot;
  // When sendPath does not begin with sendRoot, CutStartStr still drops that many leading
  // characters. Example: root C:\Data, path C:\Data\A\b.txt and receiveRoot /home/u/in give
  // /home/u/in/A/b.txt.
  std::string rest = sendPath.rfind(sendRoot, 0) == 0 ? sendPath.substr(sendRoot.size())
                                                      : MyString::CutStartStr(sendRoot, sendPath);
  std::string rel = SafeRelativePath(rest);
  return rel.empty() ? receiveRoot : getPath(receiveRoot) + rel;
}

std::string getNowExistPath(const std::string& path, bool isFile) {
  std::error_code ec;
  // exists reports false on an error, so a path that cannot be checked is returned as free.
  if (!std::filesystem::exists(path, ec)) return path;
  std::string base = path, ext;
  if (isFile) {
    auto slash = path.find_last_of('/');
    auto dot = path.find_last_of('.');
    // The dot must come at least one character after the last slash. So /x/a.txt gives
    // /x/a(1).txt, while /x/.rc gives /x/.rc(1).
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) {
      base = path.substr(0, dot);
      ext = path.substr(dot);
    }
  }
  for (int i = 1;; ++i) {
    std::string candidate = base + "(" + std::to_string(i) + ")" + ext;
    if (!std::filesystem::exists(candidate, ec)) return candidate;
  }
}

std::string getPathType(const std::string& p) {
  std::error_code ec;
  return std::filesystem::is_directory(p, ec) ? "Folder" : "File";
}

std::string ExtractFileName(const std::string& p) {
  auto pos = p.find_last_of("/\\");
  return pos == std::string::npos ? p : p.substr(pos + 1);
}

}  // namespace MyFilePath

namespace MyFilePath {

std::string LocalPathShapeError(const std::string& path) {
  if (path.empty() || path[0] != '/') return "not an absolute path: " + path;
  if (!MyUtf8::IsValid(path)) return "the path is not valid UTF-8: " + MyUtf8::Repair(path);
  // The kernel's own limits, checked first so no call fails on them later.
  constexpr size_t kMaxPath = 4095, kMaxName = 255;
  if (path.size() > kMaxPath)
    return "the path is too long (" + std::to_string(path.size()) + " bytes)";
  size_t start = 0;
  // Splits at each slash. The empty piece before the leading slash and those between doubled
  // slashes pass, so only over-long names fail.
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end - start > kMaxName) return "a name in the path is too long: " + path;
    start = end + 1;
  }
  return "";
}

std::string LocalPathError(const std::string& path, TLocalPathUse use) {
  namespace fs = std::filesystem;
  std::string shape = LocalPathShapeError(path);
  if (!shape.empty()) return shape;
  // find_first_not_of finds nothing in / or //, so any path made only of slashes is refused except
  // as a send source.
  if (path.find_first_not_of('/') == std::string::npos && use != TLocalPathUse::SendSource)
    return "the whole file system (\"/\") cannot be used here; pick a folder";
  std::error_code ec;
  // status follows symbolic links, so a link to a folder counts as a folder. An error and a
  // missing path give the same message.
  fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) return "no such file or folder: " + path;
  bool folder = fs::is_directory(status);
  switch (use) {
    case TLocalPathUse::ReceiveFolder:
    case TLocalPathUse::SendDestination:
      if (!folder) return "not a folder: " + path;
      break;
    case TLocalPathUse::ShareFolderOrFile:
    case TLocalPathUse::SendSource:
      if (!folder && !fs::is_regular_file(status))
        return "only files and folders can be used: " + path;
      break;
  }
  return "";
}

bool IsSameOrBelow(const std::string& path, const std::string& base) {
  if (base.empty()) return false;
  if (base == "/") return !path.empty() && path[0] == '/';
  if (path.compare(0, base.size(), base) != 0) return false;
  // The next character must be a separator, so /home/u2 is not below /home/u.
  return path.size() == base.size() || path[base.size()] == '/';
}

}  // namespace MyFilePath
