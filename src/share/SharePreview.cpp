#include "share/SharePreview.h"

#include <cctype>

#include "core/MemoryBudget.h"
#include "share/PreviewMakers.h"
#include "transfer/FileStream.h"

namespace {
std::string LowerExtension(const std::string& rel) {
  size_t slash = rel.find_last_of('/');
  size_t dot = rel.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = rel.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// Named as the file asked for: both ends choose raw or compressed blocks by
// its extension.
void SendStream(TTcpSocket& s, const std::string& name, bool made, std::string data) {
  TNetworkFileSendHandle stream(name);
  stream.SetPreviewSource(made, std::move(data));
  stream.SetTcpSocket(&s);
  stream.Update();
}

// One line per paragraph (an empty line would end the reply early), then the marker.
void SendWord(TTcpSocket& s, const std::vector<std::string>& paragraphs) {
  for (const auto& p : paragraphs) {
    std::string line;
    for (char c : p) line += c == '\r' || c == '\n' ? ' ' : c;
    if (line.empty() || line == PreviewMarks::kWordEnd) continue;
    if (!MySocketUtil::SendData(s, line)) return;
  }
  MySocketUtil::SendData(s, PreviewMarks::kWordEnd);
}
}  // namespace

namespace SharePreview {
bool IsPreviewCode(const std::string& code) {
  return code.size() == 2 && code[0] == '2' && code[1] >= '3' && code[1] <= '9';
}

void Serve(TTcpSocket& s, const std::string& code, const std::string& requestPath,
           const std::string& shareRoot, const std::string& rel, bool mapped, int width,
           int height) {
  platform::TFile file;
  auto lease = TMemoryBudget::Exchanges().Lease();
  bool ready = mapped && !rel.empty() && file.OpenBeneath(shareRoot, rel) &&
               lease.Grow(kMakerBytes, kBudgetWaitMs, [&s] { return s.Connected(); });
  TPreviewSource src = ready ? TPreviewSource(file) : TPreviewSource(std::string());
  std::string ext = LowerExtension(rel);
  TPreviewBudget budget;
  if (code == "23") {
    std::string jpeg;
    bool made = ready && PreviewMaker::Picture(src, width, height, budget, jpeg);
    SendStream(s, requestPath, made, std::move(jpeg));
  } else if (code == "24") {
    SendWord(s,
             ready ? PreviewMaker::WordParagraphs(src, ext, budget) : std::vector<std::string>{});
  } else if (code == "25") {
    MySocketUtil::SendData(s, ExcelReply::Build(ready ? PreviewMaker::ExcelRows(src, ext, budget)
                                                      : ExcelReply::TRows{}));
  } else if (code == "26") {
    std::vector<TPreviewArchiveEntry> entries;
    if (ready) PreviewMaker::ArchiveEntries(src, budget, entries);
    MySocketUtil::SendData(s, ArchiveReply::Build(entries));
  } else if (code == "27") {
    std::string head;
    bool made = ready && PreviewMaker::TextHead(src, head);
    SendStream(s, requestPath, made, std::move(head));
  } else if (code == "28") {
    TExePreview exe = ready ? PreviewMaker::Program(src, budget) : TExePreview{};
    MySocketUtil::SendData(s, FieldsReply::Build({exe.FileVersion, exe.Description, exe.Copyright},
                                                 PreviewMarks::kExeEmpty));
    bool made = !exe.Icon.empty();
    SendStream(s, requestPath, made, std::move(exe.Icon));
  } else if (code == "29") {
    TMusicPreview m = ready ? PreviewMaker::Music(src, ext) : TMusicPreview{};
    MySocketUtil::SendData(
        s, FieldsReply::Build({m.Title, m.Artist, m.Album, m.Year}, PreviewMarks::kMusicEmpty));
  }
}
}  // namespace SharePreview
