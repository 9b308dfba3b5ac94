// The one mapping from paths a peer names to local paths, for receiving,
// sharing, downloading and every archive extraction. A peer's full paths are
// opaque keys; only the part below a known root is mapped, and the result
// must stay beneath its local folder, or the request is refused.
//
// Thread rules: pure functions, except StaysBeneath, which looks at the disk.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace PeerPath {
inline constexpr size_t kMaxNameBytes = 255;
inline constexpr size_t kMaxPathBytes = 4096;

// The part of requestPath below sourcePath, without its leading separator:
// empty for the source itself.
// False unless requestPath is sourcePath or lies below it, a separator ("\"
// or "/", as the peer writes paths) right after sourcePath.
bool RelativeBelow(std::string_view requestPath, std::string_view sourcePath, std::string& rel);

// The components of a relative part ("\" and "/" both separate). False when
// any component is "..", ".", has a NUL, is a drive ("C:"), is longer than a
// name may be, or when the part is absolute (starts with a separator). Empty
// components from doubled or trailing separators are skipped.
bool SplitRelative(std::string_view rel, std::vector<std::string>& parts);

// base joined with the relative part; false when the part is refused.
bool MapBelow(const std::string& base, std::string_view rel, std::string& local);

// True when no existing component of local below base is a symbolic link
// (so nothing escapes base through a link that already lies inside it), and
// local really lies below base.
bool StaysBeneath(const std::string& base, const std::string& local);

// All of it: the request path's part below sourcePath, mapped below base and
// checked on disk. False (and local untouched) when any step refuses.
bool MapRequest(const std::string& base, std::string_view requestPath, std::string_view sourcePath,
                std::string& local);
// What a peer asks of folders, done through handles beneath base (local
// lies below it, as MapRequest gives it): a link met on the way is never
// followed, even one made after the mapper looked. Removing base itself is
// refused.
bool MakeFolderBeneath(const std::string& base, const std::string& local);
bool RemoveFileBeneath(const std::string& base, const std::string& local);
bool RemoveFolderBeneath(const std::string& base, const std::string& local);
}  // namespace PeerPath
