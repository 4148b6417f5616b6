/*
 * Checks how a proposed table becomes Oracle DDL: source headers are cleaned into column names,
 * field types are mapped to column types, and a table description is built into one create table
 * text plus separate index texts, which a runner then executes in order. The cases compare text; a
 * recording runner and a recording dialog take the place of the server and the user. The default
 * column type is a shared setting, so tests that depend on it reset the settings first.
 */
#include <gtest/gtest.h>

#include "common/UException.h"
#include "common/USettings.h"
#include "convert/UConvertClasses.h"
#include "db/UDBObjectFactory.h"
#include "db/UUniSqlExecutor.h"
#include "dbwrite/UCreateTableCommand.h"
#include "dbwrite/UFieldTypeColumnMap.h"
#include "dbwrite/UOracleTableCreator.h"
#include "dbwrite/UTableCreateHelper.h"
#include "engine/USourceOptions.h"
#include "session/UDestTableCreator.h"

namespace qm {
namespace {

using enum TFieldType;

// Records every statement; the statement whose number is FailAt raises as a server would.
class TRecordingRunner : public TSqlExecutor {
 public:
  bool Run(const std::string& text) override {
    // The test comes before the push, so the number counts from 0 and the failing statement is not
    // recorded: with FailAt 1 the first statement is kept and the second raises.
    if (static_cast<int>(Texts.size()) == FailAt) throw Exception("ORA-00955: name is already used");
    Texts.push_back(text);
    return true;
  }
  TStringList Texts;
  // No list size equals -1, so by default nothing fails.
  int FailAt = -1;
};

// The settings are shared by the whole process and one test changes the default field type.
// Resetting on both sides keeps that change from reaching other tests, even when an assertion ends
// the test early.
class CreatorTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetSettings(); }
  void TearDown() override { ResetSettings(); }
  TOracleTableCreator creator;
};

// The smallest table with a key, used as a base by several tests. NAME is left without a type on
// purpose of the cases that expect the default one, and "-1" is the value that marks a column as
// set.
TTableInfo Orders() {
  TTableInfo info;
  info.Schema = "SALES";
  info.TableName = "ORDERS";
  info.FieldNames = {"ID", "NAME"};
  info.FieldTypes.SetValues("ID", "number");
  info.PrimaryKeys.SetValues("ID", "-1");
  return info;
}

