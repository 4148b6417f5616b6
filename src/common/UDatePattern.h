// The date and time pattern language of FormatDateTime and of the locale
// profile's formats, tokenized once for every renderer that speaks it:
// d dd ddd dddd, ddddd (short date) dddddd (long date), m mm mmm mmmm (month,
// or minutes right after h/hh), yy yyyy, h hh, n nn, s ss, z zzz, t (short
// time) tt (long time), c (short date, then the long time unless midnight),
// AMPM (the profile's markers), am/pm and a/p in any case (as written), "/"
// date separator, ":" time separator, '...' and "..." literal text. Letters
// match without regard to case; anything else is literal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct TLocaleProfile;

enum class TDateCode : uint8_t {
  Literal,  // Text as is
  DateSep,  // the profile's date separator
  TimeSep,  // the profile's time separator
  Year2,
  Year4,
  Month,
  Month2,
  MonthShort,
  MonthLong,
  Day,
  Day2,
  DayShort,
  DayLong,
  Hour,  // N digits at least (1 or 2); TwelveHour when its pattern holds an AM/PM code
  Minute,
  Minute2,
  Second,
  Second2,
  Millis,      // milliseconds, N = digits of padding (1 or 3)
  AmPm,        // Text before noon, Text2 from noon
  AmPmLocale,  // the profile's AM and PM strings
  TimeIfSet,   // the next N tokens show only when the time of day is not midnight
};

struct TDateToken {
  TDateCode Code = TDateCode::Literal;
  int N = 0;
  bool TwelveHour = false;
  std::string Text, Text2;
};

// The tokens of a pattern; the codes that stand for the profile's own formats
// (ddddd, dddddd, t, tt, c) are expanded in place, two levels deep at most.
// Neighbouring literal characters are merged into one token.
// usesProfile, when given, tells whether such a code was expanded (the tokens
// then depend on the profile, not on the pattern alone).
std::vector<TDateToken> TokenizeDatePattern(std::string_view pattern, const TLocaleProfile& profile,
                                            bool* usesProfile = nullptr);

}  // namespace qm
