#include "source/workbook/UCellRender.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/UDateTimeUtils.h"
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
  FFast.clear();
  FFastPlans.clear();
  FFastGeneral = nullptr;
  FFastOutside = nullptr;
  FFastProfile = nullptr;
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
  std::string DatePattern, TimePattern;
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

constexpr double Pow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                              1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

constexpr char TwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of v so that they end at `end`; returns where they
// start (nothing for 0).
char* DigitsBefore(char* end, uint64_t v) {
  while (v >= 100) {
    const uint64_t r = v % 100;
    v /= 100;
    end -= 2;
    std::memcpy(end, TwoDigits + 2 * r, 2);
  }
  if (v >= 10) {
    end -= 2;
    std::memcpy(end, TwoDigits + 2 * v, 2);
  } else if (v > 0) {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

char* Put(char* p, std::string_view text) {
  if (text.size() == 1) {
    *p = text[0];
    return p + 1;
  }
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// v (0..99) with at least `width` (1 or 2) digits.
char* PutSmall(char* p, int v, int width) {
  if (v < 10 && width < 2) {
    *p = static_cast<char>('0' + v);
    return p + 1;
  }
  std::memcpy(p, TwoDigits + 2 * v, 2);
  return p + 2;
}

}  // namespace

int FastGeneral(double value, const TLocaleProfile& profile, char* buf) {
  if (value == 0) {  // -0 too
    buf[0] = '0';
    return 1;
  }
  const double a = std::fabs(value);
  if (!(a < 1e15) || profile.DecimalSeparator.size() > 8) return -1;  // NaN, infinities, 16 digits and more
  char* p = buf;
  if (value < 0) *p++ = '-';
  char digits[24];
  char* const end = digits + sizeof digits;
  if (a == std::trunc(a)) {  // whole numbers of up to 15 digits are their own digits
    const char* d = DigitsBefore(end, static_cast<uint64_t>(a));
    std::memcpy(p, d, static_cast<size_t>(end - d));
    return static_cast<int>(p - buf + (end - d));
  }
  // With k decimals the number has room for 15 digits. When m / 10^k reads back
  // as the value for a whole m below 10^15, that decimal is the value's shortest
  // form and its 15-digit rounding alike (no other decimal of 15 digits lies as
  // close), so its digits are the General text.
  int intDigits = 0;
  while (intDigits < 15 && a >= Pow10[intDigits]) ++intDigits;
  const int k = 15 - intDigits;
  const double raw = a * Pow10[k] + 0.5;
  if (!(raw < 1e15)) return -1;
  const uint64_t m = static_cast<uint64_t>(raw);
  if (static_cast<double>(m) / Pow10[k] != a) return -1;
  const char* d = DigitsBefore(end, m);
  const int len = static_cast<int>(end - d);
  int n = len;  // without the trailing zeros; a fraction digit that is not 0 remains
  while (n > 0 && d[n - 1] == '0') --n;
  if (len > k) {
    const int ip = len - k;
    if (n <= ip) return -1;
    std::memcpy(p, d, static_cast<size_t>(ip));
    p = Put(p + ip, profile.DecimalSeparator);
    std::memcpy(p, d + ip, static_cast<size_t>(n - ip));
    p += n - ip;
  } else {
    const int leading = k - len;  // zeros between the point and the first digit
    if (leading > 4 || n == 0) return -1;  // below 0.00001: scientific
    *p++ = '0';
    p = Put(p, profile.DecimalSeparator);
    std::memset(p, '0', static_cast<size_t>(leading));
    p += leading;
    std::memcpy(p, d, static_cast<size_t>(n));
    p += n;
  }
  return static_cast<int>(p - buf);
}

// ---------------------------------------------------------------------------
// Fast plans

struct TCellFormatter::TFastPlan {
  enum class TKind : uint8_t { None, General, Fixed, Date };
  TKind Kind = TKind::None;
  const TLocaleProfile* Profile = nullptr;  // installed profiles live as long as the process

  // Fixed: the first section of a plain number format.
  int Sections = 1;  // of the format: which values the first section takes
  int Decimals = 0, Zeros = 0, Percent = 0, Scale = 0;
  bool Grouping = false, Point = false;
  std::string Prefix, Suffix;

  // Date: a date section without fractions of a second or elapsed times, for whole days.
  enum class TOp : uint8_t { Text, Year2, Year4, Month, Month2, Day, Day2, MonthName, DayName };
  struct TDateOp {
    TOp Op = TOp::Text;
    std::string Text;
    const std::string* Names = nullptr;  // the profile's 12 month or 7 day names
  };
  std::vector<TDateOp> Ops;
};

namespace {

using TFastPlan = TCellFormatter::TFastPlan;
using TTok = TExcelMask::TTok;

// The fixed layout of a plain section, as the number format renders it.
bool CompileFixed(TFastPlan& f, const TExcelMask::TSection& s, int sections, const TLocaleProfile& p) {
  if (!s.Plain || s.IsDate || s.PlainDecimals > 15) return false;
  f.Kind = TFastPlan::TKind::Fixed;
  f.Sections = sections;
  f.Decimals = s.PlainDecimals;
  f.Zeros = s.PlainZeros;
  f.Percent = s.Percent;
  f.Scale = s.Scale;
  f.Grouping = s.Grouping;
  f.Point = s.PlainPoint;
  auto text = [&](std::string& to, size_t from, size_t till) {
    for (size_t i = from; i < till; ++i) to += s.Tokens[i].Kind == TTok::Percent ? std::string("%") : s.Tokens[i].Text;
  };
  text(f.Prefix, 0, s.PlainFirst);
  text(f.Suffix, s.PlainAfter, s.Tokens.size());
  const size_t longest = 1 + f.Prefix.size() + f.Suffix.size() +
                         size_t(std::max(15, f.Zeros)) * (1 + p.ThousandSeparator.size()) +
                         p.DecimalSeparator.size() + size_t(f.Decimals);
  return longest <= FastTextMax;
}

// The date codes of a section for whole days (the time of day is 0:00:00).
bool CompileDate(TFastPlan& f, const TExcelMask::TSection& s, const TLocaleProfile& p) {
  if (!s.IsDate) return false;
  f.Kind = TFastPlan::TKind::Date;
  size_t longest = 0;
  auto text = [&](std::string_view t) {
    if (f.Ops.empty() || f.Ops.back().Op != TFastPlan::TOp::Text) f.Ops.emplace_back();
    f.Ops.back().Text.append(t);
    longest += t.size();
  };
  auto op = [&](TFastPlan::TOp kind, size_t width, const std::string* names = nullptr, size_t count = 0) {
    f.Ops.emplace_back();
    f.Ops.back().Op = kind;
    f.Ops.back().Names = names;
    for (size_t i = 0; i < count; ++i) width = std::max(width, names[i].size());
    longest += width;
  };
  using TOp = TFastPlan::TOp;
  for (const auto& k : s.Tokens) {
    switch (k.Kind) {
      case TTok::Literal: text(k.Text); break;
      case TTok::DateSep: text(p.DateSeparator); break;
      case TTok::TimeSep: text(p.TimeSeparator); break;
      case TTok::Year2: op(TOp::Year2, 2); break;
      case TTok::Year4: op(TOp::Year4, 4); break;
      case TTok::Month: op(TOp::Month, 2); break;
      case TTok::Month2: op(TOp::Month2, 2); break;
      case TTok::Day: op(TOp::Day, 2); break;
      case TTok::Day2: op(TOp::Day2, 2); break;
      case TTok::MonthShort: op(TOp::MonthName, 0, p.ShortMonthNames.data(), 12); break;
      case TTok::MonthLong: op(TOp::MonthName, 0, p.LongMonthNames.data(), 12); break;
      case TTok::DayShort: op(TOp::DayName, 0, p.ShortDayNames.data(), 7); break;
      case TTok::DayLong: op(TOp::DayName, 0, p.LongDayNames.data(), 7); break;
      // Midnight: hour 0 (12 on a 12-hour clock), minute and second 0, before noon.
      case TTok::Hour: text(s.HasAmPm ? "12" : "0"); break;
      case TTok::Hour2: text(s.HasAmPm ? "12" : "00"); break;
      case TTok::Minute:
      case TTok::Second: text("0"); break;
      case TTok::Minute2:
      case TTok::Second2: text("00"); break;
      case TTok::AmPm: text(k.Text); break;
      case TTok::AmPmLocale: text(p.TimeAMString); break;
      default: return false;  // month letters, fractions of a second, elapsed times, General
    }
  }
  return longest <= FastTextMax;
}

int RenderFixed(const TFastPlan& f, double value, char* buf) {
  // The section the format picks: the first for positive numbers, for 0 unless
  // a zero section exists, and for negative ones (with a minus) when it is the only one.
  double x = value;
  bool negative = false;
  if (value > 0 || (value == 0 && f.Sections < 3)) {
  } else if (value < 0 && f.Sections == 1) {
    negative = true;
    x = -value;
  } else {
    return -1;  // NaN too
  }
  for (int i = 0; i < f.Percent; ++i) x *= 100;
  for (int i = 0; i < f.Scale; ++i) x /= 1000;
  // The number as a whole count m of its last decimal: taken only when
  // m / 10^decimals reads back as the number exactly (m below 10^15), so that
  // no rounding is involved. Infinities fail the first test.
  const int dec = f.Decimals;
  const double raw = x * Pow10[dec] + 0.5;
  if (!(raw < 1e15)) return -1;
  const int64_t m = static_cast<int64_t>(raw);
  const double scaled = static_cast<double>(m);
  if ((dec == 0 ? scaled : scaled / Pow10[dec]) != x) return -1;

  char digits[24];
  char* const end = digits + sizeof digits;
  const char* d = DigitsBefore(end, static_cast<uint64_t>(m));
  const int len = static_cast<int>(end - d);
  const int ipLen = len > dec ? len - dec : 0;
  const TLocaleProfile& p = *f.Profile;
  char* o = buf;
  if (negative && m != 0) *o++ = '-';
  o = Put(o, f.Prefix);
  // The integer digits, padded with zeros to the '0' placeholders, grouped by threes.
  const int shown = std::max(ipLen, f.Zeros), pad = shown - ipLen;
  if (shown > 0) {
    int group = f.Grouping ? (shown - 1) % 3 + 1 : shown;
    for (int i = 0;;) {
      for (const int stop = i + group; i < stop; ++i) *o++ = i < pad ? '0' : d[i - pad];
      if (i >= shown) break;
      o = Put(o, p.ThousandSeparator);
      group = 3;
    }
  }
  if (f.Point) {
    o = Put(o, p.DecimalSeparator);
    if (len >= dec) {
      std::memcpy(o, d + ipLen, static_cast<size_t>(dec));
    } else {
      std::memset(o, '0', static_cast<size_t>(dec - len));
      std::memcpy(o + (dec - len), d, static_cast<size_t>(len));
    }
    o += dec;
  }
  o = Put(o, f.Suffix);
  return static_cast<int>(o - buf);
}

int RenderWholeDay(const TFastPlan& f, double value, bool date1904, char* buf) {
  // Serials 0 to 60 of the 1900 system carry its quirks; the last day is left
  // to the general path with the rest of the range checks.
  const double first = date1904 ? 1 : 61;
  const double last = date1904 ? ExcelMaxSerial - ExcelDate1904Offset - 1 : ExcelMaxSerial - 1;
  if (!(value >= first && value < last)) return -1;
  const int64_t days = static_cast<int64_t>(value);
  if (static_cast<double>(days) != value) return -1;
  const int64_t unixDays = (date1904 ? days + ExcelDate1904Offset : days) - 25569;  // 1899-12-30 is day -25569
  int y, m, d;
  CivilFromDays(unixDays, y, m, d);
  char* o = buf;
  for (const auto& op : f.Ops) {
    switch (op.Op) {
      case TFastPlan::TOp::Text: o = Put(o, op.Text); break;
      case TFastPlan::TOp::Year2: o = PutSmall(o, y % 100, 2); break;
      case TFastPlan::TOp::Year4:
        o = PutSmall(o, y / 100, 2);
        o = PutSmall(o, y % 100, 2);
        break;
      case TFastPlan::TOp::Month: o = PutSmall(o, m, 1); break;
      case TFastPlan::TOp::Month2: o = PutSmall(o, m, 2); break;
      case TFastPlan::TOp::Day: o = PutSmall(o, d, 1); break;
      case TFastPlan::TOp::Day2: o = PutSmall(o, d, 2); break;
      case TFastPlan::TOp::MonthName: o = Put(o, op.Names[m - 1]); break;
      case TFastPlan::TOp::DayName: {
        // The 1900 system's weekday follows its serial (serial 1 a Sunday), the
        // 1904 system's the calendar (1970-01-01 was a Thursday).
        const int dow = date1904 ? static_cast<int>(((unixDays % 7) + 7 + 4) % 7) : static_cast<int>((days + 6) % 7);
        o = Put(o, op.Names[dow]);
        break;
      }
    }
  }
  return static_cast<int>(o - buf);
}

}  // namespace

void TCellFormatter::ResetFast(const TWorkbook& wb, const TLocaleProfile* profile) {
  FFastPlans.clear();
  FFast.assign(wb.CellFormatCount(), nullptr);
  auto general = std::make_unique<TFastPlan>();
  general->Kind = TFastPlan::TKind::General;
  general->Profile = profile;
  FFastGeneral = general.get();
  FFastPlans.push_back(std::move(general));
  FFastOutside = nullptr;
  FFastProfile = profile;
}

const TCellFormatter::TFastPlan* TCellFormatter::BuildFastPlan(const TWorkbook& wb, uint32_t xf,
                                                               const TLocaleProfile& profile) {
  const TPlan& plan = PlanOf(wb, xf);
  if (plan.Kind == TPlanKind::General) return FFastGeneral;
  auto f = std::make_unique<TFastPlan>();
  f->Profile = &profile;
  bool ok = false;
  switch (plan.Kind) {
    case TPlanKind::ShortDate:
    case TPlanKind::DateTime:  // whole days show no time
      ok = CompileDate(*f, LocaleMasks(profile).Date.Sections().front(), profile);
      break;
    case TPlanKind::LongTime:
      ok = CompileDate(*f, LocaleMasks(profile).Time.Sections().front(), profile);
      break;
    case TPlanKind::Mask: {
      const auto& sections = plan.Mask->Sections();
      if (sections.empty()) break;
      // Whole days from 1 up take the first section; so do positive numbers.
      ok = sections.front().IsDate ? CompileDate(*f, sections.front(), profile)
                                   : CompileFixed(*f, sections.front(), static_cast<int>(sections.size()), profile);
      break;
    }
    default:
      break;
  }
  if (!ok) *f = TFastPlan();  // None: the general path renders every value
  FFastPlans.push_back(std::move(f));
  return FFastPlans.back().get();
}

int TCellFormatter::RenderFast(const TWorkbook& wb, uint32_t xf, double value, char* buf) {
  const TLocaleProfile& profile = LocaleProfile();
  if (&profile != FFastProfile || FFast.size() != wb.CellFormatCount()) ResetFast(wb, &profile);
  const TFastPlan*& slot = xf < FFast.size() ? FFast[xf] : FFastOutside;
  if (!slot) slot = BuildFastPlan(wb, xf, profile);
  const TFastPlan* plan = slot;
  switch (plan->Kind) {
    case TFastPlan::TKind::General: return FastGeneral(value, profile, buf);
    case TFastPlan::TKind::Fixed: return RenderFixed(*plan, value, buf);
    case TFastPlan::TKind::Date: return RenderWholeDay(*plan, value, wb.Date1904(), buf);
    default: return -1;
  }
}

// ---------------------------------------------------------------------------
// The general path

void AppendCellNumber(std::string& out, const TWorkbook& wb, uint32_t xf, double value) {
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

namespace {

bool IsNumber(TXLSCellType kind) { return kind == TXLSCellType::xctFloat || kind == TXLSCellType::xctFloatFormula; }

// The text of kinds other than numbers.
std::string NonNumberText(const TXLSCellValue& v) {
  switch (v.Kind) {
    case TXLSCellType::xctBoolean:
    case TXLSCellType::xctBooleanFormula:
      return v.Boolean ? "TRUE" : "FALSE";
    case TXLSCellType::xctError:
    case TXLSCellType::xctErrorFormula:
      return CellErrorText(v.Error);
    case TXLSCellType::xctString:
    case TXLSCellType::xctStringFormula:
      return std::string(v.Text);
    default:  // no cell, blank
      return std::string();
  }
}

}  // namespace

std::string TXLSWorksheet::GetAsString(int col, int row) const {
  const TXLSCellValue v = FCells.Cell(col, row);
  if (!IsNumber(v.Kind)) return NonNumberText(v);
  const TLocaleProfile& profile = LocaleProfile();
  char buf[FastTextMax];
  const int n = FastGeneral(v.Number, profile, buf);
  if (n >= 0) return std::string(buf, static_cast<size_t>(n));
  std::string out;
  AppendGeneral(out, v.Number, profile);
  return out;
}

std::string TXLSWorksheet::GetAsFmtString(int col, int row) const {
  const TXLSCellValue v = FCells.Cell(col, row);
  if (!IsNumber(v.Kind)) return NonNumberText(v);
  char buf[FastTextMax];
  const int n = FOwner->Formatter().RenderFast(*FOwner, v.XF, v.Number, buf);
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
    default:
      return int64_t{0};
  }
}

}  // namespace qm
