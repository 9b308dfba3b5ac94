// The network's part of the main window: the notice area above the send
// tree, the network button's caption and menu, and the dialogs they open
// (join, connect, network status, old versions). Renders NetworkView() and
// turns the notice buttons and menu entries into network operations.
//
// Thread rules: UI thread.
#pragma once

#include <QFrame>
#include <QObject>
#include <string>
#include <vector>

#include "net/NetworkView.h"

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QVBoxLayout;
class TfrmConnComputer;
class TfrmEditionList;
class TfrmJoinGroup;
class TfrmNeworkStatus;
class TfrmSetting;

// The notice area: the page's lines, its buttons after the last line.
class TNetworkNoticeBar : public QFrame {
  Q_OBJECT
 public:
  explicit TNetworkNoticeBar(QWidget* parent = nullptr);
  void Render(const TNoticeArea& area);

 signals:
  void Action(TNoticeAction action);

 private:
  std::vector<std::string> shownLines_;
  std::vector<std::string> shownButtons_;
  QVBoxLayout* layout_;
};

class TNetworkWindows : public QObject {
  Q_OBJECT
 public:
  // networkAction: the tool bar's "连接方式"; statusAction: "网络状态".
  TNetworkWindows(QWidget* window, TfrmSetting* settings, QAction* networkAction,
                  QAction* statusAction);
  ~TNetworkWindows() override;
  TNetworkNoticeBar* NoticeBar() const { return bar_; }
  TfrmJoinGroup* JoinForm() const { return join_; }
  TfrmConnComputer* ConnForm() const { return conn_; }
  TfrmNeworkStatus* StatusForm() const { return status_; }
  TfrmEditionList* EditionForm() const { return edition_; }
  void Refresh();  // after every view change
  void Act(TNoticeAction action);

 private:
  void RebuildMenu();
  QWidget* window_;
  TfrmSetting* settings_;
  QAction* networkAction_;
  QMenu* menu_;
  std::vector<TNetworkMenuEntry> shownMenu_;
  TNetworkNoticeBar* bar_;
  TfrmJoinGroup* join_;
  TfrmConnComputer* conn_;
  TfrmNeworkStatus* status_;
  TfrmEditionList* edition_;
};
