/*
 * Keeps one pugixml document for the run, with helpers that store values as the text of named
 * child elements and read them back, falling back to 0, false or the current time. LoadXml clears
 * leftover temporary saves, loads the file or sets a bad one aside, and always leaves the root
 * present. SaveNow, under the XML lock, has the sections write into the DOM and then replaces the
 * file atomically.
 */
#include "store/XmlDoc.h"

#include <strings.h>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "core/App.h"
#include "core/AppData.h"
#include "core/ChangeQueue.h"
#include "core/Log.h"
#include "platform/Platform.h"
#include "store/StateSection.h"

pugi::xml_document& XmlDocument() {
  // Never deleted, so it stays usable while static objects are destroyed at exit.
  static pugi::xml_document* doc = new pugi::xml_document();
  return *doc;
}

namespace {
std::recursive_mutex& StandInLock() {
  static std::recursive_mutex m;
  return m;
}
}  // namespace

TXmlLockGuard::TXmlLockGuard() {
  TMyXmlChange* queue = MyXmlChange.load();
  // The chosen mutex is kept in lock_, so the destructor unlocks that same one even if the queue
  // appears meanwhile.
  lock_ = queue ? &queue->XmlLock : &StandInLock();
  lock_->lock();
}

TXmlLockGuard::~TXmlLockGuard() {
  lock_->unlock();
}

