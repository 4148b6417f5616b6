/*
 * Builds the provider's connection string and applies the rules for tidying sheet lists, while
 * attempts to open or read a workbook end in an exception. When the base class's Open runs,
 * OpenFile throws first, so the later steps are not reached. CleanSheetNames and IsSheetEmpty need
 * no provider: they work on the lists held in the base class.
 */
#include "source/UAdoExcelObject.h"

#include "common/UException.h"
#include "common/UFolders.h"
#include "common/ULog.h"

namespace qm {

std::string TAdoExcelObject::ConnectionString(const std::string& fileName) {
  // Lower case lets ".XLSX" match; any extension not listed, such as ".xls", gets the Excel 8.0
  // properties. HDR=NO keeps the first row as data, and IMEX=1 has columns of mixed types read as
  // text.
  std::string ext = LowerCase(ExtractFileExt(fileName));
  std::string props;
  if (ext == ".xlsx")
    props = ";Extended Properties=\"Excel 12.0 Xml;HDR=NO;IMEX=1\"";
  else if (ext == ".xlsb")
    props = ";Extended Properties=\"Excel 12.0;HDR=NO;IMEX=1\"";
  else if (ext == ".xlsm")
    props = ";Extended Properties=\"Excel 12.0 Macro;HDR=NO;IMEX=1\"";
  else
    props = ";Extended Properties=\"Excel 8.0;HDR=NO;IMEX=1\"";
  return "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=" + fileName + props;
}

void TAdoExcelObject::NotAvailable() const {
  std::string ext = LowerCase(ExtractFileExt(FFileName));
  if (ext == ".xlsb")
    throw Exception(
        "Binary Excel workbooks (.xlsb) can only be read through the ACE OLE DB provider, which is "
        "not available on this platform; save the workbook as .xlsx. Excel file: " +
        FFileName);
  throw Exception(
      "The ACE OLE DB provider (Microsoft.ACE.OLEDB.12.0) is not available on this platform. Excel file: " +
      FFileName);
}

void TAdoExcelObject::OpenFile() {
  std::string cs = ConnectionString(FFileName);
  // Logged before the check, so the log has the string even though opening fails.
  TLog::Global().Debug("ConnectionString: " + cs);
  if (!ProviderAvailable()) NotAvailable();
}

void TAdoExcelObject::LoadSheetNames() {
  NotAvailable();
}

void TAdoExcelObject::CleanSheetNames() {
  // A name ending in "$" or "$_" goes when the list also holds it without its last character.
  for (int i = SheetCount() - 1; i >= 0; --i) {
    // The walk runs from the end, so an erase does not shift entries still to be visited. It also
    // lets "Data", "Data$", "Data$_" shrink to "Data": "Data$_" goes while "Data$" is still
    // listed, then "Data$" goes because of "Data".
    const std::string& name = FSheetNames[i];
    if (!(EndsText("$", name) || EndsText("$_", name))) continue;
    std::string shorter = name.substr(0, name.size() - 1);
    for (int j = 0; j < SheetCount(); ++j)
      if (j != i && FSheetNames[j] == shorter) {
        FSheetNames.erase(FSheetNames.begin() + i);
        break;
      }
  }
}

bool TAdoExcelObject::IsSheetEmpty(int i) {
  // The first sheet is empty only without rows. A later one also goes with up to 2 rows if it is
  // no wider than the first: against 5 columns, a 2-row sheet with 3 is dropped and one with 6
  // stays.
  if (i == 0) return RowCountOf(0) <= 0;
  return RowCountOf(i) <= 2 && ColumnNamesOf(i).size() <= ColumnNamesOf(0).size();
}

int TAdoExcelObject::GetRowCount(int) {
  NotAvailable();
}
TStringList TAdoExcelObject::GetColumnNames(int) {
  NotAvailable();
}
void TAdoExcelObject::SelectSheet(int i) {
  FCurrentSheet = i;
  NotAvailable();
}
void TAdoExcelObject::ReopenSheet() {
  NotAvailable();
}
TExcelObject::TVariant TAdoExcelObject::GetValue(int, int) {
  NotAvailable();
}
std::string TAdoExcelObject::GetText(int, int) {
  NotAvailable();
}
std::string TAdoExcelObject::GetDisplayText(int, int) {
  NotAvailable();
}

}  // namespace qm
