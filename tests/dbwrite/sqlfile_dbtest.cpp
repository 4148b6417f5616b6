// The SQL file written for a table destination, run through the script runner
// on a fresh table of the test server: the table then holds exactly the rows.
#include <gtest/gtest.h>

#include <cstdlib>

#include "SqlPlusScriptCheck.h"
#include "TestTempDir.h"
#include "convert/UConvertClasses.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UUniSqlExecutor.h"
#include "db/access/TestDatabase.h"
#include "dbwrite/UOracleWriter.h"
#include "dbwrite/USqlWriter.h"
#include "session/UTableDestOptions.h"

namespace qm {
namespace {

// The loop's calls for a whole run of one item.
void WriteAll(TDataWriter& writer, const std::vector<TStringList>& rows) {
  writer.BeforeWork();
  writer.BeginItem();
  for (const auto& row : rows) {
    writer.BeginRecord();
    for (size_t i = 0; i < row.size(); ++i) writer.SetValue(static_cast<int>(i), row[i]);
    writer.Write();
  }
  if (writer.IsBatch()) writer.Flush();
  writer.CommitItem();
  writer.AfterWork();
}

// A logged-on destination factory on the test server, and a folder for the scripts.
class SqlFileDb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::TestDbConfig().Server.empty()) {
      if (test::RunningInCI()) FAIL() << "QUILLMET_TEST_DB is not set: start scripts/testdb.sh";
      GTEST_SKIP() << "QUILLMET_TEST_DB is not set";
    }
    test::ConfigureTestConnection(c, test::TestDbConfig());
    c.Connect();
  }

  // Options that write the load type's statements for the test schema's table into path.
  static void ToSqlFile(TTableDestOptions& options, const char* table, const char* loadType,
                        const std::string& path) {
    options.SchemaOptions.DestSchema = test::TestDbConfig().Schema;
    options.TableOptions.DestTable = table;
    options.TableOptions.LoadType = loadType;
    options.TableOptions.SaveTo = "SQL File";
    options.TableOptions.SaveToSqlFile = path;
  }

  // The classes are registered before the factory below is made.
  struct TRegistered {
    TRegistered() {
      RegisterConvertClasses();
      RegisterDbClasses();
      RegisterDbWriteClasses();
    }
  } registered;
  test::TTempDir dir;
  TDBObjectFactory factory{"Oracle"};
  TUniConnection& c = factory.Logon().Connection();
};

TEST_F(SqlFileDb, ScriptGivesTheTableItsRows) {
  const std::string schema = test::TestDbConfig().Schema;
  const std::string table = "\"" + schema + "\".\"SQLFILE_T\"";
  test::Exec(c, "drop table if exists " + table);
  test::Exec(
      c,
      "create table " + table +
          " (\"ID\" number(9) primary key, \"NAME\" varchar2(50), \"HIRED\" date, \"AMOUNT\" number(10,2), "
          "\"NOTE\" clob)");
  test::Exec(c, "insert into " + table + " values (99, 'old', null, null, null)");

  TTableDestOptions options(&factory);
  ToSqlFile(options, "SQLFILE_T", "Replace", dir.Path() + "/load.sql");
  options.TableOptions.SqlToSqlEncoding = "UTF-8";
  for (const char* f : {"ID", "NAME", "HIRED", "AMOUNT", "NOTE"})
    options.AddItemFromFile({f, std::string(f) == "HIRED" ? "yyyy-mm-dd" : "", "", false});
  options.PrepareConvert();
  TDataWriter* writer = options.DataWriter();
  ASSERT_NE(dynamic_cast<TSqlWriter*>(writer), nullptr);
  EXPECT_EQ(options.TableStruct().ColumnTypes().Value("AMOUNT"), "NUMBER");

  // A character LOB past the 4000 bytes a literal may hold, quotes and two-byte characters across the cuts.
  std::string longNote;
  for (int i = 0; i < 3000; ++i) longNote += "\xC3\xA9'x";
  const std::vector<TStringList> rows = {{"1", "O'Brien", "2020-01-31", "1.5", longNote},
                                         {"2", "&x; -- /*", "null", "", ""},
                                         {"3", "x',:p_NAME_0,'), (4", "1900-01-01", "7", "short"}};
  WriteAll(*writer, rows);

  const std::string script = test::ReadFileBytes(dir.Path() + "/load.sql");
  EXPECT_NE(script.find("TO_CLOB('"), std::string::npos)
      << script.substr(0, 600);  // the long note goes in pieces
  TUniSqlExecutor runner(&c);
  ASSERT_TRUE(runner.Run(script)) << script.substr(0, 2000);
  const std::string select =
      "select \"ID\", \"NAME\", to_char(\"HIRED\", 'YYYY-MM-DD'), \"AMOUNT\", \"NOTE\" from " + table +
      " order by \"ID\"";
  const TStringList expected = {"1|O'Brien|2020-01-31|1.5|" + longNote, "2|&x; -- /*|||",
                                "3|x',:p_NAME_0,'), (4||7|short"};
  EXPECT_EQ(test::QueryRows(c, select), expected) << script;

  // The same session loaded into the table directly gives the same content.
  test::Exec(c, "insert into " + table + " values (99, 'old', null, null, null)");
  options.TableOptions.SaveTo = "Database Table";
  options.PrepareConvert();
  ASSERT_EQ(dynamic_cast<TSqlWriter*>(options.DataWriter()), nullptr);
  WriteAll(*options.DataWriter(), rows);
  EXPECT_EQ(test::QueryRows(c, select), expected);
  test::Exec(c, "drop table " + table);
}

