#include "source/workbook/UCellRender.h"

#include <algorithm>
#include <bit>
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
constexpr uint64_t Pow10U[17] = {1,
                                 10,
                                 100,
                                 1000,
                                 10000,
                                 100000,
                                 1000000,
                                 10000000,
                                 100000000,
                                 1000000000,
                                 10000000000,
                                 100000000000,
                                 1000000000000,
                                 10000000000000,
                                 100000000000000,
                                 1000000000000000,
                                 10000000000000000};

// Digits are put together in words whose lowest byte comes first in memory.
static_assert(std::endian::native == std::endian::little);

constexpr char TwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The renderers below write whole blocks (digits, texts) with copies of a fixed
// size and then move on by the bytes that count, so their output buffer keeps
// this much room past the longest text they produce.
constexpr size_t Slack = 32;

void Put2(char* p, uint32_t v) {
  std::memcpy(p, TwoDigits + 2 * v, 2);
}
void Put4(char* p, uint32_t v) {
  Put2(p, v / 100);
  Put2(p + 2, v % 100);
}
void Put8(char* p, uint32_t v) {
  Put4(p, v / 10000);
  Put4(p + 4, v % 10000);
}
// m (below 10^16) as 16 digits with leading zeros, in two independent halves
// (the upper one plain zeros for the usual numbers below 10^8).
void Put16(char* p, uint64_t m) {
  if (m < 100000000) {
    std::memset(p, '0', 8);
    Put8(p + 8, static_cast<uint32_t>(m));
    return;
  }
  Put8(p, static_cast<uint32_t>(m / 100000000));
  Put8(p + 8, static_cast<uint32_t>(m % 100000000));
}
// v (below 10^8) as 8 digit characters with leading zeros in one word, the
// first digit in its lowest byte: the digits come out of a few multiplications
// on all lanes at once and are stored with one write, so a text built from
// them is read back without waiting for many small writes.
uint64_t DigitWord(uint32_t v) {
  // Two groups of 4 digits in the 32-bit lanes, the leading group in the low lane.
  const uint64_t groups = (v / 10000) | (static_cast<uint64_t>(v % 10000) << 32);
  // Each group (below 10^4) into pairs in 16-bit lanes: x * 10486 >> 20 is x / 100 there.
  const uint64_t hundreds = ((groups * 10486) >> 20) & 0x0000007F0000007FULL;
  const uint64_t pairs = ((groups - hundreds * 100) << 16) | hundreds;
  // Each pair (below 100) into digits in bytes: y * 103 >> 10 is y / 10 there.
  const uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000FULL;
  const uint64_t digits = ((pairs - tens * 10) << 8) | tens;
  return digits | 0x3030303030303030ULL;
}
// Writes the last `len` (1 to 8) digits of a digit word with one 8-byte write.
char* PutDigits(char* p, uint64_t word, int len) {
  word >>= 8 * (8 - len);
  std::memcpy(p, &word, 8);
  return p + len;
}

// Decimal digits of m (below 10^16); 0 for 0.
int DigitCount(uint64_t m) {
  const int bits = 64 - __builtin_clzll(m | 1);
  const int t = (bits * 1233) >> 12;  // about bits * log10(2): the count or one less
  return t + (m >= Pow10U[t] ? 1 : 0);
}
// v (0..99) with two digits, or with one when it is below 10 and two are not asked for.
char* PutSmall(char* p, uint32_t v, bool two) {
  const bool wide = two || v >= 10;
  std::memcpy(p, TwoDigits + 2 * v + (wide ? 0 : 1), 2);
  return p + (wide ? 2 : 1);
}

