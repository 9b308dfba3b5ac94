// Paths on this computer ("/" separated) and paths of other computers, which
// are opaque texts that may use "\" (a Windows peer) or "/". Pure functions
// except getNowExistPath and getPathType, which look at the file system.
#pragma once

#include <string>

namespace MyFilePath {
// p with exactly one trailing "/"; the empty text stays empty.
std::string getPath(const std::string& p);
// A peer's absolute path as a safe relative folder path below a local folder:
// "C:\Data\A" -> "C_Driver/Data/A", "\\srv\pub\A" -> "NetworkFolder_srv/pub/A",
// "/home/u/A" -> "Root_Folder/home/u/A". ".." never survives.
std::string getDownloadPath(const std::string& peerPath);
// The inverse: "C_Driver/Data/A" -> "C:\Data\A", "C_Driver" -> "C:\",
// "NetworkFolder_srv/pub" -> "\\srv\pub", "Root_Folder/home/u" -> "/home/u".
std::string getUploadPath(const std::string& relativePath);
// Where an item sent from sendPath (below the peer's sendRoot) lands below receiveRoot.
std::string getReceivePath(const std::string& sendRoot, const std::string& sendPath,
                           const std::string& receiveRoot);
// A relative part received from a peer ("\" or "/" separated) as a safe
// relative local path: separators made "/", empty, "." and ".." parts dropped.
std::string SafeRelativePath(const std::string& peerRelative);
// The first of path, base(1)ext, base(2)ext, … (a folder: path(1), …) that does not exist.
std::string getNowExistPath(const std::string& path, bool isFile);
std::string getPathType(const std::string& p);  // "Folder" or "File"
// The last part of a path of any computer ("\" or "/").
std::string ExtractFileName(const std::string& p);

// What a path the user picked on this computer is to be used for.
enum class TLocalPathUse { ReceiveFolder, ShareFolderOrFile, SendSource, SendDestination };
// Why a path the user picked cannot be used, or "" when it can: it must be
// absolute, valid UTF-8, of a length the file system takes, exist (a folder
// where a folder is needed) and, where that would hand out or fill the whole
// system, not be "/". Never throws.
std::string LocalPathError(const std::string& path, TLocalPathUse use);
// The part of that check that needs no file system: absolute, UTF-8, lengths.
std::string LocalPathShapeError(const std::string& path);
// path is base itself or lies below it (both normal absolute paths).
bool IsSameOrBelow(const std::string& path, const std::string& base);
}  // namespace MyFilePath

namespace MyString {
std::string CutStartStr(const std::string& prefix, const std::string& s);
std::string CutStopStr(const std::string& suffix, const std::string& s);
std::string GetBeforeStr(const std::string& sep, const std::string& s);
std::string GetAfterStr(const std::string& sep, const std::string& s);
std::string ReplaceFirst(const std::string& s, const std::string& from, const std::string& to);
}  // namespace MyString