namespace MyXmlUtil {

namespace {
const char kRoot[] = "mw";

template <class Int>
Int ParseInt(const std::string& text) {
  Int v{};
  const char* b = text.data();
  const char* e = b + text.size();
  if (b != e && *b == '+') ++b;
  auto [ptr, ec] = std::from_chars(b, e, v);
  return ec == std::errc() && ptr == e && b != e ? v : Int{};
}
}  // namespace

std::string getXmlPath() {
  return MyAppDataUtil::get() + "MyInfo.dat";
}

pugi::xml_node Root() {
  return XmlDocument().child(kRoot);
}

void IniXml() {
  // A document with some other root element is left as is, and Root() then returns null.
  if (!XmlDocument().document_element()) XmlDocument().append_child(kRoot);
}

pugi::xml_node AddChild(pugi::xml_node parent, const char* name) {
  if (!parent) return {};
  // Reuses the first child of that name, so repeated calls overwrite one element.
  pugi::xml_node child = parent.child(name);
  return child ? child : parent.append_child(name);
}

pugi::xml_node AddChild(pugi::xml_node parent, const char* name, const std::string& value) {
  pugi::xml_node child = AddChild(parent, name);
  if (child) child.text().set(value.c_str());
  return child;
}

pugi::xml_node AddChild(pugi::xml_node parent, const char* name, const char* value) {
  return AddChild(parent, name, std::string(value));
}

pugi::xml_node AddChild(pugi::xml_node parent, const char* name, int32_t value) {
  return AddChild(parent, name, std::to_string(value));
}

pugi::xml_node AddChild(pugi::xml_node parent, const char* name, int64_t value) {
  return AddChild(parent, name, std::to_string(value));
}

pugi::xml_node AddChild(pugi::xml_node parent, const char* name, bool value) {
  // true is stored as "-1"; GetChildBoolValue reads any nonzero number as true.
  return AddChild(parent, name, std::string(value ? "-1" : "0"));
}

pugi::xml_node AddChild(pugi::xml_node parent, const char* name, double value) {
  // "." always, so the file reads back the same under any locale.
  return AddChild(parent, name, FloatToStr(value));
}

pugi::xml_node AddChild(pugi::xml_node parent, const char* name, TDateTime value) {
  return AddChild(parent, name, value.Value);
}

std::string GetChildValue(pugi::xml_node parent, const char* name) {
  if (!parent) return "";
  return parent.child(name).text().get();
}

int32_t GetChildIntValue(pugi::xml_node parent, const char* name) {
  return ParseInt<int32_t>(GetChildValue(parent, name));
}

int64_t GetChildInt64Value(pugi::xml_node parent, const char* name) {
  return ParseInt<int64_t>(GetChildValue(parent, name));
}

bool GetChildBoolValue(pugi::xml_node parent, const char* name) {
  std::string text = GetChildValue(parent, name);
  // "true"/"false" in any case, else a number: "-1" gives true, "0" or text that does not parse
  // gives false.
  if (::strcasecmp(text.c_str(), "true") == 0) return true;
  if (::strcasecmp(text.c_str(), "false") == 0) return false;
  double v = 0;
  return TryStrToFloat(text, v) && v != 0;
}

double GetChildFloatValue(pugi::xml_node parent, const char* name) {
  double v = 0;
  if (TryStrToFloatAnySeparator(GetChildValue(parent, name), v)) return v;
  // Missing or unparsable text reads as the current time's value, also for callers wanting a plain
  // float.
  return DateTimeUtil::Now().Value;
}

TDateTime GetChildDateTimeValue(pugi::xml_node parent, const char* name) {
  return TDateTime(GetChildFloatValue(parent, name));
}

pugi::xml_node AddListChild(pugi::xml_node parent) {
  return parent ? parent.append_child("lc") : pugi::xml_node();
}

pugi::xml_node FindListChild(pugi::xml_node parent, const std::string& key) {
  if (!parent) return {};
  // Matches the "k" attribute of every child whatever its name; a child without "k" matches an
  // empty key.
  for (pugi::xml_node child : parent.children())
    if (child.attribute("k").value() == key) return child;
  return {};
}

pugi::xml_node AddListChild(pugi::xml_node parent, const std::string& key) {
  if (!parent) return {};
  pugi::xml_node found = FindListChild(parent, key);
  if (found) return found;
  pugi::xml_node item = parent.append_child("cn");
  item.append_attribute("k").set_value(key.c_str());
  return item;
}

void DeleteListChild(pugi::xml_node parent, int index) {
  if (!parent || index < 0) return;
  int i = 0;
  for (pugi::xml_node child : parent.children()) {
    // The index counts element children only; an index past the end removes nothing.
    if (child.type() != pugi::node_element) continue;
    if (i++ == index) {
      parent.remove_child(child);
      return;
    }
  }
}

void DeleteListChild(pugi::xml_node parent, const std::string& key) {
  if (pugi::xml_node found = FindListChild(parent, key)) parent.remove_child(found);
}

void DeleteChild(pugi::xml_node parent, const char* name) {
  if (parent) parent.remove_child(name);
}

void LoadXml() {
  std::string path = getXmlPath();
  // Temporary files of saves that were cut off by a crash.
  std::error_code ec;
  auto folder = std::filesystem::path(path).parent_path();
  for (auto it = std::filesystem::directory_iterator(folder, ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    // Only names starting with the temporary prefix go; an error from iterating or removing ends
    // the scan.
    if (it->path().filename().string().rfind("MyInfo.dat.tmp.", 0) == 0)
      std::filesystem::remove(it->path(), ec);
  }
  // Reset first so a missing file also starts from an empty document.
  XmlDocument().reset();
  if (platform::FileExists(path)) {
    pugi::xml_parse_result result = XmlDocument().load_file(path.c_str());
    // Rejected when parsing fails, the document is empty, or its root is not "mw".
    if (!result || !XmlDocument().document_element() ||
        std::string(XmlDocument().document_element().name()) != kRoot) {
      // Keep the unreadable file for inspection and start afresh, so that
      // this run can still store what it learns.
      int y, mo, d, h, mi, s, ms;
      DateTimeUtil::Decode(DateTimeUtil::Now(), y, mo, d, h, mi, s, ms);
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", y, mo, d, h, mi, s);
      std::string aside = path + ".bad-" + stamp;
      std::filesystem::rename(path, aside, ec);
      std::string why = result ? "not a state document" : result.description();
      // When the rename fails the bad file stays in place and the next save replaces it.
      if (ec)
        LogLine("MyInfo.dat could not be read (" + why + ") and could not be set aside (" +
                ec.message() + "); it will be replaced");
      else
        LogLine("MyInfo.dat could not be read (" + why + "); kept as " + aside);
      XmlDocument().reset();
    }
  }
  IniXml();
}

std::string XmlText() {
  std::ostringstream out;
  XmlDocument().save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

void LastSaveXml() {
  IsAdminAsked = true;
  MyXmlSaveAutoApi::SaveNow();
}

}  // namespace MyXmlUtil

namespace MyXmlSaveAutoApi {
bool SaveNow() {
  try {
    // Held across the section writes and the file write, so no queued change lands between them.
    TXmlLockGuard lock;
    // Models write their changed sections into the DOM first, so the saved text includes them.
    StateSections::WriteChanged();
    std::string path = MyXmlUtil::getXmlPath();
    if (!MyAppDataUtil::ConfirmWriteFile(path)) return false;
    if (platform::WriteFileAtomic(path, MyXmlUtil::XmlText())) return true;
    LogLine("saving MyInfo.dat failed; the previous file is kept");
  } catch (const std::exception& e) {
    LogLine(std::string("saving MyInfo.dat failed (") + e.what() + "); the previous file is kept");
  }
  return false;
}
}  // namespace MyXmlSaveAutoApi
