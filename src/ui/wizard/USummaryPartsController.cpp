#include "ui/wizard/USummaryPartsController.h"

#include <QStyle>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

#include "common/UFolders.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UDestOptions.h"
#include "engine/USourceOptions.h"
#include "session/UFileSourceOptions.h"
#include "ui/common/UQtText.h"
#include "ui/common/UUserPrompts.h"

namespace qm::ui {

// ------------------------------------------------------------ rows selection

TConvertRowsSelectView::TConvertRowsSelectView(TConvertRowsSelectUIPackage& package) : FPackage(package) {
  Listen(FPackage.cbbConvertRows, &QComboBox::currentIndexChanged, "OnChange", [this] {
    UpdatePartControls();
    RaiseChange();
  });
  Listen(FPackage.edtConvertRows, &QSpinBox::valueChanged, "OnChange", [this] { RaiseChange(); });
  QObject::connect(FPackage.edtSkipRows, &QSpinBox::valueChanged, FPackage.edtSkipRows,
                   [this] { RaiseChange(); });
  DisableEvents();
  FPackage.cbbConvertRows->setCurrentIndex(0);
  UpdatePartControls();
  EnableEvents();
}

void TConvertRowsSelectView::UpdatePartControls() {
  bool part = FPackage.cbbConvertRows->currentIndex() != 0;
  FPackage.edtConvertRows->setVisible(part);
  FPackage.edtSkipRows->setVisible(part);
  FPackage.lblSkipRows->setVisible(part);
}

void TConvertRowsSelectController::SetOptions(TDataConvertModel* model) {
  TDataConvertController::SetOptions(model);
  FRows = TClassRegistry::CheckedCast<TConvertRowsSelectOptions>(model, "TDataConvertModel");
}

void TConvertRowsSelectController::InitUI(TUIPackage* package) {
  auto view = std::make_unique<TConvertRowsSelectView>(*CastPackage<TConvertRowsSelectUIPackage>(package));
  FView = view.get();
  SetView(std::move(view));
}

void TConvertRowsSelectController::SaveSessionOptions() {
  TConvertRowsSelectUIPackage& p = FView->Package();
  FRows->LoadRowsType = p.cbbConvertRows->currentText().toStdString();
  FRows->LoadRows = FRows->LoadRowsType != "All" ? p.edtConvertRows->value() : 0;
  FRows->SkipRows = p.edtSkipRows->value();
}

void TConvertRowsSelectController::LoadSessionOptions() {
  const TConvertRowsSelectOptions stored = *FRows;
  TConvertRowsSelectUIPackage& p = FView->Package();
  FView->DisableEvents();
  int i = p.cbbConvertRows->findText(Q(stored.LoadRowsType), Qt::MatchFixedString);
  if (i >= 0) p.cbbConvertRows->setCurrentIndex(i);
  FView->UpdatePartControls();
  p.edtConvertRows->setValue(stored.LoadRows);
  p.edtSkipRows->setValue(stored.SkipRows);
  FView->EnableEvents();
}

// ------------------------------------------------------------ run options

void TConvertMiscController::SetOptions(TDataConvertModel* model) {
  TDataConvertController::SetOptions(model);
  FMisc = TClassRegistry::CheckedCast<TConvertMiscOptions>(model, "TDataConvertModel");
}

void TConvertMiscController::InitUI(TUIPackage* package) {
  FPackage = CastPackage<TConvertMiscUIPackage>(package);
  // A new session starts with the options' own default (50 errors), not the spin box's 0.
  if (FMisc) FPackage->edtErrorsToAllow->setValue(FMisc->ErrorsToAllow);
  FPackage->edtLogFile->SetTypingAllowed(false);
  QObject::connect(FPackage->edtLogFile, &TFileEdit::fileChanged, FPackage->edtLogFile, [this] {
    CheckLogFile();
    ChildChanged(nullptr);
  });
  QObject::connect(FPackage->edtErrorsToAllow, &QSpinBox::valueChanged, FPackage->edtErrorsToAllow,
                   [this] { ChildChanged(nullptr); });
  FPackage->edtLogFile->SetFileName(TConvertMiscOptions::DefaultLogFile());
}

bool TConvertMiscController::CheckLogFile() {
  std::string path = Trim(FPackage->edtLogFile->FileName());
  if (path.empty()) return true;
  auto* file = dynamic_cast<TFileSourceOptions*>(FSource);
  if (file && !file->DataFile().empty() && path == file->DataFile()) {
    Prompts().Info("Log File can not set to Source Data File.");
    FPackage->edtLogFile->SetFileName("");
    return false;
  }
  // Appending creates a missing file and leaves an existing log as it is.
  errno = 0;
  std::ofstream probe(path, std::ios::app);
  if (!probe) {
    std::string reason = errno ? std::strerror(errno) : "the file can not be opened for writing";
    Prompts().Info("Can not create log file \"" + path + "\": " + reason + ", please select another file.");
    FPackage->edtLogFile->SetFileName("");
    return false;
  }
  return true;
}

void TConvertMiscController::SaveSessionOptions() {
  FMisc->ErrorsToAllow = FPackage->edtErrorsToAllow->value();
  FMisc->LogFile = FPackage->edtLogFile->FileName();
}

void TConvertMiscController::LoadSessionOptions() {
  const TConvertMiscOptions stored = *FMisc;
  const QSignalBlocker block(FPackage->edtErrorsToAllow);
  FPackage->edtErrorsToAllow->setValue(stored.ErrorsToAllow);
  FPackage->edtLogFile->SetFileName(stored.LogFile);
  CheckLogFile();
}

// ------------------------------------------------------------ preview

void TGridPreviewController::InitUI(TUIPackage* package) {
  FGrid = CastPackage<TGridPreviewUIPackage>(package)->grdPreview;
}

void TGridPreviewController::LoadSessionOptions() {
  FillHeader();
  FillData();
  HideUnselected();
}

void TGridPreviewController::FieldMapChanged() {
  FillHeader();
  HideUnselected();
}

bool TGridPreviewController::IsSelected(int sourceColumn) const {
  TSourceOptions* source = SourceOptions();
  if (!source || source->Columns.empty()) return true;
  for (const std::string& c : source->Columns)
    if (c == IntToStr(sourceColumn)) return true;
  return false;
}

void TGridPreviewController::Widen(int column, const std::string& text) {
  if (column >= FGrid->columnCount()) return;
  // The text's drawn width and the cell's padding: upper-case field names are
  // wider than an average character count gives.
  int wanted = FGrid->fontMetrics().horizontalAdvance(Q(text)) +
               2 * FGrid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
  int width = FGrid->columnWidth(column);
  if (width <= MaxAutoWidth && width < wanted)
    FGrid->setColumnWidth(column, wanted);
  else if (width > MaxAutoWidth)
    FGrid->setColumnWidth(column, MaxAutoWidth);
}

void TGridPreviewController::FillData() {
  TSourceOptions* source = SourceOptions();
  int n = source ? source->OriginColumnCount() : 0;
  FGrid->clear();
  FGrid->setColumnCount(n + 1);
  FGrid->setRowCount(1);
  FGrid->setColumnWidth(0, 20);
  FillHeader();
  if (!source) return;
  int r = 1;
  for (const TStringList& row : source->SampleRows) {
    FGrid->setRowCount(r + 1);
    FGrid->setItem(r, 0, new QTableWidgetItem(QString::number(r)));
    for (int c = 0; c < n && c < static_cast<int>(row.size()); ++c) {
      const std::string& value = row[static_cast<size_t>(c)];
      FGrid->setItem(r, c + 1, new QTableWidgetItem(Q(value)));
      Widen(c + 1, value);
    }
    ++r;
  }
  HideUnselected();
}

void TGridPreviewController::FillHeader() {
  TSourceOptions* source = SourceOptions();
  TDestOptions* dest = DestOptions();
  if (!source || !dest || FGrid->rowCount() == 0) return;
  const int n = source->OriginColumnCount();
  const TStringList& fields = dest->DestFieldNames;
  for (int c = 0; c < n && c + 1 < FGrid->columnCount(); ++c) {
    std::string header;
    if (static_cast<int>(fields.size()) == n && source->Columns.empty()) {
      header = fields[static_cast<size_t>(c)];
    } else if (!fields.empty() && n > 0) {
      // The entry of the selection position that this column holds.
      for (size_t k = 0; k < source->Columns.size() && k < fields.size(); ++k)
        if (source->Columns[k] == IntToStr(c)) header = fields[k];
    }
    FGrid->setItem(0, c + 1, new QTableWidgetItem(Q(header)));
    Widen(c + 1, header);
  }
}

void TGridPreviewController::HideUnselected() {
  TSourceOptions* source = SourceOptions();
  int n = source ? source->OriginColumnCount() : 0;
  for (int c = 0; c < n && c + 1 < FGrid->columnCount(); ++c) FGrid->setColumnHidden(c + 1, !IsSelected(c));
}

void TGridPreviewController::SelectColumn(int column) {
  if (column > FGrid->columnCount()) return;
  FGrid->selectColumn(column);
  FGrid->scrollToItem(FGrid->item(0, column), QAbstractItemView::PositionAtTop);
}

}  // namespace qm::ui
