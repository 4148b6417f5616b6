#include "convert/UNumberFormatParser.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "common/UException.h"
#include "common/ULocaleProfile.h"
#include "common/UTextUtils.h"

namespace qm {

namespace {

// A plain range test: no locale plays a part, and the bytes of multi-byte characters are simply no
// digits.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Trimmed of characters below code 33 at both ends.
std::string TrimControl(std::string_view s) {
  // The casts below matter for UTF-8: where char is signed, such bytes are negative and would
  // count as below 33, so they would be trimmed away.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) < 33) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) < 33) --e;
  return std::string(s.substr(b, e - b));
}

// One pair of enclosing quotes removed; doubled inner quotes become single.
std::string DequoteWith(const std::string& s, char quote) {
  // A lone quote is both front and back of its text, so the size test keeps it from being taken
  // for a pair.
  if (s.size() < 2 || s.front() != quote || s.back() != quote) return s;
  std::string out;
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    out += s[i];
    // The first quote of a doubled pair is already copied, so only the second is skipped: 'it''s'
    // gives it's.
    if (s[i] == quote && i + 2 < s.size() && s[i + 1] == quote) ++i;
  }
  return out;
}

// The text as the rules read it: trimmed, then unquoted (single, then double quotes).
std::string Prepared(std::string_view text) {
  // The inner trim brings the quotes to the ends; the outer one removes blanks that stood inside
  // them, so ' 12 ' in quotes gives 12. Since single quotes go first, '"5"' gives 5 but "'5'"
  // keeps its single quotes.
  return TrimControl(DequoteWith(DequoteWith(TrimControl(text), '\''), '"'));
}

bool IsBooleanWord(std::string_view text) {
  const std::string t = LowerCase(Trim(text));
  return t == "true" || t == "false" || t == "y" || t == "n" || t == "yes" || t == "no" || t == "是" ||
         t == "否";
}

// ConvertAs writes 0 for whatever is not listed here, so a new word for true must be added both
// here and in IsBooleanWord.
bool IsTrueWord(std::string_view text) {
  const std::string t = LowerCase(Trim(text));
  return t == "true" || t == "y" || t == "yes" || t == "是";
}

// Digits grouped by `group` in threes, optionally followed by `decimal` and digits.
// Signs: a leading "+"/"-", or (trailingMinus) a trailing "-".
bool IsGroupedNumber(std::string_view s, char group, char decimal, bool trailingMinus, bool exponent) {
  size_t i = 0, e = s.size();
  // Only one sign is taken. With a leading sign the trailing minus stays in the text, and -5-
  // fails in the loop below.
  if (i < e && (s[i] == '+' || s[i] == '-'))
    ++i;
  else if (trailingMinus && e > 0 && s[e - 1] == '-')
    --e;
  // digits counts the whole number, fraction included; run counts the digits since the last group
  // separator.
  size_t digits = 0, run = 0;
  bool grouped = false;
  for (; i < e && s[i] != decimal && s[i] != 'e' && s[i] != 'E'; ++i) {
    if (IsDigit(s[i])) {
      ++digits;
      ++run;
    } else if (s[i] == group) {
      // The first group has one to three digits and each later one exactly three. 1,234,567
      // passes; 1,2,3 fails at its second comma with a run of 1, and 1234,567 fails at its first
      // with a run of 4.
      if (run == 0 || (grouped && run != 3) || (!grouped && run > 3)) return false;
      grouped = true;
      run = 0;
    } else {
      return false;
    }
  }
  // The last group has no separator after it to trigger the test above, so 1,23 is refused here.
  // Without grouping a run may have any length.
  if (grouped && run != 3) return false;
  if (i < e && s[i] == decimal) {
    for (++i; i < e && IsDigit(s[i]); ++i) ++digits;
  }
  if (digits == 0) return false;
  // Without the exponent flag an E still ends the integer part, but it is then left over and the
  // final comparison fails.
  if (i < e && exponent && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < e && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= e) return false;
    while (i < e && IsDigit(s[i])) ++i;
  }
  return i == e;
}

