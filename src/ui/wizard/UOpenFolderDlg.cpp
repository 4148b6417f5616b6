/*
 * Builds the folder page's controls and fills the mask combo from a semicolon list. The
 * constructor connects no signals: it sets only the starting state, with the hint hidden and two
 * controls disabled, and later changes come from code that finds the controls by object name.
 * SetFilterList does the same for "cbbFilter", so the name there and in the constructor must
 * agree.
 */
#include "ui/wizard/UOpenFolderDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/wizard/UFileEdit.h"

namespace qm::ui {

namespace {

// Walks the text once, collecting characters until a semicolon outside quotes ends the item. Items
// are trimmed and empty ones dropped: *.xls; "a;b*.xlsx";; gives the two items *.xls and
// a;b*.xlsx. With an unclosed quote the rest of the text, semicolons included, becomes one item.
QStringList SplitQuoted(const std::string& text) {
  QStringList items;
  QString current;
  bool quoted = false;
  for (QChar c : QString::fromStdString(text)) {
    if (c == '"') {
      // The quote itself is not copied to the item. A doubled quote is no escape: it toggles twice
      // and adds nothing.
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      if (!current.trimmed().isEmpty()) items << current.trimmed();
      current.clear();
    } else {
      current += c;
    }
  }
  // The last item has no semicolon after it, so it is still in current when the loop ends.
  if (!current.trimmed().isEmpty()) items << current.trimmed();
  return items;
}

}  // namespace

TOpenFolderDlg::TOpenFolderDlg(QWidget* parent) : QWidget(parent) {
  setObjectName("OpenFolderDlg");
  auto* layout = new QGridLayout(this);

  auto* lblDataFolder = new QLabel("Data Folder", this);
  auto* edtDataFolder = new TFileEdit(this);
  edtDataFolder->setObjectName("edtDataFolder");
  edtDataFolder->SetDialogKind(TFileEdit::TDialogKind::Folder);
  lblDataFolder->setBuddy(edtDataFolder->Edit());

  auto* lblFilter = new QLabel("Filter", this);
  auto* cbbFilter = new QComboBox(this);
  cbbFilter->setObjectName("cbbFilter");
  cbbFilter->setEditable(true);
  cbbFilter->setInsertPolicy(QComboBox::NoInsert);
  // This is edit text only, not a list entry: the combo has no items until SetFilterList adds
  // some.
  cbbFilter->setEditText("*.*");
  lblFilter->setBuddy(cbbFilter);
  auto* chkRecursive = new QCheckBox("Recursive Folders", this);
  chkRecursive->setObjectName("chkRecursive");
  auto* btnPreview = new QPushButton("Preview", this);
  btnPreview->setObjectName("btnPreview");
  btnPreview->setAutoDefault(false);  // Return stays Next
  auto* hintPreview = new QLabel(this);
  hintPreview->setObjectName("hintPreview");
  // A hidden widget takes no room in the layout, so row 2 stays collapsed until the hint is shown.
  hintPreview->setVisible(false);
  hintPreview->setStyleSheet("QLabel { background: #ffffe1; border: 1px solid #a0a0a0; padding: 2px 6px; }");

  auto* lblFileCount = new QLabel("Files :", this);
  lblFileCount->setObjectName("lblFileCount");
  auto* lblFirstFile = new QLabel("First File :", this);
  lblFirstFile->setObjectName("lblFirstFile");
  lblFirstFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // a long path does not widen

  auto* chkFileNameAsColumn = new QCheckBox("FileName As Column", this);
  chkFileNameAsColumn->setObjectName("chkFileNameAsColumn");
  auto* chkWithoutExt = new QCheckBox("Without File Ext", this);
  chkWithoutExt->setObjectName("chkWithoutExt");
  // Starts disabled to match "chkFileNameAsColumn", which starts unchecked.
  chkWithoutExt->setEnabled(false);

  auto* chkMoveFiles = new QCheckBox("After Converting, move successful files to another folder", this);
  chkMoveFiles->setObjectName("chkMoveFiles");
  auto* lblMoveToFolder = new QLabel("Move To Folder", this);
  lblMoveToFolder->setObjectName("lblMoveToFolder");
  auto* edtMoveToFolder = new TFileEdit(this);
  edtMoveToFolder->setObjectName("edtMoveToFolder");
  edtMoveToFolder->SetDialogKind(TFileEdit::TDialogKind::Folder);
  // Matches the unchecked "chkMoveFiles"; only the box is disabled here, its label is not.
  edtMoveToFolder->setEnabled(false);
  lblMoveToFolder->setBuddy(edtMoveToFolder->Edit());

  layout->addWidget(lblDataFolder, 0, 0);
  layout->addWidget(edtDataFolder, 0, 1, 1, 4);
  layout->addWidget(lblFilter, 1, 0);
  layout->addWidget(cbbFilter, 1, 1);
  layout->addWidget(chkRecursive, 1, 2);
  layout->addWidget(btnPreview, 1, 3);
  layout->addWidget(hintPreview, 2, 1, 1, 4, Qt::AlignRight);
  layout->addWidget(lblFileCount, 3, 0, 1, 2);
  layout->addWidget(lblFirstFile, 4, 0, 1, 5);
  layout->addWidget(chkFileNameAsColumn, 5, 0, 1, 2);
  layout->addWidget(chkWithoutExt, 5, 2, 1, 2);
  layout->addWidget(chkMoveFiles, 6, 0, 1, 5);
  layout->addWidget(lblMoveToFolder, 7, 0);
  layout->addWidget(edtMoveToFolder, 7, 1, 1, 4);
  layout->setColumnStretch(4, 1);
  // Row 8 holds nothing and takes the spare height, so the rows above stay packed at the top.
  layout->setRowStretch(8, 1);
}

void TOpenFolderDlg::SetFilterList(const std::string& list) {
  auto* combo = findChild<QComboBox*>("cbbFilter");
  // Clearing first makes a second call replace the masks instead of adding to them.
  combo->clear();
  combo->addItems(SplitQuoted(list));
  // Selecting an item also puts its text into the edit box; a list without items has no index 0 to
  // select.
  if (combo->count() > 0) combo->setCurrentIndex(0);
}

}  // namespace qm::ui
