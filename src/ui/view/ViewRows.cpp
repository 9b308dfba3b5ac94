#include "ui/view/ViewRows.h"

#include <cstdio>

namespace IconNames {
std::string ForPath(const std::string& path, bool isFile) {
  return isFile ? "file:" + path : "folder";
}
}  // namespace IconNames

std::string HintRow(const std::string& label, const std::string& value) {
  return "<b>" + label + "</b>: " + value;
}

std::string ShortTimeText(TDateTime t) {
  if (t.Value == 0) return "";
  int y, mo, d, h, mi, s, ms;
  DateTimeUtil::Decode(t, y, mo, d, h, mi, s, ms);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d  %02d:%02d", mo, d, h, mi);
  return buf;
}
