#include "ui/DialogParts.h"

#include <QComboBox>
#include <QFileDialog>

#include "sharedown/ShareDownControl.h"

bool BrowseSaveFolder(QWidget* parent, QComboBox* folders) {
  QString folder = QFileDialog::getExistingDirectory(
      parent, QtText::Q(Face::tr("请选择一个文件夹去接收文件")), folders->currentText());
  if (folder.isEmpty()) return false;
  ShareSavePathHistory::AddItem(QtText::S(folder));
  if (folders->findText(folder) < 0) folders->insertItem(0, folder);
  folders->setCurrentText(folder);
  return true;
}
