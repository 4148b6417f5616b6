// Write strategy rules that need no server: the batch size of a field
// weight, the error records of a replay and their cap, binding classes, and
// the writer made by name for its database kind.
#include <gtest/gtest.h>

#include "common/ULocaleProfile.h"
#include "convert/UConvertClasses.h"
#include "db/UDBObjectFactory.h"
#include "db/UTableStruct.h"
#include "dbwrite/UBatchOperateExecutor.h"
#include "dbwrite/UOracleWriter.h"
#include "session/UDBConvertObjectFactory.h"

namespace qm {
namespace {

// The cases hold both ends of each step, because an off-by-one shows there: 19 still gives 1000
// rows and 20 gives 800. From weight 50 on the size stays at 100, as 500 shows.
TEST(BatchOperateExecutor, BatchSizeFallsAsRowsGetWider) {
  struct Case {
    int weight, size;
  } cases[] = {{1, 1000}, {19, 1000}, {20, 800}, {24, 800}, {25, 600}, {29, 600}, {30, 500}, {34, 500},
               {35, 400}, {39, 400},  {40, 300}, {44, 300}, {45, 200}, {49, 200}, {50, 100}, {500, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.weight);
    EXPECT_EQ(TBatchOperateExecutor::BatchSizeForWeight(c.weight), c.size);
  }
}

// Exposes the error recording of the base.
class TRecordingExecutor : public TDBWriteExecutor {
 public:
  // The overrides do nothing, so the error list in the test below is filled by RecordError calls
  // alone.
  void Prepare() override {}
  void Write(int) override {}
  void SetValue(int, int, const std::string&, const TCellValue&) override {}
  using TDBWriteExecutor::RecordError;
};

TEST(DBWriteExecutor, ErrorRecordsKeepTheStatementOnceAndStopAfterFifty) {
  TRecordingExecutor executor;
  executor.RecordError(7, "ORA-12899: value too large", "insert ...");
  executor.RecordError(8, "ORA-00001: unique", "insert ...");
  EXPECT_EQ(executor.ErrorList()[0], "At: 7, ORA-12899: value too large");
  EXPECT_EQ(executor.ErrorList()[1], "At: 8, ORA-00001: unique");
  EXPECT_EQ(executor.ErrorStatement(), "insert ...");
  // Rows 7 and 8 are already recorded, so rows 9 to 56 bring the list to 50 entries. Row 57 adds
  // the closing line instead of its own message, and rows 58 to 69 add nothing: the list and the
  // count both stay at 51.
  for (int row = 9; row < 70; ++row) executor.RecordError(row, "m", "s");
  ASSERT_EQ(executor.ErrorList().size(), 51u);
  EXPECT_EQ(executor.ErrorList()[49], "At: 56, m");
  EXPECT_EQ(executor.ErrorList()[50], "Write Error Count>50");
  EXPECT_EQ(executor.RecordedErrorCount(), 51);
}

// Some classes differ from what the type name suggests. ftLargeint binds as Float and not as
// Integer, ftVarBytes goes with the Lob types, and ftUnknown falls back to Text.
TEST(DBWriteExecutor, BindingClassesOfFieldTypes) {
  using enum TFieldType;
  struct Case {
    TFieldType type;
    TBindClass bindClass;
  } cases[] = {{ftSmallint, TBindClass::Integer},     {ftAutoInc, TBindClass::Integer},
               {ftLargeint, TBindClass::Float},       {ftBCD, TBindClass::Float},
               {ftTimeStampOffset, TBindClass::Date}, {ftOraClob, TBindClass::Lob},
               {ftVarBytes, TBindClass::Lob},         {ftBoolean, TBindClass::Boolean},
               {ftWideString, TBindClass::Text},      {ftUnknown, TBindClass::Text}};
  for (const auto& c : cases) {
    SCOPED_TRACE(FieldTypeName(c.type));
    EXPECT_EQ(BindClassOf(c.type), c.bindClass);
  }
}

// Bound numbers go as plain texts, so that no digit is lost on the way to a NUMBER column.
TEST(DBWriteExecutor, PlainNumberTextsForEitherDecimalSeparator) {
  TLocaleProfile comma = TLocaleProfile::EnglishUS();
  // With this profile 1234,5 becomes 1234.5: the result has a dot whatever the separator of the
  // input. Surrounding spaces are dropped, and a text that is no number gives an empty result and
  // no exception.
  comma.DecimalSeparator = ",";
  struct Case {
    const char* name;
    bool commaProfile;
    const char* text;
    const char* plain;  // empty: no plain number
  } cases[] = {
      {"many digits", false, " 12345678901234.5678 ", "12345678901234.5678"},
      {"exponent", false, "-1.5E+3", "-1.5E+3"},
      {"comma decimals", true, "1234,5", "1234.5"},
      {"dot under a comma profile is no number", true, "1.234,5", ""},
      {"text", false, "12abc", ""},
      {"empty", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop so that a comma profile ends with its own case and does not reach
    // the next one.
    std::optional<TScopedLocaleProfile> scoped;
    if (c.commaProfile) scoped.emplace(comma);
    EXPECT_EQ(PlainNumberText(c.text), c.plain);
  }
}

TEST(OracleWriter, MadeByNameForTheOracleKind) {
  // CreateWriter finds the writer class by name, so the registrations must run before it.
  RegisterConvertClasses();
  RegisterDbClasses();
  RegisterDbWriteClasses();
  TDBConvertObjectFactory factory(nullptr, "Oracle");
  std::unique_ptr<TDataWriter> writer = factory.CreateWriter();
  // An assertion that ends the test, because the lines below use the pointer.
  ASSERT_NE(dynamic_cast<TOracleWriter*>(writer.get()), nullptr);
  EXPECT_FALSE(writer->NeedInitBySourceTableStruct());
  EXPECT_THROW(writer->BeforeWork(), Exception);  // no structure and no mapping yet
}

TEST(OracleWriter, AutoDetectDateFormatsComeFromTheSample) {
  RegisterConvertClasses();
  RegisterDbClasses();
  TTableStruct table;
  table.SetKindName("Oracle");
  table.SetSchema("S");
  table.SetTable("T");
  table.SetMappedFields({"ID", "D"});
  table.SetFieldType("ID", TFieldType::ftInteger);
  table.SetFieldType("D", TFieldType::ftDateTime);
  // This text is a marker and not a mask. While it is there the writer asks for a sample, and
  // reading the sample replaces it with the mask found.
  table.DateFormats().SetValue("D", "Auto Detect");
  TOracleWriter writer;
  writer.SetTableStruct(&table);
  EXPECT_EQ(writer.Description(), "To Table: \"S\".\"T\"");
  ASSERT_TRUE(writer.NeedReadSourceSample());
  // 31 and 28 cannot be months, so day first is the one reading that fits both rows.
  writer.ReadSourceSample({{"1", "31/01/2020"}, {"2", "28/02/2020"}});
  EXPECT_EQ(table.DateFormats().Value("D"), "DD/MM/YYYY");
  EXPECT_FALSE(writer.NeedReadSourceSample());
  // The mask becomes part of the statement text, so the statement is asked for after the sample
  // has been read. The parameters are named by position, P1 for ID and P2 for D.
  EXPECT_EQ(writer.SqlCreator().GetSqlTextByLoadType(),
            "insert into \"S\".\"T\" (\"ID\",\"D\") \r\n  values (:P1,to_date(:P2,'DD/MM/YYYY')) ");
}

}  // namespace
}  // namespace qm
