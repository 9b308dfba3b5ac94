/*
 * Builds the main window's receive tree as plain node records and works out what each row shows
 * from those records. ReadReceiveTree copies every receive folder, and the items received into it,
 * from the receive model and views into TReceiveNode values. TReceiveNewMarks::Apply then flags
 * the items that appeared since the previous reading. The cell, hint and tool bar functions read
 * only the records, while the main icon also checks the disk. A root is a record with IsRoot set,
 * and it holds its folder path in both ItemID and SavePath.
 */
#include "ui/view/ReceiveTree.h"
#include "core/FaceText.h"

#include <filesystem>

#include "core/AppData.h"
#include "core/SizeUtil.h"
#include "net/NetPcInfo.h"
#include "receive/ReceiveHandler.h"
#include "receive/ReceiveInfo.h"
#include "receive/ReceiveStatus.h"

// Each path in the receive folder list becomes one root. Its children are listed owner by owner,
// in the order the owner list and each owner's path list give them, directly under the root with
// no node for the owner.
std::vector<TReceiveNode> ReadReceiveTree() {
  std::vector<TReceiveNode> roots;
  for (const auto& path : ReceiveRootInfoReadUtil::ReadPathList()) {
    TReceiveNode root;
    TReceiveItemData& r = root.Data;
    TReceiveRootView rv = ReceiveView::Root(path);
    r.IsRoot = true;
    r.ItemID = r.SavePath = path;
    r.MainName = "( " + path + " )";
    // A folder counts as existing only if the view says so and the path is a directory right now,
    // so a path that has turned into a plain file reads as missing.
    r.IsExist = rv.IsExist && std::filesystem::is_directory(path);
    r.IsWrite = rv.IsWrite;
    r.AvailableSpace = rv.AvailableSpace;  // measured off the window's thread
    r.MainIcon = rpReceiveFolder;
    for (const auto& owner : ReceiveRootInfoReadUtil::ReadOwnerList(path)) {
      // The owner's name is read once and shared by all of that owner's items under this folder.
      std::string ownerName = MyNetPcInfoReadUtil::ReadName(owner);
      for (const auto& i : ReceiveRootInfoReadUtil::ReadOwnerPathList(path, owner)) {
        TReceiveNode node;
        TReceiveItemData& d = node.Data;
        TReceiveItemView v = ReceiveView::Item(path, i.SourcePath, i.OwnerID);
        d.ItemID = d.MainName = i.SourcePath;
        d.OwnerID = i.OwnerID;
        d.OwnerName = ownerName;
        d.IsFile = i.IsFile;
        d.IsReceiving = i.IsReceiving;
        d.IsCompleted = i.IsCompleted;
        d.IsCancel = i.IsCancel;
        d.IsZip = i.IsZip;
        d.IsOnline = v.IsOnline;
        d.SavePath = i.SavePath;
        d.FileCount = i.FileCount;
        d.ItemSize = i.ItemSize;
        d.CompletedSize = i.CompletedSpace;
        d.Percentage = MyPercentage::getPercent(i.ItemSize, i.CompletedSpace);
        d.Speed = v.Speed;
        // NodeStatus keeps the view's shown status string; the status icon later compares it with
        // "Waiting" and "Receiving".
        d.NodeStatus = v.ShownStatus();
        d.ReceiveTime = i.ReceiveTime;
        root.Children.push_back(std::move(node));
      }
    }
    roots.push_back(std::move(root));
  }
  return roots;
}

// Collects every (folder, source, owner) key of this reading. On any reading after the first, a
// key that was absent last time gets marked. For example, reading {A,B} marks nothing, then
// {A,B,C} marks C, and C stays marked until Clear, since later readings already saw it. An item
// that is removed and later added back is marked again.
void TReceiveNewMarks::Apply(std::vector<TReceiveNode>& roots) {
  std::set<TKey> present;
  for (auto& root : roots)
    for (auto& item : root.Children) {
      TKey key{root.Data.ItemID, item.Data.ItemID, item.Data.OwnerID};
      present.insert(key);
      if (!firstRead_ && !seen_.count(key)) marked_.insert(key);
      item.Data.IsNewReceive = marked_.count(key) > 0;
    }
  // Marks of items that are gone are dropped, so AnyMarked cannot stay true only because of
  // vanished items.
  std::erase_if(marked_, [&](const TKey& k) { return !present.count(k); });
  seen_ = std::move(present);
  firstRead_ = false;
}

