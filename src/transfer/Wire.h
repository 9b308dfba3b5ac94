// What both ends of the file connections agree on, in one place: the
// request codes, the heartbeat and end markers, the limits of packing small
// files into archives and the archives' names. A peer running another
// implementation relies on every one of them, byte for byte.
//
// Thread rules: constants only.
#pragma once

#include <cstdint>

namespace FileReq {
inline constexpr const char* kFileQuery = "0";
inline constexpr const char* kFolderList = "1";
inline constexpr const char* kAddFile = "2";
inline constexpr const char* kAddFolder = "3";
inline constexpr const char* kRemoveFile = "4";
inline constexpr const char* kRemoveFolder = "5";
inline constexpr const char* kShareAddFile = "8";
inline constexpr const char* kTotals = "12";
inline constexpr const char* kItemCompleted = "13";
inline constexpr const char* kResumeFile = "14";
inline constexpr const char* kShareResumeFile = "15";
inline constexpr const char* kSearch = "21";
inline constexpr const char* kPreviewPicture = "23";
inline constexpr const char* kPreviewWord = "24";
inline constexpr const char* kPreviewExcel = "25";
inline constexpr const char* kPreviewArchive = "26";
inline constexpr const char* kPreviewText = "27";
inline constexpr const char* kPreviewExe = "28";
inline constexpr const char* kPreviewMusic = "29";
inline constexpr const char* kZipFiles = "30";
inline constexpr const char* kDeepList = "31";
inline constexpr const char* kPackFile = "34";
inline constexpr const char* kFetchZip = "35";
inline constexpr const char* kPackErrors = "36";
inline constexpr const char* kReuse = "37";
inline constexpr const char* kHeartBeat = "<33>";
inline constexpr const char* kEnd = "-1";
}  // namespace FileReq

namespace WireLimits {
// Files of 1 byte up to this size travel packed in archives ("30", "35")...
inline constexpr int64_t kMaxPackFileSize = 131072;
// ...of at most this many files and bytes each (a requester sends its
// archive once either is reached).
inline constexpr int kMaxPackCount = 1000;
inline constexpr int64_t kMaxPackBytes = 10485760;
}  // namespace WireLimits

namespace WireNames {
// The archive a sender packs into, in the source folder, and the one a share
// owner packs into beneath the share; the receiving side uses the same name
// for its temporary copy.
inline constexpr const char* kSendArchive = "dv_send_zip_temp.mwzip";
inline constexpr const char* kShareDownArchive = "dv_sharedown_zip_temp.mwzip";
}  // namespace WireNames
