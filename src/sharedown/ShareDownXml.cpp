#include "sharedown/ShareDownXml.h"

#include <atomic>
#include <functional>

#include "sharedown/ShareDownControl.h"
#include "store/XmlChange.h"
#include "store/XmlDoc.h"

namespace {
constexpr const char* kSection = "msdi";
std::atomic<int32_t> gCounter{0};

pugi::xml_node Section() {
  return MyXmlUtil::AddChild(MyXmlUtil::Root(), kSection);
}
// The first item whose "sp" and "op" both equal the key.
pugi::xml_node ItemEntry(const std::string& sharePath, const std::string& ownerId) {
  for (pugi::xml_node e : Section().child("sdl").children()) {
    if (e.type() != pugi::node_element) continue;
    if (MyXmlUtil::GetChildValue(e, "sp") == sharePath &&
        MyXmlUtil::GetChildValue(e, "op") == ownerId)
      return e;
  }
  return {};
}
void OnItem(const std::string& sharePath, const std::string& ownerId,
            std::function<void(pugi::xml_node)> fn) {
  QueueXmlChange([sharePath, ownerId, fn = std::move(fn)] {
    if (pugi::xml_node item = ItemEntry(sharePath, ownerId)) fn(item);
  });
}
int ElementCount(pugi::xml_node list) {
  int n = 0;
  for (pugi::xml_node c : list.children())
    if (c.type() == pugi::node_element) ++n;
  return n;
}
// Histories are stored oldest first: the model's index i is position count-1-i.
void RemoveHistory(const char* listTag, int modelIndex) {
  QueueXmlChange([listTag, modelIndex] {
    pugi::xml_node list = Section().child(listTag);
    int count = ElementCount(list);
    if (modelIndex >= 0 && modelIndex < count)
      MyXmlUtil::DeleteListChild(list, count - 1 - modelIndex);
  });
}
TDateTime DateOrZero(pugi::xml_node parent, const char* tag) {
  return parent.child(tag) ? MyXmlUtil::GetChildDateTimeValue(parent, tag) : TDateTime(0);
}
}  // namespace

