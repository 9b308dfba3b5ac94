/*
 * Serves a preview request on the connection's worker. The request code is mapped to a preview
 * kind, the file is opened beneath its share, room is reserved in the exchange memory budget, and
 * the file is made into the kind's reply. Pictures, texts and programs go out as a file stream
 * named as the requester named the file. Word documents go out as lines closed by an end marker.
 * Spreadsheets, archives and music are sent as one built reply. When the file cannot be opened or
 * no room is found, the empty TPreviewMade still produces the kind's reply, so the requester
 * always gets an answer in the format it expects.
 */
#include "share/SharePreview.h"

#include "core/MemoryBudget.h"
#include "preview/PreviewMakers.h"
#include "transfer/FileStream.h"

namespace {
// Named as the file asked for: both ends choose raw or compressed blocks by
// its extension.
void SendStream(TTcpSocket& s, const std::string& name, bool made, std::string data) {
  TNetworkFileSendHandle stream(name);
  // made says whether the maker produced data; the stream sends whatever the made source holds.
  stream.SetPreviewSource(made, std::move(data));
  stream.SetTcpSocket(&s);
  stream.Update();
}

// One line per paragraph (an empty line would end the reply early), then the marker.
void SendWord(TTcpSocket& s, const std::vector<std::string>& paragraphs) {
  for (const auto& p : paragraphs) {
    std::string line;
    // CR and LF become spaces, so each paragraph stays one line of the reply.
    for (char c : p) line += c == '\r' || c == '\n' ? ' ' : c;
    // A paragraph equal to the end marker is dropped, because the requester would read it as the
    // end.
    if (line.empty() || line == PreviewMarks::kWordEnd) continue;
    // If a send fails the function returns at once, and the marker is not sent.
    if (!MySocketUtil::SendData(s, line)) return;
  }
  MySocketUtil::SendData(s, PreviewMarks::kWordEnd);
}
}  // namespace

namespace SharePreview {
bool IsPreviewCode(const std::string& code) {
  TPreviewKind kind;
  return PreviewKind::FromCode(code, kind);
}

void Serve(TTcpSocket& s, const std::string& code, const std::string& requestPath,
           const std::string& shareRoot, const std::string& rel, bool mapped, int width,
           int height) {
  TPreviewKind kind;
  // An unknown code sends nothing at all.
  if (!PreviewKind::FromCode(code, kind)) return;
  platform::TFile file;
  auto lease = TMemoryBudget::Exchanges().Lease();
  // The order matters. A refused, empty or unopenable path never waits on the budget, and the wait
  // for kMakerBytes gives up early when the socket disconnects.
  bool ready = mapped && !rel.empty() && file.OpenBeneath(shareRoot, rel) &&
               lease.Grow(kMakerBytes, kBudgetWaitMs, [&s] { return s.Connected(); });
  // Not ready: the kind's failure reply (an empty text, a false Boolean).
  TPreviewMade m;
  if (ready) {
    TPreviewSource src(file);
    m = PreviewMaker::Make(kind, src, PreviewKind::Extension(rel), width, height, TPreviewBudget());
  }
  switch (kind) {
    case TPreviewKind::Picture:
    case TPreviewKind::Text:
      SendStream(s, requestPath, m.DataMade, std::move(m.Data));
      break;
    case TPreviewKind::Word:
      SendWord(s, m.Paragraphs);
      break;
    case TPreviewKind::Excel:
      MySocketUtil::SendData(s, ExcelReply::Build(m.Rows));
      break;
    case TPreviewKind::Archive:
      MySocketUtil::SendData(s, ArchiveReply::Build(m.Entries));
      break;
    case TPreviewKind::Program:
      // Programs send their version fields first, then the made data as a stream. Music sends its
      // tag fields only.
      MySocketUtil::SendData(
          s, FieldsReply::Build({m.Exe.FileVersion, m.Exe.Description, m.Exe.Copyright},
                                PreviewMarks::kExeEmpty));
      SendStream(s, requestPath, m.DataMade, std::move(m.Data));
      break;
    case TPreviewKind::Music:
      MySocketUtil::SendData(
          s, FieldsReply::Build({m.Music.Title, m.Music.Artist, m.Music.Album, m.Music.Year},
                                PreviewMarks::kMusicEmpty));
      break;
  }
}
}  // namespace SharePreview
