/*
 * Turns source cells into values that can be bound to a parameter or written as an SQL literal.
 * Prepare sorts the fields into classes once, Convert then sends a value down the number, date,
 * boolean or text path by its field's class, and Literal renders the result. A conversion ends as
 * a null, a filled value or an exception that names the field. The result lives in one shared
 * FValue that the next Convert overwrites, and the number parser keeps a layout per column, so the
 * order of the rows matters.
 */
#include "dbwrite/UFieldValue.h"

#include <charconv>
#include <cmath>

#include "common/UExcelDate.h"
#include "common/UException.h"
#include "convert/UNumberFormatParser.h"
#include "db/UDBHelper.h"
#include "db/UTableStruct.h"
#include "db/access/UUniConnection.h"
#include "dbwrite/UDBWriteStrategy.h"

namespace qm {

namespace {

bool IsTimestampType(TFieldType t) {
  return t == TFieldType::ftTimeStamp || t == TFieldType::ftOraTimeStamp ||
         t == TFieldType::ftTimeStampOffset;
}

std::string Pad(int v, size_t width) {
  std::string s = IntToStr(v);
  while (s.size() < width) s.insert(s.begin(), '0');
  return s;
}

// Blanks for the line breaks of a date text (a date is read, not kept).
std::string BlankLineBreaks(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

}  // namespace

std::string TFieldValueConverter::NumberText(double value) {
  // Without a precision to_chars writes the shortest text that reads back as the same double, with
  // a point in any locale; 64 bytes are more than that needs.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// --------------------------------------------------------------------------- set-up

void TFieldValueConverter::Prepare(TSqlCreator& creator) {
  // The creator and its number parser are kept as pointers, so the creator must outlive the
  // conversions.
  FCreator = &creator;
  FNumbers = &creator.FieldNumbers();
  TTableStruct* structure = creator.TableStruct();
  FDateParser = structure ? structure->DateParser() : nullptr;
  {
    const std::string language = UpperCase(Trim(TDatabaseSettings::Instance().SessionDateLanguage()));
    FNamesInEnglish = language.empty() || language == "AMERICAN" || language == "ENGLISH";
  }
  FCurrentDateKeyword = LowerCase(creator.Helper().CurrentDateKeyword());
  FFields.clear();
  // Fields are stored in the creator's order, so Convert and Literal must be called with the same
  // index i.
  for (int i = 0; i < creator.FieldCount(); ++i) {
    TField f;
    f.Name = creator.FieldName(i);
    f.Type = creator.FieldType(i);
    if (creator.IsDateField(f.Name))
      f.Class = TClass::Date;
    else if (f.Type == TFieldType::ftBoolean)
      f.Class = TClass::Boolean;
    else if (creator.IsNumericField(f.Name))
      f.Class = TClass::Numeric;
    else if (creator.IsLobField(f.Name))
      f.Class = TClass::Lob;
    if (structure) {
      f.NullIf = structure->NullIfs().Value(f.Name);
      if (f.Class == TClass::Date) {
        f.DateFormat = structure->DateFormats().Value(f.Name);
        if (SameText(Trim(f.DateFormat), DetectPerRecordText))
          f.PerRecordOrder = structure->DateOrder(f.Name);
      }
    }
    // Worked out once, after the format is known, because SerialDateValue needs it for date cells
    // row after row.
    if (f.Class == TClass::Date && FDateParser) f.Reach = FDateParser->LayoutReach(f.DateFormat);
    FFields.push_back(std::move(f));
  }
}

// ------------------------------------------------------------------------ conversion

void TFieldValueConverter::Refuse(const TField& f, const std::string& text, const TCellValue& cell,
                                  const std::string& what) const {
  // Never returns: the switch cases that call it have no break and rely on the exception. The
  // address is added when the cell has one.
  const std::string address = CellAddress(cell);
  std::string message =
      address.empty() ? "The value '" + text + "'" : "The value '" + text + "' at " + address;
  throw Exception(message + " " + what + " (field " + f.Name + ")");
}

const TBoundValue& TFieldValueConverter::Convert(int i, const std::string& text, const TCellValue& cell) {
  TField& f = FFields.at(static_cast<size_t>(i));
  // FValue is reused, so whatever the last value left must be reset here; an early return then
  // means null.
  FValue.Kind = TBoundValue::TKind::Null;
  FValue.Text.clear();
  FValue.Boolean = false;
  FValue.CurrentDate = false;
  // Tested before the null checks. The NULs become blanks in the shown text so that the message
  // itself carries none.
  if (text.find('\0') != std::string::npos) {
    std::string shown = text;
    for (char& c : shown)
      if (c == '\0') c = ' ';
    Refuse(f, shown, cell, "holds a NUL character, which a field cannot keep");
  }
  // An empty text in a cell of another kind passes this test, as a typed number or date is read
  // from the cell.
  if (cell.Kind == TCellKind::Empty || (cell.Kind == TCellKind::Text && text.empty())) return FValue;
  if (IsNullWord(text) || (!f.NullIf.empty() && SameText(text, f.NullIf))) return FValue;
  switch (f.Class) {
    case TClass::Date:
      DateValue(f, text, cell);
      break;
    case TClass::Numeric:
      NumberValue(i, f, text, cell);
      break;
    case TClass::Boolean:
      BooleanValue(f, text, cell);
      break;
    case TClass::Lob:
    case TClass::Text:
      // The text as the workbook shows it, whatever the cell holds.
      if (text.empty()) return FValue;
      FValue.Kind = TBoundValue::TKind::Text;
      FValue.Text = text;
      break;
  }
  return FValue;
}

void TFieldValueConverter::NumberValue(int i, TField& f, const std::string& text, const TCellValue& cell) {
  switch (cell.Kind) {
    case TCellKind::Number:
      FValue.Kind = TBoundValue::TKind::Number;
      // The stored number is used, not the shown text, so a cell displayed as 3.1 still loads its
      // 3.14.
      FValue.Text = NumberText(cell.Number);
      // The column's number layout is found from its first value: a number cell makes it a
      // plain decimal column, so that a later text such as BAD is refused, not read as hex.
      if (!f.NumberLayoutKnown) {
        FNumbers->ParseNumber(i, FValue.Text, "SQL");
        f.NumberLayoutKnown = true;
      }
      return;
    case TCellKind::Boolean:
      FValue.Kind = TBoundValue::TKind::Number;
      FValue.Text = cell.Boolean ? "1" : "0";
      return;
    case TCellKind::Error:
      Refuse(f, text, cell, "is not a number: the cell holds the error " + text);
    default:
      break;
  }
  const std::string t = Trim(text);
  const std::string lower = LowerCase(t);
  if (IsEmptyMarker(t) || lower == "na" || lower == "nan") return;
  // A number wrapped in a word (NumberLong(42)) is the part in parentheses; an amount
  // wholly in parentheses is negative and left to the number parser.
  const bool accounting = t.front() == '(' && t.back() == ')';
  // NumberLong(42) gives 42, while (1,234) begins and ends with parentheses and stays whole.
  const std::string number = !accounting && t.find('(') != std::string::npos ? InnerNumberText(t) : t;
  std::string plain;
  f.NumberLayoutKnown = true;
  try {
    plain = FNumbers->ParseNumber(i, number, "SQL");
  } catch (const std::exception&) {
    // The parser's own exception is dropped so that the refusal below can name the value, cell and
    // field instead.
    plain.clear();
  }
  if (!IsNumericLiteral(plain)) Refuse(f, text, cell, "is not a valid number");
  FValue.Kind = TBoundValue::TKind::Number;
  FValue.Text = std::move(plain);
}

void TFieldValueConverter::DateValue(const TField& f, const std::string& text, const TCellValue& cell) {
  switch (cell.Kind) {
    case TCellKind::Number:
      // A date cell holds its serial; a plain number (20240305) is read by the field's format.
      if (cell.DateFormatted) {
        // The serial is used instead of the text, so the cell's display format cannot hide a part
        // of the date.
        SerialDateValue(f, cell);
        return;
      }
      break;
    case TCellKind::Boolean:
      Refuse(f, text, cell, "holds a boolean, not a date");
    case TCellKind::Error:
      Refuse(f, text, cell, "is not a date: the cell holds the error " + text);
    default:
      break;
  }
  std::string t = Trim(BlankLineBreaks(text));
  if (TSqlCreator::IsNullDateText(t)) return;
  // Each value's layout is detected on its own, but the column has one day-and-month order.
  if (f.PerRecordOrder != TDateOrder::Undecided && FDateParser) {
    if (std::optional<std::string> inOrder = ReadInOrder(t, f.PerRecordOrder, FDateParser->Detector()))
      t = std::move(*inOrder);
  }
  FValue.Kind = TBoundValue::TKind::Date;
  // The comparison uses the lower-cased keyword from Prepare. A match skips the mask check below
  // and makes Literal write the bare keyword instead of a quoted text.
  if (!FCurrentDateKeyword.empty() && LowerCase(t) == FCurrentDateKeyword) FValue.CurrentDate = true;
  if (!FDateParser) {
    FValue.Text = t;
    return;
  }
  FValue.Text = FCreator->GetDateText(f.Name, t);
  // The text the server reads (local month names and meridians already in English) is read
  // by the column's mask here, so that a value the server would refuse is this row's error.
  if (!FValue.CurrentDate) {
    try {
      FDateParser->CheckDateText(FValue.Text, f.DateFormat, FNamesInEnglish);
    } catch (const std::exception& e) {
      Refuse(f, text, cell, std::string("is not a date: ") + e.what());
    }
  }
}

void TFieldValueConverter::SerialDateValue(const TField& f, const TCellValue& cell) {
  const std::string serialText = NumberText(cell.Number);
  // A DATE keeps whole seconds; a TIMESTAMP keeps the millisecond.
  const int roundMs = IsTimestampType(f.Type) ? 1 : 1000;
  // Serial 45356.5 in the 1900 system is 2024-03-05 12:00:00. The rounding step is passed along
  // because rounding the finished parts would need a carry into the next minute, hour or day.
  std::optional<TExcelDateParts> parts = ExcelSerialToParts(cell.Number, cell.Date1904, roundMs);
  if (!parts) Refuse(f, serialText, cell, "is no date from 1900 to 9999");
  TDateParts p;
  p.Hour = parts->Hour, p.Minute = parts->Minute, p.Second = parts->Second,
  p.MilliSecond = parts->MilliSecond;
  p.DayOfWeek = parts->DayOfWeek;
  const bool timeOnly = parts->Day == 0;  // serial below 1 in the 1900 system: a time of day
  if (timeOnly) {
    // A bare time gets day zero of the serial count: 0.25 becomes 1899-12-30 06:00:00, a Saturday.
    p.Year = 1899, p.Month = 12, p.Day = 30, p.DayOfWeek = 6;
  } else if (!cell.Date1904 && parts->Month == 2 && parts->Day == 29 && parts->Year == 1900) {
    // This day is serial 60 in the 1900 system; the 1904 system starts later and cannot reach it.
    Refuse(f, serialText, cell,
           "is the day 1900-02-29, which the 1900 date system counts but no calendar has");
  } else {
    p.Year = parts->Year, p.Month = parts->Month, p.Day = parts->Day;
  }
  // Serves both as the value in the refusal and as the bound text when there is no date parser.
  const std::string shown = Pad(p.Year, 4) + "-" + Pad(p.Month, 2) + "-" + Pad(p.Day, 2) + " " +
                            Pad(p.Hour, 2) + ":" + Pad(p.Minute, 2) + ":" + Pad(p.Second, 2) + "." +
                            Pad(p.MilliSecond, 3);
  // The tests look at parts that are not zero: 2024-03-05 13:45:00 is refused for YYYY-MM-DD,
  // while the same day at midnight passes. A bare time needs no date in the layout. The first part
  // that does not fit names the reason.
  const TDateFormatParser::TLayoutReach& r = f.Reach;
  std::string lacks;
  if (!timeOnly && !r.Date)
    lacks = "it has no date";
  else if ((p.Hour || p.Minute || p.Second || p.MilliSecond) && !r.Time)
    lacks = "it has no time of day";
  else if ((p.Second || p.MilliSecond) && !r.Seconds)
    lacks = "it has no seconds";
  else if (p.MilliSecond && !r.Fraction)
    lacks = "it has no fractions of a second";
  else if (r.TwoDigitYear && (p.Year < 2000 || p.Year > 2049))
    lacks = "its two-digit year reads 2000 to 2049 only";
  if (!lacks.empty())
    Refuse(f, shown, cell,
           "holds a date and time that the field's date format " + Trim(f.DateFormat) + " cannot hold (" +
               lacks + "); give the field a format that holds it, such as YYYY-MM-DD HH24:MI:SS");
  FValue.Kind = TBoundValue::TKind::Date;
  FValue.Text = FDateParser ? FDateParser->DateTimeValueText(p, f.DateFormat) : shown;
}

void TFieldValueConverter::BooleanValue(const TField& f, const std::string& text, const TCellValue& cell) {
  switch (cell.Kind) {
    case TCellKind::Boolean:
      FValue.Kind = TBoundValue::TKind::Boolean;
      FValue.Boolean = cell.Boolean;
      return;
    case TCellKind::Number:
      FValue.Kind = TBoundValue::TKind::Boolean;
      // Any number but 0 is true, 0.5 and -1 included.
      FValue.Boolean = cell.Number != 0;
      return;
    case TCellKind::Error:
      Refuse(f, text, cell, "is not a boolean: the cell holds the error " + text);
    default:
      break;
  }
  const std::string t = LowerCase(Trim(text));
  if (IsEmptyMarker(t)) return;
  FValue.Kind = TBoundValue::TKind::Boolean;
  if (t == "true" || t == "yes" || t == "y" || t == "是") {
    FValue.Boolean = true;
  } else if (t == "false" || t == "no" || t == "n" || t == "否") {
    FValue.Boolean = false;
  } else if (std::optional<double> d = TryStrToFloatDot(t)) {
    // After the words a number decides: 0.0 is false, 2 is true.
    FValue.Boolean = *d != 0;
  } else {
    Refuse(f, text, cell, "is not a boolean (true, false, yes, no or a number)");
  }
}

// --------------------------------------------------------------------------- literals

TFieldLiteral TFieldValueConverter::Literal(int i, const TBoundValue& value) const {
  // Reads the value passed in and the prepared field but not FValue, so a copy kept from an
  // earlier row can be rendered later.
  const TField& f = FFields.at(static_cast<size_t>(i));
  switch (value.Kind) {
    case TBoundValue::TKind::Null:
      return {};
    case TBoundValue::TKind::Number:
      return {value.Text, false};
    case TBoundValue::TKind::Boolean:
      return {value.Boolean ? "1" : "0", false};
    case TBoundValue::TKind::Date:
      // The flag is true for this keyword alone, which must stay unquoted for the server to
      // evaluate it.
      if (value.CurrentDate) return {FCurrentDateKeyword, true};
      return {TSqlCreator::QuotedLiteral(value.Text), false};
    case TBoundValue::TKind::Text:
      // Character LOBs take a literal form of their own; texts of other LOB types are quoted like
      // plain text.
      if (f.Class == TClass::Lob && TSqlCreator::IsCharacterLobType(f.Type))
        return {TSqlCreator::ClobLiteral(value.Text), false};
      return {TSqlCreator::QuotedLiteral(value.Text), false};
  }
  return {};
}

}  // namespace qm
