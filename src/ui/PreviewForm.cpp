/*
 * Runs the preview dialog: Prepare picks the page for the file's kind and clears it, PreviewFile
 * then asks SharePreviewApi for a preview, and a 100 ms pump polls the request until it is done
 * and hands the result to ShowResult. Pictures use a ring of label pages, so a picture already
 * drawn is shown again without a new request. A result is shown only if its path is still the one
 * shown, and closing the dialog drops the request, the ring and the path. The find box keeps its
 * history in the ini file, reloaded here and rewritten on each search.
 */
#include "ui/PreviewForm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/AppData.h"
#include "core/IniFile.h"
#include "sharedown/ShareDownControl.h"
#include "ui/Icons.h"
#include "ui/QtText.h"
#include "ui/view/ExplorerTree.h"
#include "ui/view/ExplorerWindow.h"

using QtText::Q;
using QtText::S;
using QtText::U;

namespace {
// Picture pages take stack indexes 0 to kPages - 1, and the other pages follow in this order; the
// constructor's addWidget calls must keep the same order.
constexpr int kWordPage = TPreviewPageRing::kPages, kSheetPage = kWordPage + 1,
              kArchivePage = kWordPage + 2, kTextPage = kWordPage + 3, kExePage = kWordPage + 4,
              kMusicPage = kWordPage + 5;
// How long a preview may take before the marquee shows.
constexpr int kMarqueeDelayMs = 300;

// Pictures map to 0 here, but Prepare picks their page from the ring; any unlisted kind falls back
// to the text page.
int PageOf(TPreviewKind kind) {
  switch (kind) {
    case TPreviewKind::Word:
      return kWordPage;
    case TPreviewKind::Excel:
      return kSheetPage;
    case TPreviewKind::Archive:
      return kArchivePage;
    case TPreviewKind::Program:
      return kExePage;
    case TPreviewKind::Music:
      return kMusicPage;
    case TPreviewKind::Text:
      return kTextPage;
    case TPreviewKind::Picture:
      return 0;
  }
  return kTextPage;
}
}  // namespace

