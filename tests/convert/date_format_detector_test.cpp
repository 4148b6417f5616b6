/*
 * Checks how a date format is found for one text, for a column of samples, and for columns whose
 * day and month could be read either way. The detector goes through its table in order, and the
 * first layout that fits names the format. TDateOrderVote collects what single values prove, and
 * Decide turns that into one order for the column or raises an error. WithDateOrder and
 * ReadInOrder apply an order to a mask or to a text.
 */
#include <gtest/gtest.h>

#include "common/ULocaleProfile.h"
#include "convert/UDateFormatDetector.h"
#include "convert/UDateFormatParser.h"
#include "convert/UOracleDateFormatParser.h"

namespace qm {
namespace {

struct DetectCase {
  const char* name;
  const char* text;
  const char* format;
};

// Table order settles texts that fit several layouts: 01/02/2020 fits both slash orders and comes
// out mm/dd/yyyy, while 13/02/2020 fails there, as no month is 13, and ends as dd/mm/yyyy. Blanks,
// tabs, line ends and quotes around the text are ignored.
TEST(DateFormatDetector, DetectsLayoutsInTableOrder) {
  const DetectCase cases[] = {
      {"month first wins when both fit", "01/02/2020", "mm/dd/yyyy"},
      {"day above 12 is day first", "13/02/2020", "dd/mm/yyyy"},
      {"dashes are day first", "01-02-2020", "dd-mm-yyyy"},
      {"time", "10:20:30", "hh24:mi:ss"},
      {"iso date", "2020-01-31", "yyyy-mm-dd"},
      {"blanks and single quotes", "  '2020-01-31' ", "yyyy-mm-dd"},
      {"double quotes", "\"2020-01-31\"", "yyyy-mm-dd"},
      {"double then single quotes", "\"'2020-01-31'\"", "yyyy-mm-dd"},
      {"tabs and line feed around", "\t2020-01-31\r\n", "yyyy-mm-dd"},
      {"month name two-digit year", "31-jan-20", "dd-mon-yy"},
      {"month name first", "JAN 31, 2020", "mon dd, yyyy"},
      {"weekday first", "Fri, 31 Jan 2020", "dy, dd mon yyyy"},
      {"iso with millis and Z", "2020-01-31T10:20:30.123Z", "yyyy-mm-ddThh24:mi:ss.fffZ"},
      {"lower-case t and z", "2020-01-31t10:20:30.123z", "yyyy-mm-ddThh24:mi:ss.fffZ"},
      {"offset after seconds", "2020-01-31 10:20:30+08:00", "yyyy-mm-dd hh24:mi:ssTZR"},
      {"seven-digit fraction", "2020-01-31 10:20:30.1234567", "yyyy-mm-dd hh24:mi:ss.fffffff"},
      {"utc word", "2020-01-31 10:20:30 utc", "yyyy-mm-dd hh24:mi:ss UTC"},
      {"gmt offset", "Fri Jan 31 2020 10:20:30 GMT+0800", "dy mon dd yyyy hh24:mi:ss GMTTZR"},
      {"eight digits", "20200131", "yyyymmdd"},
      {"compact date time", "20200131102030", "yyyymmddhh24miss"},
      {"six digits as yymmdd", "200131", "yymmdd"},
      {"year month", "2020-01", "yyyy-mm"},
      {"twelve hour clock", "1/31/2020 10:20:30 PM", "mm/dd/yyyy hh:mi:ss AM"},
      {"24-hour with meridian word", "10:20:30 PM", "hh24:mi:ss AM"},
      {"year first, twelve-hour minutes", "2026-01-05 1:05 PM", "yyyy-mm-dd hh:mi AM"},
      {"year first, twelve-hour seconds, lower case", "2026/01/05 01:05:09am", "yyyy/mm/dd hh:mi:ss AM"},
      {"year first, another word is no meridian", "2026-01-05 1:05 XM", "Cannot Detect"},
      {"iso date wrapper", "ISODate(\"2020-01-31T10:20:30.123Z\")", "ISODate"},
      {"dotted with trailing dot", "31.01.2020.", "dd.mm.yyyy."},
      {"entry 26 dot is any character", "2020x01x31 10:20:30.123", "yyyy.mm.dd hh24:mi:ss.fff"},
      {"excel time", "0.25", "Excel Time"},
      {"excel date", "43861", "Excel Date"},
      {"excel date time", "43861.5", "Excel DateTime"},
      {"month 13 in eight digits", "20201301", "Cannot Detect"},
      {"no month 34 or 56", "123456", "Cannot Detect"},
      {"year before 1900 in eight digits", "18500131", "Cannot Detect"},
      {"plain word", "hello", "Cannot Detect"},
      {"empty text", "", "Cannot Detect"},
      {"negative number", "-5", "Cannot Detect"},
      {"comma decimal serial", "43861,5", "Cannot Detect"},
  };
  TDateFormatDetector detector;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detector.Detect(c.text), c.format) << c.text;
  }
}