// Needs at least one letter, and only capitals count: 1F is hexadecimal, while 1f, 10 and an empty
// text are not.
bool IsHexText(std::string_view s) {
  bool letter = false;
  for (char c : s) {
    if (c >= 'A' && c <= 'F')
      letter = true;
    else if (!IsDigit(c))
      return false;
  }
  return letter;
}

// A double written with at most 15 significant digits: integers as integers, very large or
// small magnitudes in scientific notation ("9.22337203685478E18").
std::string FloatText15(double v, const std::string& separator) {
  char buf[64];
  // to_chars ignores the locale, so the point is the only separator that can need replacing below.
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  std::string s(buf, r.ptr);
  size_t e = s.find('e');
  if (e != std::string::npos) {
    std::string mantissa = s.substr(0, e);
    // atoi drops the plus sign and leading zeros of the exponent: e+18 becomes E18 and e-05
    // becomes E-5.
    int exp = std::atoi(s.c_str() + e + 1);
    s = mantissa + "E" + IntToStr(exp);
  }
  if (separator != ".") s = ReplaceAll(s, ".", separator);
  return s;
}

}  // namespace

std::string NumberFormatName(TNumberFormat format) {
  switch (format) {
    case TNumberFormat::nfUndefined:
      return "nfUndefined";
    case TNumberFormat::nfNethedland:
      return "nfNethedland";
    case TNumberFormat::nfBoolean:
      return "nfBoolean";
    case TNumberFormat::nfHex:
      return "nfHex";
    case TNumberFormat::nfDollar:
      return "nfDollar";
    case TNumberFormat::nfNumberInt:
      return "nfNumberInt";
    case TNumberFormat::nfNumberLong:
      return "nfNumberLong";
    case TNumberFormat::nfNormal:
      return "nfNormal";
  }
  return "nfUndefined";
}

bool IsNumericLiteral(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // Digits on both sides of the point are counted together, so "5." and ".5" are literals but "."
  // alone is not.
  size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  return i == s.size();
}

// ------------------------------------------------------------------ the parser

TNumberFormatParser::TNumberFormatParser() : FDecimalSeparator(LocaleProfile().DecimalSeparator) {}

// An empty separator is accepted; HexText and Convert then keep the point.
TNumberFormatParser::TNumberFormatParser(std::string decimalSeparator)
    : FDecimalSeparator(std::move(decimalSeparator)) {}

// The first matching rule decides, so the order of the tests is part of the result. Whatever no
// rule claims, ordinary words included, ends as nfNormal.
TNumberFormat TNumberFormatParser::Classify(std::string_view raw) const {
  const std::string text = Prepared(raw);
  // 1. Decimal comma: a trailing minus, or a comma that is no thousands separator.
  if (!text.empty() && text.back() == '-') return TNumberFormat::nfNethedland;
  const size_t comma = text.find(',');
  // A comma in last place has nothing behind it to judge by, so "5," goes on to the later rules.
  if (comma != std::string::npos && comma + 1 < text.size()) {
    const std::string_view rest = std::string_view(text).substr(comma + 1);
    // Three characters after the first comma are ambiguous. 1,234 counts as thousands unless the
    // separator is a comma, while 0,123 is a decimal fraction because no thousands group follows a
    // lone 0. With another length, 1.234,56 is decimal comma, but 1,234,567 is not, as its rest
    // holds a second comma.
    if (CodePointCount(rest) == 3) {
      if (text.compare(0, comma, "0") == 0 || FDecimalSeparator == ",") return TNumberFormat::nfNethedland;
    } else if (rest.find(',') == std::string_view::npos && rest.find('.') == std::string_view::npos) {
      // A full stop after the comma makes the comma a thousands separator (1,234.56).
      return TNumberFormat::nfNethedland;
    }
  }
  if (IsBooleanWord(text)) return TNumberFormat::nfBoolean;
  // Digits around one E are a number in scientific notation (1E5 is 100000), not hexadecimal.
  if (IsHexText(text) && !IsNumericLiteral(text)) return TNumberFormat::nfHex;
  if (text.starts_with("$") || text.starts_with("US$")) return TNumberFormat::nfDollar;
  if (text.starts_with("NumberInt")) return TNumberFormat::nfNumberInt;
  if (text.starts_with("NumberLong")) return TNumberFormat::nfNumberLong;
  return TNumberFormat::nfNormal;
}

