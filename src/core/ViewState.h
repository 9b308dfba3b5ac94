// Toolkit-neutral view state of the main window. Face changes write it on the
// UI thread; the Qt window (when there is one) renders it after every change;
// headless, the control client reads it.
//
// Thread rules: UI thread only, for reading and writing.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>
#include "core/FaceText.h"

struct TStatusPanel {
  std::string Text;  // in the source language: control clients read it
  std::string Hint;
  std::string Icon;  // the picture's name
};
// A panel's text as the window shows it: translated, keeping the connecting
// dots and the " ( Security )" mark.
std::string StatusPanelShown(const std::string& text);

enum TStatusPanelIndex {
  spUploadSpeed = 0,
  spDownloadSpeed = 1,
  spNetworkMode = 2,
  spMyStatus = 3
};

// The pop-up that announces a finished reception (shown while its serial
// grows; a new one replaces the one on screen).
struct TPopupNotice {
  int Serial = 0;
  std::string Title;      // "Receive File Completed", translated where shown
  std::string Path;       // the received file or folder
  std::string FromLabel;  // "Receive From", translated where shown
  std::string FromText;   // who sent it
  bool IsFile = true;
};

struct TMainViewState {
  std::string Caption = "Dovecote Bridge";
  bool IsHideForm = false;
  int ActivePage = 0;  // 0 sending, 1 sharing, 2 receiving
  bool ReceiveNewImage = false;
  bool ShareNewImage = false;
  // The hints are translated where they are shown.
  std::array<TStatusPanel, 4> StatusPanels{
      {{"0 B/s", FACE_NOOP("Face", "Upload Speed"), "status-upload"},
       {"0 B/s", FACE_NOOP("Face", "Download Speed"), "status-download"},
       {"局域网", FACE_NOOP("Face", "Network Connections"), "status-lan"},
       {"未连接", FACE_NOOP("Face", "My Computer Status"), "status-offline"}}};
  bool SendFileButtonEnabled = false;  // "传送文件 ..." and "查看"
  TPopupNotice Popup;
};

// Page buttons of the main tool bar, in order, with the page each selects.
struct TPageButton {
  const char* Caption;
  int Page;
};
inline constexpr std::array<TPageButton, 3> kPageButtons{{{FACE_NOOP("Face", "传送"), 0},
                                                          {FACE_NOOP("Face", "接收"), 2},
                                                          {FACE_NOOP("Face", "共享"), 1}}};
inline constexpr std::array<const char*, 3> kPageTitles{
    {FACE_NOOP("Face", "文件传送"), FACE_NOOP("Face", "文件共享"), FACE_NOOP("Face", "文件接收")}};

TMainViewState& MainView();
// Called after a view-state change; the Qt window sets it to refresh itself.
void SetMainViewObserver(std::function<void()> observer);
void NotifyMainViewChanged();
// Page selection as the page buttons do it: the new-items image of the
// receiving and sharing buttons is reset when their page is chosen.
void SelectMainPage(int page);
// The new-items image of the receiving or sharing page button, unless that
// page is the active one.
namespace MainFormApi {
void ShowNewReceive();
void ShowNewShare();
}  // namespace MainFormApi
namespace MyHintAppApi {
// UI thread: raises the receive-completed pop-up.
void ShowReceiveCompleted(const std::string& path, const std::string& from, bool isFile);
}  // namespace MyHintAppApi
