/*
 * Keeps a grid of source columns in step with the source, the target table and the stored session.
 * The view wraps the grid and mutes events around its bulk writes. The controller fills it in a
 * fixed order: source columns first, which rebuilds the rows, then the field and format pick
 * lists, then either automatic matching or the stored entries. Saving turns the included rows, in
 * row order, into the source's column lists and the target's field entries, so entry k pairs with
 * selected column k. The row number serves as the source column's index throughout.
 */
#include "ui/wizard/UTableFieldMapController.h"

#include <QHeaderView>

#include "engine/USourceOptions.h"
#include "session/UColumnMapping.h"
#include "session/UTableDestOptions.h"
#include "ui/common/UQtText.h"
#include "ui/common/UUserPrompts.h"

namespace qm::ui {

namespace {

enum { ColInclude = TFieldMapUIPackage::ColInclude, ColFileColumn = TFieldMapUIPackage::ColFileColumn };
enum { ColTableField = TFieldMapUIPackage::ColTableField, ColFormat = TFieldMapUIPackage::ColFormat };
enum { ColNullIf = TFieldMapUIPackage::ColNullIf };

}  // namespace

// ------------------------------------------------------------ view

TFieldMapView::TFieldMapView(TFieldMapUIPackage& package)
    : FPackage(package),
      FFields(new TComboDelegate(package.grdFields, false)),
      FFormats(new TComboDelegate(package.grdFields, true)) {
  QTableWidget* grid = FPackage.grdFields;
  grid->setColumnCount(TFieldMapUIPackage::ColumnCount);
  grid->setItemDelegateForColumn(ColTableField, FFields);
  grid->setItemDelegateForColumn(ColFormat, FFormats);
  // Noted first, so that the handler below knows which cell changed.
  QObject::connect(grid, &QTableWidget::itemChanged, grid, [this](QTableWidgetItem* item) {
    FEditedRow = item->row();
    FEditedColumn = item->column();
  });
  // Has to stay below the connect above: Qt calls slots in connection order, and ItemEdited relies
  // on the row and column noted there.
  Listen(grid, &QTableWidget::itemChanged, "OnChange", [this] { ItemEdited(); });
  Listen(FPackage.btnSelectAll, &QAbstractButton::clicked, "OnClick", [this] {
    SetAllIncluded(true);
    RaiseChange();
  });
  Listen(FPackage.btnSelectNone, &QAbstractButton::clicked, "OnClick", [this] {
    SetAllIncluded(false);
    RaiseChange();
  });
  // The check box is optional. On a form without it the grid and its two buttons stay as they are,
  // and mapping counts as switched on.
  if (FPackage.cbMapColumns) {
    auto show = [this] {
      bool on = FPackage.cbMapColumns->isChecked();
      for (QWidget* w :
           {static_cast<QWidget*>(FPackage.grdFields), static_cast<QWidget*>(FPackage.btnSelectAll),
            static_cast<QWidget*>(FPackage.btnSelectNone)})
        w->setVisible(on);
    };
    Listen(FPackage.cbMapColumns, &QCheckBox::toggled, "OnClick", [this, show] {
      show();
      RaiseChange();
    });
    // Run once by hand, because toggled fires only on a change and the box may already start
    // unchecked.
    show();
  }
}

// Works from the noted cell. Only an edit in the table field column triggers a new format
// proposal; either way the edit ends in one change, raised after the format cell is filled, so
// listeners see both cells updated.
void TFieldMapView::ItemEdited() {
  int row = FEditedRow, column = FEditedColumn;
  if (column == ColTableField && OnTableFieldChanged) {
    // The proposal written into the format cell is part of this one edit.
    WithEventsOff([&] { OnTableFieldChanged(row); });
  }
  RaiseChange();
}

// Gives every row new items, also rows that existed before. setItem deletes the item it replaces,
// so earlier ticks, fields and formats are lost and callers have to fill the cells again.
void TFieldMapView::SetRowCount(int n) {
  QTableWidget* grid = FPackage.grdFields;
  WithEventsOff([&] {
    grid->setRowCount(n);
    for (int r = 0; r < n; ++r) {
      auto* include = new QTableWidgetItem;
      // Without ItemIsEditable the cell can be ticked but not typed into; the column name below is
      // read-only in the same way.
      include->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      include->setCheckState(Qt::Unchecked);
      grid->setItem(r, ColInclude, include);
      auto* name = new QTableWidgetItem;
      name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      grid->setItem(r, ColFileColumn, name);
      for (int c : {int(ColTableField), int(ColFormat), int(ColNullIf)})
        grid->setItem(r, c, new QTableWidgetItem);
    }
  });
}

// A row outside the grid has no item and counts as not included.
bool TFieldMapView::Included(int row) const {
  QTableWidgetItem* item = FPackage.grdFields->item(row, ColInclude);
  return item && item->checkState() == Qt::Checked;
}

void TFieldMapView::SetIncluded(int row, bool on) {
  if (QTableWidgetItem* item = FPackage.grdFields->item(row, ColInclude))
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

std::string TFieldMapView::CellText(int row, int column) const {
  QTableWidgetItem* item = FPackage.grdFields->item(row, column);
  return item ? item->text().toStdString() : std::string();
}

void TFieldMapView::SetCellText(int row, int column, const std::string& text) {
  QTableWidgetItem* item = FPackage.grdFields->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    FPackage.grdFields->setItem(row, column, item);
  }
  item->setText(Q(text));
}

// Ticks rows with events off, so that a button click leads to the one change its handler raises
// and not to one per row.
void TFieldMapView::SetAllIncluded(bool on) {
  WithEventsOff([&] {
    for (int r = 0; r < RowCount(); ++r) SetIncluded(r, on);
  });
}

void TFieldMapView::SetFieldChoices(const QStringList& fields) {
  FFields->SetChoices(fields);
}

void TFieldMapView::SetFormatChoices(const QStringList& formats) {
  FFormats->SetChoices(formats);
  FPackage.grdFields->setColumnHidden(ColFormat, formats.isEmpty());
}

// Checks in order: at least one row included, each included row has a table field (unless empty
// ones are allowed), and no field is used twice. The first failure is reported and its row
// selected. With column mapping switched off there is nothing to check.
bool TFieldMapView::Validate() {
  if (FPackage.cbMapColumns && !FPackage.cbMapColumns->isChecked()) return true;
  QTableWidget* grid = FPackage.grdFields;
  auto fail = [&](const std::string& message, int row) {
    Prompts().Info(message);
    if (grid->isVisible()) grid->setFocus();
    // Row -1 marks a failure that belongs to no particular row.
    if (row >= 0) {
      grid->selectRow(row);
      grid->scrollToItem(grid->item(row, ColTableField));
    }
    return false;
  };
  std::vector<int> included;
  for (int r = 0; r < RowCount(); ++r)
    if (Included(r)) included.push_back(r);
  if (included.empty()) return fail("please select table fields.", -1);
  if (!AllowEmptyFields) {
    for (int r : included)
      if (Trim(CellText(r, ColTableField)).empty()) return fail("please config field #" + IntToStr(r + 1), r);
  }
  // Names are compared trimmed but with case. Blank ones, possible when AllowEmptyFields is set,
  // are no duplicates of each other. With "ID" in rows 0 and 2, i = 0 and j = 2 give "field #3
  // should not same as field #1" and row 2 is selected; the scan order makes it the later row of
  // the pair.
  for (int i : included) {
    for (int j : included) {
      if (i == j) continue;
      std::string a = Trim(CellText(i, ColTableField)), b = Trim(CellText(j, ColTableField));
      if (!a.empty() && a == b)
        return fail("field #" + IntToStr(j + 1) + " should not same as field #" + IntToStr(i + 1) +
                        " please change it.",
                    j);
    }
  }
  return true;
}

// ------------------------------------------------------------ controller

void TTableFieldMapController::InitUI(TUIPackage* package) {
  auto view = std::make_unique<TFieldMapView>(*CastPackage<TFieldMapUIPackage>(package));
  // The plain pointer is taken before the view is moved into SetView; it is only borrowed here.
  FView = view.get();
  FView->OnTableFieldChanged = [this](int row) {
    SuggestFormat(row, Trim(FView->CellText(row, ColTableField)));
  };
  SetView(std::move(view));
  RefreshFormatList();
}

void TTableFieldMapController::SetDestOptions(TDestOptions* dest) {
  TFieldMapController::SetDestOptions(dest);
  FTableDest = dest ? TClassRegistry::CheckedCast<TTableDestOptions>(dest, "TDestOptions") : nullptr;
  // The options may arrive before InitUI; the format list is then filled by InitUI itself.
  if (FView) RefreshFormatList();
}

void TTableFieldMapController::RefreshFormatList() {
  TStringList formats = DestOptions() ? DestOptions()->DateFormatMatcher().GetFormatList() : TStringList();
  // An unchanged list is not set again. An empty one is passed on every time, because that is what
  // hides the format column on a new view.
  if (formats == FFormatList && FView && FFormatList.size() > 0) return;
  FFormatList = formats;
  FView->SetFormatChoices(Q(formats));
}

// Proposes a format from the field's name and the sample rows of the given source column. The
// result is empty while either side's options are missing. The negative check must come before the
// cast, which would turn -1 into a huge index.
std::string TTableFieldMapController::ProposeFormat(const std::string& fieldName, int column) {
  if (!DestOptions() || !SourceOptions() || column < 0) return "";
  return DestOptions()->DateFormatMatcher().Match(fieldName, static_cast<size_t>(column),
                                                  SourceOptions()->SampleRows);
}

// Overwrites the format cell even when the proposal is empty, so no format of a previously chosen
// field is left behind.
void TTableFieldMapController::SuggestFormat(int row, const std::string& fieldName) {
  FView->SetCellText(row, ColFormat, ProposeFormat(fieldName, row));
}

// Rebuilds the grid with all columns included and "NULL" as NULLIF text. Table field and format
// start empty, because SetRowCount has just made new cells. Without a source the grid ends up with
// no rows.
void TTableFieldMapController::LoadSourceColumns() {
  const TStringList names = SourceOptions() ? SourceOptions()->SourceColumnNames : TStringList();
  FView->WithEventsOff([&] {
    FView->SetRowCount(static_cast<int>(names.size()));
    for (int r = 0; r < static_cast<int>(names.size()); ++r) {
      FView->SetIncluded(r, true);
      FView->SetCellText(r, ColFileColumn, names[static_cast<size_t>(r)]);
      FView->SetCellText(r, ColNullIf, "NULL");
    }
  });
}

TStringList TTableFieldMapController::TableFields() const {
  return FTableDest ? FTableDest->TableStruct().FieldNames() : TStringList();
}

void TTableFieldMapController::LoadDestFields() {
  FView->SetFieldChoices(Q(TableFields()));
  RefreshFormatList();
}

// Matching needs table fields, at least one row, and a source with no fewer columns than the grid
// has rows.
bool TTableFieldMapController::MayAutoMap() const {
  size_t columns = SourceOptions() ? SourceOptions()->SourceColumnNames.size() : 0;
  return !TableFields().empty() && FView->RowCount() > 0 && columns >= static_cast<size_t>(FView->RowCount());
}

void TTableFieldMapController::SourceChanged() {
  LoadSourceColumns();
  if (MayAutoMap()) AutoMap();
}

// The rows are rebuilt first, which drops the mapping to the previous table before the new field
// list is set.
void TTableFieldMapController::DestChanged() {
  LoadSourceColumns();
  LoadDestFields();
  if (MayAutoMap()) AutoMap();
}

// Maps all rows anew, whether included or not, and leaves the ticks alone. The cells are cleared
// first, so a column without a partner ends up blank. A pair with Column 2 and Field 0 writes
// fields[0] into row 2 and then proposes that row's format.
void TTableFieldMapController::AutoMap() {
  TStringList columns;
  for (int r = 0; r < FView->RowCount(); ++r) columns.push_back(FView->CellText(r, ColFileColumn));
  const TStringList fields = TableFields();
  TColumnMapping mapping = MapColumnsToFields(columns, fields, {});
  FView->WithEventsOff([&] {
    for (int r = 0; r < FView->RowCount(); ++r) {
      FView->SetCellText(r, ColTableField, "");
      FView->SetCellText(r, ColFormat, "");
      FView->SetCellText(r, ColNullIf, "NULL");
    }
    for (const TColumnFieldPair& p : mapping.Pairs) {
      const std::string& field = fields[static_cast<size_t>(p.Field)];
      FView->SetCellText(p.Column, ColTableField, field);
      SuggestFormat(p.Column, field);
    }
  });
}

bool TTableFieldMapController::CheckUpdateKey() {
  if (!FTableDest || !FTableDest->TableOptions.IsKeyedLoad()) return true;
  const std::string key = Trim(FTableDest->TableOptions.UpdateKey);
  // A blank key passes here; only a key that is given is looked up among the included rows.
  if (key.empty()) return true;
  for (int r = 0; r < FView->RowCount(); ++r)
    if (FView->Included(r) && SameText(Trim(FView->CellText(r, ColTableField)), key)) return true;
  Prompts().Info("Please check Update Key: " + key);
  return false;
}

void TTableFieldMapController::SaveSessionOptions() {
  TSourceOptions* source = SourceOptions();
  TDestOptions* dest = DestOptions();
  if (!source || !dest) return;
  QCheckBox* box = FView->Package().cbMapColumns;
  source->MapColumns = box ? box->isChecked() : true;
  // Returns before the lists are cleared, so with mapping off the stored columns and fields stay
  // untouched.
  if (!source->MapColumns) return;
  source->Columns.clear();
  source->SelectedColumnNames.clear();
  dest->ClearFields();
  // The three lists grow together. With rows 0 and 2 included, Columns becomes "0", "2", and the
  // target's entries 0 and 1 belong to those two columns; LoadSessionOptions relies on this
  // pairing.
  for (int r = 0; r < FView->RowCount(); ++r) {
    if (!FView->Included(r)) continue;
    source->Columns.push_back(IntToStr(r));
    source->SelectedColumnNames.push_back(FView->CellText(r, ColFileColumn));
    dest->AddItemFromFieldMap({Trim(FView->CellText(r, ColTableField)), FView->CellText(r, ColFormat),
                               FView->CellText(r, ColNullIf), false});
  }
}

void TTableFieldMapController::LoadSessionOptions() {
  TSourceOptions* source = SourceOptions();
  TDestOptions* dest = DestOptions();
  if (!source || !dest) return;
  // Read before the grid is rebuilt.
  const bool mapColumns = source->MapColumns;
  const TStringList selectedNames = source->SelectedColumnNames;
  // Copied because the positions may be replaced below by those looked up from the stored names.
  TStringList selected = source->Columns;
  const TStringList fields = dest->DestFieldNames;
  std::vector<TDestItemInfo> entries;
  for (int d = 0; d < static_cast<int>(fields.size()); ++d)
    entries.push_back(
        {fields[static_cast<size_t>(d)], dest->FormatOf(d), dest->NullIfOf(d), dest->FlagOf(d)});

  FView->WithEventsOff([&] {
    if (QCheckBox* box = FView->Package().cbMapColumns) box->setChecked(mapColumns);
    if (mapColumns) {
      LoadSourceColumns();
      LoadDestFields();
      // The stored names give the columns' current positions in the sheet.
      if (!selectedNames.empty()) {
        selected.clear();
        for (const std::string& name : selectedNames)
          selected.push_back(IntToStr(source->IndexOfColumn(name)));
      }
      for (int j = 0; j < FView->RowCount(); ++j) {
        int position = -1;
        for (size_t k = 0; k < selected.size(); ++k)
          if (selected[k] == IntToStr(j)) position = static_cast<int>(k);
        // An empty selection means all columns, so row j takes entry j. Otherwise, with selected
        // "0", "2", row 2 finds position 1 and takes entry 1, while row 1 is not found and is
        // unticked.
        if (!selected.empty() && position < 0) {
          FView->SetIncluded(j, false);
          FView->SetCellText(j, ColTableField, "");
          continue;
        }
        FView->SetIncluded(j, true);
        // Entry k belongs to the k-th selected column; a row beyond the entries stays unmapped.
        int d = selected.empty() ? j : position;
        if (d >= 0 && d < static_cast<int>(entries.size())) {
          const TDestItemInfo& e = entries[static_cast<size_t>(d)];
          FView->SetCellText(j, ColTableField, e.Name);
          FView->SetCellText(j, ColFormat, e.Format);
          FView->SetCellText(j, ColNullIf, e.NullIf);
        }
      }
    }
  });
}

}  // namespace qm::ui