// A column's format is found from its first value; a later value that cannot have been
// written in that format (0,5 in a column of 1,234; 1,234.56 after 0,123) is converted by
// its own format instead of being misread.
bool TNumberFormatParser::Fits(std::string_view text, TNumberFormat format) const {
  // Many texts satisfy both readings, 1234 for one. Only the point reading allows an exponent, and
  // only the comma reading a trailing minus.
  const bool dotNumber = IsGroupedNumber(text, ',', '.', false, true);
  const bool commaNumber = IsGroupedNumber(text, '.', ',', true, false);
  switch (format) {
    case TNumberFormat::nfUndefined:
      // Without a known column format, each value is therefore classified by itself.
      return false;
    case TNumberFormat::nfNethedland:
      // 1.234 fits and becomes 1234 in such a column, whereas 1.5 has a last group of one digit,
      // does not fit and is classified as nfNormal.
      return commaNumber;
    case TNumberFormat::nfNormal:
      // Refuses only what reads solely as decimal comma, such as 0,5. Words fit too and are left
      // to the checks in Convert.
      return dotNumber || !commaNumber;
    case TNumberFormat::nfBoolean:
      // An unknown word stays in the boolean column and becomes 0, but a number such as 5 is
      // converted as a number.
      return IsBooleanWord(text) || (!dotNumber && !commaNumber);
    case TNumberFormat::nfHex:
      // Bare digits count as hexadecimal here though Classify alone would not say so: in a hex
      // column 10 is 16, and 1E5 is 485 instead of 100000.
      return !text.empty() &&
             (IsHexText(text) || (dotNumber && text.find_first_of(".,eE+-") == std::string_view::npos));
    case TNumberFormat::nfDollar:
      return text.starts_with("$") || text.starts_with("US$");
    case TNumberFormat::nfNumberInt:
      return text.starts_with("NumberInt");
    case TNumberFormat::nfNumberLong:
      return text.starts_with("NumberLong");
  }
  return false;
}

std::string TNumberFormatParser::HexText(const std::string& text, bool localeRules) const {
  std::string digits = text;
  size_t nz = digits.find_first_not_of('0');
  // Leading zeros go first so that the limit of 16 digits below, which is 64 bits, counts only
  // significant ones. Zeros alone become a single 0.
  digits = nz == std::string::npos ? "0" : digits.substr(nz);
  uint64_t value = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (digits.size() > 16 || r.ec != std::errc() || r.ptr != digits.data() + digits.size()) {
    throw Exception("'" + text + "' is not a valid hexadecimal integer value");
  }
  // The 64 bits are read as a signed number, so sixteen F digits give -1.
  const auto signedValue = static_cast<int64_t>(value);
  const std::string sep = localeRules && !FDecimalSeparator.empty() ? FDecimalSeparator : ".";
  return FloatText15(static_cast<double>(signedValue), sep);
}

