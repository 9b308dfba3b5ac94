// The program's dialogs besides the settings window: the schedule dialog,
// the speed-limit dialogs, the send dialog, the share selection dialog, the
// transfer log window and the receive-completed pop-up, each in its own
// source file. Each renders toolkit-neutral state and hands its result back
// to the caller, which calls the feature operations.
//
// Thread rules: UI thread.
#pragma once

#include <QDialog>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "core/PathUtil.h"
#include "transfer/Scan.h"
#include "ui/view/CheckTree.h"

class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
namespace platform {
class TMountTable;
}

struct TSchedule {
  int Type = 0, Value1 = 0, Value2 = 0;
  bool operator==(const TSchedule&) const = default;
};

// The kind list and one page per kind, as the schedule dialog and the send
// dialog's schedule page show them.
class TScheduleWidget : public QWidget {
  Q_OBJECT
 public:
  explicit TScheduleWidget(QWidget* parent = nullptr);
  void SetSchedule(const TSchedule& s);
  TSchedule GetSchedule() const;
  void Reset();  // "手动", every list at its default

 private:
  QComboBox* kind_;
  QStackedWidget* pages_;
  QComboBox *minutes_, *hours_, *daily_, *weekDay_, *weekHour_, *monthDay_, *monthHour_;
};

class TfrmJobSetting : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmJobSetting(QWidget* parent = nullptr);
  // Caption from the item's file name; true on OK.
  bool ShowSchedule(const std::string& itemPath, TSchedule& schedule);
  void Prepare(const std::string& itemPath, const TSchedule& schedule);
  TScheduleWidget* Schedule() const { return schedule_; }

 private:
  TScheduleWidget* schedule_;
};

struct TSpeedLimit {
  bool IsLimit = false;
  int Type = 0, Value = 0;
  bool operator==(const TSpeedLimit&) const = default;
};
// The send ("传输速度", "限制在:  ") and download ("下载速度", "限制到：  ")
// speed-limit dialogs.
class TfrmSpeedLimit : public QDialog {
  Q_OBJECT
 public:
  TfrmSpeedLimit(const QString& caption, const QString& limitText, QWidget* parent = nullptr);
  bool ResetLimit(TSpeedLimit& limit);  // true on OK with the values read back
  void Prepare(const TSpeedLimit& limit);

 private:
  void UpdateEnabled();
  QRadioButton *limit_, *noLimit_;
  QLineEdit* value_;
  QComboBox* unit_;
};

// A tri-state tree of this computer's files over a TCheckTree. The mounted
// volumes are top rows, followed while the tree lives: a drive plugged in
// appears, one unmounted goes.
class TCheckTreeView : public QObject {
  Q_OBJECT
 public:
  TCheckTreeView(QTreeWidget* tree, std::unique_ptr<TCheckTree> model);
  ~TCheckTreeView() override;
  TCheckTree& Model() { return *model_; }
  void Rebuild();  // after the model changed
  void Locate(const std::string& path);

 signals:
  void Changed();

 private:
  void Fill(QTreeWidgetItem* item, TCheckNode* node);
  void AddChildren(QTreeWidgetItem* item, TCheckNode* node);
  void ReadVolumes();
  QTreeWidget* tree_;
  std::unique_ptr<TCheckTree> model_;
  std::unique_ptr<platform::TMountTable> mounts_;
  bool updating_ = false;
  bool topsChanged_ = false;
};

// The top rows of the file trees: the file system root, the home folder,
// then Desktop and Documents as extra tops (when they exist).
std::vector<std::string> FileTreeTops();
std::vector<std::string> FileTreeExtraTops();

class TfrmSelectShare : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSelectShare(QWidget* parent = nullptr);
  // Pre-checks `current`; true on OK, with the checked paths in `result`.
  bool ShowSelect(const std::vector<std::string>& current, std::vector<std::string>& result);
  void Prepare(const std::vector<std::string>& current);  // fills it without showing it
  TCheckTreeView* View() const { return view_.get(); }

 private:
  QTreeWidget* tree_;
  std::unique_ptr<TCheckTreeView> view_;
};

struct TSendDesRow {
  std::string ID, Name, Folder;
  bool IsOnline = false;
  int64_t AvailableSpace = -1;
};
class TfrmSelectSendItem : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSelectSendItem(QWidget* parent = nullptr);
  bool ShowAddItem(const std::vector<std::string>& sources, const std::vector<std::string>& des,
                   const std::vector<TSendDesRow>& destinations);
  // Fills the dialog as ShowAddItem does, without showing it.
  void Prepare(const std::vector<std::string>& sources, const std::vector<std::string>& des,
               const std::vector<TSendDesRow>& destinations);
  std::vector<std::string> getSourcePathList() const;
  std::vector<std::string> getNetworkDesList() const;
  TSchedule getSchedule() const;
  TFileFilterList IncludeFilters() const;
  TFileFilterList ExcludeFilters() const;
  TCheckTreeView* Sources() const { return sources_.get(); }
  // A rule in one of the two filter lists, shown as its display line.
  void AddFilterRow(QListWidget* list, const TFileFilterInfo& filter);

 private:
  void AddSourcePage();
  void AddDestinationPage();
  void AddFilterPage();
  void Finish();
  QMenu* HistoryMenu(QPushButton* button, bool destinations);
  QTabWidget* pages_;
  QTreeWidget* sourceTree_;
  std::unique_ptr<TCheckTreeView> sources_;
  QTreeWidget* desList_;
  TScheduleWidget* schedule_;
  QListWidget *include_, *exclude_;
  QPushButton* next_;
};

// "我的 PC 选项": this computer's local send destinations and the shares
// shown only in its own tree.
class TfrmLocalSelect : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmLocalSelect(QWidget* parent = nullptr);
  void ShowPage(int page);  // 0 send destinations, 1 local shares
  void Refresh();
  QTabWidget* Pages() const { return pages_; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QTabWidget* pages_;
  QTreeWidget *desList_, *shareList_;
  QString lastFolder_;
};

// The log window of a send item or a download: finished and unfinished files.
struct TLogRow {
  std::string FilePath;
  std::string Time;  // finished rows only
};
class TfrmTransLog : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmTransLog(QWidget* parent = nullptr);
  void ShowLog(const std::string& itemPath, const std::vector<TLogRow>& completed,
               const std::vector<TLogRow>& incompleted);
  QTabWidget* Pages() const { return pages_; }

 private:
  QTabWidget* pages_;
  QTreeWidget *completed_, *incompleted_;
};

// The receive-completed pop-up at the bottom right of the screen.
class TfrmHint : public QWidget {
  Q_OBJECT
 public:
  explicit TfrmHint(QWidget* parent = nullptr);
  void ShowNotice(const QString& title, const QString& path, const QString& fromLabel,
                  const QString& fromText, bool isFile, int seconds);

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QLabel *title_, *icon_, *file_, *from_;
  QPushButton *open_, *run_;
  QTimer* closeTimer_;
  QString path_;
  int seconds_ = 10;
};

// A path the user picked for use (a receive folder, a share, a destination):
// false, with the reason in an error box, when it cannot be used.
bool CheckLocalPath(const std::string& path, MyFilePath::TLocalPathUse use);
