// The built program run as a user runs it, against the test database: a
// session with logon parameters, the same session through a generated script
// and its TargetDB section, a folder session with a bad row, a workspace, an
// SQL script. Each checks the table, the log file's lines and the exit status.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

#include "AppFixtures.h"
#include "app/UCmdLineProcessor.h"
#include "app/UQuillmet.h"
#include "app/URegisterClasses.h"
#include "app/UScriptMaker.h"
#include "common/UFolders.h"
#include "common/UMyIniFile.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/access/TestDatabase.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

const char* const Fields = "DestFields=ID,NUMBER,,|NAME,VARCHAR2,,|AMOUNT,NUMBER,,";

TStringList LogonParams() {
  const test::TTestDbConfig c = test::TestDbConfig();
  return {"oracle_username=" + c.User, "oracle_password=" + c.Password, "oracle_database=" + c.Server};
}

TStringList With(TStringList a, const TStringList& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TStringList Rows(TUniConnection& c, const std::string& sql) {
  return test::QueryRows(c, sql);
}

void CreateTable(TUniConnection& c, const std::string& table) {
  test::Exec(c, "drop table if exists \"" + test::TestDbConfig().Schema + "\".\"" + table + "\"");
  // Quoted upper-case names, as Oracle stores unquoted ones.
  test::Exec(c, "create table \"" + test::TestDbConfig().Schema + "\".\"" + table +
                    "\" (\"ID\" number(9), \"NAME\" varchar2(20), \"AMOUNT\" number)");
}

std::string SessionText(const std::string& book, const std::string& table) {
  return "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=" + book +
         "\r\nSheet=Data\r\nHeader=-1\r\nDestTable=" + table + "\r\n" + Fields + "\r\n";
}

std::string WriteSession(const test::TTempDir& dir, const std::string& name, const std::string& book,
                         const std::string& table) {
  return dir.Write(name, SessionText(book, table));
}

int Quillmet(const TStringList& args) {
  return test::RunProgram(test::QuillmetPath(), args);
}

TEST(CmdLineRun, SessionWithLogonParameters) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  CreateTable(*c, "E2E_ONE");
  const std::string book = test::WriteBook(
      dir.File("orders.xlsx"), {{"ID", "NAME", "AMOUNT"}, {"1", "Ann", "10.5"}, {"2", "Ćiril Müller", "20"}});
  const std::string session = WriteSession(dir, "orders.xlf", book, "E2E_ONE");
  const std::string log = dir.File("orders.log");

  EXPECT_EQ(Quillmet(With({"session=" + session, "logfile=" + log}, LogonParams())), ExitSuccess);
  EXPECT_EQ(Rows(*c, "select * from \"E2E_ONE\" order by 1"),
            (TStringList{"1|Ann|10.5", "2|Ćiril Müller|20"}));
  TStringList lines = test::LogLines(log);
  EXPECT_TRUE(test::HasLine(lines, "[info]\t" + session)) << JoinStrings(lines, "\n");
  EXPECT_TRUE(test::HasLine(lines, "Start Convert"));
  EXPECT_TRUE(test::HasLine(lines, "Total Convert Records: 2"));
  EXPECT_TRUE(test::HasLine(lines, "End Convert"));
  EXPECT_FALSE(fs::exists(dir.File("orders_bad.csv")));

  // A bad row: the others arrive, the row goes to the bad file, the status says "partly".
  test::WriteBook(book, {{"ID", "NAME", "AMOUNT"}, {"3", "Bo", "30"}, {"4", "Cy", "BAD"}, {"5", "Di", "50"}});
  fs::remove(log);
  EXPECT_EQ(Quillmet(With({"session=" + session, "logfile=" + log}, LogonParams())), ExitItemFailed);
  EXPECT_EQ(test::Scalar(*c, "select count(*) from \"E2E_ONE\" where \"ID\" >= 3"), "2");
  const TStringList bad = SplitLines(test::ReadFileBytes(dir.File("orders_bad.csv")));
  EXPECT_EQ(bad.size(), 2u);  // header + the one rejected row: 2 in the table + 1 rejected = 3 read
  lines = test::LogLines(log);
  EXPECT_TRUE(test::HasLine(lines, "Total Convert Records: 2")) << JoinStrings(lines, "\n");

  // A wrong password: the logon message, nothing run.
  fs::remove(log);
  TStringList wrong = {"oracle_username=" + test::TestDbConfig().User, "oracle_password=not-the-password",
                       "oracle_database=" + test::TestDbConfig().Server};
  EXPECT_EQ(Quillmet(With({"session=" + session, "logfile=" + log}, wrong)), ExitLogonFailed);
  lines = test::LogLines(log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[error]\tCan not log on to database \"" + test::TestDbConfig().Server +
                               "\" with the command-line logon. ",
                           0),
            0u)
      << lines[0];
  EXPECT_EQ(lines[0].find("not-the-password"), std::string::npos);
  EXPECT_EQ(test::Scalar(*c, "select count(*) from \"E2E_ONE\""), "4");
}

