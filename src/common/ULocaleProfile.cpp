/*
 * Builds the profile of separators, patterns and names used to format dates and numbers, and
 * publishes one as current for the whole process. At startup the POSIX locale named by the
 * environment is translated over the English defaults, then the ini file's Locale section is laid
 * on top. LocaleProfile hands out the current profile without a lock, and InstallLocaleProfile
 * swaps in a new copy. TScopedLocaleProfile swaps one in for the length of a scope.
 */
#include "common/ULocaleProfile.h"

#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "common/UFolders.h"
#include "common/UMyIniFile.h"
#include "common/UTextUtils.h"

namespace qm {

namespace {

std::mutex& ProfileMutex() {
  static std::mutex m;
  return m;
}

// Read on every converted value, so it is a lock-free pointer; profiles that
// are replaced stay alive, so references handed out earlier remain valid.
std::atomic<TLocaleProfile*>& CurrentProfile() {
  // Made on first use with the English defaults, so the pointer is never null, even before a
  // profile is installed.
  static std::atomic<TLocaleProfile*> profile{new TLocaleProfile(TLocaleProfile::EnglishUS())};
  return profile;
}

// Turns a strftime-style format into the FormatDateTime pattern language; the
// first separator character met becomes the profile's separator.
std::string FromStrftime(std::string_view fmt, bool isDate, std::string& separator, bool& twelveHour) {
  // For example, the date format "%d.%m.%Y" becomes "dd/mm/yyyy" with "." as separator: in the
  // pattern "/" and ":" are placeholders for the profile's own separators.
  std::string out;
  for (size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c == '%' && i + 1 < fmt.size()) {
      char k = fmt[++i];
      // Flags and modifiers between the percent sign and the letter are skipped, so "%-d" gives
      // "dd" just as "%d" does. A format that ends right after one stops the conversion.
      if (k == 'E' || k == 'O' || k == '-' || k == '_' || k == '0') {
        if (i + 1 >= fmt.size()) break;
        k = fmt[++i];
      }
      switch (k) {
        case 'd':
          out += "dd";
          break;
        case 'e':
          out += "d";
          break;
        case 'm':
          out += "mm";
          break;
        case 'Y':
          out += "yyyy";
          break;
        case 'y':
          out += "yy";
          break;
        case 'b':
        case 'h':
          out += "mmm";
          break;
        case 'B':
          out += "mmmm";
          break;
        case 'a':
          out += "ddd";
          break;
        case 'A':
          out += "dddd";
          break;
        case 'H':
          out += "hh";
          break;
        case 'k':
          out += "h";
          break;
        case 'I':
          out += "hh";
          twelveHour = true;
          break;
        case 'l':
          out += "h";
          twelveHour = true;
          break;
        case 'M':
          // Minutes are "nn" because "mm" already stands for the month.
          out += "nn";
          break;
        case 'S':
          out += "ss";
          break;
        case 'p':
          out += "AMPM";
          twelveHour = true;
          break;
        case 'T':
          out += "hh:nn:ss";
          if (separator.empty()) separator = ":";
          break;
        case 'R':
          out += "hh:nn";
          if (separator.empty()) separator = ":";
          break;
        case 'D':
          out += "mm/dd/yy";
          if (separator.empty()) separator = "/";
          break;
        case 'F':
          // The slash is the placeholder; the dash this conversion stands for goes into separator,
          // unless an earlier character has set it.
          out += "yyyy/mm/dd";
          if (separator.empty()) separator = "-";
          break;
        case '%':
          out += '%';
          break;
        default:
          // Conversions without a counterpart in the pattern language add nothing.
          break;
      }
      continue;
    }
    bool isSep = isDate ? (c == '/' || c == '.' || c == '-') : (c == ':' || c == '.');
    // Only the first separator becomes the placeholder. A different one later stays literal, so
    // "%d/%m-%Y" gives "dd/mm-yyyy".
    if (isSep && (separator.empty() || separator == std::string(1, c))) {
      separator = std::string(1, c);
      out += isDate ? '/' : ':';
    } else if (c == '\'' || c == '"') {
      // Each kind of quote is wrapped in the other kind, so it is shown rather than opening a
      // literal.
      out += c == '\'' ? "\"'\"" : "'\"'";
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      // Literal letters are quoted, or a word in the locale's format would be read as pattern
      // codes.
      out += '"';
      out += c;
      out += '"';
    } else {
      out += c;
    }
  }
  return out;
}

bool IsPlainCLocale(const std::string& name) {
  return name.empty() || name == "C" || name == "POSIX" || StartsText("C.", name);
}

}  // namespace

TLocaleProfile TLocaleProfile::EnglishUS() {
  return TLocaleProfile();
}

