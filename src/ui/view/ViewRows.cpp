/*
 * Builds the display texts the trees share: picture names, bold hint rows, menu captions taken
 * from tool-button hints, the two date formats and translated error kinds. Each function is pure
 * apart from the date decode and the translation lookup.
 */
#include "ui/view/ViewRows.h"

#include <cstdio>

#include "core/FaceText.h"

namespace IconNames {
std::string ForPath(const std::string& path, bool isFile) {
  return isFile ? "file:" + path : "folder";
}
}  // namespace IconNames

std::string HintRow(const std::string& label, const std::string& value) {
  return "<b>" + label + "</b>: " + value;
}

std::string MenuCaptionFromHint(const std::string& hint) {
  std::string out, word;
  bool first = true;
  // Lower-cases a word only after the first and only for ASCII A to Z, so "Open Download Folder"
  // becomes "Open download folder".
  auto flush = [&] {
    if (word.empty()) return;
    if (!first)
      for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    out += (out.empty() ? "" : " ") + word;
    word.clear();
    first = false;
  };
  for (char c : hint) {
    // Empty words are skipped by flush, so runs of blanks and leading or trailing blanks collapse
    // to single joins.
    if (c == ' ') {
      flush();
    } else {
      word += c;
    }
  }
  flush();
  return out;
}

std::string ShortTimeText(TDateTime t) {
  // A zero date value means no date and shows as an empty cell.
  if (t.Value == 0) return "";
  int y, mo, d, h, mi, s, ms;
  DateTimeUtil::Decode(t, y, mo, d, h, mi, s, ms);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d  %02d:%02d", mo, d, h, mi);
  return buf;
}

std::string LogTimeText(TDateTime t) {
  int y, mo, d, h, mi, s, ms;
  DateTimeUtil::Decode(t, y, mo, d, h, mi, s, ms);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d %02d:%02d", mo, d, h, mi);
  return buf;
}

std::string ErrorKindText(const std::string& kind) {
  static const char* const kKinds[] = {
      FACE_NOOP("Face", "Read File Error"),       FACE_NOOP("Face", "Write File Error"),
      FACE_NOOP("Face", "Send File Error"),       FACE_NOOP("Face", "Receive File Error"),
      FACE_NOOP("Face", "Lost Connect Error"),    FACE_NOOP("Face", "Share File Error"),
      FACE_NOOP("Face", "Share Down File Error"), FACE_NOOP("Face", "Space Insufficient")};
  // Only an exact match with a listed English kind is translated; any other kind is shown as it
  // stands.
  for (const char* k : kKinds)
    if (kind == k) return Face::tr(k);
  return kind;
}
