// Previews of files on another computer's share: a job on the preview queue
// asks the owner for the file's kind of preview and reads the reply into a
// result the preview window (or the control client) takes. The reply is a
// peer's input: each part is read within its bound, and a reply of the
// wrong shape reads as an empty preview.
//
// Thread rules: any thread; the jobs run on the preview queue's worker and
// results are locked.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "net/SocketUtil.h"
#include "preview/PreviewFormat.h"

struct TPreviewResult {
  TPreviewKind Kind = TPreviewKind::Text;
  std::string FilePath, OwnerID;
  bool Done = false;
  // "", "Owner Busy", "Cannot Connect to Owner", "NotExit" or "Offline".
  std::string Status;
  std::string Text;  // Word: the paragraphs joined with line breaks
  ExcelReply::TSheet Sheet;
  std::vector<TPreviewArchiveEntry> Entries;
  TExePreview Exe;  // its icon in Data
  TMusicPreview Music;
  bool DataMade = false;  // the owner's Boolean of a picture, text or icon stream
  std::string Data;       // the JPEG, the text's bytes or the icon
};

namespace PreviewReply {
// The largest stream each kind may send.
int64_t StreamCap(TPreviewKind kind);
// Sends the request of the kind for path on a root answered "OK" and reads
// the reply into r. False when the connection failed on the way.
bool Request(TTcpSocket& s, TPreviewKind kind, const std::string& path, int width, int height,
             TPreviewResult& r);
}  // namespace PreviewReply

namespace SharePreviewApi {
inline constexpr size_t kMaxResults = 8;
// Queues the preview of path (its kind from its extension); width and height
// are the area a picture will be shown in. Returns the result's id.
int Preview(const std::string& path, const std::string& ownerId, int width, int height);
// The result so far; Done once the reply has been read. Known false for an
// id that is not (or no longer) held.
bool Read(int id, TPreviewResult& out);
void Close(int id);
// Whether a path of this computer lies in one of its shares, for previews
// of "My Computer": told by the sharing side, which knows its shares. Until
// it is told, no file of this computer is previewed.
void SetLocalShareCheck(std::function<bool(const std::string&)> check);
}  // namespace SharePreviewApi

void RegisterSharePreviewRunner();
