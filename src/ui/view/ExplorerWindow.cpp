/*
 * Drives the download picker's data without any widgets. Open, Expand and StartSearch start
 * listing or search sessions keyed by id in pending_. Pump polls each session, routes its results
 * into the explorer or search tree, and closes it when it ends. Accept turns the ticked rows into
 * download items with unique save paths. LoadSettings and SaveSettings keep the search history and
 * the open-when-done box in the settings file under kWindow.
 */
#include "ui/view/ExplorerWindow.h"

#include <algorithm>
#include <set>

#include "core/AppData.h"
#include "core/IniFile.h"
#include "sharedown/ShareDownControl.h"
#include "transfer/SaveFolder.h"

namespace {
// A name from the owner as a name here: never a path of its own.
std::string SafeName(const std::string& name) {
  // Any name that could act as a path, or is empty, is replaced by "download".
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos ||
      name.find_first_of("/\\") != std::string::npos)
    return "download";
  return name;
}
}  // namespace

std::vector<std::string> UniqueSavePaths(const std::string& saveFolder,
                                         const std::vector<TShowExplorerFileInfo>& entries) {
  std::vector<std::string> paths;
  std::set<std::string> given;
  for (const auto& e : entries) {
    // Two picked entries of one name (from different folders) get two names.
    std::string path =
        UniqueSavePath(saveFolder, SafeName(ExplorerPath::NameOf(e.FilePath)), e.IsFile, given);
    given.insert(path);
    paths.push_back(path);
  }
  return paths;
}

TExplorerWindowModel::~TExplorerWindowModel() {
  EndSessions();
}

void TExplorerWindowModel::EndSessions() {
  // Every session still in flight is closed, so none outlives the model.
  for (const auto& [id, p] : pending_) ShareResultSessions::Close(id);
  pending_.clear();
}

void TExplorerWindowModel::Open(const std::string& rootPath, const std::string& ownerId,
                                bool isLocal, bool isFile) {
  // Ending the previous showing first keeps old sessions from feeding results into the freshly
  // cleared trees.
  Close();
  root_ = rootPath;
  owner_ = ownerId;
  isLocal_ = isLocal;
  isFile_ = isFile;
  explorer_.Clear();
  search_.Clear();
  searchStatus_.clear();
  TExplorerResultParams top;
  top.FilePath = rootPath;
  top.IsFile = isFile;
  // The root row has no size or time shown. Its Requested flag is set right away because its
  // listing is asked for here.
  TExplorerNode* node = explorer_.AddTop(top, false);
  node->Requested = true;
  Request(rootPath, false, isFile);
}

void TExplorerWindowModel::Close() {
  if (searching_) StopSearch();
  EndSessions();
}

void TExplorerWindowModel::Request(const std::string& folder, bool inSearchTree, bool isFile) {
  int id = isLocal_ ? ShareExplorerUserApi::ReadLocal(folder, isFile)
                    : ShareExplorerUserApi::ReadNetwork(folder, owner_, isFile);
  // A listing session: the flags are the tree it feeds and IsSearch false, with no results read
  // yet.
  pending_[id] = {inSearchTree, false, 0};
  if (!inSearchTree) explorerStatus_ = kLoading;
}

void TExplorerWindowModel::Expand(TExplorerNode* node, bool inSearchTree) {
  if (!node || node->IsFile) return;
  // Expanded is set even when the listing was already asked for, so collapsing and reopening costs
  // no new request.
  node->Expanded = true;
  if (node->Requested) return;
  // The top row was asked for on opening; others the first time they open.
  node->Requested = true;
  Request(node->Path, inSearchTree);
}

bool TExplorerWindowModel::Pump() {
  bool changed = false;
  for (auto it = pending_.begin(); it != pending_.end();) {
    // The count of results already taken is passed on each poll, then grows by what this poll
    // brought.
    auto read = ShareResultSessions::Read(it->first, it->second.Read);
    TPending& p = it->second;
    for (const auto& r : read.Results) {
      if (p.IsSearch) {
        // Search results that arrive after StopSearch are dropped.
        if (searching_) search_.AddTopOrdered(r);
      } else if (p.InSearchTree) {
        search_.AddListed(r, true);
      } else {
        explorer_.AddListed(r, false);
      }
      changed = true;
    }
    p.Read += read.Results.size();
    // A session ends when it is no longer known, or when it is done and this poll brought nothing.
    // A final batch is still taken, and the session closes on the next Pump.
    if (!read.Known || (read.Done && read.Results.empty())) {
      // Only these two exact status texts map to messages. Anything else clears the status, which
      // also removes kLoading.
      std::string status = read.Status == "Owner Busy"                ? kOwnerBusy
                           : read.Status == "Cannot Connect to Owner" ? kNotConnected
                                                                      : "";
      if (p.IsSearch) {
        searching_ = false;
        searchStatus_ = status;
      } else if (!p.InSearchTree) {
        explorerStatus_ = status;
      }
      ShareResultSessions::Close(it->first);
      it = pending_.erase(it);
      changed = true;
      continue;
    }
    ++it;
  }
  return changed;
}

