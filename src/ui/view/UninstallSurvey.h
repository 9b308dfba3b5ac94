// The uninstall survey ("卸载问卷", started as `dovecotebridge ra`): its
// reasons, the rule that enables "卸载", the cuts of what was typed, the
// two submissions and the two marker files that tell the uninstaller what
// happened. Without a toolkit.
//
// Thread rules: UI thread (the submissions block for at most 20 s).
#pragma once

#include <array>
#include <functional>
#include <string>
#include "core/FaceText.h"

#include "core/WebUrls.h"

namespace UninstallSurvey {
inline constexpr size_t kReasonCount = 6;
inline constexpr std::array<const char*, kReasonCount> kReasons = {
    FACE_NOOP("Face", "软件已经运行在网络的多台PC上，但软件没有发现其他PC"),
    FACE_NOOP("Face", "软件无法传送文件"),
    FACE_NOOP("Face", "软件安装完成之后，无法使用"),
    FACE_NOOP("Face", "我需要一个在线传送服务，但不是在两台PC之间"),
    FACE_NOOP("Face", "我不知道怎样去使用"),
    FACE_NOOP("Face", "其他原因")};
inline constexpr const char* kLock = "Uninstall.Lock";
inline constexpr const char* kCancel = "Uninstall.Cancel";
inline constexpr size_t kMaxOther = 90, kMaxEmail = 90, kMaxSuggestion = 290;

// The ticked reasons in list order joined with "|": an index "0" to "4", or
// the other reason's text for the sixth.
std::string ReasonText(const std::array<bool, kReasonCount>& ticked, const std::string& other);
// "卸载" is enabled when the reasons, the trimmed suggestion and the
// trimmed e-mail are all non-empty.
bool CanUninstall(const std::string& reasons, const std::string& suggestion,
                  const std::string& email);
// The first n characters (not bytes) of text.
std::string Cut(const std::string& text, size_t n);
// The submission's fields: a suggestion's line breaks become "|".
WebForms::TFields Fields(const std::string& pcId, const std::string& reasons,
                         const std::string& suggestion, const std::string& email);
void Submit(const WebForms::TFields& fields);
// The markers in the app-data folder: made empty (truncated), or removed.
bool MakeMarker(const std::string& appData, const char* name);
void RemoveMarker(const std::string& appData, const char* name);
// The mode: the lock marker, the first (empty) submission, the window
// (when given: it fills the entries and returns true on "卸载"), the second
// submission, the lock removed.
struct TEntries {
  std::string Reasons, Suggestion, Email;
};
int Run(const std::string& appData, const std::function<bool(TEntries&)>& window);
}  // namespace UninstallSurvey
