#include "convert/UOracleDateFormatParser.h"

#include <algorithm>
#include <cctype>
#include <ctime>

#include "common/UDateTimeUtils.h"
#include "common/UException.h"
#include "common/UTextUtils.h"
#include "convert/UOracleMaskReader.h"

namespace qm {

namespace {

bool Contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// Every occurrence of `from` (compared without regard to letter case) replaced by `to`.
std::string ReplaceAllText(std::string s, std::string_view from, std::string_view to) {
  std::string out;
  size_t start = 0;
  const std::string upper = UpperCase(s), upperFrom = UpperCase(from);
  for (size_t p = upper.find(upperFrom); p != std::string::npos; p = upper.find(upperFrom, p + from.size())) {
    out.append(s, start, p - start);
    out += to;
    start = p + from.size();
  }
  out.append(s, start, std::string::npos);
  return out;
}

// Replaces every run of exactly n consecutive lower-case "f", scanning left to right.
std::string ReplaceFractionRuns(const std::string& s, size_t n) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (i + n <= s.size() && s.compare(i, n, std::string(n, 'f')) == 0) {
      out += "FF" + IntToStr(static_cast<int64_t>(n));
      i += n;
    } else {
      out += s[i++];
    }
  }
  return out;
}

// A mask goes between single quotes in SQL text; Oracle masks quote literals with double
// quotes, so a single quote can only come from a hand-edited format and is doubled.
std::string SqlQuotedMask(const std::string& mask) {
  return ReplaceAll(mask, "'", "''");
}

bool IsTimestampType(TFieldType t) {
  return t == TFieldType::ftTimeStamp || t == TFieldType::ftOraTimeStamp ||
         t == TFieldType::ftTimeStampOffset;
}

// Writes a date-time in the layout of an Oracle format mask (the elements the masks of this
// program use; other characters are copied, "..." is literal text).
std::string RenderOracleMask(const std::string& mask, const TDateParts& p, int offsetMinutes) {
  static const char* const months[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                       "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
  static const char* const days[] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                     "THURSDAY", "FRIDAY", "SATURDAY"};
  auto pad = [](int v, size_t width) {
    std::string s = IntToStr(v < 0 ? -v : v);
    while (s.size() < width) s.insert(s.begin(), '0');
    return s;
  };
  const int hour12 = p.Hour % 12 == 0 ? 12 : p.Hour % 12;
  const std::string upper = UpperCase(mask);
  std::string out;
  size_t i = 0;
  auto at = [&](std::string_view token) { return upper.compare(i, token.size(), token) == 0; };
  while (i < mask.size()) {
    if (mask[i] == '"') {
      size_t end = mask.find('"', i + 1);
      if (end == std::string::npos) end = mask.size();
      out.append(mask, i + 1, end - i - 1);
      i = end + 1;
    } else if (at("YYYY") || at("RRRR")) {
      out += pad(p.Year, 4), i += 4;
    } else if (at("YY") || at("RR")) {
      out += pad(p.Year % 100, 2), i += 2;
    } else if (at("MONTH")) {
      out += months[p.Month - 1], i += 5;
    } else if (at("MON")) {
      out += std::string(months[p.Month - 1], 3), i += 3;
    } else if (at("MM")) {
      out += pad(p.Month, 2), i += 2;
    } else if (at("MI")) {
      out += pad(p.Minute, 2), i += 2;
    } else if (at("DAY")) {
      out += days[p.DayOfWeek], i += 3;
    } else if (at("DY")) {
      out += std::string(days[p.DayOfWeek], 3), i += 2;
    } else if (at("DD")) {
      out += pad(p.Day, 2), i += 2;
    } else if (at("HH24")) {
      out += pad(p.Hour, 2), i += 4;
    } else if (at("HH12")) {
      out += pad(hour12, 2), i += 4;
    } else if (at("HH")) {
      out += pad(hour12, 2), i += 2;
    } else if (at("SS")) {
      out += pad(p.Second, 2), i += 2;
    } else if (at("FF")) {
      i += 2;
      size_t digits = 6;
      if (i < upper.size() && upper[i] >= '1' && upper[i] <= '9')
        digits = static_cast<size_t>(upper[i++] - '0');
      std::string fraction = pad(p.MilliSecond, 3) + "000000";
      out += fraction.substr(0, digits);
    } else if (at("A.M.") || at("P.M.")) {
      out += p.Hour < 12 ? "A.M." : "P.M.", i += 4;
    } else if (at("AM") || at("PM")) {
      out += p.Hour < 12 ? "AM" : "PM", i += 2;
    } else if (at("TZH")) {
      out += (offsetMinutes < 0 ? "-" : "+") + pad(offsetMinutes / 60, 2), i += 3;
    } else if (at("TZM")) {
      out += pad(offsetMinutes % 60, 2), i += 3;
    } else if (at("TZR")) {
      out += (offsetMinutes < 0 ? "-" : "+") + pad(offsetMinutes / 60, 2) + ":" + pad(offsetMinutes % 60, 2),
          i += 3;
    } else {
      out += mask[i++];
    }
  }
  return out;
}

