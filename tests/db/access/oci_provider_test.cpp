// The Oracle back end's calling sequence, run against the test double of the
// client library (fake_oci/fake_clntsh.c, built as libqmfakeclntsh.so):
// environment and logon, connect descriptors, binds, array execution and its
// all-or-none undo, fetch of each column kind, and errors. Also the message
// when no client library can be loaded.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "common/UException.h"
#include "db/access/UDbSession.h"
#include "db/access/UUniQuery.h"
#include "db/access/UUniScript.h"

namespace qm {
namespace {

// The fixture opens this path itself and also hands it to the back end through
// QUILLMET_OCI_LIBRARY. Because both name the same file, the dynamic loader gives them one shared
// copy, which is how a test can read what the back end's calls left in the double.
const std::string FakeLibrary = std::string(QUILLMET_BINARY_DIR) + "/fake_oci/libqmfakeclntsh.so";

// Points the back end at the test double and gives access to what it recorded.
class OciProvider : public ::testing::Test {
 protected:
  // The variable is set before a test makes its first connection. The reset then gives every test
  // a fresh start: tests that expect absolute totals, such as Committed() being 3, depend on it.
  void SetUp() override {
    ::setenv("QUILLMET_OCI_LIBRARY", FakeLibrary.c_str(), 1);
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test; RTLD_LOCAL
    // keeps the double's OCI names from satisfying lookups by other libraries.
    FLibrary = dlopen(FakeLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    // On failure this returns from SetUp before dlsym is used with a null handle, and the test
    // body is skipped.
    ASSERT_NE(FLibrary, nullptr) << dlerror();
    reinterpret_cast<void (*)()>(dlsym(FLibrary, "fakeoci_reset"))();
  }
  // Runs even when SetUp failed, hence the null check. dlclose gives up only the fixture's own
  // reference to the library.
  void TearDown() override {
    ::unsetenv("QUILLMET_OCI_LIBRARY");
    if (FLibrary) dlclose(FLibrary);
  }
  // dlsym yields an untyped pointer, so nothing checks this cast: the signature here must match
  // the function in the double. The text is copied into a string, so a log taken earlier does not
  // change with later calls.
  std::string Log() { return reinterpret_cast<const char* (*)()>(dlsym(FLibrary, "fakeoci_log"))(); }
  // The stored rows as text: columns joined by "|", each row ended by ";", and NULL spelled out,
  // as in "2|NULL|0.5|NULL;".
  std::string Values() { return reinterpret_cast<const char* (*)()>(dlsym(FLibrary, "fakeoci_values"))(); }
  // A running total for the whole test, so tests with several batches compare it with a reading
  // taken before the batch.
  int Committed() { return reinterpret_cast<int (*)()>(dlsym(FLibrary, "fakeoci_committed"))(); }
  // Rows inserted but not yet committed; zero after a batch means that it left no open work
  // behind.
  int Pending() { return reinterpret_cast<int (*)()>(dlsym(FLibrary, "fakeoci_pending"))(); }
  // Clears the call log only (the double's other state stays).
  void ClearLog() { reinterpret_cast<void (*)()>(dlsym(FLibrary, "fakeoci_clear_log"))(); }
  // Nonzero while a statement is executing in the double. The main thread polls it while a worker
  // thread sits in the call.
  int Running() { return reinterpret_cast<int (*)()>(dlsym(FLibrary, "fakeoci_running"))(); }
  // Call it before Connect, which is where a setting the client is too old for gets refused.
  void ClientVersion(int major, int minor) {
    reinterpret_cast<void (*)(int, int)>(dlsym(FLibrary, "fakeoci_set_client_version"))(major, minor);
  }
  // The next execution fails with error; serverGone makes the server handle report it lost.
  void FailNext(const std::string& error, bool serverGone) {
    // The failure hits one execution only. Connect itself executes an ALTER SESSION, so call this
    // after connecting or the logon uses up the failure.
    reinterpret_cast<void (*)(const char*, int)>(dlsym(FLibrary, "fakeoci_fail_next"))(error.c_str(),
                                                                                       serverGone);
  }
  // Chooses how a batch with bad rows comes back: on, the execution succeeds and the row errors
  // are read afterwards; off, the call fails with ORA-24381.
  void BatchErrorsSucceed(bool on) {
    reinterpret_cast<void (*)(int)>(dlsym(FLibrary, "fakeoci_batch_errors_succeed"))(on);
  }
  // The columns are a comma-separated list of name and type, such as "ID NUMBER,BODY
  // VARCHAR2(4000)"; the declared length or LONG type decides which values the double refuses.
  void DeclareTable(const char* name, const char* columns) {
    reinterpret_cast<void (*)(const char*, const char*)>(dlsym(FLibrary, "fakeoci_declare_table"))(name,
                                                                                                   columns);
  }

  // Leaves the connection closed, so that a test can still set specific options or clear the user
  // before it calls Connect.
  static void Configure(TUniConnection& c, const std::string& server, const std::string& password = "tiger") {
    c.SetBackendName("Oracle");
    c.SetServer(server);
    c.SetUsername("scott");
    c.SetPassword(password);
  }

  // Stays null until SetUp has loaded the double; the helpers above look their functions up in it.
  void* FLibrary = nullptr;
};

// A plain substring search: a part that ends in a name or number also matches a longer one.
// Expected texts that must end exactly there carry the log's closing "\n".
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A plain TEST without the fixture, since the double must not be offered as the client library
// here.
TEST(OciClientLibrary, MissingLibrarySaysWhatToInstall) {
  // With a real client library on the machine the load could succeed and the message under test
  // would never appear, so the test is skipped.
  if (void* real = dlopen("libclntsh.so", RTLD_LAZY)) {
    dlclose(real);
    GTEST_SKIP() << "an Oracle client library is installed on this machine";
  }
  ::setenv("QUILLMET_OCI_LIBRARY", "/nonexistent/libclntsh.so", 1);
  ::unsetenv("ORACLE_HOME");
  // The setters stand outside the try block, so the load error may come only from Connect.
  TUniConnection c;
  c.SetBackendName("Oracle");
  c.SetServer("dbhost:1521:ORCL");
  try {
    c.Connect();
    FAIL() << "connected without a client library";
  } catch (const Exception& e) {
    std::string m = e.what();
    // Four parts are matched instead of the whole text: what failed, what to install and the two
    // variables that help to find it. The wording between them may change.
    EXPECT_TRUE(Has(m, "Can not load the Oracle client library (libclntsh.so)")) << m;
    EXPECT_TRUE(Has(m, "Oracle Instant Client")) << m;
    EXPECT_TRUE(Has(m, "LD_LIBRARY_PATH")) << m;
    EXPECT_TRUE(Has(m, "ORACLE_HOME")) << m;
  }
  ::unsetenv("QUILLMET_OCI_LIBRARY");
}

// host:port:SID and host[:port]/service are rewritten into a full connect descriptor, while every
// other form must arrive at OCIServerAttach as the user typed it. The cases therefore compare the
// attach text as well as the logon mode.
TEST_F(OciProvider, ConnectModesAndDescriptor) {
  struct Case {
    const char* name;
    const char* server;
    const char* mode;
    const char* attach;
    // cred=1 is OCI_CRED_RDBMS, a logon with user and password; the modes 0, 2 and 4 are
    // OCI_DEFAULT, OCI_SYSDBA and OCI_SYSOPER.
    const char* begin;
  };
  // The values used when no option is set; TimeoutOptionsLogonWarningAndExternalAuthentication
  // covers changed ones.
  const std::string timeouts = "(CONNECT_TIMEOUT=15)(TRANSPORT_CONNECT_TIMEOUT=15)(EXPIRE_TIME=5)";
  // A third part after a colon is a SID: dbhost:1522:ORCL becomes HOST=dbhost, PORT=1522 and
  // SID=ORCL.
  const std::string bySid = "OCIServerAttach (DESCRIPTION=" + timeouts +
                            "(ADDRESS=(PROTOCOL=TCP)(HOST=dbhost)(PORT=1522))(CONNECT_DATA=(SID=ORCL)))";
  // After a slash the name is a service name, so the same host and port end in SERVICE_NAME=
  // instead of SID=.
  const std::string byService =
      "OCIServerAttach (DESCRIPTION=" + timeouts +
      "(ADDRESS=(PROTOCOL=TCP)(HOST=dbhost)(PORT=1522))(CONNECT_DATA=(SERVICE_NAME=ORCLPDB1)))";
  // Without a port in the server string the descriptor gets 1521.
  const std::string defaultPort = "OCIServerAttach (DESCRIPTION=" + timeouts +
                                  "(ADDRESS=(PROTOCOL=TCP)(HOST=db.example.com)(PORT=1521))(CONNECT_DATA=("
                                  "SERVICE_NAME=sales.example.com)))";
  // The rows keep only c_str() pointers into the strings above, so those strings must live as long
  // as this array.
  const Case cases[] = {
      {"direct by SID", "dbhost:1522:ORCL", "cmNormal", bySid.c_str(),
       "OCISessionBegin user=scott cred=1 mode=0"},
      {"direct by service name", "dbhost:1522/ORCLPDB1", "cmNormal", byService.c_str(),
       "OCISessionBegin user=scott cred=1 mode=0"},
      {"service name, default port", "db.example.com/sales.example.com", "cmNormal", defaultPort.c_str(),
       "OCISessionBegin user=scott cred=1 mode=0"},
      {"client, SYSDBA", "SALES.EAST", "cmSysDBA", "OCIServerAttach SALES.EAST",
       "OCISessionBegin user=scott cred=1 mode=2"},
      {"client, SYSOPER", "ORCL", "cmSysOper", "OCIServerAttach ORCL",
       "OCISessionBegin user=scott cred=1 mode=4"},
      // Easy Connect Plus strings are the client's to read: they reach it untouched.
      {"easy connect parameters", "dbhost:1521/ORCLPDB1?connect_timeout=5", "cmNormal",
       "OCIServerAttach dbhost:1521/ORCLPDB1?connect_timeout=5\n",
       "OCISessionBegin user=scott cred=1 mode=0"},
      {"several hosts", "h1,h2:1521/sales", "cmNormal", "OCIServerAttach h1,h2:1521/sales\n",
       "OCISessionBegin user=scott cred=1 mode=0"},
      {"TLS", "tcps://db.example.com:2484/sales", "cmNormal",
       "OCIServerAttach tcps://db.example.com:2484/sales\n", "OCISessionBegin user=scott cred=1 mode=0"},
      {"IPv6 address", "[::1]:1521/ORCLPDB1", "cmNormal", "OCIServerAttach [::1]:1521/ORCLPDB1\n",
       "OCISessionBegin user=scott cred=1 mode=0"},
      {"server type", "dbhost:1521/ORCLPDB1:dedicated", "cmNormal",
       "OCIServerAttach dbhost:1521/ORCLPDB1:dedicated\n", "OCISessionBegin user=scott cred=1 mode=0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TUniConnection c;
    Configure(c, k.server);
    c.SpecificOptions().SetValues("ConnectMode", k.mode);
    c.Connect();
    EXPECT_TRUE(c.Connected());
    std::string log = Log();
    // mode=1 is OCI_THREADED, which OCI requires when several threads use the environment. 873 is
    // AL32UTF8, asked for as both the character set and the national one, so all text crosses as
    // UTF-8.
    EXPECT_TRUE(Has(log, "OCIEnvNlsCreate mode=1 charset=873 ncharset=873")) << log;
    EXPECT_TRUE(Has(log, k.attach)) << log;
    EXPECT_TRUE(Has(log, k.begin)) << log;
    // Whatever NLS_LANG the client has, the session reads dates and numbers one way.
    EXPECT_TRUE(
        Has(log,
            "ALTER SESSION SET NLS_NUMERIC_CHARACTERS = '.,' NLS_DATE_FORMAT = 'YYYY-MM-DD HH24:MI:SS' "
            "NLS_DATE_LANGUAGE = 'AMERICAN' NLS_TIMESTAMP_FORMAT = 'YYYY-MM-DD HH24:MI:SS.FF6'"))
        << log;
    // Without a CallTimeout option no timeout may be set at all. The loop does not clear the log,
    // so this also covers the cases before.
    EXPECT_FALSE(Has(log, "call timeout")) << log;
    EXPECT_TRUE(Has(c.ServerVersion(), "Oracle Database 19c")) << c.ServerVersion();
    c.Disconnect();
    // The session must end before the server is detached, and matching both lines as one text
    // shows that no other call came between them.
    EXPECT_TRUE(Has(Log(), "OCISessionEnd\nOCIServerDetach")) << Log();
  }
}

TEST_F(OciProvider, TimeoutOptionsLogonWarningAndExternalAuthentication) {
  // A logon warning is a logon.
  TUniConnection expiring;
  // The double answers this password with a warning instead of a plain success.
  Configure(expiring, "ORCL", "expiring");
  expiring.Connect();
  EXPECT_TRUE(expiring.Connected());
  expiring.Disconnect();

  TUniConnection c;
  Configure(c, "dbhost:1521/ORCLPDB1");
  // ConnectTimeout fills both connect entries of the descriptor, KeepAlive 0 removes EXPIRE_TIME,
  // and CallTimeout is given in seconds but reaches OCI in milliseconds: 30 becomes 30000.
  c.SpecificOptions().SetValues("ConnectTimeout", "7");
  c.SpecificOptions().SetValues("KeepAlive", "0");
  c.SpecificOptions().SetValues("CallTimeout", "30");
  c.SpecificOptions().SetValues("DateLanguage", "GERMAN");
  c.SetUsername("");
  c.SetPassword("");
  c.Connect();
  std::string log = Log();
  // The expected text runs straight on to "(ADDRESS=", so an EXPIRE_TIME entry between the two
  // would already fail here.
  EXPECT_TRUE(
      Has(log, "OCIServerAttach (DESCRIPTION=(CONNECT_TIMEOUT=7)(TRANSPORT_CONNECT_TIMEOUT=7)(ADDRESS="))
      << log;
  EXPECT_FALSE(Has(log, "EXPIRE_TIME")) << log;
  EXPECT_TRUE(Has(log, "call timeout=30000")) << log;
  EXPECT_TRUE(Has(log, "NLS_DATE_LANGUAGE = 'GERMAN'")) << log;
  // No user and no password: the client authenticates externally (wallet or "/").
  EXPECT_TRUE(Has(log, "OCISessionBegin user= cred=2 mode=0")) << log;
  c.Disconnect();

  // The date language goes into ALTER SESSION inside quotes. A quote in the value would end the
  // literal early and turn the rest, here NLS_SORT='X, into a further setting, so such a value
  // must be refused before it is sent.
  struct Bad {
    const char* option;
    const char* value;
    const char* message;
  } bad[] = {
      {"CallTimeout", "soon", "Invalid CallTimeout option: \"soon\""},
      {"DateLanguage", "GERMAN' NLS_SORT='X",
       "Invalid date language \"GERMAN' NLS_SORT='X\": give an Oracle NLS language name such as AMERICAN"},
      // A well-formed name the server does not know is the server's to refuse.
      {"DateLanguage", "KLINGON", "ORA-12705: Cannot access NLS data files or invalid environment specified"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.option);
    TUniConnection refused;
    Configure(refused, "dbhost:1521/ORCLPDB1");
    refused.SpecificOptions().SetValues(b.option, b.value);
    try {
      refused.Connect();
      FAIL() << "connected";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), b.message);
    }
  }
}

TEST_F(OciProvider, LogonErrorsCarryTheServerText) {
  struct Case {
    const char* name;
    const char* server;
    const char* password;
    const char* message;
  };
  // The ORA- texts come from the library, the "Invalid ..." ones from the back end's own check.
  // Without that check "ORCL)(SERVER=DEDICATED" would close the SID entry and give
  // (SID=ORCL)(SERVER=DEDICATED), a descriptor with an extra entry.
  const Case cases[] = {
      {"wrong password", "ORCL", "wrong", "ORA-01017: invalid username/password; logon denied"},
      {"unknown service name", "NOHOST", "tiger",
       "ORA-12154: TNS:could not resolve the connect identifier specified"},
      {"descriptor characters in the SID", "dbhost:1521:ORCL)(SERVER=DEDICATED", "tiger",
       "Invalid SID for a direct connection: \"ORCL)(SERVER=DEDICATED\""},
      {"descriptor characters in the service name", "dbhost:1521/PDB)(X=1", "tiger",
       "Invalid service name for a direct connection: \"PDB)(X=1\""},
      // A pluggable database registers only its service name: SID= is refused.
      {"SID of a service-only database", "dbhost:1521:ORCLPDB1", "tiger",
       "ORA-12505: TNS:listener does not currently know of SID given in connect descriptor"},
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
    // A refused logon must not leave a connection that looks open.
    EXPECT_FALSE(c.Connected());
  }
}

// One prepared query runs as a good batch, as a failing batch outside a transaction and as a
// failing batch inside one. The committed total goes 3, 3, 4, so each step builds on the one
// before.
TEST_F(OciProvider, ArrayBindsAndAllOrNone) {
  TUniConnection c;
  Configure(c, "ORCL");
  c.Connect();
  TUniQuery ins(&c);
  ins.SetSQL("insert into T (ID, NAME, AMOUNT, NOTE) values (:id, :name, :amount, :note)");
  // Makes room for three values per parameter, so it has to come before the Values(i) calls.
  ins.Params().SetValueCount(3);
  // A value, a parameter never set and an empty text: the last two must both be stored as NULL.
  const char* names[] = {"a", nullptr, ""};
  for (int i = 0; i < 3; ++i) {
    ins.Params()[0].Values(i).SetAsInteger(i + 1);
    if (names[i]) ins.Params()[1].Values(i).SetAsString(names[i]);
    // The amounts 0.5 and -2 are exact in binary, so they can be compared as text without
    // rounding.
    ins.Params()[2].Values(i).SetAsFloat(i == 1 ? 0.5 : -2);
  }
  // A wide memo takes its bytes as UTF-16LE. Only row 0 gets a value; the other two rows stay
  // NULL. The letter takes two bytes in UTF-8, hence width=2 below.
  ins.Params()[3].SetDataType(TFieldType::ftWideMemo);
  ins.Params()[3].Values(0).SetAsBytes(Utf8ToUtf16LE("\xc3\xbc"));
  ins.Execute(3);
  EXPECT_EQ(ins.RowsAffected(), 3);
  std::string log = Log();
  // One bind per name holding all rows: integers and floats as 8-byte values, texts at the widest value.
  EXPECT_TRUE(Has(log, "OCIBindByName2 :id dty=3 width=8")) << log;
  // The widest name is "a", one byte, so the whole array is bound one byte wide.
  EXPECT_TRUE(Has(log, "OCIBindByName2 :name dty=1 width=1")) << log;
  EXPECT_TRUE(Has(log, "OCIBindByName2 :amount dty=22 width=8")) << log;
  EXPECT_TRUE(Has(log, "OCIBindByName2 :note dty=8 width=2")) << log;
  // mode=32 is OCI_COMMIT_ON_SUCCESS (0x20): outside a transaction the batch commits within the
  // execution, without a separate commit call.
  EXPECT_TRUE(Has(log, "OCIStmtExecute iters=3 rowoff=0 mode=32")) << log;
  // An empty text is NULL, as Oracle stores it; a UTF-16 memo arrives as UTF-8.
  EXPECT_EQ(Values(), "1|a|-2|\xc3\xbc;2|NULL|0.5|NULL;3|NULL|-2|NULL;");
  EXPECT_EQ(Committed(), 3);

  // Outside a transaction a batch failing at its second row leaves nothing behind.
  ins.Params()[1].Values(1).SetAsString("FAIL");
  // The double refuses a row whose text is "FAIL", here the second of three.
  try {
    ins.Execute(3);
    FAIL();
  } catch (const Exception& e) {
    // rfind with position 0 tests only the start of the message, which may go on after this text.
    EXPECT_EQ(std::string(e.what()).rfind("ORA-12899: value too large", 0), 0u) << e.what();
  }
  EXPECT_TRUE(Has(Log(), "OCITransRollback")) << Log();
  // The first row was good, yet it must not be kept: the total stays at 3 and nothing is pending.
  EXPECT_EQ(Committed(), 3);
  EXPECT_EQ(Pending(), 0);

  // Inside a transaction the batch is undone back to a savepoint; the transaction's earlier row stays.
  c.StartTransaction();
  // Runs row 0 alone, which is good, so the "FAIL" in row 1 is not reached and one row is pending
  // before the batch that fails.
  ins.Execute(1, 0);
  EXPECT_EQ(Pending(), 1);
  EXPECT_THROW(ins.Execute(3), Exception);
  EXPECT_TRUE(Has(Log(), "SAVEPOINT qm_array")) << Log();
  EXPECT_TRUE(Has(Log(), "ROLLBACK TO SAVEPOINT qm_array")) << Log();
  // Only the row from before the savepoint is left. Rolling back the whole transaction would give
  // 0 here, and the commit below would then leave 3 rather than 4.
  EXPECT_EQ(Pending(), 1);
  EXPECT_TRUE(c.InTransaction());
  c.Commit();
  EXPECT_EQ(Committed(), 4);
  EXPECT_FALSE(c.InTransaction());
}

// Three rows are read in blocks of two, so the last block is only partly filled. The middle row is
// NULL in every column but ID, which would show a value carried over from a neighbouring row.
TEST_F(OciProvider, FetchColumnsInBlocks) {
  TUniConnection c;
  Configure(c, "ORCL");
  c.Connect();
  TUniQuery q(&c);
  q.SetSQL("select ID, NAME, WHEN_, NOTE, AMOUNT from T where ID > :low");
  q.ParamByName("low").SetAsInteger(0);
  // Set before Open, because it decides both the prefetch attribute and the number of rows per
  // fetch call.
  q.SetFetchRows(2);
  q.Open();
  ASSERT_EQ(q.FieldCount(), 5);
  const TFieldType types[] = {TFieldType::ftInteger, TFieldType::ftString, TFieldType::ftDateTime,
                              TFieldType::ftOraClob, TFieldType::ftFloat};
  // Type names are compared instead of enum values so that a failure prints readable text; the
  // index tells which column.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(FieldTypeName(q.Fields(i).DataType()), FieldTypeName(types[i])) << i;
  std::string rows;
  for (; !q.Eof(); q.Next()) {
    for (int i = 0; i < 5; ++i)
      rows += (i ? "|" : "") + (q.Fields(i).IsNull() ? "NULL" : q.Fields(i).RawText());
    rows += ";";
  }
  EXPECT_EQ(rows,
            "1|one|2024-02-29 13:14:15|first note|12.5;2|NULL|NULL|NULL|NULL;"
            "3|drei \xc3\xbc|1999-12-31 23:59:59|third|-0.25;");
  EXPECT_EQ(q.RecordCount(), 3);
  std::string log = Log();
  // iters=0 makes a query execute without fetching; the rows come through the OCIStmtFetch2 calls
  // checked below.
  EXPECT_TRUE(Has(log, "OCIStmtExecute iters=0 rowoff=0 mode=0")) << log;
  EXPECT_TRUE(Has(log, "prefetch=2")) << log;
  // Dates are fetched in Oracle's own 7-byte DATE form (dty=12), not as text that would depend on
  // a date format.
  EXPECT_TRUE(Has(log, "OCIDefineByPos2 3 dty=12 width=7")) << log;
  EXPECT_TRUE(Has(log, "OCIDefineByPos2 4 dty=112")) << log;
  // Two calls are enough: the first brings rows 1 and 2, the second brings row 3 and reaches the
  // end of the data.
  EXPECT_TRUE(Has(log, "OCIStmtFetch2 nrows=2\nOCIStmtFetch2 nrows=2")) << log;
}

TEST_F(OciProvider, ScriptStatementsRunWithoutBinds) {
  TUniConnection c;
  Configure(c, "ORCL");
  c.Connect();
  TUniScript s(&c);
  // Two statements with different endings: the semicolon ends the select, while the block contains
  // semicolons of its own and ends at the line with "/".
  s.SetSQL("select 1 from dual;\nbegin\n  :new_value := 1;\nend;\n/\n");
  // The script binds nothing, so a block with a placeholder fails as on a server.
  try {
    s.Execute();
    FAIL() << "an unbound placeholder ran";
  } catch (const Exception& e) {
    EXPECT_TRUE(Has(e.what(), "ORA-01008: not all variables bound")) << e.what();
  }
  std::string log = Log();
  EXPECT_TRUE(Has(log, "OCIStmtPrepare2 select 1 from dual")) << log;
  // No bind at all shows that :new_value stayed part of the text and was not taken for a query
  // parameter.
  EXPECT_FALSE(Has(log, "OCIBindByName2")) << log;
  EXPECT_TRUE(Has(log, "OCIStmtPrepare2 begin\n  :new_value := 1;\nend;")) << log;
}

TEST_F(OciProvider, BindNamesOracleRefuses) {
  TUniConnection c;
  Configure(c, "ORCL");
  c.Connect();
  // The first two bind names contain a character outside ASCII. The third has 33 bytes: "p_" is 2,
  // the alphabet 26 and "_0123" 5.
  struct Case {
    const char* name;
    const char* sql;
  } cases[] = {
      {"euro sign", "insert into T (\"PREIS_\xe2\x82\xac\") values (:p_PREIS_\xe2\x82\xac_0)"},
      {"degree sign",
       "insert into T (\"TEMP\") values (:p_Temp_\xc2\xb0"
       "C_0)"},
      {"longer than 30 bytes", "insert into T (\"X\") values (:p_abcdefghijklmnopqrstuvwxyz_0123)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TUniQuery q(&c);
    q.SetSQL(k.sql);
    // The parameter has a value, so the refusal can only be about its name.
    q.Params()[0].SetAsString("1");
    try {
      q.ExecSQL();
      FAIL() << "bound";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), "ORA-01036: illegal variable name/number");
    }
  }
  TUniQuery good(&c);
  // The same kind of characters is accepted in quoted column names, so only the bind names have to
  // be plain, as :P1 to :P3 are.
  good.SetSQL("insert into T (\"PREIS_\xe2\x82\xac\", \"\xc3\x84\", \"\xc3\xa4\") values (:P1, :P2, :P3)");
  for (int i = 0; i < 3; ++i) good.Params()[i].SetAsString("v" + std::to_string(i));
  good.ExecSQL();
  EXPECT_EQ(Values(), "v0|v1|v2;");
}

TEST_F(OciProvider, BatchErrorsRejectExactlyTheBadRowsInOneExecution) {
  TUniConnection c;
  Configure(c, "ORCL");
  c.Connect();
  TUniQuery ins(&c);
  ins.SetSQL("insert into T (ID, NAME) values (:P1, :P2)");
  const int rows = 1000;
  // Zero-based rows at the start, in the middle and at the end, to catch an offset that is off by
  // one at either edge.
  const int bad[] = {0, 499, 999};
  ins.Params().SetValueCount(rows);
  for (int r = 0; r < rows; ++r) {
    ins.Params()[0].Values(r).SetAsInteger(r + 1);
    ins.Params()[1].Values(r).SetAsString(r == bad[0] || r == bad[1] || r == bad[2] ? "FAIL" : "ok");
  }
  // Unlike Execute, ExecuteRows does not throw for refused rows: it keeps the good ones and lists
  // the others in RowErrors().
  ins.ExecuteRows(rows);
  // ASSERT, because the loop below indexes three entries.
  ASSERT_EQ(ins.RowErrors().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ins.RowErrors()[static_cast<size_t>(i)].Row, bad[i]);
    EXPECT_EQ(ins.RowErrors()[static_cast<size_t>(i)].Message,
              "ORA-12899: value too large for column \"SCOTT\".\"T\".\"NAME\" (actual: 4, maximum: 3)");
  }
  EXPECT_EQ(ins.RowsAffected(), 997);
  const std::string log = Log();
  size_t executions = 0;
  // Counts the executions in the log, so that a fallback which runs the rows one by one would be
  // noticed even though its result were the same.
  for (size_t pos = log.find("OCIStmtExecute"); pos != std::string::npos;
       pos = log.find("OCIStmtExecute", pos + 1))
    ++executions;
  // One array execution in batch error mode, committing on success; then one commit of the
  // good rows, because a failed row keeps the execution from committing.
  EXPECT_TRUE(Has(log, "OCIStmtExecute iters=1000 rowoff=0 mode=160")) << log;
  EXPECT_EQ(executions, 2u) << log;  // the logon's ALTER SESSION and the batch
  EXPECT_EQ(Committed(), 997);
  EXPECT_EQ(Pending(), 0);

