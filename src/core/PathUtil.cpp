#include "core/PathUtil.h"

#include <filesystem>
#include <vector>

namespace MyString {

std::string CutStartStr(const std::string& prefix, const std::string& s) {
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
    p = MyString::ReplaceFirst(p, "\\\\\\", std::string("\\") + kNetwork);
    p = MyString::ReplaceFirst(p, "\\\\", kNetwork);
    p = MyString::ReplaceFirst(p, ":", kDriver);
  }
  return SafeRelativePath(p);
}

std::string getUploadPath(const std::string& relativePath) {
  std::string p = relativePath;
  if (p.rfind(kRoot, 0) == 0) return "/" + SafeRelativePath(p.substr(sizeof kRoot - 1));
  p = MyString::ReplaceFirst(p, kNetwork, "\\\\");
  p = MyString::ReplaceFirst(p, kDriver, ":");
  for (char& c : p)
    if (c == '/') c = '\\';  // a drive or network path belongs to a Windows peer
  if (!p.empty() && p.back() == ':') p += '\\';
  return p;
}

std::string getReceivePath(const std::string& sendRoot, const std::string& sendPath,
                           const std::string& receiveRoot) {
  if (sendPath == sendRoot) return receiveRoot;
  std::string rest = sendPath.rfind(sendRoot, 0) == 0 ? sendPath.substr(sendRoot.size())
                                                      : MyString::CutStartStr(sendRoot, sendPath);
  std::string rel = SafeRelativePath(rest);
  return rel.empty() ? receiveRoot : getPath(receiveRoot) + rel;
}

std::string getNowExistPath(const std::string& path, bool isFile) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return path;
  std::string base = path, ext;
  if (isFile) {
    auto slash = path.find_last_of('/');
    auto dot = path.find_last_of('.');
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
