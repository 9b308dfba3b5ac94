/*
 * Formats distances between TDateTime values, converts minute counts between time types, and
 * computes the next run of a backup schedule. TDateTime is handled through its Value, a day count
 * with the time of day as a fraction (86400 seconds per day), so most of the arithmetic adds
 * fractions of a day. Day-of-week and month arithmetic build on each other: the weekly schedule
 * uses DayOfWeekMondayFirst and the monthly one uses IncMonth.
 */
#include "core/TimeUtil.h"

#include <cmath>

#include "core/FaceText.h"

namespace MyDatetime {

namespace {
constexpr double kSecond = 1.0 / 86400.0;
int64_t WholeSecondsBetween(TDateTime a, TDateTime b) {
  // The difference is absolute, so argument order does not matter. The 1e-6 keeps a float error
  // such as 4.9999999 s from losing a whole second.
  return static_cast<int64_t>(std::floor(std::fabs(a.Value - b.Value) * 86400.0 + 1e-6));
}
std::string DistanceStr(TDateTime t, TDateTime now) {
  int64_t secs = WholeSecondsBetween(t, now);
  int64_t days = secs / 86400;
  // Days are capped at 365, and past and future times read the same.
  if (days >= 1) return std::to_string(days > 365 ? 365 : days) + " Days";
  int64_t hours = secs / 3600;
  if (hours >= 1) return std::to_string(hours) + " Hours";
  int64_t minutes = secs / 60;
  // Anything under a minute still shows "1 Minutes".
  return std::to_string(minutes < 1 ? 1 : minutes) + " Minutes";
}
}  // namespace

bool Equals(TDateTime t1, TDateTime t2) {
  // Example: 4.9 s apart floors to 4 whole seconds, so the times are equal.
  return WholeSecondsBetween(t1, t2) < 5;
}

int Compare(TDateTime t1, TDateTime t2) {
  if (t1.Value > t2.Value) return 1;
  if (t1.Value < t2.Value) return -1;
  return 0;
}

std::string getAfterStr(TDateTime t, TDateTime now) {
  return DistanceStr(t, now);
}
std::string getAfterStr(TDateTime t) {
  return getAfterStr(t, DateTimeUtil::Now());
}
std::string getAgoStr(TDateTime t, TDateTime now) {
  return DistanceStr(t, now) + " ago";
}
std::string getAgoStr(TDateTime t) {
  return getAgoStr(t, DateTimeUtil::Now());
}

TDateTime IncMonth(TDateTime t, int months) {
  int y, mo, d, h, mi, s, ms;
  DateTimeUtil::Decode(t, y, mo, d, h, mi, s, ms);
  // Months are counted as one number from year 0. Adding 3 to November 2023 gives 2023 × 12 + 10 +
  // 3 = 24289, which is year 2024, month 2.
  int total = y * 12 + (mo - 1) + months;
  y = total / 12;
  mo = total % 12 + 1;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int last = kDays[mo - 1];
  // Gregorian leap rule: January 31 plus one month becomes February 29 in 2024.
  if (mo == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) last = 29;
  if (d > last) d = last;
  return DateTimeUtil::Encode(y, mo, d, h, mi, s, ms);
}

int DayOfWeekMondayFirst(TDateTime t) {
  // Day 0 (1899-12-30) was a Saturday.
  auto day = static_cast<int64_t>(std::floor(t.Value));
  // Adding 5 maps day 0, a Saturday, to index 5. The second modulo keeps days before 1899 in the
  // range 0 to 6.
  int64_t dow = ((day + 5) % 7 + 7) % 7;  // 0 = Monday
  return static_cast<int>(dow) + 1;
}

}  // namespace MyDatetime

