// The database writer against the test server: each load type, array batches
// and their replay, row-at-a-time writing, LOBs, null words, and refusals.
// Every test reads the table afterwards; rows written + rows rejected must
// equal the rows given.
#include <gtest/gtest.h>

#include "common/UException.h"
#include "common/ULog.h"
#include "convert/UConvertClasses.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/access/TestDatabase.h"
#include "dbwrite/UBatchOperateExecutor.h"
#include "dbwrite/UDBTableStruct.h"
#include "dbwrite/UOracleWriter.h"

namespace qm {
namespace {

// What the conversion loop would count for a run.
struct TRunCount {
  // Rows the writer took without an error. An Update row whose key matches nothing counts too, so
  // this can be more than the rows changed in the table.
  int Written = 0;
  int Rejected = 0;
  TStringList Errors;         // row-at-a-time messages, then batch error texts
  TStringList BatchMessages;  // what a failing batch raised
  // Each failed row starts with CR LF, followed by its values as SQL literals.
  std::string FailedRows;
  int BadFileRows =
      0;  // rows the loop puts in the bad file: each row rejected alone, each failed row of a batch
};

// Works with two sessions. The factory's connection belongs to the writer; the connection in check
// creates the tables and reads them back. As check sees only what the writer has committed, its
// counts also test when commits happen. A test makes a writer with MakeWriter, may still change
// the structure, and then drives the writer itself or through Run.
class WriterDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterConvertClasses();
    RegisterDbClasses();
    RegisterDbWriteClasses();
    config = test::TestDbConfig();
    // Without a server the test is skipped, but on CI it fails, so a missing setup cannot pass
    // unnoticed. Either way the test body does not run.
    if (config.Server.empty()) {
      if (test::RunningInCI()) FAIL() << "QUILLMET_TEST_DB is not set: start scripts/testdb.sh";
      GTEST_SKIP() << "QUILLMET_TEST_DB is not set";
    }
    factory = std::make_unique<TDBObjectFactory>("Oracle");
    test::ConfigureTestConnection(factory->Logon().Connection(), config);
    factory->Logon().Connection().Connect();
    // A session of its own: through the writer's connection, uncommitted rows would show up as
    // well.
    check = test::ConnectTestDb();
  }

  TUniConnection& Connection() { return factory->Logon().Connection(); }
  std::string Q(const std::string& table) { return "\"" + config.Schema + "\".\"" + table + "\""; }
  void Exec(const std::string& sql) { test::Exec(*check, sql); }
  void Recreate(const std::string& table, const std::string& columns) {
    // With cascade the drop also works for WR_PARENT while WR_CHILD from an earlier run still
    // refers to it.
    Exec("drop table if exists " + Q(table) + " cascade");
    Exec("create table " + Q(table) + " (" + columns + ")");
  }
  std::string Scalar(const std::string& sql) { return test::Scalar(*check, sql); }
  int Count(const std::string& table) { return std::stoi(Scalar("select count(*) from " + Q(table))); }

  // A writer on the table, its structure filled from the catalog.
  std::unique_ptr<TOracleWriter> MakeWriter(const std::string& table, const std::string& loadType,
                                            const std::string& key = "") {
    // Each call destroys the structure of the writer made before, which that writer still points
    // to. Finish with one writer before making the next.
    structure = std::make_unique<TDBTableStruct>();
    structure->SetFactory(factory.get());
    structure->SetSchema(config.Schema);
    structure->SetTable(table);
    // Needs the factory, schema and table set above. It also fills the mapped fields, which the
    // date loop below goes through.
    structure->FillStruct();
    structure->SetLoadType(loadType);
    structure->SetUpdateKey(key);
    // Gives every date field a fixed format, so no sample has to be read. Tests that need another
    // format overwrite it before BeforeWork.
    for (const std::string& f : structure->MappedFields())
      if (structure->IsDateField(f)) structure->DateFormats().SetValue(f, "YYYY-MM-DD HH24:MI:SS");
    auto writer = std::make_unique<TOracleWriter>();
    writer->SetConnection(&Connection());
    writer->SetTableStruct(structure.get());
    return writer;
  }

