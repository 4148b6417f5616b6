/*
 * Holds the table settings of one load and derives date formats and field types from sample rows.
 * Field names are matched without regard to case, and the position of a field in FMappedFields is
 * also its column index in each sample row, so the map must be filled before a sample is read.
 * NeedsSample tells whether some format still has to be detected, and ReadSourceSample then fills
 * those formats. The other two sampling methods rebuild their results from scratch, one as formats
 * and numeric names, the other as field types. All detection goes through the date parser that
 * SetKindName selects.
 */
#include "db/UTableStruct.h"

#include <charconv>
#include <limits>

#include "common/UException.h"
#include "common/ULocaleProfile.h"
#include "convert/UNumberFormatParser.h"

namespace qm {

namespace {

constexpr size_t MemoLength = 255;

// "N/A" in a sample counts as no value, so it neither proves nor disproves that a column is
// numeric.
bool IsNA(const std::string& text) {
  return SameText(text, "N/A");
}

// A column format that names a calendar layout the destination can use.
bool IsUsableFormat(const std::string& format) {
  const std::string upper = UpperCase(format);
  // A format refused here sends the column on to the number tests. Six-digit values that match
  // yyyymm or yymmdd can just as well be plain numbers, so these two layouts are not taken as
  // dates.
  return upper != ColumnCannotDetectText && upper.find("EXCEL") == std::string::npos && format != "yyyymm" &&
         format != "yymmdd";
}

// A number written with a leading zero ("00123", "-0042.5") is a code whose zeros a numeric
// column would drop.
bool HasLeadingZero(std::string_view s) {
  size_t i = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  // A single "0" and "0.5" are not codes: a second digit must follow the zero directly.
  return s.size() > i + 1 && s[i] == '0' && s[i + 1] >= '0' && s[i + 1] <= '9';
}

// The 64-bit parse comes first so that the range can be compared without overflow: 3000000000
// parses but exceeds 2147483647, so it is no 32-bit integer, though IsFloatText still accepts it.
bool IsInt32Text(const std::string& text) {
  const std::string t = Trim(text);
  std::optional<int64_t> v = TryStrToInt64(t);
  return v && *v >= std::numeric_limits<int32_t>::min() && *v <= std::numeric_limits<int32_t>::max();
}

// A floating-point number as the locale writes it (its decimal separator, optional exponent),
// or a 64-bit integer.
bool IsFloatText(const std::string& text) {
  std::string t = Trim(text);
  if (TryStrToInt64(t)) return true;
  const std::string& sep = LocaleProfile().DecimalSeparator;
  if (sep != ".") {
    // With "," as separator, "1,5" becomes "1.5" and passes, while a text that already holds a
    // point is refused before the replacement could hide the difference.
    if (t.find('.') != std::string::npos) return false;
    t = ReplaceAll(t, sep, ".");
  }
  return IsNumericLiteral(t);
}

// The text starts with a blank, which a caller using it alone cuts off. The index counts from 0
// and the message from 1: index 2 with 2 columns reads "field 3 of the map, and the rows have 2
// columns".
std::string FieldIndexText(const std::string& routine, const std::string& name, size_t index, size_t count) {
  return " The field " + name + " has no column in the sample rows for " + routine + ": it is field " +
         IntToStr(static_cast<int64_t>(index + 1)) + " of the map, and the rows have " +
         IntToStr(static_cast<int64_t>(count)) + " columns";
}

}  // namespace

TTableStruct::TTableStruct() : FDateParser(std::make_unique<TDateFormatParser>()) {}

TTableStruct::~TTableStruct() = default;

// The kind name and its date parser survive, so a cleared structure still detects dates for the
// same kind.
void TTableStruct::Clear() {
  FSchema.clear();
  FTable.clear();
  FUpdateKey.clear();
  FLoadType = "Replace";
  FDateFormats.Clear();
  FNullIfs.Clear();
  FNumericFields.clear();
  FFieldNames.clear();
  FColumnTypes.Clear();
  FFieldTypes.clear();
  FDateOrders.clear();
  FMappedFields.clear();
}

void TTableStruct::SetDateOrder(const std::string& fieldName, TDateOrder order) {
  FDateOrders[UpperCase(fieldName)] = order;
}

TDateOrder TTableStruct::DateOrder(const std::string& fieldName) const {
  const auto it = FDateOrders.find(UpperCase(fieldName));
  return it == FDateOrders.end() ? TDateOrder::Undecided : it->second;
}

void TTableStruct::SetKindName(const std::string& name) {
  if (name == FKindName) return;
  // The new parser is built before any member changes; if its creation raises, the old name and
  // parser stay together.
  std::unique_ptr<TDateFormatParser> parser =
      name.empty() ? std::make_unique<TDateFormatParser>()
                   : TClassRegistry::CreateAs<TDateFormatParser>(KindUnitName(name, "DateFormatParser"),
                                                                 "TDateFormatParser");
  FKindName = name;
  FDateParser = std::move(parser);
}

void TTableStruct::SetFieldType(const std::string& fieldName, TFieldType type) {
  FFieldTypes[UpperCase(fieldName)] = type;
}

std::optional<TFieldType> TTableStruct::FieldType(const std::string& fieldName) const {
  auto it = FFieldTypes.find(UpperCase(fieldName));
  if (it == FFieldTypes.end()) return std::nullopt;
  return it->second;
}

TStringList TTableStruct::FieldTypeNames() const {
  TStringList out;
  for (const auto& name : FMappedFields) {
    out.push_back(name + "=" + FieldTypeName(FieldType(name).value_or(TFieldType::ftUnknown)));
  }
  return out;
}

bool TTableStruct::IsDateField(const std::string& fieldName) const {
  std::optional<TFieldType> type = FieldType(fieldName);
  return type && IsDateType(*type);
}

// "auto detect", or a date field whose format is empty or absent (as a session file
// leaves it): both ask for detection from the data.
bool TTableStruct::DetectsFormat(const std::string& name) const {
  const std::optional<std::string> format = FDateFormats.Find(name);
  if (format && SameText(Trim(*format), "auto detect")) return true;
  // An empty format asks for detection only when the field type is already known to be a date, so
  // field types must be set before this is asked.
  return (!format || Trim(*format).empty()) && IsDateField(name);
}

TStringList TTableStruct::DetectedFormatFields() const {
  TStringList names;
  for (const auto& [name, format] : FDateFormats)
    if (DetectsFormat(name)) names.push_back(name);
  // Mapped fields without a format entry come second; the Contains test keeps a field with an
  // entry from being listed twice.
  for (const auto& name : FMappedFields)
    if (!FDateFormats.Contains(name) && DetectsFormat(name)) names.push_back(name);
  return names;
}

bool TTableStruct::NeedsSample() const {
  return !DetectedFormatFields().empty();
}

// ------------------------------------------------------------------- sampling

void TTableStruct::ReadSourceSample(const TSampleRows& rows) {
  if (rows.empty()) return;
  const size_t count = rows.front().size();
  // The list is a finished copy, so storing formats inside the loop does not disturb what is being
  // iterated.
  for (const auto& name : DetectedFormatFields()) {
    // The map's size stands for "not found"; when a name is mapped twice, the first position wins.
    size_t index = FMappedFields.size();
    for (size_t i = 0; i < FMappedFields.size(); ++i) {
      if (SameText(FMappedFields[i], name)) {
        index = i;
        break;
      }
    }
    if (index == FMappedFields.size()) {
      // Not mapped: nothing to sample, the default format applies.
      FDateFormats.SetValue(name, FDateParser->DefaultFormat());
      continue;
    }
    if (index + 1 > count) throw Exception(FieldIndexText("date detection", name, index, count).substr(1));
    FDateFormats.SetValue(name, FDateParser->DetectColumnDBFormat(rows, index));
  }
}

void TTableStruct::ReadSourceSampleForToFile(const TSampleRows& rows) {
  if (rows.empty()) return;
  const size_t count = rows.front().size();
  // Formats set earlier are dropped too, but only once there are rows: an empty sample leaves
  // formats and numeric names as they were.
  FDateFormats.Clear();
  FNumericFields.clear();
  for (size_t i = 0; i < FMappedFields.size(); ++i) {
    const std::string& name = FMappedFields[i];
    if (i + 1 > count) {
      throw Exception("More fields are mapped than the sample rows have columns (" +
                      IntToStr(static_cast<int64_t>(count)) + ")" + CRLF +
                      FieldIndexText("the SQL file", name, i, count));
    }
    const std::string format = FDateParser->DetectColumnFormat(rows, i);
    if (IsUsableFormat(format)) {
      FDateFormats.SetValue(name, FDateParser->TranslateFormat(format));
      continue;
    }
    // Without the any flag, a column holding nothing but empty or "N/A" values would count as
    // numeric, since no value contradicts it.
    bool any = false, all = true;
    for (const auto& row : rows) {
      if (i >= row.size() || row[i].empty() || IsNA(row[i])) continue;
      any = true;
      if (!IsNumericLiteral(Trim(row[i]))) {
        all = false;
        break;
      }
    }
    if (any && all) FNumericFields.push_back(name);
  }
}

void TTableStruct::ReadSourceSampleForFieldTypes(const TSampleRows& rows) {
  FFieldTypes.clear();
  // Text is the starting type of every mapped field and stays wherever the sample decides nothing,
  // including an empty sample.
  for (const auto& name : FMappedFields) SetFieldType(name, TFieldType::ftString);
  if (rows.empty()) return;
  const size_t count = rows.front().size();
  for (size_t i = 0; i < FMappedFields.size(); ++i) {
    const std::string& name = FMappedFields[i];
    if (i + 1 > count) {
      throw Exception("More fields are mapped than the sample rows have columns (" +
                      IntToStr(static_cast<int64_t>(count)) + ")" + CRLF +
                      FieldIndexText("field types", name, i, count));
    }
    bool memo = false;
    TStringList values;
    for (const auto& row : rows) {
      if (i >= row.size()) continue;
      // Length is counted in code points, not bytes: 255 characters of any script still fit a
      // string, 256 make the field a memo. This is tested before dates and numbers, so one long
      // value settles the type.
      if (CodePointCount(row[i]) > MemoLength) memo = true;
      if (!row[i].empty() && !IsNA(row[i])) values.push_back(row[i]);
    }
    if (memo) {
      SetFieldType(name, TFieldType::ftMemo);
      continue;
    }
    const std::string format = FDateParser->DetectColumnFormat(rows, i);
    if (IsUsableFormat(format)) {
      // Fractions of a second: "ff" in a format name, "FF" in a database mask of a kind's parser.
      const bool fraction = PosText("ff", FDateParser->TranslateFormat(format)) != std::string::npos;
      SetFieldType(name, fraction ? TFieldType::ftTimeStamp : TFieldType::ftDateTime);
      continue;
    }
    if (values.empty()) continue;
    bool codes = false, ints = true, floats = true;
    for (const auto& v : values) {
      const std::string t = Trim(v);
      if (HasLeadingZero(t)) codes = true;
      if (!IsInt32Text(t)) ints = false;
      if (!IsFloatText(t)) floats = false;
    }
    // One code is enough to keep the whole column text: "7" and "00123" together stay ftString,
    // although both would parse as integers.
    if (codes) continue;
    // Integer is tried first because every 32-bit integer also passes as a float; 5 and 3000000000
    // together give ftFloat.
    if (ints)
      SetFieldType(name, TFieldType::ftInteger);
    else if (floats)
      SetFieldType(name, TFieldType::ftFloat);
  }
}

}  // namespace qm
