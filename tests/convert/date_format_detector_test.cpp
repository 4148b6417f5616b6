/*
 * Checks how a date layout is recognised, first for one text and then for a column of samples.
 * TDateFormatDetector tries the patterns of an ordered table and returns the name of the entry
 * that fits, or "Cannot Detect". The two parsers apply it to sample rows: the generic one answers
 * with the raw name, the Oracle one with an upper-case mask, or its default mask when nothing was
 * found.
 */
#include <gtest/gtest.h>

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

// Table order settles ambiguous texts: 01/02/2020 fits month first and day first, and the
// month-first entry comes earlier. 13/02/2020 has no month 13, so it falls through to day first.
// Changing the order of the table changes these answers.
TEST(DateFormatDetector, DetectsLayoutsInTableOrder) {
  // Blanks, tabs, line breaks and quotes around the text are ignored, even double quotes around
  // single ones. A number can be a serial: below 1 with a fraction it is a time, whole a date, and
  // with a fraction both. Impossible parts rule an entry out, so 20201301 with month 13 is not
  // detected.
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
  // One detector serves the whole table, so no result may depend on the text tried before.
  TDateFormatDetector detector;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detector.Detect(c.text), c.format) << c.text;
  }
}

TEST(DateFormatDetector, TableHasAllEntriesWithTheirNames) {
  TDateFormatDetector detector;
  const auto& entries = detector.Entries();
  // An entry added or removed has to be matched here, and the fixed index below shows whether the
  // order has shifted.
  ASSERT_EQ(entries.size(), 88u);
  EXPECT_EQ(entries.front().Name, "dd/mon/yyyy:hh24:mi:ss TZR");
  EXPECT_EQ(entries[13].Name, "yyyymmdd");
  // The century is limited to 19 or 20 in a group of its own, which is why 18500131 is not
  // detected as eight digits.
  EXPECT_EQ(entries[13].Pattern, R"(^(19|20)(\d{2})(1[0-2]|0[0-9])([1|2][0-9]|3[0-1]|0[0-9])$)");
  EXPECT_EQ(entries.back().Name, "Excel DateTime");
  // No pattern may contain this text; the entry's name is printed to show which one does.
  for (const auto& e : entries) EXPECT_EQ(e.Pattern.find("_REG}"), std::string::npos) << e.Name;
}

// One set of rows with two expected answers: raw from the generic parser and db from the Oracle
// parser.
struct ColumnCase {
  const char* name;
  TSampleRows rows;
  // Counts from 0, and may lie beyond the row's last cell, which acts like a column without
  // samples.
  size_t column;
  const char* raw;
  const char* db;
};

TEST(DateFormatParser, DetectsOneFormatPerColumn) {
  // Empty cells are passed over and the last usable sample decides, unless an earlier one settles
  // day or month first. The raw answer is in capitals if there was no usable sample, and "Cannot
  // Detect" if the last one matched nothing. The Oracle parser turns both into its default mask. A
  // final n/a counts as a sample for the raw answer but is skipped for the database one.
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
    EXPECT_EQ(generic.DetectColumnFormat(c.rows, c.column), c.raw);
    // Both parsers get the same rows, so a difference comes from their own rules.
    EXPECT_EQ(oracle.DetectColumnDBFormat(c.rows, c.column), c.db);
  }
}

}  // namespace
}  // namespace qm
