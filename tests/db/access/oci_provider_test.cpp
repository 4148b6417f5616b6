// The Oracle back end's calling sequence, run against the test double of the
// client library (fake_oci/fake_clntsh.c, built as libqmfakeclntsh.so):
// environment and logon, connect descriptors, binds, array execution and its
// all-or-none undo, fetch of each column kind, and errors. Also the message
// when no client library can be loaded.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "db/access/UUniQuery.h"
#include "db/access/UUniScript.h"

namespace qm {
namespace {

const std::string FakeLibrary = std::string(QUILLMET_BINARY_DIR) + "/fake_oci/libqmfakeclntsh.so";

// Points the back end at the test double and gives access to what it recorded.
class OciProvider : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QUILLMET_OCI_LIBRARY", FakeLibrary.c_str(), 1);
    FLibrary = dlopen(FakeLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(FLibrary, nullptr) << dlerror();
    reinterpret_cast<void (*)()>(dlsym(FLibrary, "fakeoci_reset"))();
  }
  void TearDown() override {
    ::unsetenv("QUILLMET_OCI_LIBRARY");
    if (FLibrary) dlclose(FLibrary);
  }
  std::string Log() { return reinterpret_cast<const char* (*)()>(dlsym(FLibrary, "fakeoci_log"))(); }
  std::string Values() { return reinterpret_cast<const char* (*)()>(dlsym(FLibrary, "fakeoci_values"))(); }
  int Committed() { return reinterpret_cast<int (*)()>(dlsym(FLibrary, "fakeoci_committed"))(); }
  int Pending() { return reinterpret_cast<int (*)()>(dlsym(FLibrary, "fakeoci_pending"))(); }

  static void Configure(TUniConnection& c, const std::string& server, const std::string& password = "tiger") {
    c.SetBackendName("Oracle");
    c.SetServer(server);
    c.SetUsername("scott");
    c.SetPassword(password);
  }

  void* FLibrary = nullptr;
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(OciClientLibrary, MissingLibrarySaysWhatToInstall) {
  if (void* real = dlopen("libclntsh.so", RTLD_LAZY)) {
    dlclose(real);
    GTEST_SKIP() << "an Oracle client library is installed on this machine";
  }
  ::setenv("QUILLMET_OCI_LIBRARY", "/nonexistent/libclntsh.so", 1);
  ::unsetenv("ORACLE_HOME");
  TUniConnection c;
  c.SetBackendName("Oracle");
  c.SetServer("dbhost:1521:ORCL");
  try {
    c.Connect();
    FAIL() << "connected without a client library";
  } catch (const Exception& e) {
    std::string m = e.what();
    EXPECT_TRUE(Has(m, "Can not load the Oracle client library (libclntsh.so)")) << m;
    EXPECT_TRUE(Has(m, "Oracle Instant Client")) << m;
    EXPECT_TRUE(Has(m, "LD_LIBRARY_PATH")) << m;
    EXPECT_TRUE(Has(m, "ORACLE_HOME")) << m;
  }
  ::unsetenv("QUILLMET_OCI_LIBRARY");
}

TEST_F(OciProvider, ConnectModesAndDescriptor) {
  struct Case {
    const char* name;
    const char* server;
    const char* mode;
    const char* attach;
    const char* begin;
  };
  const Case cases[] = {
      {"direct, normal", "dbhost:1522:ORCL", "cmNormal",
       "OCIServerAttach (DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=dbhost)(PORT=1522))(CONNECT_DATA=(SID=ORCL)))",
       "OCISessionBegin user=scott cred=1 mode=0"},
      {"client, SYSDBA", "SALES.EAST", "cmSysDBA", "OCIServerAttach SALES.EAST",
       "OCISessionBegin user=scott cred=1 mode=2"},
      {"client, SYSOPER", "ORCL", "cmSysOper", "OCIServerAttach ORCL", "OCISessionBegin user=scott cred=1 mode=4"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TUniConnection c;
    Configure(c, k.server);
    c.SpecificOptions().SetValues("ConnectMode", k.mode);
    c.Connect();
    EXPECT_TRUE(c.Connected());
    std::string log = Log();
    EXPECT_TRUE(Has(log, "OCIEnvNlsCreate mode=1 charset=873 ncharset=873")) << log;
    EXPECT_TRUE(Has(log, k.attach)) << log;
    EXPECT_TRUE(Has(log, k.begin)) << log;
    EXPECT_TRUE(Has(log, "ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '.,'")) << log;
    EXPECT_TRUE(Has(c.ServerVersion(), "Oracle Database 19c")) << c.ServerVersion();
    c.Disconnect();
    EXPECT_TRUE(Has(Log(), "OCISessionEnd\nOCIServerDetach")) << Log();
  }
}

TEST_F(OciProvider, LogonErrorsCarryTheServerText) {
  struct Case {
    const char* name;
    const char* server;
    const char* password;
    const char* message;
  };
  const Case cases[] = {
      {"wrong password", "ORCL", "wrong", "ORA-01017: invalid username/password; logon denied"},
      {"unknown service name", "NOHOST", "tiger", "ORA-12154: TNS:could not resolve the connect identifier specified"},
      {"descriptor characters in the SID", "dbhost:1521:ORCL)(SERVER=DEDICATED", "tiger",
       "Invalid SID for a direct connection: \"ORCL)(SERVER=DEDICATED\""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TUniConnection c;
    Configure(c, k.server, k.password);
    try {
      c.Connect();
      FAIL() << "connected";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), k.message);
    }
    EXPECT_FALSE(c.Connected());
  }
}

TEST_F(OciProvider, ArrayBindsAndAllOrNone) {
  TUniConnection c;
  Configure(c, "ORCL");
  c.Connect();
  TUniQuery ins(&c);
  ins.SetSQL("insert into T (ID, NAME, AMOUNT, NOTE) values (:id, :name, :amount, :note)");
  ins.Params().SetValueCount(3);
  const char* names[] = {"a", nullptr, ""};
  for (int i = 0; i < 3; ++i) {
    ins.Params()[0].Values(i).SetAsInteger(i + 1);
    if (names[i]) ins.Params()[1].Values(i).SetAsString(names[i]);
    ins.Params()[2].Values(i).SetAsFloat(i == 1 ? 0.5 : -2);
  }
  ins.Params()[3].SetDataType(TFieldType::ftWideMemo);
  ins.Params()[3].Values(0).SetAsBytes(Utf8ToUtf16LE("\xc3\xbc"));
  ins.Execute(3);
  EXPECT_EQ(ins.RowsAffected(), 3);
  std::string log = Log();
  // One bind per name holding all rows: integers and floats as 8-byte values, texts at the widest value.
  EXPECT_TRUE(Has(log, "OCIBindByName2 :id dty=3 width=8")) << log;
  EXPECT_TRUE(Has(log, "OCIBindByName2 :name dty=1 width=1")) << log;
  EXPECT_TRUE(Has(log, "OCIBindByName2 :amount dty=22 width=8")) << log;
  EXPECT_TRUE(Has(log, "OCIBindByName2 :note dty=8 width=2")) << log;
  EXPECT_TRUE(Has(log, "OCIStmtExecute iters=3 rowoff=0 mode=32")) << log;
  // An empty text is NULL, as Oracle stores it; a UTF-16 memo arrives as UTF-8.
  EXPECT_EQ(Values(), "1|a|-2|\xc3\xbc;2|NULL|0.5|NULL;3|NULL|-2|NULL;");
  EXPECT_EQ(Committed(), 3);

  // Outside a transaction a batch failing at its second row leaves nothing behind.
  ins.Params()[1].Values(1).SetAsString("FAIL");
  try {
    ins.Execute(3);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("ORA-12899: value too large", 0), 0u) << e.what();
  }
  EXPECT_TRUE(Has(Log(), "OCITransRollback")) << Log();
  EXPECT_EQ(Committed(), 3);
  EXPECT_EQ(Pending(), 0);

