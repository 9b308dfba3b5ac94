/*
 * Builds the download dialog for a shared item. It shows the share path, the owner and an icon,
 * and offers the save-folder history in an editable combo, a browse button, a file name, a
 * preview, and a drop-down for what happens after the download. ShowSelect fills the dialog
 * through Prepare and runs it modally. On OK it records the folder in the history and stores the
 * chosen completion action, then returns the save path; Cancel returns an empty string. OK closes
 * the dialog only while SavePath is not empty, and every way of closing hides the preview window.
 */
#include "ui/SelectRestoreForm.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "sharedown/ShareDownControl.h"
#include "sharedown/ShareDownInfo.h"
#include "ui/DialogParts.h"
#include "ui/Icons.h"
#include "ui/PreviewForm.h"
#include "ui/QtText.h"
#include "ui/view/ExplorerTree.h"

using QtText::Q;
using QtText::S;
using QtText::U;

TfrmSelectRestore::TfrmSelectRestore(QWidget* parent) : QDialog(parent) {
  setObjectName(SelectRestoreView::kWindow);
  setWindowTitle(Q(Face::tr("下载到 ...")));
  auto* form = new QFormLayout(this);
  auto* head = new QHBoxLayout;
  icon_ = new QLabel(this);
  path_ = new QLabel(this);
  path_->setObjectName("lbSharePath");
  path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  head->addWidget(icon_);
  head->addWidget(path_, 1);
  form->addRow(head);
  owner_ = new QLabel(this);
  owner_->setObjectName("lbOwner");
  form->addRow(Q(Face::tr("拥有者：")), owner_);
  auto* folderRow = new QHBoxLayout;
  saveCombo_ = new QComboBox(this);
  saveCombo_->setObjectName("cbbSavePath");
  saveCombo_->setEditable(true);
  saveCombo_->setMinimumWidth(320);
  auto* browse = new QPushButton(Q(Face::tr("浏览 ...")), this);
  browse->setObjectName("btnBrowse");
  folderRow->addWidget(saveCombo_, 1);
  folderRow->addWidget(browse);
  form->addRow(Q(Face::tr("下载到：")), folderRow);
  name_ = new QLineEdit(this);
  name_->setObjectName("edtFileName");
  form->addRow(Q(Face::tr("文件名：")), name_);

  auto* buttons = new QHBoxLayout;
  auto* preview = new QPushButton(Q(Face::tr("预览")), this);
  preview->setObjectName("btnPreview");
  thenButton_ = new QToolButton(this);
  thenButton_->setObjectName("btnDownType");
  thenButton_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(thenButton_);
  struct {
    const char* caption;
    const char* name;
    TDownThen then;
  } choices[] = {{FACE_NOOP("Face", "下载文件"), "miDown", TDownThen::Download},
                 {FACE_NOOP("Face", "下载完成自动运行"), "miRun", TDownThen::Run},
                 {FACE_NOOP("Face", "下载完成自动打开文件夹"), "miExplorer", TDownThen::Explorer}};
  for (const auto& c : choices) {
    QAction* a = menu->addAction(Q(Face::tr(c.caption)));
    a->setObjectName(c.name);
    // Copied so that each menu action's lambda keeps its own choice.
    TDownThen then = c.then;
    connect(a, &QAction::triggered, this, [this, then] { SetThen(then); });
  }
  thenButton_->setMenu(menu);
  auto* ok = new QPushButton(Q(Face::tr("确定")), this);
  ok->setObjectName("btnOK");
  ok->setDefault(true);
  auto* cancel = new QPushButton(Q(Face::tr("取消")), this);
  buttons->addWidget(preview);
  buttons->addStretch();
  buttons->addWidget(thenButton_);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  form->addRow(buttons);

  preview_ = new TfrmPreView(this);
  // The preview asks for the folder at the moment it needs it, so it sees edits made after the
  // dialog opened.
  preview_->SetSaveFolder([this] { return S(saveCombo_->currentText()); });

  connect(browse, &QPushButton::clicked, this, [this] {
    // Picking a folder resets the name to the default for that folder. A cancelled browse keeps
    // whatever name was typed.
    if (BrowseSaveFolder(this, saveCombo_))
      name_->setText(
          Q(SelectRestoreView::DefaultName(S(saveCombo_->currentText()), sharePath_, isFile_)));
  });
  connect(preview, &QPushButton::clicked, this, [this] {
    // The preview is placed beside the dialog only when it is not yet visible; an open preview
    // stays where it is.
    if (!preview_->isVisible()) preview_->move(frameGeometry().topRight() + QPoint(8, 0));
    preview_->PreviewFile(sharePath_, ownerId_);
  });
  connect(ok, &QPushButton::clicked, this, [this] {
    // OK does nothing while the folder or the name cannot form a save path.
    if (!SavePath().empty()) accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmSelectRestore::SetThen(TDownThen then) {
  then_ = then;
  thenButton_->setText(Q(Face::tr(SelectRestoreView::Caption(then))));
}

void TfrmSelectRestore::Prepare(const std::string& sharePath, const std::string& ownerId,
                                const std::string& ownerName, bool isFile) {
  sharePath_ = sharePath;
  ownerId_ = ownerId;
  isFile_ = isFile;
  path_->setText(Q(sharePath));
  owner_->setText(Q(ownerName));
  icon_->setPixmap((isFile ? TMyIcon::getIconByFileExt(ExplorerPath::NameOf(sharePath))
                           : TMyIcon::ForName("folder"))
                       .pixmap(32, 32));
  saveCombo_->clear();
  // The history is reread on every Prepare. The first entry becomes the current text that
  // DefaultName uses; with no history that text is empty.
  for (const auto& p : ShareDownInfoReadUtil::ReadSavePathHistory()) saveCombo_->addItem(Q(p));
  name_->setText(
      Q(SelectRestoreView::DefaultName(S(saveCombo_->currentText()), sharePath, isFile)));
  // The completion action starts from the choice stored by an earlier Save.
  SetThen(SelectRestoreView::Load());
}

std::string TfrmSelectRestore::SavePath() const {
  return SelectRestoreView::SavePath(S(saveCombo_->currentText()), S(name_->text()));
}

std::string TfrmSelectRestore::ShowSelect(const std::string& sharePath, const std::string& ownerId,
                                          const std::string& ownerName, bool isFile,
                                          std::string& completedType) {
  Prepare(sharePath, ownerId, ownerName, isFile);
  if (exec() != QDialog::Accepted) return "";
  // The folder history and the completion choice are saved only after OK.
  ShareSavePathHistory::AddItem(S(saveCombo_->currentText()));
  SelectRestoreView::Save(then_);
  completedType = SelectRestoreView::CompletedType(then_);
  return SavePath();
}

// done runs for accept, reject and the window's close button alike, so the preview is hidden in
// each case.
void TfrmSelectRestore::done(int r) {
  preview_->hide();
  QDialog::done(r);
}