std::string TNumberFormatParser::ConvertAs(const std::string& text, TNumberFormat format,
                                           bool localeRules) const {
  const bool commaMachine = FDecimalSeparator == ",";
  switch (format) {
    case TNumberFormat::nfNethedland: {
      std::string s = text;
      // The minus moves to the front, where a numeric literal has its sign: 1.234,50- becomes
      // -1.234,50 and, after the replacements below, -1234.50.
      if (!s.empty() && s.back() == '-') {
        s.pop_back();
        s.insert(s.begin(), '-');
      }
      if (localeRules && commaMachine) return s;
      // Grouping points must go before the comma turns into a point, or the decimal point would be
      // deleted with them.
      s = ReplaceAll(s, ".", "");
      return ReplaceAll(s, ",", ".");
    }
    case TNumberFormat::nfBoolean:
      return IsTrueWord(text) ? "1" : "0";
    case TNumberFormat::nfHex:
      return HexText(text, localeRules);
    // Everything up to the first $ is cut: US$1,234.50 gives 1234.50, or 1234,50 when a comma
    // locale applies.
    case TNumberFormat::nfDollar: {
      // A dollar amount is written with grouping commas and a decimal point.
      std::string s = ReplaceAll(text.substr(text.find('$') + 1), ",", "");
      return localeRules && commaMachine ? ReplaceAll(s, ".", ",") : s;
    }
    case TNumberFormat::nfNumberInt:
    case TNumberFormat::nfNumberLong: {
      const std::string prefix = format == TNumberFormat::nfNumberInt ? "NumberInt(" : "NumberLong(";
      size_t open = text.find(prefix);
      if (open == std::string::npos) return std::string();
      // The closing parenthesis ends the text; anything else is not a wrapped number.
      size_t start = open + prefix.size();
      size_t close = text.rfind(')');
      // Without a closing parenthesis the rest of the text is taken. Quotes inside the wrapper
      // survive here and are removed by the last Prepared in Convert, so NumberInt("42") ends as
      // 42.
      return text.substr(start,
                         close == std::string::npos || close < start ? std::string::npos : close - start);
    }
    // Convert does not arrive here with nfUndefined, since Fits refuses it and Classify does not
    // return it.
    case TNumberFormat::nfUndefined:
    case TNumberFormat::nfNormal:
      if (localeRules && commaMachine) return ReplaceAll(text, ".", ",");
      return ReplaceAll(text, ",", "");
  }
  return text;
}

std::string TNumberFormatParser::Convert(std::string_view raw, TNumberFormat format,
                                         std::string_view target) const {
  std::string text = Prepared(raw);
  const bool localeRules = target == "DB";
  // Messages quote raw, not the cleaned text, so the user sees the value as it was given.
  auto notANumber = [&] { return Exception("'" + std::string(raw) + "' is not a valid number"); };
  // An amount in parentheses is negative, as accounting formats show it: (1,234.50).
  const bool negative = text.size() >= 2 && text.front() == '(' && text.back() == ')';
  if (negative) {
    text = TrimControl(std::string_view(text).substr(1, text.size() - 2));
    // The parentheses already stand for the minus, so a second sign inside them, as in (-5), is
    // refused.
    if (text.empty() || text.front() == '-' || text.front() == '+' || text.back() == '-') throw notANumber();
  }
  // Runs after the parentheses are gone, because neither Fits nor the layout rules know them.
  if (!Fits(text, format)) format = Classify(text);
  // Grouping separators only where they group thousands: 1,2,3 is no number.
  if ((format == TNumberFormat::nfNormal && text.find(',') != std::string::npos &&
       !IsGroupedNumber(text, ',', '.', false, true)) ||
      (format == TNumberFormat::nfNethedland && text.find('.') != std::string::npos &&
       !IsGroupedNumber(text, '.', ',', true, false)) ||
      (format == TNumberFormat::nfDollar && text.find(',') != std::string::npos &&
       !IsGroupedNumber(std::string_view(text).substr(text.find('$') + 1), ',', '.', false, false)))
    throw notANumber();
  // A boolean, hexadecimal or wrapped value in parentheses is no accounting amount.
  if (negative && format != TNumberFormat::nfNormal && format != TNumberFormat::nfNethedland &&
      format != TNumberFormat::nfDollar)
    throw notANumber();
  std::string s = ConvertAs(text, format, localeRules);
  // The sign is added only after the rewrite, so ConvertAs sees a plain amount: (1,234.50) becomes
  // 1234.50, then -1234.50.
  if (negative) s.insert(s.begin(), '-');
  // Comma locales are left out because ConvertAs has already written their commas; other
  // separators are put in here.
  if (localeRules && !Trim(FDecimalSeparator).empty() && FDecimalSeparator != ",") {
    s = ReplaceAll(s, ".", FDecimalSeparator);
  }
  s = Prepared(s);
  // Only literals for SQL text are checked. With target "DB" a word in an nfNormal column passes
  // through.
  if (!localeRules && !IsNumericLiteral(s))
    throw Exception("'" + std::string(raw) + "' is not a valid number");
  return s;
}

// ------------------------------------------------------------------ value tests

