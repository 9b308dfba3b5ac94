// The send tree of the main window (destinations, their items, an item's
// error rows) as node records read from the send model, the cell texts,
// icons and hints of its rows, the sending page's tool bar rules, the
// computer filter and the drop rule.
//
// Thread rules: UI thread (the readers take copies from the models).
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "core/FaceText.h"

#include "core/DateTime.h"
#include "ui/view/ViewRows.h"

struct TFileSendData {
  std::string ItemID;  // destination ID for a root, source path for an item
  bool IsFile = false, IsCompleted = false, IsSending = false, IsReceiveCancel = false;
  bool IsZip = false;
  std::string SavePath, ZipPath;
  bool IsWrite = true, IsLackSpace = false, IsOnline = false, IsConnected = false;
  bool IsExist = true, IsDesBusy = false;
  int64_t AvailableSpace = -1;
  std::string IncludeFilterStr, ExcludeFilterStr;
  int32_t FileCount = -1;
  int64_t ItemSize = 0, CompletedSize = 0;
  int Percentage = 0;
  int32_t AnalyizeCount = 0, CompressCount = 0;
  int64_t Speed = 0;
  std::string ShowStatusType;
  int32_t ScheduleType = 0, ScheduleValue1 = 0, ScheduleValue2 = 0;
  TDateTime LastSendTime{0};
  std::string NextSendTimeStr, MainName, DesName, NodeType, NodeStatus;
  int MainIcon = rpNone;  // row picture of a root
};

struct TSendNode {
  TFileSendData Data;
  std::vector<TSendNode> Children;
};

inline constexpr int kSendColumns = 7;
inline constexpr const char* kSendCaptions[kSendColumns] = {
    FACE_NOOP("Face", "传送任务"), FACE_NOOP("Face", "文件数"),       FACE_NOOP("Face", "文件大小"),
    FACE_NOOP("Face", "完成时间"), FACE_NOOP("Face", "下次传送时间"), FACE_NOOP("Face", "完成情况"),
    FACE_NOOP("Face", "任务状态")};

// The send model as rows, destinations in display order: online network
// destinations grouped by computer, then local ones, then offline network
// ones.
std::vector<TSendNode> ReadSendTree(TDateTime now);
// Display order of destinations (stable within each group).
void OrderSendRoots(std::vector<TSendNode>& roots);

// Cell text of a row; `collapsed` matters for the child count of a root.
std::string SendCellText(const TSendNode& node, int column, bool collapsed);
std::string SendStatusIcon(const TFileSendData& d);  // the status column's picture
std::string SendMainIcon(const TFileSendData& d);    // column 0's file picture
std::string SendHintText(const TFileSendData& item, const TFileSendData& root);
inline constexpr const char* kSendEmptyHint =
    FACE_NOOP("Face", "<font size=\"14\">把电脑中的文件拖放到这个目标文件夹立即去传送</font>");

// Computer filter of the sending page.
enum TSendPcFilter { pfOnline = 0, pfGroup = 1, pfAll = 2 };
inline constexpr const char* kSendPcFilterCaptions[3] = {
    FACE_NOOP("Face", "在线 PC"), FACE_NOOP("Face", "工作组 PC"), FACE_NOOP("Face", "全部 PC")};
int ValidSendPcFilter(int stored);  // an index outside the menu becomes 0
bool SendRootVisible(const TFileSendData& root, int filter,
                     const std::vector<std::string>& groupIds);

// What the tool bar rules need besides the selection.
struct TSendPageFlags {
  bool SendFileEnabled = false;  // destinations exist ("传送文件 ..." and "查看")
  bool WorkerRunning = false;    // "停止" shown
  bool SendingPaused = false;    // "开始" shown
  bool HasFinished = false;      // an item completed or cancelled by its receiver
  bool NetworkMenuEnabled = false;
};
struct TSendSelected {
  const TFileSendData* Node = nullptr;
  const TFileSendData* Parent = nullptr;  // null for a root
  bool ParentSelected = false;
};
struct TSendToolbar {
  TToolButtonState Resend, Schedule, SendFile, Stop, Start, Remove, Clear, Speed, OpenFolder, Log,
      View, Network;
  std::string SendFileCaption;
};
// `selected` in selection order; the first is the one the rules look at.
TSendToolbar SendToolbarState(const std::vector<TSendSelected>& selected,
                              const TSendPageFlags& flags);

// The caption of a send-dialog history entry: one path (or destination)
// whole; several joined by " + ", files by their names, destinations cut to
// 5 characters and "..."; once 40 characters are reached before the next
// part, " + ...( N )" with the entry's count ends it.
std::string HistoryCaption(const std::vector<std::string>& entry, bool destinations);

// Where dropped paths go: the root under the drop point (or the root of the
// item there, unless it is an error row), else the first online root; empty
// when there is none (the send dialog opens instead).
std::string SendDropDestination(const std::vector<TSendNode>& roots, const std::string& rootAtPoint,
                                const TFileSendData* nodeAtPoint);
