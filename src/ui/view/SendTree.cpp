/*
 * Builds the sending page's tree from the send model: destination roots (local folders and network
 * destinations named by computer and path), the items sent to each, and under an item one child
 * row per file error. ReadSendTree reads local then network destinations, turns each destination's
 * items into rows through ReadItemNode, and reorders the roots with OrderSendRoots. The row
 * functions that follow (cells, icons, hints, tool bar, filter, drop target) work from the
 * resulting TFileSendData records and tell rows apart by NodeType: "LocalRoot", "NetworkRoot",
 * "LocalItem", "NetworkItem" or "ErrorItem". HistoryCaption stands apart; it shapes the send
 * dialog's history captions with the UTF-8 counting helpers.
 */
#include "ui/view/SendTree.h"
#include "core/FaceText.h"

#include <algorithm>

#include "core/AppData.h"
#include "core/SizeUtil.h"
#include "net/NetPcInfo.h"
#include "send/SendControl.h"
#include "send/SendRoots.h"
#include "send/SendStatus.h"

namespace {
// Characters, not bytes: captions hold Chinese names.
size_t Utf8Length(const std::string& s) {
  // Counts every byte that is not a continuation byte (10xxxxxx), so "文a" is 4 bytes but 2
  // characters.
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}
// Stops at the lead byte of character number chars+1, so a multi-byte character is never cut. A
// string with no more than chars characters comes back whole.
std::string Utf8Prefix(const std::string& s, size_t chars) {
  size_t n = 0, i = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (n == chars) break;
      ++n;
    }
  }
  return s.substr(0, i);
}

// One item row: flags and sizes come from the stored item info, while live status, speed, scan
// count and existence come from the send view of this destination and source path.
TSendNode ReadItemNode(const std::string& rootId, const TSendItemInfo& item, TDateTime now) {
  TSendNode node;
  TFileSendData& d = node.Data;
  TSendItemView view = SendView::Item(rootId, item.SourcePath);
  d.ItemID = d.MainName = item.SourcePath;
  d.IsFile = item.IsFile;
  d.IsCompleted = item.IsCompleted;
  d.IsSending = item.IsSending;
  d.IsZip = item.IsZip;
  d.ZipPath = item.ZipPath;
  d.FileCount = item.FileCount;
  d.ItemSize = item.ItemSize;
  d.CompletedSize = item.CompletedSize;
  d.Percentage = MyPercentage::getPercent(item.ItemSize, item.CompletedSize);
  d.ScheduleType = item.ScheduleType;
  d.ScheduleValue1 = item.ScheduleValue1;
  d.ScheduleValue2 = item.ScheduleValue2;
  d.LastSendTime = item.LastSendTime;
  d.IncludeFilterStr = FileFilterUtil::getFilterStr(item.IncludeFilterList);
  d.ExcludeFilterStr = FileFilterUtil::getFilterStr(item.ExcludeFilterList);
  d.NodeStatus = view.Status;
  d.Speed = view.Speed;
  // The view's 64-bit scan count is clamped to INT32_MAX before narrowing, so a huge count cannot
  // wrap negative.
  d.AnalyizeCount = static_cast<int32_t>(std::min<int64_t>(view.ScannedCount, INT32_MAX));
  d.IsExist = view.IsExist;
  // The item's dynamic type decides its kind. Network items carry the receiver's cancel and busy
  // flags, local items a save path. An item of neither derived type is still shown as a local item
  // without a save path.
  if (auto* n = dynamic_cast<const TNetworkSendItemInfo*>(&item)) {
    d.NodeType = "NetworkItem";
    d.IsReceiveCancel = n->IsReceiveCancel;
    d.IsDesBusy = n->IsDesBusy;
  } else {
    d.NodeType = "LocalItem";
    if (auto* l = dynamic_cast<const TLocalSendItemInfo*>(&item)) d.SavePath = l->SavePath;
  }
  // The next-send cell shows while the item rests between its runs.
  if (item.IsCompleted && !item.IsSending)
    d.NextSendTimeStr = NextSendText(item.ScheduleType, item.ScheduleValue1, item.ScheduleValue2,
                                     item.LastSendTime, now);
  // Each file error becomes a childless row of type ErrorItem. Its Kind is kept in NodeStatus so
  // the status cell can pass it to ErrorKindText.
  for (const auto& e : view.Errors) {
    TSendNode error;
    error.Data.ItemID = error.Data.MainName = e.FilePath;
    error.Data.IsFile = true;
    error.Data.ItemSize = e.FileSize;
    error.Data.CompletedSize = e.CompletedSize;
    error.Data.Percentage = MyPercentage::getPercent(e.FileSize, e.CompletedSize);
    error.Data.NodeType = "ErrorItem";
    error.Data.NodeStatus = e.Kind;
    node.Children.push_back(std::move(error));
  }
  return node;
}

