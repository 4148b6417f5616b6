// quillmet-session run as a user runs it, against the test database: the
// orders example mapped onto its table (six columns by name, Customer left
// out and said so, then mapped with map=), a table created from a new sheet
// with create=yes, and the sessions it writes loaded by quillmet.
#include <gtest/gtest.h>

#include <filesystem>

#include "AppFixtures.h"
#include "app/UCmdLineProcessor.h"
#include "app/USessionMaker.h"
#include "common/UMyIniFile.h"
#include "db/access/TestDatabase.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// The test data folder is compiled in as a macro, and the examples sit two levels above it, so the
// path does not depend on the folder the tests are started from. The tests only read from here and
// copy the workbooks out before use.
const std::string ExamplesDir = std::string(QUILLMET_TEST_DATA_DIR) + "/../../examples";

// These parameters have the same names for both programs, so one list serves SessionMaker and
// Load.
TStringList LogonParams() {
  const test::TTestDbConfig c = test::TestDbConfig();
  return {"oracle_username=" + c.User, "oracle_password=" + c.Password, "oracle_database=" + c.Server};
}

// The first list is taken by value, so the caller's list stays as it was. The orders test relies
// on this to extend the same args twice, first without and then with replace=yes.
TStringList With(TStringList a, const TStringList& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The logon is added to each run, so a case that expects a refusal is refused for its own
// arguments and not for a missing logon.
test::TRunResult SessionMaker(const TStringList& args) {
  return test::RunCaptured(test::BuiltProgram("quillmet-session"), With(args, LogonParams()));
}

// Takes the session file just as SessionMaker wrote it. A test that ends in ExitSuccess therefore
// shows that the written file is complete enough to load without editing.
int Load(const std::string& session, const std::string& log) {
  return test::RunProgram(test::QuillmetPath(),
                          With({"session=" + session, "logfile=" + log}, LogonParams()));
}

// The name is quoted, so it must be given in its stored upper case, even where the program itself
// is given e2e_sess_new. A table that does not exist is no error, which lets the tests call this
// before they start as well as after.
void DropTable(TUniConnection& c, const std::string& table) {
  test::Exec(c, "drop table if exists \"" + test::TestDbConfig().Schema + "\".\"" + table + "\"");
}

// The orders example's table under a name of this test's own (the examples'
// tests use DEMO_ORDERS itself and may run at the same time).
void CreateOrdersTable(TUniConnection& c, const std::string& table) {
  // A run that stopped at a failed ASSERT leaves its table behind, and the create below would then
  // fail.
  DropTable(c, table);
  std::string sql = test::ReadFileBytes(ExamplesDir + "/orders.sql");
  // Replaces the name wherever the script uses it, so that no statement kept from it still refers
  // to DEMO_ORDERS.
  sql = ReplaceAll(sql, "DEMO_ORDERS", table);
  // Whatever stands before the first "create table" is cut off. The search is case-sensitive, and
  // substr throws std::out_of_range if the script no longer holds that text.
  test::Exec(c, sql.substr(sql.find("create table")));
}

// The orders example's workbook, copied into the test's folder.
std::string OrdersWorkbook(const test::TTempDir& dir) {
  const std::string book = dir.File("orders.xlsx");
  // copy_file throws when the target exists, so this can be called once for each test folder.
  fs::copy_file(ExamplesDir + "/orders.xlsx", book);
  return book;
}

TEST(SessionMaker, OrdersMappedByNameThenCustomerByMapAndLoaded) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  CreateOrdersTable(*c, "E2E_SESS_ORDERS");
  const std::string book = OrdersWorkbook(dir);
  const std::string session = dir.File("orders.xlf");
  const TStringList args = {"workbook=" + book, "table=E2E_SESS_ORDERS", "out=" + session};

  test::TRunResult r = SessionMaker(args);
  ASSERT_EQ(r.Status, SessionMade) << r.Err;
  // The closing newline is part of each text. It shows that Customer is the only column left out
  // and CUSTOMER_CODE the only field without one, since a second name would come before the line's
  // end.
  for (const char* line :
       {"  column A \"Order ID\" -> ORDER_ID (NUMBER)\n", "  column B \"Status\" -> STATUS (VARCHAR2)\n",
        "  column D \"Order Date\" -> ORDER_DATE (DATE)\n", "  column E \"Ship Date\" -> SHIP_DATE (DATE)\n",
        "  column F \"Amount\" -> AMOUNT (NUMBER)\n", "  column G \"Currency\" -> CURRENCY (CHAR)\n",
        "Columns not mapped (not loaded): column C \"Customer\"\n",
        "Fields without a column: CUSTOMER_CODE\n"}) {
    EXPECT_NE(r.Out.find(line), std::string::npos) << line << "\n" << r.Out;
  }
  EXPECT_EQ(r.Out.find("\"Customer\" ->"), std::string::npos) << r.Out;

  // An existing session is not written over without replace=yes.
  const std::string first = test::ReadFileBytes(session);
  r = SessionMaker(With(args, {"map=Customer:customer_code"}));
  EXPECT_EQ(r.Status, SessionBadParameters);
  EXPECT_NE(r.Err.find("exists; give replace=yes"), std::string::npos) << r.Err;
  // The refused run carried map=, so writing the file anyway would have added a seventh column and
  // changed these bytes.
  EXPECT_EQ(test::ReadFileBytes(session), first);

  // The field is typed in lower case, yet the report must show it as CUSTOMER_CODE, the name in
  // the table.
  r = SessionMaker(With(args, {"map=Customer:customer_code", "replace=yes"}));
  ASSERT_EQ(r.Status, SessionMade) << r.Err;
  EXPECT_NE(r.Out.find("  column C \"Customer\" -> CUSTOMER_CODE (VARCHAR2)\n"), std::string::npos) << r.Out;
  // With Customer mapped, columns A to G all have a field, so the line about unmapped columns must
  // be gone altogether.
  EXPECT_EQ(r.Out.find("not mapped"), std::string::npos) << r.Out;
  // Opened only after the replacing run, so the values read are those of the second session.
  TIniFile ini(session);
  const std::string fields = ini.ReadString("Load", "DestFields", "");
  // Order dates are date cells, which go in by their value; ship dates are texts that prove day first.
  EXPECT_NE(fields.find("ORDER_DATE,DATE,auto detect,"), std::string::npos) << fields;
  EXPECT_NE(fields.find("SHIP_DATE,DATE,DD/MM/YYYY,"), std::string::npos) << fields;
  EXPECT_NE(r.Out.find("Date field ORDER_DATE: auto detect (the column holds date cells"), std::string::npos)
      << r.Out;
  EXPECT_NE(r.Out.find("Date field SHIP_DATE: DD/MM/YYYY (samples such as "), std::string::npos) << r.Out;
  EXPECT_EQ(ini.ReadString("Load", "MapColumns", ""), "1");

  const std::string log = dir.File("orders.log");
  EXPECT_EQ(Load(session, log), ExitSuccess) << test::ReadFileBytes(log);
  EXPECT_EQ(test::Scalar(*c, "select count(*) from \"E2E_SESS_ORDERS\""), "40");
  // The leading zeros kept; the text ship dates (orders of January to March) read day first.
  EXPECT_NE(test::Scalar(*c, "select count(*) from \"E2E_SESS_ORDERS\" where \"CUSTOMER_CODE\" like '000%'"),
            "0");
  // Needed for the next check to mean anything: if every ship date had been loaded as null, no row
  // would be later than April either.
  EXPECT_NE(test::Scalar(*c, "select count(*) from \"E2E_SESS_ORDERS\" where \"SHIP_DATE\" is not null"),
            "0");
  // Swapping day and month would show up here. For example, 05/02/2026 is 5 February read day
  // first, but 2 May read month first, which is past 30 April and would be counted.
  EXPECT_EQ(
      test::Scalar(*c, "select count(*) from \"E2E_SESS_ORDERS\" where \"SHIP_DATE\" > date '2026-04-30'"),
      "0");
  DropTable(*c, "E2E_SESS_ORDERS");
}

