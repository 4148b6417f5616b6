/*
 * Converts between day numbers counted from 1899-12-30, civil dates and the serials of Excel's
 * 1900 and 1904 systems. Integer arithmetic over 400-year eras yields the civil dates, with a
 * table built from it answering for the common range. The 1900 system counts a 1900-02-29 that
 * never existed, so its serials from 1 to 59 lie one below the day number and agree with it from
 * 61 on. The functions that take or give serials each bridge that gap.
 */
#include "common/UExcelDate.h"

#include <cmath>
#include <vector>

namespace qm {

namespace {

constexpr int64_t MsPerDay = 86400000;
// Days from 0000-03-01 to 1899-12-30 in the proleptic Gregorian calendar: the
// civil-date arithmetic below counts from that March so that leap days fall last.
constexpr int64_t MarchZeroToDateTimeEpoch = 693899;

void ComputeCivil(int64_t days, int& y, int& m, int& d) {
  const int64_t z = days + MarchZeroToDateTimeEpoch;
  // An era is 400 years or 146097 days. Integer division truncates toward zero, so the shift makes
  // negative values round down and keeps doe within 0 to 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Taking out the leap days passed so far lets a plain division by 365 give the year of the era,
  // 0 to 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0; (153 * mp + 2) / 5 is the day a month starts on: 0, 31, 61 and
  // so on.
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the year that began the March before, so they belong to the next
  // calendar year.
  y = static_cast<int>(yy + (m <= 2));
}

// Civil dates of 1900-01-01 to 2099-12-31 packed as year << 16 | month << 8 | day:
// one lookup for the dates sheets hold.
class TCivilTable {
 public:
  TCivilTable() : FDates(static_cast<size_t>(End - First)) {
    for (int64_t day = First; day < End; ++day) {
      int y, m, d;
      ComputeCivil(day, y, m, d);
      FDates[static_cast<size_t>(day - First)] =
          static_cast<uint32_t>(y) << 16 | static_cast<uint32_t>(m) << 8 | static_cast<uint32_t>(d);
    }
  }
  bool Split(int64_t day, int& y, int& m, int& d) const {
    // Outside the table the outputs stay unset, and the caller must compute them.
    if (day < First || day >= End) return false;
    const uint32_t ymd = FDates[static_cast<size_t>(day - First)];
    y = static_cast<int>(ymd >> 16);
    m = static_cast<int>(ymd >> 8 & 0xFF);
    d = static_cast<int>(ymd & 0xFF);
    return true;
  }

 private:
  static constexpr int64_t First = 2, End = 73051;  // 1900-01-01 and 2100-01-01
  std::vector<uint32_t> FDates;
};

const TCivilTable& CivilTable() {
  // Filled on first use; C++ runs this initialisation once even when several threads arrive
  // together.
  static const TCivilTable table;
  return table;
}

}  // namespace

void CivilFromDateTimeDays(int64_t days, int& year, int& month, int& day) {
  if (!CivilTable().Split(days, year, month, day)) ComputeCivil(days, year, month, day);
}

// The inverse of ComputeCivil, without validation. For 1900-01-01, y is 1899, era 4, yoe 299 and
// doy 306, so doe is 109513 and the result 584388 + 109513 - 693899 = 2.
int64_t DateTimeDaysFromCivil(int year, int month, int day) {
  const int64_t y = year - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const auto m = static_cast<unsigned>(month);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + static_cast<unsigned>(day) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - MarchZeroToDateTimeEpoch;
}

int DayOfWeekOfDateTimeDays(int64_t days) {
  // Day 0 is a Saturday, hence the 6; the added 7 lifts the negative remainder of earlier days, so
  // day -1 gives 5, a Friday.
  return static_cast<int>(((days % 7) + 7 + 6) % 7);
}

std::optional<TExcelDateParts> ExcelSerialToParts(double serial, bool date1904, int roundMs) {
  if (!std::isfinite(serial) || serial < 0 ||
      serial >= ExcelMaxSerial + (date1904 ? -ExcelDate1904Offset : 0))
    return std::nullopt;
  if (roundMs < 1) roundMs = 1;
  TExcelDateParts p;
  // Whole days (most dates) need no rounding. The serial is in range here, so
  // its whole part fits an integer; the usual rounding to seconds skips a division.
  const bool wholeDay = static_cast<double>(static_cast<int64_t>(serial)) == serial;
  // The shortcut holds only if a whole day is a multiple of the step; with a step of 7000 ms it is
  // not, and the serial is rounded like the others.
  p.TotalMs = wholeDay && (roundMs == 1000 || MsPerDay % roundMs == 0)
                  ? static_cast<int64_t>(serial) * MsPerDay
                  : std::llround(serial * (double(MsPerDay) / roundMs)) * roundMs;
  const int64_t days = p.TotalMs / MsPerDay;
  const int64_t ms = p.TotalMs % MsPerDay;
  if (ms != 0) {
    p.Hour = static_cast<int>(ms / 3600000);
    p.Minute = static_cast<int>(ms / 60000 % 60);
    p.Second = static_cast<int>(ms / 1000 % 60);
    p.MilliSecond = static_cast<int>(ms % 1000);
  }
  // The 1900 system's weekday follows its serial (serial 1 a Sunday, as if
  // 1900-02-29 had been), the 1904 system's the calendar.
  if (date1904) {
    const int64_t dateTimeDays = days + ExcelDate1904Offset;
    // Rounding may have carried a serial just under the limit into the next day, so the limit is
    // tested again.
    if (dateTimeDays >= int64_t(ExcelMaxSerial)) return std::nullopt;
    CivilFromDateTimeDays(dateTimeDays, p.Year, p.Month, p.Day);
    p.DayOfWeek = DayOfWeekOfDateTimeDays(dateTimeDays);
    return p;
  }
  if (days >= int64_t(ExcelMaxSerial)) return std::nullopt;
  p.DayOfWeek = DayOfWeekOfDateTimeDays(days);
  // Serial 0 becomes day 0 of January and 60 the extra leap day, neither of which the calendar can
  // produce. Below 60 one is added: serial 1 is day 2, 1900-01-01.
  if (days == 0) {
    p.Year = 1900, p.Month = 1, p.Day = 0;
  } else if (days == 60) {
    p.Year = 1900, p.Month = 2, p.Day = 29;
  } else {
    CivilFromDateTimeDays(days < 60 ? days + 1 : days, p.Year, p.Month, p.Day);
  }
  return p;
}

double ExcelSerialToDateTime(double serial, bool date1904) {
  if (date1904) return serial + ExcelDate1904Offset;
  // Serials 59 and 60 both give day 60, 1900-02-28, because the extra leap day has no date of its
  // own.
  if (serial >= 1 && serial < 61) return serial < 60 ? serial + 1 : serial;
  return serial;
}

double DateTimeDaysToExcelSerial(double days, bool date1904) {
  if (date1904) return days - ExcelDate1904Offset;
  // Day 60 gives 59 and day 61 stays 61, so the 1900 system's serial 60 is never returned.
  if (days >= 2 && days < 61) return days - 1;
  return days;
}

}  // namespace qm
