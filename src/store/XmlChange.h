// The change-class pattern every feature uses for its part of the state
// document. A feature derives its own changes from these bases:
//   TXmlListChange  ("…ChangeXml")  finds-or-creates its section and list;
//   TXmlItemWrite   ("…WriteXml")   finds the item by its key field;
//   TXmlItemAdd     ("…AddXml")     appends the item unless it exists;
//   TXmlItemRemove  ("…RemoveXml")  removes the item if it exists;
//   TXmlItemSet     ("Set…Xml")     changes fields of an existing item;
//   ForEachListItem ("…ReadXml")    walks a list at start-up.
// Every change carries copies of its values; Update runs on the XML worker
// under XmlLock.
#pragma once

#include <functional>
#include <string>
#include <variant>

#include "core/ChangeQueue.h"
#include "store/XmlDoc.h"

// Where a list lives: section under the root, list container, key field.
struct TXmlListSpec {
  const char* Section;
  const char* List;
  const char* KeyField;
};

class TXmlListChange : public TXmlChangeInfo {
 public:
  explicit TXmlListChange(const TXmlListSpec& spec) : Spec(spec) {}
  void Update() override { FindList(); }

 protected:
  bool FindList();  // false when the document has no root
  TXmlListSpec Spec;
  pugi::xml_node SectionNode;
  pugi::xml_node ListNode;
};

class TXmlItemWrite : public TXmlListChange {
 public:
  TXmlItemWrite(const TXmlListSpec& spec, std::string key)
      : TXmlListChange(spec), Key(std::move(key)) {}

 protected:
  // Scans the items in document order; the first whose key field equals Key.
  bool FindItem();
  std::string Key;
  pugi::xml_node ItemNode;
  int ItemIndex = -1;
};

class TXmlItemAdd : public TXmlItemWrite {
 public:
  using TXmlItemWrite::TXmlItemWrite;
  void Update() override;

 protected:
  virtual void WriteFields() {}  // ItemNode is the new item; its key field is written
};

class TXmlItemRemove : public TXmlItemWrite {
 public:
  using TXmlItemWrite::TXmlItemWrite;
  void Update() override;
};

class TXmlItemSet : public TXmlItemWrite {
 public:
  using TXmlItemWrite::TXmlItemWrite;
  void Update() override;

 protected:
  virtual void SetFields() = 0;  // ItemNode exists
};

using TXmlValue = std::variant<std::string, int32_t, int64_t, bool, double, TDateTime>;

// Sets one field of an existing item (find-or-create of the field).
class TXmlItemSetValue : public TXmlItemSet {
 public:
  TXmlItemSetValue(const TXmlListSpec& spec, std::string key, const char* field, TXmlValue value)
      : TXmlItemSet(spec, std::move(key)), Field(field), Value(std::move(value)) {}

 protected:
  void SetFields() override;
  const char* Field;
  TXmlValue Value;
};

void SetXmlValue(pugi::xml_node parent, const char* name, const TXmlValue& value);

// Start-up reading: calls fn for each item of the list, in document order.
void ForEachListItem(const TXmlListSpec& spec, const std::function<void(pugi::xml_node)>& fn);

// A change whose work is one function of the document, for nested lists the
// bases above do not describe (a send item inside its send root, say).
class TXmlFnChange : public TXmlChangeInfo {
 public:
  explicit TXmlFnChange(std::function<void()> apply) : apply_(std::move(apply)) {}
  void Update() override { apply_(); }

 private:
  std::function<void()> apply_;
};
inline void QueueXmlChange(std::function<void()> apply) {
  (new TXmlFnChange(std::move(apply)))->AddChange();
}
// Writes the state file once the changes queued so far are in, and waits
// for it (at most waitMs): for a record a kill must not lose, such as the
// resume record of a large file before its first byte. False when it did
// not happen in time.
bool SaveStateAndWait(int waitMs);

// The list entry whose child tag holds value, or null.
pugi::xml_node FindListEntry(pugi::xml_node list, const char* tag, const std::string& value);
