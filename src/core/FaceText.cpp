/*
 * Routes window texts through one process-wide lookup function, which SetLookup stores and both tr
 * overloads read atomically. Without a lookup, or while a TSourceTexts lives on the calling
 * thread, tr gives the source text. The counted tr also puts the number in for each "%n", and Arg
 * fills numbered placeholders. FaceLanguage picks "zh" or "en" from the setting or the locale.
 */
#include "core/FaceText.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<Face::Lookup> gLookup{nullptr};
thread_local bool gSourceTexts = false;
}  // namespace

Face::TSourceTexts::TSourceTexts(bool on) : previous_(gSourceTexts) {
  // Or-ing keeps an outer TSourceTexts in force, so a nested TSourceTexts(false) changes nothing.
  // The destructor restores the saved flag, so these objects must end in reverse order.
  gSourceTexts = gSourceTexts || on;
}
Face::TSourceTexts::~TSourceTexts() {
  gSourceTexts = previous_;
}

std::string Face::tr(const char* source) {
  Lookup lookup = gLookup.load(std::memory_order_acquire);
  return lookup && !gSourceTexts ? lookup(source, -1) : std::string(source);
}

std::string Face::tr(const char* source, const char*, int64_t n) {
  Lookup lookup = gLookup.load(std::memory_order_acquire);
  // Counts past int (a million million files) keep the source's one form.
  bool counted = n >= 0 && n <= 2147483647;
  std::string text = lookup && !gSourceTexts && counted ? lookup(source, static_cast<int>(n))
                                                        : std::string(source);
  for (size_t at = text.find("%n"); at != std::string::npos; at = text.find("%n", at)) {
    std::string number = std::to_string(n);
    text.replace(at, 2, number);
    at += number.size();
  }
  return text;
}

void Face::SetLookup(Lookup lookup) {
  gLookup.store(lookup, std::memory_order_release);
}

std::string Face::Arg(std::string_view text, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(text.size() + 32);
  for (size_t i = 0; i < text.size(); ++i) {
    // For example, Arg("%2-%1", {"a","b"}) gives "b-a". "%0", or a digit past the last argument,
    // stays as written.
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      size_t n = static_cast<size_t>(text[i + 1] - '1');
      if (n < args.size()) {
        out += *(args.begin() + n);
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string FaceLanguage::Choose(int setting, std::string_view localeName) {
  if (setting == kEnglish) return "en";
  if (setting == kChinese) return "zh";
  return localeName.substr(0, 2) == "zh" ? "zh" : "en";
}

std::string FaceLanguage::LocaleMessagesName() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return "C";
}
