// Excel's calendar: civil dates of day numbers, the 1900 system's quirks, the
// 1904 system, the last serial and the time of day's rounding.
#include <gtest/gtest.h>

#include "common/UDateTimeUtils.h"
#include "common/UExcelDate.h"

namespace qm {
namespace {

TEST(ExcelDate, SerialsSplitIntoTheirParts) {
  struct Case {
    const char* name;
    double serial;
    bool date1904;
    int year, month, day, dayOfWeek;
  } cases[] = {
      {"serial 0 is 1900-01-00", 0, false, 1900, 1, 0, 6},
      {"serial 1 is 1900-01-01, a Sunday by its serial", 1, false, 1900, 1, 1, 0},
      {"serial 59 is 1900-02-28", 59, false, 1900, 2, 28, 2},
      {"serial 60 is the fictitious 1900-02-29", 60, false, 1900, 2, 29, 3},
      {"serial 61 is 1900-03-01", 61, false, 1900, 3, 1, 4},
      {"2020-01-31", 43861, false, 2020, 1, 31, 5},
      {"last day of the date table", 73050, false, 2099, 12, 31, 4},
      {"first day past it", 73051, false, 2100, 1, 1, 5},
      {"last day of 9999", 2958465, false, 9999, 12, 31, 5},
      {"1904 system serial 0", 0, true, 1904, 1, 1, 5},
      {"1904 system 2020-01-31", 43861 - 1462, true, 2020, 1, 31, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = ExcelSerialToParts(c.serial, c.date1904);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Year, c.year);
    EXPECT_EQ(p->Month, c.month);
    EXPECT_EQ(p->Day, c.day);
    EXPECT_EQ(p->DayOfWeek, c.dayOfWeek);
  }
  // Rounding the time of day carries into the next day.
  auto p = ExcelSerialToParts(43861.999999, false, 1000);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->Month, 2);
  EXPECT_EQ(p->Day, 1);
  // No date before serial 0 or from 10000-01-01 on, in either system.
  EXPECT_FALSE(ExcelSerialToParts(-0.5, false));
  EXPECT_FALSE(ExcelSerialToParts(ExcelMaxSerial, false));
  EXPECT_FALSE(ExcelSerialToParts(ExcelMaxSerial - ExcelDate1904Offset, true));
  EXPECT_TRUE(ExcelSerialToParts(ExcelMaxSerial - ExcelDate1904Offset - 1, true));
  // Whole days come out the same whatever unit the time is rounded to.
  for (int unit : {1, 10, 100, 1000})
    EXPECT_EQ(ExcelSerialToParts(45000, false, unit)->TotalMs, int64_t{45000} * 86400000) << unit;
}

TEST(ExcelDate, SerialsAndDateTimeDaysConvertBothWays) {
  struct Case {
    double serial;
    bool date1904;
    double days;
  } cases[] = {{1, false, 2}, {59, false, 60}, {61, false, 61}, {43861, false, 43861}, {0, true, 1462}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(ExcelSerialToDateTime(c.serial, c.date1904), c.days) << c.serial;
    EXPECT_DOUBLE_EQ(DateTimeDaysToExcelSerial(c.days, c.date1904), c.serial) << c.serial;
  }
}

// Every day from 0001-01-01 to 9999-12-31, counted by walking the calendar
// month by month: the civil date of its number, the number of its civil date,
// and its weekday (one more each day) agree.
TEST(ExcelDate, CivilDatesFollowTheCalendarOverTheWholeRange) {
  int64_t days = DateTimeDaysFromCivil(1, 1, 1);
  int dow = DayOfWeekOfDateTimeDays(days);
  EXPECT_EQ(dow, 1);  // 0001-01-01 was a Monday in the proleptic calendar
  int mismatches = 0;
  for (int y = 1; y <= 9999; ++y)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= DaysInMonth(y, m); ++d, ++days, dow = (dow + 1) % 7) {
        int cy, cm, cd;
        CivilFromDateTimeDays(days, cy, cm, cd);
        if ((cy != y || cm != m || cd != d || DateTimeDaysFromCivil(y, m, d) != days ||
             DayOfWeekOfDateTimeDays(days) != dow) &&
            ++mismatches <= 5)
          ADD_FAILURE() << y << "-" << m << "-" << d << " (day " << days << ")";
      }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(DateTimeDaysFromCivil(1899, 12, 30), 0);
  EXPECT_EQ(DateTimeDaysFromCivil(1970, 1, 1), 25569);
}

}  // namespace
}  // namespace qm