// A local root is named by its path and always counts as online and connected, with free space
// read from the disk. A network root is named by its computer, with the destination path in
// DesName, and its online state and space come from the root status.
TSendNode ReadRootNode(const std::string& id, bool local, TDateTime now) {
  TSendNode node;
  TFileSendData& d = node.Data;
  d.ItemID = id;
  TSendRootView view = SendView::Root(id);
  d.IsExist = view.IsExist;
  d.IsWrite = view.IsWrite;
  d.IsLackSpace = view.IsLackSpace;
  if (local) {
    d.NodeType = "LocalRoot";
    d.MainName = id;
    d.IsOnline = d.IsConnected = true;
    d.AvailableSpace = MyHardDisk::getHardDiskFreeSize(id);
    d.MainIcon = rpThisPc;
  } else {
    d.NodeType = "NetworkRoot";
    auto split = SplitNetworkRootId(id);
    TSendRootStatus status = SendRootStatus::Read(id);
    d.MainName = MyNetPcInfoReadUtil::ReadName(split.PcID);
    d.DesName = "( " + split.RootPath + " )";
    d.IsOnline = status.IsOnline;
    // A network root counts as connected if the view says so or if the status reports a measured
    // space (0 or more).
    d.IsConnected = view.IsConnected || status.AvailableSpace >= 0;
    d.AvailableSpace = status.AvailableSpace;
    d.MainIcon = !status.IsOnline                               ? rpPcOffline
                 : MyNetPcInfoReadUtil::ReadIsLanPc(split.PcID) ? rpPcLan
                                                                : rpPcInternet;
  }
  // Sources whose item info cannot be read are left out rather than shown as empty rows.
  for (const auto& source : SendRootItemInfoReadUtil::ReadBackupList(id))
    if (auto item = SendItemInfoReadUtil::ReadItem(id, source))
      node.Children.push_back(ReadItemNode(id, *item, now));
  return node;
}

std::string PcOf(const TFileSendData& root) {
  return SplitNetworkRootId(root.ItemID).PcID;
}

std::string Percent(const TFileSendData& d) {
  return MyPercentage::getPercentageStr(d.Percentage);
}
}  // namespace

// Groups are: online network 0, local 1, offline network 2. Inside a group, network roots follow
// the order in which their computer first appears in the unsorted list, and offline roots are
// grouped the same way. Example: [B online, Local, A offline, A online, B online] gives pcOrder
// [B, A] and the order B, B, A online, Local, A offline.
void OrderSendRoots(std::vector<TSendNode>& roots) {
  auto group = [](const TSendNode& n) {
    if (n.Data.NodeType == "LocalRoot") return 1;
    return n.Data.IsOnline ? 0 : 2;
  };
  // Online network destinations gather at the top, grouped by computer in the
  // order each computer first appears; offline ones gather at the bottom.
  std::vector<std::string> pcOrder;
  for (const auto& n : roots)
    if (n.Data.NodeType == "NetworkRoot" &&
        std::find(pcOrder.begin(), pcOrder.end(), PcOf(n.Data)) == pcOrder.end())
      pcOrder.push_back(PcOf(n.Data));
  auto pcRank = [&](const TSendNode& n) {
    if (n.Data.NodeType != "NetworkRoot") return size_t{0};
    return static_cast<size_t>(std::find(pcOrder.begin(), pcOrder.end(), PcOf(n.Data)) -
                               pcOrder.begin());
  };
  // stable_sort keeps the read order among roots of the same group and computer. pcOrder is built
  // before sorting, so ranks reflect the original order.
  std::stable_sort(roots.begin(), roots.end(), [&](const TSendNode& a, const TSendNode& b) {
    int ga = group(a), gb = group(b);
    if (ga != gb) return ga < gb;
    return pcRank(a) < pcRank(b);
  });
}

std::vector<TSendNode> ReadSendTree(TDateTime now) {
  std::vector<TSendNode> roots;
  for (const auto& id : SendRootItemInfoReadUtil::ReadLocaDesList())
    roots.push_back(ReadRootNode(id, true, now));
  for (const auto& id : SendRootItemInfoReadUtil::ReadNetworkDesList())
    roots.push_back(ReadRootNode(id, false, now));
  OrderSendRoots(roots);
  return roots;
}

