// The rendering shortcuts (General numbers, plain fixed formats, whole-day
// dates) against the general path: for every value a shortcut takes, its text
// must be the general path's text, under both locale profiles and date systems.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/ULocaleProfile.h"
#include "source/workbook/UCellRender.h"
#include "source/workbook/UExcelDate.h"
#include "source/workbook/UWorkbook.h"

namespace qm {
namespace {

// ',' decimals, '.' grouping, day-first dates with '.' and other month names.
TLocaleProfile CommaProfile() {
  TLocaleProfile p = TLocaleProfile::EnglishUS();
  p.DecimalSeparator = ",";
  p.ThousandSeparator = ".";
  p.DateSeparator = ".";
  p.ShortDateFormat = "dd/MM/yyyy";
  p.LongTimeFormat = "HH:mm:ss";
  p.ShortMonthNames = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  p.LongDayNames = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
  return p;
}

// Edge values and a few hundred thousand random ones of the kinds sheets hold.
std::vector<double> TestValues() {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> v = {0,
                           -0.0,
                           0.5,
                           -0.5,
                           1.5,
                           2.5,
                           0.005,
                           0.015,
                           0.025,
                           1.005,
                           2.675,
                           0.125,
                           999.995,
                           -999.995,
                           0.1 + 0.2,
                           1.0 / 3,
                           2.0 / 3,
                           1e-5,
                           9.99999e-6,
                           1.234e-5,
                           0.0001,
                           0.00012345,
                           1e15 - 1,
                           1e15,
                           999999999999999.5,
                           123456789012345.6,
                           4503599627370497.0,
                           1e20,
                           1e300,
                           5e-324,
                           std::numeric_limits<double>::max(),
                           std::nan(""),
                           inf,
                           -inf,
                           -1.5,
                           -1234567.891,
                           59,
                           60,
                           61,
                           1,
                           2,
                           1461,
                           1462,
                           1463,
                           2958463,
                           2958464,
                           2958465,
                           2958466,
                           2957004,
                           2957005,
                           45000.5,
                           45000.99999999,
                           45000.999999999,
                           0.75,
                           1e-300,
                           0.1,
                           100,
                           -100,
                           123456.5};
  std::mt19937_64 rng(20261214);
  auto pick = [&](uint64_t n) { return rng() % n; };
  for (int i = 0; i < 30000; ++i) {
    const double sign = pick(4) == 0 ? -1 : 1;
    // Whole numbers, small and of up to 15 digits.
    v.push_back(sign * double(pick(1000000)));
    v.push_back(sign * double(pick(1000000000000000)));
    // Decimals of 1 to 15 significant digits with the point anywhere.
    const int digits = 1 + static_cast<int>(pick(15));
    uint64_t mantissa = 1 + pick(9);
    for (int d = 1; d < digits; ++d) mantissa = mantissa * 10 + pick(10);
    v.push_back(sign * double(mantissa) / std::pow(10.0, double(pick(digits + 6))));
    // Amounts and their half-cent rounding points, with their neighbours.
    const double half = (double(pick(100000000)) + 0.5) / std::pow(10.0, double(pick(5)));
    v.push_back(sign * half);
    v.push_back(sign * std::nextafter(half, 0.0));
    v.push_back(sign * std::nextafter(half, inf));
    // Dates: whole days over the whole range, and days with a time.
    const double day = double(pick(2958470));
    v.push_back(day);
    v.push_back(day + double(pick(86400000)) / 86400000);
    // Anything a double holds.
    uint64_t bits = rng();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    v.push_back(any);
  }
  return v;
}

TEST(FastRender, GeneralShortcutGivesTheGeneralText) {
  const std::vector<double> values = TestValues();
  for (const TLocaleProfile& profile : {TLocaleProfile::EnglishUS(), CommaProfile()}) {
    SCOPED_TRACE(profile.DecimalSeparator);
    int taken = 0, mismatches = 0;
    for (double v : values) {
      char buf[FastTextMax];
      const int n = FastGeneral(v, profile, buf);
      if (n < 0) continue;
      ++taken;
      const std::string fast(buf, static_cast<size_t>(n)), general = FormatGeneral(v, profile);
      if (fast != general && ++mismatches <= 5)
        ADD_FAILURE() << v << ": " << fast << " instead of " << general;
    }
    EXPECT_EQ(mismatches, 0);
    // Whole numbers and short decimals are most of the values: the shortcut must take them.
    EXPECT_GT(taken, static_cast<int>(values.size()) / 2);
  }
}

TEST(FastRender, CellFormatShortcutsGiveTheGeneralPathsText) {
  struct Case {
    const char* name;
    uint32_t numFmtId;
    const char* text;  // a file's own format (id 164 and up), or nullptr for a built-in id
    bool shortcut;     // whether a shortcut covers the format (then many test values take it)
  };
  const Case cases[] = {
      {"General", 0, nullptr, true},
      {"0", 1, nullptr, true},
      {"0.00", 2, nullptr, true},
      {"#,##0", 3, nullptr, true},
      {"#,##0.00", 4, nullptr, true},
      {"0%", 9, nullptr, true},
      {"0.00%", 10, nullptr, true},
      {"scientific", 11, nullptr, false},
      {"fraction", 12, nullptr, false},
      {"locale short date", 14, nullptr, true},
      {"d-mmm-yy", 15, nullptr, true},
      {"h:mm AM/PM", 18, nullptr, true},
      {"locale long time", 20, nullptr, true},
      {"locale date and time", 22, nullptr, true},
      {"accounting", 39, nullptr, true},
      {"elapsed", 46, nullptr, false},
      {"iso date", 164, "yyyy-mm-dd", true},
      {"names", 165, "dddd, mmmm d, yyyy", true},
      {"locale tagged date", 166, "[$-409]mmmm d, yyyy;@", true},
      {"date and time", 167, "d/m/yyyy h:mm:ss AM/PM", true},
      {"milliseconds", 168, "yyyy-mm-dd hh:mm:ss.000", false},
      {"month letter", 169, "mmmmm yy", false},
      {"currency suffix", 170, "#,##0.00 \"EUR\"", true},
      {"currency prefix", 171, "[$$-409]#,##0", true},
      {"thousands scale", 172, "#,##0.0,", true},
      {"zero padded", 173, "00000000", true},
      {"two sections", 174, "#,##0.00_);(#,##0.00)", true},
      {"three sections", 175, "0.00;-0.00;\"zero\"", true},
      {"no integer digits", 176, "#.000", true},
      {"many zeros", 177, "0000000000000000000000.000", true},
      {"fifteen decimals", 178, "0.000000000000000", true},
      {"text before a date", 179, "\"on \"dd.mm.yy", true},
      {"digits run together", 180, "yyyymmdd", true},
      {"conditions pick the section", 181, "[<=9999999]###-####;(###) ###-####", false},
      {"a text section is not the negative one", 182, "0.00;@", true},
      {"currency block", 183, "[$€-407]#,##0.00", true},
  };
  TWorkbook wb;
  std::vector<uint32_t> xfs;
  for (const auto& c : cases) {
    if (c.text) wb.SetNumberFormat(c.numFmtId, c.text);
    xfs.push_back(wb.AddCellFormat(c.numFmtId));
  }
  const std::vector<double> values = TestValues();
  // One workbook for every profile and date system: a plan built for the previous one must not be used.
  for (const TLocaleProfile& profile : {TLocaleProfile::EnglishUS(), CommaProfile()}) {
    TScopedLocaleProfile scoped(profile);
    for (bool date1904 : {false, true}) {
      wb.SetDate1904(date1904);
      for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.name) + " / " + profile.DecimalSeparator +
                     (date1904 ? " / 1904" : " / 1900"));
        size_t taken = 0;
        int mismatches = 0;
        for (double v : values) {
          char buf[FastTextMax];
          const int n = wb.Formatter().RenderFast(wb, xfs[i], v, buf);
          if (n < 0) continue;
          ++taken;
          std::string general;
          AppendCellNumber(general, wb, xfs[i], v);
          const std::string fast(buf, static_cast<size_t>(n));
          if (fast != general && ++mismatches <= 3)
            ADD_FAILURE() << v << ": " << fast << " instead of " << general;
        }
        EXPECT_EQ(mismatches, 0);
        if (c.shortcut) {
          EXPECT_GT(taken, 500u);
        }
      }
    }
  }
}

