/*
 * Keeps the tri-state trees of owner paths that the download picker shows. Rows come in as listing
 * results: AddTop and AddTopOrdered add top rows, and AddListed walks down from the tops with
 * FindParent to the row of the result's folder, then Insert places it in folders-then-files,
 * case-insensitive order. Ticking goes through SetChecked, which sets a whole subtree and then
 * recomputes every ancestor. Selection and AnyChecked read only that tri-state, so they rely on
 * the ancestors having been kept up to date. count_ counts every row added, caps Insert at
 * kMaxNodes, and only Clear resets it.
 */
#include "ui/view/ExplorerTree.h"

#include <algorithm>
#include <cctype>

namespace {
// Byte-wise comparison after tolower, with a shorter prefix sorting first: "abc" vs "ABD" gives
// -1, and "ab" vs "abc" gives -1.
int CompareNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int x = std::tolower(static_cast<unsigned char>(a[i]));
    int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

void SetAll(TExplorerNode* node, TCheck state) {
  node->State = state;
  for (auto& c : node->Children) SetAll(c.get(), state);
}

void Collect(const std::vector<std::unique_ptr<TExplorerNode>>& list,
             std::vector<TShowExplorerFileInfo>& out) {
  for (const auto& n : list) {
    if (n->State == TCheck::Checked) {
      out.push_back({n->Path, n->IsFile});
    } else if (n->State == TCheck::Mixed) {
      Collect(n->Children, out);
    }
  }
}
}  // namespace

namespace ExplorerPath {
std::string FolderOf(const std::string& path) {
  // Either separator counts, so "C:\a\b" gives "C:\a", and a path with no separator gives "".
  size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return "";
  // "C:\a" -> "C:\", "/a" -> "/": a root keeps its separator.
  if (cut == 0 || (cut == 2 && path[1] == ':')) return path.substr(0, cut + 1);
  return path.substr(0, cut);
}
std::string NameOf(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  size_t cut = p.find_last_of("\\/");
  return cut == std::string::npos || cut + 1 == p.size() ? p : p.substr(cut + 1);
}
bool Same(const std::string& a, const std::string& b) {
  return CompareNoCase(a, b) == 0;
}
bool IsBelow(const std::string& path, const std::string& folder) {
  // The prefix must match case-insensitively and be followed by a separator. "C:\a\b" is below
  // "C:\a", but "C:\ab" is not. A folder already ending in a separator, such as "C:\", takes any
  // longer path with that prefix, and an equal path is never below.
  if (folder.empty() || path.size() <= folder.size()) return false;
  if (CompareNoCase(path.substr(0, folder.size()), folder) != 0) return false;
  char last = folder.back();
  if (last == '\\' || last == '/') return true;
  return path[folder.size()] == '\\' || path[folder.size()] == '/';
}
}  // namespace ExplorerPath

TExplorerNode* TExplorerTree::AddTop(const TExplorerResultParams& r, bool showSizeAndTime) {
  auto node = std::make_unique<TExplorerNode>();
  node->Path = r.FilePath;
  node->Name = r.FilePath;
  node->IsFile = r.IsFile;
  node->HasChildren = !r.IsFile;
  if (showSizeAndTime && r.IsFile) {
    node->Size = r.FileSize;
    node->Time = r.FileTime;
    node->HasTime = true;
  }
  tops_.push_back(std::move(node));
  ++count_;
  return tops_.back().get();
}

TExplorerNode* TExplorerTree::FindParent(const std::string& folder, bool expandedOnly) const {
  const std::vector<std::unique_ptr<TExplorerNode>>* level = &tops_;
  // Descends one level whenever a folder row contains the wanted folder and restarts at the first
  // child there. It never backtracks, so the first top on the way decides the branch. With
  // expandedOnly, collapsed rows are not entered.
  for (size_t i = 0; i < level->size();) {
    TExplorerNode* n = (*level)[i].get();
    if (!n->IsFile && ExplorerPath::Same(n->Path, folder)) return n;
    if (!n->IsFile && ExplorerPath::IsBelow(folder, n->Path) && (!expandedOnly || n->Expanded)) {
      level = &n->Children;
      i = 0;
      continue;
    }
    ++i;
  }
  return nullptr;
}

