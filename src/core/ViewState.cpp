/*
 * Keeps one main-window view state and one observer for its changes. Each function here edits the
 * state through MainView and then calls NotifyMainViewChanged, so a registered observer can redraw
 * after every edit. Choosing a page clears that page's new-items flag, while the new-item calls
 * set the flag only for a page not on screen. StatusPanelShown translates a panel text but leaves
 * its trailing dots and security mark as they are.
 */
#include "core/ViewState.h"

#include "core/FaceText.h"

namespace {
std::function<void()>& Observer() {
  static std::function<void()> observer;
  return observer;
}
}  // namespace

TMainViewState& MainView() {
  static TMainViewState state;
  return state;
}

void SetMainViewObserver(std::function<void()> observer) {
  Observer() = std::move(observer);
}

void NotifyMainViewChanged() {
  if (Observer()) Observer()();
}

void SelectMainPage(int page) {
  // Out-of-range pages fall back to 0, so 5 or -1 selects the sending page.
  if (page < 0 || page > 2) page = 0;
  MainView().ActivePage = page;
  if (page == 2) MainView().ReceiveNewImage = false;
  if (page == 1) MainView().ShareNewImage = false;
  NotifyMainViewChanged();
}

namespace MainFormApi {
void ShowNewReceive() {
  if (MainView().ActivePage != 2) MainView().ReceiveNewImage = true;
  NotifyMainViewChanged();
}
void ShowNewShare() {
  if (MainView().ActivePage != 1) MainView().ShareNewImage = true;
  NotifyMainViewChanged();
}
}  // namespace MainFormApi

namespace MyHintAppApi {
void ShowReceiveCompleted(const std::string& path, const std::string& from, bool isFile) {
  TPopupNotice& n = MainView().Popup;
  n.Serial++;
  n.Title = FACE_NOOP("Face", "Receive File Completed");
  n.Path = path;
  n.FromLabel = FACE_NOOP("Face", "Receive From");
  n.FromText = from;
  n.IsFile = isFile;
  NotifyMainViewChanged();
}
}  // namespace MyHintAppApi

std::string StatusPanelShown(const std::string& text) {
  static const std::string kSecurity = " ( Security )";
  std::string core = text, tail;
  // The size test keeps a text that is exactly the mark from being split, which would leave
  // nothing to translate.
  if (core.size() > kSecurity.size() && core.ends_with(kSecurity)) {
    core.resize(core.size() - kSecurity.size());
    tail = kSecurity;
  }
  // Example: "Connecting... ( Security )" first loses the mark; the last non-dot is 'g' at index
  // 9, so the tail becomes "... ( Security )" and only "Connecting" is translated. A text of only
  // dots gives npos and is translated whole.
  size_t dots = core.find_last_not_of('.');
  if (dots != std::string::npos && dots + 1 < core.size()) {
    tail = core.substr(dots + 1) + tail;
    core.resize(dots + 1);
  }
  return Face::tr(core.c_str()) + tail;
}
