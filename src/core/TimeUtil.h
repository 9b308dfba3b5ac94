// Time texts, time types and the schedule calculation. Pure functions; the
// ones that depend on "now" take it as an argument in a second overload.
#pragma once

#include <string>

#include "core/DateTime.h"

namespace MyDatetime {
bool Equals(TDateTime t1, TDateTime t2);  // less than 5 whole seconds apart
int Compare(TDateTime t1, TDateTime t2);
std::string getAfterStr(TDateTime t, TDateTime now);
std::string getAfterStr(TDateTime t);
std::string getAgoStr(TDateTime t, TDateTime now);
std::string getAgoStr(TDateTime t);
TDateTime IncMonth(TDateTime t, int months);  // day of month kept, clamped to the month's end
int DayOfWeekMondayFirst(TDateTime t);        // 1 = Monday … 7 = Sunday
}  // namespace MyDatetime

namespace TimeTypeUtil {
inline constexpr int kMinute = 0, kHour = 1, kDay = 2, kWeek = 3, kMonth = 4;
struct TTimeInfo {
  int TimeType;
  int TimeValue;
};
int getUnit(int timeType);  // minutes of one unit
TTimeInfo FindTimeInfo(int minutes);
int getMins(int timeType, int n);
std::string getMinShowStr(int minutes);  // 90 -> "1.5 Hours"
std::string getSecondShowStr(int64_t seconds);
std::string getTimeShow(int timeType, int n);
std::string getTimeTypeStr(int timeType);
}  // namespace TimeTypeUtil

namespace ScheduleUtil {
std::string getShowWeek(int i);
int getMinValue(int i);
int getHourValue(int i);
// Schedule types: 0 now, 1 every few minutes, 2 every few hours, 3 daily at
// hour i, 4 weekly on day i (0 = Sunday) at hour, 5 monthly on day 1 + i at hour.
TDateTime getNextBackupTime(int scheduleType, int i, TDateTime lastTime, int hour, TDateTime now);
TDateTime getNextBackupTime(int scheduleType, int i, TDateTime lastTime, int hour);
}  // namespace ScheduleUtil

namespace MyRegionUtil {
// Time-as-number text for the wire: the day count with "." always.
std::string ReadRemoteTimeStr(TDateTime t);
// The reverse; "." or "," accepted; unreadable text gives now + 24 hours.
TDateTime ReadLocalTime(const std::string& text);
}  // namespace MyRegionUtil
