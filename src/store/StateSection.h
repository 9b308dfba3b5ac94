// A feature's part of the state document written from its model, which is
// the one truth: a change goes into the model only, and marks the section;
// the XML worker then writes the section from the model (and the save after
// it follows the document's save policy). The writers change only what
// differs from the model, so an unchanged document is written back byte for
// byte, and elements and attributes this program does not know stay where
// they are.
//
// Thread rules: MarkChanged from any thread, never waiting. A writer runs on
// the XML worker (or a save) under XmlLock and takes its model's lock inside
// it; no model operation takes XmlLock, so the order is always XmlLock first.
// Attach and Detach run where the model is made and freed.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/DateTime.h"

namespace StateSections {
// writer gets the document's root ("mw") and writes its section below it.
void Attach(const char* section, std::function<void(pugi::xml_node root)> writer);
// After it returns no writer of the section runs (one running is waited for).
void Detach(const char* section);
// The section is written from its model soon: on the XML worker, and before
// any save.
void MarkChanged(const char* section);
// Writes every marked section now; the caller holds XmlLock (a save does).
void WriteChanged();
}  // namespace StateSections

// Writes the fields of one stored entry. An existing entry gets a field only
// where the stored text reads as another value than the model's (a missing
// field reads as the reader's default), so text written by another build or
// by hand stays as it was; a new entry gets every field, in call order.
class TEntryWriter {
 public:
  TEntryWriter(pugi::xml_node entry, bool isNew) : entry_(entry), isNew_(isNew) {}
  void Text(const char* tag, const std::string& v);
  void Int(const char* tag, int64_t v);
  // whenAbsent: what the reader takes a missing field for.
  void Bool(const char* tag, bool v, bool whenAbsent = false);
  // A missing field reads as 0 (not now), as the readers take dates.
  void Date(const char* tag, TDateTime v);
  pugi::xml_node Node() const { return entry_; }
  bool IsNew() const { return isNew_; }

 private:
  pugi::xml_node entry_;
  bool isNew_;
};

namespace StateLists {
// The list element under parent: found, or made when the model has entries
// for it (an empty model list makes no empty element, and one already there
// is kept, as today's documents have them).
pugi::xml_node ListFor(pugi::xml_node parent, const char* tag, bool modelHasEntries);

// Brings the "lc" entries of list in line with keys, in this order: an entry
// is matched by the text of its keyTag child (the first of equal keys wins,
// later ones go), a missing one is appended with its key, entries the model
// lacks are removed, and entries are moved only when their order differs.
// write(i, writer) fills entry i. Other elements in the list are kept.
void SyncKeyed(pugi::xml_node list, const char* keyTag, const std::vector<std::string>& keys,
               const std::function<void(size_t, TEntryWriter&)>& write);
// The same with a key of several fields (keys[i] has one value per tag).
void SyncKeyed(pugi::xml_node list, const std::vector<const char*>& keyTags,
               const std::vector<std::vector<std::string>>& keys,
               const std::function<void(size_t, TEntryWriter&)>& write);

// The same for a list of <cn k="key"> entries, keyed by the attribute.
void SyncByAttribute(pugi::xml_node list, const std::vector<std::string>& keys,
                     const std::function<void(size_t, TEntryWriter&)>& write);

// The same for a list without keys (logs, histories): entries are matched by
// position.
void SyncByPosition(pugi::xml_node list, size_t count,
                    const std::function<void(size_t, TEntryWriter&)>& write);

// The lists sends and downloads both keep per item, one form each.
// Resume records ("fp", "fs", "ft", "pt"), keyed by the file's path.
template <class Record>
void WriteResumeRecords(pugi::xml_node item, const char* tag, const std::vector<Record>& records) {
  std::vector<std::string> keys;
  keys.reserve(records.size());
  for (const auto& r : records) keys.push_back(r.FilePath);
  SyncKeyed(ListFor(item, tag, !records.empty()), "fp", keys, [&](size_t i, TEntryWriter& e) {
    e.Int("fs", records[i].FileSize);
    e.Date("ft", records[i].FileTime);
    e.Int("pt", records[i].Position);
  });
}
// The completed log, kept newest first and stored oldest first.
template <class Log>
void WriteCompletedLog(pugi::xml_node item, const char* tag, const char* timeTag,
                       const std::vector<Log>& newestFirst, TDateTime Log::*time) {
  SyncByPosition(ListFor(item, tag, !newestFirst.empty()), newestFirst.size(),
                 [&](size_t i, TEntryWriter& e) {
                   const Log& log = newestFirst[newestFirst.size() - 1 - i];
                   e.Text("fp", log.FilePath);
                   e.Date(timeTag, log.*time);
                 });
}
// The incompleted log, in order of failure.
template <class Log>
void WriteIncompletedLog(pugi::xml_node item, const char* tag, const std::vector<Log>& logs) {
  SyncByPosition(ListFor(item, tag, !logs.empty()), logs.size(),
                 [&](size_t i, TEntryWriter& e) { e.Text("fp", logs[i].FilePath); });
}
}  // namespace StateLists
