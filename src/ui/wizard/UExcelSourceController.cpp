/*
 * Shows a workbook on the source page: it lists the sheets, guesses whether there is a header,
 * previews the rows and copies the choices to and from the options. A new file leads through
 * ListSheets to SheetChanged and on to RefreshPreview, after which the raised change lets the
 * controller save the view's values. View and options share one reader, which the preview sets up,
 * opens and closes. SetOptions must come before InitUI, as the view keeps a reference to the
 * options. Loading runs with view events off, so steps that otherwise rely on a control's handler
 * then do its work themselves.
 */
#include "ui/wizard/UExcelSourceController.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <filesystem>

#include "common/UTextUtils.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UExcelSourceOptions.h"
#include "session/USourceSetOptions.h"
#include "source/UExcelObject.h"
#include "source/UExcelReader.h"
#include "ui/common/UQtText.h"
#include "ui/common/UUserPrompts.h"
#include "ui/wizard/UWaitCursor.h"

namespace qm::ui {

namespace {

bool FileExists(const std::string& path) {
  // With an error code the call does not throw. A directory or a path that can not be examined
  // counts as missing.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Widens column c for a text of n characters, up to a cap.
void FitColumn(QTableWidget* grid, int c, size_t n, int cap) {
  int charWidth = grid->fontMetrics().averageCharWidth();
  int wanted = charWidth * static_cast<int>(n) + 5;
  int width = grid->columnWidth(c);
  // A column is only ever widened, except that one at or over the cap is set to the cap. With 7
  // pixels a character, 10 characters want 75: a column of 60 becomes 75, one of 100 stays, and
  // under a cap of 70 the column of 60 becomes 70.
  if (width >= cap)
    grid->setColumnWidth(c, cap);
  else if (width < wanted)
    grid->setColumnWidth(c, std::min(wanted, cap));
}

}  // namespace

// ------------------------------------------------------------ view

TExcelSourceView::TExcelSourceView(TExcelSourceUIPackage& package, TExcelSourceOptions& options)
    : FPackage(package), FOptions(options) {
  Listen(FPackage.cbbSheet, &QComboBox::currentIndexChanged, "OnChange", [this] { SheetChanged(); });
  Listen(FPackage.chkHeader, &QCheckBox::toggled, "OnClick", [this] { HeaderClicked(); });
  if (FPackage.edtDataFile)
    Listen(FPackage.edtDataFile, &TFileEdit::fileChanged, "OnChange", [this] { FileChanged(); });
}

bool TExcelSourceView::FileBoxInUse() const {
  // A disabled box counts as not in use, and Validate then skips the file checks.
  return FPackage.edtDataFile && FPackage.edtDataFile->isEnabled();
}

std::string TExcelSourceView::DataFile() const {
  // Without a file box the options' own path is used, so saving writes the same value back.
  return FPackage.edtDataFile ? Trim(FPackage.edtDataFile->FileName()) : FOptions.DataFile();
}

std::string TExcelSourceView::SheetText() const {
  return FPackage.cbbSheet->currentText().toStdString();
}

bool TExcelSourceView::Header() const {
  return FPackage.chkHeader->isChecked();
}

void TExcelSourceView::Clear() {
  // Emptying the list and resetting the switch would otherwise run SheetChanged and HeaderClicked
  // on a half-cleared page.
  WithEventsOff([&] {
    FPackage.cbbSheet->clear();
    FPackage.chkHeader->setChecked(false);
    FPackage.lblRows->clear();
    FPackage.grdSheet->setRowCount(0);
    FPackage.grdSheet->setColumnCount(0);
  });
}

void TExcelSourceView::FileChanged() {
  std::string file = DataFile();
  if (file.empty()) return;
  if (FileExists(file)) {
    // A workbook that can not be read leaves the page as it was: the previous
    // file back in the box and in the reader, its sheets still listed.
    try {
      TWaitCursor wait;
      FOptions.ExcelReader().OpenWorkbook(file);
    } catch (...) {
      if (FPackage.edtDataFile) FPackage.edtDataFile->SetFileName(FShownFile);
      if (!FShownFile.empty()) {
        try {
          // The failed attempt may have cost the reader its previous workbook, so that one is
          // opened again. If this fails too, the page is cleared, and the first error is still the
          // one thrown on.
          FOptions.ExcelReader().OpenWorkbook(FShownFile);
        } catch (const std::exception&) {
          Clear();
        }
      }
      throw;
    }
    TWaitCursor wait;
    Clear();
    // The workbook is already open from the check above, so OpenFile, which would open it a second
    // time, is passed over.
    ListSheets(file);
    return;
  }
  // Reached when the path names no file: the old preview goes and OpenFile tells the user.
  Clear();
  OpenFile();
}

void TExcelSourceView::OpenFile() {
  std::string file = DataFile();
  if (file.empty()) return;
  if (!FileExists(file)) {
    Prompts().Info("Excel File: \"" + file + "\" not exists.");
    return;
  }
  TWaitCursor wait;
  FOptions.ExcelReader().OpenWorkbook(file);
  ListSheets(file);
}

// The reader must already hold the workbook. FShownFile is noted even when there are no sheets, as
// it is what FileChanged falls back to.
void TExcelSourceView::ListSheets(const std::string& file) {
  TAdaptiveExcelReader& reader = FOptions.ExcelReader();
  FShownFile = file;
  const TStringList& sheets = reader.ExcelObject()->SheetNames();
  if (sheets.empty()) return;
  // The list is filled with the combo's own event off; the first sheet is then
  // taken up explicitly, so it is read once.
  WithEventsOff([&] {
    FPackage.cbbSheet->addItem("All");
    for (const std::string& s : sheets) FPackage.cbbSheet->addItem(Q(s));
    // "All" takes index 0, so sheet number n, counted from 0, sits at index n + 1 and the first
    // sheet is at 1.
    FPackage.cbbSheet->setCurrentIndex(1);
  });
  SheetChanged();
}

void TExcelSourceView::SheetChanged() {
  FPackage.lblRows->clear();
  FPackage.grdSheet->setRowCount(0);
  FPackage.grdSheet->setColumnCount(0);
  int index = FPackage.cbbSheet->currentIndex();
  if (index < 0) return;
  bool guess = false;
  {
    TWaitCursor wait;
    TExcelObject* excel = FOptions.ExcelReader().ExcelObject();
    // "All" (index 0) reads the sheets one after another, starting with the first.
    excel->SelectSheet(index == 0 ? 0 : index - 1);
    guess = excel->LooksLikeHeader();
  }
  // Setting the switch to the value it already has emits no toggled signal, so in that case the
  // preview and the change are done directly. RaiseChange stays silent by itself while events are
  // off.
  if (guess == Header()) {
    RefreshPreview();
    RaiseChange();
  } else {
    // The switch's own handler refreshes and raises the change; with events off it is done here.
    bool off = EventsOff();
    FPackage.chkHeader->setChecked(guess);
    if (off) RefreshPreview();
  }
}

void TExcelSourceView::HeaderClicked() {
  RefreshPreview();
  RaiseChange();
}

void TExcelSourceView::RefreshPreview() {
  if (FPackage.cbbSheet->count() == 0) return;
  TWaitCursor wait;
  TAdaptiveExcelReader& reader = FOptions.ExcelReader();
  // File, sheet and header go to the reader before Open, so that the rows and column names read
  // below belong to the current choices.
  reader.SetFileName(DataFile());
  reader.SetSheetName(SheetText());
  reader.SetHasHeader(Header());
  reader.Open();
  try {
    FPackage.lblRows->setText(QString::number(reader.RowCount()) + " Rows");
    QTableWidget* grid = FPackage.grdSheet;
    int rows = std::min(reader.RowCount(), PreviewRowLimit);
    int columns = reader.ColumnCount();
    // One more column holds the row numbers and one more row the column names: 3 columns and 5
    // preview rows make a grid of 4 by 6. Data therefore starts at cell (1, 1).
    grid->setColumnCount(columns + 1);
    grid->setRowCount(rows + 1);
    grid->setColumnWidth(0, grid->fontMetrics().horizontalAdvance("0000") + 8);
    for (int i = 0; i < columns; ++i) {
      std::string name = reader.HasHeader() ? reader.ColumnName(i) : std::string();
      grid->setItem(0, i + 1, new QTableWidgetItem(Q(name)));
      if (!name.empty()) FitColumn(grid, i + 1, CodePointCount(name), PreviewColumnMaxWidth);
    }
    // A forward-only reader can not be positioned, so for it the loop relies on Open having left
    // it on the first row.
    if (rows > 0 && !reader.IsForwardOnly()) reader.GotoIndex(1);
    for (int r = 1; r <= rows; ++r) {
      grid->setItem(r, 0, new QTableWidgetItem(QString::number(r)));
      for (int i = 0; i < columns; ++i) {
        std::string text = CodePointLeft(reader.Value(i), PreviewCellLimit);
        grid->setItem(r, i + 1, new QTableWidgetItem(Q(text)));
        FitColumn(grid, i + 1, CodePointCount(text), PreviewColumnMaxWidth);
      }
      // No step is taken after the last preview row, so the reader is not moved past what is
      // shown.
      if (r < rows) reader.Next();
    }
  } catch (...) {
    // The reader is shared with the options, so it must not stay open when filling the grid fails.
    reader.Close();
    throw;
  }
  reader.Close();
}

void TExcelSourceView::ShowFileName(const std::string& path) {
  if (FPackage.edtDataFile) FPackage.edtDataFile->SetFileName(path);
}

void TExcelSourceView::SetDataFile(const std::string& path) {
  Clear();
  if (FPackage.edtDataFile) FPackage.edtDataFile->SetFileName(path);
  // An empty path returns at once from here, which leaves the page cleared.
  OpenFile();
}

void TExcelSourceView::SelectSheet(const std::string& name) {
  QComboBox* combo = FPackage.cbbSheet;
  // The match ignores case. If it fails, the name is tried with the dollar sign added or taken
  // out: "Sheet1" also finds "Sheet1$", and the other way round. Only the first dollar sign is
  // removed.
  int found = combo->findText(Q(name), Qt::MatchFixedString);
  if (found < 0) {
    size_t dollar = name.find('$');
    std::string other =
        dollar == std::string::npos ? name + "$" : name.substr(0, dollar) + name.substr(dollar + 1);
    found = combo->findText(Q(other), Qt::MatchFixedString);
  }
  if (found < 0) {
    Prompts().Info("Sheet: \"" + name + "\" not exists.");
    if (combo->isEnabled() && combo->isVisible()) combo->setFocus();
    return;
  }
  combo->setCurrentIndex(found);
  // With events off the combo's handler is silent; the sheet's rows are shown here.
  if (EventsOff()) SheetChanged();
}

void TExcelSourceView::SetHeader(bool header) {
  FPackage.chkHeader->setChecked(header);
  // Done explicitly, because the switch's handler does not run when the value is unchanged or
  // events are off.
  RefreshPreview();
}

bool TExcelSourceView::Validate() {
  if (!FileBoxInUse()) return true;
  std::string file = DataFile();
  if (file.empty()) {
    Prompts().Info("Please select data file.");
    FPackage.edtDataFile->setFocus();
    return false;
  }
  if (!FileExists(file)) {
    Prompts().Info("Excel File: \"" + file + "\" not exists.");
    FPackage.edtDataFile->setFocus();
    return false;
  }
  return true;
}

// ------------------------------------------------------------ controller

void TExcelSourceController::SetOptions(TDataConvertModel* model) {
  TSourceController::SetOptions(model);
  FExcelOptions = TClassRegistry::CheckedCast<TExcelSourceOptions>(model, "TSourceOptions");
}

void TExcelSourceController::InitUI(TUIPackage* package) {
  auto* excelPackage = CastPackage<TExcelSourceUIPackage>(package);
  auto view = std::make_unique<TExcelSourceView>(*excelPackage, *FExcelOptions);
  // The typed pointer is taken before the move empties the local one; the base class owns the view
  // from then on.
  FView = view.get();
  SetView(std::move(view));
}

void TExcelSourceController::SaveSessionOptions() {
  FExcelOptions->SetDataFile(FView->DataFile());
  FExcelOptions->SetSheet(FView->SheetText());
  FExcelOptions->Header = FView->Header();
}

void TExcelSourceController::LoadSessionOptions() {
  // Taken before the page is touched: opening the file selects its first sheet.
  const std::string file = FExcelOptions->DataFile();
  const std::string sheet = FExcelOptions->Sheet();
  const bool header = FExcelOptions->Header;
  FView->WithEventsOff([&] {
    if (!file.empty() && !FileExists(file)) {
      // A workbook that is not there (moved): the stored path stays in the box for the
      // user to correct; the wizard reports the reader's message.
      FView->Clear();
      FView->ShowFileName(file);
    } else {
      FView->SetDataFile(file);
      if (!sheet.empty()) FView->SelectSheet(sheet);
      // The header comes last because selecting a sheet sets the switch to the guessed value. With
      // a stored false and a guess of true, the page ends at false.
      FView->SetHeader(header);
    }
  });
}

void TExcelSourceController::SetDataFile(const std::string& path) {
  // Events are not switched off here as they are in loading, so a workbook with sheets raises a
  // change and its values are saved to the options.
  FView->SetDataFile(path);
}

// ------------------------------------------------------------ 1 To 1 source set

T1ItemSourceSetController::T1ItemSourceSetController() = default;
T1ItemSourceSetController::~T1ItemSourceSetController() = default;

void T1ItemSourceSetController::SetOptions(TDataConvertModel* model) {
  TSourceSetController::SetOptions(model);
  TSourceSetOptions* set = SourceSetOptions();
  // The child is made once, its class chosen by the source type; a later call only hands it the
  // new options.
  if (!FSource)
    FSource = NewSubController<TSourceController>(
        "T" + SessionObjectFactory()->GetSourceTypeClass(set->SourceType(), "SourceController"));
  FSource->SetOptions(&set->SourceOptions());
}

void T1ItemSourceSetController::InitUIForSubControllers() {
  // The child gets the whole package, as a single source fills the entire area. The base version
  // throws as soon as there is a child.
  FSource->SetUIPackage(UIPackage());
}

}  // namespace qm::ui
