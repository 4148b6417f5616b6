// The catalog statements of the Oracle dictionary, the rules that name a
// database kind's classes, and their creation by name.
#include <gtest/gtest.h>

#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UOracleDBDictionary.h"
#include "db/UOracleDBHelper.h"
#include "db/UUniSqlExecutor.h"
#include "db/access/UUniConnection.h"

namespace qm {
namespace {

TEST(OracleDBDictionary, CatalogStatements) {
  EXPECT_EQ(
      TOracleDBDictionary::FieldTypesSql("SCOTT", "EMP"),
      "SELECT COLUMN_NAME,DATA_TYPE FROM ALL_TAB_COLUMNS WHERE TABLE_NAME='EMP'  and OWNER='SCOTT'  order by "
      "COLUMN_ID");
  // Without a schema, the session's own: never another schema's table of the same name.
  EXPECT_EQ(TOracleDBDictionary::FieldTypesSql("", "EMP"),
            "SELECT COLUMN_NAME,DATA_TYPE FROM ALL_TAB_COLUMNS WHERE TABLE_NAME='EMP'  and "
            "OWNER=SYS_CONTEXT('USERENV','CURRENT_SCHEMA')  order by COLUMN_ID");
  EXPECT_EQ(
      TOracleDBDictionary::ColumnsSql(" SCOTT ", "\"Emp\"\"s\""),
      "SELECT COLUMN_NAME,DATA_TYPE,CHAR_LENGTH,DATA_LENGTH,DATA_PRECISION,DATA_SCALE, NULLABLE, "
      "DATA_DEFAULT FROM ALL_TAB_COLUMNS WHERE TABLE_NAME='Emp\"s'  and OWNER='SCOTT'  order by COLUMN_ID");
  EXPECT_EQ(
      TOracleDBDictionary::IndexesSql("SCOTT", "EMP"),
      "SELECT c.column_name, i.index_name, i.uniqueness FROM all_ind_columns c, all_indexes i where "
      "c.index_owner=i.owner and c.index_name=i.index_name and c.table_owner=i.table_owner and "
      "c.table_name=i.table_name and i.TABLE_NAME='EMP'  and i.TABLE_OWNER='SCOTT' order by i.index_name, "
      "c.column_position");
  EXPECT_EQ(
      TOracleDBDictionary::PrimaryKeySql("SCOTT", "EMP"),
      "SELECT cols.column_name FROM all_constraints cons, all_cons_columns cols WHERE cons.constraint_type = "
      "'P' AND cons.constraint_name = cols.constraint_name AND cons.table_name = cols.table_name AND "
      "cons.owner = cols.owner AND cons.table_name='EMP' AND cons.owner='SCOTT' ");
  // A name holding a single quote cannot end the literal early.
  EXPECT_EQ(TOracleDBDictionary::FieldTypesSql("", "X' or '1'='1"),
            "SELECT COLUMN_NAME,DATA_TYPE FROM ALL_TAB_COLUMNS WHERE TABLE_NAME='X'' or ''1''=''1'  and "
            "OWNER=SYS_CONTEXT('USERENV','CURRENT_SCHEMA')  order by COLUMN_ID");
}

// A NUMBER column's type text as the create-table dialog gets it: never "number(,)" or
// "number(p,)", which no server accepts.
TEST(OracleDBDictionary, NumberTypeTextFromPrecisionAndScale) {
  struct Case {
    const char* precision;
    const char* scale;
    const char* type;
  };
  // Precision and scale are texts so that a missing one can be empty; blanks count as empty. A
  // scale of 0 is dropped after a precision, so 10 and 0 give number(10), but kept without one:
  // plain number would also accept fractions, so the result is number(*,0).
  for (const Case& c :
       {Case{"", "", "number"}, Case{"10", "", "number(10)"}, Case{"10", "0", "number(10)"},
        Case{"10", "2", "number(10,2)"}, Case{"5", "-2", "number(5,-2)"}, Case{"", "0", "number(*,0)"},
        Case{"", "3", "number(*,3)"}, Case{" 9 ", " ", "number(9)"}}) {
    EXPECT_EQ(TOracleDBDictionary::NumberTypeText(c.precision, c.scale), c.type)
        << "precision '" << c.precision << "', scale '" << c.scale << "'";
  }
}

TEST(DBObjectFactory, KindAndClassNames) {
  struct Case {
    const char* provider;
    const char* kind;
    const char* providerOfKind;
    const char* providerClass;
  };
  const Case cases[] = {
      {"Oracle", "Oracle", "Oracle", "OracleUniProvider.TOracleUniProvider"},
      {"PostgreSQL", "Postgres", "PostgreSQL", "PostgreSQLUniProvider.TPostgreSQLUniProvider"},
      {"SQL Server", "MsSql", "SQL Server", "SQLServerUniProvider.TSQLServerUniProvider"},
      {"MySQL", "Mysql", "MySQL", "MySQLUniProvider.TMySQLUniProvider"},
      {"SQLite", "Sqlite", "SQLite", "SQLiteUniProvider.TSQLiteUniProvider"},
      {"DBF", "DBF", "DBF", "DBFUniProvider.TDBFUniProvider"},
  };
  // The kind must lead back to the provider it came from. The provider's class name is built from
  // the provider name without its blank, not from the kind: MsSql gives SQLServerUniProvider.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.provider);
    EXPECT_EQ(DBKindName(c.provider), c.kind);
    EXPECT_EQ(DBProviderName(c.kind), c.providerOfKind);
    EXPECT_EQ(DBProviderClassName(c.kind), c.providerClass);
  }
  // Role classes, by contrast, are named after the kind: U, kind and role for the unit, then a dot
  // and T, kind and role for the class.
  EXPECT_EQ(DBRoleClassName("Oracle", "DBDictionary"), "UOracleDBDictionary.TOracleDBDictionary");
  EXPECT_EQ(DBRoleClassName("Oracle", "DateFormatParser"), "UOracleDateFormatParser.TOracleDateFormatParser");
}

TEST(DBObjectFactory, CreationByName) {
  // Has to come first, since the lookups below find only registered names. No MsSql dictionary is
  // among them, and the error shows the full name that was looked up.
  RegisterDbClasses();
  EXPECT_EQ(CreateDBDictionary("Oracle")->ClassName(), "TOracleDBDictionary");
  EXPECT_EQ(CreateDBHelper("Oracle")->ClassName(), "TOracleDBHelper");
  EXPECT_TRUE(TClassRegistry::IsRegistered("OracleUniProvider.TOracleUniProvider"));
  EXPECT_TRUE(TClassRegistry::IsRegistered("UUniSqlExecutor.TUniSqlExecutor"));
  try {
    CreateDBDictionary("MsSql");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Can not find class type: UMsSqlDBDictionary.TMsSqlDBDictionary");
  }
  try {
    // This name is registered, so the lookup succeeds and it is the type check that fails; the
    // message gives the real class of the created object.
    TClassRegistry::CreateAs<TDBDictionary>("UOracleDBHelper.TOracleDBHelper");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Cast Error: TObject to TDBDictionary, Real type: TOracleDBHelper");
  }

  TDBObjectFactory factory("Oracle");
  EXPECT_EQ(factory.KindName(), "Oracle");
  EXPECT_EQ(factory.Dictionary().ClassName(), "TOracleDBDictionary");
  // Compared by address: a copy of the connection would not see a user or server set on the logon
  // later.
  EXPECT_EQ(factory.Dictionary().Connection(), &factory.Logon().Connection());
  EXPECT_EQ(factory.ScriptRunner().ClassName(), "TUniSqlExecutor");
  EXPECT_EQ(factory.Dictionary().Helper().ClassName(), "TOracleDBHelper");
  EXPECT_TRUE(factory.Dictionary().IsServerDatabase());
  EXPECT_EQ(factory.Dictionary().DropTableText("S", "T"), "drop table \"S\".\"T\"");
  // The empty schema also drops its quotes and the dot. The table name is trimmed before quoting,
  // as a blank inside the quotes would become part of the name.
  EXPECT_EQ(factory.Dictionary().SelectAllText("", " T "), "select * from \"T\"");
  EXPECT_EQ(factory.Dictionary().RowCountText("S", "T"), "select count(1) from \"S\".\"T\"");
  EXPECT_TRUE(factory.Dictionary().CurrentSchema.empty());
  // Set when the dictionary has already been used, yet they show up in ConnectionName, because it
  // reads the shared connection.
  factory.Logon().Connection().SetUsername("scott");
  factory.Logon().Connection().SetServer("db1:1521:ORCL");
  EXPECT_EQ(factory.Dictionary().ConnectionName(), "scott@db1:1521:ORCL");
}

}  // namespace
}  // namespace qm
