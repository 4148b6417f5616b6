/*
 * Builds the workbook page in its constructor: the controls are created, named and placed in a
 * five-column grid. No signal is connected and no pointer is kept, so other code reaches a control
 * through its object name, and renaming one here breaks that lookup.
 */
#include "ui/wizard/UOpenExcelDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include "ui/wizard/UFileEdit.h"

namespace qm::ui {

TOpenExcelDlg::TOpenExcelDlg(QWidget* parent) : QWidget(parent) {
  setObjectName("OpenExcelDlg");
  auto* layout = new QGridLayout(this);

  auto* lblDataFile = new QLabel("Open an Excel file", this);
  lblDataFile->setObjectName("lblDataFile");
  auto* edtDataFile = new TFileEdit(this);
  edtDataFile->setObjectName("edtDataFile");
  // The caption before "|" and the masks after it list the same four extensions, so a new one has
  // to be added to both.
  edtDataFile->SetFilter("Excel files (*.xls,*.xlsx,*.xlsb,*.xlsm)|*.xls;*.xlsx;*.xlsb;*.xlsm", "xlsx");
  lblDataFile->setBuddy(edtDataFile->Edit());

  auto* lblSheet = new QLabel("Sheet", this);
  auto* cbbSheet = new QComboBox(this);
  cbbSheet->setObjectName("cbbSheet");
  cbbSheet->setEditable(true);
  // A typed sheet name stays in the edit box and is not added to the list on Return.
  cbbSheet->setInsertPolicy(QComboBox::NoInsert);
  cbbSheet->setMinimumContentsLength(20);
  lblSheet->setBuddy(cbbSheet);
  auto* lblRows = new QLabel(this);
  lblRows->setObjectName("lblRows");
  auto* chkHeader = new QCheckBox("Fieldname in Header", this);
  chkHeader->setObjectName("chkHeader");

  auto* grdSheet = new QTableWidget(this);
  grdSheet->setObjectName("grdSheet");
  grdSheet->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdSheet->setTabKeyNavigation(false);  // Tab leaves the grid; the arrows move inside it
  grdSheet->horizontalHeader()->setVisible(false);
  grdSheet->verticalHeader()->setVisible(false);
  // Row height follows the font: a font 16 pixels high gives rows of 24.
  grdSheet->verticalHeader()->setDefaultSectionSize(grdSheet->fontMetrics().height() + 8);

  layout->addWidget(lblDataFile, 0, 0);
  layout->addWidget(edtDataFile, 0, 1, 1, 4);
  layout->addWidget(lblSheet, 1, 0);
  layout->addWidget(cbbSheet, 1, 1);
  layout->addWidget(lblRows, 1, 2);
  layout->addWidget(chkHeader, 1, 3);
  // Column 4 is empty in the sheet row and takes the spare width, which keeps those controls
  // together on the left while the file box and the grid span across it.
  layout->setColumnStretch(4, 1);
  layout->addWidget(grdSheet, 2, 0, 1, 5);
  layout->setRowStretch(2, 1);
}

}  // namespace qm::ui
