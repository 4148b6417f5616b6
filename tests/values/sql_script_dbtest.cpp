// The SQL file of a session, written by the program and run back through `sql=` into a table
// in the state the direct load started from, gives the table the direct load gives: for every
// load type and every encoding of the file. Each script also passes the SQL*Plus checker.
#include <gtest/gtest.h>

#include <filesystem>

#include "TypedBook.h"
#include "app/AppFixtures.h"
#include "app/UCmdLineProcessor.h"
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
    if (load.rows != 2) {
      EXPECT_EQ(
          expected[0],
          "1|O'Brien & Sons; Ltd|2024-03-05 12:00:00|2024-03-05 00:00:00|1234.5678|first\nsecond|-----");
    }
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
      if (bom.empty()) {
        EXPECT_EQ(text, bytes) << "not UTF-8 without a byte-order mark";
      }
      EXPECT_EQ(SqlPlusScriptProblems(text), std::vector<std::string>{}) << text.substr(0, 3000);

      const int ran = RunScript(script, dir.File("run.log"));
      EXPECT_EQ(ran, 0) << ReadFileBytes(dir.File("run.log"));
      EXPECT_EQ(Snapshot(*c), expected) << text.substr(0, 3000);
    }
  }
  Exec(*c, "drop table " + Q());
}

// An item the load does not keep (past its error limit, every row rejected) leaves nothing in
// the SQL file that running it would apply, Replace's delete included; a kept item keeps it. In a
// folder the delete goes with the first workbook that is kept, as in the table.
TEST(SqlScript, AnItemTheLoadDoesNotKeepIsNotInTheScript) {
  QM_REQUIRE_TEST_DB(c);
  const std::string table = "SQL_SCRIPT_ITEMS";
  const std::string q = "\"" + TestDbConfig().Schema + "\".\"" + table + "\"";
  auto reset = [&] {
    Exec(*c, "drop table if exists " + q);
    Exec(*c, "create table " + q + " (\"ID\" number(9), \"N\" number)");
    Exec(*c, "insert into " + q + " values (99, 99)");
  };
  using TBook = std::vector<std::string>;  // the N column; "bad" is no number
  // Rows enough that the script reaches the file in several chunks before the item fails.
  TBook longBook;
  for (int i = 1; i <= 3000; ++i) longBook.push_back(std::to_string(i));
  longBook.insert(longBook.end(), {"bad", "bad", "3001"});
  struct Case {
    const char* name;
    std::vector<TBook> books;  // more than one: a folder session
    int errorsToAllow;
    const char* encoding;
    TStringList table;  // "ID|N" after the load
  } cases[] = {
      {"past the error limit", {{"1", "2", "bad", "4", "bad", "6", "7"}}, 1, "", {"99|99"}},
      {"past the error limit after many rows, UTF-16", {longBook}, 1, "Unicode", {"99|99"}},
      {"every row rejected", {{"bad", "bad"}}, 0, "", {"99|99"}},
      {"a row rejected", {{"1", "bad", "3"}}, 0, "", {"1|1", "3|3"}},
      {"folder, the first workbook not kept", {{"1", "bad", "bad", "4"}, {"5", "6"}}, 1, "", {"1|5", "2|6"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TTempDir dir;
    std::filesystem::create_directories(dir.File("in"));
    std::string books;
    for (size_t b = 0; b < k.books.size(); ++b) {
      TBookSpec spec;
      spec.Header = {"ID", "N"};
      for (size_t i = 0; i < k.books[b].size(); ++i) {
        const std::string& v = k.books[b][i];
        spec.Rows.push_back({Num(static_cast<double>(i + 1)), v == "bad" ? Txt(v) : Num(std::stod(v))});
      }
      books = dir.Write("in/" + std::string(1, static_cast<char>('a' + b)) + ".xlsx", XlsxBytes(spec));
    }
    const bool folder = k.books.size() > 1;
    const std::string common =
        std::string("[Load]\r\nConvertType=") + (folder ? "ExcelSetToTable" : "ExcelToTable") +
        "\r\nSourceType=" + (folder ? "ExcelSet" : "Excel") + "\r\nDestType=Table\r\n" +
        (folder ? "DataFolder=" + dir.File("in") + "\r\nFilter=*.xlsx\r\nMoveFiles=0\r\n" : "") +
        "SourceFile=" + books + "\r\nSheet=Data\r\nHeader=-1\r\nDestTable=" + table +
        "\r\nLoadType=Replace\r\nDestFields=ID,NUMBER,,|N,NUMBER,,\r\nErrorsToAllow=" +
        std::to_string(k.errorsToAllow) + "\r\n";
    const char* ext = folder ? ".xln" : ".xlf";
    reset();
    const int direct =
        RunSession(dir.Write(std::string("direct") + ext, common), dir.File("direct.log"), dir.File("home"));
    EXPECT_EQ(direct, ExitItemFailed) << ReadFileBytes(dir.File("direct.log"));
    EXPECT_EQ(QueryRows(*c, "select * from " + q + " order by 1"), k.table);

    reset();
    const std::string script = dir.File("out.sql");
    const int wrote = RunSession(
        dir.Write(std::string("script") + ext, common + "SaveTo=SQL File\r\nSaveToSqlFile=" + script +
                                                   "\r\nSqlToSqlEncoding=" + k.encoding + "\r\n"),
        dir.File("write.log"), dir.File("home"));
    EXPECT_EQ(wrote, ExitItemFailed) << ReadFileBytes(dir.File("write.log"));
    const std::string text = DecodeTextFile(ReadFileBytes(script));
    EXPECT_EQ(RunScript(script, dir.File("run.log")), ExitSuccess) << ReadFileBytes(dir.File("run.log"));
    EXPECT_EQ(QueryRows(*c, "select * from " + q + " order by 1"), k.table) << text.substr(0, 3000);
  }
  Exec(*c, "drop table if exists " + q);
}

}  // namespace
}  // namespace qm
