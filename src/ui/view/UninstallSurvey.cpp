/*
 * Implements the survey's helpers and its run order. ReasonText and CanUninstall decide what the
 * window may submit, Cut bounds typed text by characters, Fields flattens the suggestion onto one
 * line, and Submit posts the fields. Run keeps a fixed order: lock marker, an empty submission,
 * the window, a second submission only on confirm, then the lock removed.
 */
#include "ui/view/UninstallSurvey.h"

#include <filesystem>
#include <fstream>

#include "core/Identity.h"
#include "core/WebDebug.h"

namespace UninstallSurvey {
namespace {
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}
}  // namespace

std::string ReasonText(const std::array<bool, kReasonCount>& ticked, const std::string& other) {
  std::string text;
  for (size_t i = 0; i < kReasonCount; ++i) {
    if (!ticked[i]) continue;
    if (!text.empty()) text += "|";
    // The last index stands for the typed other reason, e.g. ticked 0, 2 and 5 with other "x" give
    // "0|2|x"; only the sixth ticked with an empty other leaves the text empty, so CanUninstall
    // stays false.
    text += i + 1 == kReasonCount ? other : std::to_string(i);
  }
  return text;
}

bool CanUninstall(const std::string& reasons, const std::string& suggestion,
                  const std::string& email) {
  return !reasons.empty() && !Trim(suggestion).empty() && !Trim(email).empty();
}

std::string Cut(const std::string& text, size_t n) {
  size_t chars = 0, at = 0;
  while (at < text.size() && chars < n) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    // The lead byte gives the UTF-8 sequence length (below 0x80 one, below 0xE0 two, below 0xF0
    // three, else four), e.g. "中a" cut to 1 steps 3 bytes and keeps "中".
    at += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++chars;
  }
  // A final sequence cut short would step past the end, so the byte count is clamped to the text's
  // size.
  return text.substr(0, std::min(at, text.size()));
}

WebForms::TFields Fields(const std::string& pcId, const std::string& reasons,
                         const std::string& suggestion, const std::string& email) {
  std::string oneLine;
  for (size_t i = 0; i < suggestion.size(); ++i) {
    // A CR LF pair is one break and gives a single "|", not two.
    if (suggestion[i] == '\r' && i + 1 < suggestion.size() && suggestion[i + 1] == '\n') {
      oneLine += '|';
      ++i;
    } else if (suggestion[i] == '\n') {
      oneLine += '|';  // this desktop's line break
    } else {
      oneLine += suggestion[i];
    }
  }
  return {{"PcID", pcId}, {"Reasons", reasons}, {"Suggestions", oneLine}, {"Email", email}};
}

void Submit(const WebForms::TFields& fields) {
  WebForms::Post(MyUrl::getAppUninstallMark(MyWebDebug::BaseUrl()), fields);
}

bool MakeMarker(const std::string& appData, const char* name) {
  std::ofstream out(std::filesystem::path(appData) / name, std::ios::trunc);
  return out.good();
}

void RemoveMarker(const std::string& appData, const char* name) {
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(appData) / name, ec);
}
int Run(const std::string& appData, const std::function<bool(TEntries&)>& window) {
  MakeMarker(appData, kLock);
  std::string pcId = MyComputerID::get();
  Submit(Fields(pcId, "", "", ""));
  TEntries entries;
  // Without a window, or when it is not confirmed, only the first empty submission is sent.
  if (window && window(entries))
    Submit(Fields(pcId, entries.Reasons, entries.Suggestion, entries.Email));
  RemoveMarker(appData, kLock);
  return 0;
}
}  // namespace UninstallSurvey