TfrmPreView::TfrmPreView(QWidget* parent) : QDialog(parent) {
  setObjectName(PreviewView::kWindow);
  setWindowTitle(Q(Face::tr("预览")));
  resize(520, 480);
  auto* outer = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  icon_ = new QLabel(this);
  path_ = new QLabel(this);
  path_->setObjectName("lbPath");
  path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  head->addWidget(icon_);
  head->addWidget(path_, 1);
  download_ = new QPushButton(Q(Face::tr("下载")), this);
  download_->setObjectName("btnDownload");
  head->addWidget(download_);
  outer->addLayout(head);

  pages_ = new QStackedWidget(this);
  // The picture labels are added first, so their stack indexes equal their ring positions.
  for (auto& p : pictures_) {
    p = new QLabel(pages_);
    p->setAlignment(Qt::AlignCenter);
    p->setMinimumSize(200, 150);
    p->setStyleSheet("background: white");
    pages_->addWidget(p);
  }
  word_ = new QTextEdit(pages_);
  word_->setReadOnly(true);
  pages_->addWidget(word_);
  sheet_ = new QTableWidget(pages_);
  sheet_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  pages_->addWidget(sheet_);
  archive_ = new QTreeWidget(pages_);
  archive_->setRootIsDecorated(false);
  archive_->setHeaderLabels({Q(Face::tr("名称")), Q(Face::tr("大小")), Q(Face::tr("修改时间"))});
  pages_->addWidget(archive_);
  auto* textPage = new QWidget(pages_);
  auto* tl = new QVBoxLayout(textPage);
  tl->setContentsMargins(0, 0, 0, 0);
  auto* findRow = new QHBoxLayout;
  find_ = new QComboBox(textPage);
  find_->setObjectName("cbbFind");
  find_->setEditable(true);
  auto* findNext = new QPushButton(Q(Face::tr("搜下一个")), textPage);
  findNext->setObjectName("btnFindNext");
  notFound_ = new QLabel(textPage);
  notFound_->hide();
  findRow->addWidget(find_, 1);
  findRow->addWidget(findNext);
  findRow->addWidget(notFound_);
  tl->addLayout(findRow);
  text_ = new QPlainTextEdit(textPage);
  text_->setReadOnly(true);
  tl->addWidget(text_);
  pages_->addWidget(textPage);
  auto* exePage = new QWidget(pages_);
  auto* el = new QVBoxLayout(exePage);
  exeIcon_ = new QLabel(exePage);
  exeIcon_->setMinimumHeight(64);
  exeLines_ = new QListWidget(exePage);
  el->addWidget(exeIcon_);
  el->addWidget(exeLines_, 1);
  pages_->addWidget(exePage);
  musicLines_ = new QListWidget(pages_);
  pages_->addWidget(musicLines_);
  outer->addWidget(pages_, 1);

  auto* foot = new QHBoxLayout;
  status_ = new QLabel(this);
  status_->setObjectName("plStatus");
  bar_ = new QProgressBar(this);
  bar_->setRange(0, 0);  // a marquee
  bar_->setMaximumHeight(12);
  bar_->hide();
  foot->addWidget(status_, 1);
  foot->addWidget(bar_, 1);
  outer->addLayout(foot);

  TMyIniFile ini(MyIniFile::getIniFilePath());
  // A stored count outside 0 to kMaxFindHistory is clamped, and empty saved words are skipped
  // below.
  int count = std::clamp(ini.ReadInteger(PreviewView::kWindow, "cbbFindCount", 0), 0,
                         int(PreviewView::kMaxFindHistory));
  for (int i = 0; i < count; ++i) {
    std::string w = ini.ReadString(PreviewView::kWindow, "cbbFind" + std::to_string(i), "");
    if (!w.empty()) findHistory_.push_back(w);
  }
  for (const auto& w : findHistory_) find_->addItem(Q(w));
  // The box starts empty even though the history is loaded as items.
  find_->setCurrentText("");

  auto findOnce = [this] { FindNext(S(find_->currentText())); };
  connect(findNext, &QPushButton::clicked, this, findOnce);
  connect(find_->lineEdit(), &QLineEdit::returnPressed, this, findOnce);
  connect(download_, &QPushButton::clicked, this, [this] { Download(); });
  pump_.setInterval(100);
  connect(&pump_, &QTimer::timeout, this, [this] { Pump(); });
  marquee_.setSingleShot(true);
  // The single shot shows the marquee only if the request is still pending after the delay, so
  // quick previews never flash it.
  connect(&marquee_, &QTimer::timeout, this, [this] {
    if (pending_) bar_->show();
  });
}

TfrmPreView::~TfrmPreView() {
  if (pending_) SharePreviewApi::Close(pending_);
}

void TfrmPreView::ClearPages() {
  word_->clear();
  sheet_->clear();
  // QTableWidget::clear removes items and headers but keeps the dimensions, so rows and columns
  // are reset separately.
  sheet_->setRowCount(0);
  sheet_->setColumnCount(0);
  archive_->clear();
  text_->clear();
  notFound_->hide();
  exeIcon_->clear();
  exeLines_->clear();
  musicLines_->clear();
}

void TfrmPreView::SetStatus(const QString& text) {
  status_->setText(text);
}

bool TfrmPreView::Prepare(const std::string& filePath, const std::string& ownerId) {
  // Any earlier request is closed first; its late result could not be read anyway once pending_ is
  // reset.
  if (pending_) SharePreviewApi::Close(pending_);
  pending_ = 0;
  showPath_ = filePath;
  owner_ = ownerId;
  kind_ = PreviewKind::Of(filePath);
  path_->setText(Q(filePath));
  setWindowTitle(Q(PreviewView::Title(filePath)));
  icon_->setPixmap(TMyIcon::getIconByFileExt(ExplorerPath::NameOf(filePath)).pixmap(24, 24));
  SetStatus("");
  if (!isVisible()) show();
  if (kind_ == TPreviewKind::Picture) {
    int shown = ring_.Find(filePath);
    if (shown >= 0) {
      // The page already holds this picture, so no new request is made and the caller must not
      // send one.
      pages_->setCurrentIndex(shown);  // made before: no new request
      return false;
    }
    // Takes a ring page for this path and blanks it before it is shown.
    pictureAt_ = ring_.Take(filePath);
    pictures_[pictureAt_]->clear();
    pages_->setCurrentIndex(pictureAt_);
  } else {
    pages_->setCurrentIndex(PageOf(kind_));
    ClearPages();
  }
  return true;
}

