/*
 * Mirrors the send model (destination roots with their items, the speed limit, two histories and
 * the counter) into a state-document section, and rebuilds the model from that section at
 * start-up. WriteSendSection is the section's writer: it syncs roots keyed by root ID and items
 * keyed by source path, then writes the counter, the speed limit and both histories. ReadSendXml
 * walks the same tags under the XML lock and feeds every value through SendInfoWrite, adding each
 * root before its items and each item before its filters and logs. RegisterSendLifecycle hooks
 * model creation, the read and freeing into the app lifecycle.
 */
#include "send/SendXml.h"

#include "core/App.h"
#include "send/SendRoots.h"
#include "store/StateSection.h"
#include "store/XmlDoc.h"
#include "store/XmlRead.h"

namespace {
// Entries are matched by position, so entry i holds filter i's type and string; an empty filter
// list passes false to ListFor for the list element.
void WriteFilters(pugi::xml_node item, const char* tag, const TFileFilterList& list) {
  StateLists::SyncByPosition(StateLists::ListFor(item, tag, !list.empty()), list.size(),
                             [&](size_t i, TEntryWriter& w) {
                               w.Text("ft", list[i].FilterType);
                               w.Text("fv", list[i].FilterStr);
                             });
}

// isLocal must match the item's real type, because the casts below pick the derived fields from
// it.
void WriteItem(TEntryWriter& w, const TSendItemInfo& item, bool isLocal) {
  w.Bool("if", item.IsFile);
  w.Bool("ic", item.IsCompleted);
  w.Bool("iz", item.IsZip);
  w.Text("zp", item.ZipPath);
  w.Int("fc", item.FileCount);
  w.Int("is", item.ItemSize);
  w.Int("cs", item.CompletedSize);
  // A local item keeps no schedule: what a new one stores is never read.
  // Without "st" a network item has no schedule at all.
  bool schedule = !isLocal && (w.Node().child("st") || item.ScheduleType != 0 ||
                               item.ScheduleValue1 != 0 || item.ScheduleValue2 != 0);
  // A new entry always gets the three schedule fields. An existing network entry gets them once it
  // has "st" or any non-zero value. For example, an existing network item with 0, 0, 0 and no "st"
  // writes nothing, so the reader leaves its schedule unset.
  if (w.IsNew() || schedule) {
    w.Int("st", item.ScheduleType);
    w.Int("sv1", item.ScheduleValue1);
    w.Int("sv2", item.ScheduleValue2);
  }
  // Only network items are read back with "lst"; an existing local entry is not rewritten.
  if (w.IsNew() || !isLocal) w.Date("lst", item.LastSendTime);
  if (isLocal) {
    w.Text("spt", static_cast<const TLocalSendItemInfo&>(item).SavePath);
  } else {
    const auto& n = static_cast<const TNetworkSendItemInfo&>(item);
    w.Bool("iatr", n.IsAddToReceive);
    w.Bool("irtr", n.IsRemoveToReceive);
    w.Bool("irc", n.IsReceiveCancel);
  }
  pugi::xml_node node = w.Node();
  WriteFilters(node, "ifl", item.IncludeFilterList);
  WriteFilters(node, "efl", item.ExcludeFilterList);
  StateLists::WriteResumeRecords(node, "bcl", item.SendContinusList);
  // Here "st" is each log entry's send time inside "scll", not the schedule tag; the reader reads
  // it back with DateOrZero.
  StateLists::WriteCompletedLog(node, "scll", "st", item.SendCompletedLogList,
                                &TSendCompletedLogInfo::SendTime);
  StateLists::WriteIncompletedLog(node, "sicll", item.SendIncompletedLogList);
}

// A history: entries oldest first, each a list of values.
template <class Entry>
void WriteHistory(pugi::xml_node section, const char* listTag, const char* innerTag,
                  const char* valueTag, const std::vector<Entry>& newestFirst,
                  std::vector<std::string> Entry::*values) {
  // The model keeps entries newest first, and document entry i takes element size-1-i. For
  // example, [C, B, A] is written as A, B, C, so replaying them oldest first through the add rule
  // restores C at the front.
  StateLists::SyncByPosition(
      StateLists::ListFor(section, listTag, !newestFirst.empty()), newestFirst.size(),
      [&](size_t i, TEntryWriter& e) {
        const std::vector<std::string>& v = newestFirst[newestFirst.size() - 1 - i].*values;
        // The inner list is always requested, even when an entry has no values.
        StateLists::SyncByPosition(StateLists::ListFor(e.Node(), innerTag, true), v.size(),
                                   [&](size_t j, TEntryWriter& x) { x.Text(valueTag, v[j]); });
      });
}

void WriteSendSection(pugi::xml_node root) {
  TSendInfoAccess a;
  const TMySendInfo& m = a.Info();
  const TSendSpeedInfo& speed = m.SendSpeedInfo;
  bool speedSet = speed.IsLimit || speed.LimitValue != 0 || speed.LimitType != 0;
  pugi::xml_node s = root.child(kSendSection);
  // With no section yet and nothing stored in the model (no roots, no speed setting, no history,
  // counter 0), the document gets no section at all.
  if (!s) {
    if (m.DesItemList.empty() && !speedSet && m.SendFileHistoryList.empty() &&
        m.SendDesHistoryList.empty() && m.SendCounter == 0)
      return;
    s = root.append_child(kSendSection);
  }
  std::vector<std::string> rootIds;
  for (const auto& r : m.DesItemList) rootIds.push_back(r->SendRootItemID);
  // Roots are keyed by "srii" and their items by "sp", so an entry follows its key rather than its
  // position in the list.
  StateLists::SyncKeyed(
      StateLists::ListFor(s, "sril", !rootIds.empty()), "srii", rootIds,
      [&](size_t i, TEntryWriter& w) {
        const TSendRootItemInfo& r = *m.DesItemList[i];
        w.Text("srit", r.IsLocal() ? "Local" : "Network");
        std::vector<std::string> sources;
        for (const auto& item : r.SendItemList) sources.push_back(item->SourcePath);
        StateLists::SyncKeyed(
            StateLists::ListFor(w.Node(), "sil", !sources.empty()), "sp", sources,
            [&](size_t j, TEntryWriter& e) { WriteItem(e, *r.SendItemList[j], r.IsLocal()); });
      });
  // Passing false makes the writer treat the section as an existing node.
  TEntryWriter section(s, false);
  section.Int("sc", m.SendCounter);
  // "bs" is written when it already exists or any speed value differs from its default; the new
  // flag is true only when the node was just appended.
  if (pugi::xml_node bs = s.child("bs"); bs || speedSet) {
    TEntryWriter w(bs ? bs : s.append_child("bs"), !bs);
    w.Bool("il", speed.IsLimit);
    w.Int("lt", speed.LimitType);
    w.Int("lv", speed.LimitValue);
  }
  WriteHistory(s, "sfhl", "spl", "sp", m.SendFileHistoryList, &TSendFileHistoryInfo::SendPathList);
  WriteHistory(s, "sdhl", "sdl", "sd", m.SendDesHistoryList, &TSendDesHistoryInfo::SendDesList);
}
}  // namespace

