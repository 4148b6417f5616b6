// Text dates whose day and month can be read either way (01/03/2024), and typed
// date cells under a detected format, loaded by the program into the test
// database (straight into the table, or as an SQL file the program then runs)
// and compared with the workbook: the column's order decided from all its
// values, else the locale's; contradicting values refused before any row; a
// typed cell's whole value kept whatever its display format shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "TypedBook.h"
#include "app/AppFixtures.h"
#include "app/UCmdLineProcessor.h"
#include "db/access/TestDatabase.h"

namespace qm {
namespace {

using namespace test;

std::string Q(const std::string& table) {
  return "\"" + TestDbConfig().Schema + "\".\"" + table + "\"";
}

// The per-user folder of a run, with the locale's short date format set in config.ini.
std::string HomeWithShortDate(const TTempDir& dir, const std::string& shortDate) {
  std::filesystem::create_directories(dir.File("home/Quillmet"));
  dir.Write("home/Quillmet/config.ini", "[Locale]\r\nShortDateFormat=" + shortDate + "\r\n");
  return dir.File("home");
}

// Where the session writes: into the table, or an SQL file that is then run into it.
enum class TTarget { Table, SqlFile };
const TTarget Targets[] = {TTarget::Table, TTarget::SqlFile};

const char* TargetName(TTarget t) {
  return t == TTarget::Table ? "into the table" : "as an SQL file";
}

// Loads a book into a table made afresh with the given columns; returns the exit status
// of the load (or of writing the SQL file) and fills the log's lines. A written SQL file
// is run into the table; one whose item failed must hold no row, unless the item was kept
// with some of its rows in the bad file (`partlyKept`).
int LoadIntoNewTable(TUniConnection& c, const TTempDir& dir, const char* table, const std::string& columns,
                     const TBookSpec& spec, const std::string& destFields, const std::string& shortDate,
                     TTarget target, TStringList& logLines, bool partlyKept = false) {
  Exec(c, "drop table if exists " + Q(table));
  Exec(c, "create table " + Q(table) + " (" + columns + ")");
  const std::string book = dir.Write("book.xlsx", XlsxBytes(spec));
  const std::string log = dir.File("load.log");
  const std::string script = dir.File("load.sql");
  std::filesystem::remove(script);
  std::string session = TypedSession(dir, "load.xlf", book, table, destFields);
  if (target == TTarget::SqlFile)
    session =
        dir.Write("load.xlf", ReadFileBytes(session) + "SaveTo=SQL File\r\nSaveToSqlFile=" + script + "\r\n");
  const int status = RunSession(session, log, HomeWithShortDate(dir, shortDate));
  logLines = LogLines(log);
  if (target == TTarget::SqlFile && std::filesystem::exists(script)) {
    const std::string text = ReadFileBytes(script);
    if (status != ExitSuccess && !partlyKept) {
      EXPECT_EQ(text.find("insert into"), std::string::npos) << text;
    } else {
      const std::string runLog = dir.File("run.log");
      EXPECT_EQ(RunProgram(QuillmetPath(), With({"sql=" + script, "logfile=" + runLog}, TestDbLogonParams())),
                ExitSuccess)
          << ReadFileBytes(runLog) << text;
    }
  }
  return status;
}

// A sheet of ID (1, 2, ...) and D, a text per row.
TBookSpec TextDates(const TStringList& texts) {
  TBookSpec spec;
  spec.Header = {"ID", "D"};
  for (size_t i = 0; i < texts.size(); ++i)
    spec.Rows.push_back({Num(static_cast<double>(i + 1)), Txt(texts[i])});
  return spec;
}

// A case of typed rows loaded into a table and compared with the rows it then holds.
struct TRowsCase {
  const char* name;
  std::vector<std::vector<TCellSpec>> rows;
  const char* format;  // every date field's format
  int exit;
  TStringList table;
  bool partlyKept = false;  // a failed item whose other rows are kept
};

// Runs each case into the table and as an SQL file; `destFields` has "%" for the format.
void CheckRowsCases(TUniConnection& c, const char* table, const TStringList& header,
                    const std::string& columns, const std::string& destFields, const std::string& query,
                    const std::vector<TRowsCase>& cases) {
  for (const TRowsCase& k : cases)
    for (const TTarget target : Targets) {
      SCOPED_TRACE(std::string(k.name) + ", " + TargetName(target));
      TTempDir dir;
      TBookSpec spec;
      spec.Header = header;
      spec.Rows = k.rows;
      TStringList lines;
      EXPECT_EQ(LoadIntoNewTable(c, dir, table, columns, spec, ReplaceAll(destFields, "%", k.format),
                                 "M/d/yyyy", target, lines, k.partlyKept),
                k.exit)
          << JoinStrings(lines, "\n");
      EXPECT_EQ(QueryRows(c, query), k.table) << JoinStrings(lines, "\n");
    }
}

std::string Day(int day, int month) {
  return (day < 10 ? "0" : "") + std::to_string(day) + "/" + (month < 10 ? "0" : "") + std::to_string(month) +
         "/2024";
}

std::string Iso(int month, int day) {
  return std::string("2024-") + (month < 10 ? "0" : "") + std::to_string(month) + "-" +
         (day < 10 ? "0" : "") + std::to_string(day);
}

TEST(DateOrder, TheColumnsValuesOrTheLocaleDecideAndNeverBothOrders) {
  QM_REQUIRE_TEST_DB(c);
  const char* const table = "DO_TEXT";
  // 1 to 20 March written day first: rows 2 to 13 read either way, 14 to 21 prove day first.
  TStringList march, marchIso, ambiguous, ambiguousDayFirst, ambiguousMonthFirst;
  for (int d = 1; d <= 20; ++d) {
    march.push_back(Day(d, 3));
    marchIso.push_back(std::to_string(d) + "|" + Iso(3, d));
  }
  for (int d = 1; d <= 12; ++d) {
    ambiguous.push_back(Day(d, 3));
    ambiguousDayFirst.push_back(std::to_string(d) + "|" + Iso(3, d));
    ambiguousMonthFirst.push_back(std::to_string(d) + "|" + Iso(d, 3));
  }
  struct Case {
    const char* name;
    TStringList texts;
    const char* format;
    const char* shortDate;  // the locale's
    int exit;
    TStringList table;    // "ID|yyyy-mm-dd" rows
    std::string logText;  // a line of the log holds it (empty: not checked)
  } cases[] = {
      {"auto detect", march, "auto detect", "M/d/yyyy", ExitSuccess, marchIso, ""},
      {"detect per record", march, "detect per record", "M/d/yyyy", ExitSuccess, marchIso, ""},
      {"empty format", march, "", "M/d/yyyy", ExitSuccess, marchIso, ""},
      {"undecided, a day-first locale", ambiguous, "auto detect", "dd/MM/yyyy", ExitSuccess,
       ambiguousDayFirst,
       "Column B \"D\": dates such as 01/03/2024 read day first (the samples do not decide; the locale's "
       "order)"},
      {"undecided, a month-first locale", ambiguous, "detect per record", "M/d/yyyy", ExitSuccess,
       ambiguousMonthFirst,
       "Column B \"D\": dates such as 01/03/2024 read month first (the samples do not decide; the locale's "
       "order)"},
      {"values of both orders",
       {"13/03/2024", "01/03/2024", "02/03/2024", "03/14/2024"},
       "auto detect",
       "dd/MM/yyyy",
       ExitItemFailed,
       {},
       "Column B \"D\": the dates read in both orders: row 2 (13/03/2024) can only be read day first, row 5 "
       "(03/14/2024) only month first"},
      {"per record, other layouts beside",
       {"2024-03-05", "01/03/2024", "25/03/2024"},
       "detect per record",
       "M/d/yyyy",
       ExitSuccess,
       {"1|2024-03-05", "2|2024-03-01", "3|2024-03-25"},
       ""},
  };
  for (const Case& k : cases)
    for (const TTarget target : Targets) {
      SCOPED_TRACE(std::string(k.name) + ", " + TargetName(target));
      TTempDir dir;
      const TBookSpec spec = TextDates(k.texts);
      TStringList lines;
      EXPECT_EQ(
          LoadIntoNewTable(*c, dir, table, "\"ID\" number(9), \"D\" date", spec,
                           std::string("ID,NUMBER,,|D,DATE,") + k.format + ",", k.shortDate, target, lines),
          k.exit)
          << JoinStrings(lines, "\n");
      EXPECT_EQ(QueryRows(*c, "select \"ID\", to_char(\"D\", 'YYYY-MM-DD') from " + Q(table) + " order by 1"),
                k.table);
      if (!k.logText.empty()) {
        // Once for the column, not once per value.
        const auto count = std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
          return l.find(k.logText) != std::string::npos;
        });
        EXPECT_EQ(count, 1) << JoinStrings(lines, "\n");
      }
    }
  Exec(*c, "drop table if exists " + Q(table));
}

