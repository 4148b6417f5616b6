/*
 * Checks how a table structure learns field types, date masks and numeric fields from sample rows,
 * with no server involved. Most tests describe their sample as named columns; Names turns these
 * into the mapping and Grid into rows, so that mapped field i and sample column i belong together.
 * The three reading methods serve different writers and leave different results behind:
 * ReadSourceSampleForFieldTypes sets types, ReadSourceSampleForToFile sets masks and numeric
 * fields, and ReadSourceSample resolves the masks marked for detection. The remaining tests cover
 * the date parser chosen by the database kind and the format matcher built on it.
 */
#include <gtest/gtest.h>

#include "common/UException.h"
#include "common/ULocaleProfile.h"
#include "convert/UConvertClasses.h"
#include "convert/UDateFormatMatcher.h"
#include "convert/UOracleDateFormatParser.h"
#include "db/UTableStruct.h"

namespace qm {
namespace {

using enum TFieldType;

class TableStructTest : public ::testing::Test {
 protected:
  // The structure finds its date parser by class name, which works for registered classes only.
  void SetUp() override { RegisterConvertClasses(); }
};

// One sample grid: column i of every row feeds mapped field i.
struct Column {
  const char* name;
  // Columns may differ in length; Grid fills the shorter ones up with empty texts.
  std::vector<std::string> values;
};

// Turns columns into rows. The columns {"a", "b"} and {"x"} give the rows {"a", "x"} and {"b",
// ""}, so the tallest column sets the number of rows.
TSampleRows Grid(const std::vector<Column>& columns) {
  TSampleRows rows;
  size_t height = 0;
  for (const auto& c : columns) height = std::max(height, c.values.size());
  for (size_t r = 0; r < height; ++r) {
    TStringList row;
    for (const auto& c : columns) row.push_back(r < c.values.size() ? c.values[r] : "");
    rows.push_back(row);
  }
  return rows;
}

// Keeps the order of the columns, which is what ties a mapped name to its column in Grid.
TStringList Names(const std::vector<Column>& columns) {
  TStringList names;
  for (const auto& c : columns) names.push_back(c.name);
  return names;
}

TEST_F(TableStructTest, TypesSourceColumnsFromTheSample) {
  struct Case {
    Column column;
    TFieldType type;
  };
  // Empty texts and N/A do not count against a type, so 12 with markers is an integer, while a
  // column of markers alone is a string. 3000000000 is above 2147483647, the 32-bit limit, and
  // becomes a float. Codes with leading zeros stay strings, since a number would lose the zeros.
  // One text of 300 characters is enough for a memo.
  const std::vector<Case> cases = {
      {{"int_with_markers", {"12", "N/A", ""}}, ftInteger},
      {{"only_markers", {"N/A", "", "n/a"}}, ftString},
      {{"millis", {"2020-01-31 10:00:00.123", "2020-02-01 11:00:00.456"}}, ftTimeStamp},
      {{"dates", {"2020-01-31", "2020-02-01"}}, ftDateTime},
      {{"one_long_value", {"1", std::string(300, 'x'), "2"}}, ftMemo},
      {{"beyond_32_bits", {"3000000000", "3000000001"}}, ftFloat},
      {{"decimals", {"1.5", "2"}}, ftFloat},
      {{"words", {"abc", "1"}}, ftString},
      {{"leading_zero_codes", {"00123", "00456"}}, ftString},
      {{"excel_serials", {"43861", "43862"}}, ftInteger},
      {{"year_month", {"202001", "202002"}}, ftInteger},
      {{"infinity_word", {"inf", "nan"}}, ftString},
  };
  std::vector<Column> columns;
  for (const auto& c : cases) columns.push_back(c.column);
  // The decimal cases are written with a dot, so the profile is fixed here and the result does not
  // depend on the one in force.
  TScopedLocaleProfile profile(TLocaleProfile::EnglishUS());
  TTableStruct s;
  s.SetMappedFields(Names(columns));
  s.ReadSourceSampleForFieldTypes(Grid(columns));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column.name);
    // Ends the test when the type is missing, because the next line dereferences the optional.
    ASSERT_TRUE(s.FieldType(c.column.name).has_value());
    EXPECT_EQ(FieldTypeName(*s.FieldType(c.column.name)), FieldTypeName(c.type));
  }
  EXPECT_EQ(s.FieldTypeNames().front(), "int_with_markers=ftInteger");
}

