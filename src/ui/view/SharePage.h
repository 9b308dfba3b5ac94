// The sharing page: the share tree's cell texts and tool bar rules, and the
// download list below it (node records read from the download model, cell
// texts, icons, hints, tool bar rules).
//
// Thread rules: UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "core/FaceText.h"

#include "share/ShareShow.h"
#include "ui/view/ViewRows.h"

inline constexpr const char* kShareCaption = FACE_NOOP("Face", "共享文件项");

// Column 0 of a share tree row, and the lighter second text of a root.
std::string ShareRootSecondText(const TShareShowNode& root);
std::string ShareMainIcon(const TShareShowData& d);  // share rows: their file picture

// The name a downloaded share is saved under: the last part of the owner's
// path (either separator); anything that is not a plain name ("..", a drive,
// empty) becomes "Download", so the save path stays in the chosen folder.
std::string ShareSaveName(const std::string& sharePath);

struct TShareToolbar {
  TToolButtonState Download, Collapse, Expand, Remove, Manage;
};
// `focusedRootId`: the computer of the focused row (empty without focus).
TShareToolbar ShareToolbarState(const TShareViewState& view, const std::string& focusedRootId);
// The panel "没有可下载的文件或文件夹" replaces the tree when no root is
// visible and the download list is hidden.
bool ShareNothingPanelVisible(const TShareViewState& view, bool downloadListVisible);

struct TVstShareDownData {
  std::string SharePath, OwnerPcID, OwnerPcName;
  bool IsFile = false, IsCompleted = false, IsDownloading = false, IsOnline = false;
  bool IsShareExist = true, IsDesBusy = false, IsWrite = true, IsLackSpace = false;
  bool IsConnected = true;
  int32_t FileCount = -1;
  int64_t FileSize = 0, CompletedSize = 0;
  int Percentage = 0;
  int64_t Speed = 0;
  int64_t AnalyzeCount = 0;
  std::string SavePath, NodeStatus, NodeType;  // NodeType "Local", "Error" or empty
  std::string StatusText;                      // the download views' text (error rows: empty)
};
struct TShareDownNode {
  TVstShareDownData Data;
  std::vector<TShareDownNode> Children;  // error rows
};

inline constexpr int kShareDownColumns = 6;
inline constexpr const char* kShareDownCaptions[kShareDownColumns] = {
    FACE_NOOP("Face", "下载任务"), FACE_NOOP("Face", "拥有者"),   FACE_NOOP("Face", "文件数"),
    FACE_NOOP("Face", "文件大小"), FACE_NOOP("Face", "完成情况"), FACE_NOOP("Face", "任务状态")};

std::vector<TShareDownNode> ReadShareDownList();
std::string ShareDownCellText(const TVstShareDownData& d, int column);
std::string ShareDownStatusIcon(const TVstShareDownData& d);
std::string ShareDownMainIcon(const TVstShareDownData& d);
std::string ShareDownHintText(const TVstShareDownData& d);

struct TShareDownPageFlags {
  bool WorkerRunning = false;    // "停止" shown
  bool DownloadsPaused = false;  // "开始" shown
  bool HasFinished = false;
};
struct TShareDownToolbar {
  TToolButtonState Stop, Start, OpenFolder, RunFile, DownAgain, Remove, Clear, Speed, Log;
};
// `focused` is the focused row (null without one); `selectionCount` the
// number of selected rows.
TShareDownToolbar ShareDownToolbarState(const TVstShareDownData* focused, size_t selectionCount,
                                        const TShareDownPageFlags& flags);
