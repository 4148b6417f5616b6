// The query window's Run without Qt or a server: DEFINE substitution, the
// query/script verdict, and the runner's steps over a scripted backend (the
// running "Affected" total, the stop at a failing statement, the two retry
// rules with macros asked once, the elapsed seconds).
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/main/UDefinedValuesParser.h"
#include "ui/main/USqlRunner.h"

namespace qm::ui {
namespace {

TEST(DefinedValues, SubstitutesWholeDefinedNamesOnly) {
  struct Case {
    const char* name;
    const char* sql;
    const char* expected;
  };
  // The result keeps the DEFINE line, with references in it replaced too. In "DEFINE a=&&b b=2"
  // the collected value of a is the text "&&b". The line itself becomes "a=2", but &&a below turns
  // into "&&b" and stays so, because a value put in is not searched again.
  const Case cases[] = {
      {"blanks around =", "DEFINE a = 5\nselect &&a from dual", "DEFINE a = 5\nselect 5 from dual"},
      {"whole names", "DEFINE a=5 ab=7\nselect &&a + &&ab from dual",
       "DEFINE a=5 ab=7\nselect 5 + 7 from dual"},
      {"undefined stays", "DEFINE a=5\nselect &&b, &&a from dual", "DEFINE a=5\nselect &&b, 5 from dual"},
      {"lower-case define ignored", "define a=5\nselect &&a from dual", "define a=5\nselect &&a from dual"},
      {"DEFINE not first word", "select 1 from dual -- DEFINE a=5\n&&a",
       "select 1 from dual -- DEFINE a=5\n&&a"},
      {"quoted DEFINE defines nothing", "select 'DEFINE x=1' from dual where &&x = 1",
       "select 'DEFINE x=1' from dual where &&x = 1"},
      {"DEFINE line inside a string", "select 'a\nDEFINE x=1\n' from dual, &&x",
       "select 'a\nDEFINE x=1\n' from dual, &&x"},
      {"DEFINE line inside a comment", "/*\nDEFINE x=1\n*/ select &&x", "/*\nDEFINE x=1\n*/ select &&x"},
      {"double quotes group a value", "DEFINE t=\"a b\"\nselect '&&t' from dual",
       "DEFINE t=\"a b\"\nselect 'a b' from dual"},
      {"DEFINEX is another word", "DEFINEX a=5\n&&a", "DEFINEX a=5\n&&a"},
      {"a value is not read again", "DEFINE a=&&b b=2\n&&a &&b", "DEFINE a=2 b=2\n&&b 2"},
      {"single ampersand untouched", "DEFINE a=5\nselect &a, &&a", "DEFINE a=5\nselect &a, 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new parser for each case, since collected names stay in the object. Collecting has to come
    // before substituting.
    TDefinedValuesParser parser;
    parser.CollectDefines(c.sql);
    EXPECT_EQ(parser.SubstituteDefines(c.sql), c.expected);
  }
}

TEST(DefinedValues, QuotedSqlDefinesNothing) {
  TDefinedValuesParser parser;
  parser.CollectDefines("select 'DEFINE x=1' from dual");
  // Looks at the collected values themselves; the cases above show only the text that comes out.
  EXPECT_TRUE(parser.Values().empty());
}

TEST(SqlTextKind, QueriesScriptsAndCounting) {
  struct Case {
    const char* text;
    bool isQuery;
    bool counted;
  };
  const Case cases[] = {
      {"  SeLect * from t", true, true},
      {"\n\tselect 1 from dual", true, true},
      {"select(1) from dual", true, true},
      {"pragma foo", true, false},
      {"select * from t pivot (sum(x) for y in (1))", true, false},
      {"with q as (select 1 x from dual) select * from q", true, true},
      {"WITH q as (select 1 from dual) select * from q", true, true},
      {"update t set x = 1", false, false},
      {"selected_things", false, false},
      {"withdraw", false, false},
      {"begin null; end;", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TSqlTextKind kind = ClassifySqlText(c.text, true);
    EXPECT_EQ(kind.IsQuery, c.isQuery);
    EXPECT_EQ(kind.CountRows, c.counted);
  }
  // The second argument says whether counting is possible at all; with false even a plain select
  // is not counted.
  EXPECT_FALSE(ClassifySqlText("select 1 from dual", false).CountRows);
}

TEST(SqlTextKind, SecondsAsPlainDecimals) {
  // Milliseconds as seconds without trailing zeros: 1200 gives "1.2" and 3000 gives "3", but 50
  // keeps the zero after the point as "0.05".
  EXPECT_EQ(SecondsText(1200), "1.2");
  EXPECT_EQ(SecondsText(0), "0");
  EXPECT_EQ(SecondsText(3000), "3");
  EXPECT_EQ(SecondsText(50), "0.05");
  EXPECT_EQ(SecondsText(61234), "61.234");
}

TEST(OneTableSelect, RowIdsOnlyForRowsOfOneTable) {
  struct Case {
    const char* sql;
    const char* table;  // nullptr: read-only
    const char* rewritten;
  };
  // The row id is qualified with the alias if there is one, otherwise with the table's name. A
  // bare * becomes "t.*", because Oracle does not accept * next to another column. The rest of the
  // text stays as it was, even the semicolon. Joins, distinct, grouping, unions and subqueries
  // give no value, since a result row would not stand for one row of one table.
  const Case cases[] = {
      {"select * from t", "t", "select t.ROWID as QM_ROWID, t.* from t"},
      {"select a, b from S.T x where a > 1 order by b", "S.T",
       "select x.ROWID as QM_ROWID, a, b from S.T x where a > 1 order by b"},
      {"SELECT a FROM \"My T\" as q;", "\"My T\"", "SELECT q.ROWID as QM_ROWID, a FROM \"My T\" as q;"},
      {"select a from t where b = 'from x, y'", "t",
       "select t.ROWID as QM_ROWID, a from t where b = 'from x, y'"},
      {"select a, b from t, u", nullptr, nullptr},
      {"select a from t join u on t.id = u.id", nullptr, nullptr},
      {"select distinct a from t", nullptr, nullptr},
      {"select count(*) from t group by a", nullptr, nullptr},
      {"select a from t union select a from u", nullptr, nullptr},
      {"select a from t where b in (select b from u)", nullptr, nullptr},
      {"select a from (select a from t)", nullptr, nullptr},
      {"with q as (select 1 a from dual) select a from q", nullptr, nullptr},
      {"select 1", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    std::optional<TOneTableSelect> one = OneTableSelect(c.sql, "ROWID");
    ASSERT_EQ(one.has_value(), c.table != nullptr);
    // A read-only case has null for both texts, so it must not reach the comparisons below.
    if (!one) continue;
    EXPECT_EQ(one->Table, c.table);
    EXPECT_EQ(one->Sql, c.rewritten);
  }
}

// A backend that plays a script: each statement's changed rows, an optional
// failing statement, and queued failures of Open and CountRows.
class TScriptedBackend : public TSqlBackend {
 public:
  // The rows changed by each statement of a script. The backend goes by this list and not by the
  // SQL text, so the tests keep the two in step by hand.
  std::vector<int64_t> StatementRows;
  // Counted from 0; -1 matches no statement, so nothing fails.
  int FailAtStatement = -1;
  // Each call takes one message from the front and throws it. Once the queue is empty the calls
  // succeed.
  std::deque<std::string> OpenFailures, CountFailures;
  std::vector<std::string> Calls;  // "count:<sql>", "open:<sql>", "script:<sql>"
  bool Countable = true;
  int64_t Count = 42;
  std::vector<TSqlColumn> ScriptResult;  // a statement of the script returned rows

  bool CanCount(const std::string&) override { return Countable; }
  std::vector<TSqlColumn> RunScript(const std::string& sql,
                                    const std::function<void(int64_t, bool)>& onStatement) override {
    // Recorded before anything can be thrown, so attempts that fail are counted in Calls as well.
    Calls.push_back("script:" + sql);
    for (size_t i = 0; i < StatementRows.size(); ++i) {
      // The statements before the failing one have already been reported, so their rows are part
      // of the runner's total; those after it are never reached.
      if (static_cast<int>(i) == FailAtStatement)
        throw std::runtime_error("ORA-00942: table or view does not exist");
      onStatement(StatementRows[i], false);
    }
    return ScriptResult;
  }
  int64_t CountRows(const std::string& sql) override {
    Calls.push_back("count:" + sql);
    ThrowNext(CountFailures);
    return Count;
  }
  std::vector<TSqlColumn> Open(const std::string& sql) override {
    Calls.push_back("open:" + sql);
    ThrowNext(OpenFailures);
    // A query always opens with a single column, and Fetch gives no rows: these tests look only at
    // what the run reports.
    return {{"X", false, false}};
  }
  bool Fetch(int, std::vector<TSqlRow>&) override { return false; }
  void Close() override {}
  void Break() override {}

 private:
  // Raises the next queued failure, if any.
  static void ThrowNext(std::deque<std::string>& failures) {
    if (failures.empty()) return;
    std::string m = failures.front();
    failures.pop_front();
    throw std::runtime_error(m);
  }
};

// Makes the lines comparable as plain texts, with "red: " before those marked as errors.
std::vector<std::string> Texts(const TSqlRunResult& r) {
  std::vector<std::string> out;
  for (const TInfoLine& l : r.Info) out.push_back((l.Error ? "red: " : "") + l.Text);
  return out;
}

TSqlRunner FixedClockRunner(TScriptedBackend& backend, long long elapsedMs) {
  TSqlRunner runner(backend);
  auto calls = std::make_shared<int>(0);
  // The first call gives 1000 and every later one 1000 + elapsedMs, so the measured time does not
  // depend on how often the runner looks at the clock. The counter is shared between copies of the
  // function, so it survives returning the runner by value. A second Run of the same runner would
  // measure 0, since its start is no longer the first call.
  runner.Clock = [calls, elapsedMs] { return (*calls)++ == 0 ? 1000 : 1000 + elapsedMs; };
  return runner;
}

TEST(SqlRunner, ScriptShowsTheRunningTotalAtEachThousand) {
  TScriptedBackend backend;
  // The totals are 500, 1000, 1500 and 2000. Progress is reported only when another thousand is
  // reached, which is after the second and the fourth statement.
  backend.StatementRows = {500, 500, 500, 500};
  TSqlRunner runner = FixedClockRunner(backend, 250);
  std::vector<std::string> progress;
  runner.Progress = [&](const std::string& t) { progress.push_back(t); };
  TSqlRunResult r =
      runner.Run("update t set x = 1;\nupdate t set x = 2;\nupdate t set x = 3;\nupdate t set x = 4;");
  EXPECT_EQ(progress, (std::vector<std::string>{"Executing... 1000 Affected", "Executing... 2000 Affected"}));
  EXPECT_EQ(Texts(r), (std::vector<std::string>{"2000 Affected", "0.25 seconds. "}));
  // Plain statements leave no query open, and then the status line stays empty as well.
  EXPECT_FALSE(r.QueryOpen);
  EXPECT_EQ(r.Status, "");
}

TEST(SqlRunner, ScriptStopsAtTheFailingStatementInRed) {
  TScriptedBackend backend;
  backend.StatementRows = {3, 4, 5};
  // The third statement fails, so the total is 3 + 4 = 7. The error comes first with an empty red
  // line after it, and the total and the time are still shown.
  backend.FailAtStatement = 2;
  TSqlRunner runner = FixedClockRunner(backend, 1000);
  TSqlRunResult r = runner.Run("insert into t values (1);\ninsert ...;\ninsert into missing ...;");
  EXPECT_EQ(Texts(r), (std::vector<std::string>{"red: ORA-00942: table or view does not exist",
                                                "red: ", "7 Affected", "1 seconds. "}));
}

TEST(SqlRunner, QueryStatusCountsRowsAndTakesTheElapsedTime) {
  TScriptedBackend backend;
  TSqlRunner runner = FixedClockRunner(backend, 1200);
  TSqlRunResult r = runner.Run("select x from t");
  EXPECT_TRUE(r.QueryOpen);
  // The 42 comes from the backend's Count, and 1200 ms are shown as 1.2.
  EXPECT_EQ(r.Status, "42 record(s)  1.2 second(s)");
  EXPECT_TRUE(r.Info.empty());
  // Not counted: only the seconds.
  backend.Calls.clear();
  // A new runner, because the clock of the first one has already given its starting value.
  TSqlRunner pivot = FixedClockRunner(backend, 1200);
  EXPECT_EQ(pivot.Run("select * from t pivot (sum(x) for y in (1))").Status, "1.2 second(s)");
  // The one call is the open; a count would have been recorded as a second.
  EXPECT_EQ(backend.Calls.size(), 1u);
}

TEST(SqlRunner, RetryRulesAskMacrosOnce) {
  struct Case {
    const char* name;
    std::deque<std::string> countFailures, openFailures;
    bool open;
    const char* status;
    std::vector<std::string> info;
    size_t calls;
  };
  // The number of calls shows the path taken. A failed count that allows a retry is followed by an
  // open without counting: 2 calls. "Invalid expression" on opening repeats the whole step as
  // count, open, count, open: 4 calls. If it fails again there is no third try. Any other error
  // ends the run after the first call. The message with blanks around it shows that it need not
  // match exactly.
  const Case cases[] = {
      {"count fails with 23...: uncounted retry", {"23000 counting failed"}, {}, true, "0 second(s)", {}, 2},
      {"count field not an integer: uncounted retry",
       {"Cannot access field 'count(*)' as type Integer"},
       {},
       true,
       "0 second(s)",
       {},
       2},
      {"Invalid expression: opened once more",
       {},
       {" Invalid expression "},
       true,
       "42 record(s)  0 second(s)",
       {},
       4},
      {"Invalid expression twice: shown",
       {},
       {"Invalid expression", "Invalid expression"},
       false,
       "",
       {"red: Invalid expression"},
       4},
      {"other errors: shown in red, no retry",
       {"ORA-00900: invalid SQL statement"},
       {},
       false,
       "",
       {"red: ORA-00900: invalid SQL statement"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TScriptedBackend backend;
    backend.CountFailures = c.countFailures;
    backend.OpenFailures = c.openFailures;
    TSqlRunner runner = FixedClockRunner(backend, 0);
    std::vector<std::string> asked;
    // Notes each name asked for, so a question repeated by a retry would show up as a third entry.
    runner.AskValue = [&](const std::string& name) {
      asked.push_back(name);
      return std::string("7");
    };
    TSqlRunResult r = runner.Run("select x from t where a = &a and b = &b");
    EXPECT_EQ(asked, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(r.QueryOpen, c.open);
    EXPECT_EQ(r.Status, c.status);
    EXPECT_EQ(Texts(r), c.info);
    ASSERT_EQ(backend.Calls.size(), c.calls);
    // Every attempt, the retries included, has to carry the values filled in and not the text with
    // the macros.
    for (const std::string& call : backend.Calls)
      EXPECT_NE(call.find("where a = 7 and b = 7"), std::string::npos) << call;
  }
}

TEST(SqlRunner, DefinesAndCancelledMacros) {
  TScriptedBackend backend;
  TSqlRunner runner = FixedClockRunner(backend, 0);
  // An empty answer is what a cancelled question gives.
  runner.AskValue = [](const std::string&) { return std::string(); };
  runner.Run("DEFINE a = 5\nselect &&a, &m x from dual");
  // A DEFINE line before the query makes it a script, run with the value in place;
  // its query's rows are the result.
  ASSERT_EQ(backend.Calls.size(), 1u);
  // The cancelled &m is replaced by nothing, which leaves two blanks before x. The DEFINE line is
  // passed on with the rest.
  EXPECT_EQ(backend.Calls[0], "script:DEFINE a = 5\nselect 5,  x from dual");
  // Columns returned by the script make the run count as an open query. A script is not counted,
  // so the status has only the time.
  backend.ScriptResult = {{"X", false, false}};
  TSqlRunResult r = runner.Run("DEFINE a = 5\nselect &&a x from dual");
  EXPECT_TRUE(r.QueryOpen);
  EXPECT_EQ(r.Status, "0 second(s)");
}

}  // namespace
}  // namespace qm::ui
