/*
 * Supplies the sharing page's texts and rules: the share list's count text and icons, the name a
 * downloaded share is saved under, the share tool bar and the "nothing shared" panel. It also
 * builds the share-download list from the share-download model, with its cells, icons, hints and
 * tool bar. ReadShareDownList copies each download item, with one child row per file error, into
 * TShareDownNode records. The other functions read only those records or the view state they are
 * given. Error rows have NodeType "Error" and local downloads have "Local".
 */
#include "ui/view/SharePage.h"
#include "core/FaceText.h"

#include <filesystem>

#include "core/SizeUtil.h"
#include "net/NetPcInfo.h"
#include "sharedown/ShareDownControl.h"
#include "sharedown/ShareDownInfo.h"
#include "transfer/PathMapper.h"

std::string ShareRootSecondText(const TShareShowNode& root) {
  return Face::tr(" ( %n 共享项 )", "", static_cast<int64_t>(root.Children.size()));
}

std::string ShareMainIcon(const TShareShowData& d) {
  if (d.IconName == "folder") return "folder";
  if (d.IconName == "file") return "file";
  return "ext:" + d.IconName;
}

// Trailing separators are trimmed and the last path part is taken: "C:\Share\docs\" gives "docs",
// and a whole drive "D:\" gives "D". A name that PeerPath::SplitRelative rejects, or splits into
// more or fewer than one part, becomes "Download".
std::string ShareSaveName(const std::string& sharePath) {
  std::string name;
  size_t end = sharePath.find_last_not_of("\\/");
  if (end != std::string::npos) {
    size_t start = sharePath.find_last_of("\\/", end);
    name = sharePath.substr(start == std::string::npos ? 0 : start + 1,
                            start == std::string::npos ? end + 1 : end - start);
  }
  if (name.size() == 2 && name[1] == ':') name.resize(1);  // a whole drive: its letter
  std::vector<std::string> parts;
  if (!PeerPath::SplitRelative(name, parts) || parts.size() != 1) return "Download";
  return name;
}

TShareToolbar ShareToolbarState(const TShareViewState& view, const std::string& focusedRootId) {
  TShareToolbar t;
  t.Download = {view.DownEnabled, true};
  t.Collapse = t.Expand = {true, true};
  // Remove is shown only when the focused share root is the kMyComputer root.
  t.Remove = ShownWhen(!focusedRootId.empty() && focusedRootId == kMyComputer);
  t.Manage = {true, true};
  return t;
}

// The panel is shown only when the download list is hidden and no root is visible. An empty root
// list therefore shows it.
bool ShareNothingPanelVisible(const TShareViewState& view, bool downloadListVisible) {
  if (downloadListVisible) return false;
  for (const auto& r : view.Roots)
    if (r.Visible) return false;
  return true;
}

std::vector<TShareDownNode> ReadShareDownList() {
  std::vector<TShareDownNode> rows;
  for (const auto& item : ShareDownInfoReadUtil::ReadAll()) {
    TShareDownNode node;
    TVstShareDownData& d = node.Data;
    TShareDownRowView v = ShareDownView::Row(item->SharePath, item->OwnerPcID);
    d.SharePath = item->SharePath;
    d.OwnerPcID = item->OwnerPcID;
    d.OwnerPcName = MyNetPcInfoReadUtil::ReadName(item->OwnerPcID);
    d.IsFile = item->IsFile;
    d.IsCompleted = item->IsCompleted;
    d.IsDownloading = item->IsDownloading;
    // A local download counts as online whatever the owner computer's state.
    d.IsOnline = item->IsLocal() || v.PcOnline;
    d.IsShareExist = v.IsExist;
    d.IsWrite = v.IsWrite;
    d.IsLackSpace = v.IsLackSpace;
    d.IsConnected = v.IsConnect;
    if (auto* n = dynamic_cast<const TShareDownNetworkInfo*>(item.get()))
      d.IsDesBusy = n->IsDesBusy;
    d.FileCount = item->FileCount;
    d.FileSize = item->FileSize;
    d.CompletedSize = item->CompletedSize;
    d.Percentage = MyPercentage::getPercent(item->FileSize, item->CompletedSize);
    d.Speed = v.Speed;
    d.AnalyzeCount = v.ScanningCount;
    d.SavePath = item->SavePath;
    d.NodeStatus = v.Status;
    d.NodeType = item->IsLocal() ? "Local" : "";
    // The status cell uses the view's ready-made status text, while the status icon is worked out
    // here from the flags.
    d.StatusText = ShareDownView::StatusText(item->SharePath, item->OwnerPcID);
    for (const auto& e : v.Errors) {
      TShareDownNode error;
      error.Data.SharePath = e.FilePath;
      error.Data.IsFile = true;
      error.Data.FileSize = e.FileSize;
      error.Data.CompletedSize = e.CompletedSize;
      error.Data.Percentage = MyPercentage::getPercent(e.FileSize, e.CompletedSize);
      error.Data.NodeStatus = e.Kind;
      error.Data.NodeType = "Error";
      node.Children.push_back(std::move(error));
    }
    rows.push_back(std::move(node));
  }
  return rows;
}