bool IsNullWord(std::string_view text) {
  return text == "null" || text == "(null)";
}

bool IsEmptyMarker(std::string_view text) {
  return text.empty() || text == "-" || text == "--" || SameText(text, "N/A");
}

// ------------------------------------------------------------ field-type families

bool IsBinaryLobType(TFieldType t) {
  using enum TFieldType;
  return t == ftVarBytes || t == ftBlob || t == ftGraphic || t == ftOraBlob;
}

bool IsCharacterLobType(TFieldType t) {
  using enum TFieldType;
  return t == ftMemo || t == ftFmtMemo || t == ftOraClob || t == ftWideMemo;
}

bool IsLobType(TFieldType t) {
  return IsBinaryLobType(t) || IsCharacterLobType(t);
}

bool IsDateType(TFieldType t) {
  using enum TFieldType;
  return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp || t == ftTimeStampOffset;
}

bool IsNumericType(TFieldType t) {
  using enum TFieldType;
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftFloat || t == ftCurrency || t == ftBCD ||
         t == ftAutoInc || t == ftLargeint || t == ftShortint;
}

// The search respects letter case: varchar2(30) matches, VARCHAR2(30) does not, nor does varchar
// without a size.
bool IsSizedVarchar(std::string_view typeText) {
  return typeText.find("varchar") != std::string_view::npos && typeText.find('(') != std::string_view::npos &&
         typeText.find(')') != std::string_view::npos;
}

// ------------------------------------------------------------ date and time texts

namespace {

// The width counts digits without the sign, so -5 at width 2 gives -05. Longer numbers are not
// cut.
std::string Pad(int64_t v, size_t width) {
  std::string s = IntToStr(v < 0 ? -v : v);
  while (s.size() < width) s.insert(s.begin(), '0');
  if (v < 0) s.insert(s.begin(), '-');
  return s;
}

}  // namespace

// The fixed English profile keeps these texts the same whatever locale is installed.
std::string DateText(TDateTime value) {
  return FormatDateTime("yyyy-mm-dd", value, TLocaleProfile::EnglishUS());
}
// Minutes are nn in these patterns, because mm is the month.
std::string TimeText(TDateTime value) {
  return FormatDateTime("hh:nn:ss", value, TLocaleProfile::EnglishUS());
}
std::string DateTimeText(TDateTime value) {
  return FormatDateTime("yyyy-mm-dd hh:nn:ss", value, TLocaleProfile::EnglishUS());
}

std::string TimestampText(int year, int month, int day, int hour, int minute, int second, int milliseconds) {
  return Pad(year, 4) + "-" + Pad(month, 2) + "-" + Pad(day, 2) + " " + Pad(hour, 2) + ":" + Pad(minute, 2) +
         ":" + Pad(second, 2) + "." + Pad(milliseconds, 3);
}

std::string TimestampOffsetText(int year, int month, int day, int hour, int minute, int second,
                                int milliseconds, int offsetHours, int offsetMinutes) {
  // Either part can carry the sign, so an offset of 0 hours and -30 minutes is still written
  // -00:30.
  const bool negative = offsetHours < 0 || offsetMinutes < 0;
  return TimestampText(year, month, day, hour, minute, second, milliseconds) + " " + (negative ? "-" : "") +
         Pad(std::abs(offsetHours), 2) + ":" + Pad(std::abs(offsetMinutes), 2);
}

std::string DurationText(int64_t ms, bool withMilliseconds) {
  if (ms < 0) ms = 0;
  // Rounding comes before the split so that it carries over: 59600 ms becomes 60000 and prints
  // 00:01:00, not 00:00:60.
  if (!withMilliseconds) ms = (ms + 500) / 1000 * 1000;
  // Hours are not wrapped at 24; 90000000 ms prints 25:00:00.
  const int64_t hours = ms / 3600000, minutes = ms / 60000 % 60, seconds = ms / 1000 % 60;
  std::string s = Pad(hours, 2) + ":" + Pad(minutes, 2) + ":" + Pad(seconds, 2);
  if (withMilliseconds) {
    s += '.';
    s += Pad(ms % 1000, 3);
  }
  return s;
}

