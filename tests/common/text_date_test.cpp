/*
 * Covers text handling, date arithmetic and formatting, and the locale profile that both depend
 * on. Text is UTF-8 throughout, and conversions are compared byte by byte. Dates are serial day
 * numbers with the time as a fraction of a day; they are encoded, decoded and printed through
 * patterns whose separators and names come from a TLocaleProfile. The last tests build such a
 * profile from the POSIX locale and config.ini.
 */
#include <gtest/gtest.h>

#include "TestTempDir.h"
#include "common/UDateTimeUtils.h"
#include "common/ULocaleProfile.h"
#include "common/UTextUtils.h"

namespace qm {
namespace {

TEST(TextUtils, CodePointsAreCountedAndNeverSplit) {
  // Five characters of 1, 2, 3, 4 and 1 bytes, 11 in all, so counting bytes instead of code points
  // would show at once.
  const std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
  EXPECT_EQ(CodePointCount(s), 5u);
  EXPECT_EQ(CodePointLeft(s, 3), "a\xC3\xA9\xE2\x82\xAC");
  // Positions start at 0, so 3 is the fourth character, the four-byte one.
  EXPECT_EQ(CodePointMid(s, 3, 1), "\xF0\x9F\x98\x80");
  EXPECT_EQ(CodePointLeft(s, 99), s);
  EXPECT_EQ(CodePointCount("\xFF\xFE"), 2u);  // invalid bytes count one each
}

TEST(TextUtils, EncodingsRoundTrip) {
  // The literal is split because the e after \x9F is a hexadecimal digit and would be read as part
  // of the escape.
  const std::string s =
      "Stra\xC3\x9F"
      "e \xE2\x82\xAC \xF0\x9F\x98\x80";
  EXPECT_EQ(Utf16LEToUtf8(Utf8ToUtf16LE(s)), s);
  // UTF-16 text holds zero bytes, so the expected string needs an explicit length or it would end
  // after the A.
  EXPECT_EQ(Utf8ToUtf16LE("A\xE2\x82\xAC"), std::string("A\0\xAC\x20", 4));
  EXPECT_EQ(Cp1252ToUtf8("\x80\xE4\x9F"), "\xE2\x82\xAC\xC3\xA4\xC5\xB8");
  // A character that CP1252 lacks becomes one question mark, not one for each of its three bytes.
  EXPECT_EQ(Utf8ToCp1252("\xE2\x82\xAC\xC3\xA4\xE4\xB8\xAD"), "\x80\xE4?");
  EXPECT_EQ(DecodeTextFile("\xEF\xBB\xBFok"), "ok");
  EXPECT_EQ(DecodeTextFile(std::string("\xFF\xFEo\0k\0", 6)), "ok");
  EXPECT_EQ(DecodeTextFile(std::string("\xFE\xFF\0o\0k\x20\xAC", 8)), "ok\xE2\x82\xAC");
  // With no byte order mark and an invalid UTF-8 byte, the text is taken as CP1252. The three
  // lines above are decided by their marks, which are removed.
  EXPECT_EQ(DecodeTextFile("caf\xE9"), "caf\xC3\xA9");
}

TEST(TextUtils, NumbersIgnoreTheProcessLocale) {
  EXPECT_EQ(FloatToStrDot(1.5), "1.5");
  // Negative zero prints without its sign.
  EXPECT_EQ(FloatToStrDot(-0.0), "0");
  EXPECT_EQ(TryStrToFloatDot(" 2.25e1 "), 22.5);
  EXPECT_FALSE(TryStrToFloatDot("1,5").has_value());
  EXPECT_EQ(TryStrToInt64("+42"), 42);
  EXPECT_FALSE(TryStrToInt64("42x").has_value());
  // The number is well formed but too big for a 32-bit int, so the default is returned instead of
  // a wrapped value.
  EXPECT_EQ(StrToIntDef("99999999999", 7), 7);
}

TEST(DateTime, SerialsEncodeAndDecode) {
  // Day 0 is 1899-12-30. From there 2 days lead to 1 January 1900, and 31 for January and 28 for
  // February bring 1 March to 61, as 1900 was no leap year.
  struct Case {
    const char* name;
    int y, m, d;
    double serial;
  } cases[] = {
      {"epoch", 1899, 12, 30, 0},         {"1900-03-01", 1900, 3, 1, 61},
      {"2020-01-31", 2020, 1, 31, 43861}, {"before the epoch", 1899, 12, 29, -1},
      {"leap day", 2000, 2, 29, 36585},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.serial);
    TDateParts p = DecodeDateTime(c.serial);
    EXPECT_EQ(p.Year, c.y);
    EXPECT_EQ(p.Month, c.m);
    EXPECT_EQ(p.Day, c.d);
  }
  EXPECT_FALSE(TryEncodeDate(2021, 2, 29).has_value());
  // 0.7 of a day is 16:48:00 once rounded to the millisecond, not 16:47:59.999.
  TDateParts t = DecodeDateTime(43861.7);
  EXPECT_EQ(t.Hour, 16);
  EXPECT_EQ(t.Minute, 48);
  EXPECT_EQ(t.Second, 0);
  EXPECT_EQ(t.MilliSecond, 0);
}

TEST(DateTime, FormatDateTimePatterns) {
  TLocaleProfile us = TLocaleProfile::EnglishUS();
  // Starts as a copy of the US profile, so only the changed fields can explain a difference in the
  // output.
  TLocaleProfile de = us;
  de.DateSeparator = ".";
  de.ShortDateFormat = "dd/mm/yyyy";
  de.LongTimeFormat = "hh:nn:ss";
  de.ShortMonthNames[0] = "Jan.";
  const TDateTime v = EncodeDate(2024, 1, 5) + EncodeTime(13, 7, 9, 45);
  // The letters mm mean the month, but minutes right after hh. A slash prints the profile's date
  // separator, so ddddd with dd/mm/yyyy gives 05.01.2024. Text in quotes is copied as it stands,
  // even if it looks like a pattern.
  struct Case {
    const char* name;
    const TLocaleProfile* profile;
    const char* pattern;
    const char* expected;
  } cases[] = {
      {"log stamp", &us, "yyyy-mm-dd hh:nn:ss:zzz", "2024-01-05 13:07:09:045"},
      {"mm after hh is minutes", &us, "hh:mm", "13:07"},
      {"date separator", &de, "yyyy/mm/dd", "2024.01.05"},
      {"short date", &de, "ddddd", "05.01.2024"},
      {"c omits nothing with time", &us, "c", "1/5/2024 1:07:09 PM"},
      {"month and day names", &de, "ddd d mmm yy", "Fri 5 Jan. 24"},
      {"long names", &us, "dddd, mmmm d", "Friday, January 5"},
      {"am/pm keeps case", &us, "h:nn am/pm", "1:07 pm"},
      {"a/p", &us, "h A/P", "1 P"},
      {"quoted literal", &us, "yyyy'y'\"mm\"", "2024ymm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatDateTime(c.pattern, v, *c.profile), c.expected);
  }
  // For a value at exactly midnight, the pattern c leaves out the time.
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 1, 5), us), "1/5/2024");
}

