// Generated workbooks loaded by the program into the test database: random
// numbers under random number formats, dates and times in both date systems
// under random date formats, and texts. Every value in the table must equal the
// cell's stored value: the number read back is the same double, the date and
// time the same calendar instant to the millisecond, the text the same text.
#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <random>

#include "TypedBook.h"
#include "app/AppFixtures.h"
#include "convert/UNumberFormatParser.h"
#include "db/access/TestDatabase.h"

namespace qm {
namespace {

using namespace test;
namespace chr = std::chrono;

// Created without a schema here: the SQL statements take the quoted, schema-qualified name built
// in the test, while the session is given this bare name.
const char* const Table = "TYPED_PROPERTY";

// The expected number is worked out from the cell's value alone, so a format must not leak into
// the result: 0.5 under "0%" shows as 50% but has to arrive as 0.5.
const std::vector<std::string> NumberFormats = {"",
                                                "0",
                                                "0.00",
                                                "#,##0",
                                                "#,##0.00",
                                                "0.0;(0.0)",
                                                "0;[Red]0",
                                                "0%",
                                                "0.00%",
                                                "0.00E+00",
                                                "# ?/?",
                                                "\"$\"#,##0.00",
                                                "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)",
                                                "000000",
                                                "@"};
// Several of these show less than the serial holds ("hh:mm:ss" has no date, "d-mmm-yy" no time),
// yet the test expects the full instant whichever is drawn.
const std::vector<std::string> DateFormats = {"id:14",
                                              "id:22",
                                              "dd/mm/yyyy hh:mm:ss",
                                              "yyyy-mm-dd hh:mm:ss.000",
                                              "d-mmm-yy",
                                              "mmmm d, yyyy h:mm AM/PM",
                                              "hh:mm:ss",
                                              "m/d/yy h:mm"};

double RandomNumber(std::mt19937_64& rng) {
  switch (rng() % 5) {
    case 0:
      // The remainder is made signed before the subtraction; in unsigned arithmetic, 0 - 1000000
      // would wrap to a huge positive number.
      return static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000);
    case 1:
      // Dividing a whole number once gives the double nearest to a three-place decimal: a
      // remainder of 1234567890 becomes 234567890, then 234567.89.
      return (static_cast<double>(static_cast<int64_t>(rng() % 2000000001) - 1000000000)) / 1000.0;
    case 2:
      return std::uniform_real_distribution<double>(-1e6, 1e6)(rng);
    case 3:
      return std::uniform_real_distribution<double>(-1, 1)(rng) * 1e-7;
    default:
      return std::uniform_real_distribution<double>(-1, 1)(rng) * 1e15;
  }
}

// Joins one to four pieces, so the text is never empty. "000" and "42" give "00042", which would
// lose its zeros if taken for a number. No piece may contain '|', because the test splits the rows
// it reads back at that character.
std::string RandomText(std::mt19937_64& rng) {
  static const std::vector<std::string> pieces = {"000", "42", "O'Brien", "a,b", "x y",
                                                  "1.5", "-",  "Z",       "(7)", "&"};
  std::string s;
  for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n) s += pieces[rng() % pieces.size()];
  return s;
}

// The calendar instant of a day count and milliseconds of a serial, as the table shows it.
std::string InstantText(int64_t days, int64_t ms, bool date1904) {
  // Day 0 is 1904-01-01 in one system. In the other, counting from 1899-12-30 puts serial 61 on
  // 1900-03-01, which holds only from that day on, so callers must pass at least 61.
  const chr::sys_days epoch =
      date1904 ? chr::sys_days(chr::year(1904) / 1 / 1) : chr::sys_days(chr::year(1899) / 12 / 30);
  const chr::year_month_day d{epoch + chr::days(days)};
  char buf[48];
  // Expects ms within one day: 3723004 gives 01:02:03.004. The shape must match the to_char mask
  // of the test's query, since the two are compared as text.
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02lld:%02lld:%02lld.%03lld", int(d.year()),
                unsigned(d.month()), unsigned(d.day()), static_cast<long long>(ms / 3600000),
                static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                static_cast<long long>(ms % 1000));
  return buf;
}

