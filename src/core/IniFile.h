// A small INI file: "[Section]" lines and "Key=Value" lines, UTF-8. Reads the
// whole file at construction; Save writes it whole, atomically. Not shared
// between threads: each user opens its own object.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Blanks (spaces, tabs, CR) cut from both ends, as lines and keys are read.
namespace IniText {
std::string Trim(const std::string& s);
}

class TMyIniFile {
 public:
  explicit TMyIniFile(std::string path);
  // The same reading of a text that did not come from a file (Save fails).
  static TMyIniFile FromText(const std::string& text);
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& def) const;
  int ReadInteger(const std::string& section, const std::string& key, int def) const;
  // Any integer other than 0 is true; a missing or non-numeric value gives def.
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  bool HasSection(const std::string& section) const { return Find(section) != nullptr; }
  bool HasAnySection() const { return !sections_.empty(); }
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int value);
  void WriteBool(const std::string& section, const std::string& key, bool value);  // "1"/"0"
  void DeleteKey(const std::string& section, const std::string& key);
  void EraseSection(const std::string& section);
  bool Save() const;
  const std::string& Path() const { return path_; }

 private:
  struct Section {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Keys;
  };
  TMyIniFile() = default;
  void Parse(std::string text);
  const Section* Find(const std::string& name) const;
  std::string path_;
  std::vector<Section> sections_;
};
