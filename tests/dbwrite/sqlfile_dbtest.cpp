// The SQL file written for a table destination, run through the script runner
// on a fresh table of the test server: the table then holds exactly the rows.
#include <gtest/gtest.h>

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

TEST(SqlFileDb, ScriptGivesTheTableItsRows) {
  if (test::TestDbConfig().Server.empty()) {
    if (test::RunningInCI()) FAIL() << "QUILLMET_TEST_DB is not set: start scripts/testdb.sh";
    GTEST_SKIP() << "QUILLMET_TEST_DB is not set";
  }
  RegisterConvertClasses();
  RegisterDbClasses();
  RegisterDbWriteClasses();
  test::TTempDir dir;
  TDBObjectFactory factory("Oracle");
  TUniConnection& c = factory.Logon().Connection();
  test::ConfigureTestConnection(c, test::TestDbConfig());
  c.Connect();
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
  options.SchemaOptions.DestSchema = schema;
  options.TableOptions.DestTable = "SQLFILE_T";
  options.TableOptions.LoadType = "Replace";
  options.TableOptions.SaveTo = "SQL File";
  options.TableOptions.SaveToSqlFile = dir.Path() + "/load.sql";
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

}  // namespace
}  // namespace qm
