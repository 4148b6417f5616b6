// Which columns reach which fields, run through the built programs into the
// test database: sheets with repeated and case-variant headers, tables created
// from them by quillmet-session (each load compared with the workbook), and the
// date layouts quillmet-session proposes with their reasons.
#include <gtest/gtest.h>

#include <filesystem>

#include "AppFixtures.h"
#include "app/UCmdLineProcessor.h"
#include "app/USessionMaker.h"
#include "common/UMyIniFile.h"
#include "db/access/TestDatabase.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

using test::With;

TStringList LogonParams() {
  return test::TestDbLogonParams();
}

int Load(const std::string& session, const std::string& log) {
  return test::RunProgram(test::QuillmetPath(),
                          With({"session=" + session, "logfile=" + log}, LogonParams()));
}

std::string Qualified(const std::string& table) {
  return "\"" + test::TestDbConfig().Schema + "\".\"" + table + "\"";
}

void Recreate(TUniConnection& c, const std::string& table, const std::string& columns) {
  test::Exec(c, "drop table if exists " + Qualified(table));
  if (!columns.empty()) test::Exec(c, "create table " + Qualified(table) + " (" + columns + ")");
}

std::string Session(const test::TTempDir& dir, const std::string& book, const std::string& table,
                    const TStringList& keys) {
  std::string text =
      "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=" + book +
      "\r\nSheet=Data\r\nHeader=-1\r\nMapColumns=1\r\nDestTable=" + table + "\r\n";
  for (const std::string& k : keys) text += k + "\r\n";
  return dir.Write("load.xlf", text);
}

std::string LogText(const std::string& log) {
  return JoinStrings(test::LogLines(log), "\n");
}

// ------------------------------------------------------------ columns

// The sheet ID, VAL, VAL: the session names the second VAL by its position.
TEST(ColumnIdentity, RepeatedHeadersLoadTheStoredPositionOrAUniqueNameOrNothing) {
  QM_REQUIRE_TEST_DB(c);
  struct Case {
    const char* name;
    TStringList header;
    const char* columns;
    int exit;
    TStringList table;    // "ID|VAL" rows
    const char* logText;  // a line of the log holds it; empty: not checked
  } cases[] = {
      {"the stored position carries the name",
       {"ID", "VAL", "VAL"},
       "1|3",
       ExitSuccess,
       {"1|c1", "2|c2"},
       ""},
      {"case-variant headers", {"ID", "val", "Val"}, "1|3", ExitSuccess, {"1|c1", "2|c2"}, ""},
      // The sheet gained a column in front: VAL is the one header of its name.
      {"moved, one header of the name", {"NEW", "ID", "VAL"}, "1|3", ExitSuccess, {"1|c1", "2|c2"}, ""},
      {"moved, several headers of the name",
       {"NEW", "ID", "VAL", "VAL"},
       "1|2",
       ExitItemFailed,
       {},
       "Column \"VAL\" is ambiguous in sheet \"Data\" of "},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    test::TTempDir dir;
    Recreate(*c, "E2E_COLS_REPEAT", "\"ID\" number(9), \"VAL\" varchar2(20)");
    std::vector<TStringList> rows = {k.header};
    for (int r = 1; r <= 2; ++r) {
      TStringList row;
      for (const std::string& h : k.header) {
        // The last header's cells are the ones the session means; ID's cells are the row number.
        const bool last = &h == &k.header.back();
        row.push_back(h == "ID" ? std::to_string(r) : (last ? "c" : h + "-") + std::to_string(r));
      }
      rows.push_back(row);
    }
    const std::string book = test::WriteBook(dir.File("book.xlsx"), rows);
    const std::string log = dir.File("load.log");
    const std::string session = Session(dir, book, "E2E_COLS_REPEAT",
                                        {std::string("Columns=") + k.columns, "SelectedColumnNames=ID|VAL",
                                         "DestFields=ID,NUMBER,,|VAL,VARCHAR2,,"});
    EXPECT_EQ(Load(session, log), k.exit) << LogText(log);
    EXPECT_EQ(test::QueryRows(*c, "select * from " + Qualified("E2E_COLS_REPEAT") + " order by 1"), k.table);
    if (*k.logText) {
      EXPECT_NE(LogText(log).find(k.logText), std::string::npos) << LogText(log);
      // The columns that carry the name, by letter; the stored one is said not to.
      EXPECT_NE(LogText(log).find("column C \"VAL\", column D \"VAL\" carry that name, and the session's "
                                  "column B is not one of them"),
                std::string::npos)
          << LogText(log);
    }
  }
  Recreate(*c, "E2E_COLS_REPEAT", "");
}

