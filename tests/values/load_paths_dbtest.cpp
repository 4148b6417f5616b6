// Loads through the command line that take different paths through the writer: a NUL in a
// cell on the array path, the row-at-a-time path and the SQL file; month names in date masks
// under a client NLS_LANG of another language; and Upsert's account of inserted and updated rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "TypedBook.h"
#include "app/AppFixtures.h"
#include "db/access/TestDatabase.h"

namespace qm {
namespace {

using namespace test;

std::string Q(const std::string& table) {
  return "\"" + TestDbConfig().Schema + "\".\"" + table + "\"";
}

// A session of the sheet "Data" into `table` with more [Load] lines.
std::string Session(const TTempDir& dir, const std::string& book, const std::string& table,
                    const std::string& destFields, const TStringList& extra) {
  // TypedSession has already written load.xlf; its text is read back, extended and written over
  // the same file. That text ends with a line break inside [Load], so the extra lines, given
  // without line ends, fall into that section.
  std::string text = ReadFileBytes(TypedSession(dir, "load.xlf", book, table, destFields));
  for (const std::string& line : extra) text += line + "\r\n";
  return dir.Write("load.xlf", text);
}

int RunLoad(const TTempDir& dir, const std::string& session) {
  // The per-user folder is created without a config.ini, so the load gets no locale settings from
  // there.
  std::filesystem::create_directories(dir.File("home"));
  return RunSession(session, dir.File("load.log"), dir.File("home"));
}

TEST(LoadPaths, NulInACellRejectsTheRowOnEveryPath) {
  QM_REQUIRE_TEST_DB(c);
  const char* const table = "LP_NUL";
  struct TPath {
    const char* name;
    TStringList extra;
  };
  // The first extra line also tells the checks below which path ran, so LoadType or SaveTo must
  // stay first. The dir mark stands for the temporary folder, which does not exist until the loop
  // body runs.
  const std::vector<TPath> paths = {
      {"array path (Append)", {}},
      {"row-at-a-time path (Upsert)", {"LoadType=3", "UpdateKey=ID"}},
      {"SQL file", {"SaveTo=SQL File", "SaveToSqlFile=<dir>/load.sql", "SqlToSqlEncoding=UTF-8"}},
  };
  struct TBook {
    const char* name;
    bool xls;
    std::string nulText;  // as the workbook stores it
  };
  // XML cannot carry a NUL, so the xlsx text holds it as the escape _x0000_, while the xls text
  // holds the byte itself. The length 3 is needed there: built from the literal alone, the string
  // would end at the NUL and be just "a".
  const std::vector<TBook> books = {{"xlsx escape", false, "a_x0000_b"},
                                    {"xls string", true, std::string("a\0b", 3)}};
  for (const TBook& b : books) {
    for (const TPath& p : paths) {
      SCOPED_TRACE(std::string(b.name) + ", " + p.name);
      TTempDir dir;
      TBookSpec spec;
      spec.Header = {"ID", "T"};
      // The bad row stands between two good ones, so the checks show that the load goes on after
      // rejecting it.
      spec.Rows = {{Num(1), Txt("before")}, {Num(2), Txt(b.nulText)}, {Num(3), Txt("after")}};
      const std::string book =
          dir.Write(b.xls ? "book.xls" : "book.xlsx", b.xls ? XlsBytes(spec) : XlsxBytes(spec));
      TStringList extra;
      for (std::string line : p.extra) {
        if (const size_t at = line.find("<dir>"); at != std::string::npos) line.replace(at, 5, dir.Path());
        extra.push_back(line);
      }
      Exec(*c, "drop table if exists " + Q(table));
      Exec(*c, "create table " + Q(table) + " (\"ID\" number(9), \"T\" varchar2(40))");
      const int status = RunLoad(dir, Session(dir, book, table, "ID,NUMBER,,|T,VARCHAR2,,", extra));
      const std::string log = ReadFileBytes(dir.File("load.log"));
      EXPECT_EQ(status, 4) << log;
      // The row is counted as in the sheet: the header is row 1, so ID 2 is in row 3. The message
      // shows the NUL as a space.
      EXPECT_NE(log.find("The value 'a b' at row 3, column B holds a NUL character"), std::string::npos)
          << log;
      EXPECT_NE(log.find("Rows read: 3; written: 2"), std::string::npos) << log;
      EXPECT_NE(log.find("; in the bad file: 1; not reached: 0"), std::string::npos) << log;
      EXPECT_EQ(BadFileRows(dir.File("book_bad.csv")), 1);
      // Append and Upsert leave their rows in the table; with SaveTo the rows are looked for in
      // the script instead.
      if (p.extra.empty() || p.extra[0].starts_with("LoadType")) {
        EXPECT_EQ(QueryRows(*c, "select * from " + Q(table) + " order by 1"),
                  (TStringList{"1|before", "3|after"}));
      } else {
        const std::string script = ReadFileBytes(dir.File("load.sql"));
        EXPECT_NE(script.find("'before'"), std::string::npos) << script;
        EXPECT_NE(script.find("'after'"), std::string::npos) << script;
        size_t inserts = 0;
        // Each search starts one past the last hit, so an insert is counted once. Two are
        // expected, as the rejected row must not reach the script.
        for (size_t at = script.find("insert into"); at != std::string::npos;
             at = script.find("insert into", at + 1))
          ++inserts;
        EXPECT_EQ(inserts, 2u) << script;
        EXPECT_EQ(script.find('\0'), std::string::npos);
      }
    }
  }
}

// The program sets the session's date format and language itself, so the client's NLS_LANG
// changes nothing: a date field without a format reads the session's date form, and month names
// in a field's mask are read in the session's language.
TEST(LoadPaths, DatesLoadUnderAnotherClientLanguage) {
  QM_REQUIRE_TEST_DB(c);
  const char* const table = "LP_DATES";
  TTempDir dir;
  TBookSpec spec;
  spec.Header = {"ID", "PLAIN", "SHORT", "LONG"};
  // The month names are English and in mixed case, and some differ in German (oct and Okt,
  // DECEMBER and Dezember), so reading them in the client's language would not give these dates.
  spec.Rows = {{Num(1), Txt("2024-03-05"), Txt("05-Mar-2024"), Txt("15 DECEMBER 2024")},
               {Num(2), Txt("1999-10-31 13:45:00"), Txt("31-oct-1999"), Txt("01 January 2000")},
               {Num(3), Txt("2024-02-29"), Txt("29-FEB-2024"), Txt("09 MAY 2023")}};
  const std::string book = dir.Write("book.xlsx", XlsxBytes(spec));
  Exec(*c, "drop table if exists " + Q(table));
  Exec(*c, "create table " + Q(table) + " (\"ID\" number(9), \"PLAIN\" date, \"SHORT\" date, \"LONG\" date)");
  const char* old = std::getenv("NLS_LANG");
  // The value is copied because setenv may invalidate the pointer from getenv; after that, old
  // serves only to tell an unset variable from an empty one.
  const std::string saved = old ? old : "";
  ::setenv("NLS_LANG", "GERMAN_GERMANY.AL32UTF8", 1);
  const int status =
      RunLoad(dir, Session(dir, book, table,
                           "ID,NUMBER,,|PLAIN,DATE,,|SHORT,DATE,DD-Mon-YYYY,|LONG,DATE,DD MONTH YYYY,", {}));
  // Restored before the checks, so later tests see the environment as it was.
  old ? ::setenv("NLS_LANG", saved.c_str(), 1) : ::unsetenv("NLS_LANG");
  const std::string log = ReadFileBytes(dir.File("load.log"));
  EXPECT_EQ(status, 0) << log;
  const std::string f = "'YYYY-MM-DD HH24:MI:SS'";
  // The full mask brings the time into the comparison: 13:45:00 in row 2 must survive, and masks
  // without a time must give midnight.
  EXPECT_EQ(QueryRows(*c, "select \"ID\", to_char(\"PLAIN\", " + f + "), to_char(\"SHORT\", " + f +
                              "), to_char(\"LONG\", " + f + ") from " + Q(table) + " order by 1"),
            (TStringList{"1|2024-03-05 00:00:00|2024-03-05 00:00:00|2024-12-15 00:00:00",
                         "2|1999-10-31 13:45:00|1999-10-31 00:00:00|2000-01-01 00:00:00",
                         "3|2024-02-29 00:00:00|2024-02-29 00:00:00|2023-05-09 00:00:00"}))
      << log;
}

// Upsert runs one MERGE per row; the closing line says how many of the written rows it
// inserted and how many it updated, whatever else happened to the other rows.
TEST(LoadPaths, UpsertAccountsInsertedAndUpdatedRows) {
  QM_REQUIRE_TEST_DB(c);
  const char* const table = "LP_UPSERT";
  struct TCase {
    const char* name;
    std::vector<std::vector<TCellSpec>> rows;  // ID, N
    int status;
    const char* line;
    TStringList table;
  };
  // Each case starts from the rows 1|1 and 2|2. In the second, the first 7 is inserted, the next 7
  // updates it to 71, WRONG is rejected as no number, and the last row updates key 2: 4 read, 1
  // inserted, 2 updated, 1 in the bad file.
  const std::vector<TCase> cases = {
      {"one key in the table, two new",
       {{Num(1), Num(10)}, {Num(7), Num(70)}, {Num(8), Num(80)}},
       0,
       "Rows read: 3; written: 3 (inserted: 2, updated: 1); in the bad file: 0; not reached: 0",
       {"1|10", "2|2", "7|70", "8|80"}},
      {"a new key twice, a rejected row",
       {{Num(7), Num(70)}, {Num(7), Num(71)}, {Num(2), Txt("WRONG")}, {Num(2), Num(20)}},
       4,
       "Rows read: 4; written: 3 (inserted: 1, updated: 2); in the bad file: 1; not reached: 0",
       {"1|1", "2|20", "7|71"}},
      {"only keys of the table",
       {{Num(1), Num(11)}, {Num(2), Num(22)}},
       0,
       "Rows read: 2; written: 2 (inserted: 0, updated: 2); in the bad file: 0; not reached: 0",
       {"1|11", "2|22"}},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.name);
    TTempDir dir;
    TBookSpec spec;
    spec.Header = {"ID", "N"};
    spec.Rows = k.rows;
    const std::string book = dir.Write("book.xlsx", XlsxBytes(spec));
    // The table is built anew for each case, so the counts do not depend on the case before.
    Exec(*c, "drop table if exists " + Q(table));
    Exec(*c, "create table " + Q(table) + " (\"ID\" number(9), \"N\" number)");
    Exec(*c, "insert into " + Q(table) + " values (1, 1)");
    Exec(*c, "insert into " + Q(table) + " values (2, 2)");
    const int status =
        RunLoad(dir, Session(dir, book, table, "ID,NUMBER,,|N,NUMBER,,", {"LoadType=3", "UpdateKey=ID"}));
    const std::string log = ReadFileBytes(dir.File("load.log"));
    EXPECT_EQ(status, k.status) << log;
    EXPECT_NE(log.find(k.line), std::string::npos) << log;
    EXPECT_EQ(QueryRows(*c, "select * from " + Q(table) + " order by 1"), k.table);
  }
}

}  // namespace
}  // namespace qm
