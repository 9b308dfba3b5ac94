// Toolkit-neutral pieces the main window's trees share: picture names, the
// state of a tool button, the hint-row format and the date cell format.
#pragma once

#include <string>

#include "core/DateTime.h"

// Row pictures in front of top-level rows (index = picture number).
enum TRowPicture {
  rpNone = -1,
  rpPcOffline = 0,
  rpThisPc = 5,
  rpPcLan = 6,
  rpPcInternet = 7,
  rpReceiveFolder = 8
};

// Pictures are named, not numbered, so each toolkit maps them its own way:
// "folder", "file", "file:<path>" (the picture of that path, or of its
// extension when it is gone), "ext:<.ext>" (by extension, without the disk),
// and the status pictures "st-completed", "st-incompleted", "st-waiting",
// "st-loading", "st-loaded", "st-error", "st-uploading", "st-analyze",
// "st-space".
namespace IconNames {
std::string ForPath(const std::string& path, bool isFile);
}

// An error row's kind ("Read File Error", "Lost Connect Error", …) as the
// window shows it, translated; the kind itself stays the stored and
// reported value.
std::string ErrorKindText(const std::string& kind);

struct TToolButtonState {
  bool Enabled = false;
  bool Visible = true;
  bool operator==(const TToolButtonState&) const = default;
};
// A button that is shown exactly when it is enabled.
inline TToolButtonState ShownWhen(bool enabled) {
  return {enabled, enabled};
}

// One row of a hover hint: a bold label, then its value.
std::string HintRow(const std::string& label, const std::string& value);

// A tool button's hint as a context-menu caption: the first word kept, each
// further word in lower case, joined by single blanks.
std::string MenuCaptionFromHint(const std::string& hint);

// "mm-dd  hh:nn" (two blanks), or empty for the zero date.
std::string ShortTimeText(TDateTime t);
// The log windows' time: "mm-dd hh:nn" (one blank).
std::string LogTimeText(TDateTime t);
