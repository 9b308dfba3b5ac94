/*
 * Keeps a tree of tri-state check nodes over files and folders and turns it into the list of
 * checked paths. The roots are the fixed tops, the volume tops inserted after them by
 * SetVolumeTops, the extra tops, and any path Locate could not place; entries that are themselves
 * separate tops are left out of their parent's listing so nothing appears twice. Children are read
 * once, on demand, through the lister given to the constructor, which ReadFolderEntries can serve
 * from disk. SetChecked sets a whole subtree and then recomputes every ancestor, and Result
 * reports each highest fully checked node instead of its descendants.
 */
#include "ui/view/CheckTree.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
// Only ASCII letters are lowered; other bytes, including UTF-8, stay as they are.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}
std::string NameOf(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  // A path with no file name part, such as a root, is its own name.
  return name.empty() ? path : name;
}
std::string Join(const std::string& folder, const std::string& name) {
  // Avoids a doubled slash when the folder already ends with one: / and etc give /etc.
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}
// A checked node stands for its whole subtree, so only mixed nodes are descended. Example: A mixed
// with child b checked and c unchecked yields just A/b.
void Collect(const TCheckNode& node, std::vector<std::string>& out) {
  if (node.State == TCheck::Checked) {
    out.push_back(node.Path);
  } else if (node.State == TCheck::Mixed) {
    for (const auto& c : node.Children) Collect(*c, out);
  }
}
void SetSubtree(TCheckNode& node, TCheck state) {
  node.State = state;
  for (auto& c : node.Children) SetSubtree(*c, state);
}
}  // namespace

bool PathIsAtOrBelow(const std::string& path, const std::string& folder) {
  if (path == folder) return true;
  if (folder.empty()) return false;
  // The separator is required, so /data2 is not below /data.
  std::string prefix = folder.ends_with('/') ? folder : folder + "/";
  return path.starts_with(prefix);
}

std::vector<TCheckEntry> ReadFolderEntries(const std::string& folder) {
  std::vector<TCheckEntry> entries;
  std::error_code ec;
  // An error opening or advancing the listing ends it, returning what was read so far; per-entry
  // errors only leave that field at its default.
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    TCheckEntry e;
    e.Name = it->path().filename().string();
    std::error_code ignored;
    e.IsFolder = it->is_directory(ignored);
    if (!e.IsFolder) e.Size = static_cast<int64_t>(it->file_size(ignored));
    auto t = it->last_write_time(ignored);
    // Seconds since the system clock's epoch, converted from the file clock.
    if (!ignored)
      e.ModifiedSecs = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::file_clock::to_sys(t).time_since_epoch())
                           .count();
    entries.push_back(std::move(e));
  }
  return entries;
}

TCheckTree::TCheckTree(const std::vector<std::string>& tops,
                       const std::vector<std::string>& extraTops, TFolderLister lister)
    : extraTops_(extraTops), lister_(std::move(lister)), fixedTops_(tops.size()) {
  for (const auto& p : tops) tops_.push_back(MakeTop(p));
  for (const auto& p : extraTops) tops_.push_back(MakeTop(p));
}

bool TCheckTree::IsSeparateTop(const std::string& path) const {
  return std::find(extraTops_.begin(), extraTops_.end(), path) != extraTops_.end() ||
         std::find(volumeTops_.begin(), volumeTops_.end(), path) != volumeTops_.end();
}

bool TCheckTree::SetVolumeTops(const std::vector<std::string>& volumes) {
  bool changed = false;
  // Tops of volumes no longer listed are removed.
  for (const auto& gone : volumeTops_) {
    if (std::find(volumes.begin(), volumes.end(), gone) != volumes.end()) continue;
    auto it =
        std::find_if(tops_.begin(), tops_.end(), [&](const auto& t) { return t->Path == gone; });
    if (it != tops_.end()) tops_.erase(it);
    changed = true;
  }
  std::vector<std::string> kept;
  for (const auto& v : volumeTops_)
    if (std::find(volumes.begin(), volumes.end(), v) != volumes.end()) kept.push_back(v);
  for (const auto& v : volumes) {
    if (std::find(kept.begin(), kept.end(), v) != kept.end()) continue;
    // After the fixed tops and the volumes already listed.
    auto at = tops_.begin() +
              static_cast<std::ptrdiff_t>(std::min(fixedTops_ + kept.size(), tops_.size()));
    tops_.insert(at, MakeTop(v));
    kept.push_back(v);
    changed = true;
  }
  volumeTops_ = std::move(kept);
  // True when any volume top was added or removed.
  return changed;
}