TEST_F(TableStructTest, FractionsMakeTimestampsWhateverTheKind) {
  // The value with milliseconds becomes a timestamp and the plain date does not. The Oracle kind,
  // whose DATE type has no fractions, gives the same types as the test above without a kind.
  const std::vector<Column> columns = {{"millis", {"2020-01-31 10:00:00.123"}}, {"plain", {"2020-01-31"}}};
  TTableStruct s;
  s.SetKindName("Oracle");
  s.SetMappedFields(Names(columns));
  s.ReadSourceSampleForFieldTypes(Grid(columns));
  EXPECT_EQ(s.FieldType("millis"), ftTimeStamp);
  EXPECT_EQ(s.FieldType("plain"), ftDateTime);
}

TEST_F(TableStructTest, FloatTypingFollowsTheLocaleSeparator) {
  TLocaleProfile comma = TLocaleProfile::EnglishUS();
  comma.DecimalSeparator = ",";
  // Has to be in force before the sample is read. 1,5 is then a float and 1.5 is a plain string.
  TScopedLocaleProfile profile(comma);
  const std::vector<Column> columns = {{"comma", {"1,5", "2"}}, {"point", {"1.5", "2"}}};
  TTableStruct s;
  s.SetMappedFields(Names(columns));
  s.ReadSourceSampleForFieldTypes(Grid(columns));
  EXPECT_EQ(s.FieldType("comma"), ftFloat);
  EXPECT_EQ(s.FieldType("point"), ftString);
}

TEST_F(TableStructTest, SamplesDatesAndNumbersForASqlFile) {
  // D gets a mask and does not count as numeric. SERIAL, EXP and YM are numeric, although serials
  // and year-months could be taken for dates. GROUPED is left out because of the comma in 1,234,
  // and EMPTY has nothing to judge by.
  const std::vector<Column> columns = {
      {"D", {"2020-01-31", "", "2020-02-01"}},
      {"SERIAL", {"43861", "43862", "N/A"}},
      {"EXP", {"1.5e3", "-2"}},
      {"GROUPED", {"1,234", "5"}},
      {"EMPTY", {"", ""}},
      {"YM", {"202001", "202002"}},
  };
  TTableStruct s;
  s.SetKindName("Oracle");
  s.SetMappedFields(Names(columns));
  // A mask for a field that is not in the mapping. Reading the sample removes it, which is why one
  // mask is left below.
  s.DateFormats().SetValue("OLD", "DD/MM/YYYY");
  s.ReadSourceSampleForToFile(Grid(columns));
  EXPECT_EQ(s.DateFormats().Count(), 1u);
  EXPECT_EQ(s.DateFormats().Value("D"), "YYYY-MM-DD");
  EXPECT_EQ(s.NumericFields(), (TStringList{"SERIAL", "EXP", "YM"}));
}

TEST_F(TableStructTest, DetectsAutoDetectFormatsFromTheirMappedColumn) {
  // B is the second column, so its mask shows that the right column was read: 13 cannot be a
  // month, which makes it day first. C has no values and falls back to the full date and time
  // mask.
  const std::vector<Column> columns = {
      {"A", {"x", "y"}}, {"B", {"13/02/2020", "01/03/2020"}}, {"C", {"", ""}}};
  TTableStruct s;
  s.SetKindName("Oracle");
  s.SetMappedFields(Names(columns));
  // The marker is recognized in either case, as the two spellings here show.
  s.DateFormats().SetValue("B", "auto detect");
  s.DateFormats().SetValue("C", "Auto Detect");
  // A mask that is already fixed neither asks for a sample nor is changed by one.
  s.DateFormats().SetValue("FIXED", "YYYYMMDD");
  EXPECT_TRUE(s.NeedsSample());
  s.ReadSourceSample(Grid(columns));
  EXPECT_EQ(s.DateFormats().Value("B"), "DD/MM/YYYY");
  EXPECT_EQ(s.DateFormats().Value("C"), "YYYY-MM-DD HH24:MI:SS");
  EXPECT_EQ(s.DateFormats().Value("FIXED"), "YYYYMMDD");
  EXPECT_FALSE(s.NeedsSample());
}

