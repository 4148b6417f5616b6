// Reads a text by an Oracle datetime format mask the way the server's TO_DATE,
// TO_TIMESTAMP and TO_TIMESTAMP_TZ do, so that the program refuses exactly the
// values the server would refuse and accepts every value it would read:
// letter case is free; a run of punctuation or blanks in the mask matches any
// run of non-alphanumeric characters in the text, or none; numeric elements
// take fewer digits when a separator follows; time elements at the end of the
// mask may be left out; a month element that does not match is tried as its
// alternatives (MM as MON and MONTH, MON as MONTH, MONTH as MON), YY and RR
// take four-digit years as YYYY and RRRR do. FX reads the rest of the mask
// exactly (same punctuation, full digit counts, no missing elements); FM lets
// numbers be shorter under FX. Month and day names are English.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm {

struct TOracleMaskRead {
  int Year = 0, Month = 1, Day = 1;
  int Hour = 0, Minute = 0, Second = 0;
  int Nanosecond = 0;
  // The zone offset in minutes when the mask reads one (TZH, TZM, TZR as an offset).
  std::optional<int> OffsetMinutes;
};

// The date a text stands for under a mask, or nullopt when the server would refuse it.
// currentYear and currentMonth fill what the mask leaves out (Oracle's defaults: the first
// of the current month) and give the century of YY and RR. error, when given, receives why
// the text was refused.
std::optional<TOracleMaskRead> ReadByOracleMask(std::string_view text, std::string_view mask, int currentYear,
                                                int currentMonth, std::string* error = nullptr);
// The same, with the current local year and month.
std::optional<TOracleMaskRead> ReadByOracleMask(std::string_view text, std::string_view mask,
                                                std::string* error = nullptr);

}  // namespace qm
