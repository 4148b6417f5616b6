// Excel's calendar, the one place that knows it: day numbers counted from
// 1899-12-30 (the TDateTime days) and their civil dates, the 1900 system
// (serial 1 = 1900-01-01, the fictitious 1900-02-29 at serial 60, serial 0
// shown as 1900-01-00), the 1904 system (serial 0 = 1904-01-01), the last
// serial (10000-01-01) and the weekday. The time of day is rounded to the
// requested unit before it is split.
#pragma once

#include <cstdint>
#include <optional>

namespace qm {

inline constexpr double ExcelMaxSerial = 2958466.0;  // 10000-01-01 in the 1900 system
inline constexpr int ExcelDate1904Offset = 1462;     // days from 1900-system to 1904-system serials

// Civil dates (proleptic Gregorian) of days counted from 1899-12-30, both ways.
// The days of 1900 to 2099 come from a table; the rest is computed.
void CivilFromDateTimeDays(int64_t days, int& year, int& month, int& day);
int64_t DateTimeDaysFromCivil(int year, int month, int day);
// The weekday (0 = Sunday) of a day counted from 1899-12-30 (a Saturday).
int DayOfWeekOfDateTimeDays(int64_t days);

struct TExcelDateParts {
  int Year = 1900, Month = 1, Day = 0;
  int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
  int DayOfWeek = 0;    // 0 = Sunday
  int64_t TotalMs = 0;  // the rounded serial in milliseconds (for elapsed hours, minutes, seconds)
};

// Splits a serial; the time is rounded to a multiple of roundMs (1, 10, 100 or 1000).
// Empty for negative serials and for serials at or past 10000-01-01.
std::optional<TExcelDateParts> ExcelSerialToParts(double serial, bool date1904, int roundMs = 1);

// The serial as days since 1899-12-30 (TDateTime), with the 1904 offset applied
// and the 1900 system's fictitious leap day removed (serials 1 to 60 shift by one day).
double ExcelSerialToDateTime(double serial, bool date1904);

// The serial of a calendar day given as days since 1899-12-30 (TDateTime): the
// 1904 offset applied, and the days of 1900 before March one serial lower (the
// 1900 system counts the fictitious 1900-02-29).
double DateTimeDaysToExcelSerial(double days, bool date1904);

}  // namespace qm