TEST(CmdLineRun, GeneratedScriptLogsOnThroughTheSessionFile) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  CreateTable(*c, "E2E_BATCH");
  const std::string book =
      test::WriteBook(dir.File("in book.xlsx"), {{"ID", "NAME", "AMOUNT"}, {"7", "Eve", "1.25"}});
  const std::string session = WriteSession(dir, "load $job.xlf", book, "E2E_BATCH");
  const std::string log = dir.File("load $job.log");
  const std::string script = dir.File("load $job.sh");

  const std::string maker = std::string(QUILLMET_BINARY_DIR) + "/src/quillmet-script";
  const TStringList paths = {"session=" + session, "logfile=" + log, "script=" + script};
  // A logon that does not connect writes nothing.
  const std::string sessionBefore = test::ReadFileBytes(session);
  EXPECT_EQ(test::RunProgram(
                maker, With(paths, {"oracle_username=" + test::TestDbConfig().User, "oracle_password=wrong",
                                    "oracle_database=" + test::TestDbConfig().Server})),
            ScriptLogonFailed);
  EXPECT_FALSE(fs::exists(script));
  EXPECT_EQ(test::ReadFileBytes(session), sessionBefore);
  fs::permissions(session, fs::perms(0644));
  const test::TRunResult made = test::RunCaptured(maker, With(paths, LogonParams()));
  ASSERT_EQ(made.Status, ScriptMade) << made.Err;
  EXPECT_NE(made.Out.find("its mode is now 0600"), std::string::npos) << made.Out;
  EXPECT_EQ(fs::status(session).permissions() & fs::perms::mask, fs::perms(0600));
  EXPECT_EQ(fs::status(script).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  TIniFile ini(session);
  EXPECT_EQ(ini.ReadString("TargetDB", "PasswordEncrypted", ""), "1");
  EXPECT_NE(ini.ReadString("TargetDB", "Password", ""), test::TestDbConfig().Password);

  // The script alone: no logon parameter anywhere.
  EXPECT_EQ(test::RunProgram(script, {}), ExitSuccess);
  EXPECT_EQ(Rows(*c, "select * from \"E2E_BATCH\""), TStringList{"7|Eve|1.25"});
  const TStringList lines = test::LogLines(log);
  EXPECT_TRUE(test::HasLine(lines, "[info]\t" + session)) << JoinStrings(lines, "\n");
  EXPECT_TRUE(test::HasLine(lines, "Total Convert Records: 1"));
}

// What is not an existing .xlf or .xln never receives a logon: the checks come
// before the connection, and the file keeps every byte.
TEST(CmdLineRun, ScriptMakerRefusesWhatIsNotASessionFile) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  const std::string book = test::WriteBook(dir.File("orders.xlsx"), {{"ID"}, {"1"}});
  const std::string text = dir.Write("notes.txt", "[Load]\r\nDestTable=T\r\n");
  const std::string maker = test::BuiltProgram("quillmet-script");
  struct Case {
    const char* name;
    std::string session;
    const char* message;
  };
  const Case cases[] = {
      {"a workbook", book, " is not a session file: its extension must be .xlf or .xln."},
      {"a text file", text, " is not a session file: its extension must be .xlf or .xln."},
      {"a missing session", dir.File("gone.xlf"), " does not exist."},
      {"a session name in capitals", dir.Write("LOAD.XLF", "[Load]\r\n"),
       " is not a session file: its extension must be .xlf or .xln."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const bool existed = fs::exists(k.session);
    const std::string before = existed ? test::ReadFileBytes(k.session) : "";
    const test::TRunResult r = test::RunCaptured(maker, With({"session=" + k.session}, LogonParams()));
    EXPECT_EQ(r.Status, ScriptBadParameters);
    EXPECT_EQ(r.Err, "The session file " + k.session + k.message + "\n");
    EXPECT_EQ(fs::exists(k.session), existed);
    if (existed) {
      EXPECT_EQ(test::ReadFileBytes(k.session), before);
    }
    EXPECT_FALSE(fs::exists(ChangeFileExt(k.session, ".sh")));
  }
}

// A long load started from a terminal shows its progress line; SIGINT stops it
// after the current batch, with the log line and the status of a stop.
// Timing bounds grow by this factor on slow builds (the sanitizer build sets 3).
double TimingScale() {
  const char* text = std::getenv("QUILLMET_TIMING_SCALE");
  const double scale = text ? std::atof(text) : 1.0;
  return scale >= 1.0 ? scale : 1.0;
}

// Each row of E2E_STOP takes the server rowSeconds (so that a load lasts long enough
// to be stopped) and counts itself in a sequence, which other sessions see at once.
void SlowStopTable(TUniConnection& c, const std::string& rowSeconds) {
  const std::string schema = "\"" + test::TestDbConfig().Schema + "\"";
  CreateTable(c, "E2E_STOP");
  test::Exec(c, "drop sequence if exists " + schema + ".qm_stop_rows");
  test::Exec(c, "create sequence " + schema + ".qm_stop_rows");
  test::Exec(c,
             "create or replace function qm_slow_row() returns trigger language plpgsql as "
             "$$ begin perform nextval('" +
                 schema + ".qm_stop_rows'); perform pg_sleep(" + rowSeconds + "); return new; end $$");
  test::Exec(c, "create trigger qm_slow before insert on " + schema +
                    ".\"E2E_STOP\" for each row execute function qm_slow_row()");
}

