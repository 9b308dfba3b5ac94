#include "core/Log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/DateTime.h"

void LogLine(const std::string& line) {
  static std::mutex m;
  int y, mo, d, h, mi, s, ms;
  DateTimeUtil::Decode(DateTimeUtil::Now(), y, mo, d, h, mi, s, ms);
  std::lock_guard g(m);
  std::fprintf(stderr, "%04d-%02d-%02d %02d:%02d:%02d.%03d %s\n", y, mo, d, h, mi, s, ms,
               line.c_str());
  std::fflush(stderr);
}
