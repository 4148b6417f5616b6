// A scheduled task's trigger, its crontab form and the wrapper's guard.
// cron's five fields cannot say every trigger (every n days, every n weeks,
// the k-th weekday of a month, a repetition that does not divide the hour),
// so the crontab line fires at the smallest superset of the trigger's minutes
// and the guard, run first by the wrapper, lets only the trigger's own minutes
// through. Day-of-month and day-of-week are never both restricted on one line
// because cron ORs them.
//
// Times are civil (wall-clock) local times counted in minutes; the mapping to
// real instants follows cron at daylight-saving changes: a minute the clock
// skips runs at the first minute after the change, a minute the clock repeats
// runs once, at its first occurrence.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace qm {

enum class TTriggerType { Once = 0, Daily = 1, Weekly = 2, MonthlyDate = 3, MonthlyDow = 4, AtStartup = 6 };

// Day-of-week bits: Sunday 1 ... Saturday 64. Month bits: January 1 ... December 2048.
// Day of month n is bit 1 << (n - 1). WeekNumber 1 to 4, 5 = last.
struct TTaskTrigger {
  TTriggerType Type = TTriggerType::Daily;
  int BeginYear = 2000, BeginMonth = 1, BeginDay = 1;
  int StartHour = 0, StartMinute = 0;
  int DaysInterval = 1;
  int WeeksInterval = 1;
  unsigned DaysOfWeek = 0;
  std::uint32_t DaysOfMonth = 0;
  unsigned Months = 0;
  int WeekNumber = 1;
  // Repetition in minutes for a daily trigger: 0 or 1440 and above = none.
  int RepeatInterval = 0;
  int RepeatDuration = 0;

  bool Repeats() const;
  int StartOfDay() const { return StartHour * 60 + StartMinute; }
  bool operator==(const TTaskTrigger&) const = default;
};

// A civil minute: days since 1970-01-01 * 1440 + minute of the day.
using TCivilMinute = std::int64_t;
std::int64_t DaysFromCivil(int y, int m, int d);
void CivilFromDays(std::int64_t days, int& y, int& m, int& d);
int WeekdayOfDays(std::int64_t days);  // 0 = Sunday
TCivilMinute CivilMinute(int y, int mo, int d, int h, int mi);
// The local civil minute of a real instant (the process's time zone).
TCivilMinute LocalCivil(std::time_t t);
// The real instant cron runs a civil minute at (see above).
std::time_t RealOfCivil(TCivilMinute c);

// Raises a message naming the first field that is out of range or missing
// ("Choose at least one weekday", ...).
void CheckTrigger(const TTaskTrigger& trigger);

// The five time fields of the crontab line ("15 6 * * 1,2,3,4,5"), or "@reboot".
std::string CronFields(const TTaskTrigger& trigger);
// Whether the guard lets a run at civil minute now through.
bool GuardPasses(const TTaskTrigger& trigger, TCivilMinute now);
// The guard as POSIX shell text: reads the test clock QUILLMET_TASK_NOW
// ("YYYY-MM-DD HH:MM", local) or the system clock, exits 0 when the trigger
// does not fire now. Empty when the fields say everything.
std::string ShellGuard(const TTaskTrigger& trigger);

// The trigger's civil minutes whose day (the day of the start time) is day.
std::vector<TCivilMinute> TriggerMinutesOfDay(const TTaskTrigger& trigger, std::int64_t day);
// The first real instant after after at which the trigger runs; none when it
// never runs again (or runs at start-up only).
std::optional<std::time_t> NextRunTime(const TTaskTrigger& trigger, std::time_t after);

// "At 06:15 every Mon, Tue of every week, starting 05.01.2027" style text,
// followed by the repetition suffix (" every 5 minutes", " every 2 hours").
std::string TriggerText(const TTaskTrigger& trigger);
std::string RepetitionSuffix(int intervalMinutes);

// The trigger as one header line of the wrapper and back.
std::string TriggerToText(const TTaskTrigger& trigger);
TTaskTrigger TriggerFromText(const std::string& text);

}  // namespace qm