// Dates and timestamps go with explicit masks, so the script gives the direct load's rows
// in a session whose date format is set otherwise, run by the server's own client.
TEST_F(SqlFileDb, ScriptReadsDatesTheSameWhateverTheSessionDateFormat) {
  const std::string schema = test::TestDbConfig().Schema;
  const std::string table = "\"" + schema + "\".\"SQLFILE_D\"";
  test::Exec(c, "drop table if exists " + table);
  test::Exec(c, "create table " + table +
                    " (\"ID\" number(9), \"NAME\" varchar2(50), \"HIRED\" date, \"STAMP\" timestamp, "
                    "\"AMOUNT\" number(10,2))");
  TTableDestOptions options(&factory);
  ToSqlFile(options, "SQLFILE_D", "Append", dir.Path() + "/dates.sql");
  for (const char* f : {"ID", "NAME", "HIRED", "STAMP", "AMOUNT"})
    options.AddItemFromFile({f, "", "", false});
  options.PrepareConvert();
  const std::vector<TStringList> rows = {
      {"1", "AT&T", "2024-03-05 12:00:00", "2024-03-05 12:00:00.25", "1.5"},
      {"2", "R&D; &x", "1999-12-31", "1999-12-31 23:59:59", "-0.25"}};
  WriteAll(*options.DataWriter(), rows);

  const std::string script = test::ReadFileBytes(dir.Path() + "/dates.sql");
  EXPECT_EQ(test::SqlPlusScriptProblems(script), std::vector<std::string>{}) << script;
  // Every quoted date or timestamp (a text starting with a year of 19xx or 20xx) stands inside
  // TO_DATE or TO_TIMESTAMP with a mask.
  for (const char* year : {"'19", "'20"})
    for (size_t at = script.find(year); at != std::string::npos; at = script.find(year, at + 1))
      EXPECT_TRUE(script.compare(at - 8, 8, "TO_DATE(") == 0 ||
                  script.compare(at - 13, 13, "TO_TIMESTAMP(") == 0)
          << script.substr(at - 20, 60);

  const std::string command = "PGOPTIONS='-c orafce.nls_date_format=DD-MON-RR -c datestyle=SQL,DMY' " +
                              std::string(QUILLMET_SOURCE_DIR) + "/scripts/testdb.sh psql -q -f '" +
                              dir.Path() + "/dates.sql' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string select =
      "select \"ID\", \"NAME\", to_char(\"HIRED\", 'YYYY-MM-DD HH24:MI:SS'), "
      "to_char(\"STAMP\", 'YYYY-MM-DD HH24:MI:SS.FF2'), \"AMOUNT\" from " +
      table + " order by \"ID\"";
  const TStringList fromScript = test::QueryRows(c, select);
  EXPECT_EQ(fromScript, (TStringList{"1|AT&T|2024-03-05 12:00:00|2024-03-05 12:00:00.25|1.5",
                                     "2|R&D; &x|1999-12-31 00:00:00|1999-12-31 23:59:59.00|-0.25"}))
      << script;

  test::Exec(c, "delete from " + table);
  options.TableOptions.SaveTo = "Database Table";
  options.PrepareConvert();
  WriteAll(*options.DataWriter(), rows);
  EXPECT_EQ(test::QueryRows(c, select), fromScript);
  test::Exec(c, "drop table " + table);
}

}  // namespace
}  // namespace qm
