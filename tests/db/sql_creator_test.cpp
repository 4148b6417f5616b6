// Statement texts and literal rows of a destination: exact texts for the
// Oracle dialect, and literals for hostile values (quotes, markers of other
// fields, "&", SQL fragments in numbers, long texts, line breaks).
#include <gtest/gtest.h>

#include "common/UException.h"
#include "common/USettings.h"
#include "convert/UConvertClasses.h"
#include "db/UDBObjectFactory.h"
#include "db/USqlCreator.h"
#include "db/UTableStruct.h"

namespace qm {
namespace {

using enum TFieldType;

class SqlCreatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterConvertClasses();
    RegisterDbClasses();
    table.SetKindName("Oracle");
    table.SetSchema("S");
    table.SetTable("T");
    table.SetLoadType("Append");
  }
  // Maps fields with their types; date fields get the given format.
  void Map(const std::vector<std::pair<std::string, TFieldType>>& fields,
           const std::string& dateFormat = "") {
    TStringList names;
    for (const auto& [name, type] : fields) {
      names.push_back(name);
      table.SetFieldType(name, type);
      if (IsDateType(type)) table.DateFormats().SetValue(name, dateFormat);
    }
    table.SetFieldNames(names);
    table.SetMappedFields(names);
    creator.SetTableStruct(&table);
  }
  // The insert row with the literals of the given values.
  std::string Row(const TStringList& values) {
    TSqlStatementTemplate tpl = creator.StatementTemplateByLoadType();
    std::vector<TFieldLiteral> literals;
    for (size_t i = 0; i < values.size(); ++i)
      literals.push_back(creator.GetFieldLiteral(static_cast<int>(i), values[i]));
    return tpl.Row(literals);
  }

  TTableStruct table;
  TSqlCreator creator;
};

TEST_F(SqlCreatorTest, ParametersAreNamedByPositionWhateverTheColumnNames) {
  // Column names that would make binds Oracle refuses: non-ASCII letters, signs, blanks,
  // names over 30 bytes and a pair that differs only in the case of a non-ASCII letter.
  const std::string forty(40, 'x');
  Map({{"PREIS_\xe2\x82\xac", ftString},
       {"Temp \xc2\xb0"
        "C",
        ftString},
       {"a/b", ftString},
       {forty, ftString},
       {"\xc3\x84rger", ftString},
       {"\xc3\xa4rger", ftString}});
  creator.Prepare();
  EXPECT_EQ(creator.ParamNames(), (TStringList{"P1", "P2", "P3", "P4", "P5", "P6"}));
  EXPECT_EQ(creator.GetInsertSqlText(),
            "insert into \"S\".\"T\" (\"PREIS_\xe2\x82\xac\",\"Temp \xc2\xb0"
            "C\",\"a/b\",\"" +
                forty + "\",\"\xc3\x84rger\",\"\xc3\xa4rger\") \r\n  values (:P1,:P2,:P3,:P4,:P5,:P6) ");
}

