// What the main window's pages share: their tool bars, trees and menus,
// the keys that press their buttons, and a few small rules.
//
// Thread rules: UI thread.
#pragma once

#include <QObject>
#include <string>
#include <vector>

#include "ui/TreeSync.h"
#include "ui/view/SendTree.h"

class QAction;
class QMimeData;
class QToolBar;
class QTreeWidget;
class QWidget;

QToolBar* MakeToolBar(QWidget* parent, const char* name);
// Named actions of a page's tool bar, for the window, its tests and the
// context menu that mirrors the bar.
QAction* AddToolAction(QToolBar* bar, const char* name, const char* caption, const char* hint,
                       const char* themeIcon);

namespace PageParts {
void Apply(QAction* a, const TToolButtonState& s);
QTreeWidget* MakeTree(QWidget* parent, const char* name, const char* const* captions, int count);
// The tree's context menu mirrors the bar.
void BindMenu(QTreeWidget* tree, QToolBar* bar);

// Delete presses the page's remove button and Enter its main button, each
// only when that button works.
class TKeyPresser : public QObject {
 public:
  TKeyPresser(QObject* parent, QAction* remove, QAction* main)
      : QObject(parent), remove_(remove), main_(main) {}
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QAction *remove_, *main_;
};

std::vector<std::string> DroppedPaths(const QMimeData* mime);
size_t ItemCount(const std::vector<TQtRow>& rows);
}  // namespace PageParts
