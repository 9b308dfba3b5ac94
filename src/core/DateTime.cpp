/*
 * Converts between civil dates and day counts that start at 1899-12-30, reads the local clock, and
 * turns local wall times into Unix seconds. It also formats and parses decimals with "." whatever
 * the locale. Encode and Decode are built on the two day-count helpers. LocalToUnix reuses
 * DaysFromCivil and asks localtime_r only for UTC offsets.
 */
#include "core/DateTime.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace DateTimeUtil {

namespace {
// Days from 1899-12-30 to a civil date (proleptic Gregorian).
long DaysFromCivil(int y, int m, int d) {
  // January and February count as months 11 and 12 of the year before, so a leap day falls at the
  // end of a year. Example, 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306 and doe 135080;
  // 4*146097+135080-719468 is 0 Unix days, which gives 25569.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  long unixDays = era * 146097 + static_cast<long>(doe) - 719468;
  return unixDays + 25569;  // 1970-01-01 is day 25569
}

void CivilFromDays(long days, int& y, int& m, int& d) {
  // This is the inverse of DaysFromCivil: it shifts to days since 0000-03-01, splits them into
  // 400-year eras, and reads the year, the March-based month and the day back out.
  long z = days - 25569 + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}
}  // namespace

TDateTime Encode(int year, int month, int day, int hour, int minute, int second, int ms) {
  double days = static_cast<double>(DaysFromCivil(year, month, day));
  double frac = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + ms) / 86400000.0;
  return TDateTime(days + frac);
}

void Decode(TDateTime t, int& year, int& month, int& day, int& hour, int& minute, int& second,
            int& ms) {
  // Rounding to whole milliseconds first keeps 0.5 from decoding as 11:59:59.999. floor keeps rest
  // non-negative for negative values: -0.25 gives days -1 and rest 64800000, which is 18:00 on
  // 1899-12-29.
  long long totalMs = std::llround(t.Value * 86400000.0);
  long days = static_cast<long>(std::floor(static_cast<double>(totalMs) / 86400000.0));
  long long rest = totalMs - static_cast<long long>(days) * 86400000LL;
  CivilFromDays(days, year, month, day);
  hour = static_cast<int>(rest / 3600000);
  minute = static_cast<int>(rest / 60000 % 60);
  second = static_cast<int>(rest / 1000 % 60);
  ms = static_cast<int>(rest % 1000);
}

TDateTime Now() {
  auto now = std::chrono::system_clock::now();
  std::time_t secs = std::chrono::system_clock::to_time_t(now);
  // The milliseconds come from the same instant as secs, so the two parts agree.
  int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  return Encode(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, ms);
}

int64_t LocalToUnix(int year, int month, int day, int hour, int minute, int second) {
  // Months out of range roll into years first, as mktime does.
  int y = year + (month - 1) / 12 - ((month - 1) % 12 < 0);
  int m = ((month - 1) % 12 + 12) % 12 + 1;
  // Day, hour, minute and second are added as plain offsets, so day 32 or hour 25 rolls into the
  // next month or day. wall is the local clock read as if it were UTC.
  int64_t wall = static_cast<int64_t>(DaysFromCivil(y, m, 1) - 25569 + day - 1) * 86400 +
                 int64_t(hour) * 3600 + int64_t(minute) * 60 + second;
  auto offsetAt = [](int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    // A failed conversion counts as offset 0.
    return localtime_r(&tt, &tm) ? static_cast<int64_t>(tm.tm_gmtoff) : 0;
  };
  // The offset at the guess, then at the corrected time: right on both
  // sides of a daylight-saving change.
  int64_t t = wall - offsetAt(wall);
  return wall - offsetAt(t);
}

double OneSecond() {
  return 1.0 / 86400.0;
}

std::string Text(TDateTime t) {
  int y, mo, d, h, mi, sec, ms;
  Decode(t, y, mo, d, h, mi, sec, ms);
  char buf[32];
  // Milliseconds are dropped, not rounded.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, sec);
  return buf;
}

}  // namespace DateTimeUtil

std::string FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buf[64];
  // %.15G prints 1e20 as 1E+20 and 1e-5 as 1E-05; the block below turns these into 1E20 and 1E-5.
  std::snprintf(buf, sizeof buf, "%.15G", value);
  std::string s = buf;
  // The C exponent "E+20" / "E-05" is written "E20" / "E-5" here.
  if (auto e = s.find('E'); e != std::string::npos) {
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    bool neg = !exp.empty() && exp[0] == '-';
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.erase(0, 1);
    while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
    s = mant + "E" + (neg ? "-" : "") + exp;
  }
  // Negative zero prints as -0 and is written 0.
  if (s == "-0") s = "0";
  return s;
}

bool TryStrToFloat(const std::string& text, double& value) {
  std::string t = text;
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.erase(0, 1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.pop_back();
  if (t.empty()) return false;
  const char* b = t.data();
  const char* e = b + t.size();
  // from_chars takes no leading '+', so it is skipped here.
  if (*b == '+') ++b;
  double v = 0;
  auto [ptr, ec] = std::from_chars(b, e, v, std::chars_format::general);
  // Trailing characters, overflow, and inf or nan texts all fail, and value is written only on
  // success.
  if (ec != std::errc() || ptr != e || !std::isfinite(v)) return false;
  value = v;
  return true;
}

bool TryStrToFloatAnySeparator(const std::string& text, double& value) {
  if (TryStrToFloat(text, value)) return true;
  // Only a text with a comma and no point is retried: 1,5 becomes 1.5. 1.000,5 is rejected here,
  // and 1,2,3 becomes 1.2.3 and still fails.
  if (text.find('.') != std::string::npos || text.find(',') == std::string::npos) return false;
  std::string t = text;
  for (char& c : t)
    if (c == ',') c = '.';
  return TryStrToFloat(t, value);
}
