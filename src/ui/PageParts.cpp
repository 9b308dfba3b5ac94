/*
 * Helpers shared by the main window's pages: a tool bar with named actions, a tree configured the
 * same way on every page, a context menu that mirrors the tool bar, a key filter that presses the
 * page's buttons, and small rules for dropped files and row counts.
 */
#include "ui/PageParts.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <filesystem>

#include "core/FaceText.h"
#include "ui/Icons.h"
#include "ui/QtText.h"

namespace fs = std::filesystem;

using QtText::Q;

namespace PageParts {

void Apply(QAction* a, const TToolButtonState& s) {
  a->setVisible(s.Visible);
  a->setEnabled(s.Enabled);
}

// Column 0 stretches while the others get fixed widths: the last one 150 and any middle ones 80.
// Example: with three captions, column 1 is 80 wide and column 2 is 150.
QTreeWidget* MakeTree(QWidget* parent, const char* name, const char* const* captions, int count) {
  auto* tree = new QTreeWidget(parent);
  tree->setObjectName(name);
  QStringList labels;
  for (int i = 0; i < count; ++i) labels << Q(Face::tr(captions[i]));
  tree->setHeaderLabels(labels);
  tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tree->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree->setUniformRowHeights(true);
  tree->setIconSize(QSize(16, 16));
  tree->setToolTipDuration(30000);
  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  // Without this, the last column would absorb the slack instead of column 0.
  tree->header()->setStretchLastSection(false);
  tree->setTextElideMode(Qt::ElideMiddle);  // paths keep their start and their name
  for (int i = 1; i < count; ++i) tree->setColumnWidth(i, i == count - 1 ? 150 : 80);
  return tree;
}

void BindMenu(QTreeWidget* tree, QToolBar* bar) {
  QMenu* menu = MirrorToolbar(bar, tree);
  QObject::connect(
      tree, &QTreeWidget::customContextMenuRequested, tree,
      [tree, menu](const QPoint& p) { menu->popup(tree->viewport()->mapToGlobal(p)); });
}

bool TKeyPresser::eventFilter(QObject* o, QEvent* e) {
  if (e->type() != QEvent::KeyPress) return false;
  int key = static_cast<QKeyEvent*>(e)->key();
  QAction* a = key == Qt::Key_Delete                           ? remove_
               : key == Qt::Key_Return || key == Qt::Key_Enter ? main_
                                                               : nullptr;
  // A disabled or hidden button lets the key pass on to the widget; returning true consumes it
  // only when the action was triggered.
  if (a && a->isEnabled() && a->isVisible()) {
    a->trigger();
    return true;
  }
  return false;
}

std::vector<std::string> DroppedPaths(const QMimeData* mime) {
  std::vector<std::string> paths;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  return paths;
}

size_t ItemCount(const std::vector<TQtRow>& rows) {
  size_t n = 0;
  // Counts each top row and its direct children. Example: two rows with 3 and 0 children give 5.
  for (const auto& r : rows) n += 1 + r.Children.size();
  return n;
}

}  // namespace PageParts

QToolBar* MakeToolBar(QWidget* parent, const char* name) {
  auto* bar = new QToolBar(parent);
  bar->setObjectName(name);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  bar->setIconSize(QSize(16, 16));
  return bar;
}

QAction* AddToolAction(QToolBar* bar, const char* name, const char* caption, const char* hint,
                       const char* themeIcon) {
  // An empty or null caption falls back to the hint for the text, and an empty hint falls back to
  // the caption for the tooltip.
  QString text = Q(Face::tr(caption && *caption ? caption : hint));
  QIcon icon = TMyIcon::ToolIcon(themeIcon);
  auto* a = bar->addAction(icon, text);
  a->setObjectName(name);
  a->setToolTip(Q(Face::tr(hint && *hint ? hint : caption)));
  return a;
}
