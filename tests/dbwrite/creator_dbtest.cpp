// A table proposed from sampled source columns and created on the test server,
// then read back through the dictionary and loaded with one row.
#include <gtest/gtest.h>

#include "common/USettings.h"
#include "convert/UConvertClasses.h"
#include "db/UDBObjectFactory.h"
#include "db/UOracleDBDictionary.h"
#include "db/UTableStruct.h"
#include "db/UUniSqlExecutor.h"
#include "db/access/TestDatabase.h"
#include "dbwrite/UCreateTableCommand.h"
#include "dbwrite/UOracleTableCreator.h"
#include "dbwrite/UTableCreateHelper.h"

namespace qm {
namespace {

TEST(CreatorDb, TableFromSampledColumns) {
  QM_REQUIRE_TEST_DB(c);
  RegisterConvertClasses();
  RegisterDbClasses();
  ResetSettings();
  const std::string schema = test::TestDbConfig().Schema;
  test::Exec(*c, "drop table if exists \"" + schema + "\".\"CREATOR_SAMPLED\"");

  // The source: its columns, typed from the sample rows.
  TTableStruct source;
  source.SetMappedFields({"Order.Id", "Customer Name", "Hired", "Amount"});
  source.ReadSourceSampleForFieldTypes({{"1", "Ann", "2020-01-31", "1.5"}, {"2", "Bob", "2020-02-01", "2"}});
  TOracleTableCreator creator;
  TTableCreateHelper helper;
  helper.SetSourceFieldTypes(source.FieldTypeNames(), "Oracle");
  const TStringList fields = TCreateTableCommand::FieldList(helper, creator);
  ASSERT_EQ(fields,
            (TStringList{"ORDER_ID=number", "CUSTOMER_NAME=varchar2(255)", "HIRED=date", "AMOUNT=number"}));

  // What the dialog fills from that list: cleaned names, a key and a default holding a quote.
  TTableInfo info;
  info.Schema = schema;
  info.TableName = creator.CleanTableName("creator sampled");
  for (const auto& line : fields) {
    const std::string name = creator.CleanFieldName(line.substr(0, line.find('=')));
    info.FieldNames.push_back(name);
    info.FieldTypes.SetValues(name, line.substr(line.find('=') + 1));
  }
  info.PrimaryKeys.SetValues("ORDER_ID", "-1");
  info.Defaults.SetValues("CUSTOMER_NAME", "O'Brien & &x; --");
  info.Indexes.SetValues("IX_NAME", "CUSTOMER_NAME");
  info.Kinds.SetValues("IX_NAME", "NON_UNIQUE");
  TUniSqlExecutor runner(c.get());
  creator.SetScriptRunner(&runner);
  ASSERT_TRUE(creator.Create(info)) << creator.CreateText();

  TOracleDBDictionary dictionary;
  dictionary.SetConnection(c.get());
  TNameValueStrings types = dictionary.GetDBFieldTypes(schema, "CREATOR_SAMPLED");
  EXPECT_EQ(types.Text(),
            (TStringList{"ORDER_ID=NUMBER", "CUSTOMER_NAME=VARCHAR2", "HIRED=DATE", "AMOUNT=NUMBER"}));
  std::unique_ptr<TTableInfo> read = dictionary.GetTableInfo(schema, "CREATOR_SAMPLED");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->PrimaryKeys.Values("ORDER_ID"), "-1");
  EXPECT_EQ(read->NotNulls.Values("ORDER_ID"), "-1");
  // Unquoted index names fold to lower case on the test server, to upper case on Oracle.
  EXPECT_EQ(test::Scalar(
                *c, "select count(*) from user_indexes where upper(index_name) = 'IX_NAME_CREATOR_SAMPLED'"),
            "1");

  // The default arrives as written.
  test::Exec(
      *c, "insert into \"" + schema + "\".\"CREATOR_SAMPLED\" (\"ORDER_ID\", \"AMOUNT\") values (7, 1.25)");
  EXPECT_EQ(test::Scalar(*c, "select \"CUSTOMER_NAME\" from \"" + schema + "\".\"CREATOR_SAMPLED\""),
            "O'Brien & &x; --");
  test::Exec(*c, "drop table \"" + schema + "\".\"CREATOR_SAMPLED\"");
}

}  // namespace
}  // namespace qm