TEST_F(TableStructTest, MappedFieldBeyondTheSampleFails) {
  // Two columns for three mapped fields, so C, the third, has nowhere to read from.
  const TSampleRows rows = {{"1", "2"}};
  TTableStruct s;
  s.SetMappedFields({"A", "B", "C"});
  // ReadSourceSample looks for the columns of fields marked for detection, so C needs the marker
  // to reach the error on that path.
  s.DateFormats().SetValue("C", "auto detect");
  struct Case {
    const char* name;
    // The calls capture the structure by reference, so the three cases run one after another on
    // the same object. The messages count fields from 1.
    std::function<void()> run;
    std::string message;
  } cases[] = {
      {"database writer", [&] { s.ReadSourceSample(rows); },
       "The field C has no column in the sample rows for date detection: it is field 3 of the map, and the "
       "rows have 2 columns"},
      {"sql file", [&] { s.ReadSourceSampleForToFile(rows); },
       "More fields are mapped than the sample rows have columns (2)\r\n The field C has no column in the "
       "sample rows for the SQL file: it is field 3 of the map, and the rows have 2 columns"},
      {"field types", [&] { s.ReadSourceSampleForFieldTypes(rows); },
       "More fields are mapped than the sample rows have columns (2)\r\n The field C has no column in the "
       "sample rows for field types: it is field 3 of the map, and the rows have 2 columns"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.run();
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST_F(TableStructTest, KindChoosesTheDateParserAndClearKeepsIt) {
  TTableStruct s;
  EXPECT_EQ(s.DateParser()->ClassName(), "TDateFormatParser");
  s.SetKindName("Oracle");
  // Kept to show that Clear leaves the same parser object in place and does not make an equal one.
  TDateFormatParser* oracle = s.DateParser();
  EXPECT_EQ(oracle->ClassName(), "TOracleDateFormatParser");
  s.SetSchema("S");
  s.SetTable("T");
  s.SetUpdateKey("ID");
  s.SetLoadType("Append");
  s.SetMappedFields({"A"});
  s.SetFieldType("A", ftDate);
  // Clears the table, key, mapping and types but keeps the kind. The load type goes back to
  // Replace and not to an empty text.
  s.Clear();
  EXPECT_EQ(s.KindName(), "Oracle");
  EXPECT_EQ(s.DateParser(), oracle);
  EXPECT_EQ(s.LoadType(), "Replace");
  EXPECT_TRUE(s.Schema().empty() && s.Table().empty() && s.UpdateKey().empty());
  EXPECT_TRUE(s.MappedFields().empty());
  EXPECT_FALSE(s.HasFieldTypes());
  try {
    // The class name is built from the kind, so a kind without a registered parser fails by name.
    // The check after the catch shows that the previous kind stays in force.
    s.SetKindName("Sybase");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Can not find class type: USybaseDateFormatParser.TSybaseDateFormatParser");
  }
  EXPECT_EQ(s.KindName(), "Oracle");
  // An empty kind is allowed and gives the general parser.
  s.SetKindName("");
  EXPECT_EQ(s.DateParser()->ClassName(), "TDateFormatParser");
}

TEST_F(TableStructTest, TableMatcherSuggestsFormatsForDateFields) {
  TTableStruct s;
  s.SetKindName("Oracle");
  s.SetFieldType("D", ftDate);
  s.SetFieldType("TS", ftTimeStamp);
  s.SetFieldType("NAME", ftString);
  TTableDateFormatMatcher matcher(&s);
  // Four sample columns: dates, serial numbers, nothing, and timestamps with three fraction
  // digits. The cases pick a column by index, independent of any mapping.
  const TSampleRows rows = {{"2020-01-31", "43861", "", "2020-01-31 10:20:30.123"},
                            {"2020-02-01", "43862", "", "2020-01-31 10:20:30.456"}};
  struct Case {
    const char* name;
    const char* field;
    size_t column;
    const char* format;
  } cases[] = {
      {"text field gets nothing", "NAME", 0, ""},
      {"date column", "D", 0, "YYYY-MM-DD"},
      {"excel serial column", "d", 1, "EXCEL DATE"},
      {"empty column", "D", 2, "YYYY-MM-DD HH24:MI:SS"},
      {"fractions into a timestamp", "TS", 3, "YYYY-MM-DD HH24:MI:SS.FF3"},
      {"unknown field", "NOPE", 0, ""},
  };
  // The field type decides whether a format is offered at all, and the sample column decides which
  // one. Three fraction digits give FF3, the lower-case d finds the field D, and a text or unknown
  // field gets an empty result.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(matcher.Match(c.field, c.column, rows), c.format);
  }
  EXPECT_EQ(matcher.GetFormatList().front(), "Auto Detect");
  EXPECT_EQ(matcher.GetFormatList(), s.DateParser()->FormatList());
}

}  // namespace
}  // namespace qm