  // Inside a transaction the batch is undone back to a savepoint; the transaction's earlier row stays.
  c.StartTransaction();
  ins.Execute(1, 0);
  EXPECT_EQ(Pending(), 1);
  EXPECT_THROW(ins.Execute(3), Exception);
  EXPECT_TRUE(Has(Log(), "SAVEPOINT qm_array")) << Log();
  EXPECT_TRUE(Has(Log(), "ROLLBACK TO SAVEPOINT qm_array")) << Log();
  EXPECT_EQ(Pending(), 1);
  EXPECT_TRUE(c.InTransaction());
  c.Commit();
  EXPECT_EQ(Committed(), 4);
  EXPECT_FALSE(c.InTransaction());
}

TEST_F(OciProvider, FetchColumnsInBlocks) {
  TUniConnection c;
  Configure(c, "ORCL");
  c.Connect();
  TUniQuery q(&c);
  q.SetSQL("select ID, NAME, WHEN_, NOTE, AMOUNT from T where ID > :low");
  q.ParamByName("low").SetAsInteger(0);
  q.SetFetchRows(2);
  q.Open();
  ASSERT_EQ(q.FieldCount(), 5);
  const TFieldType types[] = {TFieldType::ftInteger, TFieldType::ftString, TFieldType::ftDateTime,
                              TFieldType::ftOraClob, TFieldType::ftFloat};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(FieldTypeName(q.Fields(i).DataType()), FieldTypeName(types[i])) << i;
  std::string rows;
  for (; !q.Eof(); q.Next()) {
    for (int i = 0; i < 5; ++i) rows += (i ? "|" : "") + (q.Fields(i).IsNull() ? "NULL" : q.Fields(i).RawText());
    rows += ";";
  }
  EXPECT_EQ(rows,
            "1|one|2024-02-29 13:14:15|first note|12.5;2|NULL|NULL|NULL|NULL;"
            "3|drei \xc3\xbc|1999-12-31 23:59:59|third|-0.25;");
  EXPECT_EQ(q.RecordCount(), 3);
  std::string log = Log();
  EXPECT_TRUE(Has(log, "OCIStmtExecute iters=0 rowoff=0 mode=0")) << log;
  EXPECT_TRUE(Has(log, "prefetch=2")) << log;
  EXPECT_TRUE(Has(log, "OCIDefineByPos2 3 dty=12 width=7")) << log;
  EXPECT_TRUE(Has(log, "OCIDefineByPos2 4 dty=112")) << log;
  EXPECT_TRUE(Has(log, "OCIStmtFetch2 nrows=2\nOCIStmtFetch2 nrows=2")) << log;
}

TEST_F(OciProvider, ScriptStatementsRunWithoutBinds) {
  TUniConnection c;
  Configure(c, "ORCL");
  c.Connect();
  TUniScript s(&c);
  s.SetSQL("begin\n  :new_value := 1;\nend;\n/\nselect 1 from dual;\n");
  s.Execute();
  EXPECT_EQ(s.ExecutedCount(), 2);
  std::string log = Log();
  EXPECT_FALSE(Has(log, "OCIBindByName2")) << log;
  EXPECT_TRUE(Has(log, "OCIStmtPrepare2 begin\n  :new_value := 1;\nend;")) << log;
}

}  // namespace
}  // namespace qm
