#include "store/XmlChange.h"

#include <chrono>
#include <future>
#include <memory>

#include "store/XmlDoc.h"

bool TXmlListChange::FindList() {
  pugi::xml_node root = MyXmlUtil::Root();
  if (!root) return false;
  SectionNode = MyXmlUtil::AddChild(root, Spec.Section);
  ListNode = MyXmlUtil::AddChild(SectionNode, Spec.List);
  return bool(ListNode);
}

bool TXmlItemWrite::FindItem() {
  ItemNode = {};
  ItemIndex = -1;
  if (!ListNode && !FindList()) return false;
  int index = 0;
  for (pugi::xml_node item : ListNode.children()) {
    if (item.type() != pugi::node_element) continue;
    if (MyXmlUtil::GetChildValue(item, Spec.KeyField) == Key) {
      ItemNode = item;
      ItemIndex = index;
      return true;
    }
    ++index;
  }
  return false;
}

void TXmlItemAdd::Update() {
  if (!FindList() || FindItem()) return;
  ItemNode = MyXmlUtil::AddListChild(ListNode);
  MyXmlUtil::AddChild(ItemNode, Spec.KeyField, Key);
  WriteFields();
}

void TXmlItemRemove::Update() {
  if (FindList() && FindItem()) MyXmlUtil::DeleteListChild(ListNode, ItemIndex);
}

void TXmlItemSet::Update() {
  if (FindList() && FindItem()) SetFields();
}

void SetXmlValue(pugi::xml_node parent, const char* name, const TXmlValue& value) {
  std::visit([&](const auto& v) { MyXmlUtil::AddChild(parent, name, v); }, value);
}

void TXmlItemSetValue::SetFields() {
  SetXmlValue(ItemNode, Field, Value);
}

void ForEachListItem(const TXmlListSpec& spec, const std::function<void(pugi::xml_node)>& fn) {
  pugi::xml_node root = MyXmlUtil::Root();
  if (!root) return;
  pugi::xml_node list = root.child(spec.Section).child(spec.List);
  for (pugi::xml_node item : list.children())
    if (item.type() == pugi::node_element) fn(item);
}

pugi::xml_node FindListEntry(pugi::xml_node list, const char* tag, const std::string& value) {
  for (pugi::xml_node entry : list.children())
    if (entry.type() == pugi::node_element && MyXmlUtil::GetChildValue(entry, tag) == value)
      return entry;
  return {};
}

bool SaveStateAndWait(int waitMs) {
  auto written = std::make_shared<std::promise<void>>();
  auto done = written->get_future();
  QueueXmlChange([written] {
    MyXmlSaveAutoApi::SaveNow();
    written->set_value();
  });
  return done.wait_for(std::chrono::milliseconds(waitMs)) == std::future_status::ready;
}
