// What the window "选择文件或文件夹去下载" shows and does, without a toolkit:
// the owner's folder as a tree listed when a row is expanded, the search
// page with its mask and history, the status of each page, and OK, which
// adds the ticked files and folders as download items under unique names
// in the chosen folder, with the completion action on the first only.
//
// Listings and searches run on their queues; Pump takes what has arrived.
// Thread rules: UI thread.
#pragma once

#include <map>
#include <string>
#include <vector>
#include "core/FaceText.h"

#include "sharedown/ShareDownInfo.h"
#include "ui/view/ExplorerTree.h"

class TExplorerWindowModel {
 public:
  static constexpr const char* kWindow = "frmRestoreExplorer";
  static constexpr size_t kMaxHistory = 10;
  static constexpr const char* kOwnerBusy = FACE_NOOP("Face", "Owner Busy");
  static constexpr const char* kNotConnected = FACE_NOOP("Face", "Cannot Connect to Owner");
  static constexpr const char* kLoading = FACE_NOOP("Face", "共享文件夹信息载入中 ...");

  ~TExplorerWindowModel();
  // A new showing for root (a file or folder of owner); asks for its listing.
  void Open(const std::string& rootPath, const std::string& ownerId, bool isLocal, bool isFile);
  void Close();  // stops a running search and drops what is still coming

  // A folder row was expanded: its listing is asked for once.
  void Expand(TExplorerNode* node, bool inSearchTree);
  // Takes the results and ends of the listings and searches in flight;
  // true when something changed.
  bool Pump();

  // The search page.
  static std::string SearchMask(const std::string& text);
  void StartSearch(const std::string& text);
  void StopSearch();
  bool Searching() const { return searching_; }
  const std::vector<std::string>& SearchHistory() const { return history_; }

  // OK: the download items for the selection (explorer tree, then search
  // tree) saved in saveFolder; what was added.
  std::vector<TShareDownAddParams> Accept(const std::string& saveFolder, bool openWhenDone);
  bool CanAccept() const { return explorer_.AnyChecked() || search_.AnyChecked(); }

  TExplorerTree& Explorer() { return explorer_; }
  TExplorerTree& Search() { return search_; }
  // Status of each page: "" (done), kLoading, kOwnerBusy or kNotConnected.
  const std::string& ExplorerStatus() const { return explorerStatus_; }
  const std::string& SearchStatus() const { return searchStatus_; }
  bool ExplorerBusy() const { return !pending_.empty(); }
  const std::string& RootPath() const { return root_; }
  const std::string& OwnerID() const { return owner_; }
  bool IsLocal() const { return isLocal_; }
  bool OpenWhenDone() const { return openWhenDone_; }

  // The stored search history and tick box (settings file).
  void LoadSettings();
  void SaveSettings() const;

 private:
  struct TPending {
    bool InSearchTree = false;
    bool IsSearch = false;  // a search's results, not a listing
    size_t Read = 0;
  };
  void Request(const std::string& folder, bool inSearchTree, bool isFile = false);
  void EndSessions();
  TExplorerTree explorer_, search_;
  std::map<int, TPending> pending_;
  std::string root_, owner_;
  bool isLocal_ = false, isFile_ = false;
  bool searching_ = false;
  bool openWhenDone_ = false;
  std::string explorerStatus_, searchStatus_;
  std::vector<std::string> history_;
};

// The save paths OK gives the selected entries: the save folder and each
// entry's name, made unique against the folder and against each other.
std::vector<std::string> UniqueSavePaths(const std::string& saveFolder,
                                         const std::vector<TShowExplorerFileInfo>& entries);