  // The rows as the conversion loop gives them: a failing row is rejected and the run goes on.
  TRunCount Run(TDataWriter& writer, const std::vector<TStringList>& rows, bool afterWork = true) {
    TRunCount count;
    writer.BeforeWork();
    // Rows handed to a batch whose fate is not yet known. They are counted as written or rejected
    // only once the batch has been sent.
    int pending = 0;
    for (const TStringList& row : rows) {
      try {
        writer.BeginRecord();
        // Sets only the values the row has; the fields after a short row's end get none, which the
        // stale value test relies on.
        for (size_t i = 0; i < row.size(); ++i) writer.SetValue(static_cast<int>(i), row[i]);
        writer.Write();
        if (writer.IsBatch())
          ++pending;
        else
          ++count.Written;
      } catch (const Exception& e) {
        // In batch mode an exception from Write means that the batch sent with this row failed,
        // not that this row is bad. The row belongs to that batch, so it joins pending before
        // Settle divides the rows.
        if (writer.IsBatch()) {
          ++pending;
          count.BatchMessages.push_back(e.what());
          Settle(writer, count, pending);
        } else {
          ++count.Rejected;
          ++count.BadFileRows;
          count.Errors.push_back(e.what());
        }
      }
      // An empty buffer after a write means the batch has just gone out, so all pending rows are
      // written. After a failed batch Settle has already set pending to zero, and this adds
      // nothing.
      if (writer.IsBatch() && dynamic_cast<TOracleWriter&>(writer).Strategy() &&
          static_cast<TBatchOperateExecutor*>(dynamic_cast<TOracleWriter&>(writer).Strategy())
                  ->BufferedRows() == 0) {
        count.Written += pending;
        pending = 0;
      }
    }
    // Sends the rows left below a full batch. If that fails, Settle counts them and clears
    // pending, so the addition after the catch adds zero and no row is counted twice.
    if (writer.IsBatch()) {
      try {
        writer.Flush();
      } catch (const Exception& e) {
        count.BatchMessages.push_back(e.what());
        Settle(writer, count, pending);
      }
      count.Written += pending;
    }
    // The rows since the last commit become visible to the check session only here, so a test that
    // leaves it out would read too few.
    if (afterWork) writer.AfterWork();
    return count;
  }
  // Divides a failed batch by the writer's own error count: with 1000 rows pending and one error,
  // 999 count as written. The bad file rows are counted from the text instead, so a test can catch
  // the two disagreeing.
  void Settle(TDataWriter& writer, TRunCount& count, int& pending) {
    count.Rejected += writer.BatchErrorCount();
    count.Written += pending - writer.BatchErrorCount();
    count.Errors.push_back(writer.BatchErrorText());
    count.FailedRows += writer.FailedRowsText();
    // Each failed row of the batch is one line after CR LF in the text the bad file gets.
    for (size_t at = writer.FailedRowsText().find(CRLF); at != std::string::npos;
         at = writer.FailedRowsText().find(CRLF, at + 2))
      ++count.BadFileRows;
    // Cleared through the reference, so Run starts its next batch from zero.
    pending = 0;
  }

  test::TTestDbConfig config;
  std::unique_ptr<TDBObjectFactory> factory;
  std::unique_ptr<TUniConnection> check;
  std::unique_ptr<TDBTableStruct> structure;
};

// IDs start at 1, so the row with ID 234 is at index 233. The date text fits the format that
// MakeWriter sets.
std::vector<TStringList> NumberedRows(int n) {
  std::vector<TStringList> rows;
  for (int i = 1; i <= n; ++i) rows.push_back({IntToStr(i), "n" + IntToStr(i), "2020-01-31 10:20:30"});
  return rows;
}

TEST_F(WriterDbTest, AppendSendsBatchesOfTheBatchSizeAndTheRestAtTheFlush) {
  // Another session sees the rows at the end of the item, or with periodic commits
  // at the first batch boundary after every 1000 rows.
  struct Case {
    // Zero means no commit before the end of the item.
    int commitEvery;
    std::vector<int> seen;  // after rows 999, 1000, 1999, 2000, 2500, after the flush, after the end
  } cases[] = {{0, {0, 0, 0, 0, 0, 0, 2500}}, {1000, {0, 1000, 1000, 2000, 2000, 2000, 2500}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commitEvery);
    Recreate("WR_APPEND", "\"ID\" number(9), \"NAME\" varchar2(20), \"D\" date");
    auto writer = MakeWriter("WR_APPEND", "Append");
    writer->BeforeWork();
    writer->SetCommitEvery(c.commitEvery);
    ASSERT_TRUE(writer->IsBatch());
    ASSERT_EQ(writer->Strategy()->Size(), 1000);
    const auto rows = NumberedRows(2500);
    std::vector<int> seen;
    for (size_t r = 0; r < rows.size(); ++r) {
      writer->BeginRecord();
      for (size_t i = 0; i < 3; ++i) writer->SetValue(static_cast<int>(i), rows[r][i]);
      writer->Write();
      // Called after every row, but it can commit only rows already sent. With 1000 the count
      // stays at 1000 through row 1999 and goes to 2000 with the next batch. The last 500 are sent
      // by Flush, yet another session sees them only after AfterWork.
      writer->CommitIfDue();
      const size_t n = r + 1;
      if (n == 999 || n == 1000 || n == 1999 || n == 2000 || n == 2500) seen.push_back(Count("WR_APPEND"));
    }
    writer->Flush();
    seen.push_back(Count("WR_APPEND"));
    writer->AfterWork();
    seen.push_back(Count("WR_APPEND"));
    EXPECT_EQ(seen, c.seen);
    // 2500 * 2501 / 2 = 3126250. Together with the distinct count this shows that each row arrived
    // exactly once, which a plain count would not.
    EXPECT_EQ(Scalar("select sum(\"ID\") from " + Q("WR_APPEND")), "3126250");
    EXPECT_EQ(Scalar("select count(distinct \"ID\") from " + Q("WR_APPEND")), "2500");
    EXPECT_EQ(
        Scalar("select to_char(\"D\",'YYYY-MM-DD HH24:MI:SS') from " + Q("WR_APPEND") + " where \"ID\"=2500"),
        "2020-01-31 10:20:30");
    EXPECT_EQ(writer->RowCounter(), 0);
  }
}

