/*
 * Routes every box call through one pointer to a TMessageBoxes. The headless boxes are used until
 * SetMessageBoxes installs others; they log each text and answer no to every question.
 */
#include "core/MessageBox.h"
#include "core/FaceText.h"

#include "core/Log.h"

namespace {
class THeadlessBoxes : public TMessageBoxes {
 public:
  void Show(const std::string& title, const std::string& text) override {
    LogLine(title + ": " + text);
  }
  bool Confirm(const std::string& text) override {
    LogLine("confirm (answered no without a window): " + text);
    // A headless run therefore never goes ahead where a yes was needed.
    return false;
  }
};
THeadlessBoxes gHeadless;
TMessageBoxes* gBoxes = &gHeadless;
}  // namespace

void SetMessageBoxes(TMessageBoxes* boxes) {
  // Passing nullptr restores the headless boxes. The pointer is stored but not owned, so installed
  // boxes must outlive their use.
  gBoxes = boxes ? boxes : &gHeadless;
}

namespace MyMessageBox {
// The titles are kinds, translated where a window shows them.
void ShowError(const std::string& text) {
  gBoxes->Show(FACE_NOOP("Face", "Error"), text);
}
void ShowErrorTop(const std::string& text) {
  gBoxes->Show(FACE_NOOP("Face", "Error"), text);
}
void ShowOk(const std::string& text) {
  gBoxes->Show(FACE_NOOP("Face", "OK"), text);
}
void ShowWarnning(const std::string& text) {
  gBoxes->Show(FACE_NOOP("Face", "Warning"), text);
}
bool ShowConfirm(const std::string& text) {
  return gBoxes->Confirm(text);
}
bool ShowRemoveComfirm() {
  return ShowConfirm(Face::tr("您确定要删除吗？"));
}
bool ShowClearComfirm() {
  return ShowConfirm(Face::tr("Are you sure to clear all success records?"));
}
}  // namespace MyMessageBox
