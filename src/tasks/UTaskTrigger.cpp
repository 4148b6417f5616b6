#include "tasks/UTaskTrigger.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <sstream>

#include "common/UException.h"

namespace qm {

namespace {

const char* const WeekdayShort[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const MonthShort[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const WeekWords[5] = {"first", "second", "third", "fourth", "last"};

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
std::int64_t FloorMod(std::int64_t a, std::int64_t b) {
  return a - FloorDiv(a, b) * b;
}

std::int64_t BeginDays(const TTaskTrigger& t) {
  return DaysFromCivil(t.BeginYear, t.BeginMonth, t.BeginDay);
}

// Monday of the week holding day (weeks start on Monday).
std::int64_t MondayOf(std::int64_t day) {
  return day - (WeekdayOfDays(day) + 6) % 7;
}

int DaysInMonth(int y, int m) {
  int ny = m == 12 ? y + 1 : y, nm = m == 12 ? 1 : m + 1;
  return static_cast<int>(DaysFromCivil(ny, nm, 1) - DaysFromCivil(y, m, 1));
}

// Comma list of the set bits (bit i -> base + i); "*" when all count bits are set.
std::string BitList(std::uint64_t mask, int count, int base) {
  if (mask == (std::uint64_t{1} << count) - 1) return "*";
  std::string out;
  for (int i = 0; i < count; ++i)
    if (mask & (std::uint64_t{1} << i)) out += (out.empty() ? "" : ",") + std::to_string(base + i);
  return out;
}

// Ranges of the set bits of mask over 0 .. count - 1 ("0-3,8-23").
std::string RangeList(std::uint64_t mask, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (!(mask & (std::uint64_t{1} << i))) continue;
    int j = i;
    while (j + 1 < count && (mask & (std::uint64_t{1} << (j + 1)))) ++j;
    out += (out.empty() ? "" : ",") + std::to_string(i) + (j > i ? "-" + std::to_string(j) : "");
    i = j;
  }
  return out;
}

std::string TwoDigits(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", n);
  return buf;
}

std::string DateText(int y, int m, int d) {
  return std::to_string(y) + "-" + TwoDigits(m) + "-" + TwoDigits(d);
}

// The last offset (minutes after the start) at which a repetition runs.
int LastRepeatOffset(const TTaskTrigger& t) {
  int n = t.RepeatInterval;
  return (std::max(t.RepeatDuration, 1) - 1) / n * n;
}

bool DayQualifiesDaily(const TTaskTrigger& t, std::int64_t day) {
  if (t.DaysInterval <= 1) return true;
  std::int64_t since = day - BeginDays(t);
  return since >= 0 && since % t.DaysInterval == 0;
}

}  // namespace

bool TTaskTrigger::Repeats() const {
  return Type == TTriggerType::Daily && RepeatInterval > 0 && RepeatInterval < 1440 &&
         RepeatDuration > RepeatInterval;
}

std::int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = FloorDiv(y, 400);
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = FloorDiv(z, 146097);
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

int WeekdayOfDays(std::int64_t days) {
  return static_cast<int>(FloorMod(days + 4, 7));
}

TCivilMinute CivilMinute(int y, int mo, int d, int h, int mi) {
  return DaysFromCivil(y, mo, d) * 1440 + h * 60 + mi;
}

TCivilMinute LocalCivil(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return CivilMinute(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
}

std::time_t RealOfCivil(TCivilMinute c) {
  const std::time_t naive = static_cast<std::time_t>(c * 60);
  auto offsetAt = [](std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return static_cast<std::time_t>(tm.tm_gmtoff);
  };
  std::time_t a = naive - offsetAt(naive - 43200), b = naive - offsetAt(naive + 43200);
  if (a > b) std::swap(a, b);
  if (LocalCivil(a) == c) return a;
  if (LocalCivil(b) == c) return b;
  // The clock skips c: cron runs it at the first minute after the change.
  std::time_t t = a;
  while (LocalCivil(t) < c) t += 60;
  return t;
}

void CheckTrigger(const TTaskTrigger& t) {
  if (t.StartHour < 0 || t.StartHour > 23 || t.StartMinute < 0 || t.StartMinute > 59)
    throw Exception("The start time is not a time of day");
  if (t.BeginMonth < 1 || t.BeginMonth > 12 || t.BeginDay < 1 ||
      t.BeginDay > DaysInMonth(t.BeginYear, t.BeginMonth))
    throw Exception("The start date is not a date");
  switch (t.Type) {
    case TTriggerType::Daily:
      if (t.DaysInterval < 1 || t.DaysInterval > 365) throw Exception("Run every 1 to 365 days");
      if (t.RepeatInterval < 0 || t.RepeatDuration < 0)
        throw Exception("The repetition must not be negative");
      break;
    case TTriggerType::Weekly:
      if (t.WeeksInterval < 1 || t.WeeksInterval > 52) throw Exception("Run every 1 to 52 weeks");
      if ((t.DaysOfWeek & 0x7F) == 0) throw Exception("Choose at least one weekday");
      break;
    case TTriggerType::MonthlyDate:
      if (t.DaysOfMonth == 0) throw Exception("Choose at least one day of the month");
      if ((t.Months & 0xFFF) == 0) throw Exception("Choose at least one month");
      break;
    case TTriggerType::MonthlyDow:
      if (t.WeekNumber < 1 || t.WeekNumber > 5) throw Exception("Choose the week of the month");
      if ((t.DaysOfWeek & 0x7F) == 0) throw Exception("Choose at least one weekday");
      if ((t.Months & 0xFFF) == 0) throw Exception("Choose at least one month");
      break;
    case TTriggerType::Once:
    case TTriggerType::AtStartup:
      break;
  }
}

std::string CronFields(const TTaskTrigger& t) {
  CheckTrigger(t);
  const std::string m = std::to_string(t.StartMinute), h = std::to_string(t.StartHour);
  switch (t.Type) {
    case TTriggerType::Once:
      return m + " " + h + " " + std::to_string(t.BeginDay) + " " + std::to_string(t.BeginMonth) + " *";
    case TTriggerType::Daily: {
      if (!t.Repeats()) return m + " " + h + " * * *";
      const int n = t.RepeatInterval;
      const int step = 60 % n == 0 ? n : std::gcd(n, 60);
      const std::string minutes = step == 1
                                      ? std::string("0-59")
                                      : std::to_string(t.StartMinute % step) + "-59/" + std::to_string(step);
      // Every hour from the first run to the last, wrapped at midnight.
      const int first = t.StartOfDay() / 60, last = (t.StartOfDay() + LastRepeatOffset(t)) / 60;
      std::uint64_t mask = 0;
      for (int hour = first; hour <= last && hour < first + 24; ++hour)
        mask |= std::uint64_t{1} << (hour % 24);
      const std::string hours = RangeList(mask, 24);
      return minutes + " " + hours + " * * *";
    }
    case TTriggerType::Weekly:
      return m + " " + h + " * * " + BitList(t.DaysOfWeek & 0x7F, 7, 0);
    case TTriggerType::MonthlyDate:
      return m + " " + h + " " + BitList(t.DaysOfMonth, 31, 1) + " " + BitList(t.Months & 0xFFF, 12, 1) +
             " *";
    case TTriggerType::MonthlyDow: {
      const int k = t.WeekNumber;
      const std::string days =
          k == 5 ? std::string("22-31") : std::to_string((k - 1) * 7 + 1) + "-" + std::to_string(k * 7);
      return m + " " + h + " " + days + " " + BitList(t.Months & 0xFFF, 12, 1) + " *";
    }
    case TTriggerType::AtStartup:
      return "@reboot";
  }
  return "@reboot";
}

bool GuardPasses(const TTaskTrigger& t, TCivilMinute now) {
  const std::int64_t day = FloorDiv(now, 1440);
  switch (t.Type) {
    case TTriggerType::Once:
      return day == BeginDays(t);
    case TTriggerType::Daily:
      if (t.Repeats()) {
        for (std::int64_t s : {day, day - 1}) {
          if (!DayQualifiesDaily(t, s)) continue;
          const std::int64_t delta = now - (s * 1440 + t.StartOfDay());
          if (delta >= 0 && delta < t.RepeatDuration && delta % t.RepeatInterval == 0) return true;
        }
        return false;
      }
      return DayQualifiesDaily(t, day);
    case TTriggerType::Weekly: {
      if (t.WeeksInterval <= 1) return true;
      const std::int64_t weeks = (MondayOf(day) - MondayOf(BeginDays(t))) / 7;
      return weeks >= 0 && weeks % t.WeeksInterval == 0;
    }
    case TTriggerType::MonthlyDow: {
      if (!(t.DaysOfWeek & (1u << WeekdayOfDays(day)))) return false;
      if (t.WeekNumber < 5) return true;
      int y, m, d, y7, m7, d7;
      CivilFromDays(day, y, m, d);
      CivilFromDays(day + 7, y7, m7, d7);
      return m7 != m;
    }
    case TTriggerType::MonthlyDate:
    case TTriggerType::AtStartup:
      return true;
  }
  return true;
}

std::string ShellGuard(const TTaskTrigger& t) {
  std::string body;
  const std::string begin = std::to_string(BeginDays(t));
  switch (t.Type) {
    case TTriggerType::Once:
      body = "[ \"$day\" -eq " + begin + " ] || exit 0\n";
      break;
    case TTriggerType::Daily:
      if (t.Repeats()) {
        body = "ok=0\nfor s in $day $((day - 1)); do\n";
        if (t.DaysInterval > 1)
          body += "  { [ \"$s\" -ge " + begin + " ] && [ $(( (s - " + begin + ") % " +
                  std::to_string(t.DaysInterval) + " )) -eq 0 ]; } || continue\n";
        body += "  d=$((now_min - (s * 1440 + " + std::to_string(t.StartOfDay()) + ")))\n";
        body += "  if [ \"$d\" -ge 0 ] && [ \"$d\" -lt " + std::to_string(t.RepeatDuration) +
                " ] && [ $((d % " + std::to_string(t.RepeatInterval) +
                ")) -eq 0 ]; then ok=1; fi\ndone\n[ \"$ok\" -eq 1 ] || exit 0\n";
      } else if (t.DaysInterval > 1) {
        body = "{ [ \"$day\" -ge " + begin + " ] && [ $(( (day - " + begin + ") % " +
               std::to_string(t.DaysInterval) + " )) -eq 0 ]; } || exit 0\n";
      }
      break;
    case TTriggerType::Weekly:
      if (t.WeeksInterval > 1) {
        const std::string bm = std::to_string(MondayOf(BeginDays(t)));
        body = "mon=$((day - (wday + 6) % 7))\n{ [ \"$mon\" -ge " + bm + " ] && [ $(( (mon - " + bm +
               ") / 7 % " + std::to_string(t.WeeksInterval) + " )) -eq 0 ]; } || exit 0\n";
      }
      break;
    case TTriggerType::MonthlyDow: {
      std::string days;
      for (int i = 0; i < 7; ++i)
        if (t.DaysOfWeek & (1u << i)) days += (days.empty() ? "" : "|") + std::to_string(i);
      body = "case \"$wday\" in " + days + ") ;; *) exit 0 ;; esac\n";
      if (t.WeekNumber == 5)
        body +=
            "[ \"$(date -u -d \"@$(( (day + 7) * 86400 ))\" +%m)\" != \"$(date -u -d \"@$((day * 86400))\" "
            "+%m)\" ] || "
            "exit 0\n";
      break;
    }
    case TTriggerType::MonthlyDate:
    case TTriggerType::AtStartup:
      break;
  }
  if (body.empty()) return "";
  // The clock: civil minutes and days since 1970-01-01, weekday 0 = Sunday.
  return "now=${QUILLMET_TASK_NOW:-$(date '+%Y-%m-%d %H:%M')}\n"
         "day=$(( $(date -u -d \"${now% *}\" +%s) / 86400 ))\n"
         "hm=${now#* }; hh=${hm%:*}; mm=${hm#*:}; hh=${hh#0}; mm=${mm#0}\n"
         "now_min=$((day * 1440 + hh * 60 + mm))\n"
         "wday=$(( (day + 4) % 7 ))\n" +
         body;
}

std::vector<TCivilMinute> TriggerMinutesOfDay(const TTaskTrigger& t, std::int64_t day) {
  int y, m, d;
  CivilFromDays(day, y, m, d);
  const int wd = WeekdayOfDays(day);
  const TCivilMinute start = day * 1440 + t.StartOfDay();
  bool fires = false;
  switch (t.Type) {
    case TTriggerType::Once:
      fires = y == t.BeginYear && m == t.BeginMonth && d == t.BeginDay;
      break;
    case TTriggerType::Daily:
      if (!DayQualifiesDaily(t, day)) return {};
      if (t.Repeats()) {
        std::vector<TCivilMinute> out;
        for (int off = 0; off < t.RepeatDuration; off += t.RepeatInterval) out.push_back(start + off);
        return out;
      }
      fires = true;
      break;
    case TTriggerType::Weekly: {
      if (!(t.DaysOfWeek & (1u << wd))) return {};
      // Whole weeks between the Mondays, counted from the begin date's week.
      const std::int64_t b = BeginDays(t);
      const std::int64_t mondayBegin = b - (WeekdayOfDays(b) == 0 ? 6 : WeekdayOfDays(b) - 1);
      const std::int64_t mondayDay = day - (wd == 0 ? 6 : wd - 1);
      const std::int64_t w = (mondayDay - mondayBegin) / 7;
      fires = w >= 0 && w % t.WeeksInterval == 0;
      break;
    }
    case TTriggerType::MonthlyDate:
      fires = (t.Months & (1u << (m - 1))) && (t.DaysOfMonth & (std::uint32_t{1} << (d - 1)));
      break;
    case TTriggerType::MonthlyDow:
      fires = (t.Months & (1u << (m - 1))) && (t.DaysOfWeek & (1u << wd)) &&
              (t.WeekNumber == 5 ? d + 7 > DaysInMonth(y, m) : (d - 1) / 7 + 1 == t.WeekNumber);
      break;
    case TTriggerType::AtStartup:
      break;
  }
  if (!fires) return {};
  return {start};
}

std::optional<std::time_t> NextRunTime(const TTaskTrigger& t, std::time_t after) {
  if (t.Type == TTriggerType::AtStartup) return std::nullopt;
  const std::int64_t first = FloorDiv(LocalCivil(after), 1440) - 1;
  std::optional<std::time_t> best;
  // Eight years cover every weeks interval and 29 February.
  for (std::int64_t day = first; day < first + 8 * 366; ++day) {
    for (TCivilMinute c : TriggerMinutesOfDay(t, day)) {
      const std::time_t r = RealOfCivil(c);
      if (r > after && (!best || r < *best)) best = r;
    }
    if (best && day > FloorDiv(LocalCivil(*best), 1440) + 1) break;
  }
  return best;
}

std::string RepetitionSuffix(int n) {
  if (n <= 0) return "";
  if (n % 60 == 0) return " every " + std::to_string(n / 60) + " hour" + (n / 60 > 1 ? "s" : "");
  return " every " + std::to_string(n) + " minute" + (n > 1 ? "s" : "");
}

std::string TriggerText(const TTaskTrigger& t) {
  const std::string at = "At " + TwoDigits(t.StartHour) + ":" + TwoDigits(t.StartMinute);
  auto list = [](unsigned mask, int count, const char* const* names) {
    std::string out;
    for (int i = 0; i < count; ++i)
      if (mask & (1u << i)) out += (out.empty() ? "" : ", ") + std::string(names[i]);
    return out;
  };
  auto months = [&] {
    return (t.Months & 0xFFF) == 0xFFF ? std::string("every month") : list(t.Months, 12, MonthShort);
  };
  const std::string begin = DateText(t.BeginYear, t.BeginMonth, t.BeginDay);
  std::string text;
  switch (t.Type) {
    case TTriggerType::Once:
      return at + " on " + begin;
    case TTriggerType::Daily:
      text = at + (t.DaysInterval > 1 ? " every " + std::to_string(t.DaysInterval) + " days" : " every day") +
             ", starting " + begin;
      return text + RepetitionSuffix(t.RepeatInterval);
    case TTriggerType::Weekly:
      return at + " every " + list(t.DaysOfWeek, 7, WeekdayShort) + " of every " +
             (t.WeeksInterval > 1 ? std::to_string(t.WeeksInterval) + " weeks" : std::string("week")) +
             ", starting " + begin;
    case TTriggerType::MonthlyDate: {
      std::string days;
      for (int i = 0; i < 31; ++i)
        if (t.DaysOfMonth & (std::uint32_t{1} << i))
          days += (days.empty() ? "" : ", ") + std::to_string(i + 1);
      return at + " on day " + days + " of " + months();
    }
    case TTriggerType::MonthlyDow:
      return at + " on the " + WeekWords[std::clamp(t.WeekNumber, 1, 5) - 1] + " " +
             list(t.DaysOfWeek, 7, WeekdayShort) + " of " + months();
    case TTriggerType::AtStartup:
      return "At system startup";
  }
  return "";
}

std::string TriggerToText(const TTaskTrigger& t) {
  std::ostringstream s;
  s << "type=" << static_cast<int>(t.Type) << " begin=" << DateText(t.BeginYear, t.BeginMonth, t.BeginDay)
    << " start=" << TwoDigits(t.StartHour) << ":" << TwoDigits(t.StartMinute) << " days=" << t.DaysInterval
    << " weeks=" << t.WeeksInterval << " dow=" << t.DaysOfWeek << " dom=" << t.DaysOfMonth
    << " months=" << t.Months << " week=" << t.WeekNumber << " repeat=" << t.RepeatInterval
    << " duration=" << t.RepeatDuration;
  return s.str();
}

TTaskTrigger TriggerFromText(const std::string& text) {
  TTaskTrigger t;
  int type = -1;
  unsigned long dom = 0;
  if (std::sscanf(
          text.c_str(),
          "type=%d begin=%d-%d-%d start=%d:%d days=%d weeks=%d dow=%u dom=%lu months=%u week=%d repeat=%d "
          "duration=%d",
          &type, &t.BeginYear, &t.BeginMonth, &t.BeginDay, &t.StartHour, &t.StartMinute, &t.DaysInterval,
          &t.WeeksInterval, &t.DaysOfWeek, &dom, &t.Months, &t.WeekNumber, &t.RepeatInterval,
          &t.RepeatDuration) != 14 ||
      !(type == 0 || type == 1 || type == 2 || type == 3 || type == 4 || type == 6))
    throw Exception("Not a trigger: \"" + text + "\"");
  t.Type = static_cast<TTriggerType>(type);
  t.DaysOfMonth = static_cast<std::uint32_t>(dom);
  CheckTrigger(t);
  return t;
}

}  // namespace qm
