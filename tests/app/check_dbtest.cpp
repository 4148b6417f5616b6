// A check run (check=yes) of the built program against the test database: the
// rows the table would refuse are found with their reasons, and nothing of the
// table, the bad file, the SQL file or the folder changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "AppFixtures.h"
#include "app/UCmdLineProcessor.h"
#include "db/access/TestDatabase.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

std::string Qualified(const std::string& table) {
  return "\"" + test::TestDbConfig().Schema + "\".\"" + table + "\"";
}

// The table's rows in key order, as one checksum: any change to a row changes it.
std::string Checksum(TUniConnection& c, const std::string& table) {
  return test::Scalar(c, "select md5(coalesce(string_agg(t::text, '|' order by t.\"ID\"), '')) from " +
                             Qualified(table) + " t");
}

int Quillmet(const std::string& session, const std::string& log, const TStringList& extra = {}) {
  const test::TTestDbConfig c = test::TestDbConfig();
  TStringList args = {"session=" + session, "logfile=" + log, "oracle_username=" + c.User,
                      "oracle_password=" + c.Password, "oracle_database=" + c.Server};
  args.insert(args.end(), extra.begin(), extra.end());
  return test::RunProgram(test::QuillmetPath(), args);
}

std::string SessionText(const std::string& book, const std::string& table, const std::string& fields) {
  return "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=" + book +
         "\r\nSheet=Data\r\nHeader=-1\r\nDestTable=" + table + "\r\nDestFields=" + fields + "\r\n";
}

// The fields of one line of a bad file (every field quoted, quotes doubled).
TStringList CsvFields(const std::string& line) {
  TStringList fields;
  size_t i = 0;
  while (i < line.size() && line[i] == '"') {
    std::string field;
    for (++i; i < line.size(); ++i) {
      if (line[i] != '"') {
        field += line[i];
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        break;
      }
    }
    fields.push_back(field);
    i += 2;  // the closing quote and the comma
  }
  return fields;
}

// The lines of a bad file without its byte-order mark.
TStringList FileLines(const std::string& path) {
  std::string bytes = test::ReadFileBytes(path);
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  return SplitLines(bytes);
}

// Sets XDG_CONFIG_HOME for the programs a test starts, and puts it back.
class TConfigHome {
 public:
  TConfigHome(const test::TTempDir& dir, const TStringList& configLines) {
    fs::create_directories(dir.File("config/Quillmet"));
    test::WriteLines(dir.File("config/Quillmet/config.ini"), configLines);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    FHad = old != nullptr;
    if (old) FOld = old;
    ::setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
  }
  ~TConfigHome() {
    if (FHad)
      ::setenv("XDG_CONFIG_HOME", FOld.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }

 private:
  bool FHad = false;
  std::string FOld;
};

// A workbook with one row breaking each rule the table or a field has, and two
// good rows: the check finds each bad row with its reason and changes nothing;
// the load afterwards refuses exactly those rows.
TEST(CheckRun, FindsTheRowsALoadRefusesAndChangesNothing) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  test::Exec(*c, "drop table if exists " + Qualified("CHK_ROWS"));
  test::Exec(*c, "drop table if exists " + Qualified("CHK_PARENT"));
  test::Exec(*c, "create table " + Qualified("CHK_PARENT") + " (\"ID\" number(9) primary key)");
  test::Exec(*c, "insert into " + Qualified("CHK_PARENT") + " values (1), (2)");
  test::Exec(*c, "create table " + Qualified("CHK_ROWS") +
                     " (\"ID\" number(9) primary key, \"NAME\" varchar2(5) not null, \"PARENT\" number(9) "
                     "references " +
                     Qualified("CHK_PARENT") + ", \"AMOUNT\" number)");
  test::Exec(*c, "insert into " + Qualified("CHK_ROWS") + " values (100, 'Old', 1, 1)");
  const std::string book = test::WriteBook(dir.File("orders.xlsx"), {{"ID", "NAME", "PARENT", "AMOUNT"},
                                                                     {"1", "Ann", "1", "10"},
                                                                     {"2", "", "1", "20"},
                                                                     {"100", "Dup", "1", "30"},
                                                                     {"4", "Cy", "9", "40"},
                                                                     {"5", "Longer", "1", "50"},
                                                                     {"6", "Di", "1", "12x"},
                                                                     {"7", "Ed", "2", "70"}});
  const std::string session =
      dir.Write("orders.xlf",
                SessionText(book, "CHK_ROWS", "ID,NUMBER,,|NAME,VARCHAR2,,|PARENT,NUMBER,,|AMOUNT,NUMBER,,"));
  // The last load's bad file and its backup: a check leaves both as they are.
  test::WriteLines(dir.File("orders_bad.csv"), {"last load"});
  test::WriteLines(dir.File("orders_bad.csv.bak"), {"the load before"});
  const std::string before = Checksum(*c, "CHK_ROWS");