TEST(TypedValuesProperty, EveryValueInTheTableIsTheCellsStoredValue) {
  QM_REQUIRE_TEST_DB(c);
  // Each run draws new data; to repeat a failure, put the traced seed here. One generator serves
  // all four books, so a later book depends on every draw before it.
  const uint64_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937_64 rng(seed);
  const std::string q = "\"" + TestDbConfig().Schema + "\".\"" + Table + "\"";
  for (int book = 0; book < 4; ++book) {
    const bool date1904 = book % 2 == 1, xls = book >= 2;
    SCOPED_TRACE(std::string(xls ? "xls" : "xlsx") + (date1904 ? ", 1904 system" : ", 1900 system"));
    TBookSpec spec;
    spec.Header = {"ID", "N", "D", "T"};
    spec.Date1904 = date1904;
    std::vector<double> numbers;
    TStringList dates, texts;
    for (int row = 1; row <= 60; ++row) {
      const double n = RandomNumber(rng);
      // The 1900 system from 1900-03-01 on (it counts a 1900-02-29 that no calendar has).
      const int64_t days = static_cast<int64_t>(rng() % 70000) + (date1904 ? 0 : 61);
      const int64_t ms = static_cast<int64_t>(rng() % 86400000);
      // Near day 70000 neighbouring doubles lie about a microsecond apart, so rounding recovers
      // the millisecond, while cutting off could give one less.
      const double serial = static_cast<double>(days) + static_cast<double>(ms) / 86400000.0;
      const std::string text = xls ? RandomText(rng) : RandomText(rng) + "ü";
      // Braced lists are evaluated left to right, which keeps the order of the draws, and so the
      // data of a seed, fixed.
      spec.Rows.push_back({Num(row), Num(n, NumberFormats[rng() % NumberFormats.size()]),
                           Num(serial, DateFormats[rng() % DateFormats.size()]), Txt(text)});
      numbers.push_back(n);
      dates.push_back(InstantText(days, ms, date1904));
      texts.push_back(text);
    }
    TTempDir dir;
    const std::string path = dir.Write(xls ? "gen.xls" : "gen.xlsx", xls ? XlsBytes(spec) : XlsxBytes(spec));
    const std::string session =
        TypedSession(dir, "gen.xlf", path, Table,
                     "ID,NUMBER,,|N,NUMBER,,|D,TIMESTAMP,YYYY-MM-DD HH24:MI:SS.FF3,|T,VARCHAR2,,");
    // Each book starts from a new table, so rows of the previous book or of an aborted run can't
    // be counted.
    Exec(*c, "drop table if exists " + q);
    Exec(*c,
         "create table " + q + " (\"ID\" number(9), \"N\" number, \"D\" timestamp(3), \"T\" varchar2(100))");
    const int status = RunSession(session, dir.File("gen.log"), dir.Path() + "/config");
    ASSERT_EQ(status, 0) << ReadFileBytes(dir.File("gen.log"));
    // Sorting by the numeric ID puts row k beside element k of the expected lists.
    const TStringList rows =
        QueryRows(*c, "select \"ID\", \"N\", to_char(\"D\", 'YYYY-MM-DD HH24:MI:SS.MS'), \"T\" from " + q +
                          " order by 1");
    // Stops the test on a mismatch, because the loop below indexes the expected lists by row.
    ASSERT_EQ(rows.size(), numbers.size());
    for (size_t k = 0; k < rows.size(); ++k) {
      const TStringList cols = SplitString(rows[k], '|');
      ASSERT_EQ(cols.size(), 4u) << rows[k];
      double back = 0;
      std::from_chars(cols[1].data(), cols[1].data() + cols[1].size(), back);
      // A number field gets the number as the spreadsheet shows it: 15 significant digits.
      EXPECT_EQ(back, RoundToSignificantDigits(numbers[k], 15)) << "row " << k + 1 << ": " << cols[1];
      EXPECT_EQ(cols[2], dates[k]) << "row " << k + 1;
      EXPECT_EQ(cols[3], texts[k]) << "row " << k + 1;
    }
  }
}

}  // namespace
}  // namespace qm