void TfrmPreView::PreviewFile(const std::string& filePath, const std::string& ownerId) {
  if (!Prepare(filePath, ownerId)) return;
  // Every picture page fills the same stack, so page 0's size stands for the target; at least 1 by
  // 1 is asked even before layout gives it a size.
  QSize area = pictures_[0]->size();
  pending_ = SharePreviewApi::Preview(filePath, ownerId, std::max(area.width(), 1),
                                      std::max(area.height(), 1));
  bar_->hide();
  marquee_.start(kMarqueeDelayMs);
  pump_.start();
}

void TfrmPreView::Pump() {
  if (!pending_) {
    pump_.stop();
    return;
  }
  TPreviewResult r;
  // A failed read ends the request without a result; the next tick sees no pending request and
  // stops the pump.
  if (!SharePreviewApi::Read(pending_, r)) {
    pending_ = 0;
    bar_->hide();
    return;
  }
  // A partial result keeps the pump running.
  if (!r.Done) return;
  SharePreviewApi::Close(pending_);
  pending_ = 0;
  pump_.stop();
  bar_->hide();
  ShowResult(r);
}

void TfrmPreView::DrawPicture(int page, const std::string& jpeg) {
  QImage image;
  QLabel* label = pictures_[page];
  if (!image.loadFromData(reinterpret_cast<const uchar*>(jpeg.data()), int(jpeg.size()))) {
    // An image that does not decode frees its ring page, so a later request for the same path is
    // not treated as already drawn.
    ring_.Forget(page);
    label->clear();
    return;
  }
  // The image is scaled into the rectangle returned for this label's size and drawn on a white
  // canvas the size of the label.
  QPixmap canvas(label->size());
  canvas.fill(Qt::white);
  TOutputParams fit = MyPictureUtil::FindPreviewPoint(
      {image.width(), image.height(), canvas.width(), canvas.height(), true});
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(fit.ShowX, fit.ShowY, fit.ShowWidth, fit.ShowHeigh), image);
  painter.end();
  label->setPixmap(canvas);
}

void TfrmPreView::ShowResult(const TPreviewResult& r) {
  // A result for a file no longer shown is dropped.
  if (r.FilePath != showPath_) return;
  // These two statuses show only the status text and keep the previous page content; a picture's
  // page is freed so it can be asked for again.
  if (r.Status == "Owner Busy" || r.Status == "Cannot Connect to Owner") {
    SetStatus(Q(Face::tr(r.Status.c_str())));  // marked in ExplorerWindow.h
    if (r.Kind == TPreviewKind::Picture) ring_.Forget(pictureAt_);
    return;
  }
  // Never a blank page without a word.
  const std::string nothing = PreviewView::NothingShownText(r);
  SetStatus(Q(nothing));
  switch (r.Kind) {
    case TPreviewKind::Picture:
      // The ring page may have been given to another picture since the request; the result is then
      // dropped.
      if (!ring_.Holds(pictureAt_, r.FilePath)) return;
      if (!nothing.empty()) {
        // A picture with no data shows the explanation on its page, and its ring page is freed for
        // a retry.
        pictures_[pictureAt_]->setText(Q(nothing));
        ring_.Forget(pictureAt_);
        return;
      }
      DrawPicture(pictureAt_, r.Data);
      break;
    case TPreviewKind::Word:
      word_->setPlainText(Q(r.Text));
      break;
    case TPreviewKind::Excel: {
      int cols = r.Sheet.ColCount;
      sheet_->setColumnCount(cols);
      QStringList names;
      for (const auto& n : PreviewView::ExcelColumns(cols)) names << Q(n);
      sheet_->setHorizontalHeaderLabels(names);
      sheet_->setRowCount(int(r.Sheet.Rows.size()));
      for (size_t row = 0; row < r.Sheet.Rows.size(); ++row)
        for (int c = 0; c < cols; ++c)
          sheet_->setItem(int(row), c, new QTableWidgetItem(Q(r.Sheet.Rows[row][size_t(c)])));
      // All columns get the same width, derived from the viewport width and the column count.
      int width = PreviewView::ExcelColumnWidth(sheet_->viewport()->width(), cols);
      for (int c = 0; c < cols; ++c) sheet_->setColumnWidth(c, width);
      break;
    }
    case TPreviewKind::Archive:
      for (const auto& row : PreviewView::ArchiveRows(r.Entries)) {
        auto* item = new QTreeWidgetItem(archive_, {Q(row.Name), Q(row.Size), Q(row.Time)});
        item->setIcon(
            0, row.IsFolder ? TMyIcon::ForName("folder") : TMyIcon::getIconByFileExt(row.Name));
      }
      // Only the name column is sized to its content.
      archive_->resizeColumnToContents(0);
      break;
    case TPreviewKind::Text: {
      bool can = false;
      text_->setPlainText(Q(PreviewView::TextPage(r.Data, can)));
      break;
    }
    case TPreviewKind::Program: {
      QPixmap icon;
      // The icon is shown only when the owner made data and it decodes; the version lines are
      // listed either way.
      if (r.DataMade &&
          icon.loadFromData(reinterpret_cast<const uchar*>(r.Data.data()), uint(r.Data.size())))
        exeIcon_->setPixmap(icon.scaled(48, 48, Qt::KeepAspectRatio));
      for (const auto& line : PreviewView::ProgramLines(r.Exe)) exeLines_->addItem(Q(line));
      break;
    }
    case TPreviewKind::Music:
      for (const auto& line : PreviewView::MusicLines(r.Music)) musicLines_->addItem(Q(line));
      break;
  }
}

