// Batches on the test server: an INSERT batch runs as one statement and, when the
// server refuses some of its rows, names exactly the rows that row-by-row execution
// refuses, with the same messages and the same rows left in the table; a pipeline
// larger than both sockets' buffers runs through.
#include <gtest/gtest.h>

#include <chrono>

#include "TestDatabase.h"
#include "db/access/UUniScript.h"

namespace qm {
namespace {

using test::Exec;
using test::Scalar;

void Recreate(TUniConnection& c, const std::string& table, const std::string& columns) {
  Exec(c, "drop table if exists \"" + table + "\"");
  Exec(c, "create table \"" + table + "\" " + columns);
}

std::string InsertSql(const std::string& table) {
  return "insert into \"" + table +
         "\" (\"ID\",\"TXT\",\"N\",\"D\") values (:id, :txt, :n, to_date(:d, 'YYYY-MM-DD'))";
}

struct TRowText {
  const char *Id, *Txt, *N, *D;  // nullptr: NULL
};

// The batch: good rows around each kind of refusal, and texts that need escaping.
const TRowText Rows[] = {
    {"1", "a", "1", "2024-01-02"},
    {"2", "toolong", "1", nullptr},            // too long for varchar2(5)
    {"1", "dup", "2", nullptr},                // unique key
    {"3", nullptr, "3", nullptr},              // NULL into NOT NULL
    {"4", "n", "1234", nullptr},               // above number(3)
    {"5", "y", "abc", nullptr},                // not a number
    {"6", "a\"\\b", nullptr, "2024-02-29"},    // quote and backslash
    {"7", "{x,y}", "-7", nullptr},             // array syntax as text
    {"8", "\xC3\xA9t\xC3\xA9", "0", nullptr},  // UTF-8
    {"9", "d", "9", "2024-13-01"},             // no such month
    {"10", "NULL", "10", nullptr},             // the word, not the value
};
constexpr int RowCount = static_cast<int>(sizeof Rows / sizeof Rows[0]);

void Fill(TUniQuery& q, int from, int count) {
  q.Params().SetValueCount(count);
  for (int p = 0; p < 4; ++p)
    q.Params()[p].SetDataType(p == 0 ? TFieldType::ftInteger : TFieldType::ftString);
  for (int i = 0; i < count; ++i) {
    const TRowText& r = Rows[from + i];
    const char* texts[] = {r.Id, r.Txt, r.N, r.D};
    for (int p = 0; p < 4; ++p) {
      if (!texts[p])
        q.Params()[p].Values(i).Clear();
      else if (p == 0)
        q.Params()[p].Values(i).SetAsInteger(std::atoi(texts[p]));
      else
        q.Params()[p].Values(i).SetAsString(texts[p]);
    }
  }
}

std::string Errors(const std::vector<TDbRowError>& errors, int base = 0) {
  std::string out;
  for (const TDbRowError& e : errors) out += std::to_string(base + e.Row) + ": " + e.Message + "\n";
  return out;
}

TEST(PipelineDb, BatchAsOneStatementRefusesWhatRowByRowRefuses) {
  QM_REQUIRE_TEST_DB(c);
  const std::string columns =
      "(\"ID\" number(9) primary key, \"TXT\" varchar2(5) not null, \"N\" number(3), \"D\" date)";
  struct Case {
    const char* name;
    bool transaction;
  } cases[] = {{"each statement commits", false}, {"inside the item's transaction", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string rows =
        "select \"ID\" || '|' || \"TXT\" || '|' || \"N\" || '|' || \"D\" from \"ACC_BATCH\" ";

    // Row by row, each row its own execution.
    Recreate(*c, "ACC_BATCH", columns);
    TUniQuery one(c.get());
    one.SetSQL(InsertSql("ACC_BATCH"));
    std::string expected;
    if (k.transaction) c->StartTransaction();
    for (int r = 0; r < RowCount; ++r) {
      Fill(one, r, 1);
      one.ExecuteRows(1);
      expected += Errors(one.RowErrors(), r);
    }
    if (k.transaction) c->Commit();
    const std::vector<std::string> byRow = test::QueryRows(*c, rows + "order by \"ID\"");
    ASSERT_EQ(byRow.size(), 5u);
    ASSERT_EQ(expected.rfind("1: ORA-12899: ", 0), 0u) << expected;

    // The same rows as one batch into the same table, made anew.
    Recreate(*c, "ACC_BATCH", columns);
    TUniQuery batch(c.get());
    batch.SetSQL(InsertSql("ACC_BATCH"));
    if (k.transaction) c->StartTransaction();
    Fill(batch, 0, RowCount);
    batch.ExecuteRows(RowCount);
    if (k.transaction) {
      // The transaction goes on after the refused rows.
      Exec(*c, "insert into \"ACC_BATCH\" (\"ID\",\"TXT\") values (100, 'after')");
      c->Commit();
    }
    EXPECT_EQ(Errors(batch.RowErrors()), expected);
    EXPECT_EQ(batch.RowsAffected(), 5);
    EXPECT_EQ(test::QueryRows(*c, rows + "where \"ID\" < 100 order by \"ID\""), byRow);
    EXPECT_EQ(Scalar(*c, "select count(1) from \"ACC_BATCH\" where \"ID\" = 100"), k.transaction ? "1" : "0");

    // A clean batch of the same statement is one statement over arrays of the values.
    Exec(*c, "delete from \"ACC_BATCH\"");
    Fill(batch, 0, 2);
    batch.Params()[0].Values(1).SetAsInteger(2);
    batch.Params()[1].Values(1).SetAsString("b");
    batch.ExecuteRows(2);
    EXPECT_TRUE(batch.RowErrors().empty()) << Errors(batch.RowErrors());
    EXPECT_EQ(Scalar(*c, "select count(1) from \"ACC_BATCH\""), "2");
    EXPECT_EQ(Scalar(*c,
                     "select count(1) from pg_prepared_statements where statement like "
                     "'insert into \"ACC_BATCH\"%unnest($1::%'"),
              "1");
  }
}

// Rows refused by checks the server makes when the statement ends (a foreign key) and
// by checks it makes as it writes each row (a key, a cast), mixed in batches large
// enough to go as several runs: the batch names what row-by-row execution names, also
// when the batch before it was refused (it goes straight to the replay) and after the
// transaction it was first replayed in was rolled back.
TEST(PipelineDb, ReplayNamesRowsRefusedAtStatementEndAndAfterARollback) {
  QM_REQUIRE_TEST_DB(c);
  Exec(*c, "drop table if exists \"ACC_CHILD\"");
  Recreate(*c, "ACC_PARENT", "(\"ID\" number(9) primary key)");
  Exec(*c, "insert into \"ACC_PARENT\" select g from generate_series(1, 10) g");
  const std::string columns =
      "(\"ID\" number(9) primary key, \"P\" number(9) references \"ACC_PARENT\", \"N\" number(3))";
  const std::string sql = "insert into \"ACC_CHILD\" (\"ID\",\"P\",\"N\") values (:id, :p, :n)";
  constexpr int Count = 120;
  // Row i: ID i, parent i % 10 + 1, N i % 100; a missing parent at rows 7, 8 and 90, a
  // repeated key at 40, a number out of range at 41 and a text no number at 100.
  auto fill = [&](TUniQuery& q, int from, int count) {
    q.Params().SetValueCount(count);
    for (int p = 0; p < 3; ++p) q.Params()[p].SetDataType(TFieldType::ftString);
    for (int k = 0; k < count; ++k) {
      const int i = from + k;
      const std::string id = std::to_string(i == 40 ? 3 : i);
      const std::string parent = std::to_string(i == 7 || i == 8 || i == 90 ? 99 : i % 10 + 1);
      const std::string n = i == 41 ? "1234" : i == 100 ? "x1" : std::to_string(i % 100);
      q.Params()[0].Values(k).SetAsString(id);
      q.Params()[1].Values(k).SetAsString(parent);
      q.Params()[2].Values(k).SetAsString(n);
    }
  };
  const std::string table =
      "select \"ID\" || '|' || \"P\" || '|' || \"N\" from \"ACC_CHILD\" order by \"ID\"";

  Recreate(*c, "ACC_CHILD", columns);
  TUniQuery one(c.get());
  one.SetSQL(sql);
  std::string expected;
  for (int r = 0; r < Count; ++r) {
    fill(one, r, 1);
    one.ExecuteRows(1);
    expected += Errors(one.RowErrors(), r);
  }
  const std::vector<std::string> byRow = test::QueryRows(*c, table);
  ASSERT_EQ(byRow.size(), static_cast<size_t>(Count - 6)) << expected;

  // Two batches of 60 rows, each with refused rows: inside a transaction that is rolled
  // back, then again on their own.
  Recreate(*c, "ACC_CHILD", columns);
  TUniQuery batch(c.get());
  batch.SetSQL(sql);
  for (bool transaction : {true, false}) {
    SCOPED_TRACE(transaction ? "inside a transaction rolled back" : "after the rollback");
    if (transaction) c->StartTransaction();
    std::string refused;
    int64_t applied = 0;
    for (int from = 0; from < Count; from += 60) {
      fill(batch, from, 60);
      batch.ExecuteRows(60);
      refused += Errors(batch.RowErrors(), from);
      applied += batch.RowsAffected();
    }
    if (transaction) c->Rollback();
    EXPECT_EQ(refused, expected);
    EXPECT_EQ(applied, Count - 6);
    EXPECT_EQ(test::QueryRows(*c, table), transaction ? std::vector<std::string>{} : byRow);
  }
  Exec(*c, "drop table \"ACC_CHILD\"");
}

// A statement of more parameters than a server function takes (100): a refused batch
// still leaves out exactly its refused row.
TEST(PipelineDb, WideStatementRefusesItsBadRowAlone) {
  QM_REQUIRE_TEST_DB(c);
  constexpr int Columns = 100, Count = 20, Bad = 5;
  std::string columns = "(", names, markers;
  for (int k = 1; k <= Columns; ++k) {
    const std::string n = "C" + std::to_string(k);
    columns += (k > 1 ? ", \"" : "\"") + n + "\" number(3)";
    names += (k > 1 ? ",\"" : "\"") + n + "\"";
    markers += (k > 1 ? ", :" : ":") + n;
  }
  Recreate(*c, "ACC_WIDE", columns + ")");
  TUniQuery batch(c.get());
  batch.SetSQL("insert into \"ACC_WIDE\" (" + names + ") values (" + markers + ")");
  batch.Params().SetValueCount(Count);
  for (int p = 0; p < Columns; ++p) {
    batch.Params()[p].SetDataType(TFieldType::ftString);
    for (int r = 0; r < Count; ++r)
      batch.Params()[p].Values(r).SetAsString(r == Bad && p == Columns / 2 ? "1234" : std::to_string(r));
  }
  batch.ExecuteRows(Count);
  ASSERT_EQ(batch.RowErrors().size(), 1u) << Errors(batch.RowErrors());
  EXPECT_EQ(batch.RowErrors()[0].Row, Bad);
  EXPECT_EQ(batch.RowErrors()[0].Message.rfind("ORA-01438: ", 0), 0u) << batch.RowErrors()[0].Message;
  EXPECT_EQ(batch.RowsAffected(), Count - 1);
  EXPECT_EQ(Scalar(*c, "select count(1) from \"ACC_WIDE\" where \"C1\" <> " + std::to_string(Bad)), "19");
  Exec(*c, "drop table \"ACC_WIDE\"");
}

// A column of a domain type (which has no array type of its own): the domain's check
// still refuses the row it refuses row by row, and a clean batch is applied whole.
TEST(PipelineDb, DomainColumnKeepsItsCheck) {
  QM_REQUIRE_TEST_DB(c);
  Exec(*c, "drop table if exists \"ACC_DOMAIN\"");
  Exec(*c, "drop domain if exists qm_code");
  Exec(*c, "create domain qm_code as varchar(5) check (value <> 'bad')");
  Exec(*c, "create table \"ACC_DOMAIN\" (\"ID\" number(9), \"CODE\" qm_code)");
  TUniQuery ins(c.get());
  ins.SetSQL("insert into \"ACC_DOMAIN\" (\"ID\", \"CODE\") values (:id, :code)");
  const int rows = 10;
  ins.Params().SetValueCount(rows);
  for (int i = 0; i < rows; ++i) {
    ins.Params()[0].Values(i).SetAsInteger(i);
    ins.Params()[1].Values(i).SetAsString(i == 4 ? "bad" : "c" + std::to_string(i));
  }
  ins.ExecuteRows(rows);
  ASSERT_EQ(ins.RowErrors().size(), 1u) << Errors(ins.RowErrors());
  EXPECT_EQ(ins.RowErrors()[0].Row, 4);
  EXPECT_NE(ins.RowErrors()[0].Message.find("qm_code"), std::string::npos) << ins.RowErrors()[0].Message;
  ins.Params()[1].Values(4).SetAsString("c4");
  ins.Params()[0].Values(4).SetAsInteger(40);
  ins.Execute(rows);
  EXPECT_EQ(ins.RowsAffected(), rows);
  EXPECT_EQ(Scalar(*c, "select count(1) || ',' || count(distinct \"CODE\") from \"ACC_DOMAIN\""), "19,10");
}

// A pipeline far larger than both sockets' buffers (20 MB each way), its answers read
// while it is still being sent: it runs through in one call, each row answered.
TEST(PipelineDb, PipelineLargerThanTheSocketBuffersRunsThrough) {
  QM_REQUIRE_TEST_DB(c);
  const int rows = 20000;
  TUniQuery echo(c.get());
  echo.SetSQL("select :t || '' from dual");
  echo.Params().SetValueCount(rows);
  echo.Params()[0].SetDataType(TFieldType::ftString);
  const std::string text(1000, 'x');
  for (int i = 0; i < rows; ++i) echo.Params()[0].Values(i).SetAsString(text + std::to_string(i));
  const auto start = std::chrono::steady_clock::now();
  echo.Execute(rows);
  const auto took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(echo.RowsAffected(), rows);
  EXPECT_LT(took, 3000);
}

}  // namespace
}  // namespace qm
