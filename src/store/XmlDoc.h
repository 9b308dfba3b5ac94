// The XML state document "MyInfo.dat": one DOM for the whole run, root "mw",
// changed only by XML changes on the XML worker, saved whole every 600 s and
// at exit.
//
// Thread rules: after start-up, whoever reads or changes XmlDocument holds
// XmlLock (TXmlLockGuard): the XML worker for each change, the timer thread
// and the exit for a save. Load and the first-run checks run on the UI
// thread before any worker exists.
#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <mutex>
#include <string>

#include "core/DateTime.h"

pugi::xml_document& XmlDocument();

// Holds XmlLock: the lock of MyXmlChange, or a stand-in while no queue exists.
class TXmlLockGuard {
 public:
  TXmlLockGuard();
  ~TXmlLockGuard();
  TXmlLockGuard(const TXmlLockGuard&) = delete;
  TXmlLockGuard& operator=(const TXmlLockGuard&) = delete;

 private:
  std::recursive_mutex* lock_;
};

namespace MyXmlUtil {
std::string getXmlPath();
pugi::xml_node Root();  // the "mw" element (null before IniXml)
void IniXml();          // creates the root when the document has none

pugi::xml_node AddChild(pugi::xml_node parent, const char* name);
pugi::xml_node AddChild(pugi::xml_node parent, const char* name, const std::string& value);
pugi::xml_node AddChild(pugi::xml_node parent, const char* name, const char* value);
pugi::xml_node AddChild(pugi::xml_node parent, const char* name, int32_t value);
pugi::xml_node AddChild(pugi::xml_node parent, const char* name, int64_t value);
pugi::xml_node AddChild(pugi::xml_node parent, const char* name, bool value);
pugi::xml_node AddChild(pugi::xml_node parent, const char* name, double value);
pugi::xml_node AddChild(pugi::xml_node parent, const char* name, TDateTime value);

std::string GetChildValue(pugi::xml_node parent, const char* name);
int32_t GetChildIntValue(pugi::xml_node parent, const char* name);
int64_t GetChildInt64Value(pugi::xml_node parent, const char* name);
bool GetChildBoolValue(pugi::xml_node parent, const char* name);
// Floats and date-times: "." or ","; missing or unreadable gives now.
double GetChildFloatValue(pugi::xml_node parent, const char* name);
TDateTime GetChildDateTimeValue(pugi::xml_node parent, const char* name);

pugi::xml_node AddListChild(pugi::xml_node parent);                          // a new "lc" item
pugi::xml_node AddListChild(pugi::xml_node parent, const std::string& key);  // find-or-add "cn"
pugi::xml_node FindListChild(pugi::xml_node parent, const std::string& key);
void DeleteListChild(pugi::xml_node parent, int index);
void DeleteListChild(pugi::xml_node parent, const std::string& key);
void DeleteChild(pugi::xml_node parent, const char* name);

// Start-up load (create step 2). A file that does not parse is kept aside
// as "MyInfo.dat.bad-<time>" and the run starts from an empty document.
void LoadXml();
// Exit step 4: the final save.
void LastSaveXml();
// The text form written to disk.
std::string XmlText();
}  // namespace MyXmlUtil

namespace MyXmlSaveAutoApi {
// Writes the whole document under XmlLock, replacing the file atomically;
// skipped when the file is not writable. False when nothing was written.
bool SaveNow();
}  // namespace MyXmlSaveAutoApi
