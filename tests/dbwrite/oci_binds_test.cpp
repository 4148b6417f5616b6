// How the writers bind on the test double of the Oracle client library, which
// refuses what Oracle refuses: a CHAR key goes as CHAR (compared blank-padded),
// CLOB values go as temporary LOBs placed last (no LONG bind in MERGE or UPDATE,
// no bind after a LONG one), national columns carry their character set form.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

#include "convert/UConvertClasses.h"
#include "db/UDBObjectFactory.h"
#include "db/USqlCreator.h"
#include "db/UTableStruct.h"
#include "db/access/UUniQuery.h"
#include "dbwrite/UOneByOneExecutor.h"

namespace qm {
namespace {

const std::string FakeLibrary = std::string(QUILLMET_BINARY_DIR) + "/fake_oci/libqmfakeclntsh.so";

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class OciBinds : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QUILLMET_OCI_LIBRARY", FakeLibrary.c_str(), 1);
    FLibrary = dlopen(FakeLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(FLibrary, nullptr) << dlerror();
    reinterpret_cast<void (*)()>(dlsym(FLibrary, "fakeoci_reset"))();
    RegisterConvertClasses();
    RegisterDbClasses();
    connection.SetBackendName("Oracle");
    connection.SetServer("ORCL");
    connection.SetUsername("scott");
    connection.SetPassword("tiger");
    connection.Connect();
  }
  void TearDown() override {
    // The statement goes back to the session before the session ends.
    query.Close();
    query.Unprepare();
    connection.Disconnect();
    ::unsetenv("QUILLMET_OCI_LIBRARY");
    if (FLibrary) dlclose(FLibrary);
  }
  std::string Log() { return reinterpret_cast<const char* (*)()>(dlsym(FLibrary, "fakeoci_log"))(); }

  // A table of the given columns (name, field type, Oracle column type) written row by row.
  void Map(const std::string& tableName,
           const std::vector<std::tuple<std::string, TFieldType, std::string>>& columns,
           const std::string& loadType, const std::string& key) {
    table.SetKindName("Oracle");
    table.SetSchema("S");
    table.SetTable(tableName);
    TStringList names;
    for (const auto& [name, type, columnType] : columns) {
      names.push_back(name);
      table.SetFieldType(name, type);
      table.ColumnTypes().SetValue(name, columnType);
    }
    table.SetFieldNames(names);
    table.SetMappedFields(names);
    table.SetLoadType(loadType);
    table.SetUpdateKey(key);
    creator.SetTableStruct(&table);
    executor.SetSqlCreator(&creator);
    executor.SetFieldNames(&table.MappedFields());
    executor.SetQuery(&query);
    executor.Prepare();
  }
  void WriteRow(int row, const TStringList& values) {
    executor.BeginRow();
    for (size_t i = 0; i < values.size(); ++i) executor.SetValue(row, static_cast<int>(i), values[i]);
    executor.Write(row);
  }

