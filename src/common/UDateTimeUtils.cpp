/*
 * Converts between calendar parts and day serials, reads the clocks and renders values through
 * pattern tokens. Encoding joins a day count and a time fraction; decoding splits them again with
 * rounding to the millisecond. Formatting decodes the value once and takes each field from that
 * result, so a carry into the next day shows in date and time alike. For negative serials the time
 * fraction counts away from zero, which encoding and decoding both follow.
 */
#include "common/UDateTimeUtils.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "common/UDatePattern.h"
#include "common/UExcelDate.h"
#include "common/UException.h"
#include "common/ULocaleProfile.h"
#include "common/UTextUtils.h"

namespace qm {

namespace {
constexpr int64_t MsPerDay = 86400000;
}  // namespace

bool IsLeapYear(int year) {
  // Century years need divisibility by 400: 1900 is not a leap year, 2000 is.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month outside 1 to 12 gives 0 days instead of an index outside the table.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

std::optional<TDateTime> TryEncodeDate(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) return std::nullopt;
  return static_cast<TDateTime>(DateTimeDaysFromCivil(year, month, day));
}

TDateTime EncodeDate(int year, int month, int day) {
  auto v = TryEncodeDate(year, month, day);
  if (!v) throw Exception("Invalid argument to date encode");
  return *v;
}

TDateTime EncodeTime(int hour, int minute, int second, int ms) {
  // Parts are not range-checked: hour 24 gives 1.0, a whole day. The 60.0 keeps the arithmetic in
  // floating point throughout.
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + ms) / MsPerDay;
}

TDateTime EncodeDateTime(const TDateParts& p) {
  TDateTime date = EncodeDate(p.Year, p.Month, p.Day);
  TDateTime time = EncodeTime(p.Hour, p.Minute, p.Second, p.MilliSecond);
  // Below zero the time is subtracted: 1899-12-29 06:00 is day -1 and becomes -1.25, which
  // DecodeDateTime splits back into day -1 and a quarter of a day.
  return date >= 0 ? date + time : date - time;
}

