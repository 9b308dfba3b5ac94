// Texts between the engine (UTF-8 std::string and C strings) and Qt.
#pragma once

#include <QString>
#include <string>

#include "core/FaceText.h"

namespace QtText {
inline QString U(const char* s) {
  return QString::fromUtf8(s);
}
inline QString Q(const std::string& s) {
  return QString::fromStdString(s);
}
inline std::string S(const QString& s) {
  return s.toStdString();
}
}  // namespace QtText
