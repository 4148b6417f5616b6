/*
 * Turns a workbook into one run of numbered records, whether from a single sheet or from all
 * listed sheets in turn. Opening loads the workbook, resolves the sheet name to an index and
 * computes the record count; GotoIndex and Next then move the record number. Cell reads translate
 * that number into a row of the access object's current sheet, so the record number, the sheet
 * start and the selected sheet must change together. The adaptive reader replaces only the step
 * that opens the workbook.
 */
#include "source/UExcelReader.h"

#include "common/UException.h"
#include "common/ULog.h"
#include "source/UAdoExcelObject.h"
#include "source/UNativeExcelObject.h"

namespace qm {

// ---------------------------------------------------------------------------
// Opening and sheet selection

void TExcelReader::OpenWorkbook(const std::string& fileName) {
  // A reader built without an access object gets this far and stops here with a clear error.
  if (!FExcel) throw Exception("No workbook reader is available for " + fileName);
  FExcel->Open(fileName);
  FColumnNames = FExcel->ColumnNames();
}

bool TExcelReader::HasSheet(const std::string& name) {
  OpenWorkbook(FileName());
  // Sheets dropped as empty are not in this list, so they answer false.
  for (const auto& s : FExcel->SheetNames())
    if (SameText(s, name)) return true;
  return false;
}

void TExcelReader::UseFirstSheet() {
  OpenWorkbook(FileName());
  if (FExcel->SheetCount() > 0) FSheetName = FExcel->SheetNames()[0];
}

void TExcelReader::Open() {
  Close();
  LogFileInfo();
  OpenWorkbook(FileName());
  SelectSheetByName();
  FSheetName = FExcel->SheetNames()[FAllSheets ? 0 : FSheetIndex];
  FExcel->ReopenSheet();
}

void TExcelReader::Close() {
  // Open calls this before OpenWorkbook has checked the access object, so a null one must be
  // tolerated.
  if (FExcel) FExcel->CloseSheet();
}

void TExcelReader::SelectSheetByName() {
  FAllSheets = false;
  FSheetIndex = -1;
  const TStringList& names = FExcel->SheetNames();
  // A sheet without cells is not listed, but it is there: it is reported as empty, not missing.
  const TStringList& empty = FExcel->EmptySheetNames();
  auto isEmptySheet = [&](const std::string& n) {
    for (const std::string& e : empty)
      if (SameText(e, n)) return true;
    return false;
  };
  // Checked before the list itself, so that a request for one empty sheet is answered by its name
  // even when every sheet is empty.
  if (!FSheetName.empty() && !SameText(FSheetName, AllSheets) && isEmptySheet(FSheetName))
    throw Exception("Sheet \"" + FSheetName + "\" of " + FileName() +
                    " is empty: it holds no cells, so there is nothing to load");
  if (names.empty() && !empty.empty())
    throw Exception("Every sheet of " + FileName() + " is empty: there is nothing to load");
  if (names.empty()) throw Exception("No sheet in " + FileName());
  if (SameText(FSheetName, AllSheets)) {
    FAllSheets = true;
    FSheetIndex = 0;
  } else if (FSheetName.empty()) {
    FSheetIndex = 0;
  } else {
    auto find = [&](const std::string& n) {
      for (size_t i = 0; i < names.size(); ++i)
        if (SameText(names[i], n)) return static_cast<int>(i);
      return -1;
    };
    FSheetIndex = find(FSheetName);
    // A name saved from one back-end ("Data$") finds the same sheet in the other ("Data").
    if (FSheetIndex < 0) {
      size_t dollar = FSheetName.find('$');
      // Tries the other spelling once: "Data" becomes "Data$", and "Data$" becomes "Data".
      FSheetIndex =
          find(dollar == std::string::npos ? FSheetName + "$" : std::string(FSheetName).erase(dollar, 1));
    }
    if (FSheetIndex < 0) throw Exception("No Sheet \"" + FSheetName + "\" in " + FileName());
  }
  // FAllSheets must be settled by now, because the counts computed inside depend on it.
  SelectSheet(FSheetIndex);
  FColumnNames = FExcel->ColumnNamesOf(FAllSheets ? 0 : FSheetIndex);
}

void TExcelReader::SelectSheet(int i) {
  FExcel->SelectSheet(i);
  FCurrentRecord = 1;
  SetRecNo(FCurrentRecord);
  FSheetStart = 1;
  FSheetFirstRecord = 1;
  ComputeCounts();
  if (!FAllSheets || i == 0) FFirstColumnCount = static_cast<int>(FExcel->ColumnNames().size());
}

void TExcelReader::ComputeCounts() {
  FTotalRowCount = FAllSheets ? FExcel->TotalRows() : FExcel->RowCount();
  // Each listed sheet has its own header row: sheets of 5 and 4 rows give 9 - 2 = 7 records. The
  // count is fixed here, so HasHeader has to be set before Open.
  int headerRows = !HasHeader() ? 0 : FAllSheets ? FExcel->SheetCount() : 1;
  FRecordCount = std::max(FTotalRowCount - headerRows, 0);
}

// ---------------------------------------------------------------------------
// Walking the records

int TExcelReader::HeaderOffset() const {
  if (!HasHeader()) return 0;
  // Counts the header rows up to and including the current sheet's: 1 in the first sheet, 2 in the
  // second. The result therefore changes as soon as another sheet is selected.
  return FAllSheets ? FExcel->CurrentSheet() + 1 : 1;
}

int TExcelReader::RowInSheet() const {
  return FAllSheets ? RunningPosition() - FSheetStart + 1 : RunningPosition();
}

void TExcelReader::SheetSwitchCheck() {
  if (!FAllSheets) return;
  // The next sheet's first record follows the current sheet's last data row;
  // its start position is taken with the current sheet's header offset.
  while (RowInSheet() > FExcel->RowCount() && FExcel->CurrentSheet() + 1 < FExcel->SheetCount()) {
    // With headers and sheets of 5 and 4 rows, record 5 is at running position 6, past row 5. The
    // next sheet then starts at record 1 + 5 - 1 = 5 and position 5 + 1 = 6; once it is selected,
    // the running position is 7 and the row 7 - 6 + 1 = 2, its first data row. The loop repeats so
    // that a sheet holding only a header is passed over.
    int firstNext = FSheetFirstRecord + FExcel->RowCount() - (HasHeader() ? 1 : 0);
    FSheetStart = firstNext + HeaderOffset();
    FSheetFirstRecord = firstNext;
    FExcel->SelectSheet(FExcel->CurrentSheet() + 1);
  }
}

void TExcelReader::GotoIndex(int n) {
  if (n > RowCount())
    throw Exception("Index out range. Index: " + IntToStr(n) + ", Total: " + IntToStr(RowCount()));
  FCurrentRecord = n;
  SetRecNo(n);
  FSheetStart = 1;
  FSheetFirstRecord = 1;
  // The switch check only moves forward, so each jump starts again from the first sheet.
  if (FAllSheets) FExcel->SelectSheet(0);
  SheetSwitchCheck();
}

bool TExcelReader::HasNext() {
  // In a read over all sheets, arriving at a sheet with fewer columns than the first ends the
  // read, even if records remain.
  return static_cast<int>(FExcel->ColumnNames().size()) >= FFirstColumnCount && FCurrentRecord <= RowCount();
}

void TExcelReader::Next() {
  ++FCurrentRecord;
  SetRecNo(FCurrentRecord);
  // Past the last record the sheet stays selected and HasNext turns false.
  if (FCurrentRecord <= RowCount()) SheetSwitchCheck();
}

std::string TExcelReader::CellValue(int i) const {
  // Columns count from 0 in the reader but from 1 in the access object.
  return FExcel->GetDisplayText(RowInSheet(), i + 1);
}

TCellValue TExcelReader::CellTypedValue(int i) const {
  return FExcel->GetCellValue(RowInSheet(), i + 1);
}

std::string TExcelReader::SourceSheet() const {
  std::string name;
  if (!FAllSheets) return name;
  if (FExcel && FExcel->CurrentSheet() >= 0 && FExcel->CurrentSheet() < FExcel->SheetCount())
    name = FExcel->SheetNames()[FExcel->CurrentSheet()];
  // Drops the first "$", so that "Jan$" is shown as "Jan".
  size_t dollar = name.find('$');
  if (dollar != std::string::npos) name.erase(dollar, 1);
  return name;
}

std::string TExcelReader::SourceDescription() const {
  return "From File: " + FileName() + " Sheet " + FSheetName;
}

// ---------------------------------------------------------------------------
// TAdaptiveExcelReader

TAdaptiveExcelReader::TAdaptiveExcelReader()
    : FAdo(std::make_unique<TAdoExcelObject>()), FNative(std::make_unique<TNativeExcelObject>()) {
  // Set in the body because the base class is constructed before FNative exists.
  FExcel = FNative.get();
}

// Defined here, where the access object classes are complete; the header only declares them, and
// unique_ptr needs the full type to delete.
TAdaptiveExcelReader::~TAdaptiveExcelReader() = default;

void TAdaptiveExcelReader::OpenWorkbook(const std::string& fileName) {
  // An earlier open may have left the fallback selected, so each open starts from the native
  // object.
  FExcel = FNative.get();
  // Where the provider of the fallback reader does not exist, it is not offered:
  // the workbook reader's own error says what could not be read.
  if (!TAdoExcelObject::ProviderAvailable()) {
    TExcelReader::OpenWorkbook(fileName);
    return;
  }
  TLogger& log = TLog::Global();
  try {
    TExcelReader::OpenWorkbook(fileName);
    return;
  } catch (const std::exception& e) {
    log.Warn(e.what());
    log.Warn("The workbook reader could not read the file; trying the ACE OLE DB provider.");
  }
  FExcel = FAdo.get();
  // An error from this second attempt is not caught and reaches the caller.
  TExcelReader::OpenWorkbook(fileName);
}

void RegisterExcelReaderClasses() {
  RegisterClass<TAdaptiveExcelReader>();
  RegisterClass<TExcelReader>();
  RegisterClass<TNativeExcelObject>();
  RegisterClass<TAdoExcelObject>();
}

}  // namespace qm