  const std::string log = dir.File("check.log");
  EXPECT_EQ(Quillmet(session, log, {"check=yes"}), ExitItemFailed);
  EXPECT_EQ(Checksum(*c, "CHK_ROWS"), before);
  EXPECT_EQ(test::ReadFileBytes(dir.File("orders_bad.csv")), "last load\r\n");
  EXPECT_EQ(test::ReadFileBytes(dir.File("orders_bad.csv.bak")), "the load before\r\n");
  const TStringList lines = test::LogLines(log);
  EXPECT_TRUE(test::HasLine(lines, "Rows read: 7; would be written: 2; would be refused: 5"))
      << JoinStrings(lines, "\n");

  struct Expected {
    const char* id;
    const char* reason;  // a text the row's reason holds
  };
  const Expected refused[] = {
      {"2", "\"NAME\""}, {"100", "ORA-00001"}, {"4", "foreign key"}, {"5", "ORA-12899"}, {"6", "12x"}};
  const TStringList check = FileLines(dir.File("orders_bad.check.csv"));
  ASSERT_EQ(check.size(), 1 + std::size(refused)) << JoinStrings(check, "\n");
  EXPECT_EQ(CsvFields(check[0]), (TStringList{"ID", "NAME", "PARENT", "AMOUNT", "Reason"}));
  // The rows in the order they were refused: values at once, the server's refusals with their batch.
  TStringList checkedRows;
  for (size_t i = 1; i < check.size(); ++i) {
    const TStringList fields = CsvFields(check[i]);
    ASSERT_EQ(fields.size(), 5u) << check[i];
    checkedRows.push_back(JoinStrings(TStringList(fields.begin(), fields.begin() + 4), ","));
  }
  for (const Expected& e : refused) {
    SCOPED_TRACE(e.id);
    auto line = std::find_if(check.begin() + 1, check.end(),
                             [&](const std::string& l) { return CsvFields(l)[0] == e.id; });
    ASSERT_NE(line, check.end()) << JoinStrings(check, "\n");
    EXPECT_NE(CsvFields(*line)[4].find(e.reason), std::string::npos) << *line;
  }

  // The same session loaded: the same rows refused, the others in the table; the check's file stays.
  const std::string checkBytes = test::ReadFileBytes(dir.File("orders_bad.check.csv"));
  EXPECT_EQ(Quillmet(session, dir.File("load.log")), ExitItemFailed);
  EXPECT_EQ(test::ReadFileBytes(dir.File("orders_bad.check.csv")), checkBytes);
  const TStringList bad = FileLines(dir.File("orders_bad.csv"));
  ASSERT_EQ(bad.size(), check.size()) << JoinStrings(bad, "\n");
  TStringList loadedRows;
  for (size_t i = 1; i < bad.size(); ++i) loadedRows.push_back(JoinStrings(CsvFields(bad[i]), ","));
  EXPECT_EQ(loadedRows, checkedRows);
  EXPECT_EQ(test::QueryRows(*c, "select \"ID\" from " + Qualified("CHK_ROWS") + " order by 1"),
            (TStringList{"1", "7", "100"}));
}

// A check whose rows all fit exits 0 and changes nothing, also where a load
// would change the table before its first row (Replace) and commit on its way
// (CommitEvery); checkrows limits the rows read.
TEST(CheckRun, CleanCheckExitsZeroAndCommitsNothing) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  TConfigHome config(dir, {"[Load]", "CommitEvery=1000"});
  test::Exec(*c, "drop table if exists " + Qualified("CHK_CLEAN"));
  test::Exec(*c, "create table " + Qualified("CHK_CLEAN") +
                     " (\"ID\" number(9) primary key, \"NAME\" varchar2(20), \"AMOUNT\" number)");
  test::Exec(*c, "insert into " + Qualified("CHK_CLEAN") + " values (1, 'Kept', 5), (2, 'Kept too', 6)");
  const std::string before = Checksum(*c, "CHK_CLEAN");
  // The keys of the table's rows come last: they fit only while Replace's delete holds, past
  // the point where a load would have committed.
  std::vector<TStringList> rows = {{"ID", "NAME", "AMOUNT"}};
  for (int i = 3; i <= 2500; ++i) rows.push_back({std::to_string(i), "New", "1"});
  rows.push_back({"1", "New", "1"});
  rows.push_back({"2", "New", "1"});
  const std::string book = test::WriteBook(dir.File("all.xlsx"), rows);
  const std::string fields = "ID,NUMBER,,|NAME,VARCHAR2,,|AMOUNT,NUMBER,,";

  struct Case {
    const char* name;
    std::string sessionLines;
    TStringList params;
    const char* account;
  };
  const Case cases[] = {
      {"Replace, the key's rows again",
       "LoadType=1\r\n",
       {"check=yes"},
       "Rows read: 2500; would be written: 2500; would be refused: 0"},
      {"the session's CheckOnly, Replace",
       "LoadType=1\r\nCheckOnly=1\r\n",
       {},
       "Rows read: 2500; would be written: 2500; would be refused: 0"},
      {"checkrows",
       "LoadType=1\r\n",
       {"check=yes", "checkrows=2"},
       "Rows read: 2; would be written: 2; would be refused: 0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string session = dir.Write("all.xlf", SessionText(book, "CHK_CLEAN", fields) + k.sessionLines);
    const std::string log = dir.File("all.log");
    fs::remove(log);
    EXPECT_EQ(Quillmet(session, log, k.params), ExitSuccess);
    const TStringList lines = test::LogLines(log);
    EXPECT_TRUE(test::HasLine(lines, k.account)) << JoinStrings(lines, "\n");
    EXPECT_EQ(Checksum(*c, "CHK_CLEAN"), before);
    EXPECT_FALSE(fs::exists(dir.File("all_bad.check.csv")));
  }
}

