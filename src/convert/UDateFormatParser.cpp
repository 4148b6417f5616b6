/*
 * Turns date texts into what a database column can be given, working from the layout name that the
 * detector's pattern table finds for a text. Initialise builds lookup tables from that one pattern
 * table: database format to layout name, and the date part behind each capture group. Normalise
 * resolves a column format through the first and then rewrites an Excel serial, calls the virtual
 * fix hooks, or, under "detect per record", detects and parses each value by itself. ParseParts
 * uses the second to turn captured groups into numbers. Normalise and Detect write to members
 * without a lock, so one parser must not serve two threads at once.
 */
#include "convert/UDateFormatParser.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <regex>

#include "common/UException.h"
#include "common/ULocaleProfile.h"
#include "convert/UNumberFormatParser.h"

namespace qm {

namespace {

// First occurrence of `from` replaced by `to`.
void ReplaceFirst(std::string& s, std::string_view from, std::string_view to) {
  // An empty search text is found at position 0, so without this test a locale that has no AM
  // marker would get "AM" put in front of every text.
  if (from.empty()) return;
  size_t pos = s.find(from);
  if (pos != std::string::npos) s.replace(pos, from.size(), to);
}

bool IsExcelFormat(std::string_view name) {
  // These are the layouts whose values are day serials rather than written dates, so they are
  // converted by number and not through capture groups.
  return name == "Excel DateTime" || name == "Excel Date" || name == "Excel Time";
}

bool IsNA(std::string_view text) {
  return SameText(text, "N/A");
}

// The serial range of TDateTime: 0001-01-01 to 9999-12-31 23:59:59.999.
constexpr double MinSerial = -693593.0;
// The upper bound is exclusive: 2958465.9 is still a time on 9999-12-31, while 2958466 is refused.
constexpr double MaxSerial = 2958466.0;

// Plain decimal syntax: optional sign, digits with an optional "." fraction.
bool IsPlainDecimal(std::string_view s) {
  // Both "5." and ".5" pass, but "." alone fails because at least one digit is needed. Exponents,
  // thousands separators and inner blanks are refused, so "1e5" is no serial.
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  bool dot = false;
  for (; i < s.size(); ++i) {
    if (s[i] >= '0' && s[i] <= '9')
      ++digits;
    else if (s[i] == '.' && !dot)
      dot = true;
    else
      return false;
  }
  return digits > 0;
}

}  // namespace

// ------------------------------------------------------------------ translator

const std::array<const char*, 12>& TDateLocaleTranslator::EnglishMonths() {
  // Kept in lower case because MonthNumber compares them with a lower-cased text.
  static const std::array<const char*, 12> names{"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  return names;
}

TDateLocaleTranslator::TDateLocaleTranslator() : TDateLocaleTranslator(LocaleProfile()) {}

TDateLocaleTranslator::TDateLocaleTranslator(const TLocaleProfile& profile)
    : FAm(profile.TimeAMString), FPm(profile.TimePMString), FLocalMonths(profile.ShortMonthNames) {}

bool TDateLocaleTranslator::HasLocalAmPm(std::string_view text) const {
  // The empty tests matter: an empty marker would be found in any text and report a translation as
  // needed.
  return (!FAm.empty() && text.find(FAm) != std::string_view::npos) ||
         (!FPm.empty() && text.find(FPm) != std::string_view::npos);
}

std::string TDateLocaleTranslator::TranslateAmPm(std::string text) const {
  ReplaceFirst(text, FAm, "AM");
  ReplaceFirst(text, FPm, "PM");
  return text;
}

bool TDateLocaleTranslator::HasLocalMonth(std::string_view text) const {
  for (const auto& m : FLocalMonths) {
    if (!m.empty() && text.find(m) != std::string_view::npos) return true;
  }
  return false;
}

std::string TDateLocaleTranslator::TranslateMonths(std::string text) const {
  // The local names are matched case-sensitively, so this has to run before a text is upper-cased
  // or lower-cased.
  for (size_t i = 0; i < 12; ++i) ReplaceFirst(text, FLocalMonths[i], EnglishMonths()[i]);
  return text;
}

int TDateLocaleTranslator::MonthNumber(std::string_view text) const {
  // Translation comes before lower-casing, since a local name such as "Dez" would no longer be
  // found in "dez". With that name in the locale, "Dez" becomes "dec" and gives 12.
  const std::string lower = LowerCase(TranslateMonths(std::string(text)));
  for (size_t i = 0; i < 12; ++i) {
    // rfind with position 0 tests only the start of the text, so a full name such as "January"
    // also gives 1.
    if (lower.rfind(EnglishMonths()[i], 0) == 0) return static_cast<int>(i) + 1;
  }
  return 0;
}

// ---------------------------------------------------------------- construction

TDateFormatParser::TDateFormatParser() {
  // While this base constructor runs, virtual calls reach only the base versions, so the tables
  // built here hold untranslated names. A derived class has to call Initialise again in its own
  // constructor to get its own formats.
  Initialise();
}

TDateFormatParser::~TDateFormatParser() = default;

void TDateFormatParser::Initialise() {
  // Initialise may run more than once on the same object, which is why each table is replaced or
  // cleared before it is filled.
  FTranslator = std::make_unique<TDateLocaleTranslator>();
  FDecimalSeparator = LocaleProfile().DecimalSeparator;
  FTokens.Clear();
  for (const auto& t : DatePartTokens()) FTokens.SetValue(t.Pattern, t.Name);

  FPatterns.Clear();
  FTranslations.Clear();
  FGroupTokens.clear();
  for (const auto& e : FDetector.Entries()) {
    FPatterns.SetValue(e.Name, e.Pattern);
    std::vector<std::string> groups;
    // Each "(" is paired with the next ")", and the text between them, brackets included, is
    // looked up as a date-part pattern: "(\d{4})" gives YEAR_4_REG. This holds only while the
    // table's patterns use flat capturing groups; a nested or non-capturing group would shift the
    // names against the groups that MatchGroups returns.
    for (size_t open = e.Pattern.find('('); open != std::string::npos; open = e.Pattern.find('(', open + 1)) {
      size_t close = e.Pattern.find(')', open);
      if (close == std::string::npos) break;
      groups.push_back(FTokens.Value(std::string_view(e.Pattern).substr(open, close - open + 1)));
    }
    // Pushed in table order, so an index from FDetector.IndexOf also selects the right row here.
    FGroupTokens.push_back(std::move(groups));
  }

  FSpecialFormats.clear();
  InitSpecialFormats();
  // Later names replace the value of an earlier name with the same database format.
  for (const auto& e : FDetector.Entries()) FTranslations.SetValue(TranslateFormat(e.Name), e.Name);

  FFormatList.clear();
  FFormatList.push_back(AutoDetectText);
  // Built from the keys of the translations, so layouts that share one database format appear once
  // in the list.
  for (const auto& p : FTranslations) FFormatList.push_back(p.first);
  ClearCaches();
  // The remembered column format was resolved with the previous tables, so it has to be looked up
  // again.
  FHasLast = false;
}

// ------------------------------------------------------------------- detection

void TDateFormatParser::ClearCaches() {
  FAmPmCache.clear();
  FMonthCache.clear();
}

std::string TDateFormatParser::Detect(std::string_view value) {
  ClearCaches();
  return FDetector.Detect(value);
}

std::string TDateFormatParser::DetectDBFormat(std::string_view value) {
  std::string result = TranslateFormat(Detect(value));
  // The detector's "Cannot Detect" differs from this constant in case, hence the comparison that
  // ignores case. The test follows the translation, so an override of TranslateFormat must let
  // that text through for the default format to be used.
  if (SameText(result, ColumnCannotDetectText)) return DefaultFormat();
  return result;
}

std::string TDateFormatParser::DefaultFormat() const {
  return TranslateFormat("yyyy-mm-dd hh24:mi:ss");
}

// The format of the last usable sample decides, unless another sample's format fits every
// usable sample while the last one's does not: then the latest such format is taken, so
// that 13/02/2020 followed by 01/03/2020 stays day-first instead of flipping to month-first.
std::string TDateFormatParser::ChooseColumnFormat(const TSampleRows& rows, size_t column, bool skipNA) {
  // The two lists run in parallel: formats[i] is the layout detected for texts[i].
  std::vector<std::string> texts, formats;
  for (const auto& row : rows) {
    // Rows may be shorter than the first one; those without this column are passed over.
    if (column >= row.size()) continue;
    const std::string& text = row[column];
    if (text.empty() || (skipNA && IsNA(text))) continue;
    texts.push_back(text);
    formats.push_back(FDetector.Detect(text));
  }
  if (formats.empty()) return ColumnCannotDetectText;
  // A text that no pattern matches fails every format, so one such sample is enough to make the
  // last sample's layout the result.
  auto fitsAll = [&](const std::string& format) {
    for (const auto& t : texts) {
      if (!FDetector.Matches(format, t)) return false;
    }
    return true;
  };
  const std::string& last = formats.back();
  // An undetected last sample decides the column even when earlier samples were recognised. The
  // text returned is then the detector's spelling, so callers have to compare it without regard to
  // case.
  if (last == CannotDetectText || fitsAll(last)) return last;
  // Goes from the newest sample to the oldest. The unsigned index is tested before it is lowered,
  // so the loop ends after element 0 without wrapping round.
  for (size_t i = formats.size(); i-- > 0;) {
    if (formats[i] != CannotDetectText && formats[i] != last && fitsAll(formats[i])) return formats[i];
  }
  return last;
}

std::string TDateFormatParser::DetectColumnFormat(const TSampleRows& rows, size_t column) {
  if (rows.empty() || column >= rows.front().size()) return ColumnCannotDetectText;
  return ChooseColumnFormat(rows, column, false);
}

std::string TDateFormatParser::DetectColumnDBFormat(const TSampleRows& rows, size_t column) {
  const std::string def = DefaultFormat();
  if (rows.empty() || column >= rows.front().size()) return def;
  // Unlike DetectColumnFormat, this passes over "N/A" samples, so a trailing "N/A" does not push
  // the column to the default format.
  std::string result = ChooseColumnFormat(rows, column, true);
  if (SameText(result, ColumnCannotDetectText)) return def;
  if (result != def) result = TranslateFormat(result);
  return result;
}

bool TDateFormatParser::IsSpecialFormat(std::string_view formatName) const {
  return FSpecialFormats.count(std::string(formatName)) > 0;
}

// ------------------------------------------------------------------- Normalise

const TDateFormatParser::TResolvedFormat& TDateFormatParser::Resolve(const std::string& columnFormat) {
  // Remembers one format only. The returned reference points to FLast and changes its content as
  // soon as another column format is resolved.
  if (FHasLast && columnFormat == FLast.ColumnFormat) return FLast;
  FLast.ColumnFormat = columnFormat;
  FLast.PerRecord = SameText(Trim(columnFormat), DetectPerRecordText);
  // A database format is mapped back to its layout name, since the special and Excel tests work on
  // layout names. A text that is not in the table, such as a layout name given directly, is used
  // as it stands.
  FLast.FormatInUse =
      FLast.PerRecord ? DetectPerRecordText : FTranslations.Find(columnFormat).value_or(columnFormat);
  FLast.Special = IsSpecialFormat(FLast.FormatInUse);
  FLast.Excel = IsExcelFormat(FLast.FormatInUse);
  FHasLast = true;
  return FLast;
}

std::optional<double> TDateFormatParser::ExcelSerial(std::string_view value) const {
  std::string t = Trim(value);
  if (FDecimalSeparator != "." && !FDecimalSeparator.empty()) {
    // The separator of the locale, or a full stop when the text uses none.
    std::string local = ReplaceAll(t, FDecimalSeparator, ".");
    // The replaced text is taken only when it is a plain number. With a comma as the separator,
    // "44197,5" becomes 44197.5, while "1.234,5" would become "1.234.5" and is refused.
    if (IsPlainDecimal(local)) t = local;
  }
  if (!IsPlainDecimal(t)) return std::nullopt;
  return TryStrToFloatDot(t);
}

std::string TDateFormatParser::ExcelSerialText(const std::string& value) const {
  std::optional<double> serial = ExcelSerial(value);
  if (!serial) throw Exception("'" + value + "' is not a valid Excel date serial number");
  // Both bounds are exclusive, and the lower one lies a whole day below MinSerial, so -693593.75
  // still passes.
  if (*serial <= MinSerial - 1 || *serial >= MaxSerial) {
    throw Exception("'" + value + "' is outside the range of dates and times");
  }
  // Decided from the text and not from the number: "44197" gives 2021-01-01, but "44197.0" gives
  // 2021-01-01 00:00:00.
  const bool hasFraction = value.find('.') != std::string::npos ||
                           (!FDecimalSeparator.empty() && value.find(FDecimalSeparator) != std::string::npos);
  // Without a whole day there is no date to show, so 0.25 becomes 06:00:00.
  if (*serial < 1) return FormatDateTime("hh:nn:ss", *serial);
  if (hasFraction) return FormatDateTime("yyyy-mm-dd hh:nn:ss", *serial);
  return FormatDateTime("yyyy-mm-dd", *serial);
}

std::string TDateFormatParser::Normalise(const std::string& value, const std::string& columnFormat) {
  // An empty value returns before any member is touched, so the stored format and value still
  // belong to the previous call.
  if (value.empty()) return value;
  const TResolvedFormat& resolved = Resolve(columnFormat);
  FColumnFormat = columnFormat;
  FFormatInUseText = resolved.FormatInUse;
  // This path returns early: FixSpecialValue and FixValue do not see per-record values, which are
  // already in their final layout.
  if (resolved.PerRecord) {
    FValue = NormalisePerRecord(value);
    return FValue;
  }
  FValue = value;
  if (resolved.Special) {
    // The special rewrite or the Excel conversion comes first, and FixValue then works on its
    // result. "sysdate" in an Excel column skips the conversion, which would raise because it is
    // no number.
    FValue = FixSpecialValue(FValue, FFormatInUseText);
  } else if (resolved.Excel && !SameText(Trim(FValue), "sysdate")) {
    FValue = ExcelSerialText(FValue);
  }
  FValue = FixValue(FValue, FFormatInUseText, FColumnFormat);
  return FValue;
}

// Under "detect per record" every value may have its own layout while the statement has one
// expression for the column, so each value is parsed with its detected format and handed on
// in one fixed layout (PerRecordText: microseconds and an offset) that the expression for
// "detect per record" reads. The fraction digits and the zone are taken from the text itself,
// not from the parsed date-time (which holds milliseconds only), so that nothing the value
// holds is lost; a value without a zone gets the client's offset for that wall clock, as a
// session in the client's time zone reads such a value. A value with a finer fraction than
// microseconds, or whose zone cannot be read, is refused rather than cut.
// A value whose layout is not recognised is refused here, so that a table load and an SQL file
// send it to the bad file alike.
std::string TDateFormatParser::NormalisePerRecord(const std::string& value) {
  if (SameText(Trim(value), "sysdate")) return PerRecordText(Now(), "", std::nullopt);
  std::string v = value;
  // Markers and month names are translated on a copy before detection and before PrepareText
  // upper-cases the text, as the local names are found only in their own case. The original value
  // is kept for the messages.
  if (FTranslator->HasLocalAmPm(v)) v = FTranslator->TranslateAmPm(v);
  if (FTranslator->HasLocalMonth(v)) v = FTranslator->TranslateMonths(v);
  std::string format = FDetector.Detect(v);
  if (format == "ISODate") {
    // The wrapper is searched in an upper-cased copy, but the inner text is cut from v. The 9 is
    // the length of ISODATE(" with its quote, so ISODate("2024-01-05") leaves 2024-01-05, which is
    // then detected by itself. A wrapper inside a wrapper is refused below.
    std::string upper = UpperCase(v);
    size_t open = upper.find("ISODATE(\"");
    size_t close = open == std::string::npos ? open : upper.find("\")", open + 9);
    if (close == std::string::npos) throw UndetectedPerRecord(value);
    v = v.substr(open + 9, close - open - 9);
    format = FDetector.Detect(v);
  }
  if (format == CannotDetectText || format == "ISODate") throw UndetectedPerRecord(value);
  if (IsExcelFormat(format)) {
    std::optional<double> serial = ExcelSerial(v);
    if (!serial || *serial <= MinSerial - 1 || *serial >= MaxSerial) {
      throw Exception("'" + value + "' is not a valid Excel date serial number");
    }
    return PerRecordText(*serial, "", std::nullopt);
  }
  // The seconds' fraction as written (2026-01-05 10:00:00.123456): its digits are kept as text
  // and read as zeros by the parse, which then gives the whole second without rounding.
  static const std::regex fractionPattern(R"((\d:\d{2})[.,](\d+))");
  // Groups: 1 is Z, UTC or GMT, 2 the sign, 3 the hours, 4 the minutes. A time must come before
  // the zone and the text must end after it, so the "-05" of a date such as 2024-01-05 is not
  // taken for an offset.
  static const std::regex zonePattern(
      R"(\d:\d{2}(?::\d{2})?(?:[.,]\d+)?\s*(?:[AaPp]\.?[Mm]\.?)?\s*(Z|UTC|GMT)?\s*(?:([+-])(\d{1,2})(?::?(\d{2}))?)?\s*$)");
  std::string fraction;
  std::smatch m;
  if (std::regex_search(v, m, fractionPattern)) {
    // The digits and their position are copied out before v changes, because the match refers to
    // the characters of v. As many zeros are put back as digits were removed, so the text still
    // fits the pattern of its detected layout.
    fraction = m[2].str();
    const size_t at = static_cast<size_t>(m.position(2));
    v.replace(at, fraction.size(), std::string(fraction.size(), '0'));
  }
  std::optional<int> offset;
  const std::string upperFormat = UpperCase(format);
  // The pattern also matches a time without a zone, so a zone counts only when group 1 or 2 took
  // part. "UTC" gives 0, "+05:30" gives 330 and "-0330" gives -210.
  if (std::regex_search(v, m, zonePattern) && (m[1].matched || m[2].matched)) {
    offset = 0;
    if (m[2].matched) {
      const int hours = std::stoi(m[3].str());
      const int minutes = m[4].matched ? std::stoi(m[4].str()) : 0;
      if (hours > 14 || minutes > 59) throw Exception("'" + value + "' has no valid time-zone offset");
      offset = (m[2].str() == "-" ? -1 : 1) * (hours * 60 + minutes);
    }
  } else if (upperFormat.find("TZR") != std::string::npos || upperFormat.find("TZH") != std::string::npos) {
    throw Exception("'" + value +
                    "': its time zone cannot be read under \"detect per record\"; give the column a format "
                    "with TZH:TZM");
  }
  // MatchGroups does not prepare its text, so that is done here. The result is the wall clock as
  // written; the offset is not applied to it but written beside it.
  std::optional<TDateTime> parsed = ParseParts(TDateFormatDetector::PrepareText(v), format, true);
  if (!parsed) throw UndetectedPerRecord(value);
  return PerRecordText(*parsed, fraction, offset, value);
}

Exception TDateFormatParser::UndetectedPerRecord(const std::string& value) {
  return Exception("'" + value +
                   "': its date layout could not be detected (\"detect per record\"); give the column a date "
                   "format that reads it");
}

std::string TDateFormatParser::PerRecordText(TDateTime when, const std::string& fraction,
                                             std::optional<int> offsetMinutes, const std::string& value) {
  const TDateParts parts = DecodeDateTime(when);
  // The sign is dropped here because the offset's sign is written separately below.
  auto pad = [](int n, size_t width) {
    std::string text = IntToStr(n < 0 ? -n : n);
    return std::string(width > text.size() ? width - text.size() : 0, '0') + text;
  };
  // Fraction digits count from the left: "5" ends as 500000, while 7 milliseconds become "007" and
  // then 007000.
  std::string digits = fraction.empty() ? pad(parts.MilliSecond, 3) : fraction;
  if (digits.size() > 6) {
    // Digits beyond the sixth may go only when they are zeros: "1234560" is cut to 123456,
    // "1234567" raises.
    if (digits.find_first_not_of('0', 6) != std::string::npos) {
      throw Exception("'" + value + "' has a fraction of a second finer than microseconds (" + digits +
                      "), which the field cannot keep");
    }
    digits.resize(6);
  }
  digits.append(6 - digits.size(), '0');
  const int offset = offsetMinutes ? *offsetMinutes : LocalOffsetMinutes(parts);
  // The sign comes from the whole offset, not from its hours, so -30 is written -00:30. Division
  // and remainder both round towards zero, which makes -210 into -03:30.
  return pad(parts.Year, 4) + "-" + pad(parts.Month, 2) + "-" + pad(parts.Day, 2) + " " + pad(parts.Hour, 2) +
         ":" + pad(parts.Minute, 2) + ":" + pad(parts.Second, 2) + "." + digits + " " +
         (offset < 0 ? "-" : "+") + pad(offset / 60, 2) + ":" + pad(offset % 60, 2);
}

int TDateFormatParser::LocalOffsetMinutes(const TDateParts& parts) {
  std::tm t{};
  t.tm_year = parts.Year - 1900;
  t.tm_mon = parts.Month - 1;
  t.tm_mday = parts.Day;
  t.tm_hour = parts.Hour;
  t.tm_min = parts.Minute;
  t.tm_sec = parts.Second;
  // A negative value lets mktime work out whether summer time applies on that date. In a zone with
  // summer time, January and July can therefore give different offsets, such as 60 and 120.
  t.tm_isdst = -1;
  const std::time_t at = std::mktime(&t);
  if (at == static_cast<std::time_t>(-1)) return 0;
  std::tm local{};
  localtime_r(&at, &local);
  return static_cast<int>(local.tm_gmtoff / 60);
}

// ----------------------------------------------------------------- translation

std::string TDateFormatParser::TranslateFormat(const std::string& formatName) const {
  // The base uses layout names as database formats, so here both sides of the translation table
  // are equal.
  return formatName;
}

std::string TDateFormatParser::GetDBExpression(const std::string& columnFormat, TFieldType) const {
  return columnFormat;
}

TDateFormatParser::TLayoutReach TDateFormatParser::LayoutReach(const std::string&) const {
  return {};
}

std::string TDateFormatParser::DateTimeValueText(const TDateParts& p, const std::string&) const {
  return TimestampText(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.MilliSecond);
}

// ----------------------------------------------------------------------- Parse

TDateTime TDateFormatParser::Parse(const std::string& value, const std::string& formatName) const {
  // The value is matched as given, without PrepareText, and in lenient mode, where an unknown
  // month name counts as January.
  std::optional<TDateTime> result = ParseParts(value, formatName, false);
  return result ? *result : EncodeDate(1900, 1, 1);
}

std::optional<TDateTime> TDateFormatParser::ParseParts(const std::string& value,
                                                       const std::string& formatName, bool strict) const {
  std::optional<size_t> index = FDetector.IndexOf(formatName);
  if (!index) return std::nullopt;
  std::optional<std::vector<std::string>> match = FDetector.MatchGroups(*index, value);
  if (!match) return std::nullopt;
  const std::vector<std::string>& groups = FGroupTokens[*index];
  // In this layout the year arrives in two groups: "20240315" gives the century "20" and then
  // "24", joined to 2024.
  const bool centuryFirst = formatName == "yyyymmdd";
  // In this layout a two-digit group after the year is the fraction of the second, although it
  // carries the token of a two-digit year: "45" means 450 ms.
  const bool twoDigitFraction = formatName == "yyyy-mm-dd hh24:mi:ss.ff";

  int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0, ms = 0;
  bool haveYear = false, haveHour = false, haveMinute = false;
  std::string century;
  // Text that is no number becomes -1, which for a month, day, hour, minute or second fails the
  // range check at the end.
  auto number = [](const std::string& s) { return StrToIntDef(s, -1); };
  // Cuts or fills to three digits without rounding: "123456" gives 123 and "5" gives 500.
  auto millis = [](std::string digits) {
    digits = digits.substr(0, 3);
    while (digits.size() < 3) digits += '0';
    return StrToIntDef(digits, 0);
  };

  for (size_t i = 0; i < groups.size(); ++i) {
    // Element 0 is the whole match, so group i is found at i + 1.
    if (i + 1 >= match->size()) break;
    const std::string text = Trim((*match)[i + 1]);
    const std::string& token = groups[i];
    if (i == 0 && centuryFirst) {
      century = text;
    } else if (token == "YEAR_4_REG") {
      year = number(text);
      haveYear = true;
    } else if (token == "YEAR_2_REG") {
      if (twoDigitFraction && haveYear) {
        ms = millis(text);
      } else {
        // Outside the century layout, two-digit years all fall in the 2000s: "24" is 2024 and "99"
        // is 2099.
        year = centuryFirst ? number(century + text) : 2000 + number(text);
        haveYear = true;
      }
    } else if (token == "MONTH_D_REG" || token == "MONTH_D_2_REG") {
      month = number(text);
    } else if (token == "MONTH_W_REG") {
      month = FTranslator->MonthNumber(text);
      if (month == 0) {
        if (strict) return std::nullopt;
        month = 1;
      }
    } else if (token == "DAY_REG" || token == "DAY_2_REG") {
      day = number(text);
    } else if (token == "HOUR_REG") {
      // Only the first hour and the first minute count, so a later group with the same token
      // cannot overwrite the time of day.
      if (!haveHour) hour = number(text);
      haveHour = true;
    } else if (token == "MINUTE_REG") {
      if (!haveMinute) minute = number(text);
      haveMinute = true;
    } else if (token == "SECOND_REG") {
      second = number(text);
    } else if (token == "F3_REG" || token == "F6_REG" || token == "F7_REG" || token == "F9_REG") {
      ms = millis(text);
    }
  }

  const std::string upper = UpperCase(value);
  if (upper.find("PM") != std::string::npos) {
    // 1 PM becomes 13 and 12 PM stays 12; an hour already past 12 is left alone. Below, 12 AM
    // becomes 0.
    if (hour < 12) hour += 12;
  } else if (upper.find("AM") != std::string::npos) {
    if (hour == 12) hour = 0;
  }
  // A year before 1000 comes from a year written with fewer digits than its element reads.
  if (year < 1000 || year > 9999 || !IsValidDate(year, month, day) || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59) {
    // Raised in strict and lenient mode alike, so a text that fits the pattern but names no real
    // date, such as 31/02/2024, is an error and not a missing match.
    throw Exception("'" + value + "' is not a valid date and time of the format " + formatName);
  }
  return EncodeDateTime({year, month, day, hour, minute, second, ms, 0});
}

}  // namespace qm
