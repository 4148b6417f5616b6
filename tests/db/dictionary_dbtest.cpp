// Every catalog query of the Oracle dictionary and the script runner, against
// the throwaway Oracle-compatible server, on tables with keys and indexes.
#include <gtest/gtest.h>

#include <algorithm>

#include "access/TestDatabase.h"
#include "db/UDBObjectFactory.h"
#include "db/UOracleDBDictionary.h"
#include "db/UUniSqlExecutor.h"
#include "db/access/UUniScript.h"

namespace qm {
namespace {

// Creates a small set of tables, indexes and a view on a test server and reads them back through
// the Oracle dictionary, then has the script runner insert rows, fail on a duplicate key and drop
// a table. A test first gets its connection from QM_REQUIRE_TEST_DB, then calls Prepare with a
// prefix of its own; the queries rely on both steps. Prepare points the shared FDictionary at that
// connection and stores the prefix in P, from which the tests build the names they look for.
class DictionaryDb : public ::testing::Test {
 protected:
  // Called once, before the first fixture object is constructed, so the classes are registered
  // before an FDictionary member exists.
  static void SetUpTestSuite() { RegisterDbClasses(); }

  // The dictionary on a connection to the test database, with two tables and a view whose
  // names begin with the test's own prefix (tests run in parallel on one schema).
  void Prepare(TUniConnection& c, const std::string& prefix) {
    P = prefix;
    FDictionary.SetConnection(&c);
    TUniSqlExecutor runner(&c);
    // The drops come first and use if exists, so both a first run and leftovers of an earlier one
    // work; the view goes before the table it selects from. The _ORDER table has one example of
    // each case the tests tell apart: a two-column primary key, unique indexes over one and two
    // columns, a plain index, and numbers with and without precision.
    runner.Run("drop view if exists \"" + P +
               "_V\";\n"
               "drop table if exists \"" +
               P +
               "_ORDER\" cascade;\n"
               "drop table if exists \"" +
               P +
               " Mixed\" cascade;\n"
               "create table \"" +
               P +
               "_ORDER\" (\n"
               "  \"ID\" number(9) not null,\n"
               "  \"LINE\" number(4) not null,\n"
               "  \"CODE\" varchar2(50),\n"
               "  \"AMOUNT\" number,\n"
               "  \"PRICE\" number(10,2) default 0,\n"
               "  \"ORDERED\" date default sysdate,\n"
               "  \"NOTE\" clob,\n"
               "  constraint \"" +
               P +
               "_PK\" primary key (\"ID\", \"LINE\"));\n"
               "create unique index \"" +
               P + "_CODE\" on \"" + P +
               "_ORDER\" (\"CODE\");\n"
               "create unique index \"" +
               P + "_PAIR\" on \"" + P +
               "_ORDER\" (\"AMOUNT\", \"PRICE\");\n"
               "create index \"" +
               P + "_DATE\" on \"" + P +
               "_ORDER\" (\"ORDERED\");\n"
               "create table \"" +
               P +
               " Mixed\" (\"Key\" number(9) primary key, \"Name\" varchar2(10));\n"
               "create view \"" +
               P + "_V\" as select \"ID\", \"CODE\" from \"" + P + "_ORDER\";\n");
  }

  static bool Contains(const TStringList& list, const std::string& item) {
    // An exact, case-sensitive match of the whole name, so " Mixed" is found only if its blank and
    // its letter case came back unchanged.
    return std::find(list.begin(), list.end(), item) != list.end();
  }