TEST(CmdLineRun, SigintStopsALongLoadAfterTheCurrentBatch) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  std::vector<TStringList> rows = {{"ID", "NAME", "AMOUNT"}};
  const int total = 200000;
  for (int i = 1; i <= total; ++i) rows.push_back({IntToStr(i), "n" + IntToStr(i % 977), IntToStr(i % 1000)});
  const std::string book = test::WriteBook(dir.File("big.xlsx"), rows);
  const std::string session = WriteSession(dir, "big.xlf", book, "E2E_STOP");
  const std::string log = dir.File("big.log");
  // Rows are being written: the progress line counts above zero.
  const std::regex moving(R"(big\.xlsx \[Data\]: [1-9][0-9,]* of 200,000 rows)");

  struct Case {
    const char* name;
    const char* rowSeconds;
    bool inFlight;  // the signal waits until the server has begun a batch
  };
  const Case cases[] = {
      // A batch takes the server a few tens of ms: the run stops when the batch in
      // hand is answered, before the grace ends (a server slowed down by other work
      // may still outlast it, and then the batch is cancelled).
      {"between batches", "0.00002", false},
      // A batch takes the server seconds and the signal comes once the server has begun
      // one: the call is usually cancelled in flight (a short batch may still be answered
      // first). Either way the stop line and the account name the same count; the cancel
      // path itself is what FrozenServer.FirstSignalCancelsTheCall pins down.
      {"batch in flight", "0.0025", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SlowStopTable(*c, k.rowSeconds);
    fs::remove(log);
    test::TPtyProcess run(test::QuillmetPath(),
                          With({"session=" + session, "logfile=" + log}, LogonParams()));
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.ReadUntil([&](const std::string& out) { return std::regex_search(out, moving); }, 60000))
        << run.Output();
    if (k.inFlight) {
      // The server has begun a batch, which lasts seconds more.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (test::Scalar(*c, "select coalesce(pg_sequence_last_value('\"" + test::TestDbConfig().Schema +
                                  "\".qm_stop_rows'), 0)") == "0" &&
             std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(run.Pid(), SIGINT), 0);
    const int status = run.Wait(static_cast<int>(10000 * TimingScale()));
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - signalled);
    EXPECT_EQ(status, ExitStoppedBase + SIGINT) << run.Output();
    EXPECT_FALSE(run.Signalled());  // it stopped and exited on its own
    // A batch answered, or the grace of 0.5 s and the cancel: well within 2 s.
    EXPECT_LT(took.count(), 2000 * TimingScale());

    const TStringList lines = test::LogLines(log);
    const std::string all = JoinStrings(lines, "\n");
    std::smatch m;
    int64_t stoppedAfter = -1;
    for (const std::string& line : lines) {
      static const std::regex stopLine(R"(\[warn\]\tStopped by signal SIGINT after ([0-9]+) rows)");
      if (std::regex_match(line, m, stopLine)) stoppedAfter = std::stoll(m[1]);
    }
    ASSERT_GE(stoppedAfter, 0) << all;
    EXPECT_GT(stoppedAfter, 0);
    EXPECT_LT(stoppedAfter, total);
    // The count is of rows read, rolled back or not: the rows the account says were reached.
    static const std::regex accountLine(R"(Rows read: ([0-9]+); .*; not reached: ([0-9]+).*)");
    int64_t reached = -1;
    for (const std::string& line : lines)
      if (std::regex_match(line, m, accountLine)) reached = std::stoll(m[1]) - std::stoll(m[2]);
    EXPECT_EQ(stoppedAfter, reached) << all;
    EXPECT_NE(run.Output().find("Stopped by signal SIGINT after " + IntToStr(stoppedAfter) + " rows"),
              std::string::npos);
    // The rows the run counted as written are the rows the table holds: none, as the
    // stopped item is one transaction, rolled back whole.
    int64_t written = -1;
    for (const std::string& line : lines) {
      if (line.rfind("Total Convert Records: ", 0) == 0) written = std::stoll(line.substr(23));
    }
    EXPECT_EQ(written, 0) << all;
    EXPECT_EQ(test::Scalar(*c, "select count(*) from \"E2E_STOP\""), "0");
    // A cancelled batch ends the item as a lost connection, which names the same count.
    const bool cancelled = all.find("ORA-01013") != std::string::npos;
    if (cancelled) {
      EXPECT_NE(all.find("Database connection lost after " + IntToStr(stoppedAfter) +
                         " rows; nothing of this item was committed"),
                std::string::npos)
          << all;
    } else {
      EXPECT_TRUE(
          test::HasLine(lines, "Rolled back (the item was stopped): nothing of this item was committed"))
          << all;
    }
  }

  SlowStopTable(*c, "0.00005");
  // A second signal does not wait for the batch: the process ends by the signal itself.
  fs::remove(log);
  test::TPtyProcess again(test::QuillmetPath(),
                          With({"session=" + session, "logfile=" + log}, LogonParams()));
  ASSERT_TRUE(again.ReadUntil([&](const std::string& out) { return std::regex_search(out, moving); }, 60000))
      << again.Output();
  // Two different signals, so that the second is not merged into the first while it is pending.
  ASSERT_EQ(::kill(again.Pid(), SIGINT), 0);
  ASSERT_EQ(::kill(again.Pid(), SIGTERM), 0);
  EXPECT_EQ(again.Wait(static_cast<int>(2000 * TimingScale())), 128 + SIGTERM) << again.Output();
  EXPECT_TRUE(again.Signalled());
  EXPECT_NE(again.Output().find("Second signal: ending at once."), std::string::npos) << again.Output();
  for (const std::string& line : test::LogLines(log))
    EXPECT_EQ(line.find("Stopped by signal"), std::string::npos);
}