// Table names just have characters removed or replaced, while a field name that is a dotted path
// also loses a repetition. In Orders.Order the parent is the child plus an s, so Order remains,
// and as a reserved word it gets a trailing underscore. In Item-Code.CodeValue the child begins
// with the part after the dash, so Code appears once. The slash in <br/> turns into an underscore
// before <br> is looked for, which is why that tag survives.
TEST_F(CreatorTest, CleansTableAndFieldNames) {
  struct Case {
    const char* name;
    bool table;
    const char* input;
    const char* expected;
  } cases[] = {
      {"workbook name", true, "Sales (2021).xlsx", "SALES_2021_XLSX"},
      {"quotes and brackets", true, " \"[Q'1]\"#$ ", "Q1"},
      {"cut to 30", true, "abcdefghijklmnopqrstuvwxyz0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
      {"<br/> lost to its slash, <br> found", true, "a<br/>b<br>c", "A<BR_>B_C"},
      {"full-width parentheses", true,
       "a\xEF\xBC\x88"
       "b\xEF\xBC\x89",
       "A_B_"},
      {"dotted path kept as underscores", false, "Order.Date", "ORDER_DATE"},
      {"blank", false, "Order Date", "ORDER_DATE"},
      {"plural then singular, a reserved word", false, "Orders.Order", "ORDER_"},
      {"dash prefix repeated", false, "Item-Code.CodeValue", "ITEM_CODEVALUE"},
      {"dash without repeat", false, "Item-Code.Value", "ITEM_CODE_VALUE"},
      {"plural test is case-sensitive", false, "orders.Order", "ORDERS_ORDER"},
      {"the table name keeps its dots as underscores", true, "Orders.Order", "ORDERS_ORDER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.table ? creator.CleanTableName(c.input) : creator.CleanFieldName(c.input), c.expected);
  }
}

// Replacement goes by character, not by byte: the blank, %, / and the three-byte € give four
// underscores. A name that would start with a digit or an underscore gets F_ in front, and one
// that loses all its characters becomes FIELD. ß stays as it is, since upper-casing here maps one
// character to one.
TEST_F(CreatorTest, FieldNamesCanBeTypedUnquoted) {
  struct Case {
    const char* name;
    const char* input;
    const char* expected;
  } cases[] = {
      {"symbols become _", "Price %/€", "PRICE____"},
      {"non-ASCII letters upper-cased", "straße größe", "STRAßE_GRÖßE"},
      {"Cyrillic and Greek", "дата αβγ", "ДАТА_ΑΒΓ"},
      {"ideographs are letters", "日付", "日付"},
      {"leading digit", "2021 total", "F_2021_TOTAL"},
      {"leading underscore", "_id", "F__ID"},
      {"nothing usable left", "()", "FIELD"},
      {"reserved word", "date", "DATE_"},
      {"reserved word only as a whole", "Dated", "DATED"},
      {"control characters",
       "a\tb\x01"
       "c",
       "A_B_C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(creator.CleanFieldName(c.input), c.expected);
  }
  // The kind's limit cuts by characters, and never a character in two.
  EXPECT_EQ(creator.CleanFieldName(std::string(40, 'a')), std::string(30, 'A'));
  // The base class has a wider limit than the Oracle one. 70 letters of two bytes make 140 bytes,
  // and the 128 that remain hold 64 whole letters.
  TTableCreator base;
  std::string longName;
  for (int i = 0; i < 70; ++i) longName += "\xC3\xA9";  // é: two bytes each
  const std::string cut = base.CleanFieldName(longName);
  EXPECT_EQ(cut.size(), 128u);
  EXPECT_EQ(cut.substr(0, 2), "\xC3\x89");  // É
  EXPECT_EQ(base.CleanFieldName("Mixed Case"), "MIXED_CASE");
  // Repeated and case-variant headers become distinct names, in column order.
  EXPECT_EQ(creator.CleanFieldNames({"id", "ID", "Id", "Date", "date"}),
            (TStringList{"ID", "ID_2", "ID_3", "DATE_", "DATE__2"}));
}

// A check returns an empty string for an accepted name and a message otherwise. In the list of
// offending characters the blank is an entry too, which shows as the wider gap before the dot.
TEST_F(CreatorTest, ChecksNames) {
  EXPECT_EQ(creator.CheckTableName("ORDERS"), "");
  EXPECT_EQ(creator.CheckTableName(std::string(31, 'A')), "Table Name length can not > 30.");
  EXPECT_EQ(creator.CheckFieldName(std::string(30, 'A')), "");
  EXPECT_EQ(creator.CheckIndexName(std::string(31, 'A')), "Index Name length can not > 30.");
  // Each offending character once, removed characters first, then those made "_".
  EXPECT_EQ(creator.CheckTableName("A.B(C) D.E"), "Table Name can not contain char \" ( )   .  \".");
  EXPECT_EQ(creator.CheckFieldName("A-B"), "Field Name can not contain char \" -  \".");
  TTableCreator base;
  EXPECT_EQ(base.CheckTableName(std::string(255, 'a')), "");
  // The base class keeps the case of a table name, although it upper-cases field names.
  EXPECT_EQ(base.CleanTableName("Mixed Case"), "Mixed_Case");
}

TEST_F(CreatorTest, BuildsOrdersTable) {
  TTableInfo info = Orders();
  creator.Build(info);
  EXPECT_EQ(creator.CreateText(),
            "create table \"SALES\".\"ORDERS\" (\r\n"
            "\"ID\" number not null ,\r\n"
            "\"NAME\" nvarchar2(255),\r\n"
            "CONSTRAINT \"PK_ORDERS\" PRIMARY KEY(\"ID\")\r\n"
            ")");
  EXPECT_TRUE(creator.IndexTexts().empty());
  // Build writes into the description it is given: ID came in with just a key mark and leaves
  // marked as not null as well, so a caller that reuses the object sees the change.
  EXPECT_EQ(info.NotNulls.Values("ID"), "-1");
}

// Without a schema the table name stands alone in the table text and in the index texts. A becomes
// not null through its unique index, while B and C, covered by a non-unique one, do not. The table
// name is appended to the index name, so IX becomes IX_T.
TEST_F(CreatorTest, BuildsWithoutKeyAndWithIndexes) {
  TTableInfo info;
  info.TableName = "T";
  info.FieldNames = {"A", "B", "C"};
  info.FieldTypes.SetValues("A", "varchar2(20)");
  info.NotNulls.SetValues("C", "-1");  // not kept: NOT NULL follows keys and unique indexes
  info.Indexes.SetValues("IX", "A");
  info.Kinds.SetValues("IX", "UNIQUE");
  info.Indexes.SetValues("IX2", "B,C");
  info.Kinds.SetValues("IX2", "NON_UNIQUE");
  creator.Build(info);
  EXPECT_EQ(creator.CreateText(),
            "create table \"T\" (\r\n"
            "\"A\" varchar2(20) not null ,\r\n"
            "\"B\" nvarchar2(255),\r\n"
            "\"C\" nvarchar2(255)\r\n"
            ")");
  EXPECT_EQ(creator.IndexTexts(), (TStringList{"create unique index \"IX_T\" on \"T\" (\"A\")",
                                               "create index \"IX2_T\" on \"T\" (\"B\",\"C\")"}));
}

// An index that touches a key column is dropped even when it covers another column too, as
// IX_ID_CODE does. The clash test works on the finished names: PK turns into PK_ORDERS, which the
// primary key constraint already has, so it gets _2. Indexes without a kind are created as plain
// ones.
TEST_F(CreatorTest, SkipsIndexesOverKeyColumnsAndSeparatesCollidingNames) {
  TTableInfo info = Orders();
  info.FieldNames.push_back("CODE");
  info.Indexes.SetValues("IX_ID", "ID");
  info.Indexes.SetValues("IX_ID_CODE", "CODE,ID");
  // Two names that become one once the blank and the quote are left out, and one that
  // would clash with the primary key's index.
  info.Indexes.SetValues("ix a", "CODE");
  info.Indexes.SetValues("IX\"A", "NAME");
  info.Indexes.SetValues("PK", "NAME,CODE");
  creator.Build(info);
  EXPECT_EQ(creator.IndexTexts(),
            (TStringList{"create index \"IXA_ORDERS\" on \"SALES\".\"ORDERS\" (\"CODE\")",
                         "create index \"IXA_ORDERS_2\" on \"SALES\".\"ORDERS\" (\"NAME\")",
                         "create index \"PK_ORDERS_2\" on \"SALES\".\"ORDERS\" (\"NAME\",\"CODE\")"}));
}

// Constraint and index names are quoted identifiers Oracle takes: no quote or control byte,
// at most 128 bytes cut between UTF-8 sequences, each name once.
TEST(SchemaObjectName, QuotedValidAndUnique) {
  // The sign takes three bytes and 128 is not a multiple of three: 42 signs fill 126 bytes, and a
  // 43rd would end at byte 129, so the cut falls at 126.
  const std::string euro = "\xe2\x82\xac";
  std::string longName;
  for (int i = 0; i < 50; ++i) longName += euro;  // 150 bytes
  struct Case {
    const char* name;
    std::string base;
    std::string expected;
  } cases[] = {
      {"upper case as before", "pk_Orders", "\"PK_ORDERS\""},
      {"symbols Oracle refuses unquoted",
       "pk_Preis" + euro +
           "_\xc2\xb0"
           "C",
       "\"PK_PREIS" + euro +
           "_\xc2\xb0"
           "C\""},
      {"quote, blank and control bytes left out", "ix \"a\"\tb", "\"IXAB\""},
      {"cut between sequences", longName, "\"" + longName.substr(0, 126) + "\""},
      {"nothing left", "\"\"", "\"IX\""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Each case starts with an empty list, so no name is numbered because of an earlier case.
    TStringList used;
    EXPECT_EQ(SchemaObjectName(k.base, used), k.expected);
  }
  // The two calls below share this list: the first one adds its result to it, which is how the
  // second learns that the name is taken.
  TStringList used;
  EXPECT_EQ(SchemaObjectName(longName, used), "\"" + longName.substr(0, 126) + "\"");
  // The second one makes room for its number inside the limit (42 three-byte signs and "_2").
  EXPECT_EQ(SchemaObjectName(longName, used), "\"" + longName.substr(0, 126) + "_2\"");
}

// The column type decides the form of the clause. For date and timestamp types the given text is
// ignored and the current time is used. number(1) counts as boolean, where true and false in any
// case become 1 and 0, and text that is no boolean falls back to a quoted literal. The blanks at
// both ends belong to the clause.
TEST_F(CreatorTest, DefaultClauses) {
  struct Case {
    const char* name;
    const char* type;
    const char* def;
    const char* clause;
  } cases[] = {
      {"date", "date", "2020-01-01", " DEFAULT sysdate "},
      {"timestamp", "timestamp with time zone", "x", " DEFAULT CURRENT_TIMESTAMP "},
      {"boolean true", "number(1)", "True", " DEFAULT 1 "},
      {"boolean false", "number(1)", "false", " DEFAULT 0 "},
      {"boolean number", "number(1)", "1", " DEFAULT 1 "},
      {"boolean other text quoted", "number(1)", "1); drop table t; --", " DEFAULT '1); drop table t; --' "},
      {"text", "varchar2(255)", "abc", " DEFAULT 'abc' "},
      {"number quoted", "number", "5", " DEFAULT '5' "},
      {"quote doubled", "varchar2(255)", "O'Brien", " DEFAULT 'O''Brien' "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(creator.DefaultClause(c.type, c.def), c.clause);
  }
}

// The quote after x is doubled, so the literal runs on to the closing quote that Build adds, and
// the parentheses, the semicolon and the -- stay text. The & is left unchanged at this stage.
TEST_F(CreatorTest, HostileDefaultStaysInsideItsLiteral) {
  TTableInfo info;
  info.TableName = "T";
  info.FieldNames = {"A", "B"};
  info.Defaults.SetValues("A", "x'), B varchar2(1)); drop table users; --&name");
  creator.Build(info);
  EXPECT_EQ(creator.CreateText(),
            "create table \"T\" (\r\n"
            "\"A\" nvarchar2(255) DEFAULT 'x''), B varchar2(1)); drop table users; --&name' ,\r\n"
            "\"B\" nvarchar2(255)\r\n"
            ")");
  // Words in a default do not pass for a key declaration.
  TTableInfo orders = Orders();
  orders.Defaults.SetValues("NAME", "primary key");
  creator.Build(orders);
  EXPECT_NE(creator.CreateText().find("\"NAME\" nvarchar2(255) DEFAULT 'primary key' ,\r\n"
                                      "CONSTRAINT \"PK_ORDERS\" PRIMARY KEY(\"ID\")"),
            std::string::npos)
      << creator.CreateText();
}

// A column type goes into the statement without quotes, so unlike a default it can't be escaped,
// and Build raises instead. An unmatched parenthesis is enough to refuse it. The accepted forms
// show what must keep working: words after the parentheses, two numbers, and a unit inside them.
TEST_F(CreatorTest, RefusesColumnTypesThatAreNotTypes) {
  for (const char* bad : {"number); drop table x; --", "varchar2(10) default 'a'", "number(5", "clob)"}) {
    SCOPED_TRACE(bad);
    TTableInfo info;
    info.TableName = "T";
    info.FieldNames = {"A"};
    info.FieldTypes.SetValues("A", bad);
    EXPECT_THROW(creator.Build(info), Exception);
  }
  EXPECT_TRUE(IsPlainColumnType("timestamp(6) with time zone"));
  EXPECT_TRUE(IsPlainColumnType("number(10,2)"));
  EXPECT_TRUE(IsPlainColumnType("varchar2(20 char)"));
}

TEST_F(CreatorTest, UniqueFieldNamesStayWithinTheLimit) {
  TTableInfo info;
  info.TableName = "T";
  // Both long names have 31 characters and differ just in the last, so cutting them to 30 makes
  // them equal.
  const std::string long30(30, 'X');
  info.FieldNames = {"A", "A", long30 + "1", long30 + "2"};
  for (int i = 0; i < 9; ++i) info.FieldNames.push_back("B");
  info.FieldNames.push_back("B");  // the tenth B gets "_10"
  // The type is stored under the uncut name. Build has to look it up by that name, not by the
  // shortened one, or the column would fall back to the default type.
  info.FieldTypes.SetValues(long30 + "2", "date");
  creator.Build(info);
  const std::string text = creator.CreateText();
  EXPECT_NE(text.find("\"A_2\" nvarchar2(255)"), std::string::npos);
  EXPECT_NE(text.find("\"" + long30 + "\" nvarchar2(255)"), std::string::npos);
  // The second cut name loses two characters for "_2" and keeps its own type.
  EXPECT_NE(text.find("\"" + std::string(28, 'X') + "_2\" date"), std::string::npos) << text;
  EXPECT_NE(text.find("\"B_10\""), std::string::npos);
}

// The setting replaces two different built-in defaults, nvarchar2(255) in the creator and
// varchar2(255) for ftString in the map, and leaves ftWideString alone. The creator and the map
// both exist before the setting changes, so it must be read at the time of the call and not kept
// from construction.
TEST_F(CreatorTest, DefaultFieldTypeSetting) {
  EXPECT_EQ(creator.DefaultType(), "nvarchar2(255)");
  EXPECT_EQ(creator.FieldTypeChoices(), (TStringList{"nvarchar2(255)", "clob"}));
  TFieldTypeColumnMap map;
  EXPECT_EQ(map.ColumnType("Oracle", ftString), "varchar2(255)");
  TDBImportSettings::Instance().DefaultFieldType = "varchar2(4000)";
  EXPECT_EQ(creator.DefaultType(), "varchar2(4000)");
  EXPECT_EQ(map.ColumnType("Oracle", ftString), "varchar2(4000)");
  EXPECT_EQ(map.ColumnType("Oracle", ftWideString), "nvarchar2(255)");
  TTableCreateHelper helper;
  helper.SetSourceFieldTypes({"NAME=ftString", "QTY=ftInteger"}, "Oracle");
  EXPECT_EQ(helper.FieldTypeList(), (TStringList{"NAME=varchar2(4000)", "QTY=number"}));
}

// Oracle's date also holds a time of day, so the date, time and combined types share it, and
// timestamp has its own column type. Unknown and currency fields become text.
TEST_F(CreatorTest, OracleTypeMap) {
  TFieldTypeColumnMap map;
  struct Case {
    TFieldType type;
    const char* column;
  } cases[] = {{ftInteger, "number"},
               {ftLargeint, "number"},
               {ftBytes, "blob"},
               {ftBoolean, "number(1)"},
               {ftDateTime, "date"},
               {ftDate, "date"},
               {ftTime, "date"},
               {ftFloat, "number"},
               {ftBlob, "blob"},
               {ftWideString, "nvarchar2(255)"},
               {ftMemo, "clob"},
               {ftTimeStamp, "timestamp"},
               {ftUnknown, "varchar2(255)"},
               {ftCurrency, "varchar2(255)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(FieldTypeName(c.type));
    EXPECT_EQ(map.ColumnType("Oracle", c.type), c.column);
  }
  EXPECT_EQ(TFieldTypeColumnMap::FieldTypeKey(ftTimeStamp), "timestamp");
  // A kind that can't be mapped gives an empty string and no exception, so callers have to be
  // ready for an empty type.
  EXPECT_EQ(map.ColumnType("Nowhere", ftString), "");
  EXPECT_EQ(map.ColumnType("PostgreSQL", ftString), "");  // a known kind without entries
}

// The table has to come first because the index statements refer to it. Two indexes over the same
// column are both kept, which makes three statements. A server error leaves Create as an
// exception, not as a false result, and the text list then holds just the table statement.
TEST_F(CreatorTest, CreateRunsTableThenIndexesAndStopsAtAFailure) {
  TTableInfo info = Orders();
  info.Indexes.SetValues("IX1", "NAME");
  info.Indexes.SetValues("IX2", "NAME");
  TRecordingRunner runner;
  creator.SetScriptRunner(&runner);
  EXPECT_TRUE(creator.Create(info));
  ASSERT_EQ(runner.Texts.size(), 3u);
  EXPECT_EQ(runner.Texts[0], creator.CreateText());
  EXPECT_EQ(runner.Texts[2], "create index \"IX2_ORDERS\" on \"SALES\".\"ORDERS\" (\"NAME\")");

  TRecordingRunner failing;
  failing.FailAt = 1;  // the first index
  creator.SetScriptRunner(&failing);
  EXPECT_THROW(creator.Create(info), Exception);
  EXPECT_EQ(failing.Texts.size(), 1u);
}

TEST_F(CreatorTest, CommandFieldListFromNames) {
  TTableCreateHelper helper;
  // The names the command line's create=yes makes: cleaned, then unique.
  helper.FieldNames = {"A", "", "A", "a", "A_2", "Order Date"};
  EXPECT_EQ(TCreateTableCommand::FieldList(helper, creator),
            (TStringList{"A=nvarchar2(255)", "FIELD=nvarchar2(255)", "A_2=nvarchar2(255)",
                         "A_3=nvarchar2(255)", "A_2_2=nvarchar2(255)", "ORDER_DATE=nvarchar2(255)"}));
  // Source types replace the names set above. The type follows its column even though date is
  // renamed to DATE_.
  helper.SetSourceFieldTypes({"D=ftDateTime", "date=ftDateTime"}, "Oracle");
  EXPECT_EQ(TCreateTableCommand::FieldList(helper, creator), (TStringList{"D=date", "DATE_=date"}));
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// A source whose columns and sample rows are given by the test.
class TGivenSource : public TSourceOptions {
 public:
  // The reader methods do nothing, so column types have to come from the sample rows that the test
  // puts into the inherited members.
  void CreateReader() override {}
  void OpenReader() override {}
  std::string SourceDescription() const override { return "given"; }
  std::string ItemFileName(int) const override { return ""; }
  void SetSourceFile(const std::string&) override {}
  void SetParam(const std::string&, const std::string&) override {}
  std::string GetParam(const std::string&) const override { return ""; }
};

// Records what the command hands the dialog.
class TRecordingDialog : public TCreateTableDialog {
 public:
  // Keeps bare addresses and owns neither object; the test compares them with the factory's own.
  void Setup(TDBDictionary* dictionary, TTableCreator* creator, const std::string& tableName) override {
    Dictionary = dictionary;
    Creator = creator;
    TableName = tableName;
  }
  void SetFieldList(const TStringList& fields) override { Fields = fields; }
  // Answers as if the user had confirmed the dialog, so that Execute can go on to success.
  bool ShowModal() override { return true; }
  std::string CreatedTableName() const override { return "SALES_2021_XLSX"; }
  TDBDictionary* Dictionary = nullptr;
  TTableCreator* Creator = nullptr;
  std::string TableName;
  TStringList Fields;
};

TEST(DestTableCreator, SamplesTheSelectedColumnsAndOpensTheDialog) {
  RegisterConvertClasses();
  RegisterDbClasses();
  RegisterTableCreatorClasses();
  // This test does not use the fixture, so it resets the settings itself; the varchar2(255)
  // expected for NAME depends on the default type.
  ResetSettings();
  TDBObjectFactory factory("Oracle");
  TDestTableCreator newTable(&factory);
  EXPECT_NE(dynamic_cast<TOracleTableCreator*>(&newTable.Creator()), nullptr);
  EXPECT_EQ(newTable.Creator().ScriptRunner(), &factory.ScriptRunner());
  auto dialog = std::make_unique<TRecordingDialog>();
  // The pointer is taken before the move, because the command owns the dialog afterwards. It is
  // valid as long as the command keeps that dialog.
  TRecordingDialog* seen = dialog.get();
  newTable.Command().SetDialog(std::move(dialog));

  TGivenSource source;
  source.TableName = "Sales (2021).xlsx";
  source.SourceColumnNames = {"Code", "Name", "Hired", "Qty"};
  // Columns holds positions from 0 as text, so "1" is Name. The sample rows still carry values for
  // all four columns and must be read by source position: a shift by one would type HIRED from Ann
  // and not from a date.
  source.Columns = {"1", "2", "3"};  // Code is not selected
  source.SampleRows = {{"007", "Ann", "2020-01-31", "3"}, {"008", "Bob", "2020-02-01", "4"}};
  EXPECT_TRUE(newTable.Execute(source));
  // The dialog gets the table name as the source gives it, while the field names arrive already
  // cleaned.
  EXPECT_EQ(seen->TableName, "Sales (2021).xlsx");
  EXPECT_EQ(seen->Dictionary, &factory.Dictionary());
  EXPECT_EQ(seen->Fields, (TStringList{"NAME=varchar2(255)", "HIRED=date", "QTY=number"}));
  EXPECT_EQ(newTable.Command().CreatedTableName(), "SALES_2021_XLSX");
}

}  // namespace
}  // namespace qm