// Error rows show path, size, percentage and error kind. Other rows always show path, owner and
// status text, and columns 2 to 4 stay blank while FileCount is -1.
std::string ShareDownCellText(const TVstShareDownData& d, int column) {
  if (d.NodeType == "Error") {
    switch (column) {
      case 0:
        return d.SharePath;
      case 3:
        return MySize::getFileSizeStr(d.FileSize);
      case 4:
        return MyPercentage::getPercentageStr(d.Percentage);
      case 5:
        return ErrorKindText(d.NodeStatus);
      default:
        return "";
    }
  }
  switch (column) {
    case 0:
      return d.SharePath;
    case 1:
      return d.OwnerPcName;
    case 5:
      return d.StatusText;
    default:
      break;
  }
  if (d.FileCount == -1) return "";
  switch (column) {
    case 2:
      return MyCount::getCountStr(d.FileCount);
    case 3:
      return MySize::getFileSizeStr(d.FileSize);
    case 4:
      // A waiting item that has all its bytes and an analysing one show no figure.
      if ((d.NodeStatus != "Waiting" || d.CompletedSize < d.FileSize) &&
          d.NodeStatus != "Analyzing")
        return MyPercentage::getPercentageStr(d.Percentage);
      return "";
    default:
      return "";
  }
}

// The checks run in order: an error row, then completion, then any missing share, offline owner,
// unwritable target, lost connection or lack of space shows an error before waiting or progress.
std::string ShareDownStatusIcon(const TVstShareDownData& d) {
  if (d.NodeType == "Error") return "st-error";
  if (d.IsCompleted) return "st-completed";
  if (!d.IsShareExist || !d.IsOnline || !d.IsWrite || !d.IsConnected || d.IsLackSpace)
    return "st-error";
  if (d.IsDesBusy || d.NodeStatus == "Waiting") return "st-waiting";
  if (d.NodeStatus == "Analyzing") return "st-analyze";
  if (d.NodeStatus == "Downloading") return "st-loading";
  return "st-incompleted";
}

// A downloaded file shows its own picture once it exists at SavePath. Error rows and not-yet-saved
// files use the picture for the share path. The error_code overload keeps an unreadable path from
// throwing.
std::string ShareDownMainIcon(const TVstShareDownData& d) {
  if (!d.IsFile) return "folder";
  std::error_code ec;
  if (d.NodeType != "Error" && !d.SavePath.empty() && std::filesystem::exists(d.SavePath, ec))
    return "file:" + d.SavePath;
  return "file:" + d.SharePath;
}

// A negative (uncounted) file count is shown as 0.
std::string ShareDownHintText(const TVstShareDownData& d) {
  return HintRow(Face::tr("接收文件"), d.OwnerPcName + " ( " + d.SharePath + " )") + "<br />" +
         HintRow(Face::tr("下载到"), Face::Arg(Face::tr("我的电脑 ( %1 )"), {d.SavePath})) +
         "<br />" + HintRow(Face::tr("文件份数"), MyCount::getCountStr(std::max(d.FileCount, 0)));
}

// RunFile, DownAgain and Remove need a focused non-error row and at least one selected row.
// DownAgain also needs the row not to be downloading now, and RunFile needs it to be a file. Log
// needs only a focused non-error row.
TShareDownToolbar ShareDownToolbarState(const TVstShareDownData* focused, size_t selectionCount,
                                        const TShareDownPageFlags& flags) {
  TShareDownToolbar t;
  bool isError = focused && focused->NodeType == "Error";
  t.Stop = ShownWhen(flags.WorkerRunning);
  t.Start = ShownWhen(!flags.WorkerRunning && flags.DownloadsPaused);
  t.OpenFolder = {true, true};
  t.RunFile = {focused && focused->IsFile && !isError && selectionCount > 0, true};
  t.DownAgain = ShownWhen(focused && !focused->IsDownloading && !isError && selectionCount > 0);
  t.Remove = ShownWhen(selectionCount > 0 && focused && !isError);
  t.Clear = ShownWhen(flags.HasFinished);
  t.Speed = ShownWhen(true);
  t.Log = ShownWhen(focused && !isError);
  return t;
}