TDateParts DecodeDateTime(TDateTime value) {
  TDateParts p;
  // NaN and infinity give the default parts, 1899-12-30 at midnight, because converting them to an
  // integer is undefined.
  if (!std::isfinite(value)) return p;
  double whole = std::trunc(value);
  int64_t days = static_cast<int64_t>(whole);
  int64_t ms = std::llround(std::fabs(value - whole) * MsPerDay);
  // Rounding can fill up the day: 1.9999999999 rounds to 86400000 ms and becomes day 2 at 00:00
  // instead of an hour 24.
  if (ms >= MsPerDay) {
    ms -= MsPerDay;
    days += value >= 0 ? 1 : -1;
  }
  CivilFromDateTimeDays(days, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.MilliSecond = static_cast<int>(ms % 1000);
  p.DayOfWeek = DayOfWeekOfDateTimeDays(days);
  return p;
}

TDateTime Now() {
  auto now = std::chrono::system_clock::now();
  // Seconds and milliseconds come from this one reading, so they cannot fall on different sides of
  // a second boundary.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  TDateParts p;
  p.Year = tm.tm_year + 1900;
  p.Month = tm.tm_mon + 1;
  p.Day = tm.tm_mday;
  p.Hour = tm.tm_hour;
  p.Minute = tm.tm_min;
  p.Second = tm.tm_sec;
  p.MilliSecond = static_cast<int>(ms % 1000);
  return EncodeDateTime(p);
}

uint64_t GetTickCount() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// ----------------------------------------------------------- FormatDateTime

namespace {
// Digits are collected lowest first and written out in reverse. The sign is dropped, zero still
// gives one digit, and a number wider than width is kept whole: 1234 at width 2 stays 1234.
void AppendPadded(std::string& out, int v, int width) {
  char digits[16];
  int n = 0;
  unsigned u = static_cast<unsigned>(v < 0 ? -v : v);
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  while (n < width && n < static_cast<int>(sizeof digits)) digits[n++] = '0';
  while (n > 0) out += digits[--n];
}

// The tokens of a pattern. Patterns that do not name the profile's own formats
// tokenize the same under every profile; the last one is kept per thread, since
// callers format many values with one pattern.
const std::vector<TDateToken>& PatternTokens(std::string_view pattern, const TLocaleProfile& profile,
                                             std::vector<TDateToken>& scratch) {
  thread_local std::string lastPattern;
  thread_local std::vector<TDateToken> lastTokens;
  thread_local bool lastValid = false;
  // The returned reference points either into this thread's cache or to scratch. It therefore
  // holds only while scratch lives and until the next call on the same thread replaces the cache.
  if (lastValid && lastPattern == pattern) return lastTokens;
  bool usesProfile = false;
  scratch = TokenizeDatePattern(pattern, profile, &usesProfile);
  // These tokens carry the given profile's formats; caching them by pattern alone would serve them
  // to another profile.
  if (usesProfile) return scratch;
  lastPattern.assign(pattern);
  lastTokens = scratch;
  lastValid = true;
  return lastTokens;
}
}  // namespace

std::string FormatDateTime(std::string_view pattern, TDateTime value, const TLocaleProfile& profile) {
  const TDateParts d = DecodeDateTime(value);
  // Must outlive the loop below, since tokens may refer to it.
  std::vector<TDateToken> scratch;
  const std::vector<TDateToken>& tokens = PatternTokens(pattern, profile, scratch);
  std::string out;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const TDateToken& k = tokens[i];
    switch (k.Code) {
      case TDateCode::Literal:
        out += k.Text;
        break;
      case TDateCode::DateSep:
        out += profile.DateSeparator;
        break;
      case TDateCode::TimeSep:
        out += profile.TimeSeparator;
        break;
      case TDateCode::Year2:
        AppendPadded(out, d.Year % 100, 2);
        break;
      case TDateCode::Year4:
        AppendPadded(out, d.Year, 4);
        break;
      case TDateCode::Month:
      case TDateCode::Month2:
        AppendPadded(out, d.Month, k.Code == TDateCode::Month ? 1 : 2);
        break;
      case TDateCode::MonthShort:
        // Months count from 1 and the name lists from 0; DayOfWeek already starts at 0 and needs
        // no shift.
        out += profile.ShortMonthNames[d.Month - 1];
        break;
      case TDateCode::MonthLong:
        out += profile.LongMonthNames[d.Month - 1];
        break;
      case TDateCode::Day:
      case TDateCode::Day2:
        AppendPadded(out, d.Day, k.Code == TDateCode::Day ? 1 : 2);
        break;
      case TDateCode::DayShort:
        out += profile.ShortDayNames[d.DayOfWeek];
        break;
      case TDateCode::DayLong:
        out += profile.LongDayNames[d.DayOfWeek];
        break;
      case TDateCode::Hour: {
        // On the 12-hour clock, hours 0 and 12 both show as 12, and 13 shows as 1.
        const int h = k.TwelveHour ? (d.Hour % 12 == 0 ? 12 : d.Hour % 12) : d.Hour;
        AppendPadded(out, h, k.N);
        break;
      }
      case TDateCode::Minute:
      case TDateCode::Minute2:
        AppendPadded(out, d.Minute, k.Code == TDateCode::Minute ? 1 : 2);
        break;
      case TDateCode::Second:
      case TDateCode::Second2:
        AppendPadded(out, d.Second, k.Code == TDateCode::Second ? 1 : 2);
        break;
      case TDateCode::Millis:
        AppendPadded(out, d.MilliSecond, k.N);
        break;
      case TDateCode::AmPm:
        // Noon itself belongs to the second text, as hour 12 is not below 12.
        out += d.Hour < 12 ? k.Text : k.Text2;
        break;
      case TDateCode::AmPmLocale:
        out += d.Hour < 12 ? profile.TimeAMString : profile.TimePMString;
        break;
      case TDateCode::TimeIfSet:
        // The test reads the rounded parts, so a positive value a fraction of a millisecond after
        // midnight counts as midnight. With N = 6 at index 5, i becomes 11 and the loop's own step
        // goes on to 12, past the whole time part.
        if (d.Hour == 0 && d.Minute == 0 && d.Second == 0 && d.MilliSecond == 0)
          i += static_cast<size_t>(k.N);
        break;
    }
  }
  return out;
}

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
  return FormatDateTime(pattern, value, LocaleProfile());
}

}  // namespace qm