TEST(CmdLineRun, ProgressLineOnlyOnATerminalOrWhenAskedFor) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  CreateTable(*c, "E2E_PROGRESS");
  const std::string book =
      test::WriteBook(dir.File("p.xlsx"), {{"ID", "NAME", "AMOUNT"}, {"1", "a", "1"}, {"2", "b", "2"}});
  const std::string session = WriteSession(dir, "p.xlf", book, "E2E_PROGRESS");
  const TStringList args = With({"session=" + session}, LogonParams());

  const test::TRunResult toFile = test::RunCaptured(test::QuillmetPath(), args);
  EXPECT_EQ(toFile.Status, ExitSuccess);
  EXPECT_EQ(toFile.Err, "");
  const test::TRunResult asked = test::RunCaptured(test::QuillmetPath(), With(args, {"progress=yes"}));
  EXPECT_EQ(asked.Status, ExitSuccess);
  EXPECT_NE(asked.Err.find("p.xlsx [Data]: 2 of 2 rows"), std::string::npos) << asked.Err;

  test::TPtyProcess terminal(test::QuillmetPath(), args);
  ASSERT_TRUE(terminal.Started());
  EXPECT_EQ(terminal.Wait(30000), ExitSuccess) << terminal.Output();
  EXPECT_NE(terminal.Output().find("p.xlsx [Data]: 2 of 2 rows"), std::string::npos) << terminal.Output();
  const test::TRunResult refused = test::RunCaptured(test::QuillmetPath(), With(args, {"progress=no"}));
  EXPECT_EQ(refused.Err, "");
}

// What a session names is missing: found while the session is loaded, with the
// same status for a one-workbook and a folder session.
TEST(CmdLineRun, MissingWorkbookSheetOrTableHaveOneStatusInBothKinds) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  CreateTable(*c, "E2E_MISSING");
  fs::create_directories(dir.File("in"));
  const std::string book =
      test::WriteBook(dir.File("in/a.xlsx"), {{"ID", "NAME", "AMOUNT"}, {"1", "a", "1"}});
  auto oneBook = [&](const std::string& workbook, const std::string& sheet, const std::string& table) {
    return "[Load]\r\nSourceFile=" + workbook + "\r\nSheet=" + sheet + "\r\nHeader=-1\r\nDestTable=" + table +
           "\r\n" + Fields + "\r\n";
  };
  auto folder = [&](const std::string& path, const std::string& sheet, const std::string& table) {
    return "[Load]\r\nDataFolder=" + path + "\r\nFilter=*.xlsx\r\nSheet=" + sheet +
           "\r\nHeader=-1\r\nDestTable=" + table + "\r\n" + Fields + "\r\n";
  };
  struct Case {
    const char* name;
    std::string file, text;
    int status;
  };
  const Case cases[] = {
      {"xlf: workbook", "s.xlf", oneBook(dir.File("gone.xlsx"), "Data", "E2E_MISSING"), ExitSessionFailed},
      {"xln: folder", "s.xln", folder(dir.File("gone"), "Data", "E2E_MISSING"), ExitSessionFailed},
      {"xlf: sheet", "s.xlf", oneBook(book, "Nope", "E2E_MISSING"), ExitSessionFailed},
      {"xln: sheet", "s.xln", folder(dir.File("in"), "Nope", "E2E_MISSING"), ExitSessionFailed},
      {"xlf: table", "s.xlf", oneBook(book, "Data", "E2E_NO_SUCH_TABLE"), ExitSessionFailed},
      {"xln: table", "s.xln", folder(dir.File("in"), "Data", "E2E_NO_SUCH_TABLE"), ExitSessionFailed},
      {"xln: an empty folder is a run with nothing to load", "s.xln",
       folder(dir.Path() + "/config", "Data", "E2E_MISSING"), ExitSuccess},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string session = dir.Write(k.file, k.text);
    const std::string log = dir.File("run.log");
    fs::remove(log);
    EXPECT_EQ(Quillmet(With({"session=" + session, "logfile=" + log}, LogonParams())), k.status)
        << test::ReadFileBytes(log);
    if (k.status != ExitSuccess) {
      const TStringList lines = test::LogLines(log);
      bool error = false;
      for (const std::string& line : lines)
        error = error || line.rfind("[error]\t", 0) == 0 || line == "Convert Failed";
      EXPECT_TRUE(error) << JoinStrings(lines, "\n");
    }
    fs::remove(session);
  }
  EXPECT_EQ(test::Scalar(*c, "select count(*) from \"E2E_MISSING\""), "0");
}

