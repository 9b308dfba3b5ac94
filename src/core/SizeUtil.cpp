/*
 * Converts byte counts, percentages and item counts to and from the texts shown to the user.
 * getFileSizeStr picks the largest unit the size reaches and keeps three significant digits by
 * integer scaling, and getFileSize reads such a text back from its suffix. The percentage and
 * count functions make the same round trip for "N %" texts and comma-grouped numbers. Every
 * function is stateless.
 */
#include "core/SizeUtil.h"

#include <charconv>
#include <cmath>

#include "core/DateTime.h"

namespace MySize {

std::string getFileSizeStr(int64_t size) {
  // Negative sizes are shown as "0 B".
  if (size < 0) size = 0;
  struct Unit {
    int64_t bytes;
    const char* name;
  } const units[] = {{GB, " GB"}, {MB, " MB"}, {KB, " KB"}};
  for (const auto& u : units) {
    if (size < u.bytes) continue;
    int64_t whole = size / u.bytes;
    int digits = static_cast<int>(std::to_string(whole).size());
    // Decimals fill up to three significant digits: a whole part of 1 gives 2 decimals, 97 gives
    // 1, and 976 gives none.
    int decimals = digits >= 3 ? 0 : 3 - digits;
    __int128 scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    // The 128-bit product keeps size × 100 from overflowing, and the integer division cuts the
    // value instead of rounding it. For 1536 bytes: whole 1, decimals 2, scaled = 1536 × 100 /
    // 1024 = 150, which becomes "1.50" and then "1.5 KB".
    auto scaled = static_cast<int64_t>(static_cast<__int128>(size) * scale / u.bytes);
    std::string text = std::to_string(scaled);
    if (decimals > 0) {
      // scaled is at least whole × scale, so text is always longer than decimals and both
      // substrings stay in range.
      std::string frac = text.substr(text.size() - decimals);
      std::string intPart = text.substr(0, text.size() - decimals);
      while (!frac.empty() && frac.back() == '0') frac.pop_back();
      text = frac.empty() ? intPart : intPart + "." + frac;
    }
    return text + u.name;
  }
  return std::to_string(size) + " B";
}

int64_t getFileSize(const std::string& text) {
  struct Unit {
    const char* suffix;
    int64_t bytes;
  } const units[] = {{" GB", GB}, {" MB", MB}, {" KB", KB}, {" B", 1}};
  for (const auto& u : units) {
    std::string suffix = u.suffix;
    if (text.size() < suffix.size() ||
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    double number = 0;
    // An unreadable number gives 0 at once; the other suffixes are not tried.
    if (!TryStrToFloatAnySeparator(text.substr(0, text.size() - suffix.size()), number)) return 0;
    // The number is rounded to two decimals before it is scaled: "1.234 MB" becomes 1.23 × 1048576
    // = 1289748.48, which the cast cuts to 1289748.
    if (u.bytes > 1) number = std::round(number * 100) / 100;
    return static_cast<int64_t>(number * static_cast<double>(u.bytes));
  }
  return 0;
}

// The names carry no space. Any other name, "B" included, leaves the value as bytes.
int64_t getSpaceValue(int64_t value, const std::string& unitName) {
  if (unitName == "KB") return value * KB;
  if (unitName == "MB") return value * MB;
  if (unitName == "GB") return value * GB;
  return value;
}

int64_t getSizeValue(int sizeType, int64_t value) {
  switch (sizeType) {
    case 0:
      return value * KB;
    case 1:
      return value * MB;
    case 2:
      return value * GB;
    case 3:
      return value * GB * 1024;
    default:
      return value;
  }
}

int compareSize(int64_t a, int64_t b) {
  return a < b ? 1 : (a == b ? 0 : -1);
}

}  // namespace MySize

namespace MyPercentage {

int getPercent(int64_t total, int64_t done) {
  // A non-positive total counts as complete.
  if (total <= 0) return 100;
  // Multiplies in 128 bits so done × 100 cannot wrap. Values above 100 are capped, but a negative
  // done stays negative.
  auto p = static_cast<int64_t>(static_cast<__int128>(done) * 100 / total);
  if (p > 100) p = 100;
  return static_cast<int>(p);
}

std::string getPercentageStr(int percentage) {
  if (percentage < 0) percentage = 0;
  if (percentage > 100) percentage = 100;
  return std::to_string(percentage) + " %";
}

std::string getCompareStr(int64_t total, int64_t done) {
  return MySize::getFileSizeStr(done) + "/" + MySize::getFileSizeStr(total);
}

int getStrToPercentage(const std::string& text) {
  // The number must fill the whole text before " %": "45 %" gives 45, while "45%" or "4x %" gives
  // 0.
  auto pos = text.find(" %");
  if (pos == std::string::npos) return 0;
  int value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + pos, value);
  return ec == std::errc() && ptr == text.data() + pos ? value : 0;
}

}  // namespace MyPercentage

namespace MyCount {

std::string getCountStr(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  std::string out;
  int count = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    // A comma goes before every third digit counted from the right: 1234567 becomes "1,234,567".
    if (count > 0 && count % 3 == 0) out.insert(out.begin(), ',');
    out.insert(out.begin(), *it);
    ++count;
  }
  return n < 0 ? "-" + out : out;
}

int64_t getCountInt(const std::string& text) {
  std::string plain;
  // Every comma is removed wherever it stands, so "1,2,3" reads as 123. An empty text, or any
  // other non-digit, gives 0.
  for (char c : text)
    if (c != ',') plain += c;
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  return ec == std::errc() && ptr == plain.data() + plain.size() && !plain.empty() ? value : 0;
}

}  // namespace MyCount