std::string DateTemplate(std::string_view text, TDateTime now) {
  std::string s(text);
  if (s.find('#') == std::string::npos) return s;
  const TDateParts p = DecodeDateTime(now);
  const std::pair<const char*, std::string> parts[] = {
      {"#yyyy#", Pad(p.Year, 4)}, {"#mm#", Pad(p.Month, 2)},  {"#dd#", Pad(p.Day, 2)},
      {"#hh#", Pad(p.Hour, 2)},   {"#mi#", Pad(p.Minute, 2)}, {"#ss#", Pad(p.Second, 2)},
  };
  // Each tag gets its own pass over the result of the one before. Tags cannot share a hash mark:
  // in #yyyy#mm# the first pass uses up the middle one, and mm# stays as text.
  for (const auto& [tag, value] : parts) {
    std::string out;
    size_t start = 0;
    for (size_t pos = PosText(tag, s); pos != std::string::npos;) {
      out.append(s, start, pos - start);
      out += value;
      start = pos + std::string_view(tag).size();
      size_t next = PosText(tag, std::string_view(s).substr(start));
      // The search ran on the rest of the text, so its result is shifted back by start; npos must
      // stay as it is to end the loop.
      pos = next == std::string::npos ? next : start + next;
    }
    out.append(s, start, std::string::npos);
    s = std::move(out);
  }
  return s;
}

std::string DateTemplate(std::string_view text) {
  // The clock is read once, so all parts belong to one instant. To make several texts agree, pass
  // the same time to the other overload.
  return DateTemplate(text, Now());
}

// ------------------------------------------------------ database kinds and names

std::string DBDisplayName(std::string_view kind) {
  if (kind == "MsSql") return "SQL Server";
  if (kind == "Mysql") return "MySQL";
  if (kind == "Postgres") return "PostgreSQL";
  if (kind == "Sqlite") return "SQLite";
  return std::string(kind);
}

std::string DBKindFromProviderName(std::string_view name) {
  // The kind names map to themselves, MsSql by falling through to the last line, so a kind can be
  // passed as well as a provider name. KindUnitName relies on this.
  const std::string lower = LowerCase(name);
  if (lower.find("postgres") != std::string::npos) return "Postgres";
  if (lower.find("sql server") != std::string::npos) return "MsSql";
  if (lower.find("mysql") != std::string::npos) return "Mysql";
  if (lower.find("sqlite") != std::string::npos) return "Sqlite";
  if (lower.find("dbf") != std::string::npos) return "DBF";
  return std::string(name);
}

std::string KindUnitName(std::string_view kind, std::string_view suffix) {
  const std::string name = DBKindFromProviderName(kind) + std::string(suffix);
  return "U" + name + ".T" + name;
}

std::string ParamName(std::string_view columnName) {
  static constexpr std::string_view replaced = " .-:\"\\?|`~!@#$%^&*()[]<>'";
  std::string s;
  // Works byte by byte, which leaves UTF-8 names whole because the replaced characters are all
  // ASCII.
  for (char c : columnName) {
    if (c == '\n' || c == '\r') continue;
    s += replaced.find(c) != std::string_view::npos ? '_' : c;
  }
  size_t slash = s.find('/');
  // Only the part before the first slash is kept: "Unit price (EUR)/net" gives
  // p_Unit_price__EUR__0.
  if (slash != std::string::npos) s.resize(slash);
  // The 28 characters include "p_", which leaves 26 for the column name and at most 30 in all.
  // Cutting by code points does not split a multi-byte character.
  return CodePointLeft("p_" + s, 28) + "_0";
}

double RoundToSignificantDigits(double value, int digits) {
  if (digits >= 17 || digits < 1 || !std::isfinite(value) || value == 0) return value;
  // The decimal text with that many digits, read back: exactly the rounding a
  // spreadsheet applies when it shows or compares the value.
  char buf[64];
  const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, digits - 1);
  if (written.ec != std::errc()) return value;
  double rounded = value;
  const auto read = std::from_chars(buf, written.ptr, rounded);
  return read.ec == std::errc() ? rounded : value;
}

}  // namespace qm
