#include "send/SendXml.h"

#include <atomic>
#include <functional>

#include "core/App.h"
#include "core/ChangeQueue.h"
#include "send/SendRoots.h"
#include "store/XmlChange.h"
#include "store/XmlDoc.h"
#include "store/XmlRead.h"

namespace {
constexpr const char* kSection = "mfsi";
std::atomic<int32_t> gSendCounter{0};

void Queue(std::function<void()> apply) {
  QueueXmlChange(std::move(apply));
}

pugi::xml_node Section() {
  return MyXmlUtil::AddChild(MyXmlUtil::Root(), kSection);
}
pugi::xml_node RootEntry(const std::string& root) {
  return FindListEntry(Section().child("sril"), "srii", root);
}
pugi::xml_node ItemEntry(const std::string& root, const std::string& source) {
  pugi::xml_node r = RootEntry(root);
  return r ? FindListEntry(r.child("sil"), "sp", source) : pugi::xml_node();
}
void OnItem(const std::string& root, const std::string& source,
            std::function<void(pugi::xml_node)> fn) {
  Queue([root, source, fn = std::move(fn)] {
    if (pugi::xml_node item = ItemEntry(root, source)) fn(item);
  });
}
void WriteFilters(pugi::xml_node item, const char* tag, const TFileFilterList& list) {
  MyXmlUtil::DeleteChild(item, tag);
  pugi::xml_node l = MyXmlUtil::AddChild(item, tag);
  for (const auto& f : list) {
    pugi::xml_node e = MyXmlUtil::AddListChild(l);
    MyXmlUtil::AddChild(e, "ft", f.FilterType);
    MyXmlUtil::AddChild(e, "fv", f.FilterStr);
  }
}
int ElementCount(pugi::xml_node list) {
  int n = 0;
  for (pugi::xml_node c : list.children())
    if (c.type() == pugi::node_element) ++n;
  return n;
}
// Histories are stored oldest first: the model's index i is position count-1-i.
void RemoveHistory(const char* listTag, int modelIndex) {
  Queue([listTag, modelIndex] {
    pugi::xml_node list = Section().child(listTag);
    int count = ElementCount(list);
    if (modelIndex >= 0 && modelIndex < count)
      MyXmlUtil::DeleteListChild(list, count - 1 - modelIndex);
  });
}
void AddHistory(const char* listTag, const char* innerTag, const char* valueTag,
                const std::vector<std::string>& values) {
  Queue([=] {
    pugi::xml_node entry = MyXmlUtil::AddListChild(MyXmlUtil::AddChild(Section(), listTag));
    pugi::xml_node inner = MyXmlUtil::AddChild(entry, innerTag);
    for (const auto& v : values) MyXmlUtil::AddChild(MyXmlUtil::AddListChild(inner), valueTag, v);
  });
}
}  // namespace