// schema= is matched as table= is: an unquoted name in lower case names the upper-case one,
// and the session file keeps the name that matched.
TEST(SessionMaker, SchemaInLowerCaseMatchesLikeTheTable) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  CreateOrdersTable(*c, "E2E_SESS_SCHEMA");
  const std::string book = OrdersWorkbook(dir);
  const std::string session = dir.File("orders.xlf");
  const std::string schema = test::TestDbConfig().Schema;
  test::TRunResult r = SessionMaker(
      {"workbook=" + book, "table=e2e_sess_schema", "schema=" + LowerCase(schema), "out=" + session});
  ASSERT_EQ(r.Status, SessionMade) << r.Err;
  TIniFile ini(session);
  // The argument was in lower case, so a session that merely repeated it would differ from the
  // configured schema name wherever that has capitals.
  EXPECT_EQ(ini.ReadString("Load", "DestSchema", ""), schema);
  EXPECT_EQ(ini.ReadString("Load", "DestTable", ""), "E2E_SESS_SCHEMA");
  DropTable(*c, "E2E_SESS_SCHEMA");
}

TEST(SessionMaker, CreateMakesATableThatFitsTheSamples) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  // create=yes refuses a table that exists, so one left by an earlier run would fail the first
  // call.
  DropTable(*c, "E2E_SESS_NEW");
  const std::string book =
      test::WriteBook(dir.File("stock.xlsx"), {{"Item Code", "Label", "Qty", "Unit-Price", "Counted On"},
                                               {"X-007", "bolts", "12", "0.25", "2026-03-01"},
                                               {"X-012", "nuts", "7", "0.5", "2026-03-02"},
                                               {"Y-113", "washers", "300", "0.05", "2026-03-03"}});
  const std::string session = dir.File("stock.xlf");
  const test::TRunResult r =
      SessionMaker({"workbook=" + book, "table=e2e_sess_new", "create=yes", "out=" + session});
  ASSERT_EQ(r.Status, SessionMade) << r.Err << r.Out;
  EXPECT_NE(r.Out.find("create table"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("\"Unit-Price\" -> UNIT_PRICE"), std::string::npos) << r.Out;
  // Ordering by COLUMN_ID also checks that the fields follow the order of the sheet's columns. The
  // types come from the samples: 12, 7 and 300 give NUMBER, 2026-03-01 gives DATE, and X-007 stays
  // text. Spaces and the hyphen in the headers become underscores.
  EXPECT_EQ(
      test::QueryRows(*c,
                      "select COLUMN_NAME, DATA_TYPE from ALL_TAB_COLUMNS where TABLE_NAME = 'E2E_SESS_NEW' "
                      "order by COLUMN_ID"),
      (TStringList{"ITEM_CODE|VARCHAR2", "LABEL|VARCHAR2", "QTY|NUMBER", "UNIT_PRICE|NUMBER",
                   "COUNTED_ON|DATE"}));

  const std::string log = dir.File("stock.log");
  EXPECT_EQ(Load(session, log), ExitSuccess) << test::ReadFileBytes(log);
  // to_char fixes the form of the date, so the comparison does not depend on how the connection
  // prints dates.
  EXPECT_EQ(
      test::QueryRows(*c,
                      "select \"ITEM_CODE\", \"QTY\", \"UNIT_PRICE\", to_char(\"COUNTED_ON\", 'YYYY-MM-DD') "
                      "from \"E2E_SESS_NEW\" order by 1"),
      (TStringList{"X-007|12|0.25|2026-03-01", "X-012|7|0.5|2026-03-02", "Y-113|300|0.05|2026-03-03"}));

  // The table exists now: create=yes refuses to make it again.
  const test::TRunResult again =
      SessionMaker({"workbook=" + book, "table=E2E_SESS_NEW", "create=yes", "out=" + dir.File("other.xlf")});
  // This run writes to a new file name, so the refusal comes from the existing table and not from
  // the session file already made.
  EXPECT_EQ(again.Status, SessionBadParameters);
  EXPECT_NE(again.Err.find("exists already"), std::string::npos) << again.Err;
  EXPECT_FALSE(fs::exists(dir.File("other.xlf")));
  DropTable(*c, "E2E_SESS_NEW");
}

