// The window "选择文件或文件夹去下载": the owner's shared folder as a tree
// listed when a row opens, a search page ("搜索文件"), the save folder with
// its history, and the preview window beside it. OK adds the ticked files
// and folders as download items.
//
// Thread rules: UI thread.
#pragma once

#include <QDialog>
#include <QTimer>
#include <map>
#include <string>

#include "ui/view/ExplorerWindow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TfrmPreView;

class TfrmRestoreExplorer : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmRestoreExplorer(QWidget* parent = nullptr);
  ~TfrmRestoreExplorer() override;
  // Opens on rootPath of ownerId and waits for OK (true) or cancel.
  bool ShowExplorer(const std::string& rootPath, const std::string& ownerId, bool isLocal,
                    bool isFile);
  // The same without waiting (tests, pictures).
  void Prepare(const std::string& rootPath, const std::string& ownerId, bool isLocal, bool isFile);
  TExplorerWindowModel& Model() { return model_; }
  QTreeWidget* ExplorerTree() const { return explorerTree_; }
  QTreeWidget* SearchTree() const { return searchTree_; }
  QComboBox* SaveFolder() const { return saveCombo_; }
  QCheckBox* OpenWhenDone() const { return openWhenDone_; }
  QPushButton* OkButton() const { return ok_; }
  TfrmPreView* Preview() const { return preview_; }
  // Takes what has arrived and shows it (the timer does this every 100 ms).
  void Pump();
  void Search(const std::string& text);
  void ShowSearchPage();

 protected:
  void done(int r) override;

 private:
  void Sync(QTreeWidget* w, TExplorerTree& tree,
            std::map<const TExplorerNode*, QTreeWidgetItem*>& items);
  void SyncList(QTreeWidget* w, QTreeWidgetItem* parent,
                const std::vector<std::unique_ptr<TExplorerNode>>& list,
                std::map<const TExplorerNode*, QTreeWidgetItem*>& items);
  void UpdateStatus();
  void UpdateButtons();
  void Accept();
  void PreviewFocused();
  TExplorerNode* NodeOf(QTreeWidgetItem* item) const;
  TExplorerWindowModel model_;
  std::map<const TExplorerNode*, QTreeWidgetItem*> explorerItems_, searchItems_;
  bool syncing_ = false;
  QTabWidget* tabs_;
  QTreeWidget *explorerTree_, *searchTree_;
  QComboBox *searchBox_, *saveCombo_;
  QPushButton *searchButton_, *stopButton_, *ok_, *previewButton_;
  QCheckBox* openWhenDone_;
  QLabel *explorerStatus_, *searchStatus_;
  QProgressBar *explorerBar_, *searchBar_;
  TfrmPreView* preview_;
  QTimer pump_;
  int busyTicks_ = 0;
};
