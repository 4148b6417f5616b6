/*
 * Checks that a field's raw text becomes a neutral text chosen by the field's type: a date loses
 * its time part, a time loses its date part, and plain text stays as it is.
 */
#include <gtest/gtest.h>

#include "db/UDBValueText.h"
#include "db/access/UUniQuery.h"

namespace qm {
namespace {

TEST(FieldValueText, NeutralTextsByFieldType) {
  struct Case {
    const char* name;
    TFieldType type;
    const char* raw;
    bool null;
    const char* expected;
  } cases[] = {
      {"date", TFieldType::ftDate, "2024-03-09 00:00:00", false, "2024-03-09"},
      {"time", TFieldType::ftTime, "1899-12-30 13:05:09", false, "13:05:09"},
      {"date-time", TFieldType::ftDateTime, "2024-03-09 13:05:09", false, "2024-03-09 13:05:09"},
      {"timestamp keeps milliseconds", TFieldType::ftTimeStamp, "2024-03-09 13:05:09.005", false,
       "2024-03-09 13:05:09.005"},
      {"timestamp with offset", TFieldType::ftTimeStampOffset, "2024-03-09 13:05:09.250000 -05:30", false,
       "2024-03-09 13:05:09.250 -05:30"},
      {"text as it is", TFieldType::ftString, "O'Brien", false, "O'Brien"},
      {"null", TFieldType::ftDateTime, "", true, ""},
  };
  // The fraction is cut to three digits: ".250000 -05:30" becomes ".250 -05:30", with the offset
  // kept.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TFieldDef def;
    def.Name = "F";
    def.DataType = c.type;
    TFieldValue value;
    value.Null = c.null;
    value.Data = c.raw;
    // The field object is built from pointers to def and value, so both are locals that live
    // through the call.
    EXPECT_EQ(FieldValueText(TUniField(&def, &value)), c.expected);
  }
}

}  // namespace
}  // namespace qm
