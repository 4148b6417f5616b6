/*
 * Reads a date text by an Oracle format mask and returns its date, time and zone offset, or says
 * why the text is refused. Tokenise first turns the mask into a list of elements; ReadByOracleMask
 * then walks that list while a TReader keeps the position in the text and the exact and fill
 * modes. The values read are held apart and combined only after the walk, because the meridian,
 * the length of the month and the zone sign depend on several elements. The last overload takes
 * the current year and month, which fill gaps in the mask, from the local clock.
 */
#include "convert/UOracleMaskReader.h"

#include <array>
#include <cctype>
#include <ctime>
#include <vector>

#include "common/UDateTimeUtils.h"

namespace qm {

namespace {

// Spellings of the same thing share a kind: AM, PM, A.M. and P.M. are one Meridian. A new kind
// needs an entry in the names table, a case in the reading switch and a decision in IsTimeElement
// and IsNumeric, whose defaults answer false.
enum class TElement {
  Literal,    // quoted text
  Separator,  // a run of punctuation or blanks
  // FX and FM consume no text; each occurrence flips a mode for the elements after it.
  Fx,
  Fm,
  Year4,        // YYYY
  Year2,        // YY
  RoundYear4,   // RRRR
  RoundYear2,   // RR
  MonthNumber,  // MM
  MonthAbbr,    // MON
  MonthName,    // MONTH
  Day,          // DD
  DayName,      // DAY, DY
  Hour24,
  Hour12,
  Minute,
  Second,
  Fraction,
  Meridian,
  ZoneHour,
  ZoneMinute,
  ZoneRegion,
};

// The reading loop consults Digits for Fraction only. The other numeric elements are read with
// widths written in their own cases.
struct TToken {
  TElement Element;
  std::string Text;  // literal or separator text
  int Digits = 2;    // the full width of a numeric element
};

// The cast matters: a negative char passed to the ctype functions is undefined behaviour.
bool IsAlnum(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
char Upper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// Needs at <= s.size(); beyond that the unsigned subtraction would wrap and the length check would
// pass.
bool StartsWithNoCase(std::string_view s, size_t at, std::string_view what) {
  if (s.size() - at < what.size()) return false;
  for (size_t i = 0; i < what.size(); ++i)
    if (Upper(s[at + i]) != Upper(what[i])) return false;
  return true;
}

// The elements of a mask; nullopt for a mask with an element the reader does not know.
std::optional<std::vector<TToken>> Tokenise(std::string_view mask, std::string* error) {
  struct TName {
    std::string_view Name;
    TElement Element;
    int Digits;
  };
  // Longer names first, so that MONTH is not read as MON and HH24 not as HH.
  static const TName names[] = {
      {"MONTH", TElement::MonthName, 0}, {"YYYY", TElement::Year4, 4},     {"RRRR", TElement::RoundYear4, 4},
      {"HH24", TElement::Hour24, 2},     {"HH12", TElement::Hour12, 2},    {"A.M.", TElement::Meridian, 0},
      {"P.M.", TElement::Meridian, 0},   {"MON", TElement::MonthAbbr, 0},  {"DAY", TElement::DayName, 0},
      {"TZH", TElement::ZoneHour, 2},    {"TZM", TElement::ZoneMinute, 2}, {"TZR", TElement::ZoneRegion, 0},
      {"YY", TElement::Year2, 2},        {"RR", TElement::RoundYear2, 2},  {"MM", TElement::MonthNumber, 2},
      {"DD", TElement::Day, 2},          {"DY", TElement::DayName, 0},     {"HH", TElement::Hour12, 2},
      {"MI", TElement::Minute, 2},       {"SS", TElement::Second, 2},      {"AM", TElement::Meridian, 0},
      {"PM", TElement::Meridian, 0},     {"FX", TElement::Fx, 0},          {"FM", TElement::Fm, 0},
  };
  std::vector<TToken> tokens;
  size_t i = 0;
  while (i < mask.size()) {
    const char c = mask[i];
    if (c == '"') {
      const size_t end = mask.find('"', i + 1);
      // A quote that is never closed takes the rest of the mask as literal text.
      const size_t stop = end == std::string_view::npos ? mask.size() : end;
      tokens.push_back({TElement::Literal, std::string(mask.substr(i + 1, stop - i - 1))});
      i = stop == mask.size() ? stop : stop + 1;
      continue;
    }
    // Neighbouring punctuation and blanks form one token, so ", " is a single separator, which FX
    // then compares as a whole.
    if (!IsAlnum(c)) {
      size_t end = i;
      while (end < mask.size() && !IsAlnum(mask[end]) && mask[end] != '"') ++end;
      tokens.push_back({TElement::Separator, std::string(mask.substr(i, end - i))});
      i = end;
      continue;
    }
    // FF stands outside the table because of its optional width: FF3 gives 3 and a bare FF gives
    // 9. The 0 of FF0 is not taken as a width and is then refused as an unknown element.
    if (StartsWithNoCase(mask, i, "FF")) {
      i += 2;
      int digits = 9;
      if (i < mask.size() && mask[i] >= '1' && mask[i] <= '9') digits = mask[i++] - '0';
      tokens.push_back({TElement::Fraction, {}, digits});
      continue;
    }
    bool known = false;
    // The first match wins, so the table's order decides between names that share a beginning.
    for (const TName& n : names) {
      if (StartsWithNoCase(mask, i, n.Name)) {
        tokens.push_back({n.Element, {}, n.Digits});
        i += n.Name.size();
        known = true;
        break;
      }
    }
    if (!known) {
      if (error)
        *error = "it has an element this program cannot read at '" + std::string(mask.substr(i)) + "'";
      return std::nullopt;
    }
  }
  return tokens;
}

// The position gives the month number (index + 1), and the first three letters serve as the
// abbreviation, so neither order nor spelling may change.
constexpr std::array<std::string_view, 12> MonthNames = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                                         "MAY",       "JUNE",     "JULY",     "AUGUST",
                                                         "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
constexpr std::array<std::string_view, 7> DayNames = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                                      "THURSDAY", "FRIDAY", "SATURDAY"};

// Tells which elements may remain unread when the text ends early. Quoted text is not among them,
// so "2024-01-31" is refused under a mask that goes on with a quoted T.
bool IsTimeElement(TElement e) {
  switch (e) {
    case TElement::Hour24:
    case TElement::Hour12:
    case TElement::Minute:
    case TElement::Second:
    case TElement::Fraction:
    case TElement::Meridian:
    case TElement::ZoneHour:
    case TElement::ZoneMinute:
    case TElement::ZoneRegion:
    case TElement::Separator:
    case TElement::Fx:
    case TElement::Fm:
      return true;
    default:
      return false;
  }
}

// Serves the look-ahead for two-digit years: digits directly before another numeric element must
// be shared with it.
bool IsNumeric(TElement e) {
  switch (e) {
    case TElement::Year4:
    case TElement::Year2:
    case TElement::RoundYear4:
    case TElement::RoundYear2:
    case TElement::MonthNumber:
    case TElement::Day:
    case TElement::Hour24:
    case TElement::Hour12:
    case TElement::Minute:
    case TElement::Second:
    case TElement::Fraction:
    case TElement::ZoneHour:
    case TElement::ZoneMinute:
      return true;
    default:
      return false;
  }
}

// A cursor over the text. A method that fails leaves Pos where it was, so the caller can try
// another reading at the same place. The text is only viewed and must outlive the reader.
class TReader {
 public:
  TReader(std::string_view text, int currentYear) : FText(text), FCurrentYear(currentYear) {}

