/*
 * Holds the main window's share tree and the two share lists as plain view state in a single
 * function-local instance. ShareShowTree edits that state directly and is meant for the UI thread.
 * The Api namespaces capture their arguments, and for computer roots they also read the name and
 * icon at call time. They then queue the edit through QueueFaceChange, so they can be called from
 * any thread. Roots stay hidden until their first share arrives and hide again when the last share
 * is removed. A five-second "CheckNotShare" timer decides whether the panel saying nothing is
 * shared should show.
 */
#include "share/ShareShow.h"

#include <algorithm>
#include <cctype>

#include "core/ChangeQueue.h"
#include "core/Timer.h"
#include "core/ViewState.h"
#include "net/NetPcInfo.h"

namespace {
constexpr const char* kCheckNotShareTimer = "CheckNotShare";
constexpr int kCheckNotShareSeconds = 5;
}  // namespace

TShareViewState& ShareView() {
  static TShareViewState view;
  return view;
}

void ResetShareView() {
  ShareView() = {};
}

std::string ShareIconName(const std::string& path, bool isFile) {
  if (!isFile) return "folder";
  size_t slash = path.find_last_of("/\\");
  size_t dot = path.rfind('.');
  // A dot before the last separator belongs to a folder name, and a trailing dot gives no
  // extension. "/a.b/c" and "x." both give "file", while "/a/B.TXT" gives ".txt".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot + 1 == path.size())
    return "file";
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

namespace ShareShowTree {

TShareShowNode* FindRoot(const std::string& itemId) {
  for (auto& root : ShareView().Roots)
    if (root.Data.ItemID == itemId) return &root;
  return nullptr;
}

void AddRoot(const TShareShowData& data) {
  // A second root with the same ID is ignored, so replayed online events create no duplicates.
  if (FindRoot(data.ItemID)) return;
  TShareShowNode node;
  node.Data = data;
  node.Visible = false;  // shown with its first share
  ShareView().Roots.push_back(std::move(node));
}

void RemoveRoot(const std::string& itemId) {
  std::erase_if(ShareView().Roots,
                [&](const TShareShowNode& n) { return n.Data.ItemID == itemId; });
}

bool AddItem(const std::string& rootId, const std::string& path, bool isNewShare, bool isFile) {
  TShareShowNode* root = FindRoot(rootId);
  // A missing root, a root that already holds 1000 shares, or a path the root already has all
  // leave the tree unchanged.
  if (!root || root->Children.size() >= kMaxSharesPerRoot) return false;
  for (const auto& child : root->Children)
    if (child.Data.ItemID == path) return false;
  TShareShowNode node;
  node.Data.ItemID = path;
  node.Data.ShowName = path;
  node.Data.IsFile = isFile;
  node.Data.IsNewShare = isNewShare;
  // Share nodes take their kind from the root: under "LocalRoot" they become "LocalItem", and
  // anything else gives "NetworkItem".
  node.Data.NodeType = root->Data.NodeType == "LocalRoot" ? "LocalItem" : "NetworkItem";
  node.Data.MainIcon = kIconSystem;
  node.Data.IconName = ShareIconName(path, isFile);
  root->Children.push_back(std::move(node));
  root->Visible = true;
  root->Expanded = true;
  TShareViewState& v = ShareView();
  // The first share anywhere enables the tree's toolbar buttons and hides the panel saying nothing
  // is shared. Removing shares does not reset these.
  v.CollapseEnabled = v.ExpandEnabled = v.DownEnabled = true;
  v.NoShareShowVisible = false;
  return true;
}

void RemoveItem(const std::string& rootId, const std::string& path) {
  TShareShowNode* root = FindRoot(rootId);
  if (!root) return;
  std::erase_if(root->Children, [&](const TShareShowNode& n) { return n.Data.ItemID == path; });
  // A root whose last share is removed is hidden but kept, so it can show again when a new share
  // arrives.
  if (root->Children.empty()) root->Visible = false;
}

bool HasAnyShare() {
  for (const auto& root : ShareView().Roots)
    if (!root.Children.empty()) return true;
  return false;
}

void AddRow(std::vector<TSharePathRow>& rows, const std::string& path, bool isFile) {
  for (const auto& r : rows)
    if (r.Path == path) return;
  // A folder that no longer exists still shows the folder icon.
  rows.push_back({path, ShareIconName(path, isFile)});
}

void RemoveRow(std::vector<TSharePathRow>& rows, const std::string& path) {
  std::erase_if(rows, [&](const TSharePathRow& r) { return r.Path == path; });
}

}  // namespace ShareShowTree

namespace MyShareShowRootItemApi {

void AddLocalItem(const std::string& name) {
  TShareShowData data;
  data.ItemID = data.ShowName = name;
  data.NodeType = "LocalRoot";
  data.MainIcon = kIconMyComputer;
  QueueFaceChange([data] { ShareShowTree::AddRoot(data); });
}

void AddNetworkItem(const std::string& pcId) {
  TShareShowData data;
  data.ItemID = pcId;
  // The name and LAN flag are read now, on the calling thread, and only the finished data goes
  // into the queued edit.
  data.ShowName = MyNetPcInfoReadUtil::ReadName(pcId);
  data.NodeType = "NetworkRoot";
  data.MainIcon = MyNetPcInfoReadUtil::ReadIsLanPc(pcId) ? kIconLanPc : kIconOtherPc;
  QueueFaceChange([data] { ShareShowTree::AddRoot(data); });
}

void RemoveItem(const std::string& pcId) {
  QueueFaceChange([pcId] { ShareShowTree::RemoveRoot(pcId); });
}

void CheckExistShare() {
  if (auto* t = MyTimerHandler.load()) t->AddTimer(kCheckNotShareTimer, kCheckNotShareSeconds);
}

void CheckNotShareNow() {
  // The timer is removed first, so the check runs only once for each connection.
  if (auto* t = MyTimerHandler.load()) t->RemoveTimer(kCheckNotShareTimer);
  QueueFaceChange([] { ShareView().NoShareShowVisible = !ShareShowTree::HasAnyShare(); });
}

}  // namespace MyShareShowRootItemApi

namespace MyShareShowItemApi {

void AddItem(const std::string& rootId, const std::string& path, bool isNewShare, bool isFile) {
  QueueFaceChange([=] {
    // The new-share notice shows only when the share was actually added and was announced as new;
    // duplicates and full roots raise no notice.
    if (ShareShowTree::AddItem(rootId, path, isNewShare, isFile) && isNewShare)
      MainFormApi::ShowNewShare();
  });
}

void RemoveItem(const std::string& rootId, const std::string& path) {
  QueueFaceChange([=] { ShareShowTree::RemoveItem(rootId, path); });
}

}  // namespace MyShareShowItemApi

namespace ShareListRows {

void Add(bool isLocal, const std::string& path, bool isFile) {
  QueueFaceChange([=] {
    auto& v = ShareView();
    // Local rows and network rows are separate lists, so the same path can have a row in each.
    ShareShowTree::AddRow(isLocal ? v.LocalRows : v.NetworkRows, path, isFile);
  });
}

void Remove(bool isLocal, const std::string& path) {
  QueueFaceChange([=] {
    auto& v = ShareView();
    ShareShowTree::RemoveRow(isLocal ? v.LocalRows : v.NetworkRows, path);
  });
}

}  // namespace ShareListRows