namespace ShareDownXmlChange {
void AddItem(const TShareDownAddParams& p, bool isLocal) {
  QueueXmlChange([p, isLocal] {
    if (ItemEntry(p.SharePath, p.OwnerPcID)) return;
    pugi::xml_node s = Section();
    pugi::xml_node e = MyXmlUtil::AddListChild(MyXmlUtil::AddChild(s, "sdl"));
    MyXmlUtil::AddChild(e, "sp", p.SharePath);
    MyXmlUtil::AddChild(e, "op", p.OwnerPcID);
    MyXmlUtil::AddChild(e, "if", p.IsFile);
    MyXmlUtil::AddChild(e, "ic", p.IsCompleted);
    MyXmlUtil::AddChild(e, "fc", p.FileCount);
    MyXmlUtil::AddChild(e, "fs", p.FileSize);
    MyXmlUtil::AddChild(e, "cs", p.CompletedSize);
    MyXmlUtil::AddChild(e, "spt", p.SavePath);
    MyXmlUtil::AddChild(e, "rdt", std::string(isLocal ? "l" : "n"));
    MyXmlUtil::AddChild(s, "sdc", MyXmlUtil::GetChildIntValue(s, "sdc") + 1);
  });
}
void RemoveItem(const std::string& sharePath, const std::string& ownerId) {
  OnItem(sharePath, ownerId, [](pugi::xml_node i) { i.parent().remove_child(i); });
}
void SetSpaceInfo(const std::string& sharePath, const std::string& ownerId, int32_t fileCount,
                  int64_t fileSize, int64_t completedSize) {
  OnItem(sharePath, ownerId, [=](pugi::xml_node i) {
    MyXmlUtil::AddChild(i, "fc", fileCount);
    MyXmlUtil::AddChild(i, "fs", fileSize);
    MyXmlUtil::AddChild(i, "cs", completedSize);
  });
}
void AddCompletedSpace(const std::string& sharePath, const std::string& ownerId, int64_t bytes) {
  OnItem(sharePath, ownerId, [bytes](pugi::xml_node i) {
    MyXmlUtil::AddChild(i, "cs", MyXmlUtil::GetChildInt64Value(i, "cs") + bytes);
  });
}
void SetCompletedSpace(const std::string& sharePath, const std::string& ownerId, int64_t bytes) {
  OnItem(sharePath, ownerId, [bytes](pugi::xml_node i) { MyXmlUtil::AddChild(i, "cs", bytes); });
}
void SetIsCompleted(const std::string& sharePath, const std::string& ownerId, bool v) {
  OnItem(sharePath, ownerId, [v](pugi::xml_node i) { MyXmlUtil::AddChild(i, "ic", v); });
}
void AddContinus(const std::string& sharePath, const std::string& ownerId,
                 const TShareDownContinusInfo& c) {
  OnItem(sharePath, ownerId, [c](pugi::xml_node i) {
    pugi::xml_node list = MyXmlUtil::AddChild(i, "sdcl");
    pugi::xml_node e = FindListEntry(list, "fp", c.FilePath);
    if (!e) {
      e = MyXmlUtil::AddListChild(list);
      MyXmlUtil::AddChild(e, "fp", c.FilePath);
      MyXmlUtil::AddChild(e, "fs", c.FileSize);
      MyXmlUtil::AddChild(e, "ft", c.FileTime);
    }
    MyXmlUtil::AddChild(e, "pt", c.Position);
  });
}
void RemoveContinus(const std::string& sharePath, const std::string& ownerId,
                    const std::string& filePath) {
  OnItem(sharePath, ownerId, [filePath](pugi::xml_node i) {
    if (pugi::xml_node e = FindListEntry(i.child("sdcl"), "fp", filePath))
      e.parent().remove_child(e);
  });
}
void AddCompletedLogs(const std::string& sharePath, const std::string& ownerId,
                      const std::vector<TShareDownCompletedLogInfo>& logs) {
  OnItem(sharePath, ownerId, [logs](pugi::xml_node i) {
    pugi::xml_node list = MyXmlUtil::AddChild(i, "sdcll");
    for (const auto& log : logs) {
      while (ElementCount(list) >= static_cast<int>(TMyShareDownInfo::kMaxCompletedLog))
        MyXmlUtil::DeleteListChild(list, 0);  // the oldest
      pugi::xml_node e = MyXmlUtil::AddListChild(list);
      MyXmlUtil::AddChild(e, "fp", log.FilePath);
      MyXmlUtil::AddChild(e, "sdt", log.DownTime);
    }
  });
}
void AddIncompletedLogs(const std::string& sharePath, const std::string& ownerId,
                        const std::vector<std::string>& filePaths) {
  OnItem(sharePath, ownerId, [filePaths](pugi::xml_node i) {
    pugi::xml_node list = MyXmlUtil::AddChild(i, "sdicll");
    for (const auto& path : filePaths) {
      if (ElementCount(list) >= static_cast<int>(TMyShareDownInfo::kMaxIncompletedLog)) return;
      MyXmlUtil::AddChild(MyXmlUtil::AddListChild(list), "fp", path);
    }
  });
}
void ClearCompletedLog(const std::string& sharePath, const std::string& ownerId) {
  OnItem(sharePath, ownerId, [](pugi::xml_node i) { MyXmlUtil::DeleteChild(i, "sdcll"); });
}
void ClearIncompletedLog(const std::string& sharePath, const std::string& ownerId) {
  OnItem(sharePath, ownerId, [](pugi::xml_node i) { MyXmlUtil::DeleteChild(i, "sdicll"); });
}
void AddExplorerHistory(const TShareExplorerHistoryInfo& h) {
  QueueXmlChange([h] {
    pugi::xml_node e = MyXmlUtil::AddListChild(MyXmlUtil::AddChild(Section(), "sehl"));
    MyXmlUtil::AddChild(e, "oid", h.OwnerID);
    MyXmlUtil::AddChild(e, "fp", h.FilePath);
  });
}
void RemoveExplorerHistory(int modelIndex) {
  RemoveHistory("sehl", modelIndex);
}
void ClearExplorerHistory() {
  QueueXmlChange([] { MyXmlUtil::DeleteChild(Section(), "sehl"); });
}
void AddSavePathHistory(const std::string& savePath) {
  QueueXmlChange([savePath] {
    pugi::xml_node e = MyXmlUtil::AddListChild(MyXmlUtil::AddChild(Section(), "sspl"));
    MyXmlUtil::AddChild(e, "spt", savePath);
  });
}
void RemoveSavePathHistory(int modelIndex) {
  RemoveHistory("sspl", modelIndex);
}
void ClearSavePathHistory() {
  QueueXmlChange([] { MyXmlUtil::DeleteChild(Section(), "sspl"); });
}
void SetSpeedLimit(bool isLimit, int32_t type, int32_t value) {
  QueueXmlChange([=] {
    pugi::xml_node rs = MyXmlUtil::AddChild(Section(), "rs");
    MyXmlUtil::AddChild(rs, "il", isLimit);
    MyXmlUtil::AddChild(rs, "lt", type);
    MyXmlUtil::AddChild(rs, "lv", value);
  });
}
}  // namespace ShareDownXmlChange