// A periodic commit is the last thing the writer sends until the next row: the
// caller logs the commit before any further round trip can block or fail. The
// next row begins the next transaction; a connection lost in between is a lost
// connection at that row, and the committed rows stay.
TEST_F(WriterDbTest, PeriodicCommitSendsNothingUntilTheNextRow) {
  Recreate("WR_COMMIT_IDLE", "\"ID\" number(9), \"NAME\" varchar2(20), \"D\" date");
  const std::string backend = test::Scalar(Connection(), "select pg_backend_pid()");
  const auto state = [&] { return Scalar("select state from pg_stat_activity where pid = " + backend); };
  auto writer = MakeWriter("WR_COMMIT_IDLE", "Append");
  writer->BeforeWork();
  writer->SetCommitEvery(1000);
  const auto rows = NumberedRows(1002);
  const auto writeRow = [&](const TStringList& row) {
    writer->BeginRecord();
    for (size_t i = 0; i < 3; ++i) writer->SetValue(static_cast<int>(i), row[i]);
    writer->Write();
  };
  for (size_t r = 0; r < 1000; ++r) {
    writeRow(rows[r]);
    ASSERT_EQ(writer->CommitIfDue(), r == 999) << "row " << r + 1;
  }
  EXPECT_EQ(state(), "idle") << "a statement followed the commit";
  EXPECT_EQ(Count("WR_COMMIT_IDLE"), 1000);
  writeRow(rows[1000]);
  EXPECT_EQ(state(), "idle in transaction");

  // Committed again after the next row; then the connection breaks before the row after it.
  writer->SetCommitEvery(1);
  writer->Flush();
  ASSERT_TRUE(writer->CommitIfDue());
  EXPECT_EQ(Count("WR_COMMIT_IDLE"), 1001);
  Exec("select pg_terminate_backend(" + backend + ")");
  EXPECT_THROW(writeRow(rows[1001]), EConnectionLost);
  writer->RollbackItem();
  EXPECT_EQ(Count("WR_COMMIT_IDLE"), 1001);
}

TEST_F(WriterDbTest, FailedBatchIsReplayedAndOnlyTheBadRowIsRejected) {
  Recreate("WR_REPLAY", "\"ID\" number(9), \"NAME\" varchar2(10), \"D\" date");
  auto writer = MakeWriter("WR_REPLAY", "Append");
  // 1200 rows: in the batch sent with row 1000 the server refuses row 234 alone; the last 200 go at the
  // flush.
  auto rows = NumberedRows(1200);
  rows[233][1] = "much too long for ten";  // row 234
  // Hostile texts that the replay must write unchanged.
  rows[10][1] = "O'Brien";
  rows[11][1] = ":p_ID_0";
  rows[12][1] = "&x";
  rows[13][1] = "0),(1";
  rows[14][1] = "a\r\nb";
  rows[15][2] = "1900-01-01";
  const TRunCount count = Run(*writer, rows);
  EXPECT_EQ(count.Rejected, 1);
  EXPECT_EQ(count.Written + count.Rejected, 1200);
  EXPECT_EQ(Count("WR_REPLAY"), 1199);
  EXPECT_EQ(Count("WR_REPLAY") + count.BadFileRows, 1200);
  EXPECT_EQ(Scalar("select count(distinct \"ID\") from " + Q("WR_REPLAY")), "1199");
  EXPECT_EQ(Scalar("select count(*) from " + Q("WR_REPLAY") + " where \"ID\"=234"), "0");
  EXPECT_EQ(count.BatchMessages, (TStringList{"Write error at index:  234"}));
  ASSERT_EQ(count.Errors.size(), 1u);
  const std::string& error = count.Errors[0];
  EXPECT_EQ(error.rfind("At: 234, ORA-12899", 0), 0u) << error;
  // The statement comes once, after the reasons.
  const size_t statement = error.find("\r\nThe statement: insert into ");
  EXPECT_NE(statement, std::string::npos) << error;
  EXPECT_EQ(error.find("insert into", statement + 30), std::string::npos) << error;
  EXPECT_EQ(count.FailedRows,
            "\r\n234,'much too long for ten',to_date('2020-01-31 10:20:30','YYYY-MM-DD HH24:MI:SS')");
  struct Case {
    int id;
    const char* name;
  } cases[] = {{11, "O'Brien"}, {12, ":p_ID_0"}, {13, "&x"}, {14, "0),(1"}, {15, "a\r\nb"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Scalar("select \"NAME\" from " + Q("WR_REPLAY") + " where \"ID\"=" + IntToStr(c.id)), c.name);
  }
  EXPECT_EQ(Scalar("select count(*) from " + Q("WR_REPLAY") + " where \"ID\"=16 and \"D\" is null"), "1");
}

