// The destination structure read from the catalog of the test server.
#include <gtest/gtest.h>

#include "common/UException.h"
#include "convert/UConvertClasses.h"
#include "convert/UOracleDateFormatParser.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/access/TestDatabase.h"
#include "dbwrite/UDBTableStruct.h"

namespace qm {
namespace {

// Two connections are at work: one creates the table, and the factory's own reads the catalog. The
// factory must be connected before FillStruct, which gets its data through it.
TEST(DBTableStruct, FillStructReadsColumnsInOrderWithTypes) {
  QM_REQUIRE_TEST_DB(check);
  RegisterConvertClasses();
  RegisterDbClasses();
  const test::TTestDbConfig config = test::TestDbConfig();
  const std::string q = "\"" + config.Schema + "\".\"TS_ORDERS\"";
  // Dropping first lets the test run again after an earlier run left the table behind.
  test::Exec(*check, "drop table if exists " + q);
  test::Exec(*check,
             "create table " + q + " (\"ID\" number(9), \"NAME\" varchar2(50), \"D\" date, \"C\" clob)");

  TDBObjectFactory factory("Oracle");
  test::ConfigureTestConnection(factory.Logon().Connection(), config);
  factory.Logon().Connection().Connect();
  TDBTableStruct s;
  s.SetFactory(&factory);
  EXPECT_EQ(s.KindName(), "Oracle");
  EXPECT_NE(dynamic_cast<TOracleDateFormatParser*>(s.DateParser()), nullptr);
  s.SetSchema(config.Schema);
  // The name is accepted plain or already quoted. Reusing one structure also shows that FillStruct
  // replaces the previous columns: appending would give eight names on the second pass.
  for (const char* table : {"TS_ORDERS", "\"TS_ORDERS\""}) {
    SCOPED_TRACE(table);
    s.SetTable(table);
    s.FillStruct();
    EXPECT_EQ(s.FieldNames(), (TStringList{"ID", "NAME", "D", "C"}));
    EXPECT_EQ(s.MappedFields(), s.FieldNames());
    EXPECT_EQ(s.ColumnTypes().Value("ID"), "NUMBER");
    EXPECT_EQ(s.ColumnTypes().Value("NAME"), "VARCHAR2");
    EXPECT_EQ(s.ColumnTypes().Value("D"), "DATE");
    // The catalog reports NUMBER, but number(9) without decimals maps to an integer field.
    EXPECT_EQ(s.FieldType("ID"), TFieldType::ftInteger);
    EXPECT_EQ(s.FieldType("NAME"), TFieldType::ftString);
    EXPECT_EQ(s.FieldType("D"), TFieldType::ftDateTime);
    EXPECT_EQ(s.FieldType("C"), TFieldType::ftOraClob);
  }
  // A missing table must raise an error and not pass as a table without columns.
  s.SetTable("TS_MISSING");
  EXPECT_THROW(s.FillStruct(), Exception);
}

}  // namespace
}  // namespace qm