TEST(DateFormatDetector, TableHasAllEntriesWithTheirNames) {
  TDateFormatDetector detector;
  const auto& entries = detector.Entries();
  // A layout added or removed changes this count, and one inserted before index 13 also shifts the
  // entry checked below.
  ASSERT_EQ(entries.size(), 92u);
  EXPECT_EQ(entries.front().Name, "dd/mon/yyyy:hh24:mi:ss TZR");
  EXPECT_EQ(entries[13].Name, "yyyymmdd");
  // The pattern itself limits year and month: 20201301 fails because 13 is neither 1[0-2] nor
  // 0[0-9], and 18500131 fails on its first two digits.
  EXPECT_EQ(entries[13].Pattern, R"(^(19|20)(\d{2})(1[0-2]|0[0-9])([1|2][0-9]|3[0-1]|0[0-9])$)");
  EXPECT_EQ(entries.back().Name, "Excel DateTime");
  for (const auto& e : entries) EXPECT_EQ(e.Pattern.find("_REG}"), std::string::npos) << e.Name;
}

struct ColumnCase {
  const char* name;
  TSampleRows rows;
  size_t column;
  const char* raw;
  const char* db;
};

// A number above 12 can only be a day, so 13/03/2024 proves day first and 03/13/2024 month first.
// With both numbers up to 12 a slash or dash date is ambiguous, while 01.03.2024 has one reading.
// Texts that are no full date, such as 13/13/2024 or 10/20, neither prove an order nor count as
// ambiguous.
TEST(DateOrder, ValuesProveAnOrderOrAreAmbiguous) {
  const TDateFormatDetector detector;
  struct Case {
    const char* text;
    TDateOrder proves;
    bool ambiguous;
  } cases[] = {
      {"13/03/2024", TDateOrder::DayFirst, false},
      {"03/13/2024", TDateOrder::MonthFirst, false},
      {" 01/03/2024 ", TDateOrder::Undecided, true},
      {"1-3-24", TDateOrder::Undecided, true},
      {"25/12/2024 10:00:00", TDateOrder::DayFirst, false},  // a layout of one order only
      {"12/31/24 10:00:00 PM", TDateOrder::MonthFirst, false},
      {"01.03.2024", TDateOrder::Undecided, false},  // dotted dates have one order
      {"2024/03/01", TDateOrder::Undecided, false},
      {"13/13/2024", TDateOrder::Undecided, false},  // no date at all
      {"10/20", TDateOrder::Undecided, false},
      {"ab/cd/2024", TDateOrder::Undecided, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh vote per case, because votes add up and an earlier ambiguous value would still be
    // reported.
    TDateOrderVote vote;
    EXPECT_EQ(vote.Add(c.text, 2, detector), c.proves);
    EXPECT_EQ(vote.HasAmbiguous(), c.ambiguous);
  }
}

TEST(DateOrder, TheColumnDecidesOnceFromAllItsValues) {
  const TDateFormatDetector detector;
  std::string line;
  TDateOrderVote proven;
  // One proving value is enough: 20/03/2024 makes the column day first against the month-first
  // fallback. No line is written, since nothing had to be assumed.
  for (const char* t : {"01/03/2024", "02/03/2024", "20/03/2024"}) proven.Add(t, 2, detector);
  EXPECT_EQ(proven.Decide(TDateOrder::MonthFirst, "column C \"Date\"", &line), TDateOrder::DayFirst);
  EXPECT_EQ(line, "");

  TDateOrderVote undecided;
  // No value proves an order, so the fallback passed to Decide applies, and the line says so with
  // the first ambiguous value as its example.
  undecided.Add("01/03/2024", 2, detector);
  undecided.Add("02/03/2024", 3, detector);
  EXPECT_EQ(undecided.Decide(TDateOrder::DayFirst, "column C \"Date\"", &line), TDateOrder::DayFirst);
  EXPECT_EQ(line,
            "Column C \"Date\": dates such as 01/03/2024 read day first (the samples do not decide; the "
            "locale's order)");

  TDateOrderVote none;
  // Nothing in this column depends on the order, so the answer stays Undecided although a fallback
  // is given.
  none.Add("2024-03-01", 2, detector);
  // The previous Decide left its sentence here, which would spoil the check for an empty line.
  line.clear();
  EXPECT_EQ(none.Decide(TDateOrder::DayFirst, "column C \"Date\"", &line), TDateOrder::Undecided);
  EXPECT_EQ(line, "");

  TDateOrderVote both;
  // Rows run from 2 to 5. The error quotes the first proof of each side, rows 3 and 4; the second
  // day-first value, in row 5, is not mentioned.
  for (int row = 2; const char* t : {"01/03/2024", "14/03/2024", "03/15/2024", "16/03/2024"})
    both.Add(t, row++, detector);
  try {
    both.Decide(TDateOrder::DayFirst, "column C \"Date\"", &line);
    ADD_FAILURE() << "contradicting values accepted";
  } catch (const std::exception& e) {
    EXPECT_EQ(
        std::string(e.what()),
        "Column C \"Date\": the dates read in both orders: row 3 (14/03/2024) can only be read day first, "
        "row 4 (03/15/2024) only month first; give the field a date format (such as dd/mm/yyyy) or "
        "correct the sheet");
  }
}

TEST(DateOrder, LayoutsMasksAndTextsTakeTheColumnsOrder) {
  // Day and month swap places while separators and time stay. Year-first and dotted masks come
  // back unchanged, as does one already in the wanted order.
  EXPECT_EQ(WithDateOrder("MM/DD/YYYY", TDateOrder::DayFirst), "DD/MM/YYYY");
  EXPECT_EQ(WithDateOrder("DD-MM-YY HH24:MI", TDateOrder::MonthFirst), "MM-DD-YY HH24:MI");
  EXPECT_EQ(WithDateOrder("DD/MM/YYYY", TDateOrder::DayFirst), "DD/MM/YYYY");
  EXPECT_EQ(WithDateOrder("YYYY-MM-DD", TDateOrder::DayFirst), "YYYY-MM-DD");
  EXPECT_EQ(WithDateOrder("DD.MM.YYYY", TDateOrder::MonthFirst), "DD.MM.YYYY");

  const TDateFormatDetector detector;
  // Detection reads 01/03/2024 month first and 01-03-2024 day first: the other order swaps the numbers.
  EXPECT_EQ(ReadInOrder("01/03/2024", TDateOrder::DayFirst, detector), "03/01/2024");
  // No value means the text can stay as it is, here because detection already reads it month
  // first.
  EXPECT_EQ(ReadInOrder("01/03/2024", TDateOrder::MonthFirst, detector), std::nullopt);
  EXPECT_EQ(ReadInOrder(" 1-3-2024 10:20", TDateOrder::MonthFirst, detector), std::nullopt);
  EXPECT_EQ(ReadInOrder("01-03-2024", TDateOrder::MonthFirst, detector), "03-01-2024");
  // The first number can only be a day, so the text is left alone instead of being turned into
  // 03/13/2024.
  EXPECT_EQ(ReadInOrder("13/03/2024", TDateOrder::MonthFirst, detector), std::nullopt);
  EXPECT_EQ(ReadInOrder("2024/03/01", TDateOrder::DayFirst, detector), std::nullopt);

  TLocaleProfile p;
  for (const auto& [format, order] :
       {std::pair{"M/d/yyyy", TDateOrder::MonthFirst}, std::pair{"dd.MM.yyyy", TDateOrder::DayFirst},
        std::pair{"yyyy-MM-dd", TDateOrder::MonthFirst}, std::pair{"d/m/yy", TDateOrder::DayFirst}}) {
    SCOPED_TRACE(format);
    p.ShortDateFormat = format;
    // Whichever of day and month stands first decides, wherever the year is, so yyyy-MM-dd counts
    // as month first.
    EXPECT_EQ(LocaleDateOrder(p), order);
  }
}

// The last non-empty sample names the format. An n/a in that place makes the generic parser answer
// Cannot Detect, while the Oracle parser steps back to the sample before it and returns
// YYYY-MM-DD. Earlier samples still count when they prove the day and month order of an ambiguous
// last one.
TEST(DateFormatParser, DetectsOneFormatPerColumn) {
  const ColumnCase cases[] = {
      {"last usable sample decides",
       {{"2020-01-31"}, {""}, {"N/A"}, {"31/01/2020"}},
       0,
       "dd/mm/yyyy",
       "DD/MM/YYYY"},
      {"n/a last is undetectable raw, skipped for the database",
       {{"2020-01-31"}, {"n/a"}},
       0,
       "Cannot Detect",
       "YYYY-MM-DD"},
      {"all empty", {{""}, {""}}, 0, "CANNOT DETECT", "YYYY-MM-DD HH24:MI:SS"},
      {"no rows", {}, 0, "CANNOT DETECT", "YYYY-MM-DD HH24:MI:SS"},
      {"column beyond first row", {{"2020-01-31"}}, 1, "CANNOT DETECT", "YYYY-MM-DD HH24:MI:SS"},
      {"last sample matches nothing",
       {{"2020-01-31"}, {"soon"}},
       0,
       "Cannot Detect",
       "YYYY-MM-DD HH24:MI:SS"},
      {"default format stays the default",
       {{"2020-01-31 10:20:30"}},
       0,
       "yyyy-mm-dd hh24:mi:ss",
       "YYYY-MM-DD HH24:MI:SS"},
      {"second column", {{"x", "10:20:30"}, {"y", "23:00:00"}}, 1, "hh24:mi:ss", "HH24:MI:SS"},
      // A day-first sample earlier in the column keeps a later ambiguous one from flipping
      // the column to month-first (which would swap day and month of every ambiguous row).
      {"day first kept over ambiguous last", {{"13/02/2020"}, {"01/03/2020"}}, 0, "dd/mm/yyyy", "DD/MM/YYYY"},
      {"month first kept over ambiguous last",
       {{"02/13/2020"}, {"01/03/2020"}},
       0,
       "mm/dd/yyyy",
       "MM/DD/YYYY"},
      {"excel serials", {{"43861"}, {"43862"}}, 0, "Excel Date", "EXCEL DATE"},
  };
  TDateFormatParser generic;
  TOracleDateFormatParser oracle;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // CANNOT DETECT in capitals means there was no sample to look at; Cannot Detect means the
    // sample matched no layout.
    EXPECT_EQ(generic.DetectColumnFormat(c.rows, c.column), c.raw);
    // When no format is found the mask is YYYY-MM-DD HH24:MI:SS, so this result alone does not
    // tell a column of words from one of full timestamps.
    EXPECT_EQ(oracle.DetectColumnDBFormat(c.rows, c.column), c.db);
  }
}

}  // namespace
}  // namespace qm