// A root shows its fixed caption, its child count (column 3, only when collapsed and non-empty)
// and its folder status (column 6). An item always shows name, owner and status. Columns 2 to 5
// stay blank while FileCount is still the default -1.
std::string ReceiveCellText(const TReceiveNode& node, int column, bool collapsed) {
  const TReceiveItemData& d = node.Data;
  if (d.IsRoot) {
    if (column == 0) return Face::tr("我的电脑");
    if (column == 3 && collapsed && !node.Children.empty())
      return Face::tr("%n 项", "", static_cast<int64_t>(node.Children.size()));
    if (column == 6) return ReceiveRootStatusText({d.IsExist, d.IsWrite, d.AvailableSpace});
    return "";
  }
  switch (column) {
    case 0:
      return d.MainName;
    case 1:
      return d.OwnerName;
    case 6:
      return ReceiveItemStatusText(
          {d.IsCompleted, d.IsCancel, d.IsOnline, d.NodeStatus, d.Speed, d.Percentage});
    default:
      break;
  }
  if (d.FileCount == -1) return "";
  switch (column) {
    case 2:
      return MyCount::getCountStr(d.FileCount);
    case 3:
      return MySize::getFileSizeStr(d.ItemSize);
    case 4:
      // A percentage that has reached 100 is hidden until the item is marked completed.
      return d.Percentage < 100 || d.IsCompleted ? MyPercentage::getPercentageStr(d.Percentage)
                                                 : "";
    case 5:
      return ShortTimeText(d.ReceiveTime);
    default:
      return "";
  }
}

std::string ReceiveStatusIcon(const TReceiveItemData& d) {
  // A root needs to exist, be writable and have a measured space (the default -1 means not
  // measured) to show the space picture.
  if (d.IsRoot) return d.IsExist && d.IsWrite && d.AvailableSpace >= 0 ? "st-space" : "st-error";
  // The checks run in order, so a completed item shows as loaded even if it is cancelled or its
  // owner is offline.
  if (d.IsCompleted) return "st-loaded";
  if (d.IsCancel || !d.IsOnline) return "st-error";
  if (d.NodeStatus == "Waiting") return "st-waiting";
  if (d.NodeStatus == "Receiving") return "st-loading";
  return "st-error";
}

std::string ReceiveMainIcon(const TReceiveItemData& d) {
  if (d.IsRoot) return "";
  if (!d.IsFile) return "folder";
  // The received file's own picture once it is there, else its type's.
  return std::filesystem::exists(d.SavePath) ? "file:" + d.SavePath : "file:" + d.MainName;
}

// The file count row is added only for a positive count, so an uncounted item (-1) or an empty one
// has just two rows.
std::string ReceiveHintText(const TReceiveItemData& d) {
  std::string hint =
      HintRow(Face::tr("接收文件"), d.OwnerName + " ( " + d.MainName + " )") + "<br />";
  hint += HintRow(Face::tr("存储在"), Face::Arg(Face::tr("我的电脑 ( %1 )"), {d.SavePath}));
  if (d.FileCount > 0)
    hint += "<br />" + HintRow(Face::tr("文件份数"), MyCount::getCountStr(d.FileCount));
  return hint;
}

// RunFile is enabled only when the first selected node is a file item and not a root. OpenFolder
// and AddFolder get the same state whatever the selection.
TReceiveToolbar ReceiveToolbarState(const TReceiveItemData* first, bool hasFinished) {
  TReceiveToolbar t;
  t.OpenFolder = {true, true};
  t.RunFile = {first && first->IsFile && !first->IsRoot, true};
  t.Remove = ShownWhen(first != nullptr);
  t.Clear = ShownWhen(hasFinished);
  t.AddFolder = {true, true};
  return t;
}

// Only items are checked; an item that is completed or cancelled anywhere in the tree is enough.
bool ReceiveHasFinished(const std::vector<TReceiveNode>& roots) {
  for (const auto& r : roots)
    for (const auto& i : r.Children)
      if (i.Data.IsCompleted || i.Data.IsCancel) return true;
  return false;
}

std::vector<std::string> ReceiveDropFolders(const std::vector<std::string>& paths) {
  std::vector<std::string> folders;
  for (const auto& p : paths) {
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path count as a non-folder instead of
    // throwing.
    if (std::filesystem::is_directory(p, ec)) folders.push_back(p);
  }
  return folders;
}
