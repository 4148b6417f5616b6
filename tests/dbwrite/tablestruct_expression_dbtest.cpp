// The date expressions the Oracle parser builds, run on the test database with
// values normalised by the same parser: each must read back the intended date.
#include <gtest/gtest.h>

#include "common/UTextUtils.h"
#include "convert/UConvertClasses.h"
#include "convert/UOracleDateFormatParser.h"
#include "db/UTableStruct.h"
#include "db/access/TestDatabase.h"

namespace qm {
namespace {

using enum TFieldType;

// The column expression with the value in place of the parameter, as the statement
// builder wraps it: a bare mask goes into the conversion function of the field type.
std::string ValueExpression(const std::string& expression, TFieldType type, const std::string& value) {
  const std::string literal = "'" + ReplaceAll(value, "'", "''") + "'";
  if (expression.find("ParamName") != std::string::npos) return ReplaceAll(expression, "ParamName", literal);
  const char* function = type == ftTimeStamp ? "to_timestamp" : "to_date";
  return std::string(function) + "(" + literal + ",'" + expression + "')";
}

TEST(TableStructExpressions, DateExpressionsReadBackTheIntendedDate) {
  QM_REQUIRE_TEST_DB(connection);
  RegisterConvertClasses();
  TTableStruct table;
  table.SetKindName("Oracle");
  TDateFormatParser& parser = *table.DateParser();
  struct Case {
    const char* name;
    const char* value;
    const char* format;
    TFieldType type;
    const char* expected;  // to_char(..., 'YYYY-MM-DD HH24:MI:SS.FF3')
  } cases[] = {
      {"fraction cut for DATE", "2020-01-31 10:20:30.123", "yyyy-mm-dd hh24:mi:ss.fff", ftDateTime,
       "2020-01-31 10:20:30.000"},
      {"fraction kept for TIMESTAMP", "2020-01-31 10:20:30.123", "YYYY-MM-DD HH24:MI:SS.FF3", ftTimeStamp,
       "2020-01-31 10:20:30.123"},
      {"quoted T", "2020-01-31T10:20:30", "yyyy-mm-ddThh24:mi:ss", ftDateTime, "2020-01-31 10:20:30.000"},
      {"month name", "31-Jan-20", "DD-MON-YY", ftDate, "2020-01-31 00:00:00.000"},
      // Oracle reads an abbreviation under MONTH and a full name under MON or MM.
      {"abbreviation under MONTH", "15 Dec 2024", "DD MONTH YYYY", ftDate, "2024-12-15 00:00:00.000"},
      {"full name under MON", "15 December 2024", "DD MON YYYY", ftDate, "2024-12-15 00:00:00.000"},
      {"name under MM", "15/DEC/2024", "DD/MM/YYYY", ftDate, "2024-12-15 00:00:00.000"},
      {"excel date time", "43861.5", "EXCEL DATETIME", ftDateTime, "2020-01-31 12:00:00.000"},
      {"excel date", "43861", "EXCEL DATE", ftDate, "2020-01-31 00:00:00.000"},
      {"utc literal", "2020-01-31 10:20:30 UTC", "yyyy-mm-dd hh24:mi:ss UTC", ftDateTime,
       "2020-01-31 10:20:30.000"},
      {"per record, twelve-hour", "1/31/2020 10:20:30 PM", "detect per record", ftDateTime,
       "2020-01-31 22:20:30.000"},
      {"per record, iso with millis into TIMESTAMP", "2020-01-31T10:20:30.123Z", "detect per record",
       ftTimeStamp, "2020-01-31 10:20:30.123"},
      {"per record, month name", "31-Jan-20", "detect per record", ftDateTime, "2020-01-31 00:00:00.000"},
      {"per record, day first", "31.01.2020", "detect per record", ftDate, "2020-01-31 00:00:00.000"},
      {"iso date wrapper with Z", "ISODate(\"2020-01-31T10:20:30.123Z\")", "ISODATE", ftTimeStamp,
       "2020-01-31 10:20:30.123"},
  };
  // The zone forms keep the wall clock of a value; read them back in UTC.
  test::Exec(*connection, "set time zone 'UTC'");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string value = parser.Normalise(c.value, c.format);
    const std::string expression = ValueExpression(parser.GetDBExpression(c.format, c.type), c.type, value);
    const std::string sql = "select to_char(" + expression + ",'YYYY-MM-DD HH24:MI:SS.FF3') from dual";
    EXPECT_EQ(test::Scalar(*connection, sql), c.expected) << sql;
  }
}

}  // namespace
}  // namespace qm