  void* FLibrary = nullptr;
  TUniConnection connection;
  TUniQuery query{&connection};
  TTableStruct table;
  TSqlCreator creator;
  TOneByOneExecutor executor;
};

TEST_F(OciBinds, CharKeyIsComparedBlankPadded) {
  // Bound as VARCHAR2, 'A' never equals the CHAR(10) value 'A         ': Update changes nothing.
  TUniQuery plain(&connection);
  plain.SetSQL("update \"S\".\"CHARKEYS\" set \"V\"=:P2 where \"K\"=:P1");
  plain.Params()[0].SetAsString("A");
  plain.Params()[1].SetAsString("x");
  plain.ExecSQL();
  EXPECT_EQ(plain.RowsAffected(), 0);

  // The writer binds a CHAR key as CHAR: Update finds the row, Upsert updates instead of inserting.
  for (const char* loadType : {"Update", "Upsert"}) {
    SCOPED_TRACE(loadType);
    Map("CHARKEYS", {{"K", TFieldType::ftString, "CHAR"}, {"V", TFieldType::ftString, "VARCHAR2"}}, loadType,
        "K");
    WriteRow(0, {"A", "new"});
    executor.Finish();
    const std::string log = Log();
    EXPECT_TRUE(Has(log, "OCIBindByName2 :P1 dty=96")) << log;
    EXPECT_TRUE(Has(log, "OCIBindByName2 :P2 dty=1 ")) << log;
    if (std::string(loadType) == "Update") {
      EXPECT_EQ(query.RowsAffected(), 1);
    } else {
      EXPECT_TRUE(Has(log, "MERGE updated")) << log;
    }
  }
}

TEST_F(OciBinds, LongClobGoesAsATemporaryLobBoundLast) {
  const std::string note(5000, 'n');
  // The LONG bind Oracle refuses in MERGE above 4000 bytes, as the double refuses it too.
  TUniQuery longBind(&connection);
  longBind.SetSQL(
      "MERGE INTO \"S\".\"T\" USING dual ON (\"ID\"=:P1) WHEN NOT MATCHED THEN INSERT (\"ID\",\"NOTE\") "
      "VALUES (:P1,:P2)");
  longBind.Params()[0].SetAsInteger(1);
  longBind.Params()[1].SetBlobData(note, TFieldType::ftOraClob);
  try {
    longBind.ExecSQL();
    FAIL() << "a LONG bind reached MERGE";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "ORA-01461: can bind a LONG value only for insert into a LONG column");
  }
  // A text bind after a LONG one.
  TUniQuery order(&connection);
  order.SetSQL("insert into \"S\".\"T\" (\"NOTE\",\"NAME\") values (:P1,:P2)");
  order.Params()[0].SetBlobData(note, TFieldType::ftOraClob);
  order.Params()[1].SetAsString("x");
  try {
    order.ExecSQL();
    FAIL() << "a bind followed a LONG one";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "ORA-24816: Expanded non LONG bind data supplied after actual LONG or LOB column");
  }

  // Upsert of a 5,000-character CLOB through the writer: the CLOB column is the last bind
  // of every list and goes as a temporary LOB.
  Map("T",
      {{"ID", TFieldType::ftInteger, "NUMBER"},
       {"NOTE", TFieldType::ftOraClob, "CLOB"},
       {"NAME", TFieldType::ftString, "VARCHAR2"}},
      "Upsert", "ID");
  EXPECT_EQ(query.SQL(),
            "MERGE INTO \"S\".\"T\" USING dual ON (\"ID\"=:P1)\r\n"
            "WHEN MATCHED THEN UPDATE SET \"NAME\"=:P3,\"NOTE\"=:P2\r\n"
            "WHEN NOT MATCHED THEN INSERT (\"ID\",\"NAME\",\"NOTE\")\r\n"
            "VALUES (:P1,:P3,:P2)");
  WriteRow(0, {"1", note, "one"});
  executor.Finish();
  const std::string log = Log();
  EXPECT_TRUE(Has(log, "OCILobCreateTemporary type=2 form=1")) << log;
  EXPECT_TRUE(Has(log, "OCIBindByName2 :P2 dty=112")) << log;
  EXPECT_FALSE(Has(log, "temporary LOB not freed")) << log;
}

TEST_F(OciBinds, NationalColumnsCarryTheirCharacterSetForm) {
  Map("T",
      {{"ID", TFieldType::ftInteger, "NUMBER"},
       {"N", TFieldType::ftWideString, "NVARCHAR2"},
       {"NC", TFieldType::ftOraClob, "NCLOB"}},
      "Append", "");
  WriteRow(0, {"1", "\xc3\xbc", "long \xc3\xbc"});
  executor.Finish();
  std::string log = Log();
  EXPECT_TRUE(Has(log, "bind :P2 form=2")) << log;
  EXPECT_TRUE(Has(log, "bind :P3 form=2")) << log;
  EXPECT_TRUE(Has(log, "OCILobCreateTemporary type=2 form=2")) << log;

  // An NCLOB is defined and read in the national form (the implicit form fails with ORA-24806).
  TUniQuery q(&connection);
  q.SetSQL("select ID, NAME, WHEN_, NOTE, AMOUNT from T_NCLOB");
  q.Open();
  EXPECT_EQ(q.FieldDefs()[3].DbTypeName, "NCLOB");
  EXPECT_EQ(q.Fields(3).RawText(), "first note");
  EXPECT_TRUE(Has(Log(), "define form=2")) << Log();
}

}  // namespace
}  // namespace qm