namespace SendXmlChange {
void AddRoot(const std::string& id, bool isLocal) {
  Queue([id, isLocal] {
    pugi::xml_node list = MyXmlUtil::AddChild(Section(), "sril");
    if (FindListEntry(list, "srii", id)) return;
    pugi::xml_node e = MyXmlUtil::AddListChild(list);
    MyXmlUtil::AddChild(e, "srii", id);
    MyXmlUtil::AddChild(e, "srit", isLocal ? "Local" : "Network");
  });
}
void RemoveRoot(const std::string& id) {
  Queue([id] {
    if (pugi::xml_node e = RootEntry(id)) e.parent().remove_child(e);
  });
}
void AddItem(const std::string& root, const TSendItemParams& p, bool isLocal) {
  Queue([root, p, isLocal] {
    pugi::xml_node s = Section();
    MyXmlUtil::AddChild(s, "sc", MyXmlUtil::GetChildIntValue(s, "sc") + 1);
    pugi::xml_node r = RootEntry(root);
    if (!r) return;
    pugi::xml_node list = MyXmlUtil::AddChild(r, "sil");
    if (FindListEntry(list, "sp", p.SourcePath)) return;
    pugi::xml_node e = MyXmlUtil::AddListChild(list);
    MyXmlUtil::AddChild(e, "sp", p.SourcePath);
    MyXmlUtil::AddChild(e, "if", p.IsFile);
    MyXmlUtil::AddChild(e, "ic", p.IsCompleted);
    MyXmlUtil::AddChild(e, "iz", p.IsZip);
    MyXmlUtil::AddChild(e, "zp", p.ZipPath);
    MyXmlUtil::AddChild(e, "fc", p.FileCount);
    MyXmlUtil::AddChild(e, "is", p.ItemSize);
    MyXmlUtil::AddChild(e, "cs", p.CompletedSize);
    MyXmlUtil::AddChild(e, "st", p.ScheduleType);
    MyXmlUtil::AddChild(e, "sv1", p.ScheduleValue1);
    MyXmlUtil::AddChild(e, "sv2", p.ScheduleValue2);
    MyXmlUtil::AddChild(e, "lst", p.LastSendTime);
    if (isLocal) {
      MyXmlUtil::AddChild(e, "spt", p.SavePath);
    } else {
      MyXmlUtil::AddChild(e, "iatr", p.IsAddToReceive);
      MyXmlUtil::AddChild(e, "irtr", p.IsRemoveToReceive);
      MyXmlUtil::AddChild(e, "irc", p.IsReceiveCancel);
    }
  });
}
void RemoveItem(const std::string& root, const std::string& source) {
  OnItem(root, source, [](pugi::xml_node item) { item.parent().remove_child(item); });
}
void SetCompleted(const std::string& root, const std::string& source, bool v) {
  OnItem(root, source, [v](pugi::xml_node i) { MyXmlUtil::AddChild(i, "ic", v); });
}
void SetReceiveCancel(const std::string& root, const std::string& source, bool v) {
  OnItem(root, source, [v](pugi::xml_node i) { MyXmlUtil::AddChild(i, "irc", v); });
}
void SetAddToReceive(const std::string& root, const std::string& source, bool v) {
  OnItem(root, source, [v](pugi::xml_node i) { MyXmlUtil::AddChild(i, "iatr", v); });
}
void SetRemoveToReceive(const std::string& root, const std::string& source, bool v) {
  OnItem(root, source, [v](pugi::xml_node i) { MyXmlUtil::AddChild(i, "irtr", v); });
}
void SetSpace(const std::string& root, const std::string& source, int32_t fileCount,
              int64_t itemSize, int64_t completedSize) {
  OnItem(root, source, [=](pugi::xml_node i) {
    MyXmlUtil::AddChild(i, "fc", fileCount);
    MyXmlUtil::AddChild(i, "is", itemSize);
    MyXmlUtil::AddChild(i, "cs", completedSize);
  });
}
void AddCompletedSpace(const std::string& root, const std::string& source, int64_t amount) {
  OnItem(root, source, [amount](pugi::xml_node i) {
    MyXmlUtil::AddChild(i, "cs", MyXmlUtil::GetChildInt64Value(i, "cs") + amount);
  });
}
void SetLastSendTime(const std::string& root, const std::string& source, TDateTime t) {
  OnItem(root, source, [t](pugi::xml_node i) { MyXmlUtil::AddChild(i, "lst", t); });
}
void SetSchedule(const std::string& root, const std::string& source, int32_t type, int32_t v1,
                 int32_t v2) {
  OnItem(root, source, [=](pugi::xml_node i) {
    MyXmlUtil::AddChild(i, "st", type);
    MyXmlUtil::AddChild(i, "sv1", v1);
    MyXmlUtil::AddChild(i, "sv2", v2);
  });
}
void SetIncludeFilter(const std::string& root, const std::string& source,
                      const TFileFilterList& list) {
  OnItem(root, source, [list](pugi::xml_node i) { WriteFilters(i, "ifl", list); });
}
void SetExcludeFilter(const std::string& root, const std::string& source,
                      const TFileFilterList& list) {
  OnItem(root, source, [list](pugi::xml_node i) { WriteFilters(i, "efl", list); });
}
void AddContinus(const std::string& root, const std::string& source, const TSendContinusInfo& c) {
  OnItem(root, source, [c](pugi::xml_node i) {
    pugi::xml_node list = MyXmlUtil::AddChild(i, "bcl");
    if (pugi::xml_node e = FindListEntry(list, "fp", c.FilePath)) {
      MyXmlUtil::AddChild(e, "pt", c.Position);
      return;
    }
    pugi::xml_node e = MyXmlUtil::AddListChild(list);
    MyXmlUtil::AddChild(e, "fp", c.FilePath);
    MyXmlUtil::AddChild(e, "fs", c.FileSize);
    MyXmlUtil::AddChild(e, "ft", c.FileTime);
    MyXmlUtil::AddChild(e, "pt", c.Position);
  });
}
void RemoveContinus(const std::string& root, const std::string& source,
                    const std::string& filePath) {
  OnItem(root, source, [filePath](pugi::xml_node i) {
    if (pugi::xml_node e = FindListEntry(i.child("bcl"), "fp", filePath))
      e.parent().remove_child(e);
  });
}
void AddCompletedLogs(const std::string& root, const std::string& source,
                      const std::vector<TSendCompletedLogInfo>& logs) {
  OnItem(root, source, [logs](pugi::xml_node i) {
    pugi::xml_node list = MyXmlUtil::AddChild(i, "scll");
    for (const auto& log : logs) {
      if (ElementCount(list) >= static_cast<int>(TMySendInfo::kMaxCompletedLog))
        MyXmlUtil::DeleteListChild(list, 0);  // the oldest
      pugi::xml_node e = MyXmlUtil::AddListChild(list);
      MyXmlUtil::AddChild(e, "fp", log.FilePath);
      MyXmlUtil::AddChild(e, "st", log.SendTime);
    }
  });
}
void ClearCompletedLog(const std::string& root, const std::string& source) {
  OnItem(root, source, [](pugi::xml_node i) { MyXmlUtil::DeleteChild(i, "scll"); });
}
void AddIncompletedLogs(const std::string& root, const std::string& source,
                        const std::vector<std::string>& filePaths) {
  OnItem(root, source, [filePaths](pugi::xml_node i) {
    pugi::xml_node list = MyXmlUtil::AddChild(i, "sicll");
    for (const auto& path : filePaths)
      MyXmlUtil::AddChild(MyXmlUtil::AddListChild(list), "fp", path);
  });
}
void ClearIncompletedLog(const std::string& root, const std::string& source) {
  OnItem(root, source, [](pugi::xml_node i) { MyXmlUtil::DeleteChild(i, "sicll"); });
}
void AddFileHistory(const std::vector<std::string>& paths) {
  AddHistory("sfhl", "spl", "sp", paths);
}
void RemoveFileHistory(int modelIndex) {
  RemoveHistory("sfhl", modelIndex);
}
void ClearFileHistory() {
  Queue([] { MyXmlUtil::DeleteChild(Section(), "sfhl"); });
}
void AddDesHistory(const std::vector<std::string>& ids) {
  AddHistory("sdhl", "sdl", "sd", ids);
}
void RemoveDesHistory(int modelIndex) {
  RemoveHistory("sdhl", modelIndex);
}
void ClearDesHistory() {
  Queue([] { MyXmlUtil::DeleteChild(Section(), "sdhl"); });
}
void SetSpeedLimit(bool isLimit, int32_t value, int32_t type) {
  Queue([=] {
    pugi::xml_node bs = MyXmlUtil::AddChild(Section(), "bs");
    MyXmlUtil::AddChild(bs, "il", isLimit);
    MyXmlUtil::AddChild(bs, "lt", type);
    MyXmlUtil::AddChild(bs, "lv", value);
  });
}
}  // namespace SendXmlChange