TEST_F(SqlCreatorTest, StatementTextsForEachLoadType) {
  Map({{"ID", ftInteger}, {"NAME", ftString}, {"D", ftDateTime}}, "yyyy-mm-dd hh24:mi:ss");
  table.SetUpdateKey("id");
  EXPECT_EQ(creator.GetSqlTextByLoadType(),
            "insert into \"S\".\"T\" (\"ID\",\"NAME\",\"D\") \r\n"
            "  values (:P1,:P2,to_date(:P3,'YYYY-MM-DD HH24:MI:SS')) ");
  table.SetLoadType("Update");
  EXPECT_EQ(creator.GetSqlTextByLoadType(),
            "update \"S\".\"T\" set \"NAME\"=:P2,\"D\"=to_date(:P3,'YYYY-MM-DD HH24:MI:SS')\r\n"
            "where \"ID\"=:P1 ");
  table.SetLoadType("UPSERT");
  EXPECT_EQ(creator.GetSqlTextByLoadType(),
            "MERGE INTO \"S\".\"T\" USING dual ON (\"ID\"=:P1)\r\n"
            "WHEN MATCHED THEN UPDATE SET \"NAME\"=:P2,\"D\"=to_date(:P3,'YYYY-MM-DD HH24:MI:SS')\r\n"
            "WHEN NOT MATCHED THEN INSERT (\"ID\",\"NAME\",\"D\")\r\n"
            "VALUES (:P1,:P2,to_date(:P3,'YYYY-MM-DD HH24:MI:SS'))");
  EXPECT_EQ(creator.GetTruncateSqlText(), "truncate table \"S\".\"T\"");
  EXPECT_EQ(creator.GetDeleteSqlText(), "delete from \"S\".\"T\"");
  // The split template gives back the same parameterised text.
  EXPECT_EQ(creator.StatementTemplateByLoadType().Text(), creator.GetUpsertSqlText());
}

TEST_F(SqlCreatorTest, UpdateKeyMustNameAMappedField) {
  Map({{"ID", ftInteger}, {"NAME", ftString}});
  creator.Prepare();
  for (const char* key : {"", "  ", "OTHER"}) {
    SCOPED_TRACE(key);
    table.SetUpdateKey(key);
    EXPECT_THROW(creator.GetUpdateSqlText(), Exception);
    EXPECT_THROW(creator.GetUpsertSqlText(), Exception);
  }
}

TEST_F(SqlCreatorTest, LiteralsOfHostileAndSpecialValues) {
  Map({{"ID", ftInteger}, {"NAME", ftString}, {"D", ftDateTime}}, "yyyy-mm-dd hh24:mi:ss");
  const std::string head = "insert into \"S\".\"T\" (\"ID\",\"NAME\",\"D\") \r\n  values (";
  const std::string longText(4000, 'w');
  struct Case {
    const char* name;
    TStringList values;
    std::string expected;  // the value list
  } cases[] = {
      {"quote",
       {"1", "O'Brien", "2020-01-31 10:20:30"},
       "1,'O''Brien',to_date('2020-01-31 10:20:30','YYYY-MM-DD HH24:MI:SS')"},
      {"other field's marker in a text", {"2", ":P1 :P3", "sysdate"}, "2,':P1 :P3',sysdate"},
      {"ampersand", {"3", "&x", "1900-01-01"}, "3,'&x',null"},
      {"quote and ampersand kept", {"3", "Rock'&Roll", "SYSDATE"}, "3,'Rock''&Roll',sysdate"},
      {"sql fragment as text", {"4", "0),(1", "N/A"}, "4,'0),(1',null"},
      {"line breaks kept in text", {"5", "a\r\nb", ""}, "5,'a\r\nb',null"},
      {"long text", {"6", longText, "0000-00-00 00:00:00.0"}, "6,'" + longText + "',null"},
      {"number in parentheses", {"(12)", "null", "1899-12-31"}, "12,null,null"},
      {"number null words", {"NaN", "x", "--"}, "null,'x',null"},
      {"date quote escaped",
       {"7", "y", "2020-01-31 10:20:30'"},
       "7,'y',to_date('2020-01-31 10:20:30''','YYYY-MM-DD HH24:MI:SS')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Row(c.values), head + c.expected + ") ");
  }
}

