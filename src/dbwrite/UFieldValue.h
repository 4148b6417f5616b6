// TFieldValueConverter: the one place where a source cell becomes the value a
// destination field gets. The array strategy, the row-at-a-time strategy, the
// replay of a failed batch and the SQL file all ask it, so a row is written
// alike whichever way it goes. Fields count from 0 in the SQL creator's
// mapping order (the creator's last Prepare).
//
// The rules, for every path:
// - An empty cell is NULL, for every field type. So is a text that is exactly
//   "null" or "(null)", or that equals the field's null-if text (any case).
// - A NUL character in a cell's text rejects the row (no field keeps it whole).
// - A text field (and a LOB) gets the text the workbook shows: codes such as
//   000042 stay as shown, booleans as TRUE/FALSE, errors as #DIV/0!.
// - A numeric field gets a number cell's double (as the load hands it over, see
//   the number digits of a session) as the shortest text that reads back as that
//   double, a boolean as 1 or 0; a
//   text cell is parsed (accounting parentheses are negative, grouping
//   separators only in their places); "", "-", "--", "N/A", "NA" and "NaN" are NULL.
// - A date field gets a date-formatted number cell's serial, converted in the
//   workbook's date system (1900 or 1904) to the millisecond and written in the
//   layout the field's expression reads; when that layout cannot hold the value
//   (a time of day in a date-only format, a year out of a two-digit year's
//   reach) the row is rejected instead of losing part of it. Other cells go
//   through the field's format (its mask, detection, Excel serial names); the
//   null and zero-date tokens are NULL.
// - A boolean field gets a boolean cell's value, a number's value != 0, or a
//   text's true/false word or number.
// - An error cell in a numeric, date or boolean field, or a boolean in a date
//   field, rejects the row with a message naming the cell and its error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/UFieldType.h"
#include "convert/UDateFormatDetector.h"
#include "convert/UDateFormatParser.h"
#include "convert/UFieldNumberParser.h"
#include "db/USqlCreator.h"
#include "source/UDataReader.h"

namespace qm {

struct TBoundValue {
  enum class TKind : uint8_t { Null, Text, Number, Boolean, Date };
  TKind Kind = TKind::Null;
  // Text: the text. Number: a plain number ("." decimal, maybe an exponent). Date: the
  // date in the layout of the field's expression.
  std::string Text;
  bool Boolean = false;
  bool CurrentDate = false;  // Date: the value was the current-date keyword ("sysdate")
};

class TFieldValueConverter {
 public:
  // Takes the fields of the creator's last Prepare: their classes, types, date formats and
  // null-if texts. The creator (not owned) must outlive the converter's use.
  void Prepare(TSqlCreator& creator);
  int FieldCount() const { return static_cast<int>(FFields.size()); }

  // The value field i gets for a cell that the source shows as `text`. Raises, with a
  // message that names the cell and quotes its text as given, when the field cannot take
  // it. The result is valid until the next call.
  const TBoundValue& Convert(int i, const std::string& text, const TCellValue& cell);
  // The SQL literal of a converted value of field i (null and sysdate replace the whole
  // value template; dates, numbers and texts replace the parameter inside it).
  TFieldLiteral Literal(int i, const TBoundValue& value) const;
  TFieldLiteral Literal(int i, const std::string& text, const TCellValue& cell) {
    return Literal(i, Convert(i, text, cell));
  }

  // Whether date texts are checked against their column's format here (an SQL file, which
  // no server reads before it is written); a table load leaves that to the server.

  // The shortest plain text that reads back as the same double ("19.99", "-7", "1e+21").
  static std::string NumberText(double value);

 private:
  enum class TClass : uint8_t { Text, Lob, Date, Numeric, Boolean };
  struct TField {
    std::string Name;
    TClass Class = TClass::Text;
    TFieldType Type = TFieldType::ftUnknown;
    std::string NullIf;      // empty when the field has none
    std::string DateFormat;  // date fields: the column format
    TDateFormatParser::TLayoutReach Reach;
    // "detect per record" fields: the order the column's day-and-month texts are read in.
    TDateOrder PerRecordOrder = TDateOrder::Undecided;
    // A value of this numeric field has set its number layout (the creator's FieldNumbers).
    bool NumberLayoutKnown = false;
  };

  void NumberValue(int i, TField& f, const std::string& text, const TCellValue& cell);
  void DateValue(const TField& f, const std::string& text, const TCellValue& cell);
  void SerialDateValue(const TField& f, const TCellValue& cell);
  void BooleanValue(const TField& f, const std::string& text, const TCellValue& cell);
  [[noreturn]] void Refuse(const TField& f, const std::string& text, const TCellValue& cell,
                           const std::string& what) const;

  std::vector<TField> FFields;
  TSqlCreator* FCreator = nullptr;
  TFieldNumberParser* FNumbers = nullptr;  // the creator's, so literals and binds share the layouts
  TDateFormatParser* FDateParser = nullptr;
  // The session reads month and day names in English (its date language is AMERICAN or ENGLISH).
  bool FNamesInEnglish = true;
  std::string FCurrentDateKeyword;  // lower case; empty when the kind has none
  TBoundValue FValue;
};

}  // namespace qm