// 2024-03-05 12:30:15.250 shown as yyyy-mm-dd hh:mm.
constexpr double Stamp = 45356 + (12 * 3600 + 30 * 60 + 15.25) / 86400;

TEST(DateOrder, TypedDateCellsKeepTheirValueUnderADetectedFormat) {
  QM_REQUIRE_TEST_DB(c);
  const char* const table = "DO_TYPED";
  // The table's rows: "ID|timestamp|date".
  const std::vector<TRowsCase> cases = {
      {"empty format",
       {{Num(1), Num(Stamp, "yyyy-mm-dd hh:mm"), Num(Stamp, "yyyy-mm-dd hh:mm")}},
       "",
       ExitSuccess,
       {"1|2024-03-05 12:30:15.250|2024-03-05 12:30:15"}},
      {"auto detect",
       {{Num(1), Num(Stamp, "yyyy-mm-dd hh:mm"), Num(Stamp, "dd/mm/yyyy")}},
       "auto detect",
       ExitSuccess,
       {"1|2024-03-05 12:30:15.250|2024-03-05 12:30:15"}},
      {"typed cells among date texts",
       {{Num(1), Num(Stamp, "yyyy-mm-dd hh:mm"), Num(Stamp, "yyyy-mm-dd hh:mm")},
        {Num(2), Txt("25/03/2024 10:00:00"), Txt("25/03/2024")}},
       "auto detect",
       ExitSuccess,
       {"1|2024-03-05 12:30:15.250|2024-03-05 12:30:15", "2|2024-03-25 10:00:00.000|2024-03-25 00:00:00"}},
      // A format the session gives still refuses what it cannot hold.
      {"a format given",
       {{Num(1), Num(Stamp, "yyyy-mm-dd hh:mm"), Num(Stamp, "yyyy-mm-dd hh:mm")}},
       "YYYY-MM-DD HH24:MI",
       ExitItemFailed,
       {}},
  };
  CheckRowsCases(*c, table, {"ID", "T", "D"}, "\"ID\" number(9), \"T\" timestamp(3), \"D\" date",
                 "ID,NUMBER,,|T,TIMESTAMP,%,|D,DATE,%,",
                 "select \"ID\", to_char(\"T\", 'YYYY-MM-DD HH24:MI:SS.FF3'), to_char(\"D\", 'YYYY-MM-DD "
                 "HH24:MI:SS') from " +
                     Q(table) + " order by 1",
                 cases);
  Exec(*c, "drop table if exists " + Q(table));
}

