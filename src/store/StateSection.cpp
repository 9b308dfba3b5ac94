#include "store/StateSection.h"

#include <atomic>
#include <mutex>

#include "store/XmlChange.h"
#include "store/XmlDoc.h"

namespace StateSections {
namespace {
struct TSection {
  std::string Name;
  std::function<void(pugi::xml_node)> Writer;
  bool Changed = false;
};
std::mutex gLock;
std::vector<TSection>& Sections() {
  static std::vector<TSection> sections;
  return sections;
}
// One write queued at a time: a burst of changes costs one write.
std::atomic<bool> gQueued{false};

// The queued write. The flag is lowered before the write reads the marks,
// so a mark made while it runs queues the next one; and when the change is
// dropped unrun (no queue yet, or any more), its end lowers it too.
class TWriteSections : public TXmlChangeInfo {
 public:
  ~TWriteSections() override { gQueued = false; }
  void Update() override {
    gQueued = false;
    WriteChanged();
  }
};
}  // namespace

void Attach(const char* section, std::function<void(pugi::xml_node)> writer) {
  std::lock_guard g(gLock);
  for (auto& s : Sections()) {
    if (s.Name == section) {
      s.Writer = std::move(writer);  // a mark made before stays
      return;
    }
  }
  Sections().push_back({section, std::move(writer), false});
}

void Detach(const char* section) {
  TXmlLockGuard xml;  // a writer runs under it: none is running now
  std::lock_guard g(gLock);
  auto& all = Sections();
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (it->Name == section) {
      all.erase(it);
      return;
    }
  }
}

void MarkChanged(const char* section) {
  {
    std::lock_guard g(gLock);
    bool found = false;
    for (auto& s : Sections()) {
      if (s.Name == section) {
        s.Changed = true;
        found = true;
      }
    }
    if (!found) return;  // no model attached: nothing to write
  }
  if (gQueued.exchange(true)) return;
  (new TWriteSections())->AddChange();
}

void WriteChanged() {
  std::vector<std::function<void(pugi::xml_node)>> writers;
  {
    std::lock_guard g(gLock);
    for (auto& s : Sections()) {
      if (!s.Changed) continue;
      // Cleared before the write: a change made while it runs marks it again.
      s.Changed = false;
      writers.push_back(s.Writer);
    }
  }
  pugi::xml_node root = MyXmlUtil::Root();
  if (!root) return;
  for (auto& w : writers) w(root);
}
}  // namespace StateSections

namespace {
bool Has(pugi::xml_node entry, const char* tag) {
  return bool(entry.child(tag));
}
}  // namespace

void TEntryWriter::Text(const char* tag, const std::string& v) {
  if (isNew_ || MyXmlUtil::GetChildValue(entry_, tag) != v) MyXmlUtil::AddChild(entry_, tag, v);
}

void TEntryWriter::Int(const char* tag, int64_t v) {
  if (isNew_ || MyXmlUtil::GetChildInt64Value(entry_, tag) != v)
    MyXmlUtil::AddChild(entry_, tag, v);
}

void TEntryWriter::Bool(const char* tag, bool v, bool whenAbsent) {
  bool stored = Has(entry_, tag) ? MyXmlUtil::GetChildBoolValue(entry_, tag) : whenAbsent;
  if (isNew_ || stored != v) MyXmlUtil::AddChild(entry_, tag, v);
}

void TEntryWriter::Date(const char* tag, TDateTime v) {
  double stored = Has(entry_, tag) ? MyXmlUtil::GetChildFloatValue(entry_, tag) : 0;
  if (isNew_ || stored != v.Value) MyXmlUtil::AddChild(entry_, tag, v);
}

