// The trees of the window that picks files and folders to download from a
// share: the owner's folder listed level by level, and the search results
// with their own listings. A result finds its place by its folder (walking
// down from the top rows), folders come before files, each in
// case-insensitive name order; check boxes are tri-state, and the selection
// takes a ticked row whole and looks inside a mixed one.
//
// Paths are the owner's, opaque texts with "\" or "/".
// Thread rules: UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "sharedown/ShareExplorer.h"
#include "ui/view/CheckTree.h"

struct TExplorerNode {
  std::string Path, Name;
  bool IsFile = false;
  int64_t Size = -1;  // -1: no size shown (folders, the top row of a file)
  TDateTime Time;
  bool HasTime = false;
  TCheck State = TCheck::Unchecked;
  bool HasChildren = false;  // a folder: may be expanded
  bool Expanded = false;
  bool Requested = false;  // its listing was asked for
  TExplorerNode* Parent = nullptr;
  std::vector<std::unique_ptr<TExplorerNode>> Children;
};

struct TShowExplorerFileInfo {
  std::string FilePath;
  bool IsFile = false;
  bool operator==(const TShowExplorerFileInfo&) const = default;
};

namespace ExplorerPath {
// The folder part of an owner's path (before its last "\" or "/").
std::string FolderOf(const std::string& path);
// The last part; the path itself when it has none.
std::string NameOf(const std::string& path);
// path lies below folder (a separator follows it), case-insensitively.
bool IsBelow(const std::string& path, const std::string& folder);
bool Same(const std::string& a, const std::string& b);
}  // namespace ExplorerPath

class TExplorerTree {
 public:
  static constexpr size_t kMaxNodes = 200000;
  // A top row shown with its whole path as its name.
  TExplorerNode* AddTop(const TExplorerResultParams& r, bool showSizeAndTime = true);
  // A listing result under its folder's row, or nullptr when that row is not
  // there (any more); expandedOnly: descend only into expanded rows (the
  // search tree). The parent is expanded; a row already there is updated.
  TExplorerNode* AddListed(const TExplorerResultParams& r, bool expandedOnly = false);
  // A search result among the top rows, in the same order as children.
  TExplorerNode* AddTopOrdered(const TExplorerResultParams& r);
  TExplorerNode* FindParent(const std::string& folder, bool expandedOnly) const;
  TExplorerNode* Find(const std::string& path) const;

  // Ticks or unticks a row with everything below it; the rows above follow.
  void SetChecked(TExplorerNode* node, bool checked);
  bool AnyChecked() const;
  // Depth-first: a ticked row is taken (its children are not visited), a
  // mixed row is looked into.
  void Selection(std::vector<TShowExplorerFileInfo>& out) const;
  void Clear();
  const std::vector<std::unique_ptr<TExplorerNode>>& Tops() const { return tops_; }

 private:
  TExplorerNode* Insert(std::vector<std::unique_ptr<TExplorerNode>>& list, TExplorerNode* parent,
                        const TExplorerResultParams& r);
  void UpdateAncestors(TExplorerNode* node);
  std::vector<std::unique_ptr<TExplorerNode>> tops_;
  size_t count_ = 0;
};
