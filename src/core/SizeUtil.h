// Size, percentage and count texts shown to the user. Pure functions.
#pragma once

#include <cstdint>
#include <string>

namespace MySize {
inline constexpr int64_t KB = 1024;
inline constexpr int64_t MB = 1048576;
inline constexpr int64_t GB = 1073741824;
// 3 significant digits, cut (never rounded up): 1536 -> "1.5 KB", 999999 -> "976 KB".
std::string getFileSizeStr(int64_t size);
int64_t getFileSize(const std::string& text);
int64_t getSpaceValue(int64_t value, const std::string& unitName);
// Size types of the settings: 0 KB, 1 MB, 2 GB, 3 1024 GB, other 1 byte.
int64_t getSizeValue(int sizeType, int64_t value);
int compareSize(int64_t a, int64_t b);  // 1 if a < b, 0 if equal, -1 if a > b
// a + b held within int64_t: totals summed from a peer's listing never wrap.
inline int64_t SaturatingAdd(int64_t a, int64_t b) {
  int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? INT64_MAX : INT64_MIN;
}
}  // namespace MySize

namespace MyPercentage {
int getPercent(int64_t total, int64_t done);
std::string getPercentageStr(int percentage);
std::string getCompareStr(int64_t total, int64_t done);
int getStrToPercentage(const std::string& text);
}  // namespace MyPercentage

namespace MyCount {
std::string getCountStr(int64_t n);
int64_t getCountInt(const std::string& text);
}  // namespace MyCount