namespace SendHistoryApi {
namespace {
template <class ReadIndex, class Remove, class RemoveXml, class Count, class Add, class AddXml>
void AddWithRule(const std::vector<std::string>& values, bool store, ReadIndex readIndex,
                 Remove remove, RemoveXml removeXml, Count count, Add add, AddXml addXml) {
  int same = readIndex(values);
  if (same >= 0) {
    remove(same);
    removeXml(same);
  }
  int n = count();
  if (n >= static_cast<int>(TMySendInfo::kMaxHistory)) {
    remove(n - 1);
    removeXml(n - 1);
  }
  add(values);
  if (store) addXml(values);
}
}  // namespace

void AddFileHistory(const std::vector<std::string>& paths, bool store) {
  AddWithRule(paths, store, SendFileHistoryInfoReadUtil::ReadIndex,
              SendInfoWrite::RemoveFileHistory, SendXmlChange::RemoveFileHistory,
              SendFileHistoryInfoReadUtil::ReadCount, SendInfoWrite::AddFileHistory,
              SendXmlChange::AddFileHistory);
}
void AddDesHistory(const std::vector<std::string>& ids, bool store) {
  AddWithRule(ids, store, SendDesHistoryInfoReadUtil::ReadIndex, SendInfoWrite::RemoveDesHistory,
              SendXmlChange::RemoveDesHistory, SendDesHistoryInfoReadUtil::ReadCount,
              SendInfoWrite::AddDesHistory, SendXmlChange::AddDesHistory);
}
}  // namespace SendHistoryApi