TEST(CmdLineRun, FolderSessionWithABadRowMovesTheGoodFiles) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  CreateTable(*c, "E2E_FOLDER");
  const std::string in = dir.File("in"), done = dir.File("done");
  fs::create_directories(in);
  fs::create_directories(done);
  test::WriteBook(in + "/sales-01.xlsx", {{"ID", "NAME", "AMOUNT"}, {"1", "a", "1"}, {"2", "b", "2"}});
  test::WriteBook(in + "/sales-02.xlsx", {{"ID", "NAME", "AMOUNT"}, {"3", "c", "x3"}, {"4", "d", "4"}});
  test::WriteBook(in + "/sales-03.xlsx", {{"ID", "NAME", "AMOUNT"}, {"5", "e", "5"}});
  const std::string session =
      dir.Write("monthly.xln",
                "[Load]\r\nDataFolder=" + in + "\r\nFilter=*.xlsx\r\nMoveFiles=1\r\nMoveToFolder=" + done +
                    "\r\nSheet=Data\r\nHeader=-1\r\nDestTable=E2E_FOLDER\r\n" + Fields + "\r\n");
  const std::string log = dir.File("monthly.log");

  EXPECT_EQ(Quillmet(With({"session=" + session, "logfile=" + log}, LogonParams())), ExitItemFailed);
  EXPECT_EQ(Rows(*c, "select \"ID\" from \"E2E_FOLDER\" order by 1"), (TStringList{"1", "2", "4", "5"}));
  EXPECT_TRUE(fs::exists(done + "/sales-01.xlsx"));
  EXPECT_TRUE(fs::exists(done + "/sales-03.xlsx"));
  EXPECT_TRUE(fs::exists(in + "/sales-02.xlsx"));  // partly loaded: stays where it was
  EXPECT_EQ(SplitLines(test::ReadFileBytes(in + "/sales-02_bad.csv")).size(), 2u);  // 4 + 1 = 5 rows read
  const TStringList lines = test::LogLines(log);
  for (const char* line :
       {"Total Convert Records: 4", "Total 3 files", "Succeeded 2 files", "Failed (partly) 1 files"})
    EXPECT_TRUE(test::HasLine(lines, line)) << line << "\n" << JoinStrings(lines, "\n");
}

TEST(CmdLineRun, WorkspaceRunsEverySessionItCanFind) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  CreateTable(*c, "E2E_WS");
  const std::string a =
      WriteSession(dir, "a.xlf", test::WriteBook(dir.File("a.xlsx"), {{"ID"}, {"1"}}), "E2E_WS");
  const std::string cc =
      WriteSession(dir, "c.xlf", test::WriteBook(dir.File("c.xlsx"), {{"ID"}, {"3"}}), "E2E_WS");
  const std::string log = dir.File("ws.log");
  const std::string ws = test::WriteLines(dir.File("ws.txt"), {a, dir.File("b.xlf"), cc});

  EXPECT_EQ(Quillmet(With({"workspace=" + ws, "logfile=" + log}, LogonParams())), ExitSessionFailed);
  EXPECT_EQ(Rows(*c, "select \"ID\" from \"E2E_WS\" order by 1"), (TStringList{"1", "3"}));
  TStringList lines = test::LogLines(log);
  EXPECT_TRUE(test::HasLine(lines, "[info]\t" + ws));
  EXPECT_TRUE(test::HasLine(lines, "[error]\tsession file: " + dir.File("b.xlf") + " not exists."))
      << JoinStrings(lines, "\n");

  // The second session names a workbook that is gone: the run ends after the first.
  test::Exec(*c, "delete from \"E2E_WS\"");
  WriteSession(dir, "b.xlf", dir.File("gone.xlsx"), "E2E_WS");
  fs::remove(log);
  EXPECT_EQ(Quillmet(With({"workspace=" + ws, "logfile=" + log}, LogonParams())), ExitSessionFailed);
  EXPECT_EQ(Rows(*c, "select \"ID\" from \"E2E_WS\" order by 1"), TStringList{"1"});
  lines = test::LogLines(log);
  EXPECT_FALSE(test::HasLine(lines, "[info]\t" + cc)) << JoinStrings(lines, "\n");
  EXPECT_EQ(lines.back().rfind("[error]\t", 0), 0u) << lines.back();
}

