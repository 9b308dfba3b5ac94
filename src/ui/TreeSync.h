// Rendering toolkit-neutral rows into a QTreeWidget: rows are matched by key
// at each level, so selection, focus and expansion survive a refresh, and a
// cell is written only when its text changed (a refresh of an unchanged
// tree costs no repaint). Also: the context menu that mirrors a tool bar.
//
// Thread rules: UI thread.
#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>
#include <vector>

class QMenu;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

struct TQtRow {
  QString Key;
  QStringList Cells;
  QIcon Icon;  // column 0
  QIcon StatusIcon;
  int StatusColumn = -1;
  bool Bold = false;  // roots: bold at size 10
  bool Dim = false;   // drawn lighter (offline)
  QString Hint;       // rich text
  bool Hidden = false;
  std::vector<TQtRow> Children;
};

inline constexpr int kRowKeyRole = Qt::UserRole + 1;

void SyncTree(QTreeWidget* tree, const std::vector<TQtRow>& rows);
QTreeWidgetItem* FindChildByKey(QTreeWidgetItem* parent, const QString& key);
QString RowKey(const QTreeWidgetItem* item);
// Selected items in the order the user selected them, roots before children
// when both are selected at once.
std::vector<QTreeWidgetItem*> SelectedInOrder(QTreeWidget* tree);

// A context menu mirroring the tool bar: each time it opens it lists the
// bar's actions that are enabled and visible (a disabled button's entry is
// hidden, not greyed); an action without text takes its hint, rewritten as
// a menu caption.
QMenu* MirrorToolbar(QToolBar* bar, QWidget* owner);