// Every letter T that is no part of a mask element becomes the quoted literal "T".
// Elements are recognised without regard to case (MONTH, Month, TZH ...), and text
// already between double quotes stays as it is.
std::string QuoteLiteralT(const std::string& s) {
  static const std::string_view elements[] = {"MONTH", "TZH", "TZM", "TZR", "TZD"};
  const std::string upper = UpperCase(s);
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '"') {
      size_t end = s.find('"', i + 1);
      end = end == std::string::npos ? s.size() : end + 1;
      out.append(s, i, end - i);
      i = end;
      continue;
    }
    bool element = false;
    for (std::string_view e : elements) {
      if (upper.compare(i, e.size(), e) == 0) {
        out.append(s, i, e.size());
        i += e.size();
        element = true;
        break;
      }
    }
    if (element) continue;
    if (s[i] == 'T') {
      out += "\"T\"";
    } else {
      out += s[i];
    }
    ++i;
  }
  return out;
}

// Values of the column format are read by its Oracle mask; detected, Excel serial and
// ISODate values are read by their own rules instead.
bool ReadByMask(const std::string& columnFormat) {
  const std::string format = UpperCase(Trim(columnFormat));
  return !format.empty() && !Contains(format, "DETECT") && !Contains(format, "EXCEL") &&
         !Contains(format, "ISODATE");
}

// Placeholders that keep the zone words UTC and GMT out of the "T" quoting below.
constexpr const char* UtcMark = "\x01";
constexpr const char* GmtMark = "\x02";

}  // namespace

TOracleDateFormatParser::TOracleDateFormatParser() {
  Initialise();
}

void TOracleDateFormatParser::InitSpecialFormats() {
  AddSpecialFormat("yyyy-mm-dd hh24:mi:ss.fffffff");
  AddSpecialFormat("yyyy-mm-dd hh24:mi:ss.fffffff TZR");
}

std::string TOracleDateFormatParser::FixSpecialValue(const std::string& value,
                                                     const std::string& formatInUse) const {
  if (formatInUse == "yyyy-mm-dd hh24:mi:ss.fffffff") {
    return value.empty() ? value : value.substr(0, value.size() - 1);
  }
  if (formatInUse == "yyyy-mm-dd hh24:mi:ss.fffffff TZR") {
    size_t dot = value.find('.');
    if (dot == std::string::npos) return value;
    size_t blank = value.find(' ', dot);
    std::string zone = blank == std::string::npos ? std::string() : value.substr(blank + 1);
    return value.substr(0, dot) + "." + value.substr(dot + 1, 6) + " " + zone;
  }
  return value;
}

std::string TOracleDateFormatParser::FixValue(const std::string& value, const std::string& formatInUse,
                                              const std::string& columnFormat) {
  std::string v = value;
  const TDateLocaleTranslator& tr = Translator();
  // 1. Local AM/PM markers.
  if (FAmPmCache.count(formatInUse) || (Contains(formatInUse, "AM") && tr.HasLocalAmPm(v))) {
    FAmPmCache.insert(formatInUse);
    v = tr.TranslateAmPm(std::move(v));
  }
  // 2. Local month names.
  if (FMonthCache.count(formatInUse) ||
      (PosText("MON", formatInUse) != std::string::npos && tr.HasLocalMonth(v))) {
    FMonthCache.insert(formatInUse);
    v = tr.TranslateMonths(std::move(v));
  }
  // 3. ISODate("...") wrapper.
  if (Contains(formatInUse, "ISODate")) {
    const std::string upper = UpperCase(v);
    size_t open = upper.find("ISODATE(\"");
    size_t close = open == std::string::npos ? open : upper.find("\")", open + 9);
    v = close == std::string::npos ? std::string() : v.substr(open + 9, close - open - 9);
    // The zone of the ISODate mask is an offset; "Z" is the offset +00:00.
    if (!v.empty() && (v.back() == 'Z' || v.back() == 'z')) {
      v.pop_back();
      v += "+00:00";
    }
  }
  // 4. sysdate: the current local time in the column's layout.
  if (SameText(v, "sysdate")) v = SysdateText(columnFormat);
  return v;
}

