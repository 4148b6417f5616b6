#include "source/workbook/UCellRender.h"

#include "common/ULocaleProfile.h"
#include "source/workbook/UExcelDate.h"
#include "source/workbook/UExcelMask.h"
#include "source/workbook/UWorkbook.h"

namespace qm {

// ---------------------------------------------------------------------------
// TCellFormatter

TCellFormatter::TCellFormatter() = default;
TCellFormatter::~TCellFormatter() = default;

void TCellFormatter::Clear() {
  FMasks.clear();
  FPlans.clear();
  FOutsidePlan = TPlan();
}

const TExcelMask& TCellFormatter::Mask(uint32_t numFmtId, const std::string& formatText) {
  auto it = FMasks.find(numFmtId);
  if (it != FMasks.end()) return *it->second;
  auto mask = std::make_unique<TExcelMask>(formatText);  // raises for an over-long text
  return *FMasks.emplace(numFmtId, std::move(mask)).first->second;
}

namespace {
constexpr uint32_t ShortDateId = 14, LongTimeId = 20, DateTimeId = 22;
}

TCellFormatter::TPlan TCellFormatter::MakePlan(const TWorkbook& wb, uint32_t id) {
  TPlan plan;
  if (id == ShortDateId) {
    plan.Kind = TPlanKind::ShortDate;
  } else if (id == LongTimeId) {
    plan.Kind = TPlanKind::LongTime;
  } else if (id == DateTimeId) {
    plan.Kind = TPlanKind::DateTime;
  } else if (const std::string* text = wb.NumberFormat(id)) {
    plan.Kind = TPlanKind::Mask;
    plan.Mask = &Mask(id, *text);
  } else {
    plan.Kind = TPlanKind::General;
  }
  return plan;
}

const TCellFormatter::TPlan& TCellFormatter::PlanOf(const TWorkbook& wb, uint32_t xf) {
  const uint32_t count = wb.CellFormatCount();
  if (xf >= count) {
    if (FOutsidePlan.Kind == TPlanKind::Unknown) FOutsidePlan = MakePlan(wb, 0);
    return FOutsidePlan;
  }
  if (FPlans.size() != count) FPlans.assign(count, TPlan());
  TPlan& plan = FPlans[xf];
  if (plan.Kind == TPlanKind::Unknown) plan = MakePlan(wb, wb.NumFmtIdOfXF(xf));
  return plan;
}

// ---------------------------------------------------------------------------
// Cell rendering

namespace {

// The locale's date and time masks for the ids that follow the user's settings,
// rebuilt when the installed profile's patterns change.
struct TLocaleMasks {
  std::string DatePattern, TimePattern, Am, Pm;
  TExcelMask Date, Time;
  bool Built = false;
};

const TLocaleMasks& LocaleMasks(const TLocaleProfile& p) {
  static TLocaleMasks m;
  if (!m.Built || m.DatePattern != p.ShortDateFormat || m.TimePattern != p.LongTimeFormat) {
    m.DatePattern = p.ShortDateFormat;
    m.TimePattern = p.LongTimeFormat;
    m.Date = TExcelMask::FromLocalePattern(p.ShortDateFormat, p);
    m.Time = TExcelMask::FromLocalePattern(p.LongTimeFormat, p);
    m.Built = true;
  }
  return m;
}

void AppendBoolean(std::string& out, bool b) { out += b ? "TRUE" : "FALSE"; }

// Renders kinds other than numbers; false for numbers.
bool AppendNonNumber(std::string& out, const TXLSCellValue& v) {
  switch (v.Kind) {
    case TXLSCellType::xctNone:
    case TXLSCellType::xctBlank:
      return true;
    case TXLSCellType::xctBoolean:
    case TXLSCellType::xctBooleanFormula:
      AppendBoolean(out, v.Boolean);
      return true;
    case TXLSCellType::xctError:
    case TXLSCellType::xctErrorFormula:
      out += CellErrorText(v.Error);
      return true;
    case TXLSCellType::xctString:
    case TXLSCellType::xctStringFormula:
      out += v.Text;
      return true;
    default:
      return false;
  }
}

void AppendFormattedNumber(std::string& out, const TWorkbook& wb, uint32_t xf, double value) {
  using TPlanKind = TCellFormatter::TPlanKind;
  const TLocaleProfile& profile = LocaleProfile();
  const TCellFormatter::TPlan& plan = wb.Formatter().PlanOf(wb, xf);
  const bool d1904 = wb.Date1904();
  switch (plan.Kind) {
    case TPlanKind::Mask:
      plan.Mask->FormatTo(out, value, d1904, profile);
      return;
    case TPlanKind::ShortDate:
    case TPlanKind::LongTime:
    case TPlanKind::DateTime: {
      const TLocaleMasks& m = LocaleMasks(profile);
      // Serials a day or more below the last date are dates whatever their time rounds to.
      const double last = ExcelMaxSerial - (d1904 ? ExcelDate1904Offset : 0);
      if (!(value >= 0 && value < last - 1) && !ExcelSerialToParts(value, d1904)) {  // not a date: the number itself
        AppendGeneral(out, value, profile);
        return;
      }
      if (plan.Kind == TPlanKind::ShortDate) {
        m.Date.FormatTo(out, value, d1904, profile);
      } else if (plan.Kind == TPlanKind::LongTime) {
        m.Time.FormatTo(out, value, d1904, profile);
      } else {
        m.Date.FormatTo(out, value, d1904, profile);
        auto parts = ExcelSerialToParts(value, d1904, m.Time.RoundMsFor(value));
        if (parts && parts->TotalMs % 86400000 != 0) {
          out += ' ';
          m.Time.FormatTo(out, value, d1904, profile);
        }
      }
      return;
    }
    default:
      AppendGeneral(out, value, profile);
      return;
  }
}

}  // namespace

std::string TXLSWorksheet::GetAsString(int col, int row) const {
  TXLSCellValue v = FCells.Cell(col, row);
  std::string out;
  if (!AppendNonNumber(out, v)) AppendGeneral(out, v.Number, LocaleProfile());
  return out;
}

std::string TXLSWorksheet::GetAsFmtString(int col, int row) const {
  TXLSCellValue v = FCells.Cell(col, row);
  std::string out;
  if (!AppendNonNumber(out, v)) AppendFormattedNumber(out, *FOwner, v.XF, v.Number);
  return out;
}

TXLSWorksheet::TVariant TXLSWorksheet::GetAsVariant(int col, int row) const {
  TXLSCellValue v = FCells.Cell(col, row);
  switch (v.Kind) {
    case TXLSCellType::xctBoolean:
    case TXLSCellType::xctBooleanFormula:
      return v.Boolean;
    case TXLSCellType::xctFloat:
    case TXLSCellType::xctFloatFormula:
      return v.Number;
    case TXLSCellType::xctString:
    case TXLSCellType::xctStringFormula:
      return std::string(v.Text);
    case TXLSCellType::xctError:
    case TXLSCellType::xctErrorFormula:
      return std::string(CellErrorText(v.Error));
    default:
      return int64_t{0};
  }
}

}  // namespace qm
