// Scanning of SQL text: parameter markers and their translation, macros,
// the bare SYSDATE keyword, and the script runner's statement splitting.
#include <gtest/gtest.h>

#include "db/access/UDbSession.h"
#include "db/access/USqlLexer.h"
#include "db/access/UUniQuery.h"
#include "db/access/UUniScript.h"

namespace qm {
namespace {

// Feeds SQL texts to the parameter lexer, the VALUES tuple finder, the keyword replacement, the
// script splitter and the macros, then checks how a connection's properties resolve to a target
// and how a query rebuilds its parameters. The table-driven tests compare exact strings, so
// blanks, line ends and letter case in the expected texts count, and SCOPED_TRACE names the row
// that failed. No test here opens a connection; the connection and query objects just hold
// properties.
TEST(SqlLexer, ParamTranslationSkipsQuotesCommentsAndCasts) {
  struct Case {
    const char* name;
    const char* sql;
    const char* names;  // expected distinct names, comma-joined
    const char* translated;
  };
  const Case cases[] = {
      {"plain", "insert into t values (:a, :b)", "a,b", "insert into t values ($1, $2)"},
      {"repeated name keeps one number",
       "merge into t using dual on (k=:K) when not matched then insert values (:k, :v)", "K,v",
       "merge into t using dual on (k=$1) when not matched then insert values ($1, $2)"},
      {"string literal", "select ':x', :y from dual where a = 'it''s :z'", "y",
       "select ':x', $1 from dual where a = 'it''s :z'"},
      {"quoted identifier", "select \"A:B\", :p from \"T:1\"", "p", "select \"A:B\", $1 from \"T:1\""},
      {"line and block comments", "select :a -- :b\n, /* :c */ :d from dual", "a,d",
       "select $1 -- :b\n, /* :c */ $2 from dual"},
      {"q-quote", "select q'[it's :x]', :y from dual", "y", "select q'[it's :x]', $1 from dual"},
      {"cast and assignment", "begin x := '1'::int; y := :p; end;", "p",
       "begin x := '1'::int; y := $1; end;"},
      {"time in literal", "select to_date('10:30','hh24:mi'), :when_ from dual", "when_",
       "select to_date('10:30','hh24:mi'), $1 from dual"},
      {"names with digits and underscores", "values (:p_Order_Date_0, :p_Order_Date_0_001)",
       "p_Order_Date_0,p_Order_Date_0_001", "values ($1, $2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStringList names = ParamNames(c.sql);
    // Names are matched without regard to case and keep the spelling and order of their first
    // appearance: (k=:K) comes before (:k, :v), so the list is K,v.
    EXPECT_EQ(JoinStrings(names, ","), c.names);
    // The name list supplies the numbers: a marker becomes $ plus its one-based position in names,
    // so :K and :k both give $1 and :v gives $2. That position is also where the value has to be
    // bound.
    EXPECT_EQ(TranslateParamsToDollar(c.sql, names), c.translated);
  }
}

TEST(SqlLexer, InsertValuesTupleForMultiRowStatements) {
  struct Case {
    const char* name;
    const char* sql;
    const char* tuple;  // nullptr: not a single-tuple INSERT ... VALUES
  };
  const Case cases[] = {
      {"writer's insert text",
       "insert into \"S\".\"T\" (\"A\",\"B\") \r\n  values (:p_A_0,to_date(:p_B_0,'yyyy')) ",
       "(:p_A_0,to_date(:p_B_0,'yyyy'))"},
      {"column named values", "insert into t (\"values\", b) VALUES (:a, ')(');", "(:a, ')(')"},
      {"insert select", "insert into t (a) select :a from dual", nullptr},
      {"two rows already", "insert into t values (:a), (:b)", nullptr},
      {"returning clause", "insert into t values (:a) returning a into :b", nullptr},
      {"not an insert", "update t set a = :a where b in (select 1 from dual)", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Byte offsets into the text; end is one past the closing parenthesis, so end - begin is the
    // length with both parentheses.
    size_t begin = 0, end = 0;
    bool found = FindInsertValuesTuple(c.sql, begin, end);
    EXPECT_EQ(found, c.tuple != nullptr);
    // EXPECT_EQ does not stop the test, so c.tuple is checked again: a wrong hit on a nullptr row
    // must not reach the string comparison.
    if (found && c.tuple) {
      EXPECT_EQ(std::string(c.sql).substr(begin, end - begin), c.tuple);
    }
  }
  // The last argument shifts the numbering: a is 4 + 1 = $5, b is 4 + 2 = $6, and the second :a is
  // $5 again. It is the offset for the third row of a two-parameter tuple, whose first two rows
  // use $1 to $4.
  EXPECT_EQ(TranslateParamsToDollar("(:a,:b,:a)", {"a", "b"}, 4), "($5,$6,$5)");
}

// The keyword counts in either letter case, but as a whole word outside quotes and not after a
// dot. A text that already holds sysdate() comes back unchanged, so a second pass does no harm.
TEST(SqlLexer, BareSysdateOnly) {
  struct Case {
    const char* name;
    const char* sql;
    const char* expected;
  };
  const Case cases[] = {
      {"select list", "select sysdate from dual", "select sysdate() from dual"},
      {"value and default", "insert into t values (SYSDATE, 'sysdate')",
       "insert into t values (sysdate(), 'sysdate')"},
      {"already a call", "select sysdate() from dual", "select sysdate() from dual"},
      {"qualified column", "select dual.sysdate from dual", "select dual.sysdate from dual"},
      {"quoted identifier", "select \"SYSDATE\" from t", "select \"SYSDATE\" from t"},
      {"part of a word", "select sysdate_col, my_sysdate from t", "select sysdate_col, my_sysdate from t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReplaceBareKeyword(c.sql, "sysdate", "sysdate()"), c.expected);
  }
}

// Flattens a split into one string, so that texts, line numbers and the number of statements are
// compared at once. No statements give an empty string, which the row of dropped pieces expects.
std::string Texts(const std::vector<TScriptStatement>& statements) {
  std::string out;
  for (const TScriptStatement& s : statements) out += "[" + s.Text + "@" + std::to_string(s.StartLine) + "]";
  return out;
}

TEST(ScriptSplit, StatementsBlocksQuotesAndComments) {
  struct Case {
    const char* name;
    const char* script;
    const char* expected;  // [text@line]...
  };
  const Case cases[] = {
      {"two statements, last without terminator", "create table a (x int);\ninsert into a values (1)",
       "[create table a (x int)@1][insert into a values (1)@2]"},
      {"semicolon in a string and a comment", "insert into a values ('x;y'); -- c;d\nselect 1 from dual;",
       "[insert into a values ('x;y')@1][-- c;d\nselect 1 from dual@1]"},
      {"block comment with semicolon", "/* one; two */ select 1 from dual;\n",
       "[/* one; two */ select 1 from dual@1]"},
      {"PL/SQL block ends at slash line",
       "begin\n  insert into a values (1);\n  commit;\nend;\n/\nselect 2 from dual;",
       "[begin\n  insert into a values (1);\n  commit;\nend;@1][select 2 from dual@6]"},
      {"create or replace procedure", "create or replace procedure p is\nbegin\n  null;\nend;\n/\n",
       "[create or replace procedure p is\nbegin\n  null;\nend;@1]"},
      {"trigger with :new is one statement",
       "create trigger t before insert on a for each row\nbegin\n  :new.x := 1;\nend;\n/",
       "[create trigger t before insert on a for each row\nbegin\n  :new.x := 1;\nend;@1]"},
      {"slash line ends a plain statement", "select 1 from dual\n/\nselect 2 from dual\n/\n",
       "[select 1 from dual@1][select 2 from dual@3]"},
      {"slash inside a string is not a terminator", "insert into a values ('\n/\n');",
       "[insert into a values ('\n/\n')@1]"},
      {"empty pieces dropped", ";;\n  ;\n-- only a comment\n", ""},
      {"q-quote with semicolon", "insert into a values (q'[a;b]');select 1 from dual;",
       "[insert into a values (q'[a;b]')@1][select 1 from dual@1]"},
      {"CRLF lines", "select 1 from dual;\r\nselect 2 from dual;\r\n",
       "[select 1 from dual@1][select 2 from dual@2]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Texts(SplitScript(c.script)), c.expected);
  }
}

TEST(ScriptMacros, ListedOutsideQuotesAndReplacedOnlyWhenGiven) {
  TUniScript script;
  script.SetSQL("insert into &tab values ('AT&T', &val, &&defined);\nselect * from &TAB;");
  // &tab and &TAB are one macro, listed under the first spelling. The & in 'AT&T' is inside a
  // string, and the doubled && of &&defined does not make a macro.
  EXPECT_EQ(JoinStrings(script.MacroNames(), ","), "tab,val");
  script.SetMacroValue("TAB", "\"T1\"");
  // A macro without a value stays as written; a value is inserted as given.
  EXPECT_EQ(script.ExpandedSQL(),
            "insert into \"T1\" values ('AT&T', &val, &&defined);\nselect * from \"T1\";");
  // A value can be given only to a macro of the current text, so SetSQL has to come before
  // SetMacroValue.
  EXPECT_THROW(script.SetMacroValue("missing", "x"), Exception);
  // A new text keeps the values of the macros that remain.
  script.SetSQL("delete from &tab");
  EXPECT_EQ(script.ExpandedSQL(), "delete from \"T1\"");
}

// The first word alone does not decide: SET DEFINE OFF is dropped, though no semicolon ends it,
// while set transaction read only is kept as a statement. The line starting with PROMPT inside the
// string literal is data and must survive, so commands are recognised only outside a statement.
TEST(ScriptSplit, SqlPlusCommandsAreSkipped) {
  const std::string script =
      "SET DEFINE OFF\nSET SQLBLANKLINES ON\nPROMPT loading AT&T\nREM a remark\nWHENEVER SQLERROR EXIT "
      "FAILURE\n"
      "SPOOL load.log\ninsert into T values ('SET x;\nPROMPT y');\nset transaction read only;\n"
      "delete from T;\nCOMMIT;\nSPOOL OFF\nEXIT\n";
  std::vector<std::string> texts;
  for (const TScriptStatement& st : SplitScript(script)) texts.push_back(st.Text);
  EXPECT_EQ(texts, (std::vector<std::string>{"insert into T values ('SET x;\nPROMPT y')",
                                             "set transaction read only", "delete from T", "COMMIT"}));
}

// A direct target fills Host and Sid. Sid then holds the name even if it is a service name,
// ByServiceName tells which it is, and ServiceName stays empty. In the client form the whole
// server text goes unchanged into ServiceName, and Host and Sid are empty.
TEST(ConnectInfo, DirectAndClientForms) {
  struct Case {
    const char* name;
    const char* server;
    int port;
    const char* database;
    bool direct;
    const char* host;
    // Stays 0 when neither the server text nor the port property gives a port, as for
    // dbhost/ORCLPDB1; no default is filled in here.
    int expectPort;
    const char* sid;
    const char* service;
    bool byServiceName;
  };
  const Case cases[] = {
      {"host:port:sid", "dbhost:1522:ORCL", 0, "", true, "dbhost", 1522, "ORCL", "", false},
      {"host:port/service", "dbhost:1522/orclpdb1.example.com", 0, "", true, "dbhost", 1522,
       "orclpdb1.example.com", "", true},
      {"host/service takes the port property", "dbhost/ORCLPDB1", 0, "", true, "dbhost", 0, "ORCLPDB1", "",
       true},
      {"net service name", "ORCL", 0, "", false, "", 0, "", "ORCL", false},
      {"net service name with a domain", "SALES.EAST", 0, "", false, "", 0, "", "SALES.EAST", false},
      {"an easy-connect text the client must resolve", "dbhost:1521/svc:pooled", 0, "", false, "", 0, "",
       "dbhost:1521/svc:pooled", false},
      {"tunnel: host and port properties", "127.0.0.1", 4217, "ORCL", true, "127.0.0.1", 4217, "ORCL", "",
       false},
      {"tunnel by service name", "127.0.0.1", 4217, "/ORCLPDB1", true, "127.0.0.1", 4217, "ORCLPDB1", "",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TUniConnection connection;
    connection.SetServer(c.server);
    connection.SetPort(c.port);
    // Matters in the tunnel rows, where the server text is a bare host: ORCL is taken as a SID,
    // and the leading slash of /ORCLPDB1 marks a service name and is removed.
    connection.SetDatabase(c.database);
    TDbConnectInfo info = ResolveConnectInfo(connection);
    EXPECT_EQ(info.Direct, c.direct);
    EXPECT_EQ(info.Host, c.host);
    EXPECT_EQ(info.Port, c.expectPort);
    EXPECT_EQ(info.Sid, c.sid);
    EXPECT_EQ(info.ServiceName, c.service);
    EXPECT_EQ(info.ByServiceName, c.byServiceName);
    EXPECT_EQ(IsDirectServerText(c.server), c.direct && c.port == 0);
  }
}

TEST(QueryParams, RebuiltFromTextKeepingValuesAndArrays) {
  TUniQuery q;
  q.SetSQL("insert into t values (:a, :b, :A)");
  // Two, since :A is the same parameter as :a. ASSERT stops the test here, because the lines below
  // index the list.
  ASSERT_EQ(q.Params().Count(), 2);
  q.ParamByName("a").SetAsInteger(5);
  EXPECT_EQ(q.Params()[0].DataType(), TFieldType::ftInteger);
  // Gives b the slots 0 to 2. Slot 1 is never assigned and reads as null; slot 3 is out of range
  // and throws instead of growing the array.
  q.Params().SetValueCount(3);
  q.Params()[1].Values(2).SetAsString("x");
  EXPECT_TRUE(q.Params()[1].Values(1).IsNull());
  EXPECT_THROW(q.Params()[1].Values(3), Exception);
  // b now comes first, so a moves from index 0 to 1. Values follow the name and not the position,
  // so the 5 is found at index 1.
  q.SetSQL("update t set b = :b where a = :a");
  EXPECT_EQ(q.Params()[0].Name(), "b");
  EXPECT_EQ(q.Params()[1].AsInteger(), 5);
  // The new text brings the array size back from 3 to 1; a caller filling several rows has to set
  // the count again after SetSQL.
  EXPECT_EQ(q.Params().ValueCount(), 1);
  EXPECT_THROW(q.ParamByName("c"), Exception);
}

}  // namespace
}  // namespace qm
