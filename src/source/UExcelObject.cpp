/*
 * Reads a workbook's sheet list, row counts and column names once through the back-end's virtual
 * methods, then answers later questions from those stored copies. Counts and column names are
 * keyed by sheet name, so they stay valid when empty sheets leave the list and the indexes move.
 * Turning a variant into text needs no open workbook.
 */
#include "source/UExcelObject.h"

#include "common/ULocaleProfile.h"
#include "source/workbook/UCellRender.h"

namespace qm {

void TExcelObject::Open(const std::string& fileName) {
  FRowCounts.clear();
  FColumnNames.clear();
  FSheetNames.clear();
  FEmptySheetNames.clear();
  FTotalRows = 0;
  FFileName = fileName;
  OpenFile();
  LoadSheetNames();
  CleanSheetNames();
  for (int i = 0; i < SheetCount(); ++i) FRowCounts[FSheetNames[i]] = GetRowCount(i);
  for (int i = 0; i < SheetCount(); ++i) FColumnNames[FSheetNames[i]] = GetColumnNames(i);
  // Runs backwards so that an erase moves only sheets already checked; inserting at the front
  // keeps the dropped names in list order.
  for (int i = SheetCount() - 1; i >= 0; --i) {
    if (!IsSheetEmpty(i)) continue;
    FEmptySheetNames.insert(FEmptySheetNames.begin(), FSheetNames[i]);
    FSheetNames.erase(FSheetNames.begin() + i);
  }
  // Header rows are still included here; the reader subtracts them.
  for (const auto& name : FSheetNames) FTotalRows += FRowCounts[name];
}

int TExcelObject::RowCountOf(int i) const {
  if (i < 0 || i >= SheetCount()) return 0;
  auto it = FRowCounts.find(FSheetNames[i]);
  return it == FRowCounts.end() ? 0 : it->second;
}

const TStringList& TExcelObject::ColumnNamesOf(int i) const {
  static const TStringList none;
  if (i < 0 || i >= SheetCount()) return none;
  auto it = FColumnNames.find(FSheetNames[i]);
  return it == FColumnNames.end() ? none : it->second;
}

bool TExcelObject::LooksLikeHeader() const {
  for (const auto& name : ColumnNames()) {
    std::string u = UpperCase(name);
    if (EndsText("ID", u) || EndsText("NAME", u) || EndsText("DATE", u)) return true;
  }
  return false;
}

std::string VariantToText(const TExcelObject::TVariant& v) {
  if (auto* b = std::get_if<bool>(&v)) return *b ? "TRUE" : "FALSE";
  if (auto* d = std::get_if<double>(&v)) return FormatGeneral(*d, LocaleProfile());
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  return IntToStr(std::get<int64_t>(v));
}

}  // namespace qm