std::unique_ptr<TCheckNode> TCheckTree::MakeTop(const std::string& path) {
  auto node = std::make_unique<TCheckNode>();
  node->Path = path;
  node->Name = NameOf(path);
  std::error_code ec;
  // A path that does not exist is treated as a folder.
  node->IsFolder = !fs::exists(path, ec) || fs::is_directory(path, ec);
  if (!node->IsFolder) node->Size = static_cast<int64_t>(fs::file_size(path, ec));
  return node;
}

void TCheckTree::ReadChildren(TCheckNode* node) {
  // Children are read at most once; the flag is set before listing, so a folder whose listing came
  // back empty is not listed again.
  if (!node || node->ChildrenRead || !node->IsFolder) return;
  node->ChildrenRead = true;
  auto entries = lister_(node->Path);
  std::erase_if(entries, [&](const TCheckEntry& e) {
    if (e.Name == "." || e.Name == ".." || e.Name.empty()) return true;
    // Entries that are extra or volume tops are dropped, since they already show as tops.
    return IsSeparateTop(Join(node->Path, e.Name));
  });
  // Folders before files, then case-insensitive names; stable_sort keeps names equal after
  // lowering in listing order.
  std::stable_sort(entries.begin(), entries.end(), [](const TCheckEntry& a, const TCheckEntry& b) {
    if (a.IsFolder != b.IsFolder) return a.IsFolder;
    return Lower(a.Name) < Lower(b.Name);
  });
  for (const auto& e : entries) {
    auto child = std::make_unique<TCheckNode>();
    child->Path = Join(node->Path, e.Name);
    child->Name = e.Name;
    child->IsFolder = e.IsFolder;
    child->Size = e.Size;
    child->ModifiedSecs = e.ModifiedSecs;
    child->Parent = node;
    // New children follow a checked parent; under a mixed or unchecked parent they start
    // unchecked.
    child->State = node->State == TCheck::Checked ? TCheck::Checked : TCheck::Unchecked;
    node->Children.push_back(std::move(child));
  }
}

void TCheckTree::ClearAll() {
  for (auto& t : tops_) SetSubtree(*t, TCheck::Unchecked);
}

TCheckNode* TCheckTree::Locate(const std::string& path) {
  // Start at an extra top or a volume when the path lies below one of them.
  size_t start = 0;
  // Without a matching separate top the walk starts at the first top.
  for (size_t i = 0; i < tops_.size(); ++i)
    if (IsSeparateTop(tops_[i]->Path) && PathIsAtOrBelow(path, tops_[i]->Path)) {
      start = i;
      break;
    }
  std::vector<std::unique_ptr<TCheckNode>>* level = &tops_;
  size_t index = start;
  while (index < level->size()) {
    TCheckNode* node = (*level)[index].get();
    if (node->Path == path) {
      SetChecked(node, true);
      return node;
    }
    // A folder on the way is read and marked mixed so the descent enters its children; SetChecked
    // on the found node then recomputes these states from their children.
    if (node->IsFolder && PathIsAtOrBelow(path, node->Path)) {
      ReadChildren(node);
      if (node->State == TCheck::Unchecked) node->State = TCheck::Mixed;
      level = &node->Children;
      index = 0;
      continue;
    }
    ++index;
  }
  // A path found nowhere becomes a new checked top at the end of tops_.
  tops_.push_back(MakeTop(path));
  SetChecked(tops_.back().get(), true);
  return tops_.back().get();
}

void TCheckTree::SetChecked(TCheckNode* node, bool checked) {
  if (!node) return;
  SetSubtree(*node, checked ? TCheck::Checked : TCheck::Unchecked);
  UpdateAncestors(node);
}

void TCheckTree::UpdateAncestors(TCheckNode* node) {
  // Each ancestor up to the top is recomputed from its children only.
  for (TCheckNode* p = node->Parent; p; p = p->Parent) {
    bool all = true, any = false;
    for (const auto& c : p->Children) {
      if (c->State != TCheck::Checked) all = false;
      if (c->State != TCheck::Unchecked) any = true;
    }
    // All children checked gives Checked, any checked or mixed child gives Mixed, otherwise
    // Unchecked. Example: children Checked, Mixed and Unchecked give Mixed.
    p->State = all && !p->Children.empty() ? TCheck::Checked
               : any                       ? TCheck::Mixed
                                           : TCheck::Unchecked;
  }
}

std::vector<std::string> TCheckTree::Result() const {
  std::vector<std::string> out;
  for (const auto& t : tops_) Collect(*t, out);
  return out;
}

bool TCheckTree::AnyChecked() const {
  // Builds the whole result only to test it for emptiness.
  return !Result().empty();
}
