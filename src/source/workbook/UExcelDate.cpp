#include "source/workbook/UExcelDate.h"

#include <cmath>

#include "common/UDateTimeUtils.h"

namespace qm {

namespace {
constexpr int64_t MsPerDay = 86400000;
}

std::optional<TExcelDateParts> ExcelSerialToParts(double serial, bool date1904, int roundMs) {
  if (!std::isfinite(serial) || serial < 0 || serial >= ExcelMaxSerial + (date1904 ? -ExcelDate1904Offset : 0))
    return std::nullopt;
  if (roundMs < 1) roundMs = 1;
  TExcelDateParts p;
  p.TotalMs = std::llround(serial * (double(MsPerDay) / roundMs)) * roundMs;
  int64_t days = p.TotalMs / MsPerDay;
  int64_t ms = p.TotalMs % MsPerDay;
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.MilliSecond = static_cast<int>(ms % 1000);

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
  TDateParts d = DecodeDateTime(static_cast<double>(dateTimeDays));
  p.Year = d.Year, p.Month = d.Month, p.Day = d.Day;
  // Excel's weekday of the 1900 system follows its serial (serial 1 a Sunday).
  p.DayOfWeek = date1904 ? d.DayOfWeek : static_cast<int>((days + 6) % 7);
  return p;
}

double ExcelSerialToDateTime(double serial, bool date1904) {
  if (date1904) return serial + ExcelDate1904Offset;
  if (serial >= 1 && serial < 61) return serial < 60 ? serial + 1 : serial;
  return serial;
}

}  // namespace qm
