// The SQL file of a session, written by the program and run back through `sql=` into a table
// in the state the direct load started from, gives the table the direct load gives: for every
// load type and every encoding of the file. Each script also passes the SQL*Plus checker.
#include <gtest/gtest.h>

#include <filesystem>

#include "TypedBook.h"
#include "app/AppFixtures.h"
#include "db/access/TestDatabase.h"
#include "dbwrite/SqlPlusScriptCheck.h"

namespace qm {
namespace {

using namespace test;

const char* const Table = "SQL_SCRIPT_RT";

std::string Q() {
  return "\"" + TestDbConfig().Schema + "\".\"" + Table + "\"";
}

// The table as the loads find it: two rows, one of them with a key of the workbook.
void Reset(TUniConnection& c) {
  Exec(c, "drop table if exists " + Q());
  Exec(c, "create table " + Q() +
              " (\"ID\" number(9), \"NAME\" varchar2(200), \"HIRED\" date, \"SHIPPED\" date, "
              "\"AMOUNT\" number, \"NOTE\" clob)");
  Exec(c, "insert into " + Q() + " values (2, 'old two', null, null, 2, 'old note')");
  Exec(c, "insert into " + Q() + " values (99, 'kept', null, null, 99, null)");
}

// Every value as text, with a mark per column that is NULL (so NULL and '' cannot pass for each other).
TStringList Snapshot(TUniConnection& c) {
  const std::string f = "'YYYY-MM-DD HH24:MI:SS'";
  std::string nulls;
  for (const char* col : {"NAME", "HIRED", "SHIPPED", "AMOUNT", "NOTE"})
    nulls += std::string(nulls.empty() ? "" : " || ") + "(case when \"" + col +
             "\" is null then 'N' else '-' end)";
  return QueryRows(c, "select \"ID\", \"NAME\", to_char(\"HIRED\", " + f + "), to_char(\"SHIPPED\", " + f +
                          "), \"AMOUNT\", \"NOTE\", " + nulls + " from " + Q() +
                          " order by \"ID\", \"NAME\"");
}

std::string Session(const TTempDir& dir, const std::string& book, const std::string& loadType,
                    const std::string& sqlFile, const std::string& encoding) {
  std::string text = ReadFileBytes(
      TypedSession(dir, "load.xlf", book, Table,
                   "ID,NUMBER,,|NAME,VARCHAR2,,|HIRED,DATE,YYYY-MM-DD HH24:MI:SS,|SHIPPED,DATE,DD-Mon-YYYY,|"
                   "AMOUNT,NUMBER,,|NOTE,CLOB,,"));
  text += "LoadType=" + loadType + "\r\nUpdateKey=ID\r\n";
  if (!sqlFile.empty())
    text += "SaveTo=SQL File\r\nSaveToSqlFile=" + sqlFile + "\r\nSqlToSqlEncoding=" + encoding + "\r\n";
  return dir.Write("load.xlf", text);
}

int RunScript(const std::string& script, const std::string& logFile) {
  const TTestDbConfig c = TestDbConfig();
  return RunProgram(QuillmetPath(), {"sql=" + script, "logfile=" + logFile, "oracle_username=" + c.User,
                                     "oracle_password=" + c.Password, "oracle_database=" + c.Server});
}

TEST(SqlScript, RunBackGivesTheTableOfTheDirectLoad) {
  QM_REQUIRE_TEST_DB(c);
  TTempDir dir;
  // Texts SQL*Plus and literals get wrong easily, a CLOB past a line's and a literal's limits,
  // typed and text dates (month names), NULLs of every kind.
  std::string clob;
  for (int i = 0; i < 300; ++i) clob += "AT&T pays later; 'quoted' \xC3\xA4\xE2\x82\xAC line\n/\n#x\n\n";
  TBookSpec spec;
  spec.Header = {"ID", "NAME", "HIRED", "SHIPPED", "AMOUNT", "NOTE"};
  spec.Rows = {
      {Num(1), Txt("O'Brien & Sons; Ltd"), Num(45356 + 0.5, "yyyy-mm-dd hh:mm"), Txt("05-Mar-2024"),
       Num(1234.5678), Txt("first\nsecond")},
      {Num(2), Txt("pay later;"), None(), Txt("15-Dec-2024"), Num(-42.5, "0.0;(0.0)"), Txt(clob)},
      {Num(3), None(), Num(36526, "id:14"), None(), None(), None()},
      {Num(4), Txt("a\nline\n/\nand -- no comment"), Num(1, "id:14"), Txt("29-feb-2024"), Num(0.1),
       Txt("&x")},
  };
  const std::string book = dir.Write("book.xlsx", XlsxBytes(spec));

  struct TLoad {
    const char* type;
    int status;   // of the direct load: Update leaves rows without a key unwritten
    size_t rows;  // rows in the table after it
  };
  const TLoad loads[] = {{"Append", 0, 6}, {"Replace", 0, 4}, {"Update", 4, 2}, {"Upsert", 0, 5}};
  const char* const encodings[] = {"", "ANSI", "UTF-8", "UTF-8 + BOM", "Unicode", "Unicode Big Endian"};
  for (const TLoad& load : loads) {
    SCOPED_TRACE(load.type);
    Reset(*c);
    const int direct =
        RunSession(Session(dir, book, load.type, "", ""), dir.File("direct.log"), dir.File("home"));
    EXPECT_EQ(direct, load.status) << ReadFileBytes(dir.File("direct.log"));
    const TStringList expected = Snapshot(*c);
    ASSERT_EQ(expected.size(), load.rows) << JoinStrings(expected, "\n");
    // The workbook's second row reaches the table in every load type, its key being in the table.
    EXPECT_EQ(expected[load.rows == 6   ? 2
                       : load.rows == 2 ? 0
                                        : 1],
              "2|pay later;||2024-12-15 00:00:00|-42.5|" + clob + "|-N---");
    if (load.rows != 2)
      EXPECT_EQ(
          expected[0],
          "1|O'Brien & Sons; Ltd|2024-03-05 12:00:00|2024-03-05 00:00:00|1234.5678|first\nsecond|-----");
    for (const char* encoding : encodings) {
      SCOPED_TRACE(std::string("encoding '") + encoding + "'");
      const std::string script = dir.File("load.sql");
      std::filesystem::remove(script);
      Reset(*c);
      const int wrote = RunSession(Session(dir, book, load.type, script, encoding), dir.File("write.log"),
                                   dir.File("home"));
      ASSERT_EQ(wrote, 0) << ReadFileBytes(dir.File("write.log"));
      const std::string bytes = ReadFileBytes(script);
      const std::string bom = std::string(encoding) == "UTF-8 + BOM"          ? "\xEF\xBB\xBF"
                              : std::string(encoding) == "Unicode"            ? "\xFF\xFE"
                              : std::string(encoding) == "Unicode Big Endian" ? "\xFE\xFF"
                                                                              : "";
      EXPECT_EQ(bytes.substr(0, bom.size()), bom);
      const std::string text = DecodeTextFile(bytes);
      if (bom.empty()) EXPECT_EQ(text, bytes) << "not UTF-8 without a byte-order mark";
      EXPECT_EQ(SqlPlusScriptProblems(text), std::vector<std::string>{}) << text.substr(0, 3000);

      const int ran = RunScript(script, dir.File("run.log"));
      EXPECT_EQ(ran, 0) << ReadFileBytes(dir.File("run.log"));
      EXPECT_EQ(Snapshot(*c), expected) << text.substr(0, 3000);
    }
  }
  Exec(*c, "drop table " + Q());
}

}  // namespace
}  // namespace qm