// "Detect per record" (chosen, or taken by a detected column that mixes typed cells and
// texts) keeps every part a value holds: fraction digits past the millisecond and the
// zone's offset; a finer fraction than the field can keep is refused, not cut.
TEST(DateOrder, PerRecordValuesKeepTheirFractionAndZone) {
  QM_REQUIRE_TEST_DB(c);
  const char* const table = "DO_PARTS";
  // 2026-01-05 10:00:00.250 as a typed cell.
  const double typed = 46027 + 10.0 / 24 + 0.25 / 86400;
  // The table's rows: "ID|zoned, at UTC|timestamp|date".
  const std::vector<TRowsCase> cases = {
      {"offsets and microseconds",
       {{Num(1), Txt("2026-01-05 10:00:00.123456+02:00"), Txt("2026-01-05 10:00:00.123456"),
         Txt("2026-01-05 10:00:00.5")},
        {Num(2), Txt("2026-01-05 10:00:00.123456-05:30"), Txt("2026-01-05 10:00:00.999999"),
         Txt("01/05/2026 10:00:59")}},
       "detect per record",
       ExitSuccess,
       {"1|2026-01-05 08:00:00.123456|2026-01-05 10:00:00.123456|2026-01-05 10:00:00",
        "2|2026-01-05 15:30:00.123456|2026-01-05 10:00:00.999999|2026-01-05 10:00:59"}},
      {"a detected column of typed cells and zoned texts",
       {{Num(1), Txt("2026-01-05 10:00:00.123456+02:00"), Txt("2026-01-05 10:00:00.123456"),
         Txt("2026-01-05")},
        {Num(2), Num(typed, "yyyy-mm-dd hh:mm"), Num(typed, "yyyy-mm-dd hh:mm"), Num(typed, "yyyy-mm-dd")}},
       "auto detect",
       ExitSuccess,
       {"1|2026-01-05 08:00:00.123456|2026-01-05 10:00:00.123456|2026-01-05 00:00:00",
        "2|2026-01-05 10:00:00.250000|2026-01-05 10:00:00.250000|2026-01-05 10:00:00"}},
      {"a fraction finer than microseconds",
       {{Num(1), Txt("2026-01-05 10:00:00.1234567 +02:00"), Txt("2026-01-05 10:00:00"), Txt("2026-01-05")},
        {Num(2), Txt("2026-01-05 10:00:00.1234560 +02:00"), Txt("2026-01-05 10:00:00"), Txt("2026-01-05")}},
       "detect per record",
       ExitItemFailed,
       {"2|2026-01-05 08:00:00.123456|2026-01-05 10:00:00.000000|2026-01-05 00:00:00"},
       true},
  };
  CheckRowsCases(
      *c, table, {"ID", "Z", "T", "D"},
      "\"ID\" number(9), \"Z\" timestamp(6) with time zone, \"T\" timestamp(6), \"D\" date",
      "ID,NUMBER,,|Z,TIMESTAMP WITH TIME ZONE,%,|T,TIMESTAMP,%,|D,DATE,%,",
      "select \"ID\", to_char(\"Z\" at time zone 'UTC', 'YYYY-MM-DD HH24:MI:SS.FF6'), "
      "to_char(\"T\", 'YYYY-MM-DD HH24:MI:SS.FF6'), to_char(\"D\", 'YYYY-MM-DD HH24:MI:SS') from " +
          Q(table) + " order by 1",
      cases);
  Exec(*c, "drop table if exists " + Q(table));
}

