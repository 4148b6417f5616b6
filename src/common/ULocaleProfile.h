// The user's regional settings as the program sees them: separators, the
// short date and long time formats, month and day names, AM/PM markers.
// One immutable profile is installed at start-up (from the POSIX locale,
// overridden by config.ini section [Locale]); tests build their own.
// Formats use the FormatDateTime pattern language (see UDateTimeUtils.h),
// where "/" and ":" stand for the date and time separators.
#pragma once

#include <array>
#include <memory>
#include <string>

namespace qm {

class TMyIniFile;

struct TLocaleProfile {
  std::string LanguageName = "English (United States)";
  std::string DecimalSeparator = ".";
  std::string ThousandSeparator = ",";
  std::string DateSeparator = "/";
  std::string TimeSeparator = ":";
  std::string ShortDateFormat = "M/d/yyyy";
  std::string LongDateFormat = "dddd, MMMM d, yyyy";
  std::string ShortTimeFormat = "h:mm AMPM";
  std::string LongTimeFormat = "h:mm:ss AMPM";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames{"January",   "February", "March",    "April",
                                             "May",       "June",     "July",     "August",
                                             "September", "October",  "November", "December"};
  // Index 0 is Sunday.
  std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                          "Thursday", "Friday", "Saturday"};

  // United States English: the profile of a machine without locale settings.
  static TLocaleProfile EnglishUS();
  // Read from a POSIX locale name ("de_DE.UTF-8"); falls back to EnglishUS for
  // what the locale does not provide or when it is not installed.
  static TLocaleProfile FromPosixLocale(const std::string& name);
  // The profile with every key of section [Locale] of the INI file applied
  // (DecimalSeparator, ThousandSeparator, DateSeparator, TimeSeparator,
  // ShortDateFormat, LongTimeFormat, TimeAMString, TimePMString,
  // ShortMonthNames and LongMonthNames as 12 comma-separated names, LanguageName).
  TLocaleProfile WithOverrides(TMyIniFile& ini) const;
};

// The profile in force. Before InstallLocaleProfile it is EnglishUS.
const TLocaleProfile& LocaleProfile();
void InstallLocaleProfile(const TLocaleProfile& profile);
// Builds the start-up profile: the POSIX locale of LC_TIME/LC_NUMERIC/LANG, then
// the [Locale] keys of config.ini when that file exists.
TLocaleProfile BuildStartupLocaleProfile(const std::string& configIniPath);

// Installs a profile for the lifetime of the object and restores the previous one (tests).
class TScopedLocaleProfile {
 public:
  explicit TScopedLocaleProfile(const TLocaleProfile& profile);
  ~TScopedLocaleProfile();
  TScopedLocaleProfile(const TScopedLocaleProfile&) = delete;
  TScopedLocaleProfile& operator=(const TScopedLocaleProfile&) = delete;

 private:
  std::unique_ptr<TLocaleProfile> FPrevious;
};

}  // namespace qm
