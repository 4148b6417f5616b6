// Date and time values as the program computes with them: a TDateTime is the
// number of days since 1899-12-30 with the time of day as fraction (the same
// serial Excel's 1900 system uses from 1900-03-01 on; UExcelDate.h owns the
// calendar). FormatDateTime renders with the pattern language of UDatePattern.h
// (hours count to 12 when their pattern holds an AM/PM code); the tick count is
// monotonic milliseconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

struct TLocaleProfile;

using TDateTime = double;

struct TDateParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
  int DayOfWeek = 0;  // 0 = Sunday
};

bool IsValidDate(int year, int month, int day);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Days since 1899-12-30 (negative before it). Raises Exception for an invalid date.
TDateTime EncodeDate(int year, int month, int day);
std::optional<TDateTime> TryEncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int ms);
// Splits a serial into its parts; the time of day is rounded to the millisecond first.
TDateParts DecodeDateTime(TDateTime value);
TDateTime EncodeDateTime(const TDateParts& p);

// The local date and time now.
TDateTime Now();

std::string FormatDateTime(std::string_view pattern, TDateTime value, const TLocaleProfile& profile);
// With the installed profile.
std::string FormatDateTime(std::string_view pattern, TDateTime value);

// Monotonic milliseconds since an arbitrary start; never goes back.
uint64_t GetTickCount();

}  // namespace qm