TEST(LocaleProfile, PosixLocaleAndOverrides) {
  TLocaleProfile c = TLocaleProfile::FromPosixLocale("C");
  EXPECT_EQ(c.ShortDateFormat, "M/d/yyyy");
  EXPECT_EQ(c.DecimalSeparator, ".");
  // A locale that is not installed falls back on United States English.
  EXPECT_EQ(TLocaleProfile::FromPosixLocale("xx_XX.UTF-8").LanguageName, "English (United States)");
  {
    TLocaleProfile comma = c;
    comma.DecimalSeparator = ",";
    // The profile applies to the whole block and is put back at its end, which the check after the
    // block confirms.
    TScopedLocaleProfile scoped(comma);
    EXPECT_EQ(LocaleProfile().DecimalSeparator, ",");
  }
  EXPECT_EQ(LocaleProfile().DecimalSeparator, ".");
}

TEST(LocaleProfile, ConfigIniLocaleSectionOverridesThePosixLocale) {
  test::TTempDir dir(false);
  std::string ini = dir.Write("config.ini",
                              "[Locale]\nDecimalSeparator=,\nThousandSeparator=.\nDateSeparator=.\n"
                              "ShortDateFormat=dd/mm/yyyy\nTimeAMString=vorm.\n"
                              "ShortMonthNames=Jan,Feb,M\xC3\xA4r,Apr,Mai,Jun,Jul,Aug,Sep,Okt,Nov,Dez\n"
                              "LongMonthNames=too,short\n");
  ::setenv("LC_ALL", "C", 1);
  // The C locale is the base and config.ini is laid over it, so names the section does not set
  // validly stay English.
  TLocaleProfile p = BuildStartupLocaleProfile(ini);
  ::unsetenv("LC_ALL");
  EXPECT_EQ(p.DecimalSeparator, ",");
  EXPECT_EQ(p.ThousandSeparator, ".");
  EXPECT_EQ(p.TimeAMString, "vorm.");
  EXPECT_EQ(p.ShortMonthNames[2], "M\xC3\xA4r");
  EXPECT_EQ(p.LongMonthNames[2], "March");  // a list of the wrong length is ignored
  // Uses two overrides at once: the day-first layout and the dot as separator.
  EXPECT_EQ(FormatDateTime("ddddd", EncodeDate(2024, 3, 9), p), "09.03.2024");
}

TEST(TickCount, NeverGoesBack) {
  uint64_t a = GetTickCount();
  uint64_t b = GetTickCount();
  // Two calls can fall within the same millisecond, so equal values are allowed.
  EXPECT_LE(a, b);
}

}  // namespace
}  // namespace qm
