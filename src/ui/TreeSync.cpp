/*
 * Turns a tree of TQtRow values into the items of a QTreeWidget, level by level, reusing each
 * existing item whose stored key matches a row so its expansion and selection survive. SyncTree
 * blocks the tree's signals and hands the invisible root to SyncLevel, which creates, moves or
 * deletes children, calls Apply only when a row's stamp differs from the stored one, and recurses
 * into every row's children. Keys and stamps live in column 0 under kRowKeyRole and kRowStampRole.
 * MirrorToolbar builds a context menu refilled from a tool bar on each opening.
 */
#include "ui/TreeSync.h"

#include <QAction>
#include <QHash>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>

#include "ui/view/ViewRows.h"

namespace {
// Writes only properties that differ from the item's current ones; columns past the end of
// row.Cells get empty text, and every column gets the same hint as tool tip.
void Apply(QTreeWidgetItem* item, const TQtRow& row, int columns) {
  for (int c = 0; c < columns; ++c) {
    QString text = c < row.Cells.size() ? row.Cells[c] : QString();
    if (item->text(c) != text) item->setText(c, text);
    if (item->toolTip(c) != row.Hint) item->setToolTip(c, row.Hint);
  }
  // Pictures are compared by cache key so that unchanged ones cost nothing.
  auto setIcon = [&](int column, const QIcon& icon) {
    if (item->icon(column).cacheKey() != icon.cacheKey()) item->setIcon(column, icon);
  };
  setIcon(0, row.Icon);
  // Column 0 carries the main icon, so a status icon is set only for a column above 0; the default
  // -1 sets none.
  if (row.StatusColumn > 0) setIcon(row.StatusColumn, row.StatusIcon);
  QFont f = item->font(0);
  // Bold and point size 10 go to every column together, though only column 0 is checked.
  if (f.bold() != row.Bold) {
    f.setBold(row.Bold);
    if (row.Bold) f.setPointSize(10);
    for (int c = 0; c < columns; ++c) item->setFont(c, f);
  }
  QBrush fg = row.Dim ? QBrush(Qt::gray) : QBrush();
  // Only column 0's brush is compared, since every column is written with the same one.
  if (item->foreground(0) != fg)
    for (int c = 0; c < columns; ++c) item->setForeground(c, fg);
  if (item->isHidden() != row.Hidden) item->setHidden(row.Hidden);
}

void SyncLevel(QTreeWidgetItem* parent, const std::vector<TQtRow>& rows, int columns,
               bool expandNew) {
  // Each matched row takes its item out of this map, so whatever is left at the end belongs to no
  // row and is deleted.
  QHash<QString, QTreeWidgetItem*> existing;
  for (int i = 0; i < parent->childCount(); ++i)
    existing.insert(RowKey(parent->child(i)), parent->child(i));
  for (size_t i = 0; i < rows.size(); ++i) {
    const TQtRow& row = rows[i];
    QTreeWidgetItem* item = existing.take(row.Key);
    bool created = false;
    if (!item) {
      item = new QTreeWidgetItem();
      item->setData(0, kRowKeyRole, row.Key);
      // Rows are handled in order, so positions 0 to i-1 already hold their final items and index
      // i is where this row belongs.
      parent->insertChild(static_cast<int>(i), item);
      created = true;
    } else if (parent->indexOfChild(item) != static_cast<int>(i)) {
      bool expanded = item->isExpanded();
      bool selected = item->isSelected();
      parent->takeChild(parent->indexOfChild(item));
      parent->insertChild(static_cast<int>(i), item);
      item->setExpanded(expanded);
      item->setSelected(selected);
    }
    // A stamp of 0 means no fingerprint, so such a row is always written; any other stamp skips
    // Apply when it matches the stored one.
    if (row.Stamp == 0 || item->data(0, kRowStampRole).toULongLong() != row.Stamp) {
      Apply(item, row, columns);
      item->setData(0, kRowStampRole, row.Stamp);
    }
    // Children are synced even when this row was unchanged, since their own stamps are checked
    // separately.
    SyncLevel(item, row.Children, columns, expandNew);
    // Only items made in this pass are opened, so a row the user collapsed stays collapsed.
    if (created && expandNew && !row.Children.empty()) item->setExpanded(true);
  }
  for (auto* gone : existing) delete gone;
}
}  // namespace

QString RowKey(const QTreeWidgetItem* item) {
  return item ? item->data(0, kRowKeyRole).toString() : QString();
}

QTreeWidgetItem* FindChildByKey(QTreeWidgetItem* parent, const QString& key) {
  for (int i = 0; i < parent->childCount(); ++i)
    if (RowKey(parent->child(i)) == key) return parent->child(i);
  return nullptr;
}

void SyncTree(QTreeWidget* tree, const std::vector<TQtRow>& rows) {
  // The tree's own signals (expanded, selection) would call back into the
  // page that is refreshing it.
  const bool blocked = tree->blockSignals(true);
  SyncLevel(tree->invisibleRootItem(), rows, tree->columnCount(), true);
  // Restores the earlier blocking state rather than false, so a caller that had already blocked
  // signals keeps them blocked.
  tree->blockSignals(blocked);
}

std::vector<QTreeWidgetItem*> SelectedInOrder(QTreeWidget* tree) {
  std::vector<QTreeWidgetItem*> out;
  for (auto* item : tree->selectedItems()) out.push_back(item);
  return out;
}

QMenu* MirrorToolbar(QToolBar* bar, QWidget* owner) {
  auto* menu = new QMenu(owner);
  menu->setObjectName("Pm" + bar->objectName());
  // Refilled on each opening so the menu follows the bar's current visibility, enablement and
  // texts; clear() drops the previous entries.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, bar] {
    menu->clear();
    // Starting true drops separators before the first entry; staying true after a separator
    // collapses runs of separators into one.
    bool lastWasSeparator = true;
    for (QAction* a : bar->actions()) {
      // Actions carrying a true noMenu property never appear in the menu.
      if (a->property("noMenu").toBool()) continue;
      if (a->isSeparator()) {
        if (!lastWasSeparator) menu->addSeparator();
        lastWasSeparator = true;
        continue;
      }
      if (!a->isVisible() || !a->isEnabled()) continue;
      QString caption = a->text();
      // An action whose text is empty or equals its tool tip gets a caption made from the tool tip
      // by MenuCaptionFromHint.
      if (caption.isEmpty() || caption == a->toolTip())
        caption = QString::fromStdString(MenuCaptionFromHint(a->toolTip().toStdString()));
      QAction* item = menu->addAction(a->icon(), caption);
      // An action with its own menu shares that menu as a submenu; any other entry forwards its
      // trigger to the bar's action.
      if (a->menu()) {
        item->setMenu(a->menu());
      } else {
        QObject::connect(item, &QAction::triggered, a, &QAction::trigger);
      }
      lastWasSeparator = false;
    }
  });
  return menu;
}
