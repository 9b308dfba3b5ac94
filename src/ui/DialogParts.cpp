/*
 * Helpers shared by the small dialogs: a folder picker that feeds a combo box and the shared
 * save-path history, a factory for named combo boxes, and a factory for three-column file trees.
 */
#include "ui/DialogParts.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeWidget>

#include "sharedown/ShareDownControl.h"

bool BrowseSaveFolder(QWidget* parent, QComboBox* folders) {
  QString folder = QFileDialog::getExistingDirectory(
      parent, QtText::Q(Face::tr("请选择一个文件夹去接收文件")), folders->currentText());
  // On cancel the dialog returns an empty string; the history and the combo box stay unchanged.
  if (folder.isEmpty()) return false;
  ShareSavePathHistory::AddItem(QtText::S(folder));
  // A folder already in the box is only selected, not added twice. A new folder is inserted at the
  // top.
  if (folders->findText(folder) < 0) folders->insertItem(0, folder);
  folders->setCurrentText(folder);
  return true;
}

QComboBox* Combo(QWidget* parent, const QStringList& items, int selected, const char* name) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->addItems(items);
  c->setCurrentIndex(selected);
  return c;
}

QTreeWidget* FileTree(QWidget* parent, const char* name, const QStringList& captions) {
  auto* tree = new QTreeWidget(parent);
  tree->setObjectName(name);
  tree->setHeaderLabels(captions);
  tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Column 0 takes the spare width, while the size and date columns keep 90 and 130 pixels.
  tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  tree->header()->setStretchLastSection(false);
  tree->setColumnWidth(1, 90);
  tree->setColumnWidth(2, 130);
  return tree;
}
