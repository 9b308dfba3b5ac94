// The windowed program: Qt main thread as the UI thread, the main window,
// the notification-area icon and the exit confirmation.
#pragma once

#include <string>

int RunQtApp(int argc, char** argv, bool hidden);
// A warning box before any window exists (a second start without "h").
void ShowQtWarning(const std::string& text);