int32_t SendCounter() {
  return gSendCounter.load();
}

namespace {
TFileFilterList ReadFilters(pugi::xml_node list) {
  TFileFilterList out;
  for (pugi::xml_node e : list.children())
    if (e.type() == pugi::node_element)
      out.push_back({MyXmlUtil::GetChildValue(e, "ft"), MyXmlUtil::GetChildValue(e, "fv")});
  return out;
}
std::vector<std::string> ReadValues(pugi::xml_node list, const char* tag) {
  std::vector<std::string> out;
  for (pugi::xml_node e : list.children())
    if (e.type() == pugi::node_element) out.push_back(MyXmlUtil::GetChildValue(e, tag));
  return out;
}
TDateTime DateOrZero(pugi::xml_node parent, const char* tag) {
  return parent.child(tag) ? MyXmlUtil::GetChildDateTimeValue(parent, tag) : TDateTime(0);
}
}  // namespace

void ReadSendXml() {
  pugi::xml_node s = MyXmlUtil::Root().child(kSection);
  // 1. Roots with their items; nothing is written back.
  for (pugi::xml_node r : s.child("sril").children()) {
    if (r.type() != pugi::node_element) continue;
    std::string id = MyXmlUtil::GetChildValue(r, "srii");
    bool isLocal = MyXmlUtil::GetChildValue(r, "srit") == "Local";
    if (isLocal)
      SendInfoWrite::AddLocalRoot(id);
    else
      SendInfoWrite::AddNetworkRoot(id);
    for (pugi::xml_node i : r.child("sil").children()) {
      if (i.type() != pugi::node_element) continue;
      TSendItemParams p;
      p.SourcePath = MyXmlUtil::GetChildValue(i, "sp");
      p.IsFile = MyXmlUtil::GetChildBoolValue(i, "if");
      p.IsCompleted = MyXmlUtil::GetChildBoolValue(i, "ic");
      p.IsZip = MyXmlUtil::GetChildBoolValue(i, "iz");
      p.ZipPath = MyXmlUtil::GetChildValue(i, "zp");
      p.FileCount = MyXmlUtil::GetChildIntValue(i, "fc");
      p.ItemSize = MyXmlUtil::GetChildInt64Value(i, "is");
      p.CompletedSize = MyXmlUtil::GetChildInt64Value(i, "cs");
      if (isLocal) {
        p.SavePath = MyXmlUtil::GetChildValue(i, "spt");
        SendInfoWrite::AddLocalItem(id, p);  // a local item keeps no schedule
      } else {
        if (i.child("st")) {  // without "st" there is no schedule at all
          p.ScheduleType = MyXmlUtil::GetChildIntValue(i, "st");
          p.ScheduleValue1 = MyXmlUtil::GetChildIntValue(i, "sv1");
          p.ScheduleValue2 = MyXmlUtil::GetChildIntValue(i, "sv2");
        }
        p.LastSendTime = DateOrZero(i, "lst");
        p.IsAddToReceive = MyXmlUtil::GetChildBoolValue(i, "iatr");
        p.IsRemoveToReceive = MyXmlUtil::GetChildBoolValue(i, "irtr");
        p.IsReceiveCancel = MyXmlUtil::GetChildBoolValue(i, "irc");
        SendInfoWrite::AddNetworkItem(id, p);
      }
      const std::string& src = p.SourcePath;
      for (const auto& f : ReadFilters(i.child("ifl"))) SendInfoWrite::AddIncludeFilter(id, src, f);
      for (const auto& f : ReadFilters(i.child("efl"))) SendInfoWrite::AddExcludeFilter(id, src, f);
      for (pugi::xml_node c : i.child("bcl").children()) {
        if (c.type() != pugi::node_element) continue;
        SendInfoWrite::AddContinus(
            id, src,
            {MyXmlUtil::GetChildValue(c, "fp"), MyXmlUtil::GetChildInt64Value(c, "fs"),
             MyXmlUtil::GetChildInt64Value(c, "pt"), DateOrZero(c, "ft")});
      }
      for (pugi::xml_node c : i.child("scll").children()) {
        if (c.type() != pugi::node_element) continue;
        SendInfoWrite::AddCompletedLogs(id, src,
                                        {{MyXmlUtil::GetChildValue(c, "fp"), DateOrZero(c, "st")}});
      }
      SendInfoWrite::AddIncompletedLogs(id, src, ReadValues(i.child("sicll"), "fp"));
    }
  }
  // 2. The speed limit.
  pugi::xml_node bs = s.child("bs");
  SendInfoWrite::SetSpeedLimit(MyXmlUtil::GetChildBoolValue(bs, "il"),
                               MyXmlUtil::GetChildIntValue(bs, "lv"),
                               MyXmlUtil::GetChildIntValue(bs, "lt"));
  // 3. Histories, oldest first through the add rule; only its removals are written.
  std::vector<std::vector<std::string>> files, dests;
  for (pugi::xml_node e : s.child("sfhl").children())
    if (e.type() == pugi::node_element) files.push_back(ReadValues(e.child("spl"), "sp"));
  for (pugi::xml_node e : s.child("sdhl").children())
    if (e.type() == pugi::node_element) dests.push_back(ReadValues(e.child("sdl"), "sd"));
  for (const auto& f : files) SendHistoryApi::AddFileHistory(f, false);
  for (const auto& d : dests) SendHistoryApi::AddDesHistory(d, false);
  // 4. The counter.
  gSendCounter = MyXmlUtil::GetChildIntValue(s, "sc");
}

void RegisterSendLifecycle() {
  TAppLifecycle::OnCreate(TCreateStep::Sending, [] {
    CreateSendInfo();
    RegisterSendRootHandlers();
  });
  XmlReadRegistry::AddSection("FileSend Xml Read", ReadSendXml);
  TAppLifecycle::OnFree(TFreeStep::Sending, [] { FreeSendInfo(); });
}