int32_t ShareDownCounter() {
  return gCounter.load();
}

void ReadShareDownXml() {
  pugi::xml_node s = MyXmlUtil::Root().child(kSection);
  // 1. The save-path history, oldest first through the add rule.
  for (pugi::xml_node e : s.child("sspl").children())
    if (e.type() == pugi::node_element)
      ShareSavePathHistory::AddItem(MyXmlUtil::GetChildValue(e, "spt"), false);
  // 2. The items with their records and logs.
  for (pugi::xml_node i : s.child("sdl").children()) {
    if (i.type() != pugi::node_element) continue;
    TShareDownAddParams p;
    p.SharePath = MyXmlUtil::GetChildValue(i, "sp");
    p.OwnerPcID = MyXmlUtil::GetChildValue(i, "op");
    p.IsFile = MyXmlUtil::GetChildBoolValue(i, "if");
    p.IsCompleted = MyXmlUtil::GetChildBoolValue(i, "ic");
    p.FileCount = MyXmlUtil::GetChildIntValue(i, "fc");
    p.FileSize = MyXmlUtil::GetChildInt64Value(i, "fs");
    p.CompletedSize = MyXmlUtil::GetChildInt64Value(i, "cs");
    p.SavePath = MyXmlUtil::GetChildValue(i, "spt");
    bool isLocal = MyXmlUtil::GetChildValue(i, "rdt") == "l";
    if (!ShareDownInfoWrite::AddItem(p, isLocal)) continue;
    ShareDownView::AddRow(p.SharePath, p.OwnerPcID);
    const std::string &sp = p.SharePath, &op = p.OwnerPcID;
    for (pugi::xml_node c : i.child("sdcl").children()) {
      if (c.type() != pugi::node_element) continue;
      ShareDownInfoWrite::AddContinus(
          sp, op,
          {MyXmlUtil::GetChildValue(c, "fp"), MyXmlUtil::GetChildInt64Value(c, "fs"),
           MyXmlUtil::GetChildInt64Value(c, "pt"), DateOrZero(c, "ft")});
    }
    for (pugi::xml_node c : i.child("sdcll").children())
      if (c.type() == pugi::node_element)
        ShareDownInfoWrite::AddCompletedLogs(
            sp, op, {{MyXmlUtil::GetChildValue(c, "fp"), DateOrZero(c, "sdt")}});
    for (pugi::xml_node c : i.child("sdicll").children())
      if (c.type() == pugi::node_element)
        ShareDownInfoWrite::AddIncompletedLogs(sp, op, {MyXmlUtil::GetChildValue(c, "fp")});
  }
  // 3. The speed limit.
  pugi::xml_node rs = s.child("rs");
  ShareDownInfoWrite::SetSpeedLimit(MyXmlUtil::GetChildBoolValue(rs, "il"),
                                    MyXmlUtil::GetChildIntValue(rs, "lt"),
                                    MyXmlUtil::GetChildIntValue(rs, "lv"));
  // 4. The explorer history.
  for (pugi::xml_node e : s.child("sehl").children())
    if (e.type() == pugi::node_element)
      ShareExplorerHistoryApi::AddItem(MyXmlUtil::GetChildValue(e, "oid"),
                                       MyXmlUtil::GetChildValue(e, "fp"), false);
  // 5. The counter.
  gCounter = MyXmlUtil::GetChildIntValue(s, "sdc");
}