namespace TimeTypeUtil {

namespace {
const char* const kNames[] = {"Minutes", "Hours", "Days", "Weeks", "Months"};
const int kUnits[] = {1, 60, 1440, 10080, 43200};

std::string OneDecimal(double value) {
  // Cuts to tenths rather than rounding, so 1.99 gives "1.9". The 1e-9 keeps a value like 0.3 × 10
  // from flooring to 2.
  auto tenths = static_cast<int64_t>(std::floor(value * 10 + 1e-9));
  std::string s = std::to_string(tenths / 10);
  if (tenths % 10 != 0) s += "." + std::to_string(tenths % 10);
  return s;
}
}  // namespace

int getUnit(int timeType) {
  return timeType >= 0 && timeType <= 4 ? kUnits[timeType] : 1;
}

TTimeInfo FindTimeInfo(int minutes) {
  // Picks the largest unit the count reaches at least once, with the remainder cut: 90 minutes
  // gives hours with a value of 1. Counts under 60, and negative ones, stay in minutes.
  for (int t = 4; t > 0; --t)
    if (minutes >= kUnits[t]) return {t, minutes / kUnits[t]};
  return {0, minutes};
}

int getMins(int timeType, int n) {
  return n * getUnit(timeType);
}

std::string getMinShowStr(int minutes) {
  int type = FindTimeInfo(minutes).TimeType;
  // Example: 100000 minutes is 2.31 months, shown as "2.3 Months".
  return OneDecimal(static_cast<double>(minutes) / kUnits[type]) + " " + kNames[type];
}

// Shown in the windows' notices, so the unit goes through their translation;
// the count picks the plural form ("1 minute", "4.7 minutes").
std::string getSecondShowStr(int64_t seconds) {
  struct Unit {
    int64_t secs;
    const char* name;
  } const units[] = {{86400, FACE_N_NOOP("Face", "%1 Days")},
                     {3600, FACE_N_NOOP("Face", "%1 Hours")},
                     {60, FACE_N_NOOP("Face", "%1 Minutes")},
                     {1, FACE_N_NOOP("Face", "%1 Seconds")}};
  if (seconds < 0) seconds = 0;
  for (const auto& u : units) {
    // The seconds unit is always taken, so 0 gives "0 Seconds". The singular form is used only
    // when the value text is exactly "1"; 1.5 days takes the plural.
    if (seconds < u.secs && u.secs != 1) continue;
    std::string value = OneDecimal(static_cast<double>(seconds) / u.secs);
    return Face::Arg(Face::tr(u.name, "", value == "1" ? 1 : 2), {value});
  }
  return "";
}

std::string getTimeShow(int timeType, int n) {
  return std::to_string(n) + " " + getTimeTypeStr(timeType);
}

std::string getTimeTypeStr(int timeType) {
  return timeType >= 0 && timeType <= 4 ? kNames[timeType] : "";
}

}  // namespace TimeTypeUtil

namespace ScheduleUtil {

std::string getShowWeek(int i) {
  static const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
  return i >= 0 && i <= 6 ? kDays[i] : "";
}

int getMinValue(int i) {
  static const int kValues[] = {1, 5, 10, 15, 20, 30};
  return i >= 0 && i <= 5 ? kValues[i] : 0;
}

int getHourValue(int i) {
  // Indexes 0 to 5 give 1 to 6 hours; any other index gives 12.
  return i >= 0 && i <= 5 ? i + 1 : 12;
}

TDateTime getNextBackupTime(int scheduleType, int i, TDateTime lastTime, int hour, TDateTime now) {
  double today = std::floor(now.Value);
  switch (scheduleType) {
    case 0:
      return now;
    case 1:
      // The interval counts from the last run, not from now, so the result may already be in the
      // past.
      return TDateTime(lastTime.Value + getMinValue(i) / 1440.0);
    case 2:
      return TDateTime(lastTime.Value + getHourValue(i) / 24.0);
    case 3: {
      // For the daily schedule, i is the hour. If the last run is at or after today's slot, the
      // slot moves to tomorrow.
      TDateTime t(today + i / 24.0);
      if (lastTime.Value >= t.Value) t.Value += 1;
      return t;
    }
    case 4: {
      // The Monday of the week that contains now.
      double monday = today - (MyDatetime::DayOfWeekMondayFirst(now) - 1);
      // Sunday (0) maps to offset 6, Monday (1) to 0 and Saturday (6) to 5.
      int offset = i == 0 ? 6 : i - 1;  // Sunday ends the week
      TDateTime t(monday + offset + hour / 24.0);
      if (lastTime.Value >= t.Value) t.Value += 7;
      return t;
    }
    case 5: {
      int y, mo, d, h, mi, s, ms;
      DateTimeUtil::Decode(now, y, mo, d, h, mi, s, ms);
      // i is added as days to the first of the month. If the last run is at or after that time,
      // IncMonth moves it one month on and clamps the day.
      TDateTime t(DateTimeUtil::Encode(y, mo, 1).Value + i + hour / 24.0);
      if (lastTime.Value >= t.Value) t = MyDatetime::IncMonth(t, 1);
      return t;
    }
    default:
      return now;
  }
}

TDateTime getNextBackupTime(int scheduleType, int i, TDateTime lastTime, int hour) {
  return getNextBackupTime(scheduleType, i, lastTime, hour, DateTimeUtil::Now());
}

}  // namespace ScheduleUtil

namespace MyRegionUtil {
std::string ReadRemoteTimeStr(TDateTime t) {
  return FloatToStr(t.Value);
}
TDateTime ReadLocalTime(const std::string& text) {
  double v = 0;
  if (TryStrToFloatAnySeparator(text, v)) return TDateTime(v);
  return TDateTime(DateTimeUtil::Now().Value + 1.0);
}
}  // namespace MyRegionUtil
