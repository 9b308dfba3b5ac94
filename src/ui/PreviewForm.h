// The preview window ("预览") beside the download explorer or the
// download-to dialog: a page per kind (five picture pages used in turn, a
// document, a sheet, an archive listing, a text with a find box, a
// program's version and icon, music tags), a marquee while the owner makes
// the preview, and a button that downloads the file shown.
//
// Thread rules: UI thread.
#pragma once

#include <QDialog>
#include <QImage>
#include <QTimer>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "sharedown/SharePreviewJob.h"
#include "ui/view/PreviewView.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTextEdit;
class QTreeWidget;

class TfrmPreView : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPreView(QWidget* parent = nullptr);
  ~TfrmPreView() override;
  // Shows the file's kind page and asks the owner for its preview.
  void PreviewFile(const std::string& filePath, const std::string& ownerId);
  // The same without asking (tests, pictures: ShowResult follows); false
  // when the picture is on a page already.
  bool Prepare(const std::string& filePath, const std::string& ownerId);
  // A reply, shown when it is for the file shown now (also for pictures).
  void ShowResult(const TPreviewResult& r);
  bool IsShowing() const { return isVisible(); }
  // Where the download button saves (the explorer's save folder).
  void SetSaveFolder(std::function<std::string()> folder) { saveFolder_ = std::move(folder); }
  const std::string& ShowPath() const { return showPath_; }
  // "搜下一个": selects the next hit in the text page.
  bool FindNext(const std::string& word);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void Pump();
  void ClearPages();
  void SetStatus(const QString& text);
  void DrawPicture(int page, const std::string& jpeg);
  void Download();
  std::string showPath_, owner_;
  TPreviewKind kind_ = TPreviewKind::Text;
  int pending_ = 0;     // the preview result asked for
  int pictureAt_ = -1;  // the ring page the asked picture goes on
  TPreviewPageRing ring_;
  std::array<QLabel*, TPreviewPageRing::kPages> pictures_{};
  std::function<std::string()> saveFolder_;
  std::vector<std::string> findHistory_;
  QLabel *path_, *status_, *icon_, *exeIcon_;
  QProgressBar* bar_;
  QStackedWidget* pages_;
  QTextEdit* word_;
  QTableWidget* sheet_;
  QTreeWidget* archive_;
  QPlainTextEdit* text_;
  QComboBox* find_;
  QLabel* notFound_;
  QListWidget *exeLines_, *musicLines_;
  QPushButton* download_;
  QTimer pump_, marquee_;
};