// The folder form: a .xln over every workbook of the folder, the first one sampled.
TEST(SessionMaker, FolderSessionLoadsEveryWorkbook) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  DropTable(*c, "E2E_SESS_SALES");
  const std::string folder = dir.File("monthly");
  fs::create_directories(folder);
  for (const char* month : {"01", "02", "03"})
    fs::copy_file(ExamplesDir + "/monthly/sales-2026-" + month + ".xlsx",
                  folder + "/sales-2026-" + month + ".xlsx");
  // A folder's session takes the .xln extension; the last test shows that .xln is refused for a
  // single workbook.
  const std::string session = dir.File("monthly.xln");
  const test::TRunResult r =
      SessionMaker({"folder=" + folder, "table=E2E_SESS_SALES", "create=yes", "out=" + session});
  ASSERT_EQ(r.Status, SessionMade) << r.Err << r.Out;
  EXPECT_NE(r.Out.find("\"Sale Date\" -> SALE_DATE (DATE)\n"), std::string::npos) << r.Out;
  TIniFile ini(session);
  EXPECT_EQ(ini.ReadString("Load", "ConvertType", ""), "ExcelSetToTable");
  EXPECT_EQ(ini.ReadString("Load", "DataFolder", ""), folder);
  EXPECT_EQ(ini.ReadString("Load", "Filter", ""), "*.xlsx");

  const std::string log = dir.File("monthly.log");
  EXPECT_EQ(Load(session, log), ExitSuccess) << test::ReadFileBytes(log);
  EXPECT_EQ(test::Scalar(*c, "select count(*) from \"E2E_SESS_SALES\""), "45");
  // The row total alone could not tell which files the rows came from. Three different months show
  // that the load went beyond the workbook that was sampled.
  EXPECT_EQ(test::Scalar(*c, "select count(distinct to_char(\"SALE_DATE\", 'MM')) from \"E2E_SESS_SALES\""),
            "3");
  DropTable(*c, "E2E_SESS_SALES");
}

