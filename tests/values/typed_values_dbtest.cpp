// Typed cells loaded by the program from the command line into the test
// database: a number reaches a numeric field by its stored value whatever its
// display format, a date cell reaches a date field by its serial in the
// workbook's date system whatever the machine's date settings, a text field
// gets the text the workbook shows, and empty cells, null words, error cells,
// grouping and accounting texts are treated alike in every format.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TypedBook.h"
#include "app/AppFixtures.h"
#include "db/access/TestDatabase.h"

namespace qm {
namespace {

using namespace test;

const char* const Table = "TYPED_VALUES";
const char* const Accounting = "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)";
// 2024-03-05 in the 1900 system, and 12:00:01.5 on that day.
constexpr double March5 = 45356;
constexpr double March5Noon = 45356 + (12 * 3600 + 1.5) / 86400.0;

std::string Q() {
  return "\"" + TestDbConfig().Schema + "\".\"" + Table + "\"";
}

void Recreate(TUniConnection& c) {
  Exec(c, "drop table if exists " + Q());
  Exec(c, "create table " + Q() +
              " (\"ID\" number(9), \"N\" number, \"T\" varchar2(40), \"D\" date, \"TS\" timestamp(3))");
}

const char* const DestFields =
    "ID,NUMBER,,|N,NUMBER,,|T,VARCHAR2,,|D,DATE,DD/MM/YYYY,|TS,TIMESTAMP,YYYY-MM-DD HH24:MI:SS.FF3,";

// A folder for the per-user settings whose config.ini sets the locale's short date.
std::string LocaleHome(const TTempDir& dir, const std::string& name, const std::string& shortDate,
                       const std::string& separator) {
  const std::string home = dir.File(name);
  std::filesystem::create_directories(home + "/Quillmet");
  std::ofstream(home + "/Quillmet/config.ini")
      << "[Locale]\nShortDateFormat=" << shortDate << "\nDateSeparator=" << separator << "\n";
  return home;
}

struct TRowCase {
  const char* name;
  std::vector<TCellSpec> cells;  // N, T, D, TS
  const char* expected;          // the table row after its ID: "N|T|D|TS"; nullptr: rejected to the bad file
};

struct TRun {
  const char* name;
  bool xls;
  bool date1904;
  const char* shortDate;
  const char* separator;
};

// Loads the cases (ID = position from 1) in each run and checks the table, the bad file and the status.
void LoadAndCheck(TUniConnection& c, const std::vector<TRowCase>& cases, const std::vector<TRun>& runs) {
  for (const TRun& run : runs) {
    SCOPED_TRACE(run.name);
    TTempDir dir;
    TBookSpec book;
    book.Header = {"ID", "N", "T", "D", "TS"};
    book.Date1904 = run.date1904;
    TStringList expected;
    int rejected = 0;
    for (size_t k = 0; k < cases.size(); ++k) {
      std::vector<TCellSpec> row = {Num(double(k + 1))};
      for (TCellSpec cell : cases[k].cells) {
        // The same day in a 1904 workbook has a serial 1462 lower.
        if (run.date1904 && cell.Kind == TCellSpec::TKind::Number && cell.Number > 1462 &&
            (cell.Format == "id:14" || cell.Format.find("yy") != std::string::npos))
          cell.Number -= 1462;
        row.push_back(cell);
      }
      book.Rows.push_back(row);
      if (cases[k].expected)
        expected.push_back(IntToStr(int64_t(k + 1)) + "|" + cases[k].expected);
      else
        ++rejected;
    }
    const std::string path =
        dir.Write(run.xls ? "book.xls" : "book.xlsx", run.xls ? XlsBytes(book) : XlsxBytes(book));
    const std::string session = TypedSession(dir, "load.xlf", path, Table, DestFields);
    Recreate(c);
    const int status =
        RunSession(session, dir.File("load.log"), LocaleHome(dir, "home", run.shortDate, run.separator));
    const TStringList table = QueryRows(c, "select * from " + Q() + " order by 1");
    EXPECT_EQ(table, expected) << ReadFileBytes(dir.File("load.log"));
    EXPECT_EQ(BadFileRows(dir.File("book_bad.csv")), rejected);
    EXPECT_EQ(status, rejected ? 4 : 0);
  }
}

TEST(TypedValues, NumbersReachNumericFieldsByTheirStoredValue) {
  QM_REQUIRE_TEST_DB(c);
  const std::vector<TRowCase> cases = {
      {"negative without a minus sign", {Num(-7, "0;[Red]0")}, "-7|||"},
      {"negative in parentheses", {Num(-42.5, "0.0;(0.0)")}, "-42.5|||"},
      {"accounting negative", {Num(-100, Accounting)}, "-100|||"},
      {"more decimals than shown", {Num(2.345, "0.00")}, "2.345|||"},
      {"grouped and rounded", {Num(1234.5678, "#,##0")}, "1234.5678|||"},
      {"rounded to a whole number", {Num(19.99, "0")}, "19.99|||"},
      {"percent", {Num(0.125, "0.00%")}, "0.125|||"},
      {"currency", {Num(1234.5, "\"$\"#,##0.00")}, "1234.5|||"},
      {"fraction", {Num(0.75, "# ?/?")}, "0.75|||"},
      {"code with leading zeros", {Num(42, "000000"), Num(42, "000000")}, "42|000042||"},
      {"boolean", {Bool(true), Bool(true)}, "1|TRUE||"},
      {"accounting text", {Txt("(1,234.50)")}, "-1234.5|||"},
      {"null word and empty cells", {None(), Txt("(null)")}, "|||"},
      {"error cell", {Err("#DIV/0!")}, nullptr},
      {"grouping out of place", {Txt("1,2,3")}, nullptr},
  };
  LoadAndCheck(*c, cases, {{"xlsx", false, false, "m/d/yyyy", "/"}, {"xls", true, false, "m/d/yyyy", "/"}});
}

TEST(TypedValues, DateCellsReachDateFieldsByTheirSerialWhateverTheLocale) {
  QM_REQUIRE_TEST_DB(c);
  const std::vector<TRowCase> cases = {
      {"default date format", {None(), None(), Num(March5, "id:14")}, "||2024-03-05 00:00:00|"},
      {"date and time to the millisecond",
       {None(), None(), None(), Num(March5Noon, "yyyy-mm-dd hh:mm:ss")},
       "|||2024-03-05 12:00:01.5"},
      {"date shown without its time",
       {None(), None(), None(), Num(March5Noon, "id:14")},
       "|||2024-03-05 12:00:01.5"},
      {"text date through the field's mask", {None(), None(), Txt("05/03/2024")}, "||2024-03-05 00:00:00|"},
      {"time of day the field's mask cannot hold", {None(), None(), Num(March5Noon, "id:14")}, nullptr},
      {"boolean in a date field", {None(), None(), Bool(true)}, nullptr},
  };
  LoadAndCheck(*c, cases,
               {{"xlsx, month first", false, false, "m/d/yyyy", "/"},
                {"xlsx, day first", false, false, "dd/mm/yyyy", "/"},
                {"xlsx, 1904 date system", false, true, "dd.mm.yyyy", "."},
                {"xls, 1904 date system", true, true, "m/d/yyyy", "/"}});
}

}  // namespace
}  // namespace qm