void AttachSendSection() {
  StateSections::Attach(kSendSection, WriteSendSection);
}
void DetachSendSection() {
  StateSections::Detach(kSendSection);
}

namespace SendHistoryApi {
namespace {
// Equal entry out first, then trim, then add. With 10 entries, kMaxHistory 10 and no match,
// readIndex gives -1, count gives 10, and the entry at index 9 is removed before adding. With a
// match at index 4, that entry is removed, the count drops to 9, and nothing is trimmed.
template <class ReadIndex, class Remove, class Count, class Add>
void AddWithRule(const std::vector<std::string>& values, ReadIndex readIndex, Remove remove,
                 Count count, Add add) {
  int same = readIndex(values);
  if (same >= 0) remove(same);
  int n = count();
  if (n >= static_cast<int>(TMySendInfo::kMaxHistory)) remove(n - 1);
  add(values);
}
}  // namespace

void AddFileHistory(const std::vector<std::string>& paths) {
  AddWithRule(paths, SendFileHistoryInfoReadUtil::ReadIndex, SendInfoWrite::RemoveFileHistory,
              SendFileHistoryInfoReadUtil::ReadCount, SendInfoWrite::AddFileHistory);
}
void AddDesHistory(const std::vector<std::string>& ids) {
  AddWithRule(ids, SendDesHistoryInfoReadUtil::ReadIndex, SendInfoWrite::RemoveDesHistory,
              SendDesHistoryInfoReadUtil::ReadCount, SendInfoWrite::AddDesHistory);
}
}  // namespace SendHistoryApi

int32_t SendCounter() {
  TSendInfoAccess a;
  return a.Info().SendCounter;
}

namespace {
// Only element children count. A missing list node yields an empty result, since a null pugixml
// node has no children.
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
// An absent tag gives TDateTime(0) instead of whatever the date parser makes of a missing child.
TDateTime DateOrZero(pugi::xml_node parent, const char* tag) {
  return parent.child(tag) ? MyXmlUtil::GetChildDateTimeValue(parent, tag) : TDateTime(0);
}
}  // namespace

void ReadSendXml() {
  // The section's writer waits: a write from a half-read model would drop the rest.
  TXmlLockGuard lock;
  pugi::xml_node s = MyXmlUtil::Root().child(kSendSection);
  // 1. Roots with their items.
  for (pugi::xml_node r : s.child("sril").children()) {
    if (r.type() != pugi::node_element) continue;
    std::string id = MyXmlUtil::GetChildValue(r, "srii");
    // Any "srit" other than "Local" is read as a network root.
    bool isLocal = MyXmlUtil::GetChildValue(r, "srit") == "Local";
    // The root must exist before AddLocalItem or AddNetworkItem can attach items to its id.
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
      // Filters, resume records and logs are attached by root id plus source path, so the item
      // must already be added above.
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
  for (const auto& f : files) SendHistoryApi::AddFileHistory(f);
  for (const auto& d : dests) SendHistoryApi::AddDesHistory(d);
  // 4. The counter.
  SendInfoWrite::SetSendCounter(MyXmlUtil::GetChildIntValue(s, "sc"));
}

// The model is created and freed at the Sending lifecycle steps, and ReadSendXml runs as a named
// section reader.
void RegisterSendLifecycle() {
  TAppLifecycle::OnCreate(TCreateStep::Sending, [] {
    CreateSendInfo();
    RegisterSendRootHandlers();
  });
  XmlReadRegistry::AddSection("FileSend Xml Read", ReadSendXml);
  TAppLifecycle::OnFree(TFreeStep::Sending, [] { FreeSendInfo(); });
}