// What cannot be read is said before anything is written.
TEST(SessionMaker, MissingWorkbookSheetOrTableWriteNothing) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  // A valid workbook with one column, so that each case using it fails only for the reason it
  // names.
  const std::string book = test::WriteBook(dir.File("b.xlsx"), {{"ID"}, {"1"}});
  const std::string out = dir.File("s.xlf");
  struct Case {
    const char* name;
    TStringList args;
    int status;
    const char* message;
  };
  // A source or table that cannot be found gives SessionSourceFailed, while arguments that are
  // wrong in themselves give SessionBadParameters. The latter cases name table T, which this test
  // does not create, so they also expect the arguments to be refused before the table is missed.
  const Case cases[] = {
      {"missing workbook",
       {"workbook=" + dir.File("none.xlsx"), "table=T", "out=" + out},
       SessionSourceFailed,
       "none.xlsx"},
      {"missing sheet",
       {"workbook=" + book, "sheet=Nope", "table=T", "out=" + out},
       SessionSourceFailed,
       "Nope"},
      {"missing table",
       {"workbook=" + book, "table=E2E_NO_SUCH_TABLE", "out=" + out},
       SessionSourceFailed,
       "does not exist; create it first, or give create=yes"},
      {"session of a workbook must be .xlf",
       {"workbook=" + book, "table=T", "out=" + dir.File("s.xln")},
       SessionBadParameters,
       "a workbook's session is a .xlf file"},
      {"update without key",
       {"workbook=" + book, "table=T", "load=update", "out=" + out},
       SessionBadParameters,
       "need the key field"},
      {"unknown parameter",
       {"workbok=" + book, "table=T", "out=" + out},
       SessionBadParameters,
       "unknown parameter \"workbok\""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const test::TRunResult r = SessionMaker(k.args);
    EXPECT_EQ(r.Status, k.status) << r.Err;
    EXPECT_NE(r.Err.find(k.message), std::string::npos) << r.Err;
    // The cases share this path and nothing removes it between them, so a file written by one case
    // makes the later ones fail too. The SCOPED_TRACE name of the first failure points to the
    // cause.
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace
}  // namespace qm