TEST_F(WriterDbTest, ColumnNamesOracleWouldRefuseAsBindNamesLoadInEveryLoadType) {
  // Binds go by position, so no column name reaches a bind name: non-ASCII signs,
  // blanks, more than 31 bytes, and two names that differ only in the case of Ä.
  const std::string longName = "A column name of more than 31 bytes";
  // The literal is broken before the C because C is a hex digit: written together, the escape for
  // the last byte of the degree sign would take it in.
  Recreate("WR_NAMES",
           "\"ID\" number(9) primary key, \"PREIS_\xe2\x82\xac\" number(9), \"Temp \xc2\xb0"
           "C\" number(5), \"" +
               longName + "\" varchar2(20), \"\xc3\x84\" varchar2(5), \"\xc3\xa4\" varchar2(5)");
  // Returns the whole table as one text in ID order, so a value that landed in the wrong column
  // shows at once.
  const std::string all =
      "select string_agg(\"ID\" || '|' || \"PREIS_\xe2\x82\xac\" || '|' || \"Temp \xc2\xb0"
      "C\" || '|' || \"" +
      longName + "\" || '|' || \"\xc3\x84\" || '|' || \"\xc3\xa4\", ';' order by \"ID\") from " +
      Q("WR_NAMES");
  auto append = MakeWriter("WR_NAMES", "Append");
  TRunCount count =
      Run(*append, {{"1", "95", "205", "one", "Big", "small"}, {"2", "1", "-3", "two", "B2", "s2"}});
  EXPECT_EQ(count.Written, 2);
  EXPECT_EQ(Scalar(all), "1|95|205|one|Big|small;2|1|-3|two|B2|s2");
  // The three load types build on each other: Update changes row 2 of the append, then Upsert
  // changes row 1 and adds row 3.
  auto update = MakeWriter("WR_NAMES", "Update", "ID");
  count = Run(*update, {{"2", "2", "4", "zwei", "B3", "s3"}});
  EXPECT_EQ(count.Written, 1);
  auto upsert = MakeWriter("WR_NAMES", "Upsert", "ID");
  count = Run(*upsert, {{"1", "7", "8", "eins", "B1", "s1"}, {"3", "3", "3", "drei", "B4", "s4"}});
  EXPECT_EQ(count.Written, 2);
  EXPECT_EQ(Scalar(all), "1|7|8|eins|B1|s1;2|2|4|zwei|B3|s3;3|3|3|drei|B4|s4");
}

TEST_F(WriterDbTest, ReplayOfATableWithAColumnNamedValues) {
  // The column has the name of the keyword that starts the value list of an insert, so a replay
  // that looks for that word in the statement must not stop at the column. The text "long" is one
  // character over the limit and forces the replay.
  Recreate("WR_VALUES", "\"ID\" number(9), \"values\" varchar2(3)");
  auto writer = MakeWriter("WR_VALUES", "Append");
  const TRunCount count = Run(*writer, {{"1", "a"}, {"2", "long"}, {"3", "c"}});
  EXPECT_EQ(count.Written, 2);
  EXPECT_EQ(count.Rejected, 1);
  EXPECT_EQ(count.FailedRows, "\r\n2,'long'");
  EXPECT_EQ(Count("WR_VALUES") + count.BadFileRows, 3);
  EXPECT_EQ(Scalar("select string_agg(\"values\", ',' order by \"ID\") from " + Q("WR_VALUES")), "a,c");
}

TEST_F(WriterDbTest, ReplaceEmptiesTheTableAlsoWhenTruncateIsRefused) {
  Recreate("WR_PARENT", "\"ID\" number(9) primary key, \"NAME\" varchar2(20)");
  // The foreign key makes the server refuse to truncate WR_PARENT even though WR_CHILD is empty,
  // so the writer has to empty it another way. WR_PLAIN has no such reference and can be
  // truncated.
  Recreate("WR_CHILD", "\"PID\" number(9) references " + Q("WR_PARENT") + "(\"ID\")");
  Recreate("WR_PLAIN", "\"ID\" number(9), \"NAME\" varchar2(20)");
  for (const char* table : {"WR_PARENT", "WR_PLAIN"}) {
    SCOPED_TRACE(table);
    // If these two rows survived, the count below would be 5 instead of 3.
    Exec(std::string("insert into ") + Q(table) + " values (100,'old'),(101,'old')");
    auto writer = MakeWriter(table, "Replace");
    const TRunCount count = Run(*writer, {{"1", "a"}, {"2", "b"}, {"3", "c"}});
    EXPECT_EQ(count.Written, 3);
    EXPECT_EQ(Count(table), 3);
    EXPECT_EQ(Scalar(std::string("select string_agg(\"NAME\", ',' order by \"ID\") from ") + Q(table)),
              "a,b,c");
  }
}

// ReplaceBy=truncate empties the table with TRUNCATE when the first row arrives: an item
// that reads no rows leaves the table as it was, and a table TRUNCATE refuses (one that
// others reference) is emptied with a delete.
TEST_F(WriterDbTest, ReplaceByTruncateRunsOnlyWhenRowsArrive) {
  Recreate("WR_TPARENT", "\"ID\" number(9) primary key, \"NAME\" varchar2(20)");
  Recreate("WR_TCHILD", "\"PID\" number(9) references " + Q("WR_TPARENT") + "(\"ID\")");
  Recreate("WR_TPLAIN", "\"ID\" number(9), \"NAME\" varchar2(20)");
  struct Case {
    const char* name;
    const char* table;
    std::vector<TStringList> rows;
    const char* names;
    const char* logged;
  } cases[] = {
      {"rows replace the old ones",
       "WR_TPLAIN",
       {{"1", "a"}, {"2", "b"}},
       "a,b",
       "Replace by truncate: the rows of"},
      {"no rows keep the old ones", "WR_TPLAIN", {}, "old,old", ""},
      {"referenced table deleted instead", "WR_TPARENT", {{"1", "a"}}, "a", "TRUNCATE was refused"},
  };
  TDebugHelper::Attach();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Exec(std::string("delete from ") + Q(k.table));
    Exec(std::string("insert into ") + Q(k.table) + " values (100,'old'),(101,'old')");
    TDebugHelper::Clear();
    auto writer = MakeWriter(k.table, "Replace");
    structure->SetReplaceByTruncate(true);
    Run(*writer, k.rows);
    EXPECT_EQ(Scalar(std::string("select string_agg(\"NAME\", ',' order by \"ID\") from ") + Q(k.table)),
              k.names);
    const std::string log = TDebugHelper::Text();
    if (*k.logged)
      EXPECT_NE(log.find(k.logged), std::string::npos) << log;
    else
      EXPECT_EQ(log.find("truncate"), std::string::npos) << log;
  }
  // A check never truncates: on Oracle TRUNCATE commits at once, whatever the check rolls back.
  Exec(std::string("delete from ") + Q("WR_TPLAIN"));
  Exec(std::string("insert into ") + Q("WR_TPLAIN") + " values (100,'old'),(101,'old')");
  TDebugHelper::Clear();
  auto check = MakeWriter("WR_TPLAIN", "Replace");
  structure->SetReplaceByTruncate(true);
  check->SetCheckOnly(true);
  Run(*check, {{"1", "a"}});
  EXPECT_EQ(Scalar(std::string("select string_agg(\"NAME\", ',' order by \"ID\") from ") + Q("WR_TPLAIN")),
            "old,old");
  EXPECT_EQ(TDebugHelper::Text().find("truncate"), std::string::npos) << TDebugHelper::Text();
}

