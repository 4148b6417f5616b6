// Number and boolean texts: TNumberFormatParser classifies the layout of a
// numeric text (decimal comma, boolean word, hexadecimal, dollar amount,
// NumberInt(...), plain) and converts it into the plain form a database reads,
// either bound as text ("DB": locale rules) or written into SQL text ("SQL":
// a checked numeric literal). The unit also holds small value and name helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/UDateTimeUtils.h"
#include "common/UFieldType.h"

namespace qm {

enum class TNumberFormat {
  nfUndefined,
  nfNethedland,
  nfBoolean,
  nfHex,
  nfDollar,
  nfNumberInt,
  nfNumberLong,
  nfNormal
};

// "nfNormal" and so on (part of log lines).
std::string NumberFormatName(TNumberFormat format);

// The double nearest to value rounded to `digits` significant decimal digits (1 to
// 17); 15 is what a spreadsheet shows and compares (0.1+0.2 gives 0.3), 17 changes
// nothing. Integers of up to `digits` digits, infinities and NaN come back unchanged.
double RoundToSignificantDigits(double value, int digits);

class TNumberFormatParser {
 public:
  // With the decimal separator of the installed locale profile.
  TNumberFormatParser();
  explicit TNumberFormatParser(std::string decimalSeparator);

  TNumberFormat Classify(std::string_view text) const;
  // The text in plain form. target "DB" applies the locale rules (a value bound as text);
  // any other target gives a numeric literal for SQL text and raises when the result is
  // not a number. A value that does not have the column's format is converted by its own.
  // An amount in parentheses is negative; grouping separators out of place, or parentheses
  // around anything but a plain amount, raise "'<text>' is not a valid number" with the
  // text as given.
  std::string Convert(std::string_view text, TNumberFormat format, std::string_view target) const;

  const std::string& DecimalSeparator() const { return FDecimalSeparator; }

 private:
  bool Fits(std::string_view text, TNumberFormat format) const;
  std::string ConvertAs(const std::string& text, TNumberFormat format, bool localeRules) const;
  std::string HexText(const std::string& text, bool localeRules) const;

  std::string FDecimalSeparator;
};

// Whether a text is a numeric literal: optional sign, digits with an optional "." fraction,
// optional exponent.
bool IsNumericLiteral(std::string_view text);

// --- value tests -----------------------------------------------------------
// The text is exactly "null" or "(null)".
bool IsNullWord(std::string_view text);
// The text is empty, "-", "--" or "N/A" (any case).
bool IsEmptyMarker(std::string_view text);

// --- field-type families ---------------------------------------------------
bool IsBinaryLobType(TFieldType type);
bool IsCharacterLobType(TFieldType type);
bool IsLobType(TFieldType type);
bool IsDateType(TFieldType type);
bool IsNumericType(TFieldType type);
// The database type text names a sized varchar ("varchar2(30)").
bool IsSizedVarchar(std::string_view typeText);

// --- date and time texts ---------------------------------------------------
std::string DateText(TDateTime value);      // yyyy-mm-dd
std::string TimeText(TDateTime value);      // hh:nn:ss
std::string DateTimeText(TDateTime value);  // yyyy-mm-dd hh:nn:ss
// yyyy-mm-dd hh:nn:ss.zzz (milliseconds written with three digits).
std::string TimestampText(int year, int month, int day, int hour, int minute, int second, int milliseconds);
// The same followed by a blank and the offset "hh:mm" (a negative offset gets "-").
std::string TimestampOffsetText(int year, int month, int day, int hour, int minute, int second,
                                int milliseconds, int offsetHours, int offsetMinutes);
// Whole hours, minutes and seconds: "hh:nn:ss.zzz" with milliseconds, "hh:nn:ss" (rounded) without.
std::string DurationText(int64_t milliseconds, bool withMilliseconds);
// "#yyyy#", "#mm#", "#dd#", "#hh#", "#mi#", "#ss#" (any case) replaced by the parts of `now`.
std::string DateTemplate(std::string_view text, TDateTime now);
std::string DateTemplate(std::string_view text);

// --- database kinds and parameter names ------------------------------------
// "MsSql" -> "SQL Server", "Mysql" -> "MySQL", "Postgres" -> "PostgreSQL", "Sqlite" -> "SQLite".
std::string DBDisplayName(std::string_view kind);
// The kind a provider name stands for ("PostgreSQL Unicode" -> "Postgres"); other names unchanged.
std::string DBKindFromProviderName(std::string_view name);
// "U" + kind + suffix + ".T" + kind + suffix, the kind normalised as DBKindFromProviderName does.
std::string KindUnitName(std::string_view kind, std::string_view suffix);
// The bind parameter name of a column: "p_" + cleaned name cut to 28 characters + "_0".
std::string ParamName(std::string_view columnName);

}  // namespace qm