  // Inside a transaction the good rows stay pending for the caller's commit.
  c.StartTransaction();
  // Here the mode is 128, OCI_BATCH_ERRORS alone. The 160 of the first run is 128 + 32, with
  // OCI_COMMIT_ON_SUCCESS added, which would end the caller's transaction.
  ins.ExecuteRows(rows);
  // Still three and not six: the error list starts afresh with each run.
  EXPECT_EQ(ins.RowErrors().size(), 3u);
  EXPECT_TRUE(Has(Log(),
                  "OCIStmtPrepare2 SAVEPOINT qm_array\nOCIStmtExecute iters=1 rowoff=0 mode=0\n"
                  "OCIStmtExecute iters=1000 rowoff=0 mode=128"))
      << Log();
  EXPECT_EQ(Pending(), 997);
  // The rollback removes the second run's 997 rows and leaves those of the first.
  c.Rollback();
  EXPECT_EQ(Committed(), 997);
}

TEST_F(OciProvider, BreakExecutionStopsARunningStatementFromAnotherThread) {
  TUniConnection c;
  Configure(c, "ORCL");
  c.Connect();
  TUniQuery q(&c);
  q.SetSQL("begin dbms_session.sleep(60); end;");
  // Written by the worker and read only after join(), so it needs no lock.
  std::string message;
  // The exception is caught inside the thread, since one that left the thread function would end
  // the program.
  std::thread worker([&] {
    try {
      q.ExecSQL();
    } catch (const Exception& e) {
      message = e.what();
    }
  });
  // Waits until the call is really running, for 5000 steps of at least 1 ms, because a break sent
  // too early would find nothing to stop.
  for (int i = 0; i < 5000 && !Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // EXPECT lets the test go on and join the worker even when this fails.
  EXPECT_TRUE(Running());
  c.BreakExecution();
  worker.join();
  EXPECT_EQ(message, "ORA-01013: user requested cancel of current operation");
  // The session goes on.
  TUniQuery next(&c);
  next.SetSQL("select ID from T");
  // A second query on the same connection proves that the break ended the statement and not the
  // session.
  next.Open();
  EXPECT_FALSE(next.Eof());
}

// Texts bind as VARCHAR2 whatever their length, so a value over 4000 bytes fails alone
// where its column is too short and loads where the column is extended; LONG data goes
// only to LONG columns.
TEST_F(OciProvider, LongTextsBindAsVarchar2AndFailOnlyTheirRow) {
  DeclareTable("NARROW", "ID NUMBER,BODY VARCHAR2(4000)");
  DeclareTable("WIDE", "ID NUMBER,BODY VARCHAR2(32767)");
  DeclareTable("OLDSTYLE", "ID NUMBER,BODY LONG");
  TUniConnection c;
  Configure(c, "ORCL");
  c.Connect();
  const int rows = 1000, longRow = 500;
  // Fills every row with "short" except the zero-based row 500, so the long value can fail without
  // being the first or last row.
  auto fill = [&](TUniQuery& q, TFieldType type, size_t longBytes) {
    q.Params().SetValueCount(rows);
    q.Params()[1].SetDataType(type);
    for (int r = 0; r < rows; ++r) {
      q.Params()[0].Values(r).SetAsInteger(r + 1);
      q.Params()[1].Values(r).SetAsString(r == longRow ? std::string(longBytes, 'x') : "short");
    }
  };
  // The bind is as wide as the widest value, 5000 bytes in the first two cases. The 40000-byte
  // text is more than any VARCHAR2 holds, so the back end reports that row itself, without an ORA-
  // code, and the others still load. A memo binds as LONG (dty=8) and has no such limit.
  struct Case {
    const char* name;
    const char* table;
    TFieldType type;
    size_t longBytes;
    int loaded;
    const char* bind;
    const char* error;
  } cases[] = {
      {"5,000 bytes into VARCHAR2(4000)", "NARROW", TFieldType::ftString, 5000, 999, ":P2 dty=1 width=5000",
       "ORA-12899: value too large for column \"SCOTT\".\"NARROW\".\"BODY\" (actual: 5000, maximum: 4000)"},
      {"5,000 bytes into VARCHAR2(32767)", "WIDE", TFieldType::ftString, 5000, 1000, ":P2 dty=1 width=5000",
       ""},
      {"over 32,767 bytes", "WIDE", TFieldType::ftString, 40000, 999, ":P2 dty=1 width=5",
       "Value of 40000 bytes for :P2 is longer than the 32767 bytes a VARCHAR2 column can hold"},
      {"LONG column", "OLDSTYLE", TFieldType::ftMemo, 40000, 1000, ":P2 dty=8 width=40000", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The log starts empty for each case, so the bind found below belongs to this one.
    ClearLog();
    TUniQuery ins(&c);
    ins.SetSQL(std::string("insert into \"SCOTT\".\"") + k.table + "\" (\"ID\",\"BODY\") values (:P1,:P2)");
    fill(ins, k.type, k.longBytes);
    const int before = Committed();
    ins.ExecuteRows(rows);
    EXPECT_EQ(Committed() - before, k.loaded);
    EXPECT_TRUE(Has(Log(), k.bind)) << Log();
    // An empty error text stands for a case in which all 1000 rows load.
    if (*k.error) {
      ASSERT_EQ(ins.RowErrors().size(), 1u);
      EXPECT_EQ(ins.RowErrors()[0].Row, longRow);
      EXPECT_EQ(ins.RowErrors()[0].Message, k.error);
    } else {
      EXPECT_TRUE(ins.RowErrors().empty());
    }
  }

  // Oracle refuses LONG data of more than 4000 bytes for a VARCHAR2 column as a whole statement.
  TUniQuery asLong(&c);
  asLong.SetSQL("insert into \"SCOTT\".\"NARROW\" (\"ID\",\"BODY\") values (:P1,:P2)");
  fill(asLong, TFieldType::ftMemo, 5000);
  try {
    // This refusal concerns the bind and not one row, so it must come out as an exception and not
    // as an entry in RowErrors().
    asLong.ExecuteRows(rows);
    FAIL() << "a LONG bind reached a VARCHAR2 column";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "ORA-01461: can bind a LONG value only for insert into a LONG column");
  }
}

TEST_F(OciProvider, EveryLobArrayElementHasALocator) {
  TUniConnection c;
  Configure(c, "ORCL");
  c.Connect();
  TUniQuery ins(&c);
  ins.SetSQL("insert into T (ID, NOTE) values (:P1, :P2)");
  ins.Params().SetValueCount(3);
  ins.Params()[1].SetDataType(TFieldType::ftOraClob);
  ins.Params()[1].SetLobColumn(true);
  // Row 1 is left NULL between two filled rows, so its array element has no text to write but
  // still takes part in the execution.
  for (int r = 0; r < 3; ++r) {
    ins.Params()[0].Values(r).SetAsInteger(r + 1);
    if (r != 1) ins.Params()[1].Values(r).SetAsString("note " + std::to_string(r));
  }
  ins.Execute(3);
  EXPECT_EQ(Values(), "1|note 0;2|NULL;3|note 2;");
  // The double writes this line when a temporary LOB is left over, so its absence shows that each
  // one was released.
  EXPECT_FALSE(Has(Log(), "temporary LOB not freed")) << Log();
}

// Oracle's OCI reports array DML row errors through a successful execution; the double's
// ORA-24381 path stands for clients that fail the call. Both give the same rows.
TEST_F(OciProvider, BatchRowErrorsReadAfterASuccessfulExecution) {
  TUniConnection c;
  Configure(c, "ORCL");
  c.Connect();
  // The same four rows run once in each mode with the same expectations, which keeps the two ways
  // of reading row errors in step.
  for (bool succeed : {false, true}) {
    SCOPED_TRACE(succeed ? "successful execution" : "ORA-24381");
    BatchErrorsSucceed(succeed);
    TUniQuery ins(&c);
    ins.SetSQL("insert into T (ID, NAME) values (:P1, :P2)");
    ins.Params().SetValueCount(4);
    for (int r = 0; r < 4; ++r) {
      ins.Params()[0].Values(r).SetAsInteger(r);
      ins.Params()[1].Values(r).SetAsString(r == 2 ? "FAIL" : "ok");
    }
    // The committed total runs on through both passes, so only its growth is compared: three good
    // rows each time.
    const int before = Committed();
    ins.ExecuteRows(4);
    ASSERT_EQ(ins.RowErrors().size(), 1u);
    EXPECT_EQ(ins.RowErrors()[0].Row, 2);
    EXPECT_EQ(Committed() - before, 3);
    EXPECT_EQ(Pending(), 0);
  }
}

// Every error that means the session is gone ends the item as a lost connection, and so
// does any error after which the server handle reports itself disconnected; nothing more
// is sent through that session. A call stopped by CallTimeout gives one message.
TEST_F(OciProvider, DeadSessionsAndCallTimeouts) {
  const int dead[] = {22,    28,    31,    45,    378,   602,   603,   609,   1012,  1033,
                      1034,  1041,  1043,  1089,  1092,  2396,  3113,  3114,  3122,  3135,
                      12152, 12153, 12537, 12547, 12570, 12571, 12583, 27146, 28511, 56600};
  // Each call builds a new query, so a second failure comes from the state of the connection and
  // not from that of an old query.
  auto run = [](TUniConnection& c) {
    TUniQuery q(&c);
    q.SetSQL("insert into T (ID) values (:P1)");
    q.Params()[0].SetAsInteger(1);
    q.ExecSQL();
  };
  for (int code : dead) {
    SCOPED_TRACE(code);
    TUniConnection c;
    Configure(c, "ORCL");
    c.Connect();
    char text[64];
    // The code is padded to five digits as Oracle prints it: 22 becomes "ORA-00022".
    std::snprintf(text, sizeof text, "ORA-%05d: session gone", code);
    // The server handle still reports itself connected, so the error code alone must mark the
    // session as lost.
    FailNext(text, false);
    EXPECT_THROW(run(c), EConnectionLost);
    ClearLog();
    // The prepared failure is already used up, so this second exception comes from the back end's
    // memory of the loss. The log was cleared just before and must show no execution.
    EXPECT_THROW(run(c), EConnectionLost);
    EXPECT_FALSE(Has(Log(), "OCIStmtExecute")) << Log();
  }

  // ORA-00600 appears twice with only serverGone changed, which shows that the server handle
  // decides when the code does not. For a call timeout the message names the configured seconds,
  // 30 or 7, instead of Oracle's text.
  struct Case {
    const char* name;
    const char* error;
    bool serverGone;
    int callTimeout;
    const char* message;  // "" for an ordinary error after which the session goes on
    bool lost;
  } cases[] = {
      {"unknown code, server gone", "ORA-00600: internal error code", true, 0,
       "ORA-00600: internal error code", true},
      {"unknown code, server there", "ORA-00600: internal error code", false, 0, "", false},
      {"call timeout ORA-03136", "ORA-03136: inbound connection timed out", false, 30,
       "Database call timed out after 30 s (CallTimeout); nothing of this item was committed", true},
      {"call timeout ORA-03156", "ORA-03156: OCI call timed out", false, 30,
       "Database call timed out after 30 s (CallTimeout); nothing of this item was committed", true},
      {"call timeout ORA-12161", "ORA-12161: TNS:internal error: partial data received", false, 7,
       "Database call timed out after 7 s (CallTimeout); nothing of this item was committed", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TUniConnection c;
    Configure(c, "ORCL");
    // Zero leaves the option unset, so those cases keep the original error text.
    if (k.callTimeout) c.SpecificOptions().SetValues("CallTimeout", std::to_string(k.callTimeout));
    c.Connect();
    FailNext(k.error, k.serverGone);
    try {
      run(c);
      FAIL() << "the failing call succeeded";
    } catch (const EConnectionLost& e) {
      EXPECT_TRUE(k.lost);
      EXPECT_EQ(std::string(e.what()), k.message);
    } catch (const Exception& e) {
      EXPECT_FALSE(k.lost) << e.what();
      // The failure was for one execution only, so after an ordinary error the next statement must
      // succeed on the same connection.
      EXPECT_NO_THROW(run(c));
    }
  }
}

TEST_F(OciProvider, SettingsAnOlderClientCannotDoAreRefusedByName) {
  ClientVersion(12, 2);
  // Release 12.2 can do neither setting. One that the user asked for is refused by name, while the
  // default keep-alive is simply left out, so that an older client can still connect.
  struct Case {
    const char* name;
    const char* server;
    const char* option;
    const char* value;
    const char* message;  // "" when the logon succeeds
  } cases[] = {
      {"call timeout", "ORCL", "CallTimeout", "30",
       "CallTimeout needs Oracle client 18.1 or later; the client library "},
      {"keep-alive asked for", "dbhost:1521/ORCLPDB1", "KeepAlive", "5",
       "KeepAlive needs Oracle client 19c or later; the client library "},
      {"keep-alive by default", "dbhost:1521/ORCLPDB1", "", "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ClearLog();
    TUniConnection c;
    Configure(c, k.server);
    if (*k.option) c.SpecificOptions().SetValues(k.option, k.value);
    if (!*k.message) {
      c.Connect();
      // The timeouts are followed directly by ADDRESS, which shows that no EXPIRE_TIME was put
      // into the descriptor.
      EXPECT_TRUE(Has(Log(), "(CONNECT_TIMEOUT=15)(TRANSPORT_CONNECT_TIMEOUT=15)(ADDRESS=")) << Log();
      continue;
    }
    try {
      c.Connect();
      FAIL() << "connected";
    } catch (const Exception& e) {
      const std::string m = e.what();
      // The message is checked in two parts because the name of the client library stands between
      // them.
      EXPECT_EQ(m.rfind(k.message, 0), 0u) << m;
      EXPECT_TRUE(Has(m, " is release 12.2. Install a newer Oracle Instant Client or leave ")) << m;
    }
    // The refusal must come before any contact with the server.
    EXPECT_FALSE(Has(Log(), "OCIServerAttach")) << Log();
  }
  // The same settings work with a newer client.
  ClientVersion(19, 3);
  TUniConnection c;
  Configure(c, "dbhost:1521/ORCLPDB1");
  c.SpecificOptions().SetValues("CallTimeout", "30");
  c.Connect();
  // No KeepAlive option is set here: the default comes back by itself once the client supports it.
  EXPECT_TRUE(Has(Log(), "(EXPIRE_TIME=5)")) << Log();
  EXPECT_TRUE(Has(Log(), "call timeout=30000")) << Log();
}

TEST_F(OciProvider, UnquotedNameOracleRefuses) {
  TUniConnection c;
  Configure(c, "ORCL");
  c.Connect();
  TUniQuery q(&c);
  // The bind name :P1 is plain, so the error belongs to the unquoted column name.
  // BindNamesOracleRefuses shows the same name accepted in quotes.
  q.SetSQL("insert into T (PREIS_\xe2\x82\xac) values (:P1)");
  q.Params()[0].SetAsString("1");
  try {
    q.ExecSQL();
    FAIL() << "ran";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "ORA-00911: invalid character");
  }
}

// A stop signal's request breaks a call that has not ended half a second later; the
// cancelled call ends the item as a lost connection would, not as a refused row.
TEST_F(OciProvider, StopSignalRequestBreaksTheRunningCall) {
  TUniConnection c;
  Configure(c, "ORCL");
  c.Connect();
  TUniQuery q(&c);
  q.SetSQL("begin dbms_session.sleep(60); end;");
  bool lost = false;
  std::thread worker([&] {
    try {
      q.ExecSQL();
    } catch (const EConnectionLost& e) {
      // True only when both the exception type and its text fit. After BreakExecution the same
      // text is checked without regard to the type.
      lost = std::string(e.what()) == "ORA-01013: user requested cancel of current operation";
    }
  });
  for (int i = 0; i < 5000 && !Running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(Running());
  // Taken before the request, so the measured time includes the half second of grace.
  const auto requested = std::chrono::steady_clock::now();
  // Takes no connection: the request must find the running call by itself.
  RequestDbCallInterrupt();
  worker.join();
  EXPECT_TRUE(lost);
  // Two seconds leave room for the grace period and thread scheduling, yet stay far below the 60
  // seconds the statement would sleep.
  EXPECT_LT(std::chrono::steady_clock::now() - requested, std::chrono::seconds(2));
}

}  // namespace
}  // namespace qm