TEST_F(WriterDbTest, UpdateAndUpsertMatchRowsOnTheKeyRowByRow) {
  Recreate("WR_KEYED", "\"ID\" number(9) primary key, \"NAME\" varchar2(20)");
  Exec("insert into " + Q("WR_KEYED") + " values (1,'a'),(2,'b'),(3,'c')");
  const std::string all =
      "select string_agg(\"ID\" || '=' || \"NAME\", ',' order by \"ID\") from " + Q("WR_KEYED");

  auto update = MakeWriter("WR_KEYED", "Update", "id");
  // There is no row with ID 5: the update changes nothing for it, raises no error and adds no row,
  // and still counts as written. The key "id" finds the column ID.
  TRunCount count = Run(*update, {{"2", "b2"}, {"5", "x"}});
  EXPECT_EQ(update->StrategyName(), "one_by_one");
  EXPECT_EQ(count.Written, 2);
  EXPECT_EQ(Scalar(all), "1=a,2=b2,3=c");

  auto upsert = MakeWriter("WR_KEYED", "Upsert", "ID");
  // Row 3 exists and is changed; row 6 does not and is inserted.
  count = Run(*upsert, {{"3", "c3"}, {"6", "f"}});
  EXPECT_EQ(upsert->StrategyName(), "one_by_one");
  EXPECT_EQ(Scalar(all), "1=a,2=b2,3=c3,6=f");
}

TEST_F(WriterDbTest, RowAtATimeRejectsOnlyTheBadRow) {
  Recreate("WR_ONE", "\"ID\" number(9) primary key, \"NAME\" varchar2(5)");
  Exec("insert into " + Q("WR_ONE") + " values (1,'a'),(2,'b'),(3,'c')");
  auto writer = MakeWriter("WR_ONE", "Upsert", "ID");
  // Row 2 is too long for its column and keeps its old value b, while the rows after it are still
  // merged: a failed statement must not undo or stop the others.
  const TRunCount count = Run(*writer, {{"1", "a1"}, {"2", "far too long"}, {"3", "c3"}, {"4", "d"}});
  EXPECT_EQ(count.Written, 3);
  EXPECT_EQ(count.Rejected, 1);
  // The table held three rows before: the rows read are the rows merged plus the bad file's.
  EXPECT_EQ(count.Written + count.BadFileRows, 4);
  ASSERT_EQ(count.Errors.size(), 1u);
  EXPECT_NE(count.Errors[0].find("MERGE INTO"), std::string::npos);
  EXPECT_NE(count.Errors[0].find("ORA-12899"), std::string::npos);
  EXPECT_EQ(Scalar("select string_agg(\"ID\" || '=' || \"NAME\", ',' order by \"ID\") from " + Q("WR_ONE")),
            "1=a1,2=b,3=c3,4=d");
}

TEST_F(WriterDbTest, RowAtATimeCommitsEveryThousandRowsAndAtTheEnd) {
  // By default the item's rows appear together at its end; with periodic commits after every 1000 rows.
  struct Case {
    int commitEvery;
    std::vector<int> seen;  // rows another session sees after rows 999, 1000 and 1001, then after the end
  } cases[] = {{0, {0, 0, 0, 1001}}, {1000, {0, 1000, 1000, 1001}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commitEvery);
    Recreate("WR_COMMIT", "\"ID\" number(9) primary key, \"NAME\" varchar2(20), \"D\" date");
    auto writer = MakeWriter("WR_COMMIT", "Upsert", "ID");
    writer->BeforeWork();
    // Row 1000 brings the first commit. Row 1001 is written but not yet committed, so the count
    // stays at 1000 until AfterWork.
    writer->SetCommitEvery(c.commitEvery);
    const auto rows = NumberedRows(1001);
    std::vector<int> seen;
    for (size_t r = 0; r < rows.size(); ++r) {
      writer->BeginRecord();
      for (size_t i = 0; i < 3; ++i) writer->SetValue(static_cast<int>(i), rows[r][i]);
      writer->Write();
      writer->CommitIfDue();
      if (r + 1 >= 999) seen.push_back(Count("WR_COMMIT"));
    }
    writer->AfterWork();
    seen.push_back(Count("WR_COMMIT"));
    EXPECT_EQ(seen, c.seen);
  }
}