  size_t Pos = 0;
  // FillMode has an effect only while Exact is set, where it lifts the demand for full-width
  // numbers.
  bool Exact = false, FillMode = false;

  bool AtEnd() const { return Pos >= FText.size(); }
  bool OnlyBlanksLeft() const {
    for (size_t i = Pos; i < FText.size(); ++i)
      if (FText[i] != ' ' && FText[i] != '\t') return false;
    return true;
  }
  // The length of the run of digits at the reading position.
  size_t DigitRun() const {
    size_t n = 0;
    while (Pos + n < FText.size() && IsDigit(FText[Pos + n])) ++n;
    return n;
  }
  // Up to `width` digits (exactly `width` under FX without FM).
  std::optional<int> Number(size_t width) {
    // Taking at most width digits is what splits unseparated text: "20240131" under YYYYMMDD gives
    // 2024, 1 and 31.
    size_t n = std::min(DigitRun(), width);
    if (n == 0 || (Exact && !FillMode && n != width)) return std::nullopt;
    int v = 0;
    // Callers ask for 9 digits at most, so the value stays within 999999999 and fits a 32-bit int.
    for (size_t i = 0; i < n; ++i) v = v * 10 + (FText[Pos + i] - '0');
    Pos += n;
    return v;
  }
  // A month's full name or abbreviation, whichever the element and its alternatives allow.
  std::optional<int> MonthByName(bool full, bool abbr) {
    // The first pass tries full names, the second the three-letter forms; the flags switch off a
    // pass.
    for (int pass = 0; pass < 2; ++pass) {
      if ((pass == 0 && !full) || (pass == 1 && !abbr)) continue;
      for (size_t m = 0; m < MonthNames.size(); ++m) {
        const std::string_view name = pass == 0 ? MonthNames[m] : MonthNames[m].substr(0, 3);
        // The name must not run on into another letter, so "MARCH" is not accepted as MAR with
        // "CH" left over. A digit may follow, as in "JAN24".
        if (StartsWithNoCase(FText, Pos, name) &&
            (Pos + name.size() == FText.size() ||
             !std::isalpha(static_cast<unsigned char>(FText[Pos + name.size()])))) {
          Pos += name.size();
          return static_cast<int>(m) + 1;
        }
      }
    }
    return std::nullopt;
  }
  // Accepts the full or the three-letter name, even under FX. The name is only consumed; it is not
  // compared with the weekday of the date.
  bool DayByName() {
    for (std::string_view full : DayNames) {
      for (std::string_view name : {full, full.substr(0, 3)}) {
        if (StartsWithNoCase(FText, Pos, name) &&
            (Pos + name.size() == FText.size() ||
             !std::isalpha(static_cast<unsigned char>(FText[Pos + name.size()])))) {
          Pos += name.size();
          return true;
        }
      }
    }
    return false;
  }
  // Meridian: AM, PM, A.M. or P.M. in any case; true for PM.
  std::optional<bool> Meridian() {
    for (std::string_view m : {"A.M.", "P.M.", "AM", "PM"}) {
      if (StartsWithNoCase(FText, Pos, m)) {
        Pos += m.size();
        // The answer comes from the spelling found in the text, not from the one in the mask.
        return Upper(m[0]) == 'P';
      }
    }
    return std::nullopt;
  }
  // A separator of the mask: the same characters under FX; otherwise any run of
  // non-alphanumeric characters, or none.
  // signBelongsToNext: the next element reads a signed zone offset, so a '+' or '-' is left to it.
  bool Separator(std::string_view sep, bool signBelongsToNext) {
    if (Exact) {
      if (FText.substr(Pos, sep.size()) != sep) return false;
      Pos += sep.size();
      return true;
    }
    // Matching nothing is also a success, so "20240131" can be read under YYYY-MM-DD, and
    // "2024/01/31" as well.
    while (Pos < FText.size() && !IsAlnum(FText[Pos]) &&
           !(signBelongsToNext && (FText[Pos] == '+' || FText[Pos] == '-')))
      ++Pos;
    return true;
  }
  bool Literal(std::string_view lit) {
    // Letter case counts only in exact mode.
    if (Exact ? FText.substr(Pos, lit.size()) != lit : !StartsWithNoCase(FText, Pos, lit)) return false;
    Pos += lit.size();
    return true;
  }
  std::optional<char> Sign() {
    if (Pos < FText.size() && (FText[Pos] == '+' || FText[Pos] == '-')) return FText[Pos++];
    return std::nullopt;
  }
  // The end of the text reads as a null character, so callers can compare without a bounds check.
  char Peek() const { return AtEnd() ? '\0' : FText[Pos]; }
  void Skip(size_t n) { Pos += n; }
  std::string_view Rest() const { return FText.substr(Pos); }