// create=yes over id, ID, Id: three fields, each fed by its own column.
TEST(ColumnIdentity, CreatedTableMapsItsColumnsByPosition) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  Recreate(*c, "E2E_COLS_CREATED", "");
  const std::string book = test::WriteBook(
      dir.File("ids.xlsx"), {{"id", "ID", "Id", "Date"}, {"1", "2", "3", "x"}, {"4", "5", "6", "y"}});
  const std::string session = dir.File("ids.xlf");
  const test::TRunResult r = test::RunCaptured(
      test::BuiltProgram("quillmet-session"),
      With({"workbook=" + book, "table=E2E_COLS_CREATED", "create=yes", "out=" + session}, LogonParams()));
  ASSERT_EQ(r.Status, SessionMade) << r.Err << r.Out;
  for (const char* line : {"  column A \"id\" -> ID (", "  column B \"ID\" -> ID_2 (",
                           "  column C \"Id\" -> ID_3 (", "  column D \"Date\" -> DATE_ ("}) {
    EXPECT_NE(r.Out.find(line), std::string::npos) << line << "\n" << r.Out;
  }
  TIniFile ini(session);
  EXPECT_EQ(ini.ReadString("Load", "Columns", ""), "1|2|3|4");
  EXPECT_EQ(ini.ReadString("Load", "SelectedColumnNames", ""), "id|ID|Id|Date");

  const std::string log = dir.File("ids.log");
  EXPECT_EQ(Load(session, log), ExitSuccess) << LogText(log);
  EXPECT_EQ(test::QueryRows(*c, "select \"ID\", \"ID_2\", \"ID_3\", \"DATE_\" from " +
                                    Qualified("E2E_COLS_CREATED") + " order by 1"),
            (TStringList{"1|2|3|x", "4|5|6|y"}));
  Recreate(*c, "E2E_COLS_CREATED", "");
}

// ------------------------------------------------------------ dates

// quillmet-session says which layout it wrote for a date field and why.
TEST(SessionMakerDates, TheLayoutOfEachDateFieldIsPrintedWithItsReason) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  Recreate(*c, "E2E_DATES_MADE", "\"ID\" number(9), \"EITHER\" date, \"DAYFIRST\" date, \"ISO\" date");
  std::vector<TStringList> rows = {{"ID", "EITHER", "DAYFIRST", "ISO"}};
  for (int d = 1; d <= 10; ++d) {
    const std::string dd = (d < 10 ? "0" : "") + std::to_string(d);
    rows.push_back(
        {std::to_string(d), dd + "/03/2024", std::to_string(d + 12) + "/03/2024", "2024-03-" + dd});
  }
  const std::string book = test::WriteBook(dir.File("dates.xlsx"), rows);
  const std::string session = dir.File("dates.xlf");
  const test::TRunResult r =
      test::RunCaptured(test::BuiltProgram("quillmet-session"),
                        With({"workbook=" + book, "table=E2E_DATES_MADE", "out=" + session}, LogonParams()));
  ASSERT_EQ(r.Status, SessionMade) << r.Err << r.Out;
  for (const char* line : {"Date field EITHER: auto detect (samples such as 01/03/2024 read either way: the "
                           "load decides from all "
                           "the column's values, else the locale's order (",
                           "Date field DAYFIRST: DD/MM/YYYY (samples such as 13/03/2024 read day first)\n",
                           "Date field ISO: YYYY-MM-DD (detected from the samples, such as 2024-03-10)\n"}) {
    EXPECT_NE(r.Out.find(line), std::string::npos) << line << "\n" << r.Out;
  }
  TIniFile ini(session);
  EXPECT_EQ(ini.ReadString("Load", "DestFields", ""),
            "ID,NUMBER,,|EITHER,DATE,auto detect,|DAYFIRST,DATE,DD/MM/YYYY,|ISO,DATE,YYYY-MM-DD,");
  Recreate(*c, "E2E_DATES_MADE", "");
}

}  // namespace
}  // namespace qm