TEST(FastRender, EveryDayFrom1900To2100AndPastItRendersAsTheGeneralPath) {
  // Whole days take the shortcut's calendar; every day of the years it keeps a
  // table for, and its edges, against the general path in both date systems.
  TWorkbook wb;
  wb.SetNumberFormat(164, "dddd d mmmm yyyy, yy-m-dd");
  const uint32_t names = wb.AddCellFormat(164), shortDate = wb.AddCellFormat(14);
  TScopedLocaleProfile scoped(TLocaleProfile::EnglishUS());
  for (bool date1904 : {false, true}) {
    wb.SetDate1904(date1904);
    int taken = 0, mismatches = 0;
    for (int serial = 0; serial <= 74000; ++serial) {
      for (uint32_t xf : {names, shortDate}) {
        char buf[FastTextMax];
        const int n = wb.Formatter().RenderFast(wb, xf, serial, buf);
        if (n < 0) continue;
        ++taken;
        std::string general;
        AppendCellNumber(general, wb, xf, serial);
        if (std::string(buf, static_cast<size_t>(n)) != general && ++mismatches <= 3)
          ADD_FAILURE() << serial << (date1904 ? " (1904): " : ": ")
                        << std::string(buf, static_cast<size_t>(n)) << " instead of " << general;
      }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(taken, 2 * 73000);
  }
}

TEST(FastRender, FormatsFollowTheirTableWhenItChanges) {
  // A cell format beyond the table renders as id 0, which a file may define itself;
  // formats and cell formats added after the first rendering count from then on.
  TWorkbook wb;
  const uint32_t general = wb.AddCellFormat(0);
  TXLSWorksheet& ws = wb.AddSheet("S");
  ws.Cells().AddFloat(0, 0, general, 1234.5);
  ws.Cells().AddFloat(1, 0, 7, 1234.5);  // no such cell format
  wb.Finish();
  TScopedLocaleProfile scoped(TLocaleProfile::EnglishUS());
  EXPECT_EQ(ws.GetAsFmtString(0, 0), "1234.5");
  EXPECT_EQ(ws.GetAsFmtString(1, 0), "1234.5");
  wb.SetNumberFormat(0, "#,##0.00");
  EXPECT_EQ(ws.GetAsFmtString(0, 0), "1,234.50");
  EXPECT_EQ(ws.GetAsFmtString(1, 0), "1,234.50");
  for (int i = 1; i < 7; ++i) wb.AddCellFormat(14);
  EXPECT_EQ(wb.AddCellFormat(10), 7u);
  EXPECT_EQ(ws.GetAsFmtString(1, 0), "123450.00%");
  EXPECT_EQ(ws.GetAsString(1, 0), "1234.5");
  {
    TScopedLocaleProfile comma(CommaProfile());
    EXPECT_EQ(ws.GetAsFmtString(0, 0), "1.234,50");
    EXPECT_EQ(ws.GetAsString(0, 0), "1234,5");
  }
  EXPECT_EQ(ws.GetAsFmtString(0, 0), "1,234.50");
}

}  // namespace
}  // namespace qm
