// The data-access component against the throwaway Oracle-compatible server
// (scripts/testdb.sh): connection, binds, array execution and its all-or-none
// contract, statement-level rollback, typed fetches and the field types of
// each Oracle column type, the catalog lists, the script runner and errors.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TestDatabase.h"
#include "common/ULocaleProfile.h"
#include "db/access/UUniMetaData.h"
#include "db/access/UUniScript.h"

namespace qm {
namespace {

using test::Exec;
using test::Scalar;

// The fixture holds no connection; tests open their own. Those that create tables drop them first
// rather than at the end, so leftovers of an aborted run do not break the next one. The table
// names are fixed, which means two runs at once on the same schema would disturb each other.
class AccessDb : public ::testing::Test {
 protected:
  // Drops the named tables of the test schema (quoted names, as Oracle users' objects).
  void Drop(TUniConnection& c, std::initializer_list<const char*> tables) {
    // The cascade also removes dependent objects, such as the view that the catalog test builds on
    // its table. The name goes between the quotes unchanged, so its case must match the one used
    // in the create statement.
    for (const char* t : tables) {
      TUniScript s(&c);
      s.SetSQL(std::string("drop table if exists \"") + t + "\" cascade");
      s.Execute();
    }
  }
};

TEST_F(AccessDb, ConnectReportsVersionAndDisconnects) {
  // The macro declares c as a unique_ptr and returns from the test when no server is configured,
  // so it has to stand in the test body itself, ahead of the first use of c.
  QM_REQUIRE_TEST_DB(c);
  EXPECT_TRUE(c->Connected());
  EXPECT_NE(c->ServerVersion().find("PostgreSQL 15"), std::string::npos) << c->ServerVersion();
  // The expected schema falls back to the user name when the environment gives none.
  EXPECT_EQ(Scalar(*c, "select SYS_CONTEXT('USERENV','CURRENT_SCHEMA') CURRENT_SCHEMA from dual"),
            test::TestDbConfig().Schema);
  c->Disconnect();
  EXPECT_FALSE(c->Connected());
  EXPECT_EQ(c->ServerVersion(), "");
  // A query reconnects a disconnected connection.
  EXPECT_EQ(Scalar(*c, "select 1 from dual"), "1");
}

// TO_DATE and TO_TIMESTAMP read what Oracle's string-to-date rules accept: MM, MON and
// MONTH stand for each other, RR and RRRR read as YY and YYYY, case and punctuation are
// free; FX asks for the exact layout.
TEST_F(AccessDb, DateMasksAcceptWhatOracleAccepts) {
  QM_REQUIRE_TEST_DB(c);
  struct Case {
    const char* value;
    const char* mask;
    const char* expected;  // "" when the server refuses the value
  } cases[] = {
      {"15 Dec 2024", "DD MONTH YYYY", "2024-12-15 00:00:00"},
      {"15 December 2024", "DD MON YYYY", "2024-12-15 00:00:00"},
      {"15 December 2024", "DD MONTH YYYY", "2024-12-15 00:00:00"},
      {"15/DEC/2024", "DD/MM/YYYY", "2024-12-15 00:00:00"},
      {"15/12/2024", "DD/MM/YYYY", "2024-12-15 00:00:00"},
      {"15-december-2024", "dd.mon.yyyy", "2024-12-15 00:00:00"},
      {"15 May 2024", "DD MONTH YYYY", "2024-05-15 00:00:00"},
      {"2024-12-15", "RRRR-MM-DD", "2024-12-15 00:00:00"},
      {"15 12 2024", "DD MM RR", "2024-12-15 00:00:00"},
      {"2024-03-05 12:00:00", "YYYY-MM-DD HH24:MI:SS", "2024-03-05 12:00:00"},
      {"15 December 2024", "FXDD MON YYYY", ""},
      {"15 Decem 2024", "DD MON YYYY", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.value) + " / " + k.mask);
    // Value and mask are pasted into the SQL without escaping, so a case must not contain a single
    // quote.
    const std::string select = std::string("select to_char(to_date('") + k.value + "','" + k.mask +
                               "'),'YYYY-MM-DD HH24:MI:SS') from dual";
    // An empty expected text marks a refusal, so the first character decides which branch runs.
    if (*k.expected) {
      EXPECT_EQ(Scalar(*c, select), k.expected);
      // The same pair must give the same moment through TO_TIMESTAMP, here with the language of
      // the month names given explicitly.
      EXPECT_EQ(Scalar(*c, std::string("select to_char(to_timestamp('") + k.value + "','" + k.mask +
                               "','NLS_DATE_LANGUAGE=AMERICAN'),'YYYY-MM-DD HH24:MI:SS') from dual"),
                k.expected);
    } else {
      // The refusals run on the connection shared by the whole loop, so a failed query must not
      // spoil the ones after it.
      EXPECT_THROW(Scalar(*c, select), Exception);
    }
  }
  // FF reads the fraction as Oracle does, up to six digits here.
  EXPECT_EQ(Scalar(*c,
                   "select to_char(to_timestamp('15 December 2024 10:11:12.5','DD MON YYYY HH24:MI:SS.FF',"
                   "'NLS_DATE_LANGUAGE=AMERICAN'),'HH24:MI:SS.FF3') from dual"),
            "10:11:12.500");
}

TEST_F(AccessDb, WrongPasswordCarriesServerText) {
  test::TTestDbConfig cfg = test::TestDbConfig();
  // The macro would connect with the right password, so the rule of skipping locally and failing
  // under CI is repeated by hand.
  if (cfg.Server.empty()) {
    if (test::RunningInCI()) FAIL() << "QUILLMET_TEST_DB is not set";
    GTEST_SKIP();
  }
  TUniConnection c;
  // Only the password is changed; server and user stay valid, so the login is what fails.
  cfg.Password = "not-the-password";
  test::ConfigureTestConnection(c, cfg);
  try {
    c.Connect();
    // FAIL returns from the test instead of throwing, so the handler below does not swallow it.
    FAIL() << "connected with a wrong password";
  } catch (const Exception& e) {
    // Both parts are required: the Oracle error code, and the PostgreSQL server's own wording kept
    // next to it.
    EXPECT_NE(std::string(e.what()).find("ORA-01017"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("password authentication failed"), std::string::npos) << e.what();
  }
}

TEST_F(AccessDb, ParameterisedInsertAndTypedFetch) {
  QM_REQUIRE_TEST_DB(c);
  Drop(*c, {"ACC_T1"});
  Exec(*c,
       "create table \"ACC_T1\" (\"ID\" number(9) primary key, \"AMOUNT\" number(12,2), \"NAME\" "
       "varchar2(20), "
       "\"WHEN\" date, \"NOTE\" clob, \"DATA\" blob, \"FLAG\" number(1))");
  // The query works through a raw pointer to the connection. It is declared after c and therefore
  // destroyed before it; keep that order.
  TUniQuery ins(c.get());
  ins.SetSQL(
      "insert into \"ACC_T1\" (\"ID\",\"AMOUNT\",\"NAME\",\"WHEN\",\"NOTE\",\"DATA\",\"FLAG\") "
      "values (:id, :amount, :name, to_date(:when,'yyyy-mm-dd hh24:mi:ss'), :note, :data, :flag)");
  ins.ParamByName("id").SetAsInteger(1);
  ins.ParamByName("amount").SetAsFloat(1234.5);
  // The quote and the non-ASCII letter travel as a bound value, so neither needs escaping in the
  // statement.
  ins.ParamByName("name").SetAsWideString("Zoë O'Brien");
  // The date is bound as text and converted by the TO_DATE in the statement, whose explicit mask
  // makes it independent of the session's date format.
  ins.ParamByName("when").SetAsString("2024-02-29 13:14:15");
  // The wide memo is handed over as UTF-16LE bytes, yet AsString must return the UTF-8 text below.
  ins.ParamByName("note").SetBlobData(Utf8ToUtf16LE("long text ü"), TFieldType::ftWideMemo);
  // The length is given because the first byte is zero; without it the std::string would end up
  // empty.
  ins.ParamByName("data").SetBlobData(std::string("\x00\x01\xff", 3), TFieldType::ftOraBlob);
  ins.ParamByName("flag").SetAsBoolean(true);
  ins.ExecSQL();
  EXPECT_EQ(ins.RowsAffected(), 1);

  // NULLs, and an empty string bound as NULL as Oracle does.
  ins.ParamByName("id").SetAsInteger(2);
  // The same query object runs again, and all seven parameters are set anew so that no value of
  // the first row carries over.
  ins.ParamByName("amount").Clear();
  ins.ParamByName("name").SetAsString("");
  ins.ParamByName("when").Clear();
  ins.ParamByName("note").Clear();
  ins.ParamByName("data").Clear();
  ins.ParamByName("flag").SetAsBoolean(false);
  ins.ExecSQL();

  TUniQuery q(c.get());
  q.SetSQL("select * from \"ACC_T1\" where \"ID\" >= :low order by \"ID\"");
  q.ParamByName("low").SetAsInteger(1);
  q.Open();
  // Stops the test here if nothing came back, before fields of a missing row are read.
  ASSERT_FALSE(q.Eof());
  EXPECT_EQ(q.FieldByName("ID").AsInteger(), 1);
  EXPECT_DOUBLE_EQ(q.FieldByName("AMOUNT").AsFloat(), 1234.5);
  // The raw text has no padding to the column's scale: 1234.5, not 1234.50.
  EXPECT_EQ(q.FieldByName("AMOUNT").RawText(), "1234.5");
  EXPECT_EQ(q.FieldByName("NAME").AsString(), "Zoë O'Brien");
  // The value is a day number plus a fraction of a day, so date and time are encoded apart and
  // added.
  EXPECT_DOUBLE_EQ(q.FieldByName("WHEN").AsDateTime(), EncodeDate(2024, 2, 29) + EncodeTime(13, 14, 15, 0));
  EXPECT_EQ(q.FieldByName("NOTE").AsString(), "long text ü");
  EXPECT_EQ(q.FieldByName("DATA").RawText(), std::string("\x00\x01\xff", 3));
  EXPECT_EQ(q.FieldByName("FLAG").AsInteger(), 1);
  {
    // The row was fetched before this profile is set, so AsString must apply the separators and
    // formats at the moment it is called. The block limits the life of the scoped profile to the
    // two checks inside it.
    TLocaleProfile p = TLocaleProfile::EnglishUS();
    p.DecimalSeparator = ",";
    p.ShortDateFormat = "dd.mm.yyyy";
    p.LongTimeFormat = "hh:nn:ss";
    TScopedLocaleProfile scoped(p);
    EXPECT_EQ(q.FieldByName("AMOUNT").AsString(), "1234,5");
    EXPECT_EQ(q.FieldByName("WHEN").AsString(), "29.02.2024 13:14:15");
  }
  q.Next();
  ASSERT_FALSE(q.Eof());
  // NAME is in the list because its empty string was stored as NULL. ID and FLAG are not, as they
  // were given real values.
  for (const char* f : {"AMOUNT", "NAME", "WHEN", "NOTE", "DATA"}) {
    SCOPED_TRACE(f);
    EXPECT_TRUE(q.FieldByName(f).IsNull());
  }
  q.Next();
  EXPECT_TRUE(q.Eof());
  EXPECT_EQ(q.RecordCount(), 2);
}

TEST_F(AccessDb, FieldTypesFollowTheOracleMapping) {
  QM_REQUIRE_TEST_DB(c);
  Drop(*c, {"ACC_TYPES"});
  Exec(*c,
       "create table \"ACC_TYPES\" (\"D\" date, \"TS\" timestamp, \"TSZ\" timestamp with time zone, "
       "\"N9\" number(9,0), \"N10\" number(10), \"N18\" number(18,0), \"N19\" number(19,0), \"N\" number, "
       "\"N52\" number(5,2), \"V\" varchar2(30), \"C\" char(3), \"NV\" nvarchar2(30), \"CL\" clob, \"BL\" "
       "blob, "
       "\"R\" raw(16))");
  TUniQuery q(c.get());
  // The condition is never true, so the field types have to come from the description of the
  // result, not from fetched values.
  q.SetSQL("select * from \"ACC_TYPES\" where 1=0");
  q.SetUniDirectional(true);
  q.SetFetchRows(1);
  q.Open();
  struct Case {
    const char* name;
    TFieldType type;
  };
  // The digits of a NUMBER without a scale choose the type: up to 9 fit a 32-bit integer, 10 to 18
  // a 64-bit one, and 19 no longer fit in full, so N19 becomes a float. N has no precision and N52
  // has decimals, so both are floats too. The rows must keep the column order of the create
  // statement, as they are matched by position.
  const Case cases[] = {
      {"D", TFieldType::ftDateTime}, {"TS", TFieldType::ftTimeStamp}, {"TSZ", TFieldType::ftTimeStampOffset},
      {"N9", TFieldType::ftInteger}, {"N10", TFieldType::ftLargeint}, {"N18", TFieldType::ftLargeint},
      {"N19", TFieldType::ftFloat},  {"N", TFieldType::ftFloat},      {"N52", TFieldType::ftFloat},
      {"V", TFieldType::ftString},   {"C", TFieldType::ftString},     {"NV", TFieldType::ftWideString},
      {"CL", TFieldType::ftOraClob}, {"BL", TFieldType::ftOraBlob},   {"R", TFieldType::ftVarBytes},
  };
  // An ASSERT, because the loop below indexes the fields by this count.
  ASSERT_EQ(q.FieldCount(), static_cast<int>(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(q.Fields(static_cast<int>(i)).Name(), cases[i].name);
    // The names of the types are compared so that a failure prints words, not enum numbers.
    EXPECT_EQ(FieldTypeName(q.Fields(static_cast<int>(i)).DataType()), FieldTypeName(cases[i].type));
  }
  EXPECT_TRUE(q.Eof());

  // CHAR values lose their padding unless TrimFixedChar is switched off.
  Exec(*c, "insert into \"ACC_TYPES\" (\"C\") values ('ab')");
  TUniQuery chars(c.get());
  chars.SetSQL("select \"C\" from \"ACC_TYPES\"");
  chars.Open();
  EXPECT_EQ(chars.Fields(0).AsString(), "ab");
  // The option is changed on an open query and takes effect with the next Open, which runs the
  // select again: char(3) then gives "ab" plus one blank.
  chars.Options().TrimFixedChar = false;
  chars.Open();
  EXPECT_EQ(chars.Fields(0).AsString(), "ab ");
}

// Fills rows [0, n) of the two parameters of an insert into ACC_ARR.
void FillArray(TUniQuery& ins, int n, int badRow) {
  // The value arrays get their size before the loop fills them. Parameters 0 and 1 are the ID and
  // the text in the order they appear in the statement, so the insert must name them in that
  // order.
  ins.Params().SetValueCount(n);
  ins.Params()[0].SetDataType(TFieldType::ftInteger);
  ins.Params()[1].SetDataType(TFieldType::ftString);
  for (int i = 0; i < n; ++i) {
    // IDs are one above the position: position 7 holds ID 8. badRow is a position counted from 0,
    // and -1 matches no row.
    ins.Params()[0].Values(i).SetAsInteger(i + 1);
    // The bad text has 25 characters against a varchar2(10), while "row 999" still fits with 7.
    ins.Params()[1].Values(i).SetAsString(i == badRow ? "this text is far too long"
                                                      : "row " + std::to_string(i));
  }
}

TEST_F(AccessDb, ArrayExecutionIsAllOrNone) {
  QM_REQUIRE_TEST_DB(c);
  Drop(*c, {"ACC_ARR"});
  Exec(*c, "create table \"ACC_ARR\" (\"ID\" number(9) primary key, \"TXT\" varchar2(10))");
  TUniQuery ins(c.get());
  ins.SetSQL("insert into \"ACC_ARR\" (\"ID\",\"TXT\") values (:p_ID_0,:p_TXT_0)");

  FillArray(ins, 1000, -1);
  // A steady clock is used so that a change of the system time during the batch cannot distort the
  // measurement.
  auto start = std::chrono::steady_clock::now();
  ins.Execute(1000);
  auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // The time goes into the test report, so a slowdown can be seen before it reaches the limit.
  RecordProperty("array_1000_rows_ms", static_cast<int>(ms));
  EXPECT_EQ(ins.RowsAffected(), 1000);
  EXPECT_EQ(Scalar(*c, "select count(1) from \"ACC_ARR\""), "1000");
  // One round trip for the batch, not one per row: far below a second on a local server.
  EXPECT_LT(ms, 2000) << "1000-row array execution took " << ms << " ms";

  // A batch whose row 234 is rejected leaves none of its rows behind, and the message is the server's.
  Exec(*c, "delete from \"ACC_ARR\"");
  // Position 233 is row 234 of the batch, so 233 good rows stand before it and must vanish with
  // it.
  FillArray(ins, 500, 233);
  try {
    ins.Execute(500);
    FAIL() << "the batch was accepted";
  } catch (const Exception& e) {
    // Searching backwards from position 0 can only match at the start, which makes this a
    // starts-with test.
    EXPECT_EQ(std::string(e.what()).rfind("ORA-12899: ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("too long"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Scalar(*c, "select count(1) from \"ACC_ARR\""), "0");

  // The same inside a transaction: the failing batch is undone, earlier work of the transaction stays.
  c->StartTransaction();
  Exec(*c, "insert into \"ACC_ARR\" values (9999, 'kept')");
  // The parameters still hold the 500 values with the bad row, so the batch fails again without
  // being refilled.
  EXPECT_THROW(ins.Execute(500), Exception);
  EXPECT_TRUE(c->InTransaction());
  FillArray(ins, 10, -1);
  // IDs 1 to 10 join the 9999 inserted before the failure, which gives the 11 rows counted after
  // the commit.
  ins.Execute(10, 0);
  c->Commit();
  EXPECT_EQ(Scalar(*c, "select count(1) from \"ACC_ARR\""), "11");

  // Offset and row count select positions of the value arrays.
  Exec(*c, "delete from \"ACC_ARR\"");
  FillArray(ins, 10, -1);
  // Three rows from position 7 are positions 7, 8 and 9, that is IDs 8 to 10.
  ins.Execute(3, 7);
  EXPECT_EQ(Scalar(*c, "select min(\"ID\") || '-' || max(\"ID\") from \"ACC_ARR\""), "8-10");
  // Five rows from position 7 would reach position 11, but only positions 0 to 9 were filled.
  EXPECT_THROW(ins.Execute(5, 7), Exception);
}

// An array statement is prepared once, in the pipeline of its first batch, and only executed
// by later batches: also when that first batch failed (the statement outlives the rolled-back
// rows), and a statement whose parse failed is parsed again by its next execution.
TEST_F(AccessDb, ArrayStatementIsPreparedOnceAcrossBatches) {
  QM_REQUIRE_TEST_DB(c);
  Drop(*c, {"ACC_PREP"});
  const std::string insert = "insert into \"ACC_PREP\" (\"ID\",\"TXT\") values (:p_ID_0,:p_TXT_0)";
  // pg_prepared_statements shows the statements of the current session only, so the count must run
  // on the connection that executes the insert. The pattern is anchored at "insert", which keeps
  // this select from counting itself.
  const std::string preparedCount =
      "select count(1) from pg_prepared_statements where statement like 'insert into \"ACC_PREP\"%'";
  TUniQuery ins(c.get());
  ins.SetSQL(insert);
  FillArray(ins, 20, -1);
  EXPECT_THROW(ins.Execute(20), Exception);  // no table yet: the parse fails
  EXPECT_EQ(Scalar(*c, preparedCount), "0");

  Exec(*c, "create table \"ACC_PREP\" (\"ID\" number(9) primary key, \"TXT\" varchar2(10))");
  // Now the table exists, so the parse succeeds and the text at position 7 is what fails. No row
  // may remain, yet the statement must stay prepared.
  FillArray(ins, 20, 7);
  EXPECT_THROW(ins.Execute(20), Exception);
  EXPECT_EQ(Scalar(*c, "select count(1) from \"ACC_PREP\""), "0");
  EXPECT_EQ(Scalar(*c, preparedCount), "1");

  for (int batch = 0; batch < 3; ++batch) {
    FillArray(ins, 20, -1);
    // Replaces the IDs 1 to 20 from FillArray, which would repeat in the second batch. The three
    // batches use 0 to 19, 100 to 119 and 200 to 219, hence 60 rows from 0 to 219.
    for (int i = 0; i < 20; ++i) ins.Params()[0].Values(i).SetAsInteger(batch * 100 + i);
    ins.Execute(20);
    EXPECT_EQ(ins.RowsAffected(), 20);
  }
  EXPECT_EQ(Scalar(*c, "select count(1) || ',' || min(\"ID\") || ',' || max(\"ID\") from \"ACC_PREP\""),
            "60,0,219");
  // Still one: neither the three good batches nor the failed one before them left a second copy.
  EXPECT_EQ(Scalar(*c, preparedCount), "1");
  // A new text is a new statement and the old one is released; inside a transaction its
  // first batch fails back to its savepoint and the statement stays prepared.
  ins.SetSQL(insert + " ");
  c->StartTransaction();
  FillArray(ins, 5, 2);
  // IDs from 1000 up stay clear of the committed rows, so the overlong text at position 2 is the
  // only cause of failure.
  for (int i = 0; i < 5; ++i) ins.Params()[0].Values(i).SetAsInteger(1000 + i);
  EXPECT_THROW(ins.Execute(5), Exception);
  // The new text differs by a trailing blank and matches the same pattern as the old one, so a
  // count of 1 also proves that the old statement is gone.
  EXPECT_EQ(Scalar(*c, preparedCount), "1");
  FillArray(ins, 2, -1);
  // Uses IDs 1000 and 1001 of the failed batch again, which works only if its rows were really
  // undone.
  for (int i = 0; i < 2; ++i) ins.Params()[0].Values(i).SetAsInteger(1000 + i);
  ins.Execute(2);
  c->Commit();
  EXPECT_EQ(Scalar(*c, "select count(1) from \"ACC_PREP\" where \"ID\" >= 1000"), "2");
  EXPECT_EQ(Scalar(*c, preparedCount), "1");
}

TEST_F(AccessDb, FailingStatementInTransactionKeepsEarlierRows) {
  QM_REQUIRE_TEST_DB(c);
  Drop(*c, {"ACC_TX"});
  Exec(*c, "create table \"ACC_TX\" (\"ID\" number(9) primary key)");
  TUniQuery ins(c.get());
  ins.SetSQL("insert into \"ACC_TX\" (\"ID\") values (:id)");
  // Prepared once, ahead of the transaction; the same query object must go on working after the
  // failed execution below.
  ins.Prepare();
  c->StartTransaction();
  for (int id : {1, 2}) {
    ins.ParamByName("id").SetAsInteger(id);
    ins.ExecSQL();
  }
  // ID 1 was inserted in this same transaction and is not committed yet, but it already counts as
  // a duplicate.
  ins.ParamByName("id").SetAsInteger(1);
  try {
    ins.ExecSQL();
    FAIL() << "duplicate key accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("ORA-00001: ", 0), 0u) << e.what();
  }
  // PostgreSQL by itself refuses further statements in a transaction after an error. That this
  // insert runs, and that IDs 1 and 2 survive, shows that only the failing statement was undone.
  ins.ParamByName("id").SetAsInteger(3);
  ins.ExecSQL();  // the transaction goes on after the failure
  c->Commit();
  EXPECT_EQ(Scalar(*c, "select count(1) from \"ACC_TX\""), "3");

  c->StartTransaction();
  ins.ParamByName("id").SetAsInteger(4);
  ins.ExecSQL();
  c->Rollback();
  EXPECT_FALSE(c->InTransaction());
  EXPECT_EQ(Scalar(*c, "select count(1) from \"ACC_TX\""), "3");
}

// A call timeout ends a statement that runs longer instead of waiting for ever: the
// client keeps the deadline and cancels the statement, which ends the call as a lost
// connection with the call-timeout message; the cancelled session stays usable.
TEST_F(AccessDb, CallTimeoutEndsALongStatement) {
  // The macro connects at once, which would be too late for the options below, so this test reads
  // the configuration and connects on its own.
  test::TTestDbConfig cfg = test::TestDbConfig();
  if (cfg.Server.empty()) {
    if (test::RunningInCI()) FAIL() << "QUILLMET_TEST_DB is not set";
    GTEST_SKIP();
  }
  TUniConnection c;
  test::ConfigureTestConnection(c, cfg);
  // The timeout is given in seconds and set before Connect.
  c.SpecificOptions().SetValues("CallTimeout", "1");
  c.SpecificOptions().SetValues("KeepAlive", "1");
  c.Connect();
  const auto start = std::chrono::steady_clock::now();
  TUniQuery q(&c);
  q.SetSQL("select pg_sleep(10) from dual");
  try {
    q.Open();
    FAIL() << "a 10 s statement outlived a 1 s call timeout";
  } catch (const ECallTimeout& e) {
    EXPECT_EQ(std::string(e.what()), ECallTimeout::CallTimeoutMessage(1));
  }
  // Three seconds leave room above the 1 s deadline and stay well below the 10 s the statement
  // would need.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(Scalar(c, "select 1 from dual"), "1");
}

TEST_F(AccessDb, ErrorsCarryTheServerText) {
  QM_REQUIRE_TEST_DB(c);
  TUniQuery q(c.get());
  q.SetSQL("select * from \"NO_SUCH_TABLE\"");
  try {
    q.Open();
    FAIL();
  } catch (const Exception& e) {
    // The whole text is compared, so the Oracle code must be followed by the server's message with
    // nothing added or lost.
    EXPECT_EQ(std::string(e.what()), "ORA-00942: relation \"NO_SUCH_TABLE\" does not exist");
  }
  // The connection stays usable.
  EXPECT_EQ(Scalar(*c, "select sysdate - sysdate from dual"), "0");
}

TEST_F(AccessDb, FetchInBlocks) {
  QM_REQUIRE_TEST_DB(c);
  TUniQuery q(c.get());
  q.SetSQL("select generate_series(1, 25) as n from dual");
  // 25 rows in blocks of 7 take four fetches of 7, 7, 7 and 4 rows, so the loop crosses block
  // borders and ends on a partial block.
  q.SetFetchRows(7);
  q.Open();
  int64_t sum = 0, rows = 0;
  for (; !q.Eof(); q.Next()) {
    sum += q.Fields(0).AsInteger();
    ++rows;
    // While rows are still being fetched, the count must cover at least the rows already visited;
    // it need not be the total.
    EXPECT_EQ(q.RecordCount() >= rows, true);
  }
  EXPECT_EQ(rows, 25);
  // 25 * 26 / 2 = 325. Together with the row count this catches a row repeated in place of a lost
  // one at a block border.
  EXPECT_EQ(sum, 325);
}

TEST_F(AccessDb, CatalogListsTablesColumnsAndIndexes) {
  QM_REQUIRE_TEST_DB(c);
  const std::string schema = test::TestDbConfig().Schema;
  Drop(*c, {"ACC_CAT"});
  TUniScript s(c.get());
  // The order matters: the view is dropped before it is created again, and the table has to exist
  // before its indexes and the view.
  s.SetSQL(
      "drop view if exists \"ACC_CAT_V\";\n"
      "create table \"ACC_CAT\" (\"ID\" number(9) not null, \"CODE\" varchar2(12), \"AMT\" number(10,2) "
      "default 0,"
      " constraint \"PK_ACC_CAT\" primary key (\"ID\"));\n"
      "create unique index \"ACC_CAT_CODE\" on \"ACC_CAT\" (\"CODE\");\n"
      "create index \"ACC_CAT_MULTI\" on \"ACC_CAT\" (\"AMT\", \"CODE\");\n"
      "create view \"ACC_CAT_V\" as select * from \"ACC_CAT\";\n");
  s.Execute();

  // Joins the whole result into one string such as "[ACC_CAT|TABLE]", so a comparison covers the
  // number of rows and their order as well as their values.
  auto list = [&](const char* kind, std::initializer_list<std::pair<const char*, const char*>> restrictions,
                  std::initializer_list<const char*> fields) {
    // A new object for each call, so restrictions of an earlier list cannot narrow the next one.
    TUniMetaData md(c.get());
    md.SetMetaDataKind(kind);
    for (const auto& [k, v] : restrictions) md.Restrictions().SetValues(k, v);
    md.Open();
    std::string out;
    for (; !md.Eof(); md.Next()) {
      std::string row;
      // The bar is left out while the row text is empty, so the first field asked for must never
      // be empty. The callers therefore put a name first.
      for (const char* f : fields) row += (row.empty() ? "" : "|") + md.FieldByName(f).AsString();
      out += "[" + row + "]";
    }
    return out;
  };
  EXPECT_EQ(
      list("Tables", {{"TABLE_SCHEMA", schema.c_str()}, {"TABLE_NAME", "ACC_CAT"}, {"TABLE_TYPE", "TABLE"}},
           {"TABLE_NAME", "TABLE_TYPE"}),
      "[ACC_CAT|TABLE]");
  EXPECT_EQ(
      list("Tables", {{"TABLE_SCHEMA", schema.c_str()}, {"TABLE_NAME", "ACC_CAT_V"}, {"TABLE_TYPE", "VIEW"}},
           {"TABLE_NAME", "TABLE_TYPE"}),
      "[ACC_CAT_V|VIEW]");
  EXPECT_EQ(
      list("Tables", {{"TABLE_SCHEMA", schema.c_str()}, {"TABLE_NAME", "ACC_CAT_V"}, {"TABLE_TYPE", "TABLE"}},
           {"TABLE_NAME"}),
      "");
  // Empty places are NULLs: CODE has no precision, scale or default. NULLABLE is 0 for ID, which
  // was declared not null, and 1 for the other two.
  EXPECT_EQ(list("Columns", {{"TABLE_SCHEMA", schema.c_str()}, {"TABLE_NAME", "ACC_CAT"}},
                 {"COLUMN_NAME", "DATA_TYPE", "DATA_PRECISION", "DATA_SCALE", "NULLABLE", "DEFAULT_VALUE"}),
            "[ID|NUMBER|9|0|0|][CODE|VARCHAR2|||1|][AMT|NUMBER|10|2|1|0]");
  // The primary key brings an index under the constraint's name, so three are listed although only
  // two were created by statement.
  EXPECT_EQ(list("Indexes", {{"TABLE_SCHEMA", schema.c_str()}, {"TABLE_NAME", "ACC_CAT"}},
                 {"INDEX_NAME", "UNIQUE"}),
            "[ACC_CAT_CODE|True][ACC_CAT_MULTI|False][PK_ACC_CAT|True]");
  // Positions start at 1 and follow the index definition: AMT comes first here although CODE comes
  // first in the table.
  EXPECT_EQ(list("IndexColumns", {{"TABLE_SCHEMA", schema.c_str()}, {"INDEX_NAME", "ACC_CAT_MULTI"}},
                 {"COLUMN_NAME", "COLUMN_POSITION"}),
            "[AMT|1][CODE|2]");
  TUniMetaData bad(c.get());
  bad.SetMetaDataKind("Procedures");
  // An unsupported kind is accepted when it is set and raises only on Open.
  EXPECT_THROW(bad.Open(), Exception);
}

TEST_F(AccessDb, ScriptStopsAtFirstFailingStatement) {
  QM_REQUIRE_TEST_DB(c);
  Drop(*c, {"ACC_SCR"});
  TUniScript s(c.get());
  std::string failed, message;
  // The handler is told about the failure but does not absorb it: Execute still throws below.
  s.OnError = [&](const std::string& statement, const std::string& msg) {
    failed = statement;
    message = msg;
  };
  s.SetSQL(
      "create table \"ACC_SCR\" (\"ID\" number(9));\n"
      "insert into \"ACC_SCR\" values (1);\n"
      "insert into \"ACC_SCR\" values ('not a number');\n"
      "insert into \"ACC_SCR\" values (3);\n");
  EXPECT_THROW(s.Execute(), Exception);
  // The failing statement is counted too: the create, the first insert and the refused one. The
  // fourth is never reached.
  EXPECT_EQ(s.ExecutedCount(), 3);
  // The handler gets the statement without its semicolon or line break.
  EXPECT_EQ(failed, "insert into \"ACC_SCR\" values ('not a number')");
  EXPECT_EQ(message.rfind("ORA-01722: ", 0), 0u) << message;
  // Row 1 stays, since a failing script does not undo the statements that ran before it.
  EXPECT_EQ(Scalar(*c, "select count(1) from \"ACC_SCR\""), "1");

  // A statement ended by a "/" line, with a macro given a value before the run.
  s.SetSQL("insert into \"ACC_SCR\" values (&id);\n/\n");
  // The macro stands in the statement text, not in a bind, so its value is given as text and
  // becomes the literal 7.
  s.SetMacroValue("id", "7");
  s.Execute();
  EXPECT_EQ(Scalar(*c, "select max(\"ID\") from \"ACC_SCR\""), "7");
}

TEST_F(AccessDb, RefusesWhatOracleRefuses) {
  QM_REQUIRE_TEST_DB(c);
  Drop(*c, {"ACC_RULES"});
  Exec(*c, "create table \"ACC_RULES\" (\"ID\" number(9) not null, \"NAME\" varchar2(10) not null)");
  struct Case {
    const char* name;
    const char* sql;
    const char* message;
  } cases[] = {
      {"non-ASCII bind name", "insert into \"ACC_RULES\" values (:p_PREIS_\xe2\x82\xac_0, :P2)",
       "ORA-01036: illegal variable name/number (:p_PREIS_\xe2\x82\xac_0)"},
      {"reserved word", "insert into \"ACC_RULES\" values (:P1, :date)",
       "ORA-01745: invalid host/bind variable name (:date)"},
      {"31 bytes", "insert into \"ACC_RULES\" values (:P1, :abcdefghijklmnopqrstuvwxyz01234)",
       "ORA-00972: identifier is too long (:abcdefghijklmnopqrstuvwxyz01234)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TUniQuery q(c.get());
    q.SetSQL(k.sql);
    // Every parameter gets a value, so the refusal can only be about the name. The last case has
    // 26 letters and 5 digits, 31 bytes, one more than the limit of 30.
    for (int i = 0; i < q.Params().Count(); ++i) q.Params()[i].SetAsString("1");
    try {
      q.ExecSQL();
      FAIL() << "ran";
    } catch (const Exception& e) {
      // Creating the query, setting its SQL and filling the parameters stand outside the try, so
      // the bad name must be reported by ExecSQL, with exactly this text.
      EXPECT_EQ(std::string(e.what()), k.message);
    }
  }
  // An empty literal is NULL, as Oracle reads it: a NOT NULL column refuses it, and a
  // quote inside a longer literal stays a quote.
  try {
    Exec(*c, "insert into \"ACC_RULES\" values (1, '')");
    FAIL() << "'' reached a NOT NULL column";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("ORA-01400"), std::string::npos) << e.what();
  }
  Exec(*c, "insert into \"ACC_RULES\" values (2, 'O''Brien')");
  // Reads without a condition, which is enough because the insert before it was refused and left
  // one row in the table.
  EXPECT_EQ(Scalar(*c, "select \"NAME\" from \"ACC_RULES\""), "O'Brien");
  // In plain PostgreSQL an empty literal is not NULL and the count would be 0.
  EXPECT_EQ(Scalar(*c, "select count(1) from dual where '' is null"), "1");
}

TEST_F(AccessDb, ArrayExecutionRejectsExactlyTheRefusedRows) {
  QM_REQUIRE_TEST_DB(c);
  // Both modes must give the same outcome, whether the batch manages its own transaction or runs
  // inside the caller's. The table is built anew for each round.
  for (bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction ? "inside a transaction" : "outside a transaction");
    Drop(*c, {"ACC_ROWS"});
    Exec(*c, "create table \"ACC_ROWS\" (\"ID\" number(9) primary key, \"NAME\" varchar2(3) not null)");
    TUniQuery ins(c.get());
    ins.SetSQL("insert into \"ACC_ROWS\" (\"ID\", \"NAME\") values (:P1, :P2)");
    const int rows = 1000;
    ins.Params().SetValueCount(rows);
    for (int r = 0; r < rows; ++r) {
      ins.Params()[0].Values(r).SetAsInteger(r + 1);
      ins.Params()[1].Values(r).SetAsString("ok");
    }
    ins.Params()[1].Values(10).SetAsString("long");  // too long
    // An empty text becomes NULL when bound, so it breaks the not null rule, not the length limit.
    ins.Params()[1].Values(500).SetAsString("");     // NULL into NOT NULL
    // Position 998 held ID 999, which therefore never reaches the table.
    ins.Params()[0].Values(998).SetAsInteger(1);     // duplicate key of row 0
    if (inTransaction) c->StartTransaction();
    // Unlike Execute, this call keeps the good rows and collects the refused ones in RowErrors
    // instead of throwing.
    ins.ExecuteRows(rows);
    if (inTransaction) c->Commit();
    // An ASSERT, as the loop below reads exactly three entries.
    ASSERT_EQ(ins.RowErrors().size(), 3u);
    const int expectedRows[] = {10, 500, 998};
    const char* codes[] = {"ORA-12899", "ORA-01400", "ORA-00001"};
    for (size_t i = 0; i < 3; ++i) {
      // Rows are reported as positions counted from 0, in ascending order.
      EXPECT_EQ(ins.RowErrors()[i].Row, expectedRows[i]);
      EXPECT_NE(ins.RowErrors()[i].Message.find(codes[i]), std::string::npos) << ins.RowErrors()[i].Message;
    }
    // 1000 rows less the 3 refused ones.
    EXPECT_EQ(ins.RowsAffected(), 997);
    EXPECT_EQ(Scalar(*c, "select count(1) from \"ACC_ROWS\""), "997");
    EXPECT_EQ(Scalar(*c, "select count(distinct \"ID\") from \"ACC_ROWS\""), "997");
  }
}

TEST_F(AccessDb, BreakExecutionCancelsARunningStatement) {
  QM_REQUIRE_TEST_DB(c);
  TUniQuery q(c.get());
  q.SetSQL("select pg_sleep(30) from dual");
  std::string message;
  const auto start = std::chrono::steady_clock::now();
  // Open blocks until the statement ends, so it runs on its own thread while this one sends the
  // break.
  std::thread worker([&] {
    try {
      q.Open();
    } catch (const Exception& e) {
      message = e.what();
    }
  });
  // Gives the worker time to get the statement running, so that the break has something to cancel.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  c->BreakExecution();
  // The worker writes message without a lock, so it may be read only after the join.
  worker.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // If Open had simply returned, message would be empty and this check would fail.
  EXPECT_EQ(message.rfind("ORA-01013: ", 0), 0u) << message;
  // The break ends the statement, not the session's use: the same connection must answer again.
  EXPECT_EQ(Scalar(*c, "select 1 from dual"), "1");
}

}  // namespace
}  // namespace qm
