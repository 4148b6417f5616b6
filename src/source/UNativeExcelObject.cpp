/*
 * Serves sheet lists, cell values and texts from a workbook that is parsed whole into memory.
 * OpenFile has to run first, because it fills the loader; LoadSheetNames then builds the map
 * through which SheetOf turns a listed sheet index into a model sheet. The cell readers take
 * 1-based rows and columns, subtract 1 for the model, and read from the sheet selected by
 * FCurrentSheet.
 */
#include "source/UNativeExcelObject.h"

#include <filesystem>

#include "common/UException.h"
#include "source/workbook/UCellRender.h"
#include "source/workbook/UExcelMask.h"

namespace qm {

TNativeExcelObject::TNativeExcelObject() : FLoader(std::make_unique<TXLSReadWriteII5>()) {}

TNativeExcelObject::~TNativeExcelObject() = default;

void TNativeExcelObject::OpenFile() {
  std::error_code ec;
  uint64_t size = std::filesystem::file_size(FFileName, ec);
  // A failed query counts as 0 and raises nothing here, so an unreadable file gets as far as the
  // loader.
  if (ec) size = 0;
  int64_t time = 0;
  auto t = std::filesystem::last_write_time(FFileName, ec);
  if (!ec) time = static_cast<int64_t>(t.time_since_epoch().count());
  if (FLoaded && FLoadedPath == FFileName && FLoadedSize == size && FLoadedTime == time) return;
  // Cleared before parsing, so that after a failed Read the old path, size and time cannot match
  // and the next call parses again.
  FLoaded = false;
  try {
    FLoader->SetFilename(FFileName);
    FLoader->Read();
  } catch (const std::exception& e) {
    throw Exception("Can not read file \"" + FFileName + "\" as Excel file: " + e.what());
  }
  ++FLoadCount;
  FLoaded = true;
  // The size and time were taken before the parse, so a file modified while it was being read
  // differs at the next open and is parsed again.
  FLoadedPath = FFileName;
  FLoadedSize = size;
  FLoadedTime = time;
}

void TNativeExcelObject::LoadSheetNames() {
  FModelIndex.clear();
  const TWorkbook& wb = FLoader->Workbook();
  for (int i = 0; i < wb.SheetCount(); ++i) {
    FSheetNames.push_back(wb.Sheet(i).Name());
    FModelIndex.emplace(wb.Sheet(i).Name(), i);  // the first sheet of a name wins
  }
}

// Goes by name, so positions in FSheetNames need not match model positions; two listed sheets of
// one name both give the first. Null for an index out of range or a name not in the map.
const TXLSWorksheet* TNativeExcelObject::SheetOf(int i) const {
  if (i < 0 || i >= SheetCount()) return nullptr;
  auto it = FModelIndex.find(FSheetNames[i]);
  return it == FModelIndex.end() ? nullptr : &FLoader->Workbook().Sheet(it->second);
}

bool TNativeExcelObject::IsSheetEmpty(int i) {
  return RowCountOf(i) == 0;
}

int TNativeExcelObject::GetRowCount(int i) {
  const TXLSWorksheet* s = SheetOf(i);
  // LastRow is 0-based: 9 gives 10 rows, and -1 gives 0.
  return s ? std::max(s->LastRow() + 1, 0) : 0;
}

TStringList TNativeExcelObject::GetColumnNames(int i) {
  TStringList names;
  const TXLSWorksheet* s = SheetOf(i);
  if (!s || s->LastRow() < 0) return names;
  for (int col = 0; col <= s->LastCol(); ++col) names.push_back(s->GetAsString(col, 0));
  return names;
}

TExcelObject::TVariant TNativeExcelObject::GetValue(int row, int col) {
  const TXLSWorksheet* s = SheetOf(FCurrentSheet);
  // Without a sheet the value is the integer 0, not an empty variant.
  if (!s) return int64_t{0};
  auto v = s->GetAsVariant(col - 1, row - 1);
  return std::visit([](auto&& x) -> TVariant { return x; }, v);
}

std::string TNativeExcelObject::GetText(int row, int col) {
  const TXLSWorksheet* s = SheetOf(FCurrentSheet);
  return s ? s->GetAsString(col - 1, row - 1) : std::string();
}

std::string TNativeExcelObject::GetDisplayText(int row, int col) {
  const TXLSWorksheet* s = SheetOf(FCurrentSheet);
  return s ? s->GetAsFmtString(col - 1, row - 1) : std::string();
}

TCellValue TNativeExcelObject::GetCellValue(int row, int col) {
  TCellValue cell;
  cell.Col = col - 1;
  cell.Row = row - 1;
  const TXLSWorksheet* s = SheetOf(FCurrentSheet);
  const TWorkbook& wb = FLoader->Workbook();
  cell.Date1904 = wb.Date1904();
  const TXLSCellValue v = s ? s->Cells().Cell(col - 1, row - 1) : TXLSCellValue();
  switch (v.Kind) {
    case TXLSCellType::xctNone:
    case TXLSCellType::xctBlank:
      cell.Kind = TCellKind::Empty;
      break;
    case TXLSCellType::xctBoolean:
    case TXLSCellType::xctBooleanFormula:
      cell.Kind = TCellKind::Boolean;
      cell.Boolean = v.Boolean;
      break;
    case TXLSCellType::xctError:
    case TXLSCellType::xctErrorFormula:
      cell.Kind = TCellKind::Error;
      break;
    case TXLSCellType::xctFloat:
    case TXLSCellType::xctFloatFormula: {
      cell.Kind = TCellKind::Number;
      cell.Number = v.Number;
      const TCellFormatter::TPlan& plan = wb.Formatter().PlanOf(wb, v.XF);
      switch (plan.Kind) {
        case TCellFormatter::TPlanKind::ShortDate:
        case TCellFormatter::TPlanKind::LongTime:
        case TCellFormatter::TPlanKind::DateTime:
          cell.DateFormatted = true;
          break;
        case TCellFormatter::TPlanKind::Mask:
          // The mask is asked with the number itself, so two cells of one format can differ in the
          // answer.
          cell.DateFormatted = plan.Mask && plan.Mask->IsDateFor(v.Number);
          break;
        default:
          break;
      }
      break;
    }
    default:
      cell.Kind = TCellKind::Text;
      break;
  }
  return cell;
}

}  // namespace qm
