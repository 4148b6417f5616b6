// Table destination options on the test server: the structure read from the
// table with the session's mapping laid over it, all fields, descriptions.
#include <gtest/gtest.h>

#include "common/UException.h"
#include "convert/UConvertClasses.h"
#include "db/UDBDictionary.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/access/TestDatabase.h"
#include "session/UTableDestOptions.h"

namespace qm {
namespace {

TEST(TableDestDb, StructureFromTheTableWithTheMappingOverIt) {
  // Without a server the test is skipped on a developer's machine but fails in CI, where a skipped
  // test could go unnoticed.
  if (test::TestDbConfig().Server.empty()) {
    if (test::RunningInCI()) FAIL() << "QUILLMET_TEST_DB is not set: start scripts/testdb.sh";
    GTEST_SKIP() << "QUILLMET_TEST_DB is not set";
  }
  RegisterConvertClasses();
  RegisterDbClasses();
  TDBObjectFactory factory("Oracle");
  TUniConnection& c = factory.Logon().Connection();
  // The settings have to be on the connection before it is opened.
  test::ConfigureTestConnection(c, test::TestDbConfig());
  c.Connect();
  const std::string schema = test::TestDbConfig().Schema;
  // Removes a table left behind by a run that stopped before the drop at the end.
  test::Exec(c, "drop table if exists \"" + schema + "\".\"TABLEDEST_T\"");
  test::Exec(c, "create table \"" + schema +
                    "\".\"TABLEDEST_T\" (\"ID\" number(9), \"NAME\" varchar2(20), \"D\" date)");

  TTableDestOptions options(&factory);
  EXPECT_EQ(options.SchemaOptions.DestSchema, schema);  // the connection's current schema
  options.TableOptions.DestTable = "TABLEDEST_T";
  // Takes the fields in table order and marks the date column for detection; D has no mask of its
  // own yet.
  options.AddAllFields();
  EXPECT_EQ(options.DestFieldNames, (TStringList{"ID", "NAME", "D"}));
  EXPECT_EQ(options.Formats.Value("D"), "auto detect");
  EXPECT_TRUE(options.IsDateField("D"));
  EXPECT_FALSE(options.IsDateField("NAME"));

  options.ClearFields();
  // Added in a different order from the table's on purpose: the mapping has to follow the items, D
  // before ID, while the field names keep the table's order.
  options.AddItemFromFile({"D", "dd/mm/yyyy", "", false});
  options.AddItemFromFile({"ID", "", "-", false});
  // Reads the structure from the server and lays the items over it, so the checks on the structure
  // have to come after this call.
  options.AfterLoad();
  TDBTableStruct& s = options.TableStruct();
  EXPECT_EQ(s.FieldNames(), (TStringList{"ID", "NAME", "D"}));
  EXPECT_EQ(s.MappedFields(), (TStringList{"D", "ID"}));
  EXPECT_EQ(s.DateFormats().Value("D"), "dd/mm/yyyy");
  EXPECT_EQ(s.NullIfs().Value("ID"), "-");
  EXPECT_EQ(s.LoadType(), "Append");
  EXPECT_EQ(options.DestDescription(),
            "DB: " + factory.Dictionary().ConnectionName() + ", Table: " + schema + ".TABLEDEST_T");
  const std::string description = options.Description();
  EXPECT_NE(description.find("D=ftDateTime"), std::string::npos) << description;
  // The database types are listed for the whole table, including NAME, which is not mapped.
  EXPECT_NE(description.find("Dest All Field DB Type:\r\nID=NUMBER\r\nNAME=VARCHAR2\r\nD=DATE"),
            std::string::npos)
      << description;

  // A table that is not there: the server's message.
  options.TableOptions.DestTable = "TABLEDEST_MISSING";
  // Changing the name does not fail by itself; the missing table is noticed when the structure is
  // read again.
  EXPECT_THROW(options.PrepareConvert(), Exception);
  test::Exec(c, "drop table \"" + schema + "\".\"TABLEDEST_T\"");
}

}  // namespace
}  // namespace qm
