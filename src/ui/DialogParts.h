// Pieces the small dialogs share.
#pragma once

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>

class QComboBox;
class QTreeWidget;

#include "ui/QtText.h"

// A form page's last row: its button (okCaption, named okName) and "取消",
// both on the right.
struct TOkCancel {
  QPushButton* Ok;
  QPushButton* Cancel;
};
inline TOkCancel AddOkCancelRow(QFormLayout* form, QWidget* page, const QString& okCaption,
                                const char* okName) {
  auto* row = new QHBoxLayout();
  row->addStretch();
  TOkCancel buttons{new QPushButton(okCaption, page),
                    new QPushButton(QtText::Q(Face::tr("取消")), page)};
  buttons.Ok->setObjectName(okName);
  row->addWidget(buttons.Ok);
  row->addWidget(buttons.Cancel);
  form->addRow(row);
  return buttons;
}

// "浏览 ..." beside a save-folder box: the folder chosen goes first into the
// box and into the save-path history; false when the user cancelled.
bool BrowseSaveFolder(QWidget* parent, QComboBox* folders);

// A combo box of items with one selected, named for the window tests.
QComboBox* Combo(QWidget* parent, const QStringList& items, int selected, const char* name);
// A file tree of the selection dialogs: name, size and date columns.
QTreeWidget* FileTree(QWidget* parent, const char* name, const QStringList& captions);