TEST(CmdLineRun, DestSqlRunsTheScriptOnTheDestination) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  test::Exec(*c, "drop table if exists \"" + test::TestDbConfig().Schema + "\".\"E2E_SQL\"");
  // LF line ends, one of them inside a literal: it arrives as written.
  const std::string script = dir.Write("setup.sql",
                                       "create table \"E2E_SQL\" (\"ID\" number(9), \"NAME\" varchar2(20));\n"
                                       "insert into \"E2E_SQL\" values (1, 'O''Brien');\n"
                                       "insert into \"E2E_SQL\" values (2, 'x\ny');\n");
  const std::string log = dir.File("sql.log");
  EXPECT_EQ(Quillmet(With({"dest_sql=" + script, "logfile=" + log}, LogonParams())), ExitSuccess);
  EXPECT_EQ(Rows(*c,
                 "select \"ID\", replace(replace(\"NAME\", chr(13), '<CR>'), chr(10), '<LF>') from "
                 "\"E2E_SQL\" order by 1"),
            (TStringList{"1|O'Brien", "2|x<LF>y"}));
  TStringList lines = test::LogLines(log);
  // One line per statement, not the whole script.
  EXPECT_EQ(lines,
            (TStringList{"[info]\tstart execute sql.", "[info]\t" + script + ": 3 statements",
                         "[info]\tline 1: create table \"E2E_SQL\" (\"ID\" number(9), \"NAME\" varchar2(20))",
                         "[info]\tline 2: insert into \"E2E_SQL\" values (1, 'O''Brien')",
                         "[info]\tline 3: insert into \"E2E_SQL\" values (2, 'x", "y')",
                         "[info]\tend execute sql."}));

  // A failing script: its message, the end line, and a status that says so.
  const std::string failing =
      test::WriteLines(dir.File("bad.sql"), {"insert into E2E_NO_SUCH_TABLE values (1);"});
  fs::remove(log);
  EXPECT_EQ(Quillmet(With({"dest_sql=" + failing, "logfile=" + log}, LogonParams())), ExitScriptFailed);
  lines = test::LogLines(log);
  bool found = false;
  for (const std::string& line : lines) found = found || line.rfind("[error]\texception: ORA-00942", 0) == 0;
  EXPECT_TRUE(found) << JoinStrings(lines, "\n");
  EXPECT_EQ(lines.back(), "[info]\tend execute sql.");
  test::Exec(*c, "drop table \"E2E_SQL\"");
}

// Every message that names a place in the workbook names it as the workbook shows it: the
// sheet's row number (header and skipped rows counted) and the column's letter and header
// name, whichever path the fault takes: the value converter (array load, the SQL file) or
// the server (array load, and row at a time through Update).
TEST(CmdLineRun, MessagesNameRowsAndColumnsAsTheWorkbookShowsThem) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  const std::string table = "\"" + test::TestDbConfig().Schema + "\".\"E2E_PLACES\"";
  test::Exec(*c, "drop table if exists " + table);
  test::Exec(*c, "create table " + table +
                     " (\"ID\" number(9), \"NAME\" varchar2(8), \"AMOUNT\" number, \"HIRED\" date)");
  // Sheet columns A to E; B is not loaded, so field i does not read column i. Row 1 is the
  // header and SkipRows=2 skips rows 2 and 3: the first row loaded is row 4.
  const TStringList header = {"ID", "NOTE", "NAME", "AMOUNT", "HIRED"};
  const std::string book = dir.File("places.xlsx");
  auto writeBook = [&](int faultRow, int faultColumn, const std::string& value) {
    std::vector<TStringList> rows = {header};
    for (int r = 2; r <= 9; ++r)
      rows.push_back(
          {IntToStr(r), "note", "name" + IntToStr(r), IntToStr(r * 10), "2024-01-0" + IntToStr(r)});
    rows[static_cast<size_t>(faultRow - 1)][static_cast<size_t>(faultColumn)] = value;
    test::WriteBook(book, rows);
  };
  const std::string common =
      "[Load]\r\nSourceFile=" + book +
      "\r\nSheet=Data\r\nHeader=-1\r\nSkipRows=2\r\nColumns=1|3|4|5\r\n"
      "SelectedColumnNames=ID|NAME|AMOUNT|HIRED\r\nDestTable=E2E_PLACES\r\n"
      "DestFields=ID,NUMBER,,|NAME,VARCHAR2,,|AMOUNT,NUMBER,,|HIRED,DATE,yyyy-mm-dd,\r\n";
  struct Case {
    const char* name;
    std::string keys;  // added to the session
    int row, column;   // the faulty cell: sheet row from 1, column from 0
    std::string value;
    bool namesColumn;  // whether the messages name the faulty column
  };
  const Case cases[] = {
      {"a number, array load", "", 5, 3, "BAD", true},
      // The program reads the date by the field's mask as the server would and refuses it itself.
      {"a date the mask cannot read, array load", "", 6, 4, "2024-13-45", true},
      {"refused by the server, array load", "", 7, 2, "far too long", false},
      // A row written on its own is shown with every column's value.
      {"refused by the server, row at a time", "LoadType=2\r\nUpdateKey=ID\r\n", 8, 2, "far too long", true},
      {"a number, SQL file", "SaveTo=SQL File\r\nSaveToSqlFile=" + dir.File("out.sql") + "\r\n", 9, 3, "BAD",
       true},
  };
  const std::regex rowMention(R"(\brow (\d+))");
  const std::regex columnMention(R"re(\bcolumn ([A-Z]+) "([^"]*)")re");
  const std::regex otherNumbering(R"re(\bRow \d|Col: |record index|At: \d|Cell [A-Z]+\d|FieldIndex)re");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    test::Exec(*c, "delete from " + table);
    for (int id = 4; id <= 9; ++id)
      test::Exec(*c, "insert into " + table + " (\"ID\") values (" + IntToStr(id) + ")");
    writeBook(k.row, k.column, k.value);
    const std::string session = dir.Write("places.xlf", common + k.keys);
    const std::string log = dir.File("places.log");
    fs::remove(log);
    EXPECT_EQ(Quillmet(With({"session=" + session, "logfile=" + log}, LogonParams())), ExitItemFailed);
    const std::string text = test::ReadFileBytes(log);
    int rows = 0;
    for (std::sregex_iterator m(text.begin(), text.end(), rowMention), end; m != end; ++m, ++rows)
      EXPECT_EQ((*m)[1].str(), IntToStr(k.row)) << text;
    EXPECT_GT(rows, 0) << text;
    bool faultColumn = false;
    for (std::sregex_iterator m(text.begin(), text.end(), columnMention), end; m != end; ++m) {
      const std::string letter = (*m)[1].str();
      ASSERT_EQ(letter.size(), 1u) << text;
      const size_t index = static_cast<size_t>(letter[0] - 'A');
      ASSERT_LT(index, header.size()) << text;
      EXPECT_EQ((*m)[2].str(), header[index]) << "column " << letter << " in:\n" << text;
      faultColumn = faultColumn || index == static_cast<size_t>(k.column);
    }
    EXPECT_EQ(faultColumn, k.namesColumn) << text;
    EXPECT_FALSE(std::regex_search(text, otherNumbering)) << text;
  }
  test::Exec(*c, "drop table " + table);
}

