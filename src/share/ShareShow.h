// The share tree of the main window as toolkit-neutral view state: one root
// per computer (and "My Computer" for the local shares), its shares below it;
// the share lists of the settings and my-PC windows; and the operations that
// change them, each queued as a face change.
//
// Thread rules: the view state is read and written on the UI thread only;
// the operations may be called from any thread.
#pragma once

#include <string>
#include <vector>

inline constexpr const char* kMyComputer = "My Computer";

// Icons of root nodes; share nodes use the system icon named by IconName.
inline constexpr int kIconMyComputer = 5;
inline constexpr int kIconLanPc = 6;
inline constexpr int kIconOtherPc = 7;
inline constexpr int kIconSystem = -1;
// The most shares one computer can show in the tree.
inline constexpr size_t kMaxSharesPerRoot = 1000;

struct TShareShowData {
  std::string ItemID;  // owner PC ID or "My Computer"; the share path below
  bool IsFile = false;
  bool IsNewShare = false;
  std::string ShowName;
  std::string NodeType;  // "LocalRoot", "NetworkRoot", "LocalItem", "NetworkItem"
  int MainIcon = kIconSystem;
  std::string IconName;  // share nodes: "folder", or the file's extension (".txt"), or "file"
};

struct TShareShowNode {
  TShareShowData Data;
  bool Visible = true;
  bool Expanded = false;
  std::vector<TShareShowNode> Children;
};

// A row of a share list: the path and its icon.
struct TSharePathRow {
  std::string Path;
  std::string IconName;
};

struct TShareViewState {
  std::vector<TShareShowNode> Roots;       // vstShareShow
  bool CollapseEnabled = false;            // tbtnShareShowCollapse
  bool ExpandEnabled = false;              // tbtnShareShowExpand
  bool DownEnabled = false;                // tbtnShareShowDown
  bool NoShareShowVisible = false;         // plNoShareShow
  std::vector<TSharePathRow> NetworkRows;  // frmSetting.lvSharePath
  std::vector<TSharePathRow> LocalRows;    // FrmLocalSelect.lvSharePath
};

TShareViewState& ShareView();
void ResetShareView();  // tests

// The icon name of a share: "folder", the lower-case extension of a file, or "file".
std::string ShareIconName(const std::string& path, bool isFile);

// Direct edits of the view state (UI thread); the APIs below queue them.
namespace ShareShowTree {
TShareShowNode* FindRoot(const std::string& itemId);
void AddRoot(const TShareShowData& data);
void RemoveRoot(const std::string& itemId);
// False when the root is missing, already has that share, or is full.
bool AddItem(const std::string& rootId, const std::string& path, bool isNewShare, bool isFile);
void RemoveItem(const std::string& rootId, const std::string& path);
bool HasAnyShare();
void AddRow(std::vector<TSharePathRow>& rows, const std::string& path, bool isFile);
void RemoveRow(std::vector<TSharePathRow>& rows, const std::string& path);
}  // namespace ShareShowTree

namespace MyShareShowRootItemApi {
void AddLocalItem(const std::string& name);  // "My Computer", once at start
void AddNetworkItem(const std::string& pcId);
void RemoveItem(const std::string& pcId);
// After connecting to the master: a few seconds later, the panel that says
// nothing is shared shows if no share arrived meanwhile.
void CheckExistShare();
void CheckNotShareNow();
}  // namespace MyShareShowRootItemApi

namespace MyShareShowItemApi {
void AddItem(const std::string& rootId, const std::string& path, bool isNewShare, bool isFile);
void RemoveItem(const std::string& rootId, const std::string& path);
}  // namespace MyShareShowItemApi

// The rows of the two share lists (UI thread, queued).
namespace ShareListRows {
void Add(bool isLocal, const std::string& path, bool isFile);
void Remove(bool isLocal, const std::string& path);
}  // namespace ShareListRows