  // Each test gets a fixture object of its own, so a dictionary's state does not pass from one
  // test to the next.
  TOracleDBDictionary FDictionary;
  std::string P;  // the test's name prefix
};

TEST_F(DictionaryDb, SchemasTablesAndViews) {
  QM_REQUIRE_TEST_DB(c);
  Prepare(*c, "DIC1");
  const std::string schema = test::TestDbConfig().Schema;
  TStringList schemas = FDictionary.GetSchemas();
  EXPECT_TRUE(Contains(schemas, schema)) << JoinStrings(schemas, ",");
  EXPECT_TRUE(Contains(schemas, "PUBLIC"));
  EXPECT_EQ(FDictionary.GetCurrentSchema(), schema);

  TStringList tables = FDictionary.GetTables(schema);
  EXPECT_TRUE(Contains(tables, P + "_ORDER"));
  EXPECT_TRUE(Contains(tables, P + " Mixed"));
  // The negative checks are needed too: a query returning tables and views together would pass all
  // the positive ones.
  EXPECT_FALSE(Contains(tables, P + "_V"));
  TStringList views = FDictionary.GetViews(schema);
  EXPECT_TRUE(Contains(views, P + "_V"));
  EXPECT_FALSE(Contains(views, P + "_ORDER"));
}

TEST_F(DictionaryDb, FieldTypesAndNames) {
  QM_REQUIRE_TEST_DB(c);
  Prepare(*c, "DIC2");
  const std::string schema = test::TestDbConfig().Schema;
  // This call gives the bare type name: CODE is VARCHAR2 here, while GetTableInfo gives
  // varchar2(50) for the same column.
  EXPECT_EQ(JoinStrings(FDictionary.GetDBFieldTypes(schema, P + "_ORDER").Text(), ";"),
            "ID=NUMBER;LINE=NUMBER;CODE=VARCHAR2;AMOUNT=NUMBER;PRICE=NUMBER;ORDERED=DATE;NOTE=CLOB");
  // A quoted name is matched without its quotes; no schema means any owner.
  EXPECT_EQ(JoinStrings(FDictionary.GetDBFieldTypes("", "\"" + P + " Mixed\"").Text(), ";"),
            "Key=NUMBER;Name=VARCHAR2");
  EXPECT_EQ(JoinStrings(FDictionary.GetFieldNames(schema, P + " Mixed"), ","), "Key,Name");
  // A table that cannot be read has no field names, and no error escapes.
  EXPECT_TRUE(FDictionary.GetFieldNames(schema, "NO_SUCH_TABLE").empty());
}

TEST_F(DictionaryDb, TableInfo) {
  QM_REQUIRE_TEST_DB(c);
  Prepare(*c, "DIC3");
  const std::string schema = test::TestDbConfig().Schema;
  std::unique_ptr<TTableInfo> info = FDictionary.GetTableInfo(schema, P + "_ORDER");
  EXPECT_EQ(JoinStrings(info->FieldNames, ","), "ID,LINE,CODE,AMOUNT,PRICE,ORDERED,NOTE");
  // The size is part of the text here. PRICE has precision 10 and scale 2 and gives number(10,2),
  // ID has scale 0 and gives number(9), and AMOUNT has neither and stays number.
  EXPECT_EQ(JoinStrings(info->FieldTypes.Text(), ";"),
            "ID=number(9);LINE=number(4);CODE=varchar2(50);AMOUNT=number;PRICE=number(10,2);ORDERED=date;"
            "NOTE=clob");
  // Flags are kept as text, -1 for true and 0 for false. NotNulls has an entry for each column,
  // whereas PrimaryKeys lists only the key columns.
  EXPECT_EQ(JoinStrings(info->NotNulls.Text(), ";"),
            "ID=-1;LINE=-1;CODE=0;AMOUNT=0;PRICE=0;ORDERED=0;NOTE=0");
  EXPECT_EQ(JoinStrings(info->PrimaryKeys.Text(), ";"), "ID=-1;LINE=-1");
  EXPECT_EQ(info->Defaults.Values("PRICE"), "0");
  // Only its presence is checked, because the text of an expression such as sysdate depends on how
  // the server stores it.
  EXPECT_FALSE(info->Defaults.Values("ORDERED").empty());
  EXPECT_EQ(info->Defaults.Values("CODE"), "");
  // The index behind the primary key is listed under the constraint's name, with its columns in
  // key order.
  EXPECT_EQ(info->Indexes.Values(P + "_PK"), "ID,LINE");
  EXPECT_EQ(info->Indexes.Values(P + "_PAIR"), "AMOUNT,PRICE");
  EXPECT_EQ(info->Indexes.Values(P + "_CODE"), "CODE");
  EXPECT_EQ(info->Kinds.Values(P + "_CODE"), "UNIQUE");
  EXPECT_EQ(info->Kinds.Values(P + "_DATE"), "NON_UNIQUE");
  // Kinds answers for column names as well as index names: the column CODE gives No, the index
  // named prefix plus _CODE gives UNIQUE. The prefix keeps the two entries apart.
  EXPECT_EQ(info->Kinds.Values("CODE"), "No");
  EXPECT_EQ(info->AutoIncs.Count(), 0);

  // The generic catalog path (used by other kinds) reads the same table.
  TTableInfo generic;
  generic.Schema = schema;
  generic.TableName = P + "_ORDER";
  // Naming the base class in the call selects its version even where TOracleDBDictionary has its
  // own. The table to read is taken from the Schema and TableName set above, so they must be
  // filled first.
  FDictionary.TUniDBDictionary::LoadColumns(generic);
  FDictionary.TUniDBDictionary::LoadIndexes(generic);
  EXPECT_EQ(JoinStrings(generic.FieldNames, ","), "ID,LINE,CODE,AMOUNT,PRICE,ORDERED,NOTE");
  EXPECT_EQ(generic.NotNulls.Values("LINE"), "-1");
  EXPECT_EQ(generic.Indexes.Values(P + "_PAIR"), "AMOUNT,PRICE");
  EXPECT_EQ(generic.Kinds.Values(P + "_PK"), "UNIQUE");
}

// Without a schema the logged-on user's table is read, never another schema's table of the
// same name (the test server's dbms_pipe schema has a "db_pipes"); RAW keeps its length.
TEST_F(DictionaryDb, TableInfoWithoutSchemaReadsTheUsersOwnTable) {
  QM_REQUIRE_TEST_DB(c);
  FDictionary.SetConnection(c.get());
  test::Exec(*c, "drop table if exists \"db_pipes\"");
  test::Exec(*c, "create table \"db_pipes\" (\"TAG\" raw(16) primary key)");
  std::unique_ptr<TTableInfo> info = FDictionary.GetTableInfo("", "db_pipes");
  EXPECT_EQ(JoinStrings(info->FieldTypes.Text(), ";"), "TAG=raw(16)");
  EXPECT_EQ(JoinStrings(info->PrimaryKeys.Text(), ";"), "TAG=-1");
  test::Exec(*c, "drop table \"db_pipes\"");
}

TEST_F(DictionaryDb, UniqueIndexColumnsHaveOneColumn) {
  QM_REQUIRE_TEST_DB(c);
  Prepare(*c, "DIC4");
  const std::string schema = test::TestDbConfig().Schema;
  // The two-column primary key and unique index are left out; the one-column unique index is in.
  EXPECT_EQ(JoinStrings(FDictionary.GetUniqueIndexColumns(schema, P + "_ORDER"), ","), "CODE");
  // The primary key of this table has one column, so Key is listed although the script creates no
  // separate unique index for it.
  EXPECT_EQ(JoinStrings(FDictionary.GetUniqueIndexColumns(schema, P + " Mixed"), ","), "Key");
}

TEST_F(DictionaryDb, ScriptRunnerRaisesTheFailingStatementsMessage) {
  QM_REQUIRE_TEST_DB(c);
  Prepare(*c, "DIC5");
  TUniSqlExecutor runner(c.get());
  EXPECT_TRUE(runner.Run("insert into \"" + P + " Mixed\" values (1, 'a');\ninsert into \"" + P +
                         " Mixed\" values (2, 'b');"));
  try {
    // The second of the three statements repeats key 1 from the first script, so the failure has a
    // statement on either side of it.
    runner.Run("insert into \"" + P +
               " Mixed\" values (3, 'c');\n"
               "insert into \"" +
               P +
               " Mixed\" values (1, 'again');\n"
               "insert into \"" +
               P + " Mixed\" values (4, 'd');");
    FAIL() << "duplicate key accepted";
  } catch (const Exception& e) {
    // rfind with position 0 can match only at the start, which makes this a starts-with test; the
    // rest of the message is left open.
    EXPECT_EQ(std::string(e.what()).rfind("ORA-00001: ", 0), 0u) << e.what();
  }
  // Rows 1 and 2 come from the first script and row 3 from the second. What ran before the error
  // stays, and nothing runs after it: undoing the whole script would give 2, carrying on would
  // give 4.
  EXPECT_EQ(test::Scalar(*c, "select count(1) from \"" + P + " Mixed\""), "3");
  // The drop text removes the table.
  runner.Run(FDictionary.DropTableText(test::TestDbConfig().Schema, P + " Mixed"));
  EXPECT_FALSE(Contains(FDictionary.GetTables(test::TestDbConfig().Schema), P + " Mixed"));
}

}  // namespace
}  // namespace qm