std::string TExplorerWindowModel::SearchMask(const std::string& text) {
  return ShareSearchUserApi::SearchMask(text);
}

void TExplorerWindowModel::StartSearch(const std::string& text) {
  if (searching_) StopSearch();
  search_.Clear();
  searchStatus_.clear();
  if (std::find(history_.begin(), history_.end(), text) == history_.end()) {
    // A new entry goes to the front after trimming to 9, so there are never more than 10. A text
    // already in the list keeps its place.
    if (history_.size() > kMaxHistory - 1) history_.resize(kMaxHistory - 1);
    history_.insert(history_.begin(), text);
  }
  // For a local owner the search page is only reset and no session starts.
  if (isLocal_) return;  // a search asks another computer
  int id = ShareSearchUserApi::AddNetworkItem(root_, owner_, SearchMask(text));
  pending_[id] = {true, true, 0};
  searching_ = true;
}

void TExplorerWindowModel::StopSearch() {
  // No session id is passed. The search session stays in pending_ until Pump ends it.
  ShareSearchUserApi::StopSearch();
  searching_ = false;
}

std::vector<TShareDownAddParams> TExplorerWindowModel::Accept(const std::string& saveFolder,
                                                              bool openWhenDone) {
  openWhenDone_ = openWhenDone;
  std::vector<TShowExplorerFileInfo> entries;
  explorer_.Selection(entries);
  search_.Selection(entries);
  std::vector<TShareDownAddParams> added;
  // With nothing ticked or no folder chosen, neither the save-path history nor the settings are
  // touched.
  if (entries.empty() || saveFolder.empty()) return added;
  ShareSavePathHistory::AddItem(saveFolder);
  // paths[i] belongs to entries[i]; the explorer tree's entries come first, then the search
  // tree's.
  auto paths = UniqueSavePaths(saveFolder, entries);
  for (size_t i = 0; i < entries.size(); ++i) {
    TShareDownAddParams p;
    p.SharePath = entries[i].FilePath;
    p.OwnerPcID = isLocal_ ? std::string(kLocalOwner) : owner_;
    p.IsFile = entries[i].IsFile;
    p.SavePath = paths[i];
    // Opening the folder once is enough: the first item only.
    p.DownCompletedType = i == 0 && openWhenDone ? "Explorer" : "";
    ShareDownUserApi::Download(p);
    added.push_back(p);
  }
  SaveSettings();
  return added;
}

void TExplorerWindowModel::LoadSettings() {
  TMyIniFile ini(MyIniFile::getIniFilePath());
  history_.clear();
  // The stored count is held to 0..10. Empty and repeated entries are skipped, so the history may
  // come out shorter.
  int count = std::clamp(ini.ReadInteger(kWindow, "cbbSearchNameCount", 0), 0, int(kMaxHistory));
  for (int i = 0; i < count; ++i) {
    std::string s = ini.ReadString(kWindow, "cbbSearchName" + std::to_string(i), "");
    if (!s.empty() && std::find(history_.begin(), history_.end(), s) == history_.end())
      history_.push_back(s);
  }
  openWhenDone_ = ini.ReadBool(kWindow, "chkExplorer", false);
}

void TExplorerWindowModel::SaveSettings() const {
  TMyIniFile ini(MyIniFile::getIniFilePath());
  // Keys past the new count may stay in the file; LoadSettings reads only up to the count.
  ini.WriteInteger(kWindow, "cbbSearchNameCount", static_cast<int>(history_.size()));
  for (size_t i = 0; i < history_.size(); ++i)
    ini.WriteString(kWindow, "cbbSearchName" + std::to_string(i), history_[i]);
  ini.WriteBool(kWindow, "chkExplorer", openWhenDone_);
  ini.Save();
}