// Roots fill only column 0, the collapsed child count in column 2, and status in column 6. Error
// rows fill name, size, percentage and error kind. Items always fill name and status, and their
// other columns wait for a file count.
std::string SendCellText(const TSendNode& node, int column, bool collapsed) {
  const TFileSendData& d = node.Data;
  if (d.NodeType == "LocalRoot" || d.NodeType == "NetworkRoot") {
    if (column == 0) return d.MainName;
    if (column == 2 && collapsed && !node.Children.empty())
      return Face::tr("%n 项", "", static_cast<int64_t>(node.Children.size()));
    if (column == 6) {
      TSendRootStatusInput in;
      in.IsExist = d.IsExist;
      in.IsWrite = d.IsWrite;
      in.IsLackSpace = d.IsLackSpace;
      in.IsOnline = d.IsOnline;
      in.IsConnected = d.IsConnected;
      in.AvailableSpace = d.AvailableSpace;
      return SendRootStatusText(in);
    }
    return "";
  }
  if (d.NodeType == "ErrorItem") {
    switch (column) {
      case 0:
        return d.MainName;
      case 2:
        return MySize::getFileSizeStr(d.ItemSize);
      case 5:
        return Percent(d);
      case 6:
        return ErrorKindText(d.NodeStatus);
      default:
        return "";
    }
  }
  if (column == 0) return d.MainName;
  if (column == 6) {
    TSendItemStatusInput in;
    in.IsCompleted = d.IsCompleted;
    in.IsReceiveCancel = d.IsReceiveCancel;
    in.IsDesBusy = d.IsDesBusy;
    in.IsExist = d.IsExist;
    in.Status = d.NodeStatus;
    in.ScannedCount = d.AnalyizeCount;
    in.Speed = d.Speed;
    in.ItemSize = d.ItemSize;
    in.CompletedSize = d.CompletedSize;
    return SendItemStatusText(in);
  }
  if (d.FileCount == -1) return "";  // not counted yet
  switch (column) {
    case 1:
      return MyCount::getCountStr(d.FileCount);
    case 2:
      return MySize::getFileSizeStr(d.ItemSize);
    case 3:
      return ShortTimeText(d.LastSendTime);
    case 4:
      return d.NextSendTimeStr;
    case 5:
      // A percentage that has reached 100 is hidden until the item is marked completed.
      return d.Percentage < 100 || d.IsCompleted ? Percent(d) : "";
    default:
      return "";
  }
}

std::string SendStatusIcon(const TFileSendData& d) {
  if (d.NodeType == "LocalRoot" || d.NodeType == "NetworkRoot") {
    // A root with no problems shows the space picture only when its space is known (0 or more);
    // otherwise the cell has no picture.
    if (d.IsExist && d.IsWrite && d.IsOnline && d.IsConnected && !d.IsLackSpace)
      return d.AvailableSpace < 0 ? "" : "st-space";
    return "st-error";
  }
  if (d.NodeType == "ErrorItem") return "st-error";
  // The checks run in order: a completed item wins over a receiver cancel, a busy receiver or a
  // missing source.
  if (d.IsCompleted) return "st-completed";
  if (d.IsReceiveCancel) return "st-error";
  if (d.IsDesBusy) return "st-waiting";
  if (!d.IsExist) return "st-error";
  if (d.NodeStatus == "Waiting") return "st-waiting";
  if (d.NodeStatus == "Analyzing") return "st-analyze";
  if (d.NodeStatus == "Sending") return "st-uploading";
  return "st-incompleted";
}

std::string SendMainIcon(const TFileSendData& d) {
  if (d.NodeType == "LocalRoot" || d.NodeType == "NetworkRoot") return "";
  return IconNames::ForPath(d.MainName, d.IsFile);
}

