// The tri-state tree of this computer's files behind the send dialog's
// source page and the share selection dialog: top rows (the file system
// root, then extra tops such as Desktop and Documents), children read when a
// row is first expanded, a path located by walking down from the tops, and
// the result rule (a checked row gives its path, a mixed row is descended).
//
// Thread rules: UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class TCheck { Unchecked, Checked, Mixed };

struct TCheckNode {
  std::string Path, Name;
  bool IsFolder = false;
  int64_t Size = 0;
  int64_t ModifiedSecs = 0;  // seconds since 1970
  TCheck State = TCheck::Unchecked;
  bool ChildrenRead = false;
  TCheckNode* Parent = nullptr;
  std::vector<std::unique_ptr<TCheckNode>> Children;
};

struct TCheckEntry {
  std::string Name;
  bool IsFolder = false;
  int64_t Size = 0, ModifiedSecs = 0;
};
// Lists a folder's entries; the default reads the disk.
using TFolderLister = std::function<std::vector<TCheckEntry>(const std::string& folder)>;
std::vector<TCheckEntry> ReadFolderEntries(const std::string& folder);

class TCheckTree {
 public:
  TCheckTree(const std::vector<std::string>& tops, const std::vector<std::string>& extraTops,
             TFolderLister lister = ReadFolderEntries);
  const std::vector<std::unique_ptr<TCheckNode>>& Tops() const { return tops_; }
  // Reads a folder row's children once: folders first, then files, each in
  // case-insensitive name order, leaving out the extra tops; a child of a
  // checked row starts checked.
  void ReadChildren(TCheckNode* node);
  void ClearAll();
  // Checks a path: an exact row is checked, the rows above it turn mixed and
  // are read; a path the walk cannot reach becomes a checked top row.
  TCheckNode* Locate(const std::string& path);
  // Checks or unchecks a row with everything below it; the rows above follow.
  void SetChecked(TCheckNode* node, bool checked);
  std::vector<std::string> Result() const;
  bool AnyChecked() const;
  // The mounted volumes as top rows after the fixed tops: new ones are
  // added after those listed, unmounted ones go with their rows (what was
  // ticked in them too). True when the tops changed.
  bool SetVolumeTops(const std::vector<std::string>& volumes);

 private:
  void UpdateAncestors(TCheckNode* node);
  std::unique_ptr<TCheckNode> MakeTop(const std::string& path);
  // Extra tops and volumes have their own rows, so their parents leave them out.
  bool IsSeparateTop(const std::string& path) const;
  std::vector<std::unique_ptr<TCheckNode>> tops_;
  std::vector<std::string> extraTops_, volumeTops_;
  TFolderLister lister_;
  size_t fixedTops_;
};

// True when `path` is `folder` or lies below it.
bool PathIsAtOrBelow(const std::string& path, const std::string& folder);