namespace StateLists {
namespace {
constexpr const char* kEntry = "lc";
// Entries of the lists keyed by an attribute: <cn k="key">.
constexpr const char* kKeyedEntry = "cn";
constexpr const char* kKeyAttribute = "k";

bool IsEntry(pugi::xml_node n) {
  return n.type() == pugi::node_element && std::string_view(n.name()) == kEntry;
}
std::vector<pugi::xml_node> Entries(pugi::xml_node list) {
  std::vector<pugi::xml_node> out;
  for (pugi::xml_node n : list.children())
    if (IsEntry(n)) out.push_back(n);
  return out;
}
}  // namespace

pugi::xml_node ListFor(pugi::xml_node parent, const char* tag, bool modelHasEntries) {
  if (!parent) return {};
  if (pugi::xml_node list = parent.child(tag)) return list;
  return modelHasEntries ? parent.append_child(tag) : pugi::xml_node();
}

namespace {
// The one reconciling walk behind the keyed lists: isEntry tells entries from
// other elements, keyOf reads an entry's key, make adds a new entry (with
// its key written), keys[i] is the key of model entry i.
void SyncEntries(pugi::xml_node list, const std::function<bool(pugi::xml_node)>& isEntry,
                 const std::function<std::string(pugi::xml_node)>& keyOf,
                 const std::function<TEntryWriter(size_t)>& make,
                 const std::vector<std::string>& keys,
                 const std::function<void(size_t, TEntryWriter&)>& write) {
  if (!list) return;
  auto entries = [&] {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node n : list.children())
      if (n.type() == pugi::node_element && isEntry(n)) out.push_back(n);
    return out;
  };
  std::unordered_map<std::string, pugi::xml_node> byKey;
  std::vector<pugi::xml_node> surplus;
  std::vector<pugi::xml_node> before = entries();
  byKey.reserve(before.size());
  for (pugi::xml_node e : before)
    if (!byKey.emplace(keyOf(e), e).second) surplus.push_back(e);
  std::vector<pugi::xml_node> wanted;
  wanted.reserve(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    auto it = byKey.find(keys[i]);
    if (it == byKey.end()) {
      TEntryWriter w = make(i);
      write(i, w);
      wanted.push_back(w.Node());
      continue;
    }
    TEntryWriter w(it->second, false);
    byKey.erase(it);  // a second model entry of the same key gets its own
    write(i, w);
    wanted.push_back(w.Node());
  }
  for (auto& [key, e] : byKey) list.remove_child(e);
  for (pugi::xml_node e : surplus) list.remove_child(e);
  // The order follows the model; moved only when it differs, so entries
  // keep their place among elements this program does not know.
  if (entries() != wanted)
    for (pugi::xml_node e : wanted) list.append_move(e);
}
}  // namespace

void SyncKeyed(pugi::xml_node list, const std::vector<const char*>& keyTags,
               const std::vector<std::vector<std::string>>& keys,
               const std::function<void(size_t, TEntryWriter&)>& write) {
  // One text per key: the fields joined by NUL, which no stored text holds.
  auto join = [](const auto& fields) {
    std::string k;
    for (const auto& f : fields) {
      k += f;
      k += '\0';
    }
    return k;
  };
  std::vector<std::string> flat;
  flat.reserve(keys.size());
  for (const auto& k : keys) flat.push_back(join(k));
  SyncEntries(
      list, IsEntry,
      [&](pugi::xml_node e) {
        std::vector<std::string> fields;
        for (const char* tag : keyTags) fields.push_back(MyXmlUtil::GetChildValue(e, tag));
        return join(fields);
      },
      [&](size_t i) {
        TEntryWriter w(list.append_child(kEntry), true);
        for (size_t t = 0; t < keyTags.size() && t < keys[i].size(); ++t)
          w.Text(keyTags[t], keys[i][t]);
        return w;
      },
      flat, write);
}

void SyncByAttribute(pugi::xml_node list, const std::vector<std::string>& keys,
                     const std::function<void(size_t, TEntryWriter&)>& write) {
  SyncEntries(
      list, [](pugi::xml_node n) { return std::string_view(n.name()) == kKeyedEntry; },
      [](pugi::xml_node e) { return std::string(e.attribute(kKeyAttribute).value()); },
      [&](size_t i) {
        pugi::xml_node e = list.append_child(kKeyedEntry);
        e.append_attribute(kKeyAttribute).set_value(keys[i].c_str());
        return TEntryWriter(e, true);
      },
      keys, write);
}

void SyncKeyed(pugi::xml_node list, const char* keyTag, const std::vector<std::string>& keys,
               const std::function<void(size_t, TEntryWriter&)>& write) {
  std::vector<std::vector<std::string>> composite;
  composite.reserve(keys.size());
  for (const auto& k : keys) composite.push_back({k});
  SyncKeyed(list, std::vector<const char*>{keyTag}, composite, write);
}

void SyncByPosition(pugi::xml_node list, size_t count,
                    const std::function<void(size_t, TEntryWriter&)>& write) {
  if (!list) return;
  std::vector<pugi::xml_node> entries = Entries(list);
  for (size_t i = 0; i < count; ++i) {
    bool isNew = i >= entries.size();
    TEntryWriter w(isNew ? list.append_child(kEntry) : entries[i], isNew);
    write(i, w);
  }
  for (size_t i = count; i < entries.size(); ++i) list.remove_child(entries[i]);
}
}  // namespace StateLists
