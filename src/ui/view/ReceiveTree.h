// The receive tree of the main window (receive folders and the items
// received into them) as node records read from the receive model, with
// cell texts, icons, hints, the page's tool bar rules and the drop rule.
//
// Thread rules: UI thread.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>
#include "core/FaceText.h"

#include "core/DateTime.h"
#include "ui/view/ViewRows.h"

struct TReceiveItemData {
  std::string ItemID, OwnerID, OwnerName;
  bool IsFile = false, IsReceiving = false, IsCompleted = false, IsCancel = false, IsZip = false;
  bool IsOnline = false;
  std::string SavePath;
  bool IsWrite = true, IsExist = true;
  int64_t AvailableSpace = -1;
  int32_t FileCount = -1;
  int64_t ItemSize = 0, CompletedSize = 0;
  int Percentage = 0;
  int64_t Speed = 0;
  bool IsNewReceive = false;
  TDateTime ReceiveTime{0};
  std::string MainName, DesName, NodeStatus;
  int MainIcon = rpNone;
  bool IsRoot = false;
};

struct TReceiveNode {
  TReceiveItemData Data;
  std::vector<TReceiveNode> Children;
};

inline constexpr int kReceiveColumns = 7;
inline constexpr const char* kReceiveCaptions[kReceiveColumns] = {
    FACE_NOOP("Face", "接收任务"), FACE_NOOP("Face", "源文件"),   FACE_NOOP("Face", "文件数"),
    FACE_NOOP("Face", "文件大小"), FACE_NOOP("Face", "完成情况"), FACE_NOOP("Face", "接收时间"),
    FACE_NOOP("Face", "任务状态")};

// The new-item marks: an item that appears after the first reading is new
// until it gets the focus.
class TReceiveNewMarks {
 public:
  using TKey = std::tuple<std::string, std::string, std::string>;  // folder, source, owner
  void Apply(std::vector<TReceiveNode>& roots);
  void Clear(const TKey& key) { marked_.erase(key); }
  bool AnyMarked() const { return !marked_.empty(); }

 private:
  bool firstRead_ = true;
  std::set<TKey> seen_, marked_;
};

std::vector<TReceiveNode> ReadReceiveTree();
std::string ReceiveCellText(const TReceiveNode& node, int column, bool collapsed);
std::string ReceiveStatusIcon(const TReceiveItemData& d);
std::string ReceiveMainIcon(const TReceiveItemData& d);
std::string ReceiveHintText(const TReceiveItemData& d);

struct TReceiveToolbar {
  TToolButtonState OpenFolder, RunFile, Remove, Clear, AddFolder;
};
// `first` is the first selected node (null without a selection).
TReceiveToolbar ReceiveToolbarState(const TReceiveItemData* first, bool hasFinished);
bool ReceiveHasFinished(const std::vector<TReceiveNode>& roots);

// Only folders become receive folders; files are ignored.
std::vector<std::string> ReceiveDropFolders(const std::vector<std::string>& paths);
