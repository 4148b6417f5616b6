#include "common/UDateTimeUtils.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "common/UException.h"
#include "common/ULocaleProfile.h"
#include "common/UTextUtils.h"

namespace qm {

namespace {

constexpr int64_t MsPerDay = 86400000;
// 1899-12-30 counted in days from 1970-01-01.
constexpr int64_t SerialEpochUnixDays = -25569;

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

std::optional<TDateTime> TryEncodeDate(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) return std::nullopt;
  return static_cast<TDateTime>(
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - SerialEpochUnixDays);
}

TDateTime EncodeDate(int year, int month, int day) {
  auto v = TryEncodeDate(year, month, day);
  if (!v) throw Exception("Invalid argument to date encode");
  return *v;
}

TDateTime EncodeTime(int hour, int minute, int second, int ms) {
  return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + ms) / MsPerDay;
}

TDateTime EncodeDateTime(const TDateParts& p) {
  TDateTime date = EncodeDate(p.Year, p.Month, p.Day);
  TDateTime time = EncodeTime(p.Hour, p.Minute, p.Second, p.MilliSecond);
  return date >= 0 ? date + time : date - time;
}

TDateParts DecodeDateTime(TDateTime value) {
  TDateParts p;
  if (!std::isfinite(value)) return p;
  double whole = std::trunc(value);
  int64_t days = static_cast<int64_t>(whole);
  int64_t ms = std::llround(std::fabs(value - whole) * MsPerDay);
  if (ms >= MsPerDay) {
    ms -= MsPerDay;
    days += value >= 0 ? 1 : -1;
  }
  CivilFromDays(days + SerialEpochUnixDays, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.MilliSecond = static_cast<int>(ms % 1000);
  int64_t unixDays = days + SerialEpochUnixDays;  // 1970-01-01 was a Thursday
  p.DayOfWeek = static_cast<int>(((unixDays % 7) + 7 + 4) % 7);
  return p;
}

TDateTime Now() {
  auto now = std::chrono::system_clock::now();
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

class TDateFormatter {
 public:
  TDateFormatter(const TLocaleProfile& profile, TDateTime value)
      : FProfile(profile), FValue(value), FParts(DecodeDateTime(value)) {}

  std::string Format(std::string_view pattern, int depth = 0) {
    std::string out;
    bool lastWasHour = false;
    const bool twelveHour = HasAmPm(pattern);
    size_t i = 0;
    while (i < pattern.size()) {
      char c = pattern[i];
      char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      size_t run = 1;
      while (i + run < pattern.size() && std::toupper(static_cast<unsigned char>(pattern[i + run])) == u)
        ++run;
      switch (u) {
        case '\'':
        case '"': {
          size_t end = pattern.find(c, i + 1);
          if (end == std::string_view::npos) end = pattern.size();
          out.append(pattern.substr(i + 1, end - i - 1));
          i = end + 1;
          continue;
        }
        case 'D':
          lastWasHour = false;
          if (run == 1)
            out += IntToStr(FParts.Day);
          else if (run == 2)
            out += Pad2(FParts.Day);
          else if (run == 3)
            out += FProfile.ShortDayNames[FParts.DayOfWeek];
          else if (run == 4)
            out += FProfile.LongDayNames[FParts.DayOfWeek];
          else if (run == 5)
            out += Nested(FProfile.ShortDateFormat, depth);
          else
            out += Nested(FProfile.LongDateFormat, depth);
          i += run;
          continue;
        case 'M':
          if (lastWasHour && run <= 2) {
            out += run == 1 ? IntToStr(FParts.Minute) : Pad2(FParts.Minute);
          } else if (run == 1) {
            out += IntToStr(FParts.Month);
          } else if (run == 2) {
            out += Pad2(FParts.Month);
          } else if (run == 3) {
            out += FProfile.ShortMonthNames[FParts.Month - 1];
          } else {
            out += FProfile.LongMonthNames[FParts.Month - 1];
          }
          lastWasHour = false;
          i += run;
          continue;
        case 'Y':
          lastWasHour = false;
          out += run <= 2 ? Pad2(FParts.Year % 100) : PadN(FParts.Year, 4);
          i += run;
          continue;
        case 'H': {
          int h = FParts.Hour;
          if (twelveHour) {
            h %= 12;
            if (h == 0) h = 12;
          }
          out += run == 1 ? IntToStr(h) : Pad2(h);
          lastWasHour = true;
          i += run;
          continue;
        }
        case 'N':
          out += run == 1 ? IntToStr(FParts.Minute) : Pad2(FParts.Minute);
          lastWasHour = false;
          i += run;
          continue;
        case 'S':
          out += run == 1 ? IntToStr(FParts.Second) : Pad2(FParts.Second);
          lastWasHour = false;
          i += run;
          continue;
        case 'Z':
          out += run < 3 ? IntToStr(FParts.MilliSecond) : PadN(FParts.MilliSecond, 3);
          i += run;
          continue;
        case 'T':
          out += Nested(run == 1 ? FProfile.ShortTimeFormat : FProfile.LongTimeFormat, depth);
          i += run;
          continue;
        case 'C':
          out += Nested(FProfile.ShortDateFormat, depth);
          if (FParts.Hour || FParts.Minute || FParts.Second || FParts.MilliSecond) {
            out += ' ';
            out += Nested(FProfile.LongTimeFormat, depth);
          }
          i += 1;
          continue;
        case 'A': {
          std::string_view rest = pattern.substr(i);
          bool pm = FParts.Hour >= 12;
          if (StartsText("AMPM", rest)) {
            out += pm ? FProfile.TimePMString : FProfile.TimeAMString;
            i += 4;
          } else if (StartsText("AM/PM", rest)) {
            std::string_view src = rest.substr(pm ? 3 : 0, 2);
            out.append(src);
            i += 5;
          } else if (StartsText("A/P", rest)) {
            out += rest[pm ? 2 : 0];
            i += 3;
          } else {
            out += c;
            i += 1;
          }
          continue;
        }
        case '/':
          out += FProfile.DateSeparator;
          i += 1;
          continue;
        case ':':
          out += FProfile.TimeSeparator;
          i += 1;
          continue;
        default:
          out += c;
          i += 1;
          continue;
      }
    }
    return out;
  }

 private:
  std::string Nested(const std::string& pattern, int depth) {
    if (depth > 2) return "";  // a locale format that names itself
    return Format(pattern, depth + 1);
  }
  static bool HasAmPm(std::string_view pattern) {
    char quote = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
      char c = pattern[i];
      if (quote) {
        if (c == quote) quote = 0;
        continue;
      }
      if (c == '\'' || c == '"') {
        quote = c;
        continue;
      }
      std::string_view rest = pattern.substr(i);
      if (StartsText("AMPM", rest) || StartsText("AM/PM", rest) || StartsText("A/P", rest)) return true;
    }
    return false;
  }
  static std::string Pad2(int v) { return PadN(v, 2); }
  static std::string PadN(int v, size_t n) {
    std::string s = IntToStr(v < 0 ? -v : v);
    if (s.size() < n) s.insert(0, n - s.size(), '0');
    return s;
  }

  const TLocaleProfile& FProfile;
  TDateTime FValue;
  TDateParts FParts;
};

}  // namespace

std::string FormatDateTime(std::string_view pattern, TDateTime value, const TLocaleProfile& profile) {
  return TDateFormatter(profile, value).Format(pattern);
}

std::string FormatDateTime(std::string_view pattern, TDateTime value) {
  return FormatDateTime(pattern, value, LocaleProfile());
}

}  // namespace qm