TEST_F(WriterDbTest, DateFormatsInArraysAndRowByRow) {
  Recreate("WR_DATES", "\"ID\" number(9) primary key, \"D\" date, \"T\" timestamp(3)");
  struct Case {
    const char* name;
    const char* format;  // of both columns
    const char* value;
    const char* expected;  // D and T as YYYY-MM-DD HH24:MI:SS.FF3
  } cases[] = {
      {"day first", "DD/MM/YYYY", "31/01/2020", "2020-01-31 00:00:00.000|2020-01-31 00:00:00.000"},
      {"fraction", "YYYY-MM-DD HH24:MI:SS.FF3", "2020-01-31 10:20:30.123",
       "2020-01-31 10:20:30.000|2020-01-31 10:20:30.123"},
      {"excel serial", "EXCEL DATETIME", "43861.5", "2020-01-31 12:00:00.000|2020-01-31 12:00:00.000"},
      {"month name", "DD-MON-YYYY", "31-Jan-2020", "2020-01-31 00:00:00.000|2020-01-31 00:00:00.000"},
  };
  for (const char* loadType : {"Append", "Upsert"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(loadType) + " " + c.name);
      // Each case writes ID 1 again: Append would break the primary key, and Upsert would change
      // the row of the previous case instead of inserting one.
      Exec("delete from " + Q("WR_DATES"));
      auto writer = MakeWriter("WR_DATES", loadType, "ID");
      // Replaces the format from MakeWriter. This must happen before Run, whose BeforeWork
      // prepares the writer. Both columns get the same format, so the column type alone decides
      // whether the fraction .123 is kept or cut.
      structure->DateFormats().SetValue("D", c.format);
      structure->DateFormats().SetValue("T", c.format);
      const TRunCount count = Run(*writer, {{"1", c.value, c.value}});
      EXPECT_EQ(count.Written, 1) << (count.Errors.empty() ? "" : count.Errors[0]);
      EXPECT_EQ(Scalar("select to_char(\"D\",'YYYY-MM-DD HH24:MI:SS.FF3') || '|' || "
                       "to_char(\"T\",'YYYY-MM-DD HH24:MI:SS.FF3') from " +
                       Q("WR_DATES")),
                c.expected);
    }
  }
}

// Every expression form the date parser builds (a mask wrapped by column type, a
// fraction into DATE, an offset into DATE / TIMESTAMP / TIMESTAMP WITH TIME ZONE, the
// Excel serials, ISODATE, detect per record) through the three ways a row reaches the
// table: an array batch, a replayed literal row (the batch fails on the second row's
// NAME) and a row written alone.
TEST_F(WriterDbTest, EveryDateExpressionFormInEveryWritePath) {
  Recreate("WR_DATEFORMS",
           "\"ID\" number(9) primary key, \"NAME\" varchar2(3), \"D\" date, \"T\" timestamp(3), "
           "\"Z\" timestamp(3) with time zone");
  // Both sessions need the same zone: the writer's applies when a value goes into Z, and the other
  // one when to_char reads it back with its offset.
  test::Exec(Connection(), "set time zone 'UTC'");
  Exec("set time zone 'UTC'");
  struct Case {
    const char* name;
    const char* format;  // of D, T and Z
    const char* value;
    const char* expected;  // D | T | Z as YYYY-MM-DD HH24:MI:SS.FF3 (Z with its offset)
  } cases[] = {
      {"mask", "DD/MM/YYYY HH24:MI:SS", "31/01/2020 10:20:30",
       "2020-01-31 10:20:30.000|2020-01-31 10:20:30.000|2020-01-31 10:20:30.000 +00:00"},
      {"fraction", "YYYY-MM-DD HH24:MI:SS.FF3", "2020-01-31 10:20:30.123",
       "2020-01-31 10:20:30.000|2020-01-31 10:20:30.123|2020-01-31 10:20:30.123 +00:00"},
      // The test server reads a zoned value in its session's zone (UTC here) where Oracle
      // keeps the value's own wall clock: an offset of zero reads alike on both.
      {"offset", "YYYY-MM-DD HH24:MI:SS TZH:TZM", "2020-01-31 10:20:30 +00:00",
       "2020-01-31 10:20:30.000|2020-01-31 10:20:30.000|2020-01-31 10:20:30.000 +00:00"},
      {"utc", "YYYY-MM-DD HH24:MI:SS UTC", "2020-01-31 10:20:30 UTC",
       "2020-01-31 10:20:30.000|2020-01-31 10:20:30.000|2020-01-31 10:20:30.000 +00:00"},
      {"quoted T and Z", "yyyy-mm-ddThh24:mi:ssZ", "2020-01-31T10:20:30Z",
       "2020-01-31 10:20:30.000|2020-01-31 10:20:30.000|2020-01-31 10:20:30.000 +00:00"},
      {"excel datetime", "EXCEL DATETIME", "43861.75",
       "2020-01-31 18:00:00.000|2020-01-31 18:00:00.000|2020-01-31 18:00:00.000 +00:00"},
      {"excel date", "EXCEL DATE", "43861",
       "2020-01-31 00:00:00.000|2020-01-31 00:00:00.000|2020-01-31 00:00:00.000 +00:00"},
      {"iso date", "ISODATE", "ISODate(\"2020-01-31T10:20:30.123Z\")",
       "2020-01-31 10:20:30.000|2020-01-31 10:20:30.123|2020-01-31 10:20:30.123 +00:00"},
      {"detect per record", "detect per record", "1/31/2020 10:20:30 PM",
       "2020-01-31 22:20:30.000|2020-01-31 22:20:30.000|2020-01-31 22:20:30.000 +00:00"},
  };
  // Reads row 1 only. It is the good row in all three paths, so one expected text serves them all;
  // row 2 is there to make the batch fail or pass.
  const std::string select =
      "select to_char(\"D\",'YYYY-MM-DD HH24:MI:SS.FF3') || '|' || to_char(\"T\",'YYYY-MM-DD "
      "HH24:MI:SS.FF3') || "
      "'|' || to_char(\"Z\",'YYYY-MM-DD HH24:MI:SS.FF3 TZH:TZM') from " +
      Q("WR_DATEFORMS") + " where \"ID\"=1";
  struct Path {
    const char* name;
    const char* loadType;
    const char* secondName;  // too long for NAME: the batch fails and row 1 is replayed as a literal row
    const char* strategy;
  } paths[] = {{"array batch", "Append", "b", "batch_operate"},
               {"replayed literal row", "Append", "far too long", "batch_operate"},
               {"row by row", "Upsert", "b", "one_by_one"}};
  for (const auto& p : paths) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(p.name) + ", " + c.name);
      Exec("delete from " + Q("WR_DATEFORMS"));
      auto writer = MakeWriter("WR_DATEFORMS", p.loadType, "ID");
      for (const char* column : {"D", "T", "Z"}) structure->DateFormats().SetValue(column, c.format);
      const TRunCount count = Run(
          *writer, {{"1", "a", c.value, c.value, c.value}, {"2", p.secondName, c.value, c.value, c.value}});
      // Makes sure the case really took the path it is named after; otherwise the three paths
      // could test the same one.
      EXPECT_EQ(writer->StrategyName(), p.strategy);
      // NAME holds three characters, so "far too long" is rejected and "b" is not.
      const int rejected = std::string(p.secondName).size() > 3 ? 1 : 0;
      EXPECT_EQ(count.Rejected, rejected) << JoinStrings(count.Errors, "\n");
      EXPECT_EQ(count.Written + count.Rejected, 2);
      EXPECT_EQ(Count("WR_DATEFORMS"), 2 - rejected);
      EXPECT_EQ(Count("WR_DATEFORMS") + count.BadFileRows, 2);
      EXPECT_EQ(Scalar(select), c.expected);
    }
  }
}

