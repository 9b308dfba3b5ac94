/*
 * Hands out the QIcons that the trees, the toolbar and the dialogs show, taken from the desktop
 * icon theme, a shared QFileIconProvider, pictures compiled in as Qt resources, or painted here.
 * Each lookup keeps its answers in a function-local static hash, keyed by lower-cased suffix,
 * path, picture name, row index or the source icon's cacheKey, so a repeated refresh neither
 * repaints nor asks the desktop again. ForName is the entry point for names: "file:" and "ext:"
 * prefixes are passed to the path and extension lookups, and "st-" names to DrawStatus. The path
 * cache and the new-mark cache are emptied whole once they reach 4096 and 512 entries. Resources
 * are registered before any ":/icons/" path is opened.
 */
#include "ui/Icons.h"

#include <QFile>

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace {
// Created on first call and shared by every lookup below.
QFileIconProvider& Provider() {
  static QFileIconProvider provider;
  return provider;
}

QIcon GenericFile() {
  // Looked up once at first use: the theme's generic text picture, otherwise the provider's plain
  // file picture.
  static QIcon icon = QIcon::fromTheme("text-x-generic", Provider().icon(QFileIconProvider::File));
  return icon;
}

// Fully transparent, so anything left unpainted shows the row behind it; 16 pixels unless a size
// is given.
QPixmap Canvas(int size = 16) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  return pm;
}

// The status pictures: a coloured disc with a white mark, so each state is
// told apart by colour and by shape.
QIcon DrawStatus(const QString& kind) {
  QPixmap pm = Canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Grey is kept for every kind that no test below matches, including an unknown "st-" name.
  QColor fill("#7a7a7a");
  if (kind == "st-completed" || kind == "st-loaded") fill = QColor("#2e9e44");
  if (kind == "st-error") fill = QColor("#d0342c");
  if (kind == "st-waiting") fill = QColor("#e0a100");
  if (kind == "st-loading" || kind == "st-uploading") fill = QColor("#2f6fd0");
  if (kind == "st-analyze") fill = QColor("#8a4fc2");
  if (kind == "st-space") fill = QColor("#4d8f9a");
  // The disc is drawn without an outline; the white round-capped pen set next is used only for the
  // marks.
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(QRectF(1, 1, 14, 14));
  QPen pen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  if (kind == "st-completed" || kind == "st-loaded") {
    p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5.5)}));
  } else if (kind == "st-error") {
    p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
  } else if (kind == "st-waiting") {
    p.drawLine(QPointF(8, 4.5), QPointF(8, 8));
    p.drawLine(QPointF(8, 8), QPointF(10.5, 9.5));
  } else if (kind == "st-loading") {
    p.drawLine(QPointF(8, 4), QPointF(8, 11.5));
    p.drawPolyline(QPolygonF({QPointF(5, 8.5), QPointF(8, 11.5), QPointF(11, 8.5)}));
  } else if (kind == "st-uploading") {
    p.drawLine(QPointF(8, 4.5), QPointF(8, 12));
    p.drawPolyline(QPolygonF({QPointF(5, 7.5), QPointF(8, 4.5), QPointF(11, 7.5)}));
  } else if (kind == "st-analyze") {
    p.drawEllipse(QRectF(4.5, 4.5, 5, 5));
    p.drawLine(QPointF(9, 9), QPointF(11.5, 11.5));
  } else if (kind == "st-space") {
    p.drawRect(QRectF(4.5, 5.5, 7, 5));
  } else {  // incompleted
    p.drawLine(QPointF(4.5, 8), QPointF(11.5, 8));
  }
  return QIcon(pm);
}

QIcon Overlay(const QIcon& base, const QColor& dot) {
  // Paints on a 24-pixel copy of the base picture: a 9-pixel dot with a white ring in the lower
  // right corner. The result holds that single size.
  QPixmap pm = base.pixmap(24, 24);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 1));
  p.setBrush(dot);
  p.drawEllipse(QRectF(14, 14, 9, 9));
  return QIcon(pm);
}
}  // namespace

// The program's own pictures live in a static library: registered once
// before the first use (outside any namespace, as Qt asks).
static void RegisterOwnIcons() {
  // A function-local static is initialised once, so the resource is registered at most once
  // however often AppIcon and ToolIcon call this.
  static const bool done = [] {
    Q_INIT_RESOURCE(Icons);
    return true;
  }();
  (void)done;
}