// The current local time in the layout of the column format, rendered by the Oracle mask
// itself so that masks with month names, weekdays, meridian indicators, quoted literals,
// fractions or zones read back as the same instant. A format that is no mask ("Auto
// Detect", the Excel names) uses the layout its values are handed on in.
std::string TOracleDateFormatParser::MaskOf(const std::string& columnFormat) const {
  const std::string upper = UpperCase(Trim(columnFormat));
  if (upper == "EXCEL DATE") return "YYYY-MM-DD";
  if (upper == "EXCEL TIME") return "HH24:MI:SS";
  if (upper == UpperCase(DetectPerRecordText)) return PerRecordMask;
  if (Contains(upper, "ISODATE")) return TranslateFormat("yyyy-mm-ddThh24:mi:ss.fffTZR");
  // Excel DateTime, Auto Detect (a bare parameter) and no format: the default layout.
  if (upper.empty() || Contains(upper, "DETECT") || Contains(upper, "EXCEL")) return "YYYY-MM-DD HH24:MI:SS";
  return TranslateFormat(columnFormat);
}

TDateFormatParser::TLayoutReach TOracleDateFormatParser::LayoutReach(const std::string& columnFormat) const {
  const std::string mask = UpperCase(MaskOf(columnFormat));
  TLayoutReach r;
  r.Date = r.Time = r.Seconds = r.Fraction = false;
  bool fourDigitYear = false, twoDigitYear = false;
  for (size_t i = 0; i < mask.size();) {
    auto at = [&](std::string_view token) { return mask.compare(i, token.size(), token) == 0; };
    if (mask[i] == '"') {
      size_t end = mask.find('"', i + 1);
      i = end == std::string::npos ? mask.size() : end + 1;
    } else if (at("YYYY") || at("RRRR")) {
      fourDigitYear = r.Date = true, i += 4;
    } else if (at("YY") || at("RR")) {
      twoDigitYear = r.Date = true, i += 2;
    } else if (at("MONTH") || at("MON") || at("MM") || at("DD")) {
      r.Date = true, i += at("MONTH") ? 5 : at("MON") ? 3 : 2;
    } else if (at("MI")) {
      i += 2;
    } else if (at("HH")) {
      r.Time = true, i += 2;
    } else if (at("SS")) {
      r.Seconds = true, i += 2;
    } else if (at("FF")) {
      r.Fraction = true, i += 2;
    } else {
      ++i;
    }
  }
  r.TwoDigitYear = twoDigitYear && !fourDigitYear;
  return r;
}

std::string TOracleDateFormatParser::DateTimeValueText(const TDateParts& parts,
                                                       const std::string& columnFormat) const {
  auto it = FMasks.find(columnFormat);
  if (it == FMasks.end()) it = FMasks.emplace(columnFormat, MaskOf(columnFormat)).first;
  // A cell's date-time has no zone: under "detect per record" it gets the client's offset,
  // as the texts without a zone of that column do.
  const bool perRecord = SameText(Trim(columnFormat), DetectPerRecordText);
  return RenderOracleMask(it->second, parts, perRecord ? LocalOffsetMinutes(parts) : 0);
}

void TOracleDateFormatParser::CheckYearDigits(const std::string& value,
                                              const std::string& columnFormat) const {
  if (!ReadByMask(columnFormat)) return;
  const std::string mask = UpperCase(MaskOf(columnFormat));
  if (!Contains(mask, "YYYY") && !Contains(mask, "RRRR")) return;
  size_t run = 0;
  for (char c : value) {
    run = (c >= '0' && c <= '9') ? run + 1 : 0;
    if (run >= 4) return;
  }
  throw Exception("'" + value + "' has no four-digit year for the date format " + mask +
                  ": a year of fewer digits would be read as a year before 1000");
}

