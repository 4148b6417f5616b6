// The one routine from a source cell to a field's value, seen through the
// literals it gives (the array load, the row-by-row load and the replay bind
// the same values): typed cells by their stored value, texts by the field's
// rules, and the cells a field cannot take refused with the cell named.
#include <gtest/gtest.h>

#include "common/UException.h"
#include "convert/UConvertClasses.h"
#include "db/UDBObjectFactory.h"
#include "db/UTableStruct.h"
#include "dbwrite/UFieldValue.h"

namespace qm {
namespace {

using enum TFieldType;

// A numeric cell is a date only through dateFormatted: 45356 with the flag gives 2024-03-05 in a
// date field, while without it the same double is a plain number.
TCellValue Number(double v, bool dateFormatted = false, bool date1904 = false) {
  TCellValue c;
  c.Kind = TCellKind::Number;
  c.Number = v;
  c.DateFormatted = dateFormatted;
  c.Date1904 = date1904;
  // Both indexes count from 0, so the refusals below name this cell as row 7, column B.
  c.Col = 1, c.Row = 6;  // B7
  return c;
}
// An error cell carries no error code here, so the "#DIV/0!" that a refusal quotes comes from the
// text passed beside the cell. The argument b has a meaning for boolean cells only.
TCellValue Kind(TCellKind kind, bool b = false) {
  TCellValue c;
  c.Kind = kind;
  c.Boolean = b;
  c.Col = 1, c.Row = 6;
  return c;
}
// Its position is left at the default, so the cases that use it expect only the reason of a
// refusal, not a row and column.
const TCellValue Text;  // a cell known only by its text

// One prepared converter serves all the cases in turn, so a refused cell must leave it fit for the
// next one.
TEST(FieldValueConverter, TurnsCellsIntoTheValuesTheirFieldsTake) {
  RegisterConvertClasses();
  RegisterDbClasses();
  TTableStruct table;
  table.SetKindName("Oracle");
  table.SetTable("T");
  table.SetLoadType("Append");
  const std::vector<std::pair<std::string, TFieldType>> fields = {
      {"N", ftFloat},      {"I", ftInteger},   {"T", ftString}, {"D", ftDateTime},
      {"TS", ftTimeStamp}, {"DM", ftDateTime}, {"B", ftBoolean}};
  TStringList names;
  for (const auto& [name, type] : fields) {
    names.push_back(name);
    table.SetFieldType(name, type);
  }
  // The masks decide what a date field can take: D has no time part and refuses 45356.5 (noon), TS
  // keeps milliseconds through FF3, and DM with YYYY refuses the year in "15 Dec 24".
  table.DateFormats().SetValue("D", "YYYY-MM-DD");
  table.DateFormats().SetValue("TS", "YYYY-MM-DD HH24:MI:SS.FF3");
  table.DateFormats().SetValue("DM", "DD MON YYYY");
  table.NullIfs().SetValue("T", "none");
  table.SetFieldNames(names);
  table.SetMappedFields(names);
  // The order matters: the table is complete before the creator is prepared from it, and the
  // converter is prepared from the creator last.
  TSqlCreator creator;
  creator.SetTableStruct(&table);
  creator.Prepare();
  TFieldValueConverter converter;
  converter.Prepare(creator);
  // The enumerators are the indexes passed to Literal and must keep the order of the fields list
  // above, or a case would convert through another field.
  enum { N, I, T, D, TS, DM, B };
  // Day serials of the 1900 date system, with the time as a fraction of a day. The 1904 system
  // counts 1462 days fewer, so 43894 is the same 5 March, and 0.001 / 86400 adds one millisecond.
  const double march5 = 45356, march5Noon = 45356.5;

  struct Case {
    const char* name;
    int field;
    std::string text;  // as the workbook shows it
    TCellValue cell;
    // The text "null" is an accepted SQL null, unlike nullptr.
    const char* literal;       // nullptr: refused
    // An empty part is found in any message, so each refused case gives its own.
    const char* message = "";  // part of the refusal
  } cases[] = {
      {"negative shown without its sign", N, "7", Number(-7), "-7"},
      {"every digit of the double", N, "0.3", Number(0.1 + 0.2), "0.30000000000000004"},
      {"shown rounded", I, "20", Number(19.99), "19.99"},
      {"code shown with zeros into text", T, "000042", Number(42), "'000042'"},
      {"code shown with zeros into a number", N, "000042", Number(42), "42"},
      {"boolean into a number", N, "TRUE", Kind(TCellKind::Boolean, true), "1"},
      {"boolean into text", T, "TRUE", Kind(TCellKind::Boolean, true), "'TRUE'"},
      {"boolean into a boolean", B, "FALSE", Kind(TCellKind::Boolean, false), "0"},
      {"number into a boolean", B, "2", Number(2), "1"},
      {"boolean into a date", D, "TRUE", Kind(TCellKind::Boolean, true), nullptr,
       "The value 'TRUE' at row 7, column B holds a boolean"},
      {"error into a number", N, "#DIV/0!", Kind(TCellKind::Error), nullptr,
       "The value '#DIV/0!' at row 7, column B is not a number: the cell holds the error #DIV/0!"},
      {"error into a date", D, "#N/A", Kind(TCellKind::Error), nullptr,
       "is not a date: the cell holds the error #N/A"},
      {"error into text as shown", T, "#N/A", Kind(TCellKind::Error), "'#N/A'"},
      {"empty cell into text", T, "", Kind(TCellKind::Empty), "null"},
      {"empty cell into a number", N, "", Kind(TCellKind::Empty), "null"},
      {"empty text", T, "", Text, "null"},
      {"null word", T, "(null)", Text, "null"},
      {"null-if text in any case", T, "NONE", Text, "null"},
      {"not-available number", N, "N/A", Text, "null"},
      {"NUL inside a text", T, std::string("a\0b", 3), Text, nullptr, "NUL"},
      {"a word after numbers is no hex number", N, "BAD", Text, nullptr, "is not a valid number"},
      {"accounting text", N, "(1,234.50)", Text, "-1234.50"},
      {"grouping out of place", N, "1,2,3", Text, nullptr, "'1,2,3' is not a valid number"},
      {"date cell", D, "3/5/2024", Number(march5, true), "'2024-03-05'"},
      {"date cell of the 1904 system", D, "3/5/2024", Number(march5 - 1462, true, true), "'2024-03-05'"},
      {"date and time to the millisecond", TS, "3/5/2024", Number(march5Noon + 0.001 / 86400, true),
       "'2024-03-05 12:00:00.001'"},
      {"time of day a date-only format cannot hold", D, "3/5/2024", Number(march5Noon, true), nullptr,
       "time of day"},
      {"the 1900 system's 29 February", TS, "2/29/1900", Number(60, true), nullptr, "1900-02-29"},
      {"text date", DM, "15 Dec 2024", Text, "'15 dec 2024'"},
      {"text date with a two-digit year", DM, "15 Dec 24", Text, nullptr, "four-digit year"},
      {"zero date", D, "1900-01-01", Text, "null"},
      {"current date", D, "SYSDATE", Text, "sysdate"},
      {"boolean word", B, "yes", Text, "1"},
      {"no boolean word", B, "maybe", Text, nullptr, "not a boolean"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.literal) {
      EXPECT_EQ(converter.Literal(c.field, c.text, c.cell).Text, c.literal);
      continue;
    }
    try {
      converter.Literal(c.field, c.text, c.cell);
      // Reached only when Literal did not throw; the failure is recorded and the remaining cases
      // still run.
      ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace qm
