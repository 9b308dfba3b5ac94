/*
 * Reads the previewed bytes from a platform file or an in-memory string through one ReadAt that
 * gives exactly the bytes asked for or nothing. Make dispatches a kind to its maker and fills only
 * that kind's fields of TPreviewMade.
 */
#include "preview/PreviewMakers.h"

bool TPreviewSource::ReadAt(int64_t pos, size_t n, std::string& out) {
  out.clear();
  // n is checked against size_ before size_ - n is formed, so the subtraction cannot wrap; a range
  // past the end fails.
  if (pos < 0 || static_cast<int64_t>(n) > size_ || pos > size_ - static_cast<int64_t>(n))
    return false;
  if (!file_) {
    out.assign(bytes_, static_cast<size_t>(pos), n);
    return true;
  }
  out.resize(n);
  size_t got = 0;
  // A file read may return fewer bytes than asked, so it repeats until n arrive; a zero or
  // negative result clears out and fails.
  while (got < n) {
    long r = file_->ReadAt(out.data() + got, n - got, pos + static_cast<int64_t>(got));
    if (r <= 0) {
      out.clear();
      return false;
    }
    got += static_cast<size_t>(r);
  }
  return true;
}

bool TPreviewSource::ReadAll(size_t max, std::string& out) {
  if (size_ < 0 || size_ > static_cast<int64_t>(max)) return false;
  return ReadAt(0, static_cast<size_t>(size_), out);
}

std::string TPreviewSource::OpenName() const {
  return file_ ? file_->ReopenName() : std::string();
}

namespace PreviewMaker {
TPreviewMade Make(TPreviewKind kind, TPreviewSource& src, const std::string& ext, int width,
                  int height, const TPreviewBudget& budget) {
  TPreviewMade m;
  switch (kind) {
    case TPreviewKind::Picture:
      m.DataMade = Picture(src, width, height, budget, m.Data);
      break;
    case TPreviewKind::Text:
      m.DataMade = TextHead(src, m.Data);
      break;
    case TPreviewKind::Word:
      m.Paragraphs = WordParagraphs(src, ext, budget);
      break;
    case TPreviewKind::Excel:
      m.Rows = ExcelRows(src, ext, budget);
      break;
    case TPreviewKind::Archive:
      ArchiveEntries(src, budget, m.Entries);
      break;
    case TPreviewKind::Program:
      m.Exe = Program(src, budget);
      // The program's icon also goes out as Data; DataMade is true only when there is one.
      m.Data = m.Exe.Icon;
      m.DataMade = !m.Data.empty();
      break;
    case TPreviewKind::Music:
      m.Music = Music(src, ext);
      break;
  }
  return m;
}

bool TextHead(TPreviewSource& src, std::string& bytes) {
  // An empty file asks for 0 bytes, which succeeds with empty bytes.
  int64_t n = PreviewText::SendLength(src.Size());
  return src.ReadAt(0, static_cast<size_t>(n), bytes);
}
}  // namespace PreviewMaker
