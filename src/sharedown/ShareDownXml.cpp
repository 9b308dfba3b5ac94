/*
 * Keeps the download model and the state document's download section in step in both directions.
 * For writing, AttachShareDownSection registers WriteShareDownSection with StateSections, and that
 * writer updates the existing XML in place. Histories are matched by position, and items by share
 * path plus owner. The section is only created once there is something to store. ReadShareDownXml
 * runs once at start under the XML lock and walks the same tags in a fixed order. It feeds each
 * value through the model's own add functions, so the model's rules apply to stored data too. The
 * tag names used here must match those the writer uses.
 */
#include "sharedown/ShareDownXml.h"

#include "sharedown/ShareDownControl.h"
#include "store/StateSection.h"
#include "store/XmlDoc.h"

namespace {
// An absent child reads as date zero, and only a present one is parsed.
TDateTime DateOrZero(pugi::xml_node parent, const char* tag) {
  return parent.child(tag) ? MyXmlUtil::GetChildDateTimeValue(parent, tag) : TDateTime(0);
}

// The key fields "sp" and "op" are not written here; the keyed sync is given their names and the
// key values.
void WriteItem(TEntryWriter& w, const TShareDownInfo& item) {
  w.Bool("if", item.IsFile);
  w.Bool("ic", item.IsCompleted);
  w.Int("fc", item.FileCount);
  w.Int("fs", item.FileSize);
  w.Int("cs", item.CompletedSize);
  w.Text("spt", item.SavePath);
  // Without "rdt" an item reads as a network one.
  if (w.IsNew() || item.IsLocal() || w.Node().child("rdt"))
    w.Text("rdt", item.IsLocal() ? "l" : "n");
  pugi::xml_node node = w.Node();
  StateLists::WriteResumeRecords(node, "sdcl", item.ShareDownContinusList);
  // Completed-log entries carry their time under "sdt", which the reader reads back with
  // DateOrZero.
  StateLists::WriteCompletedLog(node, "sdcll", "sdt", item.ShareDownCompletedLogList,
                                &TShareDownCompletedLogInfo::DownTime);
  StateLists::WriteIncompletedLog(node, "sdicll", item.ShareDownIncompletedLogList);
}

// Runs as the section's writer. While the section does not exist yet, a model with empty lists, a
// zero counter and default speed creates nothing. Once the section exists, it is synced on every
// call, so emptied lists get emptied in the XML too.
void WriteShareDownSection(pugi::xml_node root) {
  TShareDownInfoAccess a;
  const TMyShareDownInfo& m = a.Info();
  const TRestoreSpeedInfo& speed = m.RestoreSpeedInfo;
  // Any field away from false/0/0 counts as set; for example, a limit switched off with LimitValue
  // 100 is still stored.
  bool speedSet = speed.IsLimit || speed.LimitValue != 0 || speed.LimitType != 0;
  pugi::xml_node s = root.child(kShareDownSection);
  if (!s) {
    if (m.ShareDownList.empty() && !speedSet && m.ShareExplorerHistoryList.empty() &&
        m.ShareSavePathList.empty() && m.ShareDownCounter == 0)
      return;
    s = root.append_child(kShareDownSection);
  }
  // Histories are stored oldest first.
  const auto& saves = m.ShareSavePathList;
  // Entry i takes saves[size-1-i]. With three paths, entry 0 gets saves[2] and entry 2 gets
  // saves[0], which reverses the model's order.
  StateLists::SyncByPosition(
      StateLists::ListFor(s, "sspl", !saves.empty()), saves.size(),
      [&](size_t i, TEntryWriter& e) { e.Text("spt", saves[saves.size() - 1 - i]); });
  // One key pair per item, in model order; the writer callback gets the index of the item whose
  // entry is being written.
  std::vector<std::vector<std::string>> keys;
  for (const auto& i : m.ShareDownList) keys.push_back({i->SharePath, i->OwnerPcID});
  StateLists::SyncKeyed(StateLists::ListFor(s, "sdl", !keys.empty()), {"sp", "op"}, keys,
                        [&](size_t i, TEntryWriter& w) { WriteItem(w, *m.ShareDownList[i]); });
  // The counter is written on every pass, even when it is zero.
  TEntryWriter(s, false).Int("sdc", m.ShareDownCounter);
  // Once "rs" exists it is kept and overwritten, even back to defaults; a freshly appended node is
  // passed as new.
  if (pugi::xml_node rs = s.child("rs"); rs || speedSet) {
    TEntryWriter w(rs ? rs : s.append_child("rs"), !rs);
    w.Bool("il", speed.IsLimit);
    w.Int("lt", speed.LimitType);
    w.Int("lv", speed.LimitValue);
  }
  const auto& seen = m.ShareExplorerHistoryList;
  StateLists::SyncByPosition(StateLists::ListFor(s, "sehl", !seen.empty()), seen.size(),
                             [&](size_t i, TEntryWriter& e) {
                               const auto& h = seen[seen.size() - 1 - i];
                               e.Text("oid", h.OwnerID);
                               e.Text("fp", h.FilePath);
                             });
}
}  // namespace

void AttachShareDownSection() {
  StateSections::Attach(kShareDownSection, WriteShareDownSection);
}
void DetachShareDownSection() {
  StateSections::Detach(kShareDownSection);
}

int32_t ShareDownCounter() {
  TShareDownInfoAccess a;
  return a.Info().ShareDownCounter;
}

// Reads in this order: save paths, items, speed, explorer history, counter. A missing section
// yields null nodes, so every loop runs zero times.
void ReadShareDownXml() {
  // The section's writer waits: a write from a half-read model would drop the rest.
  TXmlLockGuard lock;
  pugi::xml_node s = MyXmlUtil::Root().child(kShareDownSection);
  // 1. The save-path history, oldest first through the add rule.
  for (pugi::xml_node e : s.child("sspl").children())
    if (e.type() == pugi::node_element)
      ShareSavePathHistory::AddItem(MyXmlUtil::GetChildValue(e, "spt"));
  // 2. The items with their records and logs.
  for (pugi::xml_node i : s.child("sdl").children()) {
    // Skips comments and text between entries.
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
    // Anything but "l", including a missing tag, makes a network item.
    bool isLocal = MyXmlUtil::GetChildValue(i, "rdt") == "l";
    // If the model refuses the item, its view row, records and logs are all skipped.
    if (!ShareDownInfoWrite::AddItem(p, isLocal)) continue;
    ShareDownView::AddRow(p.SharePath, p.OwnerPcID);
    const std::string &sp = p.SharePath, &op = p.OwnerPcID;
    for (pugi::xml_node c : i.child("sdcl").children()) {
      if (c.type() != pugi::node_element) continue;
      // Each resume record is rebuilt from path, size, "pt" and an optional time.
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
  // The speed limit is read from "rs" even when that node is absent.
  ShareDownInfoWrite::SetSpeedLimit(MyXmlUtil::GetChildBoolValue(rs, "il"),
                                    MyXmlUtil::GetChildIntValue(rs, "lt"),
                                    MyXmlUtil::GetChildIntValue(rs, "lv"));
  // 4. The explorer history.
  for (pugi::xml_node e : s.child("sehl").children())
    if (e.type() == pugi::node_element)
      ShareExplorerHistoryApi::AddItem(MyXmlUtil::GetChildValue(e, "oid"),
                                       MyXmlUtil::GetChildValue(e, "fp"));
  // 5. The counter.
  ShareDownInfoWrite::SetCounter(MyXmlUtil::GetChildIntValue(s, "sdc"));
}
