// Date-times are local times as day counts since 30 December 1899, the
// fraction being the time of day; they travel as "time-as-number" text.
#pragma once

#include <cstdint>

#include <string>

struct TDateTime {
  double Value = 0;
  TDateTime() = default;
  explicit TDateTime(double v) : Value(v) {}
  bool operator==(const TDateTime&) const = default;
};

namespace DateTimeUtil {
TDateTime Now();
TDateTime Encode(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                 int ms = 0);
void Decode(TDateTime t, int& year, int& month, int& day, int& hour, int& minute, int& second,
            int& ms);
// "2024-01-02 03:04:05": how logs, control replies and views show a time.
std::string Text(TDateTime t);
double OneSecond();  // a second as a fraction of a day
// A local wall-clock time as seconds since 1970. Unlike mktime it never
// re-reads the time zone (which races with other threads' conversions):
// it asks localtime_r for the offset around the result. Out-of-range parts
// roll over as mktime's do.
int64_t LocalToUnix(int year, int month, int day, int hour, int minute, int second);
}  // namespace DateTimeUtil

// General decimal form with at most 15 significant digits and "." whatever the
// locale: 41000.5 -> "41000.5", 1e20 -> "1E20", 0 -> "0".
std::string FloatToStr(double value);
// Parses a "."-separated decimal; false when the text is not a number.
bool TryStrToFloat(const std::string& text, double& value);
// Same, but also accepts "," as the decimal separator (texts written on a
// computer whose locale uses the comma).
bool TryStrToFloatAnySeparator(const std::string& text, double& value);
