// Oracle's SQL dialect: identifier quoting, escaping, date functions, the
// MERGE text of the upsert, and what the base helper answers.
#include <gtest/gtest.h>

#include "db/UOracleDBHelper.h"

namespace qm {
namespace {

TEST(OracleDBHelper, QuoteName) {
  struct Case {
    const char* name;
    const char* in;
    const char* out;
  };
  // A name passes through unchanged only when it is a well-formed quoted identifier, with each
  // inner quote doubled. The last case starts and ends with a quote but holds a single one inside,
  // so it counts as raw text: its three quotes become six and a new outer pair goes round them.
  const Case cases[] = {
      {"plain", "Order Date", "\"Order Date\""},
      {"upper case kept", "EMP", "\"EMP\""},
      {"already quoted", "\"Emp\"", "\"Emp\""},
      {"already quoted with doubled quote", "\"a\"\"b\"", "\"a\"\"b\""},
      {"stray quote doubled, not passed through", "a\"b", "\"a\"\"b\""},
      {"quote that would close the identifier", "x\" , \"y", "\"x\"\" , \"\"y\""},
      {"quote at both ends but not well formed", "\"a\"b\"", "\"\"\"a\"\"b\"\"\""},
  };
  TOracleDBHelper h;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(h.QuoteName(c.in), c.out);
  }
  // Both parts are trimmed before quoting, and an empty schema drops the dot as well, so the name
  // never starts with an empty quoted identifier.
  EXPECT_EQ(h.QualifiedName("  SCOTT ", " EMP "), "\"SCOTT\".\"EMP\"");
  EXPECT_EQ(h.QualifiedName("", "EMP"), "\"EMP\"");
}

TEST(OracleDBHelper, DialectAnswers) {
  TOracleDBHelper h;
  EXPECT_EQ(h.EscapeText("O'Brien's"), "O''Brien''s");
  EXPECT_TRUE(h.UseTransaction());
  EXPECT_EQ(h.CommitInterval(), 1000);
  EXPECT_EQ(h.NumberTemplate("p_A_0", "NUMBER"), ":p_A_0");
  EXPECT_EQ(h.LobTemplate("p_B_0", "BLOB"), ":p_B_0");
  EXPECT_EQ(h.CurrentDateKeyword(), "sysdate");
  EXPECT_EQ(h.CurrentDateQuery(), "select sysdate from dual");
  EXPECT_EQ(h.BlobTypeName(), "BLOB");
  EXPECT_EQ(h.TextLobTypeName(), "CLOB");
  struct Case {
    TFieldType type;
    const char* function;
  };
  // An empty string means the type has no conversion function here. The three plain date and time
  // types share to_date; the two timestamp types need their own functions, and ftOraTimeStamp gets
  // none.
  const Case cases[] = {{TFieldType::ftDate, "to_date"},
                        {TFieldType::ftTime, "to_date"},
                        {TFieldType::ftDateTime, "to_date"},
                        {TFieldType::ftTimeStamp, "to_timestamp"},
                        {TFieldType::ftTimeStampOffset, "to_timestamp_tz"},
                        {TFieldType::ftString, ""},
                        {TFieldType::ftOraTimeStamp, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(FieldTypeName(c.type));
    EXPECT_EQ(h.GetStringToDateFunction(c.type), c.function);
  }
  // The keyword is recognised in either case, and UNPIVOT counts as well as PIVOT.
  EXPECT_FALSE(h.CanCountQuery("select * from t PIVOT (sum(x) for y in (1))"));
  EXPECT_FALSE(h.CanCountQuery("select * from t unpivot (x for y in (a))"));
  EXPECT_TRUE(h.CanCountQuery("select a, b from t"));
}

TEST(DBHelper, BaseAnswers) {
  // Claims a conversion function without overriding GetStringToDateFunction, so the call below
  // reaches the base version in the state it must reject.
  struct TDateHelper : TDBHelper {
    bool HasStringToDateFunction() const override { return true; }
  };
  TDBHelper base;
  EXPECT_EQ(base.QuoteName("a b"), "a b");
  EXPECT_EQ(base.CurrentDateKeyword(), "");
  EXPECT_EQ(base.GetStringToDateFunction(TFieldType::ftDate), "");
  // The refusal of PIVOT belongs to the Oracle dialect; the base helper accepts such a query.
  EXPECT_TRUE(base.CanCountQuery("select * from t pivot (x)"));
  TDateHelper dated;
  // A try block instead of EXPECT_THROW, because the message is compared too. It must name the
  // derived class, although the method that throws is inherited from the base. FAIL() ends the
  // test if nothing is thrown.
  try {
    dated.GetStringToDateFunction(TFieldType::ftDate);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Class: TDateHelper Should implement GetStringToDateFunction");
  }
}

TEST(OracleDBHelper, UpsertText) {
  TOracleDBHelper h;
  // Values pair with fields by position, so the third value serves the key K both in the ON
  // condition and in the VALUES list. A value is placed as finished SQL text, which is why the
  // to_date call appears unquoted in both branches.
  EXPECT_EQ(h.UpsertText("S", "T", "K", {"A", "B", "K"}, {":p_A_0", "to_date(:p_B_0,'YYYY')", ":p_K_0"}),
            "MERGE INTO \"S\".\"T\" USING dual ON (\"K\"=:p_K_0)\r\n"
            "WHEN MATCHED THEN UPDATE SET \"A\"=:p_A_0,\"B\"=to_date(:p_B_0,'YYYY')\r\n"
            "WHEN NOT MATCHED THEN INSERT (\"A\",\"B\",\"K\")\r\n"
            "VALUES (:p_A_0,to_date(:p_B_0,'YYYY'),:p_K_0)");
  // The key is found without regard to case and written as the field is named; it is never updated.
  EXPECT_EQ(h.UpsertText("", "T", "id", {"ID", "NAME"}, {":p_ID_0", ":p_NAME_0"}),
            "MERGE INTO \"T\" USING dual ON (\"ID\"=:p_ID_0)\r\n"
            "WHEN MATCHED THEN UPDATE SET \"NAME\"=:p_NAME_0\r\n"
            "WHEN NOT MATCHED THEN INSERT (\"ID\",\"NAME\")\r\n"
            "VALUES (:p_ID_0,:p_NAME_0)");
  // The key alone: nothing to update, so only the insert branch.
  EXPECT_EQ(h.UpsertText("", "T", "K", {"K"}, {":p_K_0"}),
            "MERGE INTO \"T\" USING dual ON (\"K\"=:p_K_0)\r\n"
            "WHEN NOT MATCHED THEN INSERT (\"K\")\r\n"
            "VALUES (:p_K_0)");
  // An empty key and a key that is not among the fields both throw, since neither leaves a value
  // for the ON condition.
  EXPECT_THROW(h.UpsertText("", "T", "", {"A"}, {":p_A_0"}), Exception);
  EXPECT_THROW(h.UpsertText("", "T", "X", {"A"}, {":p_A_0"}), Exception);
}

}  // namespace
}  // namespace qm
