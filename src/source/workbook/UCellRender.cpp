/*
 * Renders stored cells as text or variants. For a formatted number the sheet first tries
 * TCellFormatter::WriteShort into a stack buffer, and falls back to AppendCellNumber when that
 * returns -1. Both look up the same plan, worked out once per cell format and cached in the
 * workbook's formatter. Plans point at masks the formatter owns; the locale's masks are filled
 * only by UseProfile, which has to run before such a plan is used.
 */
#include "source/workbook/UCellRender.h"

#include "common/UExcelDate.h"
#include "common/ULocaleProfile.h"
#include "source/workbook/UExcelMask.h"
#include "source/workbook/UWorkbook.h"

namespace qm {

// ---------------------------------------------------------------------------
// TCellFormatter

TCellFormatter::TCellFormatter() = default;
TCellFormatter::~TCellFormatter() = default;

// Masks and plans go together, because plans hold pointers into FMasks. Forgetting the profile
// makes the next UseProfile compile the locale formats again.
void TCellFormatter::Clear() {
  FMasks.clear();
  FPlans.clear();
  FOutsidePlan = TPlan();
  FLocaleProfile = nullptr;
}

// The id alone is the key: once a mask is cached, a different formatText under the same id has no
// effect until Clear. The unique_ptr keeps each mask at a fixed address while the map grows, which
// the plans rely on.
const TExcelMask& TCellFormatter::Mask(uint32_t numFmtId, const std::string& formatText) {
  auto it = FMasks.find(numFmtId);
  if (it != FMasks.end()) return *it->second;
  auto mask = std::make_unique<TExcelMask>(formatText);  // raises for an over-long text
  return *FMasks.emplace(numFmtId, std::move(mask)).first->second;
}

namespace {
constexpr uint32_t ShortDateId = 14, LongTimeId = 20, DateTimeId = 22;
}

// The three locale ids are tested first, so a format text the workbook stores under 14, 20 or 22
// is not looked at. The DateTime plan carries only the date mask; its time half comes from
// LocaleTime().
TCellFormatter::TPlan TCellFormatter::MakePlan(const TWorkbook& wb, uint32_t id) {
  TPlan plan;
  if (id == ShortDateId) {
    plan.Kind = TPlanKind::ShortDate;
    plan.Mask = &FLocaleDate;
  } else if (id == LongTimeId) {
    plan.Kind = TPlanKind::LongTime;
    plan.Mask = &FLocaleTime;
  } else if (id == DateTimeId) {
    plan.Kind = TPlanKind::DateTime;
    plan.Mask = &FLocaleDate;
  } else if (const std::string* text = wb.NumberFormat(id); text && !text->empty()) {
    // An empty format text (some writers store one for id 0) shows General, as spreadsheets do.
    plan.Kind = TPlanKind::Mask;
    plan.Mask = &Mask(id, *text);
  } else {
    plan.Kind = TPlanKind::General;
  }
  return plan;
}

const TCellFormatter::TPlan& TCellFormatter::PlanOf(const TWorkbook& wb, uint32_t xf) {
  const uint32_t count = wb.CellFormatCount();
  // With 20 formats, xf 20 and above share the plan of id 0, which does not depend on the table's
  // size.
  if (xf >= count) {
    if (FOutsidePlan.Kind == TPlanKind::Unknown) FOutsidePlan = MakePlan(wb, 0);
    return FOutsidePlan;
  }
  // A table of another size drops every cached plan, and with it the references into it returned
  // earlier.
  if (FPlans.size() != count) FPlans.assign(count, TPlan());
  TPlan& plan = FPlans[xf];
  if (plan.Kind == TPlanKind::Unknown) plan = MakePlan(wb, wb.NumFmtIdOfXF(xf));
  return plan;
}

void TCellFormatter::CompileLocale(const TLocaleProfile& profile) {
  // Assigned in place: the plans of ids 14, 20 and 22 point at these two.
  FLocaleDate = TExcelMask::FromLocalePattern(profile.ShortDateFormat, profile);
  FLocaleTime = TExcelMask::FromLocalePattern(profile.LongTimeFormat, profile);
  // Set last: if a compile raises, the next UseProfile with this profile tries again.
  FLocaleProfile = &profile;
}

// ---------------------------------------------------------------------------
// Rendering a number

int TCellFormatter::WriteShort(const TWorkbook& wb, uint32_t xf, double value, char* buf) {
  const TLocaleProfile& profile = LocaleProfile();
  const TPlan* plan = CachedPlan(xf, wb.CellFormatCount());
  if (!plan) plan = &PlanOf(wb, xf);
  switch (plan->Kind) {
    case TPlanKind::General:
      return FastGeneral(value, profile, buf);
    case TPlanKind::ShortDate:
    case TPlanKind::LongTime:
      // The plan's mask may not be compiled for this profile yet; the plan stays valid, as the
      // locale masks are replaced in place.
      UseProfile(profile);
      [[fallthrough]];
    case TPlanKind::Mask:
      return plan->Mask->WriteShort(value, wb.Date1904(), profile, buf);
    // DateTime lands here too, since its text may need a second mask for the time.
    default:
      return -1;
  }
}

void AppendCellNumber(std::string& out, const TWorkbook& wb, uint32_t xf, double value) {
  using TPlanKind = TCellFormatter::TPlanKind;
  const TLocaleProfile& profile = LocaleProfile();
  TCellFormatter& formatter = wb.Formatter();
  const TCellFormatter::TPlan* plan = formatter.CachedPlan(xf, wb.CellFormatCount());
  if (!plan) plan = &formatter.PlanOf(wb, xf);
  const bool d1904 = wb.Date1904();
  switch (plan->Kind) {
    case TPlanKind::ShortDate:
    case TPlanKind::LongTime:
      formatter.UseProfile(profile);
      [[fallthrough]];
    case TPlanKind::Mask:
      // A date format shows a number that is no date (below 0, from 10000-01-01 on) as General.
      plan->Mask->FormatTo(out, value, d1904, profile);
      return;
    case TPlanKind::DateTime: {
      formatter.UseProfile(profile);
      // Serials a day or more below the last date are dates whatever their time rounds to.
      const double last = ExcelMaxSerial - (d1904 ? ExcelDate1904Offset : 0);
      // The range test spares ordinary dates the conversion; only values from last - 1 on, below 0
      // or NaN need ExcelSerialToParts to decide.
      if (!(value >= 0 && value < last - 1) && !ExcelSerialToParts(value, d1904)) {
        AppendGeneral(out, value, profile);  // not a date: the number itself
        return;
      }
      plan->Mask->FormatTo(out, value, d1904, profile);
      // The time of day follows unless it is midnight once rounded as the time format shows it.
      const TExcelMask& time = formatter.LocaleTime();
      // A value of 45000.5 leaves 43200000 ms, so the time is added; one a hair below 45001 can
      // round to a whole day and then shows the date alone.
      auto parts = ExcelSerialToParts(value, d1904, time.RoundMsFor(value));
      if (parts && parts->TotalMs % 86400000 != 0) {
        out += ' ';
        time.FormatTo(out, value, d1904, profile);
      }
      return;
    }
    default:
      AppendGeneral(out, value, profile);
      return;
  }
}

namespace {

bool IsNumber(TXLSCellType kind) {
  return kind == TXLSCellType::xctFloat || kind == TXLSCellType::xctFloatFormula;
}

// The text of kinds other than numbers (appending to an empty text measured
// cheaper here than constructing one from the characters).
std::string NonNumberText(const TXLSCellValue& v) {
  std::string out;
  switch (v.Kind) {
    case TXLSCellType::xctBoolean:
    case TXLSCellType::xctBooleanFormula:
      out += v.Boolean ? "TRUE" : "FALSE";
      break;
    case TXLSCellType::xctError:
    case TXLSCellType::xctErrorFormula:
      out += CellErrorText(v.Error);
      break;
    case TXLSCellType::xctString:
    case TXLSCellType::xctStringFormula:
      out += v.Text;
      break;
    default:  // no cell, blank
      break;
  }
  return out;
}

}  // namespace

// Ignores the cell's number format: a date cell gives its serial number, such as 45000. The stack
// buffer serves the short numbers, and AppendGeneral the ones FastGeneral declines with -1.
std::string TXLSWorksheet::GetAsString(int col, int row) const {
  const TXLSCellValue v = FCells.Cell(col, row);
  if (!IsNumber(v.Kind)) return NonNumberText(v);
  const TLocaleProfile& profile = LocaleProfile();
  char buf[TExcelMask::ShortTextMax];
  const int n = FastGeneral(v.Number, profile, buf);
  if (n >= 0) return std::string(buf, static_cast<size_t>(n));
  std::string out;
  AppendGeneral(out, v.Number, profile);
  return out;
}

std::string TXLSWorksheet::GetAsFmtString(int col, int row) const {
  const TXLSCellValue v = FCells.Cell(col, row);
  if (!IsNumber(v.Kind)) return NonNumberText(v);
  char buf[TExcelMask::ShortTextMax];
  const int n = FOwner->Formatter().WriteShort(*FOwner, v.XF, v.Number, buf);
  if (n >= 0) return std::string(buf, static_cast<size_t>(n));
  std::string out;
  AppendCellNumber(out, *FOwner, v.XF, v.Number);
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
    // A blank or missing cell gives an integer 0, while a stored number 0 gives a double.
    default:
      return int64_t{0};
  }
}

}  // namespace qm
