/*
 * Maps a peer's path to a local one in stages: RelativeBelow strips the known source root,
 * SplitRelative refuses unsafe components, MapBelow joins the rest to the base with "/", and
 * StaysBeneath checks the prefix and refuses symbolic links among existing components; MapRequest
 * chains all four. The Beneath helpers turn a local path back into its part below base and leave
 * the disk work to platform calls that act relative to base.
 */
#include "transfer/PathMapper.h"

#include "platform/File.h"

namespace PeerPath {

namespace {
bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}
bool IsDrive(std::string_view part) {
  return part.size() >= 2 && part[1] == ':' &&
         ((part[0] >= 'A' && part[0] <= 'Z') || (part[0] >= 'a' && part[0] <= 'z'));
}
}  // namespace

bool RelativeBelow(std::string_view requestPath, std::string_view sourcePath, std::string& rel) {
  // The prefix test is byte for byte, so case matters.
  if (sourcePath.empty() || requestPath.substr(0, sourcePath.size()) != sourcePath) return false;
  std::string_view rest = requestPath.substr(sourcePath.size());
  // Source "C:\a" with request "C:\ab" is refused because "b" follows without a separator, while
  // "C:\a\b" gives "b"; a source ending in a separator uses the rest as it is.
  if (!rest.empty() && !IsSeparator(sourcePath.back())) {
    if (!IsSeparator(rest.front())) return false;  // a sibling that merely starts alike
    rest.remove_prefix(1);
  }
  rel.assign(rest);
  return true;
}

bool SplitRelative(std::string_view rel, std::vector<std::string>& parts) {
  parts.clear();
  if (rel.size() > kMaxPathBytes || rel.find('\0') != std::string_view::npos) return false;
  if (!rel.empty() && IsSeparator(rel.front())) return false;  // absolute in either style
  size_t pos = 0;
  // "<=" lets the part after the last separator be read; pos then passes the end. "a//b/" gives
  // "a" and "b".
  while (pos <= rel.size()) {
    size_t end = pos;
    while (end < rel.size() && !IsSeparator(rel[end])) ++end;
    std::string_view part = rel.substr(pos, end - pos);
    if (!part.empty()) {
      // Any component whose second byte is ":" after a letter is refused, so "c:x" fails as well
      // as "C:".
      if (part == "." || part == ".." || part.size() > kMaxNameBytes || IsDrive(part)) return false;
      parts.emplace_back(part);
    }
    pos = end + 1;
  }
  return true;
}

bool MapBelow(const std::string& base, std::string_view rel, std::string& local) {
  std::vector<std::string> parts;
  if (base.empty() || !SplitRelative(rel, parts)) return false;
  std::string out = base;
  for (const auto& p : parts) {
    // Checking the last byte avoids a doubled "/" when base already ends in one.
    if (out.back() != '/') out += '/';
    out += p;
  }
  if (out.size() > kMaxPathBytes) return false;
  local = std::move(out);
  return true;
}

bool StaysBeneath(const std::string& base, const std::string& local) {
  // The trailing slash keeps base "/data" from accepting "/data2/x".
  std::string prefix = base.back() == '/' ? base : base + "/";
  if (local != base && local.compare(0, prefix.size(), prefix) != 0) return false;
  // Each existing component below base must be a real folder or, for the
  // last one, a real file: a link could lead anywhere.
  size_t pos = prefix.size();
  // Each prefix of local up to a "/" is checked in turn; the first one that does not exist ends
  // the walk with true.
  while (local.size() > base.size() && pos <= local.size()) {
    size_t end = local.find('/', pos);
    if (end == std::string::npos) end = local.size();
    platform::TPathInfo info;
    if (!platform::StatPath(local.substr(0, end), info, false)) return true;  // the rest is new
    if (info.IsLink) return false;
    pos = end + 1;
  }
  return true;
}

bool MapRequest(const std::string& base, std::string_view requestPath, std::string_view sourcePath,
                std::string& local) {
  std::string rel, mapped;
  if (!RelativeBelow(requestPath, sourcePath, rel) || !MapBelow(base, rel, mapped) ||
      !StaysBeneath(base, mapped))
    return false;
  local = std::move(mapped);
  return true;
}

namespace {
// local's part below base, "/"-separated; false for base itself or a path
// not below it.
bool PartBelow(const std::string& base, const std::string& local, std::string& rel) {
  std::string root = base;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  // At least one byte must follow the slash, so base itself is refused; trailing slashes of base
  // are trimmed, but a root "/" is kept.
  if (local.size() <= root.size() + 1 || local.compare(0, root.size(), root) != 0 ||
      local[root.size()] != '/')
    return false;
  rel = local.substr(root.size() + 1);
  return true;
}
}  // namespace

bool MakeFolderBeneath(const std::string& base, const std::string& local) {
  std::string rel;
  return PartBelow(base, local, rel) && platform::MakeFoldersBeneath(base, rel);
}
bool RemoveFileBeneath(const std::string& base, const std::string& local) {
  std::string rel;
  return PartBelow(base, local, rel) && platform::RemoveBeneath(base, rel, false);
}
bool RemoveFolderBeneath(const std::string& base, const std::string& local) {
  std::string rel;
  return PartBelow(base, local, rel) && platform::RemoveBeneath(base, rel, true);
}
}  // namespace PeerPath
