// "Open folder" on a file: the desktop's file manager shows the folder with
// the file selected (the freedesktop FileManager1.ShowItems call on the
// session bus); without a bus or a file manager that answers, the folder
// opens as before.
#pragma once

#include <string>

// Installs the call as the engine's way to show a file (MyExplore).
void InstallFileManagerShowItems();
// Shows path selected in its folder; a folder opens itself. Never blocks:
// the answer of the bus is awaited on the UI thread's loop.
void ShowInFileManager(const std::string& path);