// A DD MONTH YYYY field whose cells abbreviate the month or write it in any case loads those
// rows, straight into the table and through an SQL file run back with dest_sql; a day the
// month does not have and a month number (MONTH reads names only) go to the bad file.
TEST(CmdLineRun, MonthNamesLoadWhicheverFormTheCellsUse) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  const std::string table = "\"" + test::TestDbConfig().Schema + "\".\"E2E_MONTHS\"";
  test::Exec(*c, "drop table if exists " + table);
  test::Exec(*c, "create table " + table + " (\"ID\" number(9), \"HIRED\" date)");
  const std::string book = dir.File("months.xlsx");
  test::WriteBook(book, {{"ID", "HIRED"},
                         {"1", "15 Dec 2024"},
                         {"2", "3 september 2023"},
                         {"3", "01-MAY-2025"},
                         {"4", "31 Feb 2024"},
                         {"5", "07 10 2022"}});
  const std::string common = "[Load]\r\nSourceFile=" + book +
                             "\r\nSheet=Data\r\nHeader=-1\r\nDestTable=E2E_MONTHS\r\n"
                             "DestFields=ID,NUMBER,,|HIRED,DATE,DD MONTH YYYY,\r\n";
  const TStringList expected = {"1|2024-12-15", "2|2023-09-03", "3|2025-05-01"};
  const std::string query = "select \"ID\", to_char(\"HIRED\",'YYYY-MM-DD') from " + table + " order by 1";
  const std::string log = dir.File("months.log");

  const std::string direct = dir.Write("direct.xlf", common);
  EXPECT_EQ(Quillmet(With({"session=" + direct, "logfile=" + log}, LogonParams())), ExitItemFailed);
  EXPECT_EQ(Rows(*c, query), expected) << test::ReadFileBytes(log);
  const std::string text = test::ReadFileBytes(log);
  EXPECT_NE(text.find("does not match the date format DD MONTH YYYY: the day is past the end of the month"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("'07 10 2022' does not match the date format DD MONTH YYYY: no month"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("in the bad file: 2;"), std::string::npos) << text;

  test::Exec(*c, "delete from " + table);
  const std::string script = dir.File("months.sql");
  const std::string toFile =
      dir.Write("file.xlf", common + "SaveTo=SQL File\r\nSaveToSqlFile=" + script + "\r\n");
  fs::remove(log);
  EXPECT_EQ(Quillmet(With({"session=" + toFile, "logfile=" + log}, LogonParams())), ExitItemFailed);
  EXPECT_EQ(Rows(*c, query), TStringList{}) << "an SQL file run writes nothing itself";
  fs::remove(log);
  EXPECT_EQ(Quillmet(With({"dest_sql=" + script, "logfile=" + log}, LogonParams())), ExitSuccess)
      << test::ReadFileBytes(log);
  EXPECT_EQ(Rows(*c, query), expected) << test::ReadFileBytes(script);
  test::Exec(*c, "drop table " + table);
}

// source_sql names a database this program does not have: standard error says so, status 5.
TEST(CmdLineRun, SourceSqlSaysThereIsNoSourceDatabase) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  const std::string script = test::WriteLines(dir.File("s.sql"), {"select 1 from dual;"});
  const test::TRunResult r = test::RunCaptured(
      test::QuillmetPath(), With({"source_sql=" + script, "logfile=" + dir.File("run.log")}, LogonParams()));
  EXPECT_EQ(r.Status, ExitScriptFailed);
  EXPECT_NE(r.Err.find("quillmet: source_sql: this program has no source database"), std::string::npos)
      << r.Err;
}