// A short text (up to 16 bytes) kept for a copy of a fixed size.
struct TText {
  char Bytes[16] = {};
  uint8_t Size = 0;
  bool Set(std::string_view t) {
    if (t.size() > sizeof Bytes) return false;
    std::memcpy(Bytes, t.data(), t.size());
    Size = static_cast<uint8_t>(t.size());
    return true;
  }
};
char* Put(char* p, const TText& t) {
  std::memcpy(p, t.Bytes, sizeof t.Bytes);
  return p + t.Size;
}
char* Put(char* p, std::string_view text) {
  if (text.size() == 1) {
    *p = text[0];
    return p + 1;
  }
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

// Calendar dates of the days since 1899-12-30 (TDateTime days): one table
// lookup for 1900-01-01 to 2099-12-31, the calendar arithmetic beyond.
class TCivilTable {
 public:
  TCivilTable() : FDates(static_cast<size_t>(End - First)) {
    for (int64_t day = First; day < End; ++day) {
      int y, m, d;
      CivilFromDays(day - 25569, y, m, d);  // 1970-01-01 is day 25569
      FDates[static_cast<size_t>(day - First)] =
          static_cast<uint32_t>(y) << 16 | static_cast<uint32_t>(m) << 8 | static_cast<uint32_t>(d);
    }
  }
  void Split(int64_t day, int& y, int& m, int& d) const {
    if (day < First || day >= End) {
      CivilFromDays(day - 25569, y, m, d);
      return;
    }
    const uint32_t ymd = FDates[static_cast<size_t>(day - First)];
    y = static_cast<int>(ymd >> 16);
    m = static_cast<int>(ymd >> 8 & 0xFF);
    d = static_cast<int>(ymd & 0xFF);
  }

 private:
  static constexpr int64_t First = 2, End = 73051;  // 1900-01-01 and 2100-01-01
  std::vector<uint32_t> FDates;
};

const TCivilTable& CivilTable() {
  static const TCivilTable table;
  return table;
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
  *p = '-';
  p += value < 0 ? 1 : 0;
  char digits[40];
  if (a == std::trunc(a)) {  // whole numbers of up to 15 digits are their own digits
    const uint64_t m = static_cast<uint64_t>(a);
    const int len = DigitCount(m);
    if (len <= 8) {
      p = PutDigits(p, DigitWord(static_cast<uint32_t>(m)), len);
    } else {
      p = PutDigits(p, DigitWord(static_cast<uint32_t>(m / 100000000)), len - 8);
      p = PutDigits(p, DigitWord(static_cast<uint32_t>(m % 100000000)), 8);
    }
    return static_cast<int>(p - buf);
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
  Put16(digits, m);
  const char* const end = digits + 16;
  const int len = DigitCount(m);
  const char* d = end - len;
  int n = len;  // without the trailing zeros; a fraction digit that is not 0 remains
  while (n > 0 && d[n - 1] == '0') --n;
  if (len > k) {
    const int ip = len - k;
    if (n <= ip) return -1;
    std::memcpy(p, d, 16);
    p = Put(p + ip, profile.DecimalSeparator);
    std::memcpy(p, d + ip, 16);
    p += n - ip;
  } else {
    const int leading = k - len;           // zeros between the point and the first digit
    if (leading > 4 || n == 0) return -1;  // below 0.00001: scientific
    *p++ = '0';
    p = Put(p, profile.DecimalSeparator);
    std::memcpy(p, "0000", 4);
    p += leading;
    std::memcpy(p, d, 16);
    p += n;
  }
  return static_cast<int>(p - buf);
}

// ---------------------------------------------------------------------------
// Fast plans

struct TCellFormatter::TFastPlan {
  enum class TKind : uint8_t { None, General, Fixed, Date };
  TKind Kind = TKind::None;
  const TLocaleProfile* Profile = nullptr;

  // Fixed: the first section of a plain number format.
  int Sections = 1;  // of the format: which values the first section takes
  int Decimals = 0, Zeros = 0, Percent = 0, Scale = 0;
  bool Grouping = false, Point = false;
  TText Prefix, Suffix, DecimalSep, ThousandSep;

  // Date: a date section without fractions of a second or elapsed times, for whole days.
  enum class TOp : uint8_t { Text, Year2, Year4, Month, Month2, Day, Day2, MonthName, DayName };
  struct TDateOp {
    TOp Op = TOp::Text;
    TText Text;
    uint8_t Names = 0;  // which list of Names
  };
  std::vector<TDateOp> Ops;
  // The profile's short and long month names, then its short and long day names.
  TText Names[4][12];
  // The usual layout of three numbers between texts ("M/d/yyyy", "yyyy-mm-dd"),
  // rendered without walking the list.
  bool Three = false;
  TText ThreeTexts[4];  // before, between and after the numbers
  TOp ThreeParts[3];
};

namespace {

using TFastPlan = TCellFormatter::TFastPlan;
using TTok = TExcelMask::TTok;

// The fixed layout of a plain section, as the number format renders it.
bool CompileFixed(TFastPlan& f, const TExcelMask::TSection& s, int sections, const TLocaleProfile& p) {
  // Integer placeholders and decimals together fit the 32 digits the renderer lays out.
  if (!s.Plain || s.IsDate || s.PlainDecimals > 15 || s.PlainZeros + s.PlainDecimals > 32) return false;
  f.Kind = TFastPlan::TKind::Fixed;
  f.Sections = sections;
  f.Decimals = s.PlainDecimals;
  f.Zeros = s.PlainZeros;
  f.Percent = s.Percent;
  f.Scale = s.Scale;
  f.Grouping = s.Grouping;
  f.Point = s.PlainPoint;
  auto text = [&](size_t from, size_t till) {
    std::string t;
    for (size_t i = from; i < till; ++i)
      t += s.Tokens[i].Kind == TTok::Percent ? std::string("%") : s.Tokens[i].Text;
    return t;
  };
  if (!f.Prefix.Set(text(0, s.PlainFirst)) || !f.Suffix.Set(text(s.PlainAfter, s.Tokens.size())) ||
      !f.DecimalSep.Set(p.DecimalSeparator) || !f.ThousandSep.Set(p.ThousandSeparator))
    return false;
  const size_t longest = 1 + f.Prefix.Size + f.Suffix.Size +
                         size_t(std::max(15, f.Zeros)) * (1 + f.ThousandSep.Size) + f.DecimalSep.Size +
                         size_t(f.Decimals);
  return longest + Slack <= FastTextMax;
}

// The date codes of a section for whole days (the time of day is 0:00:00).
bool CompileDate(TFastPlan& f, const TExcelMask::TSection& s, const TLocaleProfile& p) {
  if (!s.IsDate) return false;
  f.Kind = TFastPlan::TKind::Date;
  bool fits = true;
  for (int i = 0; i < 12; ++i)
    fits = fits && f.Names[0][i].Set(p.ShortMonthNames[i]) && f.Names[1][i].Set(p.LongMonthNames[i]);
  for (int i = 0; i < 7; ++i)
    fits = fits && f.Names[2][i].Set(p.ShortDayNames[i]) && f.Names[3][i].Set(p.LongDayNames[i]);
  size_t longest = 0;
  std::string pending;  // literal text not yet closed into an op
  auto op = [&](TFastPlan::TOp kind, size_t width, int names = 0, int count = 0) {
    if (!pending.empty()) {
      f.Ops.emplace_back();
      fits = fits && f.Ops.back().Text.Set(pending);
      longest += pending.size();
      pending.clear();
    }
    if (kind == TFastPlan::TOp::Text) return;
    f.Ops.emplace_back();
    f.Ops.back().Op = kind;
    f.Ops.back().Names = static_cast<uint8_t>(names);
    for (int i = 0; i < count; ++i) width = std::max<size_t>(width, f.Names[names][i].Size);
    longest += width;
  };
  using TOp = TFastPlan::TOp;
  for (const auto& k : s.Tokens) {
    switch (k.Kind) {
      case TTok::Literal:
        pending += k.Text;
        break;
      case TTok::DateSep:
        pending += p.DateSeparator;
        break;
      case TTok::TimeSep:
        pending += p.TimeSeparator;
        break;
      case TTok::Year2:
        op(TOp::Year2, 2);
        break;
      case TTok::Year4:
        op(TOp::Year4, 4);
        break;
      case TTok::Month:
        op(TOp::Month, 2);
        break;
      case TTok::Month2:
        op(TOp::Month2, 2);
        break;
      case TTok::Day:
        op(TOp::Day, 2);
        break;
      case TTok::Day2:
        op(TOp::Day2, 2);
        break;
      case TTok::MonthShort:
        op(TOp::MonthName, 0, 0, 12);
        break;
      case TTok::MonthLong:
        op(TOp::MonthName, 0, 1, 12);
        break;
      case TTok::DayShort:
        op(TOp::DayName, 0, 2, 7);
        break;
      case TTok::DayLong:
        op(TOp::DayName, 0, 3, 7);
        break;
      // Midnight: hour 0 (12 on a 12-hour clock), minute and second 0, before noon.
      case TTok::Hour:
        pending += s.HasAmPm ? "12" : "0";
        break;
      case TTok::Hour2:
        pending += s.HasAmPm ? "12" : "00";
        break;
      case TTok::Minute:
      case TTok::Second:
        pending += "0";
        break;
      case TTok::Minute2:
      case TTok::Second2:
        pending += "00";
        break;
      case TTok::AmPm:
        pending += k.Text;
        break;
      case TTok::AmPmLocale:
        pending += p.TimeAMString;
        break;
      default:
        return false;  // month letters, fractions of a second, elapsed times, General
    }
  }
  op(TOp::Text, 0);
  // Three numbers with texts between them, and maybe texts around them.
  auto isNumber = [](TOp k) { return k != TOp::Text && k != TOp::MonthName && k != TOp::DayName; };
  std::vector<TFastPlan::TDateOp> ops = f.Ops;
  if (!ops.empty() && ops.front().Op == TOp::Text) ops.erase(ops.begin());
  if (!ops.empty() && ops.back().Op == TOp::Text) ops.pop_back();
  if (ops.size() == 5 && isNumber(ops[0].Op) && ops[1].Op == TOp::Text && isNumber(ops[2].Op) &&
      ops[3].Op == TOp::Text && isNumber(ops[4].Op)) {
    f.Three = true;
    if (f.Ops.front().Op == TOp::Text) f.ThreeTexts[0] = f.Ops.front().Text;
    if (f.Ops.back().Op == TOp::Text) f.ThreeTexts[3] = f.Ops.back().Text;
    f.ThreeTexts[1] = ops[1].Text;
    f.ThreeTexts[2] = ops[3].Text;
    for (int i = 0; i < 3; ++i) f.ThreeParts[i] = ops[2 * static_cast<size_t>(i)].Op;
  }
  return fits && longest + Slack <= FastTextMax;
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
  const int64_t mi = static_cast<int64_t>(raw);
  const double scaled = static_cast<double>(mi);
  if ((dec == 0 ? scaled : scaled / Pow10[dec]) != x) return -1;

  const uint64_t m = static_cast<uint64_t>(mi);
  const int ipLen = std::max(DigitCount(m) - dec, 0);
  const int shown = std::max(ipLen, f.Zeros);  // integer digits, padded with zeros to the '0' placeholders
  char* o = buf;
  *o = '-';
  o += negative && m != 0 ? 1 : 0;
  o = Put(o, f.Prefix);
  if (shown + dec <= 8) {
    // The usual amounts: every digit shown is in one word of m's last 8 digits.
    const uint64_t word = DigitWord(static_cast<uint32_t>(m));
    if (shown > 0) {
      uint64_t digits = word >> (8 * (8 - dec - shown));  // the integer digits first
      if (!f.Grouping) {
        std::memcpy(o, &digits, 8);
        o += shown;
      } else {  // grouped by threes
        const int first = (shown - 1) % 3 + 1;
        std::memcpy(o, &digits, 8);
        o += first;
        digits >>= 8 * first;
        for (int left = shown - first; left > 0; left -= 3, digits >>= 24) {
          o = Put(o, f.ThousandSep);
          std::memcpy(o, &digits, 8);
          o += 3;
        }
      }
    }
    if (f.Point) {
      o = Put(o, f.DecimalSep);
      const uint64_t decimals = dec > 0 ? word >> (8 * (8 - dec)) : 0;
      std::memcpy(o, &decimals, 8);
      o += dec;
    }
    o = Put(o, f.Suffix);
    return static_cast<int>(o - buf);
  }
  // m as 32 digits with leading zeros: the integer placeholders and the decimals are its last ones.
  char digits[80];
  std::memset(digits, '0', 16);
  Put16(digits + 16, m);
  const char* const end = digits + 32;
  const char* src = end - dec - shown;
  if (!f.Grouping) {
    std::memcpy(o, src, 32);
    o += shown;
  } else if (shown > 0) {  // grouped by threes
    const char* const intEnd = end - dec;
    const int first = (shown - 1) % 3 + 1;
    std::memcpy(o, src, 4);
    o += first;
    for (src += first; src < intEnd; src += 3) {
      o = Put(o, f.ThousandSep);
      std::memcpy(o, src, 4);
      o += 3;
    }
  }
  if (f.Point) {
    o = Put(o, f.DecimalSep);
    std::memcpy(o, end - dec, 16);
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
  const int64_t dateTimeDays = date1904 ? days + ExcelDate1904Offset : days;  // since 1899-12-30
  int y, m, d;
  CivilTable().Split(dateTimeDays, y, m, d);
  char* o = buf;
  if (f.Three) {
    auto number = [&](TFastPlan::TOp part) {
      if (part == TFastPlan::TOp::Year4) {
        Put4(o, static_cast<uint32_t>(y));
        o += 4;
      } else if (part == TFastPlan::TOp::Year2) {
        Put2(o, static_cast<uint32_t>(y % 100));
        o += 2;
      } else {
        const bool month = part == TFastPlan::TOp::Month || part == TFastPlan::TOp::Month2;
        const bool two = part == TFastPlan::TOp::Month2 || part == TFastPlan::TOp::Day2;
        o = PutSmall(o, static_cast<uint32_t>(month ? m : d), two);
      }
    };
    o = Put(o, f.ThreeTexts[0]);
    number(f.ThreeParts[0]);
    o = Put(o, f.ThreeTexts[1]);
    number(f.ThreeParts[1]);
    o = Put(o, f.ThreeTexts[2]);
    number(f.ThreeParts[2]);
    o = Put(o, f.ThreeTexts[3]);
    return static_cast<int>(o - buf);
  }
  for (const auto& op : f.Ops) {
    switch (op.Op) {
      case TFastPlan::TOp::Text:
        o = Put(o, op.Text);
        break;
      case TFastPlan::TOp::Year2:
        Put2(o, static_cast<uint32_t>(y % 100)), o += 2;
        break;
      case TFastPlan::TOp::Year4:
        Put4(o, static_cast<uint32_t>(y)), o += 4;
        break;
      case TFastPlan::TOp::Month:
        o = PutSmall(o, static_cast<uint32_t>(m), false);
        break;
      case TFastPlan::TOp::Month2:
        o = PutSmall(o, static_cast<uint32_t>(m), true);
        break;
      case TFastPlan::TOp::Day:
        o = PutSmall(o, static_cast<uint32_t>(d), false);
        break;
      case TFastPlan::TOp::Day2:
        o = PutSmall(o, static_cast<uint32_t>(d), true);
        break;
      case TFastPlan::TOp::MonthName:
        o = Put(o, f.Names[op.Names][m - 1]);
        break;
      case TFastPlan::TOp::DayName: {
        // The 1900 system's weekday follows its serial (serial 1 a Sunday), the
        // 1904 system's the calendar (1970-01-01, day 25569, was a Thursday).
        const int dow = date1904 ? static_cast<int>((dateTimeDays - 25569 + 7 * 1000000 + 4) % 7)
                                 : static_cast<int>((days + 6) % 7);
        o = Put(o, f.Names[op.Names][dow]);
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
      if (sections.empty() || plan.Mask->HasConditions()) break;  // conditions pick sections by value
      // Whole days from 1 up take the first section; so do positive numbers.
      ok = sections.front().IsDate
               ? CompileDate(*f, sections.front(), profile)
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
    case TFastPlan::TKind::General:
      return FastGeneral(value, profile, buf);
    case TFastPlan::TKind::Fixed:
      return RenderFixed(*plan, value, buf);
    case TFastPlan::TKind::Date:
      return RenderWholeDay(*plan, value, wb.Date1904(), buf);
    default:
      return -1;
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
      if (!(value >= 0 && value < last - 1) &&
          !ExcelSerialToParts(value, d1904)) {  // not a date: the number itself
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
