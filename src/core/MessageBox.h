// Message boxes as an interface: the Qt shell shows real boxes; headless,
// texts go to the log and questions get their default answer.
// Thread rules: UI thread only (the boxes are modal).
#pragma once

#include <string>

class TMessageBoxes {
 public:
  virtual ~TMessageBoxes() = default;
  virtual void Show(const std::string& title, const std::string& text) = 0;
  virtual bool Confirm(const std::string& text) = 0;
};

// The boxes in use; the headless ones until a shell installs others.
void SetMessageBoxes(TMessageBoxes* boxes);

namespace MyMessageBox {
void ShowError(const std::string& text);     // "Error"
void ShowErrorTop(const std::string& text);  // "Error", always on top
void ShowOk(const std::string& text);        // "OK"
void ShowWarnning(const std::string& text);  // "Warning"
bool ShowConfirm(const std::string& text);   // Yes gives true
bool ShowRemoveComfirm();
bool ShowClearComfirm();
}  // namespace MyMessageBox