// Oracle refuses a literal of more than 4000 bytes (ORA-01704): a longer character LOB
// value is joined from TO_CLOB pieces that each fit, cut between UTF-8 sequences.
TEST_F(SqlCreatorTest, LongCharacterLobLiteralsAreJoinedFromPieces) {
  // The LOB column stands last in the statement whatever the mapping order.
  Map({{"ID", ftInteger}, {"C", ftOraClob}, {"S", ftString}});
  const std::string head = "insert into \"S\".\"T\" (\"ID\",\"S\",\"C\") \r\n  values (";
  const std::string a3999(3999, 'a'), a4000(4000, 'a'), q2000(2000, '\''), q4000(4000, '\''),
      b4000(4000, 'b');
  const std::string e = "\xC3\xA9";  // a two-byte sequence
  struct Case {
    const char* name;
    std::string clob;
    std::string expected;  // the literal of C
  } cases[] = {
      {"4000 bytes fit one literal", a4000, "'" + a4000 + "'"},
      {"one byte more: two pieces", a4000 + "z", "TO_CLOB('" + a4000 + "') || TO_CLOB('z')"},
      {"a sequence that would straddle the cut goes whole into the next piece", a3999 + e + "z",
       "TO_CLOB('" + a3999 + "') || TO_CLOB('" + e + "z')"},
      {"doubled quotes count and are never split", q2000 + "'x",
       "TO_CLOB('" + q4000 + "') || TO_CLOB('''x')"},
      {"three pieces", a4000 + b4000 + "c",
       "TO_CLOB('" + a4000 + "') || TO_CLOB('" + b4000 + "') || TO_CLOB('c')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Row({"1", c.clob, "s"}), head + "1,'s'," + c.expected + ") ");
  }
  // A text column keeps its one literal: the server reports a value too long for it.
  EXPECT_EQ(Row({"2", "c", a4000 + "z"}), head + "2,'" + a4000 + "z','c') ");
}
TEST_F(SqlCreatorTest, NumbersThatAreNotNumbersFailTheRow) {
  Map({{"ID", ftInteger}, {"NAME", ftString}});
  creator.Prepare();
  for (const char* bad : {"1)--", "1; drop table t", "1 or 1=1", "abc", "1e5'"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(creator.GetFieldLiteral(0, bad), Exception);
  }
  // A text with "(" is reduced to its part inside the parentheses, which must then be a number.
  EXPECT_EQ(creator.GetFieldLiteral(0, "0),(1").Text, "1");
}

TEST_F(SqlCreatorTest, NullIfTextAppliesToEveryClassButBoolean) {
  Map({{"ID", ftInteger}, {"NAME", ftString}, {"D", ftDateTime}, {"B", ftBoolean}}, "yyyy-mm-dd");
  for (const char* f : {"ID", "NAME", "D", "B"}) table.NullIfs().SetValue(f, "none");
  creator.Prepare();
  EXPECT_EQ(Row({"NONE", "None", "none", "1"}),
            "insert into \"S\".\"T\" (\"ID\",\"NAME\",\"D\",\"B\") \r\n  values (null,null,null,1) ");
  // A boolean converts its unchanged value: the null-if text is not a null there.
  EXPECT_THROW(creator.GetFieldLiteral(3, "none"), Exception);
  EXPECT_EQ(creator.GetFieldLiteral(3, "").Text, "null");
}

TEST_F(SqlCreatorTest, MarkersAreReplacedAsWholeNamesOnly) {
  // P1 and P11 share a prefix: each slot gets its own field's literal.
  TStringList values;
  std::vector<std::pair<std::string, TFieldType>> fields;
  for (int i = 1; i <= 11; ++i) {
    fields.push_back({"F" + IntToStr(i), ftString});
    values.push_back("v" + IntToStr(i));
  }
  Map(fields);
  const std::string row = Row(values);
  EXPECT_NE(row.find("values ('v1','v2','v3','v4','v5','v6','v7','v8','v9','v10','v11')"), std::string::npos)
      << row;
  EXPECT_EQ(creator.ParamName(10), "P11");
}

TEST_F(SqlCreatorTest, FieldsClassifiedByTypeOrByFormatsWithoutTypes) {
  Map({{"D", ftDate}, {"N", ftLargeint}, {"L", ftOraBlob}, {"C", ftOraClob}, {"S", ftString}});
  creator.Prepare();
  EXPECT_TRUE(creator.IsDateField("d"));
  EXPECT_TRUE(creator.IsNumericField("N"));
  EXPECT_TRUE(creator.IsLobField("L"));
  EXPECT_TRUE(creator.IsLobField("C"));
  EXPECT_TRUE(creator.HasBinaryLobField());
  EXPECT_EQ(creator.ValueTemplate(2), ":P3");

  TTableStruct file;
  file.SetKindName("Oracle");
  file.SetMappedFields({"D", "N", "S"});
  file.DateFormats().SetValue("D", "yyyy-mm-dd");
  file.NumericFields().push_back("N");
  TSqlCreator fileCreator;
  fileCreator.SetTableStruct(&file);
  fileCreator.Prepare();
  EXPECT_TRUE(fileCreator.IsDateField("D"));
  EXPECT_TRUE(fileCreator.IsNumericField("N"));
  EXPECT_FALSE(fileCreator.IsNumericField("S"));
  EXPECT_FALSE(fileCreator.HasBinaryLobField());
  EXPECT_EQ(fileCreator.ValueTemplate(0), "to_date(:P1,'YYYY-MM-DD')");

  // Field types of the source structure override the sampled numeric fields.
  TTableStruct source;
  source.SetMappedFields({"D", "N", "S"});
  source.SetFieldType("D", ftString);
  source.SetFieldType("N", ftString);
  source.SetFieldType("S", ftFloat);
  fileCreator.SetNumericOverrideFromFieldTypes(source);
  fileCreator.Prepare();
  EXPECT_FALSE(fileCreator.IsNumericField("N"));
  EXPECT_TRUE(fileCreator.IsNumericField("S"));
  EXPECT_EQ(fileCreator.GetFieldLiteral(2, "1.5").Text, "1.5");
  EXPECT_EQ(fileCreator.GetFieldLiteral(1, "1.5").Text, "'1.5'");
}

TEST(SqlCreatorDates, MonthAndDayNamesCarryTheDateLanguage) {
  struct Case {
    const char* name;
    const char* function;
    const char* mask;
    const char* argument;
  } cases[] = {
      {"month abbreviation", "to_date", "DD-MON-YYYY", ",'NLS_DATE_LANGUAGE=AMERICAN'"},
      {"month name", "to_timestamp", "DD MONTH YYYY HH24:MI:SS.FF", ",'NLS_DATE_LANGUAGE=AMERICAN'"},
      {"day name", "TO_DATE", "Dy DD.MM.YYYY", ",'NLS_DATE_LANGUAGE=AMERICAN'"},
      {"numbers only", "to_date", "YYYY-MM-DD HH24:MI:SS", ""},
      {"names only inside quoted text", "to_date", "\"MON\"YYYY-MM-DD", ""},
      {"a function without the argument", "to_timestamp_tz", "DD-MON-YYYY HH24:MI TZH:TZM", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TSqlCreator::DateLanguageArgument(c.function, c.mask), c.argument);
  }
  // The language chosen in the Options dialog wins over the default.
  TOracleSettings::Instance().NLS_DATE_LANGUAGE = "german";
  EXPECT_EQ(TSqlCreator::DateLanguageArgument("to_date", "DD-MON-YYYY"), ",'NLS_DATE_LANGUAGE=GERMAN'");
  TOracleSettings::Instance().NLS_DATE_LANGUAGE.clear();
}

TEST(SqlCreatorNames, MakeUniqueNameCountsOnFromATrailingNumber) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"short", "p_A_0", "p_A_0_001"},
      {"long without number", "p_" + std::string(28, 'q'), "p_" + std::string(24, 'q') + "_001"},
      {"long with number", "p_" + std::string(24, 'q') + "_009", "p_" + std::string(24, 'q') + "_010"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TSqlCreator::MakeUniqueName(c.in, 30), c.out);
  }
}

}  // namespace
}  // namespace qm
