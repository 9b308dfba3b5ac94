/*
 * Writes time-stamped lines to standard error. ReportLateUse and LogCaught build their own lines
 * and pass them to LogLine, whose mutex keeps concurrent lines whole.
 */
#include "core/Log.h"

#include <exception>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>

#include "core/DateTime.h"

void LogLine(const std::string& line) {
  static std::mutex m;
  int y, mo, d, h, mi, s, ms;
  // The time is read before the lock is taken, so lines from two threads can print slightly out of
  // time order.
  DateTimeUtil::Decode(DateTimeUtil::Now(), y, mo, d, h, mi, s, ms);
  std::lock_guard g(m);
  std::fprintf(stderr, "%04d-%02d-%02d %02d:%02d:%02d.%03d %s\n", y, mo, d, h, mi, s, ms,
               line.c_str());
  std::fflush(stderr);
}

void ReportLateUse(const char* part) {
  static std::mutex lock;
  static std::set<std::string> told;
  {
    std::lock_guard g(lock);
    // insert reports false for a part that is already in the set, so each part text is logged only
    // once.
    if (!told.insert(part).second) return;
  }
  LogLine(std::string("used after it was freed, refused: ") + part);
}

void LogCaught(const char* where) {
  try {
    // Rethrows the exception being handled, so that it can be caught by kind below; outside a
    // catch block this ends the program.
    throw;
  } catch (const std::exception& e) {
    LogLine(std::string(where) + " failed: " + e.what());
  } catch (...) {  // anything else thrown still gets a line
    LogLine(std::string(where) + " failed: an exception of no known kind");
  }
}
