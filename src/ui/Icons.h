// Pictures for the trees: file and folder pictures from the desktop's icon
// theme (by path, or by extension without touching the disk), the row
// pictures in front of top-level rows, and the program's own status
// pictures, drawn once and kept.
//
// Thread rules: UI thread.
#pragma once

#include <QIcon>
#include <string>

namespace TMyIcon {
// A picture name of the toolkit-neutral views ("folder", "file:<path>",
// "ext:.txt", "st-completed", ...); an empty name gives no picture.
QIcon ForName(const std::string& name);
QIcon getIconByFileExt(const std::string& fileName);
QIcon getIconByFilePath(const std::string& path);
QIcon RowPicture(int index);  // 0 offline, 5 this computer, 6 LAN, 7 Internet, 8 receive folder
// The kind's picture with the "new" mark (an orange dot in its upper right
// corner), so a new folder still looks like a folder.
QIcon WithNewMark(const QIcon& base);
QIcon AppIcon();
// A tool or page button's picture: the desktop theme's, else the program's
// own (drawn for it, compiled in).
QIcon ToolIcon(const char* name);
}  // namespace TMyIcon
