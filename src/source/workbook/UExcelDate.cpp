#include "source/workbook/UExcelDate.h"

#include <cmath>

#include "common/UDateTimeUtils.h"

namespace qm {

namespace {
constexpr int64_t MsPerDay = 86400000;
constexpr int64_t DateTimeEpochUnixDays = -25569;  // 1899-12-30 counted from 1970-01-01
}  // namespace

std::optional<TExcelDateParts> ExcelSerialToParts(double serial, bool date1904, int roundMs) {
  if (!std::isfinite(serial) || serial < 0 ||
      serial >= ExcelMaxSerial + (date1904 ? -ExcelDate1904Offset : 0))
    return std::nullopt;
  if (roundMs < 1) roundMs = 1;
  TExcelDateParts p;
  // Whole days (most dates) need no rounding. The serial is in range here, so
  // its whole part fits an integer; the usual rounding to seconds skips a division.
  const bool wholeDay = static_cast<double>(static_cast<int64_t>(serial)) == serial;
  p.TotalMs = wholeDay && (roundMs == 1000 || MsPerDay % roundMs == 0)
                  ? static_cast<int64_t>(serial) * MsPerDay
                  : std::llround(serial * (double(MsPerDay) / roundMs)) * roundMs;
  int64_t days = p.TotalMs / MsPerDay;
  int64_t ms = p.TotalMs % MsPerDay;
  if (ms != 0) {
    p.Hour = static_cast<int>(ms / 3600000);
    p.Minute = static_cast<int>(ms / 60000 % 60);
    p.Second = static_cast<int>(ms / 1000 % 60);
    p.MilliSecond = static_cast<int>(ms % 1000);
  }

  int64_t dateTimeDays;  // days since 1899-12-30
  if (date1904) {
    dateTimeDays = days + ExcelDate1904Offset;
  } else if (days == 0) {
    p.Year = 1900, p.Month = 1, p.Day = 0, p.DayOfWeek = 6;
    return p;
  } else if (days == 60) {
    p.Year = 1900, p.Month = 2, p.Day = 29, p.DayOfWeek = 3;
    return p;
  } else {
    dateTimeDays = days < 60 ? days + 1 : days;
  }
  if (dateTimeDays >= int64_t(ExcelMaxSerial)) return std::nullopt;
  const int64_t unixDays = dateTimeDays + DateTimeEpochUnixDays;
  CivilFromDays(unixDays, p.Year, p.Month, p.Day);
  // Excel's weekday of the 1900 system follows its serial (serial 1 a Sunday);
  // the 1904 system's follows the calendar (1970-01-01 was a Thursday).
  p.DayOfWeek = date1904 ? static_cast<int>(((unixDays % 7) + 7 + 4) % 7) : static_cast<int>((days + 6) % 7);
  return p;
}

double ExcelSerialToDateTime(double serial, bool date1904) {
  if (date1904) return serial + ExcelDate1904Offset;
  if (serial >= 1 && serial < 61) return serial < 60 ? serial + 1 : serial;
  return serial;
}

double DateTimeDaysToExcelSerial(double days, bool date1904) {
  if (date1904) return days - ExcelDate1904Offset;
  if (days >= 2 && days < 61) return days - 1;
  return days;
}

}  // namespace qm
