#include "ui/wizard/USetTableDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include "ui/wizard/UFileEdit.h"
#include "ui/wizard/URadioGroup.h"

namespace qm::ui {

namespace {

template <class W>
W* Named(W* w, const char* name) {
  w->setObjectName(name);
  return w;
}

}  // namespace

TSetTableDlg::TSetTableDlg(QWidget* parent) : QWidget(parent) {
  setObjectName("SetTableDlg");
  auto* layout = new QGridLayout(this);

  auto* lblDestSchema = Named(new QLabel("Schema", this), "lblDestSchema");
  auto* cbbDestSchema = Named(new QComboBox(this), "cbbDestSchema");
  lblDestSchema->setBuddy(cbbDestSchema);

  auto* lblTable = new QLabel("Table", this);
  auto* cbbDestTable = Named(new QComboBox(this), "cbbDestTable");
  cbbDestTable->setMinimumContentsLength(24);
  lblTable->setBuddy(cbbDestTable);
  auto* btnNewTable = Named(new QToolButton(this), "btnNewTable");
  btnNewTable->setText("New");
  btnNewTable->setToolTip("Create New Table");
  auto* btnRefreshTables = Named(new QToolButton(this), "btnRefreshTables");
  btnRefreshTables->setText("Refresh");
  btnRefreshTables->setToolTip("Refresh Tables");

  auto* lblLoadType = new QLabel("Load Type ", this);
  auto* cbbLoadType = Named(new QComboBox(this), "cbbLoadType");
  cbbLoadType->addItems({"Append", "Replace", "Update", "Upsert"});
  lblLoadType->setBuddy(cbbLoadType);
  auto* lblUpdateKey = Named(new QLabel("Update Key", this), "lblUpdateKey");
  auto* cbbUpdateKey = Named(new QComboBox(this), "cbbUpdateKey");
  cbbUpdateKey->setEditable(true);
  cbbUpdateKey->setMinimumContentsLength(16);
  lblUpdateKey->setBuddy(cbbUpdateKey);
  lblUpdateKey->hide();
  cbbUpdateKey->hide();

  auto* rgSaveTo = Named(new TRadioGroup("Save To", {"Database Table", "SQL File"}, this), "rgSaveTo");
  auto* lblSqlFile = Named(new QLabel("SQL File", this), "lblSqlFile");
  auto* edtSqlFile = Named(new TFileEdit(this), "edtSqlFile");
  edtSqlFile->SetFilter("SQL files (*.sql)|*.sql", "sql");
  edtSqlFile->SetDialogKind(TFileEdit::TDialogKind::Save);
  lblSqlFile->setBuddy(edtSqlFile->Edit());
  auto* lblEncoding = new QLabel("Encoding", this);
  auto* cbbEncoding = Named(new QComboBox(this), "cbbEncoding");
  cbbEncoding->addItems({"ANSI", "UTF-8", "UTF-8 + BOM", "Unicode"});
  lblEncoding->setBuddy(cbbEncoding);
  lblSqlFile->setEnabled(false);
  edtSqlFile->setEnabled(false);
  cbbEncoding->setEnabled(false);

  auto* lblMap = new QLabel("Columns Map", this);
  auto* grdFields = Named(new QTableWidget(0, 5, this), "grdFields");
  grdFields->setHorizontalHeaderLabels(
      {"Include", "File Column", "Table Field", "Date/Number Format", "NULLIF"});
  grdFields->verticalHeader()->setVisible(false);
  grdFields->horizontalHeader()->setStretchLastSection(true);
  // Wide enough for each heading and a typical value.
  const int widths[] = {60, 140, 150, 160};
  for (int c = 0; c < 4; ++c) grdFields->setColumnWidth(c, widths[c]);
  grdFields->verticalHeader()->setDefaultSectionSize(grdFields->fontMetrics().height() + 10);
  grdFields->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdFields->setTabKeyNavigation(false);  // Tab leaves the grid; the arrows move inside it
  grdFields->setSelectionMode(QAbstractItemView::SingleSelection);
  grdFields->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked |
                             QAbstractItemView::SelectedClicked);
  lblMap->setBuddy(grdFields);
  auto* btnSelectAll = Named(new QPushButton("Select All", this), "btnSelectAll");
  auto* btnSelectNone = Named(new QPushButton("Select None", this), "btnSelectNone");

  int row = 0;
  layout->addWidget(lblDestSchema, row, 0);
  layout->addWidget(cbbDestSchema, row, 1);
  ++row;
  layout->addWidget(lblTable, row, 0);
  layout->addWidget(cbbDestTable, row, 1);
  auto* tableButtons = new QHBoxLayout;
  tableButtons->addWidget(btnNewTable);
  tableButtons->addWidget(btnRefreshTables);
  tableButtons->addStretch(1);
  layout->addLayout(tableButtons, row, 2, 1, 2);
  ++row;
  layout->addWidget(lblLoadType, row, 0);
  layout->addWidget(cbbLoadType, row, 1);
  layout->addWidget(lblUpdateKey, row, 2);
  layout->addWidget(cbbUpdateKey, row, 3);
  ++row;
  layout->addWidget(rgSaveTo, row, 0, 1, 4);
  ++row;
  layout->addWidget(lblSqlFile, row, 0);
  layout->addWidget(edtSqlFile, row, 1);
  layout->addWidget(lblEncoding, row, 2);
  layout->addWidget(cbbEncoding, row, 3);
  ++row;
  layout->addWidget(lblMap, row, 0);
  ++row;
  layout->addWidget(grdFields, row, 0, 1, 4);
  layout->setRowStretch(row, 1);
  ++row;
  auto* selectButtons = new QHBoxLayout;
  selectButtons->addWidget(btnSelectAll);
  selectButtons->addWidget(btnSelectNone);
  selectButtons->addStretch(1);
  layout->addLayout(selectButtons, row, 0, 1, 4);
  layout->setColumnStretch(1, 1);
  layout->setColumnStretch(3, 1);
}

}  // namespace qm::ui