bool TfrmPreView::FindNext(const std::string& word) {
  if (word.empty()) return false;
  // The word enters the history, the box is refilled with its signals blocked, and the history is
  // saved before searching.
  PreviewView::AddFindWord(findHistory_, word);
  find_->blockSignals(true);
  find_->clear();
  for (const auto& w : findHistory_) find_->addItem(Q(w));
  find_->setCurrentText(Q(word));
  find_->blockSignals(false);
  TMyIniFile ini(MyIniFile::getIniFilePath());
  ini.WriteInteger(PreviewView::kWindow, "cbbFindCount", int(findHistory_.size()));
  for (size_t i = 0; i < findHistory_.size(); ++i)
    ini.WriteString(PreviewView::kWindow, "cbbFind" + std::to_string(i), findHistory_[i]);
  ini.Save();
  // Positions in UTF-16 units, as the view counts them.
  std::string all = S(text_->toPlainText());
  QTextCursor cursor = text_->textCursor();
  // The search starts after the current selection, so pressing again moves to the next hit.
  // Example: with the selection ending after three characters, from is the std::string length of
  // those three; the hit offset is turned back into a character count through Q of the prefix.
  size_t from = S(text_->toPlainText().left(cursor.selectionEnd())).size();
  size_t at = PreviewView::FindNext(all, word, from);
  if (at == std::string::npos) {
    notFound_->setText(Q(Face::tr("找不到 %1")).arg(Q(word)));
    notFound_->show();
    return false;
  }
  notFound_->hide();
  int start = int(Q(all.substr(0, at)).size());
  cursor.setPosition(start);
  cursor.setPosition(start + int(Q(word).size()), QTextCursor::KeepAnchor);
  text_->setTextCursor(cursor);
  return true;
}

void TfrmPreView::Download() {
  // Without a folder source, or with an empty folder, the button does nothing; UniqueSavePaths
  // picks a save path for the single file.
  std::string folder = saveFolder_ ? saveFolder_() : "";
  if (showPath_.empty() || folder.empty()) return;
  TShareDownAddParams p;
  p.SharePath = showPath_;
  p.OwnerPcID = owner_;
  p.IsFile = true;
  p.SavePath = UniqueSavePaths(folder, {{showPath_, true}}).front();
  ShareDownUserApi::Download(p);
}

void TfrmPreView::closeEvent(QCloseEvent* e) {
  // Closing from the title bar runs the same cleanup as reject.
  reject();
  e->accept();
}

void TfrmPreView::reject() {
  if (pending_) SharePreviewApi::Close(pending_);
  pending_ = 0;
  pump_.stop();
  ring_.Clear();
  for (auto* p : pictures_) p->clear();
  // With the path cleared, late results fail ShowResult's path check and Download does nothing.
  showPath_.clear();
  QDialog::reject();
}
