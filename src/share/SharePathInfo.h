// The files and folders this computer shares: network shares, offered to
// every other computer, and local shares, shown only under "My Computer" in
// the own share tree. The data set, its section "mspi" of the state
// document, the "sp_ai"/"sp_ri" announcements and the operations that tie
// them together.
//
// Thread rules: the data set is locked for each access and reads return
// copies; the user operations are called from the UI thread or the control
// server, the read accessors from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/DataInfo.h"

struct TSharePathInfo {
  virtual ~TSharePathInfo() = default;
  std::string FullPath;
  bool IsFile = false;
  virtual bool IsLocal() const = 0;
};
struct TLocalSharePathInfo : TSharePathInfo {
  bool IsLocal() const override { return true; }
};
struct TNetworkSharePathInfo : TSharePathInfo {
  bool IsLocal() const override { return false; }
};

class TMySharePathInfo : public TMyDataInfo {
 public:
  // In the order of addition; one entry per exact path, whatever its kind.
  std::vector<std::unique_ptr<TSharePathInfo>> SharePathList;
  friend class TSharePathAccess;
};

class TSharePathAccess : public TDataAccess<TMySharePathInfo> {
 public:
  TSharePathAccess();
  std::vector<std::unique_ptr<TSharePathInfo>>& List() { return Data.SharePathList; }
  TSharePathInfo* Find(const std::string& path);
};

TMySharePathInfo& MySharePathInfo();
void CreateSharePathInfo();
void FreeSharePathInfo();

struct TSharePathEntry {
  std::string FullPath;
  bool IsFile = false;
};

// Model writes: false when nothing changed.
namespace SharePathInfoWrite {
bool AddItem(const std::string& path, bool isFile, bool isLocal);
bool RemoveItem(const std::string& path);
}  // namespace SharePathInfoWrite

namespace SharePathInfoReadUtil {
bool ReadIsExist(const std::string& sharePath);
// True when childPath is a share path (either kind) or lies below one: the
// share path followed by a separator, exact case. Never a bare substring or
// sibling-prefix test: "/data/Share2/x" is not below "/data/Share".
bool ReadIsExistParent(std::string_view childPath);
// The share path childPath lies in (the longest that holds it), or empty.
std::string ReadShareOf(std::string_view childPath);
std::vector<TSharePathEntry> ReadLocalShareInfoList();
std::vector<TSharePathEntry> ReadNetworkShareInfoList();
std::vector<std::string> ReadNetworkShareList();
}  // namespace SharePathInfoReadUtil

// The anchored containment rule on its own: childPath equals sharePath or
// continues it with "\" or "/".
bool PathIsShareOrBelow(std::string_view childPath, std::string_view sharePath);

// Section "mspi", written from the model whenever a share is added or
// removed (StateSections); the start-up reader.
void ReadSharePathXml();

namespace MySharePathApi {
// Each returns false when nothing changed (the path is already shared, or
// is not).
bool AddLocalItem(const std::string& path, bool isFile);
bool AddNetworkItem(const std::string& path, bool isFile);
bool RemoveLocalItem(const std::string& path);
bool RemoveNetworkItem(const std::string& path);
void OnlineSendShareList(const std::string& onlinePcId);
void RefreshLocalShareList();
void AddShareDownBackConn(const std::string& downPcId);
}  // namespace MySharePathApi

// The share selection dialog's result against the current network shares:
// what to add (with IsFile from the disk) and what to remove.
struct TShareListDiff {
  std::vector<TSharePathEntry> Added;
  std::vector<std::string> Removed;
};
TShareListDiff DiffShareList(const std::vector<std::string>& checked,
                             const std::vector<std::string>& current);
// Applies a diff through AddNetworkItem and RemoveNetworkItem.
void ApplyNetworkShareList(const std::vector<std::string>& checked);

// The "sp_ai"/"sp_ri" handlers, the PC events and the start-up hooks.
void RegisterSharePathHandlers();
void RegisterSharePathLifecycle();
