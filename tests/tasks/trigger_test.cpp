#include <gtest/gtest.h>

#include <bitset>
#include <cstdlib>
#include <map>
#include <sstream>

#include "common/UException.h"
#include "tasks/UTaskTrigger.h"

namespace qm {
namespace {

TTaskTrigger Make(TTriggerType type, int h, int m) {
  TTaskTrigger t;
  t.Type = type;
  t.BeginYear = 2027;
  t.BeginMonth = 1;
  t.BeginDay = 4;  // a Monday
  t.StartHour = h;
  t.StartMinute = m;
  return t;
}

// The triggers of the cron-form table, one per row and variant.
struct TRow {
  const char* What;
  TTaskTrigger Trigger;
  const char* Fields;
};

std::vector<TRow> Rows() {
  std::vector<TRow> rows;
  auto once = Make(TTriggerType::Once, 6, 15);
  once.BeginMonth = 3, once.BeginDay = 5;
  rows.push_back({"once", once, "15 6 5 3 *"});
  rows.push_back({"daily", Make(TTriggerType::Daily, 6, 15), "15 6 * * *"});
  auto rep15 = Make(TTriggerType::Daily, 8, 7);
  rep15.RepeatInterval = 15, rep15.RepeatDuration = 120;
  rows.push_back({"daily every 15 minutes for 2 hours", rep15, "7-59/15 8-9 * * *"});
  auto rep45 = Make(TTriggerType::Daily, 8, 0);
  rep45.RepeatInterval = 45, rep45.RepeatDuration = 180;
  rows.push_back({"daily every 45 minutes (not dividing the hour)", rep45, "0-59/15 8-10 * * *"});
  auto repNight = Make(TTriggerType::Daily, 22, 10);
  repNight.RepeatInterval = 30, repNight.RepeatDuration = 240;
  rows.push_back({"daily every 30 minutes over midnight", repNight, "10-59/30 0-1,22-23 * * *"});
  auto every3 = Make(TTriggerType::Daily, 2, 30);
  every3.DaysInterval = 3;
  rows.push_back({"every 3 days", every3, "30 2 * * *"});
  auto weekly = Make(TTriggerType::Weekly, 6, 15);
  weekly.DaysOfWeek = 2 | 32, weekly.WeeksInterval = 2;
  weekly.BeginDay = 7;  // a Thursday: weeks count from its Monday
  rows.push_back({"weekly Mon, Fri every 2 weeks", weekly, "15 6 * * 1,5"});
  auto dates = Make(TTriggerType::MonthlyDate, 6, 15);
  dates.DaysOfMonth = 1u | 1u << 14 | 1u << 30, dates.Months = 1 | 8;
  rows.push_back({"monthly by dates and months", dates, "15 6 1,15,31 1,4 *"});
  auto second = Make(TTriggerType::MonthlyDow, 6, 15);
  second.WeekNumber = 2, second.DaysOfWeek = 4, second.Months = 0xFFF;
  rows.push_back({"second Tuesday", second, "15 6 8-14 * *"});
  auto last = Make(TTriggerType::MonthlyDow, 23, 59);
  last.WeekNumber = 5, last.DaysOfWeek = 32, last.Months = 0xFFF & ~2u;
  rows.push_back({"last Friday, not in February", last, "59 23 22-31 1,3,4,5,6,7,8,9,10,11,12 *"});
  rows.push_back({"at start-up", Make(TTriggerType::AtStartup, 0, 0), "@reboot"});
  auto daily0230 = Make(TTriggerType::Daily, 2, 30);
  rows.push_back({"daily in the hour daylight saving skips and repeats", daily0230, "30 2 * * *"});
  return rows;
}

std::vector<std::string> Split(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A cron field as the set of values it matches.
std::bitset<64> ParseField(const std::string& field, int lo, int hi) {
  std::bitset<64> set;
  std::stringstream in(field);
  for (std::string part; std::getline(in, part, ',');) {
    int step = 1;
    if (auto slash = part.find('/'); slash != std::string::npos) {
      step = std::stoi(part.substr(slash + 1));
      part = part.substr(0, slash);
    }
    int a = lo, b = hi;
    if (part != "*") {
      auto dash = part.find('-');
      a = std::stoi(part.substr(0, dash));
      b = dash == std::string::npos ? a : std::stoi(part.substr(dash + 1));
    }
    for (int v = a; v <= b; v += step) set.set(static_cast<size_t>(v));
  }
  return set;
}

struct TCronEntry {
  std::bitset<64> Minute, Hour, Dom, Month, Dow;
  bool DomStar, DowStar;
  explicit TCronEntry(const std::string& fields) {
    auto f = Split(fields);
    Minute = ParseField(f[0], 0, 59), Hour = ParseField(f[1], 0, 23), Dom = ParseField(f[2], 1, 31);
    Month = ParseField(f[3], 1, 12), Dow = ParseField(f[4], 0, 7);
    DomStar = f[2] == "*", DowStar = f[4] == "*";
  }
  bool Matches(TCivilMinute c) const {
    const std::int64_t day = c / 1440;
    int y, m, d;
    CivilFromDays(day, y, m, d);
    const int minute = static_cast<int>(c % 1440);
    if (!Minute[static_cast<size_t>(minute % 60)] || !Hour[static_cast<size_t>(minute / 60)] ||
        !Month[static_cast<size_t>(m)])
      return false;
    const bool domOk = Dom[static_cast<size_t>(d)], dowOk = Dow[static_cast<size_t>(WeekdayOfDays(day))];
    // cron ORs the two day fields when both are restricted.
    if (!DomStar && !DowStar) return domOk || dowOk;
    return domOk && dowOk;
  }
};

class TZone {
 public:
  explicit TZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) Old_ = old, Had_ = true;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~TZone() {
    if (Had_)
      setenv("TZ", Old_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::string Old_;
  bool Had_ = false;
};

TEST(TaskTrigger, EachTriggerHasItsCronLineAndNeverRestrictsBothDayFields) {
  for (const TRow& row : Rows()) {
    SCOPED_TRACE(row.What);
    EXPECT_EQ(CronFields(row.Trigger), row.Fields);
    const auto f = Split(row.Fields);
    if (f.size() == 5) {
      EXPECT_TRUE(f[2] == "*" || f[4] == "*");
      // Jobs with "*" in minute or hour are run by cron on the new time at a
      // daylight-saving change, the others as fixed times; the guard and the
      // next-run time assume fixed times.
      EXPECT_NE(f[0][0], '*');
      EXPECT_NE(f[1][0], '*');
    }
  }
}

TEST(TaskTrigger, GuardAtChosenMinutes) {
  auto rows = Rows();
  struct Case {
    size_t Row;
    int Y, Mo, D, H, Mi;
    bool Passes;
  } cases[] = {
      {0, 2027, 3, 5, 6, 15, true},    {0, 2028, 3, 5, 6, 15, false},  {2, 2027, 2, 1, 8, 7, true},
      {2, 2027, 2, 1, 9, 52, true},    {2, 2027, 2, 1, 10, 7, false},  {3, 2027, 2, 1, 8, 45, true},
      {3, 2027, 2, 1, 8, 15, false},   {4, 2027, 2, 2, 1, 40, true},   {4, 2027, 2, 2, 2, 10, false},
      {5, 2027, 1, 7, 2, 30, true},    {5, 2027, 1, 8, 2, 30, false},  {5, 2027, 1, 3, 2, 30, false},
      {6, 2027, 1, 4, 6, 15, true},    {6, 2027, 1, 11, 6, 15, false}, {6, 2027, 1, 22, 6, 15, true},
      {8, 2027, 1, 12, 6, 15, true},   {8, 2027, 1, 13, 6, 15, false}, {9, 2027, 1, 29, 23, 59, true},
      {9, 2027, 1, 22, 23, 59, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(rows[c.Row].What) + " at " + std::to_string(c.Mo) + "/" + std::to_string(c.D) +
                 " " + std::to_string(c.H) + ":" + std::to_string(c.Mi));
    EXPECT_EQ(GuardPasses(rows[c.Row].Trigger, CivilMinute(c.Y, c.Mo, c.D, c.H, c.Mi)), c.Passes);
  }
}

// Every minute of 2027 in a zone: where cron (Debian's rules at clock
// changes: a skipped fixed time runs right after the change, a repeated one
// runs once) finds the fields matching and the guard passing must be exactly
// where the trigger runs; the next-run time agrees at sampled instants.
void SimulateYear(const char* zone) {
  TZone tz(zone);
  const std::time_t from = RealOfCivil(CivilMinute(2027, 1, 1, 0, 0));
  const std::time_t to = RealOfCivil(CivilMinute(2028, 1, 1, 0, 0));
  for (const TRow& row : Rows()) {
    if (row.Trigger.Type == TTriggerType::AtStartup) continue;
    SCOPED_TRACE(std::string(zone) + ": " + row.What);
    // Expected runs in 2027, and in 2027 and 2028 for the next-run times.
    std::map<std::time_t, int> expected, later, ran;
    const std::int64_t firstDay = DaysFromCivil(2026, 12, 31), lastDay = DaysFromCivil(2028, 12, 31);
    for (std::int64_t day = firstDay; day <= lastDay; ++day)
      for (TCivilMinute c : TriggerMinutesOfDay(row.Trigger, day)) {
        const std::time_t t = RealOfCivil(c);
        ++later[t];
        if (t >= from && t < to) ++expected[t];
      }
    const TCronEntry cron(CronFields(row.Trigger));
    TCivilMinute reached = LocalCivil(from - 60);
    for (std::time_t t = from; t < to; t += 60) {
      const TCivilMinute now = LocalCivil(t);
      for (TCivilMinute v = reached + 1; v <= now; ++v)
        if (cron.Matches(v) && GuardPasses(row.Trigger, now)) ++ran[t];
      if (now > reached) reached = now;
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(ran, expected);
    // Next run from sampled instants: the first expected instant after it.
    for (std::time_t t = from; t < to - 40 * 86400; t += 7919 * 60 + 17) {
      auto next = later.upper_bound(t);
      auto got = NextRunTime(row.Trigger, t);
      if (next == later.end()) {
        EXPECT_EQ(row.Trigger.Type, TTriggerType::Once);
        EXPECT_FALSE(got.has_value());
        continue;
      }
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, next->first) << "after " << t;
    }
  }
}

TEST(TaskTrigger, YearOfMinutesInUtc) {
  SimulateYear("UTC");
}
TEST(TaskTrigger, YearOfMinutesInBerlin) {
  SimulateYear("Europe/Berlin");
}

TEST(TaskTrigger, DaylightSavingChangesRunTheSkippedTimeOnceAndTheRepeatedTimeOnce) {
  TZone tz("Europe/Berlin");
  const TTaskTrigger t = Rows().back().Trigger;  // daily 02:30
  // 28 March 2027: 02:00 CET is followed by 03:00 CEST; the job runs at 03:00.
  EXPECT_EQ(*NextRunTime(t, RealOfCivil(CivilMinute(2027, 3, 28, 1, 0))),
            RealOfCivil(CivilMinute(2027, 3, 28, 3, 0)));
  // 31 October 2027: 02:30 happens twice; the job runs at the first (00:30 UTC).
  const std::time_t first = *NextRunTime(t, RealOfCivil(CivilMinute(2027, 10, 31, 1, 0)));
  EXPECT_EQ(first, static_cast<std::time_t>(DaysFromCivil(2027, 10, 31) * 86400 + 30 * 60));
  EXPECT_EQ(LocalCivil(*NextRunTime(t, first)), CivilMinute(2027, 11, 1, 2, 30));
}

TEST(TaskTrigger, StartUpAndOnceInThePastHaveNoNextRun) {
  auto rows = Rows();
  EXPECT_FALSE(NextRunTime(rows[10].Trigger, 0).has_value());
  EXPECT_FALSE(NextRunTime(rows[0].Trigger, RealOfCivil(CivilMinute(2027, 3, 5, 6, 15))).has_value());
}

// The wrapper's shell guard, run with the test clock, agrees with the C++
// guard: at the trigger's minutes, a minute later, a day later and a week later.
TEST(TaskTrigger, ShellGuardAgreesWithTheGuard) {
  TZone tz("UTC");
  for (const TRow& row : Rows()) {
    const std::string guard = ShellGuard(row.Trigger);
    if (guard.empty()) continue;
    SCOPED_TRACE(row.What);
    std::vector<TCivilMinute> samples;
    for (std::int64_t day = DaysFromCivil(2027, 1, 1); day < DaysFromCivil(2028, 1, 1) && samples.size() < 24;
         ++day)
      for (TCivilMinute c : TriggerMinutesOfDay(row.Trigger, day))
        if (samples.size() < 24)
          for (TCivilMinute s : {c, c + 1, c + 1440, c + 7 * 1440, c - 3 * 1440}) samples.push_back(s);
    ASSERT_FALSE(samples.empty());
    // One shell run answers every sample: "1" where the guard let it through.
    std::string script = "run() {\n( QUILLMET_TASK_NOW=\"$1\"\n" + guard +
                         "exit 3 ); [ $? -eq 3 ] && printf 1 || printf 0\n}\n";
    std::string want;
    for (TCivilMinute s : samples) {
      int y, m, d;
      CivilFromDays(s / 1440, y, m, d);
      char now[32];
      std::snprintf(now, sizeof now, "%04d-%02d-%02d %02d:%02d", y, m, d, static_cast<int>(s % 1440 / 60),
                    static_cast<int>(s % 60));
      script += std::string("run '") + now + "'\n";
      want += GuardPasses(row.Trigger, s) ? '1' : '0';
    }
    EXPECT_NE(want.find('1'), std::string::npos);
    EXPECT_NE(want.find('0'), std::string::npos);
    FILE* p = popen(("/bin/sh -c '" +
                     [&] {
                       std::string q;
                       for (char c : script) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
                       return q;
                     }() +
                     "'")
                        .c_str(),
                    "r");
    ASSERT_NE(p, nullptr);
    std::string got;
    for (int c; (c = fgetc(p)) != EOF;) got += static_cast<char>(c);
    pclose(p);
    EXPECT_EQ(got, want);
  }
}

TEST(TaskTrigger, ScheduleTextRepetitionSuffix) {
  struct Case {
    int Interval;
    const char* Suffix;
  } cases[] = {{1440, " every 24 hours"}, {45, " every 45 minutes"}, {120, " every 2 hours"},
               {1, " every 1 minute"},    {60, " every 1 hour"},     {0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Interval);
    EXPECT_EQ(RepetitionSuffix(c.Interval), c.Suffix);
  }
  auto t = Make(TTriggerType::Daily, 6, 15);
  t.RepeatInterval = 1440, t.RepeatDuration = 1440;
  EXPECT_EQ(TriggerText(t), "At 06:15 every day, starting 2027-01-04 every 24 hours");
  EXPECT_EQ(CronFields(t), "15 6 * * *");
}

TEST(TaskTrigger, TextFormRoundTripsAndBadTriggersAreRefused) {
  for (const TRow& row : Rows()) {
    SCOPED_TRACE(row.What);
    EXPECT_EQ(TriggerFromText(TriggerToText(row.Trigger)), row.Trigger);
  }
  auto weekly = Make(TTriggerType::Weekly, 6, 0);
  EXPECT_THROW(CronFields(weekly), Exception);
  auto monthly = Make(TTriggerType::MonthlyDate, 6, 0);
  monthly.DaysOfMonth = 1;
  EXPECT_THROW(CronFields(monthly), Exception);
  EXPECT_THROW(TriggerFromText("type=9 begin=x"), Exception);
}

}  // namespace
}  // namespace qm
