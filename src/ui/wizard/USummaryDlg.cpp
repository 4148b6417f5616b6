#include "ui/wizard/USummaryDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>

#include "ui/wizard/UFileEdit.h"

namespace qm::ui {

TPreviewSummaryDlg::TPreviewSummaryDlg(QWidget* parent) : QWidget(parent) {
  setObjectName("PreviewSummaryDlg");
  auto* layout = new QGridLayout(this);

  auto* memSummary = new QPlainTextEdit(this);
  memSummary->setObjectName("memSummary");
  memSummary->setReadOnly(true);
  memSummary->setMaximumHeight(80);
  memSummary->setFocusPolicy(Qt::ClickFocus);

  auto* grdPreview = new QTableWidget(this);
  grdPreview->setObjectName("grdPreview");
  grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdPreview->setTabKeyNavigation(false);
  grdPreview->horizontalHeader()->setVisible(false);
  grdPreview->verticalHeader()->setVisible(false);
  grdPreview->verticalHeader()->setDefaultSectionSize(grdPreview->fontMetrics().height() + 8);
  grdPreview->setFocusPolicy(Qt::ClickFocus);

  auto* lblConvertRows = new QLabel("Convert Rows ", this);
  auto* cbbConvertRows = new QComboBox(this);
  cbbConvertRows->setObjectName("cbbConvertRows");
  cbbConvertRows->addItems({"All", "Part"});
  lblConvertRows->setBuddy(cbbConvertRows);
  auto* edtConvertRows = new QSpinBox(this);
  edtConvertRows->setObjectName("edtConvertRows");
  edtConvertRows->setRange(0, 1000000000);
  auto* lblSkipRows = new QLabel("Skip Rows", this);
  lblSkipRows->setObjectName("lblSkipRows");
  auto* edtSkipRows = new QSpinBox(this);
  edtSkipRows->setObjectName("edtSkipRows");
  edtSkipRows->setRange(0, 1000000000);
  lblSkipRows->setBuddy(edtSkipRows);
  edtConvertRows->hide();
  edtSkipRows->hide();
  lblSkipRows->hide();

  auto* lblErrors = new QLabel("Errors to allow", this);
  auto* edtErrorsToAllow = new QSpinBox(this);
  edtErrorsToAllow->setObjectName("edtErrorsToAllow");
  edtErrorsToAllow->setRange(0, 1000000000);
  lblErrors->setBuddy(edtErrorsToAllow);
  auto* lblLogFile = new QLabel("Log File", this);
  auto* edtLogFile = new TFileEdit(this);
  edtLogFile->setObjectName("edtLogFile");
  edtLogFile->SetFilter("Log files (*.log)|*.log", "log");
  edtLogFile->SetDialogKind(TFileEdit::TDialogKind::Save);
  lblLogFile->setBuddy(edtLogFile->BrowseButton());

  int row = 0;
  layout->addWidget(new QLabel("Summary", this), row++, 0, 1, 6);
  layout->addWidget(memSummary, row++, 0, 1, 6);
  layout->addWidget(new QLabel("Preview", this), row++, 0, 1, 6);
  layout->addWidget(grdPreview, row, 0, 1, 6);
  layout->setRowStretch(row++, 1);
  layout->addWidget(lblConvertRows, row, 0);
  layout->addWidget(cbbConvertRows, row, 1);
  layout->addWidget(edtConvertRows, row, 2);
  layout->addWidget(lblSkipRows, row, 3);
  layout->addWidget(edtSkipRows, row, 4);
  ++row;
  layout->addWidget(lblErrors, row, 0);
  layout->addWidget(edtErrorsToAllow, row, 1);
  ++row;
  layout->addWidget(lblLogFile, row, 0);
  layout->addWidget(edtLogFile, row, 1, 1, 5);
  layout->setColumnStretch(5, 1);
}

void TPreviewSummaryDlg::ShowSummary(const std::string& text) {
  if (auto* mem = findChild<QPlainTextEdit*>("memSummary")) mem->setPlainText(QString::fromStdString(text));
}

}  // namespace qm::ui