void TOracleDateFormatParser::CheckDateText(const std::string& value, const std::string& columnFormat,
                                            bool namesInEnglish) const {
  if (!ReadByMask(columnFormat)) return;
  const bool hasLetters = std::any_of(value.begin(), value.end(),
                                      [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
  if (namesInEnglish || !hasLetters) {
    std::string error;
    if (!ReadByOracleMask(value, MaskOf(columnFormat), &error)) throw Exception(error);
  }
  CheckYearDigits(value, columnFormat);
}

std::string TOracleDateFormatParser::SysdateText(const std::string& columnFormat) const {
  const std::string upper = UpperCase(Trim(columnFormat));
  std::string mask = "YYYY-MM-DD HH24:MI:SS";
  if (upper == "EXCEL DATETIME") {
    mask = "YYYY-MM-DD HH24:MI:SS";
  } else if (upper == "EXCEL DATE") {
    mask = "YYYY-MM-DD";
  } else if (upper == "EXCEL TIME") {
    mask = "HH24:MI:SS";
  } else if (!upper.empty() && !Contains(upper, "DETECT") && !Contains(upper, "ISODATE")) {
    mask = TranslateFormat(columnFormat);
  }
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return RenderOracleMask(mask, DecodeDateTime(Now()), static_cast<int>(tm.tm_gmtoff / 60));
}

std::string TOracleDateFormatParser::TranslateFormat(const std::string& formatName) const {
  std::string s = formatName;
  // The zone words are literals; they hold a "T" that must not become a quoted "T".
  s = ReplaceAll(s, "\"UTC\"", UtcMark);
  s = ReplaceAll(s, "\"GMT\"", GmtMark);
  s = ReplaceAll(s, "UTC", UtcMark);
  s = ReplaceAll(s, "GMT", GmtMark);
  s = ReplaceAll(s, "TZR", "TZH:TZM");
  for (size_t n = 12; n >= 1; --n) s = ReplaceFractionRuns(s, n);
  s = ReplaceAll(s, "TZ", "tz");
  s = ReplaceAll(s, "Time", "time");
  if (PosText("DETECT", s) == std::string::npos) s = QuoteLiteralT(s);
  s = ReplaceAll(s, "\"\"T\"\"", "\"T\"");
  if (!s.empty() && s.back() == 'Z') s = ReplaceAll(s, "Z", "\"Z\"");
  s = UpperCase(s);
  s = ReplaceAll(s, UtcMark, "\"UTC\"");
  s = ReplaceAll(s, GmtMark, "\"GMT\"");
  // Oracle refuses HH24 beside a meridian indicator; the hour of such a value is on a 12-hour clock.
  if (Contains(s, "HH24") && (s.ends_with(" AM") || s.ends_with(" PM"))) s = ReplaceAll(s, "HH24", "HH");
  return s;
}

std::string TOracleDateFormatParser::GetDBExpression(const std::string& columnFormat,
                                                     TFieldType fieldType) const {
  std::string mask;
  if (SameText(Trim(columnFormat), DetectPerRecordText)) {
    // Every value carries its offset: a zoned field reads it; the others take the wall clock
    // as written (the text's first 26 or 19 characters), as a zoned mask does for them.
    if (fieldType == TFieldType::ftTimeStampOffset)
      return "TO_TIMESTAMP_TZ(ParamName,'" + std::string(PerRecordMask) + "')";
    if (IsTimestampType(fieldType)) return "TO_TIMESTAMP(SUBSTR(ParamName,1,26),'YYYY-MM-DD HH24:MI:SS.FF6')";
    return "TO_DATE(SUBSTR(ParamName,1,19),'YYYY-MM-DD HH24:MI:SS')";
  } else if (PosText("EXCEL", columnFormat) == std::string::npos) {
    mask = PosText("ISODATE", columnFormat) != std::string::npos
               ? TranslateFormat("yyyy-mm-ddThh24:mi:ss.fffTZR")
               : TranslateFormat(columnFormat);
  } else {
    mask = columnFormat;
  }
  mask = ReplaceAllText(mask, "Excel DateTime", "YYYY-MM-DD HH24:MI:SS");
  mask = ReplaceAllText(mask, "Excel Date", "YYYY-MM-DD");
  mask = ReplaceAllText(mask, "Excel Time", "HH24:MI:SS");
  const std::string quoted = SqlQuotedMask(mask);

  if (!Contains(mask, "TZH:TZM")) {
    if (Contains(mask, "\"UTC\"") && fieldType == TFieldType::ftTimeStampOffset) {
      return "FROM_TZ(TO_TIMESTAMP(ParamName,'" + quoted + "'),'UTC')";
    }
    if (Contains(mask, "FF") && !IsTimestampType(fieldType)) {
      return "TO_DATE(to_char(TO_TIMESTAMP(ParamName,'" + quoted +
             "'),'YYYY-MM-DD HH24:MI:SS'),'YYYY-MM-DD HH24:MI:SS')";
    }
    return quoted;
  }
  if (fieldType == TFieldType::ftTimeStampOffset) return quoted;
  const std::string inner = "TO_TIMESTAMP_TZ(ParamName,'" + quoted + "')";
  if (fieldType == TFieldType::ftTimeStamp || fieldType == TFieldType::ftOraTimeStamp) {
    return "TO_TIMESTAMP(to_char(" + inner + ",'YYYY-MM-DD HH24:MI:SS.FF6'),'YYYY-MM-DD HH24:MI:SS.FF6')";
  }
  return "TO_DATE(to_char(" + inner + ",'YYYY-MM-DD HH24:MI:SS'),'YYYY-MM-DD HH24:MI:SS')";
}

}  // namespace qm
