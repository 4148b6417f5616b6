/*
 * Feeds mask and text pairs to ReadByOracleMask and compares the date parts read, or the refusal
 * and its message, with what the tables expect. The table-driven tests go through Check, while
 * fractions and zone offsets are tested by direct calls, because Case has no member for them. The
 * reader takes the current year and month as arguments, so those expectations do not move with the
 * calendar. The last two tests go through TOracleDateFormatParser: one writes a value under every
 * listed format and reads it back, the other asks CheckDateText to pass or throw.
 */
#include <gtest/gtest.h>

#include "common/UException.h"
#include "convert/UOracleDateFormatParser.h"
#include "convert/UOracleMaskReader.h"

namespace qm {
namespace {

struct Case {
  const char* Mask;
  const char* Text;
  bool Accepted;
  // Parts left out of a row are expected as 0, so a row with only a date also demands midnight.
  // Refused rows leave them all out, since Check returns before comparing them.
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

// Read in January 2027 unless a case says otherwise: the century of YY and RR and the
// defaults for left-out parts depend on it.
void Check(const Case& c, int currentYear = 2027) {
  // All rows share the assertions below, so the trace is what tells which row failed.
  SCOPED_TRACE(std::string(c.Mask) + " <- '" + c.Text + "'");
  std::string error;
  std::optional<TOracleMaskRead> r = ReadByOracleMask(c.Text, c.Mask, currentYear, 1, &error);
  // A failed ASSERT leaves Check only; the caller's loop goes on with the next row.
  ASSERT_EQ(r.has_value(), c.Accepted) << error;
  if (!r) {
    // A refusal must also explain itself: an empty optional with no message in error fails here.
    EXPECT_NE(error.find("does not match the date format"), std::string::npos) << error;
    return;
  }
  EXPECT_EQ(r->Year, c.Year);
  EXPECT_EQ(r->Month, c.Month);
  EXPECT_EQ(r->Day, c.Day);
  EXPECT_EQ(r->Hour, c.Hour);
  EXPECT_EQ(r->Minute, c.Minute);
  EXPECT_EQ(r->Second, c.Second);
}

TEST(OracleMaskReader, MonthElementsTryTheirAlternativesInAnyCase) {
  // Mask element and text form differ on purpose: a full name under MON, a short one under MONTH
  // and either under MM all read as a month. "Decem" is neither form, and 13 is refused under MON
  // as well as MM.
  const Case cases[] = {
      {"DD MONTH YYYY", "15 Dec 2024", true, 2024, 12, 15},
      {"DD MONTH YYYY", "15 december 2024", true, 2024, 12, 15},
      {"DD MON YYYY", "15 December 2024", true, 2024, 12, 15},
      {"DD MON YYYY", "15 dEc 2024", true, 2024, 12, 15},
      {"DD-MM-YYYY", "15-DEC-2024", true, 2024, 12, 15},
      {"DD-MM-YYYY", "15-December-2024", true, 2024, 12, 15},
      {"dd-mon-yyyy", "01-may-2024", true, 2024, 5, 1},
      {"DD MONTH YYYY", "15 Decem 2024", false},
      {"DD MON YYYY", "15 Dez 2024", false},
      {"DD MON YYYY", "15 13 2024", false},
      {"DD-MM-YYYY", "15-13-2024", false},
  };
  for (const Case& c : cases) Check(c);
}

TEST(OracleMaskReader, PunctuationIsFreeUnlessTheLayoutIsExact) {
  // Without FX even missing separators are accepted: 15122024 splits into 15, 12 and 2024. With FX
  // a day of 5 fails for its missing leading zero, and FM after FX allows it again.
  const Case cases[] = {
      {"DD-MON-YYYY", "15/Dec/2024", true, 2024, 12, 15},
      {"YYYY-MM-DD", "2024.03.05", true, 2024, 3, 5},
      {"YYYY-MM-DD", "2024 / 03 / 05", true, 2024, 3, 5},
      {"DD-MM-YYYY", "15122024", true, 2024, 12, 15},
      {"DD-MM-YYYY", "5-3-2024", true, 2024, 3, 5},
      {"YYYY-MM-DD\"T\"HH24:MI:SS", "2024-03-05t12:30:45", true, 2024, 3, 5, 12, 30, 45},
      {"FXDD-MON-YYYY", "15-DEC-2024", true, 2024, 12, 15},
      {"FXDD-MON-YYYY", "15/DEC/2024", false},
      {"FXDD-MON-YYYY", "15-DECEMBER-2024", false},
      {"FXDD-MM-YYYY", "15-DEC-2024", false},
      {"FXDD-MM-YYYY", "5-12-2024", false},
      {"FXFMDD-MM-YYYY", "5-12-2024", true, 2024, 12, 5},
      {"FXDD-MM-YY", "15-12-2024", false},
      {"FXYYYY-MM-DD HH24:MI", "2024-03-05", false},
  };
  for (const Case& c : cases) Check(c);
}

TEST(OracleMaskReader, TwoDigitAndRoundedYears) {
  // In 2027, YY keeps the current century, so 99 is 2099. RR splits between 49 and 50: 49 gives
  // 2049, 50 gives 1950. Four digits are taken as they stand under YY, RR and RRRR.
  const Case in2027[] = {
      {"DD-MM-YY", "15-12-24", true, 2024, 12, 15},     {"DD-MM-YY", "15-12-99", true, 2099, 12, 15},
      {"DD-MM-YY", "15-12-2024", true, 2024, 12, 15},   {"DD-MM-RR", "15-12-99", true, 1999, 12, 15},
      {"DD-MM-RR", "15-12-49", true, 2049, 12, 15},     {"DD-MM-RR", "15-12-50", true, 1950, 12, 15},
      {"DD-MM-RR", "15-12-1875", true, 1875, 12, 15},   {"DD-MM-RRRR", "15-12-99", true, 1999, 12, 15},
      {"DD-MM-RRRR", "15-12-2099", true, 2099, 12, 15}, {"YYMMDD", "241215", true, 2024, 12, 15},
  };
  for (const Case& c : in2027) Check(c);
  // Past the middle of a century, RR turns low years into the next century.
  const Case in2075[] = {
      {"DD-MM-RR", "15-12-24", true, 2124, 12, 15},
      {"DD-MM-RR", "15-12-99", true, 2099, 12, 15},
      {"DD-MM-RR", "15-12-50", true, 2050, 12, 15},
  };
  // The same 99 under RR that gave 1999 in 2027 gives 2099 here, because 50 to 99 now stay in the
  // current century.
  for (const Case& c : in2075) Check(c, 2075);
}

TEST(OracleMaskReader, TimesDaysAndWholeText) {
  // A missing time reads as zeros, but a text that stops inside the date (2024-03) is refused, as
  // is text left over after the mask. HH24:MI alone takes 2027 and January from the arguments and
  // the first as its day. 12 A.M. is hour 0, 1 pm is hour 13.
  const Case cases[] = {
      {"YYYY-MM-DD HH24:MI:SS", "2024-03-05", true, 2024, 3, 5},
      {"YYYY-MM-DD HH24:MI:SS", "2024-03-05 07:08", true, 2024, 3, 5, 7, 8},
      {"YYYY-MM-DD HH:MI:SS AM", "2024-03-05 01:02:03 pm", true, 2024, 3, 5, 13, 2, 3},
      {"YYYY-MM-DD HH:MI:SS AM", "2024-03-05 12:02:03 A.M.", true, 2024, 3, 5, 0, 2, 3},
      {"DY DD-MON-YYYY", "tue 05-MAR-2024", true, 2024, 3, 5},
      {"MM/YYYY", "03/2024", true, 2024, 3, 1},
      {"HH24:MI", "07:08", true, 2027, 1, 1, 7, 8},
      {"YYYY-MM-DD", "2024-03", false},
      {"YYYY-MM-DD", "2024-02-30", false},
      {"YYYY-MM-DD", "2023-02-29", false},
      {"YYYY-MM-DD", "2024-02-29", true, 2024, 2, 29},
      {"YYYY-MM-DD", "2024-03-05 12:00", false},
      {"YYYY-MM-DD HH24:MI:SS", "2024-03-05 24:00:00", false},
      {"YYYY-MM-DD HH:MI", "2024-03-05 13:00", false},
      {"YYYY-MM-DD", "0000-03-05", false},
      {"YYYY-MM-DD", "", false},
      {"YYYY-MM-DD QQ", "2024-03-05 x", false},
  };
  for (const Case& c : cases) Check(c);
}

TEST(OracleMaskReader, FractionsAndZones) {
  std::optional<TOracleMaskRead> r =
      ReadByOracleMask("2024-03-05 12:00:00.5 -05:30", "YYYY-MM-DD HH24:MI:SS.FF3 TZH:TZM", 2027, 1);
  ASSERT_TRUE(r);
  // Fraction digits count from the left: .5 under FF3 is five tenths, not five milliseconds.
  EXPECT_EQ(r->Nanosecond, 500000000);
  ASSERT_TRUE(r->OffsetMinutes);
  // The sign covers the minutes too: -(5 * 60 + 30) = -330.
  EXPECT_EQ(*r->OffsetMinutes, -330);

  r = ReadByOracleMask("2024-03-05 12:00:00.123456789 +01:00", "YYYY-MM-DD HH24:MI:SS.FF TZR", 2027, 1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Nanosecond, 123456789);
  // The fallback of -1 differs from the expected offset, so a missing offset fails the comparison
  // without an empty optional being dereferenced.
  EXPECT_EQ(r->OffsetMinutes.value_or(-1), 60);

  r = ReadByOracleMask("2024-03-05 12:00:00 UTC", "YYYY-MM-DD HH24:MI:SS TZR", 2027, 1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->OffsetMinutes.value_or(-1), 0);

  // FF3 takes at most three digits; the fourth is refused, not dropped.
  EXPECT_FALSE(ReadByOracleMask("2024-03-05 12:00:00.1234", "YYYY-MM-DD HH24:MI:SS.FF3", 2027, 1));
}

// What the program writes for a date cell under each of its masks is read back as the same
// date and time, so no such value is refused by the check that guards the typed texts.
TEST(OracleMaskReader, EveryMaskReadsBackWhatTheProgramWritesUnderIt) {
  TOracleDateFormatParser parser;
  TDateParts p;
  // The parts differ from one another, so swapped ones show up. Day 28 cannot pass for a month,
  // and hour 21 exposes a lost afternoon marker.
  p.Year = 2024, p.Month = 9, p.Day = 28, p.Hour = 21, p.Minute = 7, p.Second = 5, p.MilliSecond = 250;
  // 28 September 2024 is a Saturday; the weekday is set by hand, so it has to be changed together
  // with the date.
  p.DayOfWeek = 6;
  int read = 0;
  for (const std::string& format : parser.FormatList()) {
    const std::string mask = parser.MaskOf(format);
    const std::string text = parser.DateTimeValueText(p, format);
    SCOPED_TRACE(format + " as " + mask + " <- '" + text + "'");
    std::string error;
    std::optional<TOracleMaskRead> r = ReadByOracleMask(text, mask, 2027, 1, &error);
    ASSERT_TRUE(r) << error;
    // Only parts the format carries are compared; the others would come from the reader's
    // defaults.
    const TDateFormatParser::TLayoutReach reach = parser.LayoutReach(format);
    if (reach.Date) {
      EXPECT_EQ(r->Year, 2024);
      EXPECT_EQ(r->Month, 9);
      // A mask without a day (YYYY-MM) reads the first of the month.
      EXPECT_EQ(r->Day, mask.find("DD") == std::string::npos ? 1 : 28);
    }
    if (reach.Time) {
      EXPECT_EQ(r->Hour, 21);
      EXPECT_EQ(r->Minute, 7);
    }
    if (reach.Seconds) {
      EXPECT_EQ(r->Second, 5);
    }
    // One fraction digit keeps the tenths only.
    if (reach.Fraction) {
      // The second digit is cut, not rounded: 250 ms under FF1 reads back as .2, which is
      // 200000000 ns.
      EXPECT_EQ(r->Nanosecond, mask.find("FF1") == std::string::npos ? 250000000 : 200000000);
    }
    ++read;
  }
  // Without this count an empty format list would pass the test.
  EXPECT_GT(read, 10);
}

// The check before binding: a text the server would refuse raises with the reason, a year
// of fewer than four digits under YYYY raises too, and under a session that reads names in
// another language a text with letters is left to the server.
TEST(OracleMaskReader, DateTextCheckRefusesWhatTheServerWouldRefuse) {
  TOracleDateFormatParser parser;
  struct Row {
    const char* Format;
    const char* Text;
    bool English;
    bool Accepted;
  };
  // "31 12 2024" has no letters, so it is refused under MONTH even when names are not English. The
  // last two formats let through texts that no date mask would read.
  const Row rows[] = {
      {"DD MONTH YYYY", "15 dec 2024", true, true},
      {"DD MONTH YYYY", "15 Dezember 2024", true, false},
      {"DD MONTH YYYY", "15 Dezember 2024", false, true},
      {"DD MONTH YYYY", "31 12 2024", false, false},
      {"yyyy-mm-dd", "2024-02-30", true, false},
      {"yyyy-mm-dd", "24-02-03", true, false},
      {"yyyy-mm-dd hh24:mi:ss", "2024-02-03", true, true},
      {"Auto Detect", "anything at all", true, true},
      {"Excel Date", "45000", true, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.Format) + " <- '" + r.Text + "'" + (r.English ? "" : " (names not English)"));
    if (r.Accepted) {
      EXPECT_NO_THROW(parser.CheckDateText(r.Text, r.Format, r.English));
    } else {
      EXPECT_THROW(parser.CheckDateText(r.Text, r.Format, r.English), Exception);
    }
  }
}

}  // namespace
}  // namespace qm