TExplorerNode* TExplorerTree::Find(const std::string& path) const {
  // A top row is matched on its whole path first. Any other row is looked for only among the
  // children of its folder's row.
  std::string folder = ExplorerPath::FolderOf(path);
  for (const auto& t : tops_)
    if (ExplorerPath::Same(t->Path, path)) return t.get();
  TExplorerNode* parent = FindParent(folder, false);
  if (!parent) return nullptr;
  for (const auto& c : parent->Children)
    if (ExplorerPath::Same(c->Path, path)) return c.get();
  return nullptr;
}

TExplorerNode* TExplorerTree::Insert(std::vector<std::unique_ptr<TExplorerNode>>& list,
                                     TExplorerNode* parent, const TExplorerResultParams& r) {
  // A match needs both the same path and the same file/folder kind, so a file and a folder sharing
  // one path get separate rows.
  for (auto& c : list)
    if (ExplorerPath::Same(c->Path, r.FilePath) && c->IsFile == r.IsFile) {
      // Listed again (the folder was asked for twice): the newer figures hold.
      if (r.IsFile) {
        c->Size = r.FileSize;
        c->Time = r.FileTime;
      }
      return c.get();
    }
  // Past the cap, nothing is added and the caller gets nullptr, the same as for a missing parent.
  if (count_ >= kMaxNodes) return nullptr;
  auto node = std::make_unique<TExplorerNode>();
  node->Path = r.FilePath;
  node->Name = ExplorerPath::NameOf(r.FilePath);
  node->IsFile = r.IsFile;
  node->HasChildren = !r.IsFile;
  if (r.IsFile) {
    node->Size = r.FileSize;
    node->Time = r.FileTime;
    node->HasTime = true;
  }
  node->Parent = parent;
  // A row added below a ticked row starts ticked.
  if (parent && parent->State == TCheck::Checked) node->State = TCheck::Checked;
  size_t folders = 0;
  while (folders < list.size() && !list[folders]->IsFile) ++folders;
  size_t at;
  if (!r.IsFile) {
    // Before the first folder that sorts after it, else after the last folder.
    at = folders;
    for (size_t i = 0; i < folders; ++i)
      if (CompareNoCase(list[i]->Name, node->Name) > 0) {
        at = i;
        break;
      }
  } else {
    // After the last file that sorts before it, else ahead of every file.
    at = folders;
    // Scanning the files from the end keeps equal names in arrival order. For example, files
    // "a","c" plus "b" stop at "a", giving at = folders+1.
    for (size_t i = list.size(); i-- > folders;)
      if (CompareNoCase(list[i]->Name, node->Name) < 0) {
        at = i + 1;
        break;
      }
  }
  ++count_;
  return list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(node))->get();
}

TExplorerNode* TExplorerTree::AddListed(const TExplorerResultParams& r, bool expandedOnly) {
  TExplorerNode* parent = FindParent(ExplorerPath::FolderOf(r.FilePath), expandedOnly);
  if (!parent) return nullptr;
  TExplorerNode* node = Insert(parent->Children, parent, r);
  // Even a result in a collapsed row marks it expanded, so the row shows the listing it received.
  parent->HasChildren = true;
  parent->Expanded = true;
  return node;
}

TExplorerNode* TExplorerTree::AddTopOrdered(const TExplorerResultParams& r) {
  return Insert(tops_, nullptr, r);
}

void TExplorerTree::SetChecked(TExplorerNode* node, bool checked) {
  if (!node) return;
  SetAll(node, checked ? TCheck::Checked : TCheck::Unchecked);
  UpdateAncestors(node);
}

void TExplorerTree::UpdateAncestors(TExplorerNode* node) {
  // Each ancestor is set from its children: all Checked gives Checked, all Unchecked gives
  // Unchecked, anything else gives Mixed. A Mixed child therefore always makes its parent Mixed.
  for (TExplorerNode* p = node->Parent; p; p = p->Parent) {
    bool all = true, none = true;
    for (const auto& c : p->Children) {
      if (c->State != TCheck::Checked) all = false;
      if (c->State != TCheck::Unchecked) none = false;
    }
    p->State = all ? TCheck::Checked : none ? TCheck::Unchecked : TCheck::Mixed;
  }
}

bool TExplorerTree::AnyChecked() const {
  // Looking at the tops is enough because UpdateAncestors carries any tick up to the top row.
  for (const auto& t : tops_)
    if (t->State != TCheck::Unchecked) return true;
  return false;
}

void TExplorerTree::Selection(std::vector<TShowExplorerFileInfo>& out) const {
  Collect(tops_, out);
}

void TExplorerTree::Clear() {
  tops_.clear();
  count_ = 0;
}