// A negative file count is shown as 0. A blank line separates the file rows from the schedule
// rows. When both filters are present, a blank line also separates the include block from the
// exclude block.
std::string SendHintText(const TFileSendData& item, const TFileSendData& root) {
  std::string hint = HintRow(Face::tr("我的文件"), item.MainName) + "<br />";
  hint += HintRow(Face::tr("传给"), root.MainName + root.DesName) + "<br />";
  hint +=
      HintRow(Face::tr("文件份数"), MyCount::getCountStr(std::max(item.FileCount, 0))) + "<br />";
  if (!item.SavePath.empty()) hint += HintRow(Face::tr("Save Path"), item.SavePath) + "<br />";
  hint += "<br />";
  for (const auto& row :
       ScheduleHintRows(item.ScheduleType, item.ScheduleValue1, item.ScheduleValue2))
    hint += HintRow(row.Label, row.Value) + "<br />";
  if (!item.IncludeFilterStr.empty())
    hint += "<br />" + HintRow(Face::tr("Include Filter"), "") + item.IncludeFilterStr;
  if (!item.ExcludeFilterStr.empty()) {
    hint += "<br />";
    if (!item.IncludeFilterStr.empty()) hint += "<br />";
    hint += HintRow(Face::tr("Exclude Filter"), "") + item.ExcludeFilterStr;
  }
  return hint;
}

int ValidSendPcFilter(int stored) {
  // Any stored value outside 0 to 2 falls back to the online filter, and SendRootVisible applies
  // the same rule.
  return stored >= pfOnline && stored <= pfAll ? stored : pfOnline;
}

bool SendRootVisible(const TFileSendData& root, int filter,
                     const std::vector<std::string>& groupIds) {
  switch (ValidSendPcFilter(filter)) {
    case pfOnline:
      return root.IsOnline;
    case pfGroup:
      return std::find(groupIds.begin(), groupIds.end(), root.ItemID) != groupIds.end();
    default:
      return true;
  }
}

// Only the first selected entry decides. It counts as an item when it has a parent, and only a
// non-error item that is not sending enables Resend and Schedule. The Send File caption becomes
// "send to here" when that first entry is a network root.
TSendToolbar SendToolbarState(const std::vector<TSendSelected>& selected,
                              const TSendPageFlags& flags) {
  TSendToolbar t;
  const TFileSendData* first = selected.empty() ? nullptr : selected.front().Node;
  bool firstIsItem = first && selected.front().Parent != nullptr;
  bool resend = firstIsItem && first->NodeType != "ErrorItem" && !first->IsSending;
  t.Resend = t.Schedule = ShownWhen(resend);
  t.SendFile = {flags.SendFileEnabled, true};
  t.View = {flags.SendFileEnabled, true};
  t.Network = {flags.NetworkMenuEnabled, true};
  t.Stop = ShownWhen(flags.WorkerRunning);
  t.Start = ShownWhen(!flags.WorkerRunning && flags.SendingPaused);
  t.Remove = ShownWhen(first && first->NodeType != "ErrorItem");
  t.Clear = ShownWhen(flags.HasFinished);
  t.Speed = ShownWhen(true);
  t.OpenFolder = ShownWhen(first && first->NodeType != "NetworkRoot");
  t.Log = ShownWhen(first && first->NodeType == "NetworkItem");
  t.SendFileCaption = first && first->NodeType == "NetworkRoot" ? FACE_NOOP("Face", "传文件到这里")
                                                                : FACE_NOOP("Face", "传送文件 ...");
  return t;
}

// Each part is checked against the limit before it is appended, so the caption can pass 40
// characters by one part. The count in " + ...( N )" is the whole entry's size, not what was left
// out. Example with destinations ["我的文档备份夹子", "D:/x"]: "我的文档备... + D:/x". A file path ending in
// '/' is kept whole.
std::string HistoryCaption(const std::vector<std::string>& entry, bool destinations) {
  if (entry.size() == 1) return entry.front();
  std::string caption;
  for (const auto& e : entry) {
    if (!caption.empty() && Utf8Length(caption) >= 40)
      return caption + " + ...( " + std::to_string(entry.size()) + " )";
    std::string part;
    if (destinations) {
      part = Utf8Length(e) > 5 ? Utf8Prefix(e, 5) + "..." : e;
    } else {
      size_t slash = e.find_last_of('/');
      part = slash == std::string::npos || slash + 1 == e.size() ? e : e.substr(slash + 1);
    }
    caption += (caption.empty() ? "" : " + ") + part;
  }
  return caption;
}

// A drop on any non-error row goes to that row's root, as given by the caller. A drop on an error
// row or on empty space falls back to the first online root in display order.
std::string SendDropDestination(const std::vector<TSendNode>& roots, const std::string& rootAtPoint,
                                const TFileSendData* nodeAtPoint) {
  if (nodeAtPoint && nodeAtPoint->NodeType != "ErrorItem" && !rootAtPoint.empty())
    return rootAtPoint;
  for (const auto& r : roots)
    if (r.Data.IsOnline) return r.Data.ItemID;
  return "";
}