// Numbers with more digits than a double holds arrive digit for digit, in arrays and row by row.
TEST_F(WriterDbTest, NumbersKeepEveryDigit) {
  // N has a fixed scale of four, so 1.5 reads back as 1.5000. P has neither precision nor scale
  // and gives its digits back as they came.
  Recreate("WR_DIGITS", "\"ID\" number(9) primary key, \"N\" number(20,4), \"P\" number, \"L\" number(18)");
  // A double holds about 15 to 17 significant digits and the first N has 18, so a conversion
  // through a double would change its end. The last row adds blanks, an exponent and parentheses.
  struct Case {
    const char* n;
    const char* p;
    const char* l;
  } cases[] = {{"12345678901234.5678", "0.12345678901234567891", "123456789012345678"},
               {"-9999999999999999.9999", "12345678901234567890123", "-99999999999999999"},
               {" 1.5 ", "1e3", "(42)"}};
  const std::string all =
      "select string_agg(\"N\" || '|' || \"P\" || '|' || \"L\", ',' order by \"ID\") from " + Q("WR_DIGITS");
  for (const char* loadType : {"Append", "Upsert"}) {
    SCOPED_TRACE(loadType);
    Exec("delete from " + Q("WR_DIGITS"));
    auto writer = MakeWriter("WR_DIGITS", loadType, "ID");
    std::vector<TStringList> rows;
    for (size_t k = 0; k < std::size(cases); ++k)
      rows.push_back({IntToStr(static_cast<int64_t>(k + 1)), cases[k].n, cases[k].p, cases[k].l});
    const TRunCount count = Run(*writer, rows);
    EXPECT_EQ(count.Written, 3) << JoinStrings(count.Errors, "\n");
    EXPECT_TRUE(count.BatchMessages.empty());  // no replay: the values went as bound
    EXPECT_EQ(Scalar(all),
              "12345678901234.5678|0.12345678901234567891|123456789012345678,"
              "-9999999999999999.9999|12345678901234567890123|-99999999999999999,"
              "1.5000|1000|-42");  // an amount in parentheses is negative
  }
}

TEST_F(WriterDbTest, LobColumnsAreWrittenRowByRow) {
  Recreate("WR_LOB", "\"ID\" number(9), \"C\" clob, \"B\" blob");
  auto writer = MakeWriter("WR_LOB", "Append");
  const std::string longText(70000, 'z');
  const TRunCount count = Run(*writer, {{"1", "clob text O'Brien", "bytes"}, {"2", longText, "null"}});
  // A LOB column turns off batches even for Append, which otherwise uses them.
  EXPECT_EQ(writer->StrategyName(), "one_by_one");
  EXPECT_EQ(count.Written, 2);
  EXPECT_EQ(Scalar("select \"C\" from " + Q("WR_LOB") + " where \"ID\"=1"), "clob text O'Brien");
  EXPECT_EQ(Scalar("select length(\"C\") from " + Q("WR_LOB") + " where \"ID\"=2"), "70000");
  EXPECT_EQ(Scalar("select \"B\" from " + Q("WR_LOB") + " where \"ID\"=1"), "bytes");
  // The word "null" is taken as no value for a BLOB too, and not stored as four bytes.
  EXPECT_EQ(Scalar("select count(*) from " + Q("WR_LOB") + " where \"ID\"=2 and \"B\" is null"), "1");
}

