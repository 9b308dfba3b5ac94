// The receive model: receive folders (roots) and, under each, one item per
// sending computer's source file or folder, with its progress and flags;
// and its section "mfri" of the state document.
//
// Thread rules: any thread. Every operation holds the model's lock for its
// whole duration; reads return copies.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/DataInfo.h"
#include "core/DateTime.h"

struct TReceiveItemInfo {
  std::string SourcePath;  // a path on the sending computer
  std::string OwnerID;     // the sending computer
  bool IsFile = false;
  bool IsReceiving = false;  // never stored
  bool IsCompleted = false;
  bool IsCancel = false;
  bool IsZip = false;
  bool IsFirstReceive = false;
  int32_t FileCount = -1;
  int64_t ItemSize = 0;
  int64_t CompletedSpace = 0;
  std::string SavePath;
  TDateTime ReceiveTime{0};  // 0 = not received yet
};

struct TReceiveRootItemInfo {
  std::string RootPath;
  std::vector<TReceiveItemInfo> ReceiveItemList;
  TReceiveItemInfo* Find(const std::string& source, const std::string& owner);
};

// The model's section of the state document, written from the model
// (StateSections) whenever a stored value changes.
inline constexpr const char kReceiveSection[] = "mfri";

class TMyFileReceiveInfo : public TMyDataInfo {
 public:
  std::vector<TReceiveRootItemInfo> ReceiveRootItemList;
  TReceiveRootItemInfo* FindRoot(const std::string& path);
  friend class TReceiveInfoAccess;
};

class TReceiveInfoAccess : public TDataAccess<TMyFileReceiveInfo> {
 public:
  TReceiveInfoAccess();
  TMyFileReceiveInfo& Info() { return Data; }
};

TMyFileReceiveInfo& MyFileReceiveInfo();
void CreateReceiveInfo();
void FreeReceiveInfo();

// Model writes; a missing root or item makes each do nothing. Each write of
// a stored value marks the model's section, so it reaches the state document.
namespace ReceiveInfoWrite {
void AddRoot(const std::string& root);
void RemoveRoot(const std::string& root);
// Unless an item with the same source and owner exists; IsReceiving starts false.
void AddItem(const std::string& root, const TReceiveItemInfo& item);
void RemoveItem(const std::string& root, const std::string& source, const std::string& owner);
void SetSpaceInfo(const std::string& root, const std::string& source, const std::string& owner,
                  int32_t fileCount, int64_t itemSize, int64_t completedSpace);
// Progress moves with every block: it is stored only at StoreCompletedSpace.
void AddCompletedSpace(const std::string& root, const std::string& source, const std::string& owner,
                       int64_t amount);
void StoreCompletedSpace();
void SetIsReceiving(const std::string& root, const std::string& source, const std::string& owner,
                    bool v);
void SetIsCompleted(const std::string& root, const std::string& source, const std::string& owner,
                    bool v);
void SetIsCancel(const std::string& root, const std::string& source, const std::string& owner,
                 bool v);
void SetReceiveTime(const std::string& root, const std::string& source, const std::string& owner,
                    TDateTime t);
void SetIsFirstReceive(const std::string& root, const std::string& source, const std::string& owner,
                       bool v);
}  // namespace ReceiveInfoWrite

namespace ReceiveRootInfoReadUtil {
std::vector<std::string> ReadPathList();
bool ReadIsExist(const std::string& root);
std::vector<std::string> ReadOwnerList(const std::string& root);  // first-seen order
std::vector<TReceiveItemInfo> ReadOwnerPathList(const std::string& root, const std::string& owner);
}  // namespace ReceiveRootInfoReadUtil

namespace ReceiveItemInfoReadUtil {
bool ReadIsExist(const std::string& root, const std::string& source, const std::string& owner);
std::string ReadSavePath(const std::string& root, const std::string& source,
                         const std::string& owner);
bool ReadIsFile(const std::string& root, const std::string& source, const std::string& owner);
bool ReadIsZip(const std::string& root, const std::string& source, const std::string& owner);
bool ReadIsFirstReceive(const std::string& root, const std::string& source,
                        const std::string& owner);
bool ReadIsSendCancel(const std::string& root, const std::string& source, const std::string& owner);
bool ReadIsSpaceCompleted(const std::string& root, const std::string& source,
                          const std::string& owner);
// A copy of the item, when it exists.
bool ReadItem(const std::string& root, const std::string& source, const std::string& owner,
              TReceiveItemInfo& out);
}  // namespace ReceiveItemInfoReadUtil

// Rebuilds the model from "mfri" (start-up, once).
void ReadReceiveXml();
void RegisterReceiveLifecycle();