TLocaleProfile TLocaleProfile::FromPosixLocale(const std::string& name) {
  TLocaleProfile p;
  if (IsPlainCLocale(name)) return p;
  locale_t loc = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(nullptr));
  // A locale that is not installed on the system leaves the English defaults.
  if (!loc) return p;
  // Each text is copied at once, because the C library's buffer may change on a later call and
  // must not be used after freelocale.
  auto info = [&](nl_item item) { return std::string(nl_langinfo_l(item, loc)); };

  std::string radix = info(RADIXCHAR);
  if (!radix.empty()) p.DecimalSeparator = radix;
  std::string thousands = info(THOUSEP);
  // Assigned even when empty, unlike the fields around it: a locale may have no thousands
  // separator at all.
  p.ThousandSeparator = thousands;

  std::string dateSep;
  bool twelve = false;
  std::string shortDate = FromStrftime(info(D_FMT), true, dateSep, twelve);
  if (!shortDate.empty()) p.ShortDateFormat = shortDate;
  if (!dateSep.empty()) p.DateSeparator = dateSep;

  std::string timeSep;
  bool twelveHour = false;
  std::string longTime = FromStrftime(info(T_FMT), false, timeSep, twelveHour);
  if (!longTime.empty()) p.LongTimeFormat = longTime;
  if (!timeSep.empty()) p.TimeSeparator = timeSep;
  // FromStrftime writes ":" whatever the locale's separator is, so this cut fits them all:
  // "hh:nn:ss AMPM" becomes "hh:nn AMPM".
  p.ShortTimeFormat = ReplaceAll(p.LongTimeFormat, ":ss", "");

  std::string am = info(AM_STR), pm = info(PM_STR);
  if (!am.empty()) p.TimeAMString = am;
  if (!pm.empty()) p.TimePMString = pm;

  static constexpr nl_item abmon[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                        ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  static constexpr nl_item mon[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                      MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
  // ABDAY_1 and DAY_1 are Sunday, so index 0 of the day names is Sunday.
  static constexpr nl_item abday[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
  static constexpr nl_item day[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
  for (int i = 0; i < 12; ++i) {
    if (auto s = info(abmon[i]); !s.empty()) p.ShortMonthNames[i] = s;
    if (auto s = info(mon[i]); !s.empty()) p.LongMonthNames[i] = s;
  }
  for (int i = 0; i < 7; ++i) {
    if (auto s = info(abday[i]); !s.empty()) p.ShortDayNames[i] = s;
    if (auto s = info(day[i]); !s.empty()) p.LongDayNames[i] = s;
  }
#ifdef _NL_IDENTIFICATION_LANGUAGE
  std::string language = info(_NL_IDENTIFICATION_LANGUAGE);
  std::string territory = info(_NL_IDENTIFICATION_TERRITORY);
  if (!language.empty()) p.LanguageName = territory.empty() ? language : language + " (" + territory + ")";
#else
  p.LanguageName = name;
#endif
  freelocale(loc);
  return p;
}

// Works on a copy and leaves this profile as it is. Keys missing from the section keep the value
// they had.
TLocaleProfile TLocaleProfile::WithOverrides(TMyIniFile& ini) const {
  TLocaleProfile p = *this;
  const std::string section = "Locale";
  if (!ini.SectionExists(section)) return p;
  auto apply = [&](const char* key, std::string& field) {
    if (ini.ValueExists(section, key)) field = ini.ReadString(section, key, field);
  };
  apply("LanguageName", p.LanguageName);
  apply("DecimalSeparator", p.DecimalSeparator);
  apply("ThousandSeparator", p.ThousandSeparator);
  apply("DateSeparator", p.DateSeparator);
  apply("TimeSeparator", p.TimeSeparator);
  apply("ShortDateFormat", p.ShortDateFormat);
  apply("LongDateFormat", p.LongDateFormat);
  apply("ShortTimeFormat", p.ShortTimeFormat);
  apply("LongTimeFormat", p.LongTimeFormat);
  apply("TimeAMString", p.TimeAMString);
  apply("TimePMString", p.TimePMString);
  // Takes a comma-separated list that must match the array's length, so a partial list cannot mix
  // two languages. Blanks around each name are trimmed.
  auto applyNames = [&](const char* key, auto& names) {
    if (!ini.ValueExists(section, key)) return;
    TStringList parts = SplitString(ini.ReadString(section, key, ""), ',');
    if (parts.size() != names.size()) return;  // a list of the wrong length is ignored
    for (size_t i = 0; i < names.size(); ++i) names[i] = Trim(parts[i]);
  };
  applyNames("ShortMonthNames", p.ShortMonthNames);
  applyNames("LongMonthNames", p.LongMonthNames);
  applyNames("ShortDayNames", p.ShortDayNames);
  applyNames("LongDayNames", p.LongDayNames);
  return p;
}

const TLocaleProfile& LocaleProfile() {
  // The acquire pairs with the release in InstallLocaleProfile, so a reader that sees the new
  // pointer also sees the finished profile behind it.
  return *CurrentProfile().load(std::memory_order_acquire);
}

void InstallLocaleProfile(const TLocaleProfile& profile) {
  std::lock_guard lock(ProfileMutex());
  static std::vector<std::unique_ptr<TLocaleProfile>> retired;
  // The old profile goes into the retired list instead of being deleted, since other threads may
  // still hold a reference to it. The list grows by one with each install, so this is meant for
  // rare changes. The mutex guards the list; the pointer itself is atomic.
  retired.emplace_back(CurrentProfile().exchange(new TLocaleProfile(profile), std::memory_order_acq_rel));
}

TLocaleProfile BuildStartupLocaleProfile(const std::string& configIniPath) {
  std::string name;
  // The first variable that is set and not empty wins, and its locale is used for all categories,
  // numbers included.
  for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      name = v;
      break;
    }
  }
  TLocaleProfile p = TLocaleProfile::FromPosixLocale(name);
  if (!configIniPath.empty() && FileExists(configIniPath)) {
    TMyIniFile ini(configIniPath);
    p = p.WithOverrides(ini);
  }
  return p;
}

// Keeps a copy of the current profile to put back later. The change is seen by all threads, not
// just this one.
TScopedLocaleProfile::TScopedLocaleProfile(const TLocaleProfile& profile)
    : FPrevious(std::make_unique<TLocaleProfile>(LocaleProfile())) {
  InstallLocaleProfile(profile);
}

// Scopes must end in the reverse order of their start, or an outer profile would be put back too
// early.
TScopedLocaleProfile::~TScopedLocaleProfile() {
  InstallLocaleProfile(*FPrevious);
}

}  // namespace qm