TEST_F(WriterDbTest, AFieldGivenNoValueIsNullNotTheLastRowsValue) {
  Recreate("WR_STALE", "\"ID\" number(9) primary key, \"NAME\" varchar2(20), \"C\" clob");
  for (const char* loadType : {"Append", "Upsert"}) {
    SCOPED_TRACE(loadType);
    Exec("delete from " + Q("WR_STALE"));
    auto writer = MakeWriter("WR_STALE", loadType, "ID");
    // The second row has fewer columns than the table: its NAME and C get no value.
    const TRunCount count = Run(*writer, {{"1", "first", "clob one"}, {"2"}, {"3", "third", "clob three"}});
    EXPECT_EQ(count.Written, 3);
    // Nulls are turned into a visible text, so a value left over from row 1 would show up in the
    // comparison.
    EXPECT_EQ(Scalar("select coalesce(\"NAME\", 'NULL') || '|' || coalesce(\"C\", 'NULL') from " +
                     Q("WR_STALE") + " where \"ID\"=2"),
              "NULL|NULL");
    // The row after the short one gets its own values again, so clearing a field must last for one
    // record only.
    EXPECT_EQ(Scalar("select \"NAME\" || '|' || \"C\" from " + Q("WR_STALE") + " where \"ID\"=3"),
              "third|clob three");
  }
}

TEST_F(WriterDbTest, NullWordsAndNullIfTexts) {
  Recreate("WR_NULLS", "\"ID\" number(9), \"NAME\" varchar2(20), \"N\" number(12,2), \"D\" date");
  for (const char* loadType : {"Append", "Upsert"}) {
    SCOPED_TRACE(loadType);
    Exec("delete from " + Q("WR_NULLS"));
    auto writer = MakeWriter("WR_NULLS", loadType, "ID");
    // Adds a null text for one field on top of the words that count as null anyway. It is matched
    // without regard to case, so "NONE" in row 3 becomes null. The -1 is null only because N asks
    // for it.
    structure->NullIfs().SetValue("NAME", "none");
    structure->NullIfs().SetValue("N", "-1");
    const TRunCount count = Run(*writer, {{"1", "null", "N/A", "--"},
                                          {"2", "(null)", " ", "1900-01-01"},
                                          {"3", "NONE", "-1", "null"},
                                          {"4", "kept", "(12.5)", "2020-01-31 00:00:00"}});
    EXPECT_EQ(count.Written, 4);
    // Rows 1 to 3 carry a different null form in each column; one form taken as a value would
    // lower the count.
    EXPECT_EQ(Scalar("select count(*) from " + Q("WR_NULLS") +
                     " where \"NAME\" is null and \"N\" is null and \"D\" is null"),
              "3");
    // The control row: "(12.5)" is a negative amount, shown as -12.50 by the scale of two.
    EXPECT_EQ(Scalar("select \"NAME\" || '|' || \"N\" || '|' || to_char(\"D\",'YYYY-MM-DD') from " +
                     Q("WR_NULLS") + " where \"ID\"=4"),
              "kept|-12.50|2020-01-31");
  }
}

TEST_F(WriterDbTest, RefusalsLeaveTheTableUntouched) {
  Recreate("WR_REFUSE", "\"ID\" number(9), \"NAME\" varchar2(20)");
  Exec("insert into " + Q("WR_REFUSE") + " values (1,'a')");
  // Two cases use Replace, which empties the table first. They are refused only in time if the
  // checks run before that, and the row count of 1 proves it.
  struct Case {
    const char* name;
    const char* loadType;
    const char* key;
    std::function<void(TDBTableStruct&)> change;
    const char* message;  // exact, or empty for any message
  } cases[] = {
      {"bfile column", "Replace", "", [](TDBTableStruct& s) { s.ColumnTypes().SetValue("NAME", "BFILE"); },
       "BFILE is not supported now."},
      {"empty mapping", "Replace", "", [](TDBTableStruct& s) { s.SetMappedFields({}); },
       "FieldNames is not init."},
      {"update without key", "Update", "", [](TDBTableStruct&) {}, ""},
      {"upsert with unmapped key", "Upsert", "OTHER", [](TDBTableStruct&) {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto writer = MakeWriter("WR_REFUSE", c.loadType, c.key);
    // Changes the structure after it was read from the catalog and before BeforeWork looks at it.
    c.change(*structure);
    try {
      writer->BeforeWork();
      ADD_FAILURE() << "BeforeWork did not refuse";
    } catch (const Exception& e) {
      if (*c.message) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
    // No strategy may exist after a refusal, so nothing could be written even if the caller went
    // on.
    EXPECT_EQ(writer->Strategy(), nullptr);
    EXPECT_EQ(Count("WR_REFUSE"), 1);
  }
}

}  // namespace
}  // namespace qm