// loglevel=debug adds the load's steps to the log, not a second copy of its summary.
TEST(CmdLineRun, DebugLogWritesTheSummaryOnce) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  CreateTable(*c, "E2E_DEBUG_ONCE");
  const std::string book = test::WriteBook(dir.File("good.xlsx"),
                                           {{"ID", "NAME", "AMOUNT"}, {"1", "Ann", "10"}, {"2", "Bo", "20"}});
  const std::string log = dir.File("debug.log");
  EXPECT_EQ(Quillmet(With({"session=" + WriteSession(dir, "good.xlf", book, "E2E_DEBUG_ONCE"),
                           "logfile=" + log, "loglevel=debug"},
                          LogonParams())),
            ExitSuccess);
  const TStringList lines = test::LogLines(log);
  for (const char* summary : {"Start Convert", "Rows read: 2; written: 2; in the bad file: 0; not reached: 0",
                              "Total Convert Records: 2", "End Convert"}) {
    int seen = 0;
    for (const std::string& line : lines) seen += line.find(summary) != std::string::npos;
    EXPECT_EQ(seen, 1) << summary << "\n" << JoinStrings(lines, "\n");
  }
}

// The log speaks to the user at every level: with loglevel=debug, runs that succeed, reject
// values, miss their table or sheet, or cannot log on name no class or method of the program.
TEST(CmdLineRun, DebugLogNamesNoInternalClassOrMethod) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  CreateTable(*c, "E2E_DEBUG");
  const std::string good = test::WriteBook(dir.File("good.xlsx"),
                                           {{"ID", "NAME", "AMOUNT"}, {"1", "Ann", "10"}, {"2", "Bo", "20"}});
  const std::string bad = test::WriteBook(dir.File("bad.xlsx"), {{"ID", "NAME", "AMOUNT"},
                                                                 {"1", "Ann", "BAD"},
                                                                 {"2", "a name longer than twenty", "20"},
                                                                 {"3", "Cy", "3"}});
  const TStringList wrongLogon = {"oracle_username=" + test::TestDbConfig().User,
                                  "oracle_password=not-the-password",
                                  "oracle_database=" + test::TestDbConfig().Server};
  struct Case {
    const char* name;
    std::string session;
    TStringList logon;
    int status;
  };
  const Case cases[] = {
      {"success", WriteSession(dir, "good.xlf", good, "E2E_DEBUG"), LogonParams(), ExitSuccess},
      {"value errors and a server reject", WriteSession(dir, "bad.xlf", bad, "E2E_DEBUG"), LogonParams(),
       ExitItemFailed},
      {"missing table", WriteSession(dir, "table.xlf", good, "E2E_NO_SUCH_TABLE"), LogonParams(),
       ExitSessionFailed},
      {"missing sheet",
       dir.Write("sheet.xlf", ReplaceAll(SessionText(good, "E2E_DEBUG"), "Sheet=Data", "Sheet=Nope")),
       LogonParams(), ExitSessionFailed},
      {"missing workbook", WriteSession(dir, "book.xlf", dir.File("gone.xlsx"), "E2E_DEBUG"), LogonParams(),
       ExitSessionFailed},
      {"bad logon", WriteSession(dir, "logon.xlf", good, "E2E_DEBUG"), wrongLogon, ExitLogonFailed},
  };
  // A T-prefixed class name (TUniQuery), or a name joined to a member (DestOptions.DataWriter, X::Y).
  const std::regex className(R"(\bT[A-Z][a-z]+[A-Za-z0-9]*\b)");
  const std::regex member(R"(\b[A-Z][a-z0-9]*[A-Z][A-Za-z0-9]*(::|\.)[A-Za-z_])");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string log = dir.File("debug.log");
    fs::remove(log);
    EXPECT_EQ(Quillmet(With({"session=" + k.session, "logfile=" + log, "loglevel=debug"}, k.logon)),
              k.status);
    // The test folder's random name could look like a class name.
    const std::string text = ReplaceAll(test::ReadFileBytes(log), dir.Path(), "<dir>");
    // The level took effect: the load's steps are in the file.
    if (k.status == ExitSuccess) {
      EXPECT_NE(text.find("[debug]\t"), std::string::npos) << text;
    }
    std::smatch m;
    EXPECT_FALSE(std::regex_search(text, m, className)) << m.str() << " in:\n" << text;
    EXPECT_FALSE(std::regex_search(text, m, member)) << m.str() << " in:\n" << text;
    EXPECT_EQ(text.find("not-the-password"), std::string::npos);
  }
}

TEST(QuillmetApp, SystemInfoAndDatabaseInformationOnceLoggedOn) {
  QM_REQUIRE_TEST_DB(c);
  RegisterAllClasses();
  test::TTempDir dir;
  TQuillmet& app = TQuillmet::Instance("quillmet", {"x"});
  const std::string before = app.SystemInfo();
  EXPECT_EQ(app.DestDBInfo(), "");
  ASSERT_TRUE(app.DestLogonObject()->Logon().LogonFromParams(LogonParams()));
  const std::string version = app.DestLogonObject()->Logon().Connection().ServerVersion();
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(app.SystemInfo(), before + "\r\nDest DB Version: " + version);
  EXPECT_EQ(app.DestDBInfo(), "DB Type: Oracle\r\nVersion: " + version);
  EXPECT_EQ(app.SourceDBInfo(), "");
  TQuillmet::FreeInstance();
}

}  // namespace
}  // namespace qm
