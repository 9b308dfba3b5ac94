#include "core/ViewState.h"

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
  n.Title = "Receive File Completed";
  n.Path = path;
  n.FromLabel = "Receive From";
  n.FromText = from;
  n.IsFile = isFile;
  NotifyMainViewChanged();
}
}  // namespace MyHintAppApi