// The SQL-file target converts without writing its file; a folder session
// moves no workbook; neither touches the table.
TEST(CheckRun, SqlFileAndFolderSessionsWriteAndMoveNothing) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  test::Exec(*c, "drop table if exists " + Qualified("CHK_FILES"));
  test::Exec(*c, "create table " + Qualified("CHK_FILES") +
                     " (\"ID\" number(9), \"NAME\" varchar2(20), \"AMOUNT\" number)");
  const std::string fields = "ID,NUMBER,,|NAME,VARCHAR2,,|AMOUNT,NUMBER,,";
  fs::create_directories(dir.File("in"));
  fs::create_directories(dir.File("done"));
  test::WriteBook(dir.File("in/a.xlsx"), {{"ID", "NAME", "AMOUNT"}, {"1", "A", "1"}});
  test::WriteBook(dir.File("in/b.xlsx"), {{"ID", "NAME", "AMOUNT"}, {"2", "B", "x"}});

  const std::string sql = dir.File("out.sql");
  const std::string sqlSession =
      dir.Write("sql.xlf", SessionText(dir.File("in/a.xlsx"), "CHK_FILES", fields) +
                               "SaveTo=SQL File\r\nSaveToSqlFile=" + sql + "\r\n");
  EXPECT_EQ(Quillmet(sqlSession, dir.File("sql.log"), {"check=yes"}), ExitSuccess);
  EXPECT_FALSE(fs::exists(sql));
  EXPECT_FALSE(fs::exists(sql + ".bak"));

  const std::string folderSession =
      dir.Write("folder.xln",
                "[Load]\r\nConvertType=ExcelSetToTable\r\nSourceType=ExcelSet\r\nDestType=Table\r\n"
                "DataFolder=" +
                    dir.File("in") + "\r\nFilter=*.xlsx\r\nMoveFiles=1\r\nMoveToFolder=" + dir.File("done") +
                    "\r\nSheet=Data\r\nHeader=-1\r\nDestTable=CHK_FILES\r\nDestFields=" + fields + "\r\n");
  // Several connections would load each workbook as a session of its own: a check runs them in turn.
  for (const TStringList& params : {TStringList{"check=yes"}, TStringList{"check=yes", "connections=2"}}) {
    SCOPED_TRACE(JoinStrings(params, " "));
    const std::string log = dir.File("folder.log");
    fs::remove(log);
    EXPECT_EQ(Quillmet(folderSession, log, params), ExitItemFailed);
    const TStringList lines = test::LogLines(log);
    EXPECT_TRUE(test::HasLine(lines, "Rows read: 1; would be written: 1; would be refused: 0"))
        << JoinStrings(lines, "\n");
    EXPECT_TRUE(test::HasLine(lines, "Rows read: 1; would be written: 0; would be refused: 1"));
    EXPECT_TRUE(test::HasLine(
        lines, "A check: every item is rolled back at its end, nothing is committed and no file is moved"));
    EXPECT_TRUE(test::HasLine(lines, "Rolled back (every row of the item was rejected), as a load would be"));
    EXPECT_TRUE(fs::exists(dir.File("in/a.xlsx")));
    EXPECT_TRUE(fs::exists(dir.File("in/b.xlsx")));
    EXPECT_TRUE(fs::is_empty(dir.File("done")));
    EXPECT_TRUE(fs::exists(dir.File("in/b_bad.check.csv")));
    EXPECT_FALSE(fs::exists(dir.File("in/b_bad.csv")));
    EXPECT_EQ(test::Scalar(*c, "select count(*) from " + Qualified("CHK_FILES")), "0");
  }
}

}  // namespace
}  // namespace qm
