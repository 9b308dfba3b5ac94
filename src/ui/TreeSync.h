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

// A fingerprint of what a row shows, so an unchanged row is neither built
// nor written again.
class TRowStamp {
 public:
  TRowStamp& operator<<(const std::string& s) {
    for (unsigned char c : s) Mix(c);
    Mix(0xff);
    return *this;
  }
  TRowStamp& operator<<(int64_t v) {
    for (int i = 0; i < 8; ++i) Mix(static_cast<unsigned char>(v >> (8 * i)));
    return *this;
  }
  TRowStamp& operator<<(bool v) { return *this << static_cast<int64_t>(v); }
  TRowStamp& operator<<(int v) { return *this << static_cast<int64_t>(v); }
  quint64 Value() const { return h_; }

 private:
  void Mix(unsigned char c) { h_ = (h_ ^ c) * 1099511628211ULL; }
  quint64 h_ = 1469598103934665603ULL;
};

struct TQtRow {
  QString Key;
  quint64 Stamp = 0;  // 0: always written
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
inline constexpr int kRowStampRole = Qt::UserRole + 2;

void SyncTree(QTreeWidget* tree, const std::vector<TQtRow>& rows);
QTreeWidgetItem* FindChildByKey(QTreeWidgetItem* parent, const QString& key);
QString RowKey(const QTreeWidgetItem* item);
// The selected items, in the order the tree's selection holds them; the
// first is the one the tool bar rules look at.
std::vector<QTreeWidgetItem*> SelectedInOrder(QTreeWidget* tree);

// A context menu mirroring the tool bar: each time it opens it lists the
// bar's actions that are enabled and visible (a disabled button's entry is
// hidden, not greyed); an action without text takes its hint, rewritten as
// a menu caption.
QMenu* MirrorToolbar(QToolBar* bar, QWidget* owner);