namespace TMyIcon {
QIcon getIconByFileExt(const std::string& fileName) {
  static QHash<QString, QIcon> cache;
  // QFileInfo::suffix takes the text after the last dot, lower-cased here, so "a.TAR.GZ" and
  // "b.gz" share the key "gz".
  QString suffix = QFileInfo(QString::fromStdString(fileName)).suffix().toLower();
  // A name without a suffix, such as "README", gets the generic picture and adds no entry.
  if (suffix.isEmpty()) return GenericFile();
  auto it = cache.find(suffix);
  if (it != cache.end()) return *it;
  QMimeDatabase db;
  // A made-up name built from the suffix, matched by extension only, so no file on disk is read.
  QMimeType type = db.mimeTypeForFile("x." + suffix, QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
  if (icon.isNull()) icon = GenericFile();
  cache.insert(suffix, icon);
  return icon;
}

QIcon getIconByFilePath(const std::string& path) {
  // Asking the desktop for a file's own picture looks at the file, so the
  // answers are kept (trees ask for every row at every refresh).
  static QHash<QString, QIcon> cache;
  QString key = QString::fromStdString(path);
  auto it = cache.find(key);
  if (it != cache.end()) return *it;
  QFileInfo info(key);
  QIcon icon;
  // Directories use the shared folder picture, and it is cached under their path.
  if (info.isDir()) {
    icon = ForName("folder");
  } else if (!info.exists()) {
    return getIconByFileExt(path);  // not kept: the file may come
  } else {
    // The provider looks at the real file; when it gives nothing, the extension decides.
    icon = Provider().icon(info);
    if (icon.isNull()) icon = getIconByFileExt(path);
  }
  // At 4096 entries the whole cache is dropped before the new entry goes in, rather than evicting
  // one entry.
  if (cache.size() >= 4096) cache.clear();
  cache.insert(key, icon);
  return icon;
}

QIcon ForName(const std::string& name) {
  if (name.empty()) return {};
  if (name == "folder") {
    static QIcon folder = QIcon::fromTheme("folder", Provider().icon(QFileIconProvider::Folder));
    return folder;
  }
  if (name == "file") return GenericFile();
  // substr(5) drops "file:", leaving the path.
  if (name.starts_with("file:")) return getIconByFilePath(name.substr(5));
  // "ext:.txt" becomes "x.txt", whose suffix is "txt". "ext:txt" becomes "xtxt", which has no
  // suffix and so gets the generic picture.
  if (name.starts_with("ext:")) return getIconByFileExt("x" + name.substr(4));
  if (name.starts_with("st-")) {
    static QHash<QString, QIcon> drawn;
    QString kind = QString::fromStdString(name);
    auto it = drawn.find(kind);
    // Each status name is painted on first request and then kept.
    if (it == drawn.end()) it = drawn.insert(kind, DrawStatus(kind));
    return *it;
  }
  return {};
}

QIcon RowPicture(int index) {
  // Every index is cached, including the null icon given to the indices the switch does not list.
  static QHash<int, QIcon> cache;
  auto it = cache.find(index);
  if (it != cache.end()) return *it;
  QStyle* style = QApplication::style();
  // Fetched only when the cache misses: the theme's computer picture, otherwise the style's
  // standard one.
  QIcon computer = QIcon::fromTheme("computer", style->standardIcon(QStyle::SP_ComputerIcon));
  QIcon icon;
  switch (index) {
    case 0:
      // A 24-pixel pixmap taken in Disabled mode, so the picture looks greyed.
      icon = QIcon(computer.pixmap(24, 24, QIcon::Disabled));
      break;
    case 5:
      icon = computer;
      break;
    case 6:
      icon = Overlay(computer, QColor("#2e9e44"));
      break;
    case 7:
      icon = Overlay(computer, QColor("#2f6fd0"));
      break;
    case 8:
      icon = QIcon::fromTheme("folder-download", ForName("folder"));
      break;
    default:
      break;
  }
  cache.insert(index, icon);
  return icon;
}

QIcon WithNewMark(const QIcon& base) {
  // Asked on every refresh of every new row: painted once per picture. Per
  // file pictures make many, so the cache starts over past a bound.
  static QHash<qint64, QIcon> cache;
  // Keyed by the base icon's cacheKey, so two QIcon values with the same image but different keys
  // get separate entries.
  auto it = cache.find(base.cacheKey());
  if (it != cache.end()) return *it;
  if (cache.size() >= 512) cache.clear();
  QIcon marked;
  // Three sizes are added so a view can take the one nearest its icon size.
  for (int size : {16, 24, 32}) {
    QPixmap pm = Canvas(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    base.paint(&p, QRect(0, 0, size, size));
    // The dot is 45% of the side. At size 16, d is 7.2 and the dot's rect starts at x = 16 - 7.2 -
    // 0.5 = 8.3, y = 0.5, which puts it in the upper right corner.
    const qreal d = size * 0.45;
    p.setPen(QPen(Qt::white, size >= 24 ? 2 : 1));
    p.setBrush(QColor("#e8590c"));
    p.drawEllipse(QRectF(size - d - 0.5, 0.5, d, d));
    // The painter is ended so all drawing is finished on the pixmap before it is copied into the
    // icon.
    p.end();
    marked.addPixmap(pm);
  }
  cache.insert(base.cacheKey(), marked);
  return marked;
}

QIcon AppIcon() {
  static QIcon icon = [] {
    RegisterOwnIcons();
    QIcon own(":/icons/dovecotebridge.svg");
    // Renders a 32-pixel pixmap as a test, rather than checking isNull, because an icon built from
    // a file path is not null even when it cannot be drawn.
    if (!own.pixmap(32, 32).isNull()) return own;
    // Without the SVG icon engine: a plain round picture.
    QPixmap pm = Canvas(32);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x2e, 0x7d, 0xb8));
    p.setPen(Qt::NoPen);
    p.drawEllipse(2, 2, 28, 28);
    p.setPen(Qt::white);
    p.drawText(pm.rect(), Qt::AlignCenter, "D");
    return QIcon(pm);
  }();
  return icon;
}

QIcon ToolIcon(const char* name) {
  RegisterOwnIcons();
  QString own = QString(":/icons/%1.svg").arg(name);
  // The program's own file is used only if it exists in the resources. fromTheme falls back to it,
  // or to a null icon, when the theme has no picture of that name. Nothing is cached here.
  QIcon fallback = QFile::exists(own) ? QIcon(own) : QIcon();
  return QIcon::fromTheme(name, fallback);
}
}  // namespace TMyIcon
