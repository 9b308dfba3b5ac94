/*
 * Parses an INI text into an ordered list of sections, each an ordered list of key-value pairs,
 * and Save writes that list back whole. Section and key names match without regard to ASCII case.
 * A repeated section header continues the earlier section. A repeated key is kept twice: reads and
 * writes use the first, and DeleteKey removes all. Comment and blank lines are not kept, so Save
 * drops them.
 */
#include "core/IniFile.h"

#include <strings.h>
#include <charconv>
#include <sstream>

#include "core/Identity.h"
#include "platform/Platform.h"

namespace IniText {
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}
}  // namespace IniText

namespace {
using IniText::Trim;
bool SameName(const std::string& a, const std::string& b) {
  // ASCII letters match without case, so "computerid" finds "ComputerID".
  return a.size() == b.size() && ::strcasecmp(a.c_str(), b.c_str()) == 0;
}
}  // namespace

TMyIniFile::TMyIniFile(std::string path) : path_(std::move(path)) {
  std::string text;
  if (platform::ReadFile(path_, text)) Parse(std::move(text));
}

TMyIniFile TMyIniFile::FromText(const std::string& text) {
  TMyIniFile ini;
  ini.Parse(text);
  return ini;
}

void TMyIniFile::Parse(std::string text) {
  // A leading UTF-8 byte-order mark is dropped.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  // Saved as UTF-16 by a Windows editor: read it, it is written back as UTF-8.
  if (text.rfind("\xFF\xFE", 0) == 0) text = MyEncrypt::Utf8FromUtf16LE(text.substr(2));
  std::istringstream in(text);
  std::string line;
  Section* current = nullptr;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';') continue;
    if (t.front() == '[' && t.back() == ']') {
      std::string name = t.substr(1, t.size() - 2);
      // Finding an existing section by name merges a repeated header into it.
      current = const_cast<Section*>(Find(name));
      if (!current) {
        sections_.push_back({name, {}});
        current = &sections_.back();
      }
      continue;
    }
    auto eq = t.find('=');
    // Lines starting with ';' are comments. Lines with no "=", and key lines before any section
    // header, are skipped.
    if (eq == std::string::npos || !current) continue;
    // Only the key is trimmed after the split. The line was trimmed whole, so "Key = v " gives key
    // "Key" and value " v" with its leading blank.
    current->Keys.emplace_back(Trim(t.substr(0, eq)), t.substr(eq + 1));
  }
}

const TMyIniFile::Section* TMyIniFile::Find(const std::string& name) const {
  for (const auto& s : sections_)
    if (SameName(s.Name, name)) return &s;
  return nullptr;
}

bool TMyIniFile::ValueExists(const std::string& section, const std::string& key) const {
  if (const Section* s = Find(section))
    for (const auto& [k, v] : s->Keys)
      if (SameName(k, key)) return true;
  return false;
}

std::string TMyIniFile::ReadString(const std::string& section, const std::string& key,
                                   const std::string& def) const {
  if (const Section* s = Find(section))
    for (const auto& [k, v] : s->Keys)
      if (SameName(k, key)) return v;
  return def;
}

int TMyIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
  std::string v = Trim(ReadString(section, key, ""));
  int result = 0;
  const char* b = v.data();
  const char* e = b + v.size();
  auto [ptr, ec] = std::from_chars(b, e, result);
  // " 42 " gives 42; "", "12x", "+5" and a value beyond int's range give def.
  if (v.empty() || ec != std::errc() || ptr != e) return def;
  return result;
}

bool TMyIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  // "2" gives true and "yes" gives def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TMyIniFile::WriteString(const std::string& section, const std::string& key,
                             const std::string& value) {
  Section* s = const_cast<Section*>(Find(section));
  // A missing section is added at the end; an existing key keeps its place in its section.
  if (!s) {
    sections_.push_back({section, {}});
    s = &sections_.back();
  }
  for (auto& [k, v] : s->Keys) {
    if (SameName(k, key)) {
      v = value;
      return;
    }
  }
  s->Keys.emplace_back(key, value);
}

void TMyIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void TMyIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TMyIniFile::DeleteKey(const std::string& section, const std::string& key) {
  Section* s = const_cast<Section*>(Find(section));
  if (!s) return;
  std::erase_if(s->Keys, [&](const auto& kv) { return SameName(kv.first, key); });
}

void TMyIniFile::EraseSection(const std::string& section) {
  // Every section of that name goes, with all its keys.
  std::erase_if(sections_, [&](const Section& s) { return SameName(s.Name, section); });
}

bool TMyIniFile::Save() const {
  if (path_.empty()) return false;  // read from a text, not a file
  std::string text;
  for (const auto& s : sections_) {
    text += "[" + s.Name + "]\n";
    for (const auto& [k, v] : s.Keys) text += k + "=" + v + "\n";
    // Each section is followed by a blank line.
    text += "\n";
  }
  return platform::WriteFileAtomic(path_, text);
}
