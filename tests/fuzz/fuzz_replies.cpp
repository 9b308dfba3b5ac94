// Fuzz target: what a requester reads from an owner: the sheet, archive
// and field texts; each parse must give what its shape promises.
#include "preview/PreviewFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto sheet = ExcelReply::Parse(text);
  for (const auto& row : sheet.Rows)
    if (row.size() != static_cast<size_t>(sheet.ColCount)) __builtin_trap();
  auto entries = ArchiveReply::Parse(text);
  if (entries.size() > ArchiveReply::kMaxEntries) __builtin_trap();
  for (const auto& e : entries)
    if (e.Size < 0) __builtin_trap();
  if (FieldsReply::Parse(text, 4, PreviewMarks::kMusicEmpty).size() != 4) __builtin_trap();
  PreviewText::LooksLikeText(text);
  return 0;
}