  // With 2024 as the current year, YY reads 99 as 2099. With rounding, 49 becomes 2049 and 50
  // becomes 1950; if the current year were 2060, 49 would become 2149 and 50 would become 2050.
  int TwoDigitYear(int yy, bool round) const {
    const int century = FCurrentYear / 100 * 100;
    if (!round) return century + yy;
    const int current = FCurrentYear % 100;
    if (yy < 50) return current < 50 ? century + yy : century + 100 + yy;
    return current < 50 ? century - 100 + yy : century + yy;
  }

 private:
  std::string_view FText;
  int FCurrentYear;
};

}  // namespace

std::optional<TOracleMaskRead> ReadByOracleMask(std::string_view text, std::string_view mask, int currentYear,
                                                int currentMonth, std::string* error) {
  auto refuse = [&](const std::string& why) -> std::optional<TOracleMaskRead> {
    if (error) *error = why;
    return std::nullopt;
  };
  const std::string fails = "'" + std::string(text) + "' does not match the date format " + std::string(mask);
  std::string maskError;
  std::optional<std::vector<TToken>> tokens = Tokenise(mask, &maskError);
  if (!tokens) return refuse(fails + ": " + maskError);

  TReader r(text, currentYear);
  // Empty means that the mask had no such element or the text ended before it; defaults are filled
  // in after the walk.
  std::optional<int> year, month, day;
  int hour = 0, minute = 0, second = 0, nanos = 0;
  bool twelveHour = false;
  std::optional<bool> pm;
  std::optional<int> zoneHour, zoneMinute;
  char zoneSign = '+';
  bool zoneUtc = false;

  // Blanks before the first element are skipped unless the layout is exact.
  if (tokens->empty() || (*tokens)[0].Element != TElement::Fx)
    while (r.Peek() == ' ' || r.Peek() == '\t') r.Skip(1);

  for (size_t k = 0; k < tokens->size(); ++k) {
    const TToken& t = (*tokens)[k];
    // Mode switches come before the end-of-text check, so a closing FX or FM is never taken for a
    // missing element.
    if (t.Element == TElement::Fx) {
      r.Exact = !r.Exact;
      continue;
    }
    if (t.Element == TElement::Fm) {
      r.FillMode = !r.FillMode;
      continue;
    }
    if (r.AtEnd()) {
      // Elements of the time of day at the end of the mask may be left out, unless the
      // layout is exact.
      for (size_t rest = k; rest < tokens->size(); ++rest) {
        const TElement e = (*tokens)[rest].Element;
        if (r.Exact && e != TElement::Fx && e != TElement::Fm)
          return refuse(fails + ": the text ends too early");
        // Under YYYY-MM-DD HH24:MI, "2024-01-31" passes with the time left at 00:00, while
        // "2024-01" is refused because the day is still to come.
        if (!IsTimeElement(e)) return refuse(fails + ": the text ends before the date is complete");
      }
      break;
    }
    const bool nextIsNumeric = k + 1 < tokens->size() && IsNumeric((*tokens)[k + 1].Element);
    switch (t.Element) {
      case TElement::Literal:
        if (!r.Literal(t.Text)) return refuse(fails + ": \"" + t.Text + "\" is missing");
        break;
      case TElement::Separator:
        // In " +02:00" the separator takes the blank and stops at the sign. Were the sign
        // swallowed here, "-05:00" would be read as a positive offset.
        if (!r.Separator(t.Text,
                         k + 1 < tokens->size() && ((*tokens)[k + 1].Element == TElement::ZoneHour ||
                                                    (*tokens)[k + 1].Element == TElement::ZoneRegion)))
          return refuse(fails + ": the separator '" + t.Text + "' is missing");
        break;
      case TElement::Year4:
      case TElement::RoundYear4: {
        // The run is measured first because Number moves the position.
        const size_t run = r.DigitRun();
        std::optional<int> v = r.Number(4);
        if (!v) return refuse(fails + ": no year");
        // RRRR given two digits reads them as RR does.
        year = (t.Element == TElement::RoundYear4 && std::min<size_t>(run, 4) <= 2) ? r.TwoDigitYear(*v, true)
                                                                                    : *v;
        break;
      }
      case TElement::Year2:
      case TElement::RoundYear2: {
        // A four-digit year is read as YYYY (RRRR) reads it, unless the next element is a
        // number written straight after the year.
        const size_t run = r.DigitRun();
        // Under DD.MM.YY, "31.01.2024" gives 2024. Under YYMM, "2401" has a run of four as well,
        // but the month follows directly, so only "24" is taken.
        const bool wide = !r.Exact && (run == 3 || run == 4) && !nextIsNumeric;
        std::optional<int> v = r.Number(wide ? 4 : 2);
        if (!v) return refuse(fails + ": no year");
        year = wide ? *v : r.TwoDigitYear(*v, t.Element == TElement::RoundYear2);
        break;
      }
      case TElement::MonthNumber:
      case TElement::MonthAbbr:
      case TElement::MonthName: {
        std::optional<int> m;
        if (t.Element == TElement::MonthNumber) {
          m = r.Number(2);
          // A month name is tried only when no digits stand here; a number such as 13 goes on to
          // the range check and is refused.
          if (!m && !r.Exact) m = r.MonthByName(true, true);
        } else {
          const bool full = t.Element == TElement::MonthName;
          // Exact mode holds the text to the mask's own form, full or abbreviated; otherwise
          // either will do.
          m = r.Exact ? r.MonthByName(full, !full) : r.MonthByName(true, true);
        }
        if (!m || *m < 1 || *m > 12) return refuse(fails + ": no month");
        month = m;
        break;
      }
      case TElement::Day: {
        std::optional<int> v = r.Number(2);
        if (!v || *v < 1 || *v > 31) return refuse(fails + ": no day of the month");
        day = v;
        break;
      }
      case TElement::DayName:
        if (!r.DayByName()) return refuse(fails + ": no day name");
        break;
      case TElement::Hour24:
      case TElement::Hour12: {
        std::optional<int> v = r.Number(2);
        const bool h12 = t.Element == TElement::Hour12;
        if (!v || (h12 ? (*v < 1 || *v > 12) : *v > 23)) return refuse(fails + ": no hour");
        hour = *v;
        // Only noted here, since the meridian may stand before or after the hour; the conversion
        // follows the walk.
        twelveHour = twelveHour || h12;
        break;
      }
      case TElement::Minute: {
        std::optional<int> v = r.Number(2);
        if (!v || *v > 59) return refuse(fails + ": no minute");
        minute = *v;
        break;
      }
      case TElement::Second: {
        std::optional<int> v = r.Number(2);
        if (!v || *v > 59) return refuse(fails + ": no second");
        second = *v;
        break;
      }
      case TElement::Fraction: {
        const size_t run = std::min<size_t>(r.DigitRun(), static_cast<size_t>(t.Digits));
        std::optional<int> v = r.Number(static_cast<size_t>(t.Digits));
        if (!v) return refuse(fails + ": no fraction of a second");
        nanos = *v;
        // Scales the digits to nanoseconds: "5" becomes 500000000 and "123456" becomes 123456000.
        for (size_t d = run; d < 9; ++d) nanos *= 10;
        break;
      }
      case TElement::Meridian:
        pm = r.Meridian();
        if (!pm) return refuse(fails + ": no AM or PM");
        break;
      case TElement::ZoneHour: {
        std::optional<char> sign = r.Sign();
        std::optional<int> v = r.Number(2);
        if (!v || *v > 14) return refuse(fails + ": no zone hour");
        // The sign is kept apart from the number, because in "-00:30" the hour is 0 and could not
        // carry it. Without a sign the offset is positive.
        zoneSign = sign.value_or('+');
        zoneHour = v;
        break;
      }
      case TElement::ZoneMinute: {
        std::optional<int> v = r.Number(2);
        if (!v || *v > 59) return refuse(fails + ": no zone minute");
        zoneMinute = v;
        break;
      }
      case TElement::ZoneRegion: {
        // An offset (+hh:mm) or a region name; only UTC and GMT of the names carry an offset here.
        if (r.Peek() == '+' || r.Peek() == '-') {
          zoneSign = *r.Sign();
          std::optional<int> h = r.Number(2);
          // Unlike TZH, an offset read for TZR must go on with a colon and minutes.
          if (!h || *h > 14 || r.Peek() != ':') return refuse(fails + ": no zone offset");
          r.Skip(1);
          std::optional<int> m = r.Number(2);
          if (!m || *m > 59) return refuse(fails + ": no zone offset");
          zoneHour = h, zoneMinute = m;
        } else {
          size_t n = 0;
          const std::string_view rest = r.Rest();
          while (n < rest.size() && (IsAlnum(rest[n]) || rest[n] == '/' || rest[n] == '_')) ++n;
          if (n == 0) return refuse(fails + ": no time zone");
          const std::string_view name = rest.substr(0, n);
          zoneUtc = StartsWithNoCase(name, 0, "UTC") || StartsWithNoCase(name, 0, "GMT");
          r.Skip(n);
        }
        break;
      }
      case TElement::Fx:
      case TElement::Fm:
        break;
    }
  }
  // Trailing blanks are tolerated unless the mode is exact at the end of the mask; other leftover
  // text is refused.
  if (r.Exact ? !r.AtEnd() : !r.OnlyBlanksLeft()) return refuse(fails + ": the format ends before the text");

  if (pm) {
    if (!twelveHour && hour > 12) return refuse(fails + ": an hour over 12 beside AM or PM");
    // 12 AM becomes 0, 12 PM stays 12 and 5 PM becomes 17.
    hour = hour % 12 + (*pm ? 12 : 0);
  }
  TOracleMaskRead out;
  // A text holding only a time of day falls on the first of the current month.
  out.Year = year.value_or(currentYear);
  out.Month = month.value_or(currentMonth);
  out.Day = day.value_or(1);
  if (out.Year < 1 || out.Year > 9999) return refuse(fails + ": the year lies outside 1 to 9999");
  // Checked only now because the length of February needs the year, which may come after the day
  // in the mask.
  if (out.Day > DaysInMonth(out.Year, out.Month))
    return refuse(fails + ": the day is past the end of the month");
  out.Hour = hour, out.Minute = minute, out.Second = second, out.Nanosecond = nanos;
  if (zoneHour || zoneMinute) {
    // The sign applies to the whole sum, so "-05:30" gives -330 minutes.
    const int minutes = zoneHour.value_or(0) * 60 + zoneMinute.value_or(0);
    out.OffsetMinutes = zoneSign == '-' ? -minutes : minutes;
  } else if (zoneUtc) {
    out.OffsetMinutes = 0;
  }
  return out;
}

std::optional<TOracleMaskRead> ReadByOracleMask(std::string_view text, std::string_view mask,
                                                std::string* error) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
  return ReadByOracleMask(text, mask, tm.tm_year + 1900, tm.tm_mon + 1, error);
}

}  // namespace qm
