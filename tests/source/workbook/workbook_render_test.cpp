// Cell rendering: the General text, the number format language, the locale
// formats of ids 14, 20 and 22, and the 1900 and 1904 date systems.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>

#include "XlsxBuilder.h"
#include "common/UDateTimeUtils.h"
#include "common/UExcelDate.h"
#include "common/UException.h"
#include "common/ULocaleProfile.h"
#include "source/workbook/UCellRender.h"
#include "source/workbook/UExcelMask.h"
#include "source/workbook/UWorkbook.h"

namespace qm {
namespace {

// Pins the exact text that numbers and dates turn into, by comparing formatter results with
// literal strings. Most tests are tables: a loop runs each row under SCOPED_TRACE, so a failure
// names its row. FormatGeneral and TExcelMask get the locale profile as an argument, while the
// workbook test installs one with TScopedLocaleProfile and reads the text back through the sheet.
// General text is also checked against ReferenceGeneral, a slower second implementation, over many
// generated numbers. GermanLike supplies a profile whose separators and month names differ from
// the US one, so a hard-coded separator shows up as a mismatch.
TLocaleProfile GermanLike() {
  TLocaleProfile p = TLocaleProfile::EnglishUS();
  p.DecimalSeparator = ",";
  p.ThousandSeparator = ".";
  p.DateSeparator = ".";
  // The slash is a placeholder for DateSeparator, so this pattern gives 31.01.2020, not
  // 31/01/2020.
  p.ShortDateFormat = "dd/mm/yyyy";
  // Minutes are nn in the locale pattern language. Without an AM/PM code the clock runs to 24
  // hours, so a serial ending in .75 shows 18:00:00.
  p.LongTimeFormat = "hh:nn:ss";
  p.ShortMonthNames = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  return p;
}

TEST(CellRender, GeneralText) {
  struct Case {
    const char* name;
    double value;
    const char* us;
    const char* comma;
  };
  // General text keeps 15 significant digits: 0.1 + 0.2 is stored as 0.30000000000000004 and must
  // come out as 0.3. Beyond 15 integer digits, or below 1e-5, it switches to an exponent of at
  // least two digits.
  const Case cases[] = {
      {"zero", 0, "0", "0"},
      {"integer", 42, "42", "42"},
      {"negative decimal", -1.5, "-1.5", "-1,5"},
      {"binary noise rounds to 15 digits", 0.1 + 0.2, "0.3", "0,3"},
      {"fifteen integer digits stay fixed", 123456789012345.0, "123456789012345", "123456789012345"},
      {"sixteen integer digits go scientific", 1234567890123456.0, "1.23456789012346E+15",
       "1,23456789012346E+15"},
      {"small stays fixed down to 1e-5", 0.00001, "0.00001", "0,00001"},
      {"smaller goes scientific", 0.000001234, "1.234E-06", "1,234E-06"},
      {"rounding carries into a new digit", 9.9999999999999999, "10", "10"},
      {"large", 1e20, "1E+20", "1E+20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatGeneral(c.value, TLocaleProfile::EnglishUS()), c.us);
    // Only the decimal mark may differ between the two columns. General text has no grouping, so
    // the profile's thousand separator must not appear even in the 15-digit row.
    EXPECT_EQ(FormatGeneral(c.value, GermanLike()), c.comma);
  }
}

// The General text built the plain way: 15 significant digits from a
// fixed-precision conversion, then the layout rules.
std::string ReferenceGeneral(double v) {
  // Negative zero compares equal to 0 as well, so it leaves here without a minus.
  if (v == 0) return "0";
  std::string out = v < 0 ? "-" : "";
  char buf[40];
  // Precision 14 means one digit before the point and 14 after it, 15 in all. Rounding happens
  // before the layout is chosen, so a carry already shows in the exponent: 999999999999999.5
  // becomes 1.00000000000000e+15 and is laid out as 1E+15, not as a fixed number.
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
  // Takes the digit at buf[0], skips the point at buf[1] and appends the 14 decimals. The sign
  // cannot shift these positions because the conversion was given the absolute value.
  std::string digits = std::string(1, buf[0]) + std::string(buf + 2, 14);
  int e = std::atoi(std::strchr(buf, 'e') + 1);
  (void)r;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // Counted after the trailing zeros are gone, so n can be smaller than the number of integer
  // digits; 100 leaves just "1".
  const int n = static_cast<int>(digits.size());
  // The exponent decides the layout: -5 still gives 0.00001 and 14 gives 15 integer digits.
  // Anything outside goes to the scientific branch below.
  if (e >= -5 && e <= 14) {
    if (e >= 0) {
      // Puts back integer zeros that were stripped: 100 has digits "1" and e = 2, so the loop
      // writes 1, 0, 0.
      for (int i = 0; i <= e; ++i) out += i < n ? digits[i] : '0';
      // The point appears only if digits are left for the decimals. 123456.78901234567 has e = 5
      // and 15 digits, so six go before the point and 789012346 after it.
      if (n > e + 1) out += "." + digits.substr(e + 1);
    } else {
      // The first significant digit stands at decimal place -e, which leaves -e - 1 zeros before
      // it: four for 1e-5.
      out += "0." + std::string(-e - 1, '0') + digits;
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (n > 1) out += "." + digits.substr(1);
  // The sign is written separately, so only the magnitude is padded to two digits: -6 gives E-06,
  // while -324 keeps its three digits.
  std::string exp = std::to_string(std::abs(e));
  return out + (e < 0 ? "E-" : "E+") + (exp.size() < 2 ? "0" : "") + exp;
}

TEST(CellRender, GeneralTextMatchesFifteenDigitRoundingForAllKindsOfNumbers) {
  // The fixed seed lets a failing value turn up again on the next run.
  std::mt19937_64 rng(42);
  // Hand-picked values near the places where the layout changes (1e15 and 1e-5) and at the ends of
  // the double range, which random numbers would rarely hit.
  std::vector<double> values = {0.1 + 0.2,
                                1.0 / 3,
                                2.0 / 3,
                                999999999999999.0,
                                999999999999999.5,
                                1e15,
                                1e15 - 1,
                                4503599627370497.0,
                                9007199254740993.0,
                                0.000010000000000000001,
                                1e-5,
                                9.99999999999999e-6,
                                5e-324,
                                1.7976931348623157e308,
                                123456.78901234567,
                                0.1,
                                100,
                                -7,
                                2.5e-7,
                                1e21};
  for (int i = 0; i < 100000; ++i) {
    // Random bits read as a double spread over nearly the whole exponent range and both signs,
    // which a uniform range of values would not do.
    uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // An exponent field of all ones means infinity or NaN, and ReferenceGeneral has no digits to
    // lay out for those.
    if (std::isfinite(v)) values.push_back(v);
    // Amounts from -10,000,000.00 to 10,000,000.00 in steps of a cent. The remainder is made
    // signed before the subtraction; in unsigned arithmetic, negative results would wrap to huge
    // numbers.
    values.push_back(static_cast<double>(static_cast<int64_t>(rng() % 2000000001) - 1000000000) /
                     100);  // cents
    // Shifting by 11 leaves 53 bits, which a double holds exactly, and ldexp then scales by a
    // power of two from -60 to 59. These values tend to use the full precision, so they exercise
    // rounding at the 15th digit.
    values.push_back(std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 120) - 60));
  }
  int mismatches = 0;
  for (double v : values) {
    std::string got = FormatGeneral(v, TLocaleProfile::EnglishUS()), want = ReferenceGeneral(v);
    // The counter rises for each mismatch, but only the first five are printed; the check after
    // the loop reports the total.
    if (got != want && ++mismatches <= 5) ADD_FAILURE() << v << ": " << got << " instead of " << want;
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(CellRender, PercentOfAHugeNumberBeyondDoublesShowsInfinity) {
  // 1e307 as a percent does not fit a double; the text says so instead of failing.
  for (const char* f : {"0%", "0.00E+00%", "#,##0.00%"}) {
    SCOPED_TRACE(f);
    // The infinity text replaces the whole output of the mask: no percent sign, grouping or
    // exponent is left around it.
    EXPECT_EQ(TExcelMask(f).Format(1e307, false, TLocaleProfile::EnglishUS()), "INF");
    EXPECT_EQ(TExcelMask(f).Format(-1e307, false, TLocaleProfile::EnglishUS()), "-INF");
  }
}

TEST(CellRender, NumberFormatLanguage) {
  struct Case {
    const char* name;
    const char* format;
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {"fixed decimals", "0.00", 3.14159, "3.14"},
      {"half away from zero", "0.00", 2.675, "2.68"},
      {"negative with one section", "0.0", -2.25, "-2.3"},
      {"grouping", "#,##0", 1234567.891, "1,234,568"},
      {"grouping with decimals", "#,##0.00", -1234.5, "-1,234.50"},
      {"zero with hashes", "#,##0", 0, "0"},
      {"optional decimals", "0.##", 1.5, "1.5"},
      {"optional decimals drop the zeros", "0.##", 2, "2."},
      {"no integer placeholder", ".00", 12.5, "12.50"},
      {"padding zeros", "00000", 42, "00042"},
      {"question marks pad with spaces", "??0.0?", 1.5, "  1.5 "},
      {"scaling by thousands", "#,##0,", 1234567, "1,235"},
      {"scaling by millions", "0.0,,", 12345678, "12.3"},
      {"percent", "0%", 0.256, "26%"},
      {"percent decimals", "0.00%", 0.0125, "1.25%"},
      {"scientific", "0.00E+00", 12345.678, "1.23E+04"},
      {"scientific negative exponent", "0.00E+00", 0.00012345, "1.23E-04"},
      {"scientific minus only", "0.0E-0", 12345, "1.2E4"},
      {"engineering", "##0.0E+0", 12345, "12.3E+3"},
      {"negative section in parentheses", "0;(0)", -5, "(5)"},
      {"zero uses the third section", "0.0;-0.0;\"zero\"", 0, "zero"},
      {"empty negative section", "0;;0", -5, ""},
      {"quoted text and escapes", "\"USD \"0.00\\ \\€", 9.5, "USD 9.50 €"},
      {"underscore leaves a space", "0_);(0)", 7, "7 "},
      {"fill is dropped", "* #,##0", 1000, "1,000"},
      {"colour is dropped", "[Red]0.0", 1.25, "1.3"},
      {"currency block shows its symbol", "[$€-407]#,##0.00", 1234.5, "€1,234.50"},
      {"currency block after the number", "#,##0.00 [$€-407]", 1234.5, "1,234.50 €"},
      {"currency block after a colour", "[Blue]#,##0.00 [$€-407]", 1234.5, "1,234.50 €"},
      {"locale block without a symbol", "[$-409]#,##0", 1234, "1,234"},
      {"currency with a minus", "[$$-409]#,##0.00;-[$$-409]#,##0.00", -5, "-$5.00"},
      {"general in any case", "GENERAL", 1.5, "1.5"},
      {"at sign is General", "@", 0.1 + 0.2, "0.3"},
      {"text around General", "\"n=\"General", 3, "n=3"},
      {"General keeps the minus of a number below 0.5", "General", -0.3, "-0.3"},
      {"General keeps the minus of a tiny number", "\"v \"General", -1e-20, "-v 1E-20"},
      {"General beside placeholders", "0.00 General", -0.3, "-0.30 0.3"},
      {"fraction one digit", "# ?/?", 1.5, "1 1/2"},
      {"fraction two digits", "# ?\?/?\?", 3.14159, "3 14/99"},
      {"fraction fixed denominator", "# ?/8", 2.375, "2 3/8"},
      {"fraction denominator with a zero", "# ?/10", 12.3, "12 3/10"},
      {"fraction denominator 100", "# ?\?/100", 0.25, " 25/100"},
      {"fraction of a whole number keeps its width", "# ?/?", 4, "4    "},
      {"whole number under a fixed denominator", "# ?/10", 2, "2     "},
      {"fraction with digit placeholders", "# #/#", 4, "4"},
      {"closest fraction of one digit", "# ?/?", 12.3, "12 2/7"},
      {"improper fraction", "?/?", 1.25, "5/4"},
      {"literal digits in a phone mask", "000-0000", 5551234, "555-1234"},
      // Plain layouts, exact and rounded, short and past eight digits.
      {"rounding carries into the thousands", "#,##0.00", 999.995, "1,000.00"},
      {"rounding carries into a new group", "#,##0.00", 99999.9999, "100,000.00"},
      {"half a cent rounds away from zero", "0.00", 0.005, "0.01"},
      {"eighth of a cent past eight digits", "#,##0.00", 123456789.125, "123,456,789.13"},
      {"exact past eight digits", "0.00", 123456789.5, "123456789.50"},
      {"grouping of ten digits", "#,##0.00", 1234567890.25, "1,234,567,890.25"},
      {"grouping at 10^15", "#,##0", 1e15, "1,000,000,000,000,000"},
      {"beyond 15 digits: zeros after the 15th", "0", 1e20, "100000000000000000000"},
      {"the smallest double", "0.00", 5e-324, "0.00"},
      {"twelve decimals", "0.000000000000", 1e-7, "0.000000100000"},
      {"only decimals", "#.00", 0.5, ".50"},
      {"currency prefix", "$#,##0.00", 1234.5, "$1,234.50"},
      {"quoted suffix", "#,##0.00 \"EUR\"", 1234.5, "1,234.50 EUR"},
      {"percent and grouping", "#,##0.0%", 12.345, "1,234.5%"},
      {"exponent of a small number", "0.00E+00", -0.000123, "-1.23E-04"},
      {"percent sign before the digits", "%0", 0.5, "%50"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The second argument is the date1904 flag, which DateAndTimeCodes varies.
    EXPECT_EQ(TExcelMask(c.format).Format(c.value, false, TLocaleProfile::EnglishUS()), c.expected);
  }
}

// Which section a number takes, with the text Excel shows for the format and value.
TEST(CellRender, SectionRules) {
  struct Case {
    const char* name;
    const char* format;
    double value;
    const char* expected;
  };
  // 2125551234 exceeds the bound and takes the second section, whose placeholders fill from the
  // right: 1234, then 555, and the remaining 212 in the parentheses.
  const char* phone = "[<=9999999]###-####;(###) ###-####";
  // Conditions are tried from left to right. 1500000 meets both and takes the first, where two
  // commas divide it to 1.5; 2500 meets only the second and becomes 2.5.
  const char* scaled = "[>=1000000]0.0,,\"M\";[>=1000]0.0,\"K\";0";
  // The minus depends on which numbers a section can receive. It is dropped where the section
  // takes negatives only, as with [<0] or the second section after [>=0], and the section's own
  // text must mark the sign. It stays in the [<=-25] row and in the fallback section of the scaled
  // format. A section with @ is not counted as a number section, so -5 under "0.00;@" uses the
  // first one and keeps its minus.
  const Case cases[] = {
      {"phone number, ten digits", phone, 2125551234, "(212) 555-1234"},
      {"phone number, seven digits", phone, 5551234, "555-1234"},
      {"millions by condition", scaled, 1500000, "1.5M"},
      {"thousands by condition", scaled, 2500, "2.5K"},
      {"neither condition: third section", scaled, 12, "12"},
      {"negative under conditions keeps its minus", scaled, -2500, "-2500"},
      {"a section for negatives only shows no minus", "[<0]\"neg \"0;\"pos \"0", -5, "neg 5"},
      {"the other section", "[<0]\"neg \"0;\"pos \"0", 5, "pos 5"},
      {"a condition below another bound keeps the minus", "[<=-25]General;[>=25]General;General", -30, "-30"},
      {"second section after a condition from zero up", "[>=0]0;0", -5, "5"},
      {"equality condition", "[=1]\"one\";\"other\"", 1, "one"},
      {"equality condition fails", "[=1]\"one\";\"other\"", 2, "other"},
      {"colour before a condition", "[Red][<=100]0;[Blue][>100]0.0", 150, "150.0"},
      {"text section after one number section: minus kept", "0.00;@", -5, "-5.00"},
      {"text section after one number section: positive", "0.00;@", 5, "5.00"},
      {"text section third: zero takes the first", "0;(0);@", 0, "0"},
      {"text section third: negative takes the second", "0;(0);@", -3, "(3)"},
      {"only a text section: numbers as General", "\"Name: \"@", 5.25, "5.25"},
      {"four sections: zero section", "0;-0;\"nil\";@", 0, "nil"},
      {"built-in 37, positive", "#,##0_);(#,##0)", 1234, "1,234 "},
      {"built-in 38, negative", "#,##0_);[Red](#,##0)", -1234, "(1,234)"},
      {"built-in 39, positive", "#,##0.00_);(#,##0.00)", 1234.5, "1,234.50 "},
      {"built-in 40, negative", "#,##0.00_);[Red](#,##0.00)", -0.5, "(0.50)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TExcelMask(c.format).Format(c.value, false, TLocaleProfile::EnglishUS()), c.expected);
  }
  // The built-in accounting formats 37 to 40 start with their number, not with a space;
  // an empty format text (a writer's id 0) shows General.
  TWorkbook wb;
  wb.SetNumberFormat(0, "");
  // Cells refer to the index returned here, not to the number format id itself.
  const uint32_t xf = wb.AddCellFormat(0);
  wb.AddSheet("S").Cells().AddFloat(0, 0, xf, -3.5);
  wb.Finish();
  EXPECT_EQ(wb.Sheet(0).GetAsFmtString(0, 0), "-3.5");
  for (uint32_t id = 37; id <= 40; ++id) {
    // Must be ASSERT: the next line dereferences the pointer. Nothing in this test sets ids 37 to
    // 40, so their texts come from the workbook itself.
    ASSERT_NE(wb.NumberFormat(id), nullptr);
    EXPECT_EQ(wb.NumberFormat(id)->front(), '#') << id;
  }
}

TEST(CellRender, DateAndTimeCodes) {
  struct Case {
    const char* name;
    const char* format;
    double value;
    bool date1904;
    const char* expected;
  };
  const double jan31 = 43861;  // 2020-01-31 in the 1900 system
  // The code m means minutes after an hour or before seconds, and the month otherwise. Times round
  // to the last unit shown: 0.7 of a day is 60480 seconds, 16:48:00, although the stored double
  // lies slightly below that. The 1900 system counts a February 29 that did not exist as serial
  // 60, so real dates line up from 61 on. The 1904 system starts 1462 days later, which is why
  // jan31 - 1462 gives the same date. Serials below 0 or past 2958465 show as plain numbers.
  const Case cases[] = {
      {"iso date", "yyyy-mm-dd", jan31, false, "2020-01-31"},
      {"two-digit year and plain month", "m/d/yy", jan31, false, "1/31/20"},
      {"month names", "mmm mmmm mmmmm", jan31, false, "Jan January J"},
      {"day names", "ddd dddd", jan31, false, "Fri Friday"},
      {"minutes after hours", "h:mm", 0.75, false, "18:00"},
      {"minutes before seconds", "mm:ss", 1.0 / 24 / 60 * 2.5, false, "02:30"},
      {"12-hour clock", "h:mm AM/PM", 0.75, false, "6:00 PM"},
      {"midnight is 12 AM", "hh:mm am/pm", 0.0001, false, "12:00 am"},
      {"a/p", "h a/p", 0.3, false, "7 a"},
      {"A/P in capitals", "h A/P", 0.3, false, "7 A"},
      {"A/P after noon", "h:mm A/P", 0.75, false, "6:00 P"},
      {"seconds round", "h:mm:ss", 0.7, false, "16:48:00"},
      {"tenths of a second", "mm:ss.0", 1.25 / 86400, false, "00:01.3"},
      {"elapsed hours", "[h]:mm:ss", 1.5, false, "36:00:00"},
      {"elapsed minutes", "[mm]:ss", 1.0 / 24, false, "60:00"},
      {"1904 system", "yyyy-mm-dd", 0, true, "1904-01-01"},
      {"1904 system later", "yyyy-mm-dd", jan31 - 1462, true, "2020-01-31"},
      {"serial 1 is 1900-01-01", "yyyy-mm-dd", 1, false, "1900-01-01"},
      {"serial 59 is 1900-02-28", "yyyy-mm-dd", 59, false, "1900-02-28"},
      {"serial 60 is the fictitious leap day", "yyyy-mm-dd ddd", 60, false, "1900-02-29 Wed"},
      {"serial 61 is 1900-03-01", "yyyy-mm-dd ddd", 61, false, "1900-03-01 Thu"},
      {"serial 0", "yyyy-mm-dd", 0, false, "1900-01-00"},
      {"time of serial 0", "hh:mm:ss", 0, false, "00:00:00"},
      {"negative dates show the number", "yyyy-mm-dd", -1, false, "-1"},
      {"quoted text in dates", "d \"of\" mmmm", jan31, false, "31 of January"},
      {"escaped slash stays", "yyyy\\/mm", jan31, false, "2020/01"},
      {"three y are four digits", "yyy", jan31, false, "2020"},
      {"era year", "e", jan31, false, "2020"},
      {"two-digit hour", "hh:mm", 0.3, false, "07:12"},
      {"hundredths of a second", "h:mm:ss.00", 0.5 + 1.234 / 86400, false, "12:00:01.23"},
      {"thousandths of a second", "ss.000", 1.2346 / 86400, false, "01.235"},
      {"elapsed seconds", "[ss]", 0.5 / 24, false, "1800"},
      {"elapsed hours past a day, minutes", "[h]:mm", 2.25, false, "54:00"},
      {"last day the date table holds", "yyyy-mm-dd ddd", 73050, false, "2099-12-31 Thu"},
      {"first day past the table", "yyyy-mm-dd ddd", 73051, false, "2100-01-01 Fri"},
      {"last day of 9999", "yyyy-mm-dd ddd", 2958465, false, "9999-12-31 Fri"},
      {"10000-01-01 is no date", "yyyy-mm-dd", 2958466, false, "2958466"},
      {"1904 weekday follows the calendar", "yyyy-mm-dd ddd", 0, true, "1904-01-01 Fri"},
      {"texts around a three-number date", "\"on \"dd.mm.yyyy\" ok\"", jan31, false, "on 31.01.2020 ok"},
      {"midnight codes of a whole day", "d/m/yy h:mm AM/PM", jan31, false, "31/1/20 12:00 AM"},
      {"colour and condition before a date", "[Blue][>=1]yyyy-mm-dd;General", jan31, false, "2020-01-31"},
      {"fill and skip in a date", "* d-mmm_)", jan31, false, "31-Jan "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TExcelMask(c.format).Format(c.value, c.date1904, TLocaleProfile::EnglishUS()), c.expected);
  }
  // "/" and ":" between codes are the profile's separators; numbers take its decimal separator.
  TLocaleProfile de = GermanLike();
  EXPECT_EQ(TExcelMask("yyyy/mm/dd").Format(jan31, false, de), "2020.01.31");
  // In the mask, comma and point are fixed codes for grouping and decimals; the profile only
  // decides which characters are written for them.
  EXPECT_EQ(TExcelMask("#,##0.00").Format(1234.5, false, de), "1.234,50");
  // Serial 43900 is 2020-03-10, a month whose short name differs between the two profiles.
  EXPECT_EQ(TExcelMask("mmm").Format(43900, false, de), "Mrz");
}

TEST(CellRender, FormatLongerThan255CharactersFails) {
  std::string ok(255, '0'), tooLong(256, '0');
  // The braces matter here and below: TExcelMask(ok); as a statement would declare a new variable
  // named ok instead of building a mask from the string.
  EXPECT_NO_THROW(TExcelMask{ok});
  try {
    TExcelMask{tooLong};
    FAIL() << "a 256-character format must fail";
  } catch (const Exception& e) {
    // The message is compared character for character, so rewording it means changing this test
    // too.
    EXPECT_STREQ(e.what(), "Format string more than 255 characthers");
  }
}

// The locale pattern language has one tokenizer: FormatDateTime and the locale
// formats of ids 14, 20 and 22 show the same text for every code.
TEST(CellRender, LocalePatternsShowAlikeInFormatDateTimeAndCellFormats) {
  const TLocaleProfile us = TLocaleProfile::EnglishUS();
  // The last argument is milliseconds. The value 45 shows whether the padded zzz (045) and the
  // plain z (45) are told apart, and the one-digit day, month, minute and second do the same for
  // the other codes.
  const double friday = EncodeDate(2024, 1, 5) + EncodeTime(13, 7, 9, 45);
  // Single-letter and long codes stand for whole profile patterns: ddddd and dddddd give the short
  // and long date, t and tt the short and long time. The code c joins short date and long time but
  // leaves the time out for a whole day, as its second row shows. Letters in quotes of either kind
  // are literal, so 'h' is not an hour.
  struct Case {
    const char* pattern;
    double value;
    const char* expected;
  } cases[] = {
      {"yyyy-mm-dd hh:nn:ss.zzz", friday, "2024-01-05 13:07:09.045"},
      {"z", friday, "45"},
      {"M/d/yyyy h:mm AMPM", friday, "1/5/2024 1:07 PM"},
      {"dd.MM.yy", friday, "05.01.24"},
      {"ddd, d mmmm yyyy", friday, "Fri, 5 January 2024"},
      {"h:mm a/p", friday, "1:07 p"},
      {"H:mm AM/PM", friday, "1:07 PM"},
      {"hh 'h' nn \"min\"", friday, "13 h 07 min"},
      {"ddddd", friday, "1/5/2024"},
      {"dddddd", friday, "Friday, January 5, 2024"},
      {"t", friday, "1:07 PM"},
      {"tt", friday, "1:07:09 PM"},
      {"c", friday, "1/5/2024 1:07:09 PM"},
      {"c", EncodeDate(2024, 1, 5), "1/5/2024"},
      {"yyyy/mm/dd", friday, "2024/01/05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(FormatDateTime(c.pattern, c.value, us), c.expected);
    // The profile is needed twice: once to expand codes such as ddddd into its patterns, and again
    // to write separators and names.
    EXPECT_EQ(TExcelMask::FromLocalePattern(c.pattern, us).Format(c.value, false, us), c.expected);
  }
}

// Ids 14, 20 and 22 follow the installed profile, whatever format text they carry.
TEST(CellRender, LocaleFormatsOfIds14And20And22) {
  TWorkbook wb;
  // Id 170 has no text yet when its cell format is added, so the expected 2020-01-31 depends on
  // the text being looked up later. Id 7 is given none in this test, and its cell is expected to
  // show General.
  uint32_t xf14 = wb.AddCellFormat(14), xf20 = wb.AddCellFormat(20), xf22 = wb.AddCellFormat(22),
           xfOwn = wb.AddCellFormat(170), xfNone = wb.AddCellFormat(7);
  wb.SetNumberFormat(14, "yyyy");  // never used for id 14
  wb.SetNumberFormat(170, "yyyy-mm-dd");
  TXLSWorksheet& ws = wb.AddSheet("S");
  // 43861.75 is 2020-01-31 at 18:00. The same serial under ids 14, 20 and 22 shows the date, the
  // time and both.
  ws.Cells().AddFloat(0, 0, xf14, 43861.75);
  ws.Cells().AddFloat(1, 0, xf20, 43861.75);
  ws.Cells().AddFloat(2, 0, xf22, 43861.75);
  // A whole day under id 22 is expected to show the date alone, without 12:00:00 AM.
  ws.Cells().AddFloat(3, 0, xf22, 43861);
  ws.Cells().AddFloat(4, 0, xfOwn, 43861);
  ws.Cells().AddFloat(5, 0, xfNone, 2.5);
  ws.Cells().AddFloat(6, 0, 99, 1.25);  // a cell format the table does not hold
  wb.Finish();
  {
    // The profile is installed after Finish, and the next block gets other text from the same
    // cells, so locale formats must be resolved when the text is read. The inner scope ends this
    // profile before the next one is installed.
    TScopedLocaleProfile us(TLocaleProfile::EnglishUS());
    EXPECT_TRUE(test::GridIs(
        ws, {{"1/31/2020", "6:00:00 PM", "1/31/2020 6:00:00 PM", "1/31/2020", "2020-01-31", "2.5", "1.25"}},
        true));
    // Plain text never formats numbers.
    EXPECT_EQ(ws.GetAsString(0, 0), "43861.75");
  }
  {
    TScopedLocaleProfile de(GermanLike());
    EXPECT_TRUE(test::GridIs(
        ws, {{"31.01.2020", "18:00:00", "31.01.2020 18:00:00", "31.01.2020", "2020-01-31", "2,5", "1,25"}},
        true));
    // Plain text ignores the date format but still takes the decimal separator from the installed
    // profile.
    EXPECT_EQ(ws.GetAsString(0, 0), "43861,75");
  }
  // The date system is switched after the cells were already rendered, so earlier texts must not
  // be reused. Serial 43861 now counts from 1904, 1462 days later: 2024-02-01 instead of
  // 2020-01-31.
  wb.SetDate1904(true);
  TScopedLocaleProfile us(TLocaleProfile::EnglishUS());
  EXPECT_EQ(ws.GetAsFmtString(3, 0), "2/1/2024");
}

}  // namespace
}  // namespace qm