// A text date column of one known layout loads by it (twelve-hour clocks included); one
// whose values match no layout is refused once, before any row, saying what to do.
TEST(DateOrder, UndetectableLayoutsAreRefusedOncePerColumn) {
  QM_REQUIRE_TEST_DB(c);
  const char* const table = "DO_LAYOUT";
  struct Case {
    const char* name;
    TStringList texts;
    int exit;
    TStringList table;
    const char* message;  // a line of the log ("" for none)
  } cases[] = {
      {"twelve-hour clock",
       {"2026-01-05 1:05 PM", "2026-01-06 11:30 am", "2026-01-07 12:00 AM"},
       ExitSuccess,
       {"1|2026-01-05 13:05:00", "2|2026-01-06 11:30:00", "3|2026-01-07 00:00:00"},
       ""},
      {"no known layout",
       {"5th of January 2026", "6th of January 2026"},
       ExitItemFailed,
       {},
       "Column B \"D\": the date layout could not be detected (no value matches a known layout, such as "
       "\"5th of "
       "January 2026\"); give the field \"D\" the date format of its values in the session (for example "
       "YYYY-MM-DD HH:MI AM)"},
  };
  for (const Case& k : cases)
    for (const TTarget target : Targets) {
      SCOPED_TRACE(std::string(k.name) + ", " + TargetName(target));
      TTempDir dir;
      const TBookSpec spec = TextDates(k.texts);
      TStringList lines;
      EXPECT_EQ(LoadIntoNewTable(*c, dir, table, "\"ID\" number(9), \"D\" date", spec, "ID,NUMBER,,|D,DATE,,",
                                 "M/d/yyyy", target, lines),
                k.exit)
          << JoinStrings(lines, "\n");
      EXPECT_EQ(QueryRows(*c, "select \"ID\", to_char(\"D\", 'YYYY-MM-DD HH24:MI:SS') from " + Q(table) +
                                  " order by 1"),
                k.table);
      if (*k.message) {
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(k.message) != std::string::npos; }),
                  1)
            << JoinStrings(lines, "\n");
        EXPECT_EQ(JoinStrings(lines, "\n").find("for \"SS\""), std::string::npos);
      }
    }
  Exec(*c, "drop table if exists " + Q(table));
}

// A date text that cannot be a date under its column's format goes to the bad file whether
// the rows go into the table or into an SQL file: the script then runs to its end, and the
// table and the bad file are those of the table load.
TEST(DateOrder, ImpossibleDatesGoToTheBadFileOnEveryPath) {
  QM_REQUIRE_TEST_DB(c);
  const char* const table = "DO_BAD";
  for (const char* format : {"YYYY-MM-DD", "auto detect"})
    for (const TTarget target : Targets) {
      SCOPED_TRACE(std::string(format) + ", " + TargetName(target));
      TTempDir dir;
      const TBookSpec spec = TextDates({"2026-01-05", "2026-13-01", "2026-02-30", "2026-01-06"});
      TStringList lines;
      EXPECT_EQ(LoadIntoNewTable(*c, dir, table, "\"ID\" number(9), \"D\" date", spec,
                                 std::string("ID,NUMBER,,|D,DATE,") + format + ",", "M/d/yyyy", target, lines,
                                 true),
                ExitItemFailed)
          << JoinStrings(lines, "\n");
      EXPECT_EQ(QueryRows(*c, "select \"ID\", to_char(\"D\", 'YYYY-MM-DD') from " + Q(table) + " order by 1"),
                (TStringList{"1|2026-01-05", "4|2026-01-06"}));
      EXPECT_EQ(BadFileRows(dir.File("book_bad.csv")), 2) << JoinStrings(lines, "\n");
    }
  Exec(*c, "drop table if exists " + Q(table));
}

}  // namespace
}  // namespace qm
