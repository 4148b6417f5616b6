// Loads run as a user runs them: a workbook written by the test, a session
// file, the built quillmet program against the test database, then the table,
// the bad file, the log's lines and the exit status checked. Covers the run
// control of a load: one transaction per item (Replace included), a load
// killed or cut off from its database and run again, the account of every
// row, strict column matching, refused session values, the bad file, rows
// selection and periodic commits.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/AppFixtures.cpp"
#include "db/access/TestDatabase.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr int ExitOk = 0;
constexpr int ExitSessionNotLoaded = 3;
constexpr int ExitItemFailed = 4;

const std::string Fields = "DestFields=ID,NUMBER,,|NAME,VARCHAR2,,|AMOUNT,NUMBER,,";

TStringList LogonParams() {
  const test::TTestDbConfig c = test::TestDbConfig();
  return {"oracle_username=" + c.User, "oracle_password=" + c.Password, "oracle_database=" + c.Server};
}

std::string Qualified(const std::string& table) {
  return "\"" + test::TestDbConfig().Schema + "\".\"" + table + "\"";
}

void CreateTable(TUniConnection& c, const std::string& table) {
  test::Exec(c, "drop table if exists " + Qualified(table));
  test::Exec(c, "create table " + Qualified(table) +
                    " (\"ID\" number(9), \"NAME\" varchar2(20), \"AMOUNT\" number)");
}

std::string Count(TUniConnection& c, const std::string& table) {
  return test::Scalar(c, "select count(*) from " + Qualified(table));
}

TStringList Rows(TUniConnection& c, const std::string& table) {
  return test::QueryRows(c, "select * from " + Qualified(table) + " order by 1");
}

// A 1 To 1 session of sheet Data into the table; `extra` lines are added to its section.
std::string WriteSession(const test::TTempDir& dir, const std::string& book, const std::string& table,
                         const TStringList& extra = {}, const std::string& name = "load.xlf") {
  std::string text =
      "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=" + book +
      "\r\nSheet=Data\r\nHeader=-1\r\nDestTable=" + table + "\r\n" + Fields + "\r\n";
  for (const auto& line : extra) text += line + "\r\n";
  return dir.Write(name, text);
}

int Quillmet(const std::string& session, const std::string& log) {
  TStringList args = {"session=" + session, "logfile=" + log};
  for (const auto& p : LogonParams()) args.push_back(p);
  return test::RunProgram(test::QuillmetPath(), args);
}

// Starts quillmet without waiting for it.
pid_t StartQuillmet(const std::string& session, const std::string& log) {
  TStringList args = {"session=" + session, "logfile=" + log};
  for (const auto& p : LogonParams()) args.push_back(p);
  const std::string program = test::QuillmetPath();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The backend pid of the session named Quillmet that holds a write lock on the table
// (its transaction has inserted rows); "0" when there is none.
std::string WritingBackend(TUniConnection& c, const std::string& table) {
  return test::Scalar(
      c,
      "select coalesce(max(a.pid), 0) from pg_locks l join pg_stat_activity a on a.pid = l.pid "
      "where a.application_name = 'Quillmet' and l.mode = 'RowExclusiveLock' and l.relation = '" +
          Qualified(table) + "'::regclass");
}

// Waits until a session named Quillmet holds a write lock on the table: its
// transaction has inserted rows. Returns that session's backend pid, 0 on timeout.
std::string WaitForWritingBackend(TUniConnection& c, const std::string& table, pid_t child) {
  // Up to three minutes: under a sanitizer, opening the large workbook alone takes a while.
  for (int i = 0; i < 3600; ++i) {
    const std::string pid = WritingBackend(c, table);
    if (pid != "0") return pid;
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return "exited";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return "0";
}

int WaitExit(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Joined(const TStringList& lines) {
  return JoinStrings(lines, "\n");
}

bool HasLineContaining(const TStringList& lines, const std::string& text) {
  for (const auto& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// The large workbook of the fault-injection tests, written once per test program:
// IDs 1 ... Rows, a name and an amount per row, without bad values.
constexpr int BigRows = 200000;
// The generated workbook, removed when the test program ends.
struct TTempBook {
  std::string Path;
  ~TTempBook() {
    std::error_code ec;
    fs::remove(Path, ec);
  }
};

const std::string& BigBook() {
  static const TTempBook book{[] {
    const std::string file =
        (fs::temp_directory_path() / ("quillmet_big_" + std::to_string(::getpid()) + ".xlsx")).string();
    std::string data =
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ID</t></is></c>"
        "<c r=\"B1\" t=\"inlineStr\"><is><t>NAME</t></is></c>"
        "<c r=\"C1\" t=\"inlineStr\"><is><t>AMOUNT</t></is></c></row>";
    data.reserve(static_cast<size_t>(BigRows) * 110);
    for (int r = 1; r <= BigRows; ++r) {
      const std::string n = std::to_string(r + 1);
      data += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + std::to_string(r) + "</v></c><c r=\"B" + n +
              "\" t=\"inlineStr\"><is><t>name " + std::to_string(r % 997) + "</t></is></c><c r=\"C" + n +
              "\"><v>" + std::to_string(r % 1000) + ".5</v></c></row>";
    }
    test::TXlsxSpec spec;
    spec.Sheets.push_back({"Data", data, "", false});
    spec.Deflate = true;
    std::ofstream(file, std::ios::binary) << test::BuildXlsx(spec);
    return file;
  }()};
  return book.Path;
}

// ------------------------------------------------------------------ transactions

// Killed midway, the item leaves nothing behind (Append) or the old rows
// (Replace); run again, the table holds every row of the workbook once.
TEST(LoadFaultInjection, KilledLoadLeavesNothingAndReRunLoadsEveryRowOnce) {
  QM_REQUIRE_TEST_DB(c);
  struct Case {
    const char* name;
    const char* loadType;
    int oldRows;
  } cases[] = {{"append", "0", 0}, {"replace", "1", 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    test::TTempDir dir;
    const std::string table = std::string("E2E_KILL_") + k.name;
    CreateTable(*c, table);
    for (int i = 0; i < k.oldRows; ++i)
      test::Exec(*c,
                 "insert into " + Qualified(table) + " values (" + std::to_string(-1 - i) + ", 'old', 1)");
    const std::string session = WriteSession(dir, BigBook(), table, {std::string("LoadType=") + k.loadType});
    const std::string log = dir.File("load.log");

    const pid_t pid = StartQuillmet(session, log);
    ASSERT_GT(pid, 0);
    const std::string backend = WaitForWritingBackend(*c, table, pid);
    ASSERT_NE(backend, "exited") << "the load ended before it could be killed";
    ASSERT_NE(backend, "0") << "the load never began to write";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(pid, SIGKILL);
    ASSERT_EQ(WaitExit(pid), 128 + SIGKILL) << "the load ended before it was killed";

    // The server notices the dead client and rolls its transaction back.
    std::string left;
    for (int i = 0; i < 100; ++i) {
      left = Count(*c, table);
      if (test::Scalar(*c, "select count(*) from pg_stat_activity where pid = " + backend) == "0") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    left = Count(*c, table);
    EXPECT_EQ(left, std::to_string(k.oldRows)) << "rows of the killed load were committed";
    if (k.oldRows > 0) {
      EXPECT_EQ(test::Scalar(*c, "select count(*) from " + Qualified(table) + " where \"NAME\" = 'old'"),
                std::to_string(k.oldRows));
    }

    fs::remove(log);
    EXPECT_EQ(Quillmet(session, log), ExitOk) << Joined(test::LogLines(log));
    EXPECT_EQ(Count(*c, table), std::to_string(BigRows));
    EXPECT_EQ(test::Scalar(*c, "select count(distinct \"ID\") from " + Qualified(table) +
                                   " where \"ID\" between 1 and " + std::to_string(BigRows)),
              std::to_string(BigRows));
    EXPECT_TRUE(test::HasLine(test::LogLines(log),
                              "Rows read: 200000; written: 200000; in the bad file: 0; not reached: 0"))
        << Joined(test::LogLines(log));
  }
}

// The database goes away in the middle of an item: nothing of the item stays,
// no row is called rejected, the log says what happened and the run failed.
TEST(LoadFaultInjection, LostConnectionRollsBackTheItem) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  const std::string table = "E2E_LOST";
  CreateTable(*c, table);
  const std::string book = dir.File("big.xlsx");
  fs::copy_file(BigBook(), book);
  const std::string session = WriteSession(dir, book, table);
  const std::string log = dir.File("load.log");

  const pid_t pid = StartQuillmet(session, log);
  ASSERT_GT(pid, 0);
  const std::string backend = WaitForWritingBackend(*c, table, pid);
  ASSERT_NE(backend, "exited");
  ASSERT_NE(backend, "0");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(test::Scalar(*c, "select case when pg_terminate_backend(" + backend + ") then 'yes' end"), "yes");
  EXPECT_EQ(WaitExit(pid), ExitItemFailed);

  EXPECT_EQ(Count(*c, table), "0");
  const fs::path bad = dir.File("big_bad.csv");
  EXPECT_TRUE(!fs::exists(bad) || SplitLines(test::ReadFileBytes(bad.string())).size() <= 1)
      << "rows went to the bad file";
  const TStringList lines = test::LogLines(log);
  bool message = false;
  for (const auto& line : lines)
    message = message || (line.rfind("Database connection lost after ", 0) == 0 &&
                          line.find(" rows; nothing of this item was committed") != std::string::npos);
  EXPECT_TRUE(message) << Joined(lines);
  EXPECT_TRUE(test::HasLine(lines, "Convert Failed")) << Joined(lines);
  EXPECT_TRUE(HasLineContaining(lines, "; written: 0; in the bad file: 0; not reached: ")) << Joined(lines);
}

// Replace and Append run in one transaction per item: rejected rows do not
// empty the table, and an item that stops early keeps nothing of itself.
TEST(LoadTransactions, ReplaceAndAppendKeepTheTableWhenTheItemFails) {
  QM_REQUIRE_TEST_DB(c);
  struct Case {
    const char* name;
    TStringList extra;
    std::vector<TStringList> rows;
    int exit;
    TStringList table;
  } cases[] = {
      {"replace, every row rejected",
       {"LoadType=1"},
       {{"3", "Cy", "WRONG"}, {"4", "Di", "WRONG"}},
       ExitItemFailed,
       {"1|old|1", "2|old|2"}},
      {"replace, error limit passed",
       {"LoadType=1", "ErrorsToAllow=1"},
       {{"3", "Cy", "1"}, {"4", "Di", "WRONG"}, {"5", "Ed", "WRONG"}, {"6", "Fe", "6"}},
       ExitItemFailed,
       {"1|old|1", "2|old|2"}},
      {"replace, good rows", {"LoadType=1"}, {{"3", "Cy", "3"}}, ExitOk, {"3|Cy|3"}},
      {"append, one row rejected",
       {},
       {{"3", "Cy", "3"}, {"4", "Di", "WRONG"}},
       ExitItemFailed,
       {"1|old|1", "2|old|2", "3|Cy|3"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    test::TTempDir dir;
    CreateTable(*c, "E2E_TX");
    test::Exec(*c, "insert into " + Qualified("E2E_TX") + " values (1, 'old', 1), (2, 'old', 2)");
    std::vector<TStringList> rows = {{"ID", "NAME", "AMOUNT"}};
    rows.insert(rows.end(), k.rows.begin(), k.rows.end());
    const std::string book = test::WriteBook(dir.File("book.xlsx"), rows);
    const std::string log = dir.File("load.log");
    EXPECT_EQ(Quillmet(WriteSession(dir, book, "E2E_TX", k.extra), log), k.exit)
        << Joined(test::LogLines(log));
    EXPECT_EQ(Rows(*c, "E2E_TX"), k.table);
  }
}

// A folder under Replace: one transaction per workbook; the old rows go with
// the first workbook that commits, and a workbook that fails leaves nothing.
TEST(LoadTransactions, FolderReplaceCommitsPerWorkbook) {
  QM_REQUIRE_TEST_DB(c);
  struct Case {
    const char* name;
    std::vector<TStringList> a, b;  // data rows of a.xlsx and b.xlsx (loaded in that order)
    TStringList table;
  } cases[] = {
      {"first workbook rejected whole", {{"3", "Cy", "WRONG"}}, {{"4", "Di", "4"}}, {"4|Di|4"}},
      {"second workbook rejected whole", {{"3", "Cy", "3"}}, {{"4", "Di", "WRONG"}}, {"3|Cy|3"}},
      {"both rejected whole", {{"3", "Cy", "WRONG"}}, {{"4", "Di", "WRONG"}}, {"1|old|1"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    test::TTempDir dir;
    CreateTable(*c, "E2E_TX_FOLDER");
    test::Exec(*c, "insert into " + Qualified("E2E_TX_FOLDER") + " values (1, 'old', 1)");
    fs::create_directories(dir.File("in"));
    std::vector<TStringList> a = {{"ID", "NAME", "AMOUNT"}}, b = a;
    a.insert(a.end(), k.a.begin(), k.a.end());
    b.insert(b.end(), k.b.begin(), k.b.end());
    test::WriteBook(dir.File("in/a.xlsx"), a);
    test::WriteBook(dir.File("in/b.xlsx"), b);
    const std::string session = dir.Write(
        "folder.xln",
        "[Load]\r\nConvertType=ExcelSetToTable\r\nSourceType=ExcelSet\r\nDestType=Table\r\nDataFolder=" +
            dir.File("in") + "\r\nFilter=*.xlsx\r\nSheet=Data\r\nHeader=-1\r\nDestTable=E2E_TX_FOLDER\r\n" +
            "LoadType=1\r\n" + Fields + "\r\n");
    const std::string log = dir.File("folder.log");
    EXPECT_EQ(Quillmet(session, log), ExitItemFailed) << Joined(test::LogLines(log));
    EXPECT_EQ(Rows(*c, "E2E_TX_FOLDER"), k.table) << Joined(test::LogLines(log));
  }
}

// [Load] CommitEvery of config.ini commits on the way and says after each
// commit (the item's last one too) how many rows are in and which SkipRows goes
// on after them.
TEST(LoadTransactions, PeriodicCommitsAreLogged) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  CreateTable(*c, "E2E_COMMITS");
  std::vector<TStringList> rows = {{"ID", "NAME", "AMOUNT"}};
  for (int i = 1; i <= 2500; ++i) rows.push_back({std::to_string(i), "n", "1"});
  const std::string book = test::WriteBook(dir.File("book.xlsx"), rows);
  fs::create_directories(dir.File("config/Quillmet"));
  test::WriteLines(dir.File("config/Quillmet/config.ini"), {"[Load]", "CommitEvery=1000"});
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
  const std::string log = dir.File("load.log");
  const int status = Quillmet(WriteSession(dir, book, "E2E_COMMITS"), log);
  if (old)
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(status, ExitOk);
  const TStringList lines = test::LogLines(log);
  EXPECT_TRUE(test::HasLine(
      lines, "Committed 1000 rows of this item (0 rejected); a re-run with SkipRows=1000 goes on after them"))
      << Joined(lines);
  EXPECT_TRUE(test::HasLine(
      lines,
      "Committed 2000 rows of this item (0 rejected); a re-run with SkipRows=2000 goes on after them"));
  // The item's own commit at its end is named as well, before anything else is sent.
  EXPECT_TRUE(test::HasLine(
      lines,
      "Committed 2500 rows of this item (0 rejected); a re-run with SkipRows=2500 goes on after them"));
  EXPECT_EQ(Count(*c, "E2E_COMMITS"), "2500");
}

// ------------------------------------------------------------------ accounting

// Every item's closing line accounts for every row; success only when all were written.
TEST(LoadAccount, ClosingLinesAccountForEveryRow) {
  QM_REQUIRE_TEST_DB(c);
  struct Case {
    const char* name;
    TStringList extra;
    std::vector<TStringList> rows;
    int exit;
    const char* line;
  } cases[] = {
      {"all written",
       {},
       {{"1", "A", "1"}, {"2", "B", "2"}},
       ExitOk,
       "Rows read: 2; written: 2; in the bad file: 0; not reached: 0"},
      {"update with a key that matches nothing",
       {"LoadType=2", "UpdateKey=ID"},
       {{"1", "A", "10"}, {"9", "Z", "90"}},
       ExitItemFailed,
       "Rows read: 2; written: 1; in the bad file: 0; not reached: 0; no row with their key (not updated): "
       "1"},
      {"one rejected",
       {},
       {{"1", "A", "1"}, {"2", "B", "WRONG"}, {"3", "C", "3"}},
       ExitItemFailed,
       "Rows read: 3; written: 2; in the bad file: 1; not reached: 0"},
      {"error limit",
       {"ErrorsToAllow=2"},
       {{"1", "A", "1"}, {"2", "B", "WRONG"}, {"3", "C", "WRONG"}, {"4", "D", "WRONG"}, {"5", "E", "5"}},
       ExitItemFailed,
       "Rows read: 5; written: 0; in the bad file: 3; not reached: 1; rolled back: 1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    test::TTempDir dir;
    CreateTable(*c, "E2E_ACCOUNT");
    test::Exec(*c, "insert into " + Qualified("E2E_ACCOUNT") + " values (1, 'old', 1)");
    std::vector<TStringList> rows = {{"ID", "NAME", "AMOUNT"}};
    rows.insert(rows.end(), k.rows.begin(), k.rows.end());
    const std::string book = test::WriteBook(dir.File("book.xlsx"), rows);
    const std::string log = dir.File("load.log");
    EXPECT_EQ(Quillmet(WriteSession(dir, book, "E2E_ACCOUNT", k.extra), log), k.exit);
    EXPECT_TRUE(test::HasLine(test::LogLines(log), k.line)) << Joined(test::LogLines(log));
  }
}

// ------------------------------------------------------------------ columns

TEST(LoadColumns, MissingNamesAreRefusedAndReorderedPositionsAreKept) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  // A renamed header: the item is refused before any row is written.
  CreateTable(*c, "E2E_COLS");
  const std::string book = test::WriteBook(dir.File("book.xlsx"), {{"ID", "NAME", "TOTAL"}, {"1", "A", "7"}});
  std::string log = dir.File("load.log");
  EXPECT_EQ(Quillmet(WriteSession(dir, book, "E2E_COLS", {"SelectedColumnNames=ID|NAME|AMOUNT"}), log),
            ExitItemFailed);
  EXPECT_TRUE(
      test::HasLine(test::LogLines(log),
                    "Column \"AMOUNT\" not found in sheet \"Data\" of " + book +
                        "; the header row has: column A \"ID\", column B \"NAME\", column C \"TOTAL\""))
      << Joined(test::LogLines(log));
  EXPECT_EQ(Count(*c, "E2E_COLS"), "0");

  // Every column selected, in another order than the sheet's: the order is kept.
  const std::string swapped =
      test::WriteBook(dir.File("swapped.xlsx"), {{"ID", "AMOUNT", "NAME"}, {"1", "7", "A"}});
  log = dir.File("swapped.log");
  EXPECT_EQ(Quillmet(WriteSession(dir, swapped, "E2E_COLS", {"Columns=1|3|2"}, "swapped.xlf"), log), ExitOk)
      << Joined(test::LogLines(log));
  EXPECT_EQ(Rows(*c, "E2E_COLS"), (TStringList{"1|A|7"}));
}

// ------------------------------------------------------------------ session values

TEST(LoadSessionKeys, EnumeratedValuesAreCheckedAndUnknownKeysWarned) {
  QM_REQUIRE_TEST_DB(c);
  struct Case {
    const char* name;
    const char* line;
    int exit;
    const char* logText;  // a line of the log contains it
    TStringList table;
  } cases[] = {
      {"load type by name", "LoadType=Replace", ExitOk, "Rows read: 1; written: 1", {"5|New|5"}},
      {"load type out of range",
       "LoadType=7",
       ExitSessionNotLoaded,
       "LoadType=7 is not valid; valid values: 0 (Append), 1 (Replace), 2 (Update), 3 (Upsert), or one of "
       "those names",
       {"1|old|1"}},
      {"load type word",
       "LoadType=Replcae",
       ExitSessionNotLoaded,
       "LoadType=Replcae is not valid",
       {"1|old|1"}},
      {"rows type",
       "LoadRowsType=Some",
       ExitSessionNotLoaded,
       "LoadRowsType=Some is not valid; valid values: \"All\", \"Part\"",
       {"1|old|1"}},
      {"errors to allow",
       "ErrorsToAllow=many",
       ExitSessionNotLoaded,
       "ErrorsToAllow=many is not valid",
       {"1|old|1"}},
      {"save to", "SaveTo=Printer", ExitSessionNotLoaded, "SaveTo=Printer is not valid", {"1|old|1"}},
      {"header", "Header=yes", ExitSessionNotLoaded, "Header=yes is not valid", {"1|old|1"}},
      {"slip of a known key",
       "LoadTyp=Replace",
       ExitSessionNotLoaded,
       "the key \"LoadTyp\" in section [Load] is not a session key; did you mean LoadType?",
       {"1|old|1"}},
      {"unknown key",
       "Colour=1",
       ExitOk,
       "the key \"Colour\" in section [Load] is not a session key and is ignored",
       {"1|old|1", "5|New|5"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    test::TTempDir dir;
    CreateTable(*c, "E2E_KEYS");
    test::Exec(*c, "insert into " + Qualified("E2E_KEYS") + " values (1, 'old', 1)");
    const std::string book =
        test::WriteBook(dir.File("book.xlsx"), {{"ID", "NAME", "AMOUNT"}, {"5", "New", "5"}});
    const std::string log = dir.File("load.log");
    // A later duplicate of Header would not count: the first occurrence of a key wins.
    std::string session = WriteSession(dir, book, "E2E_KEYS", {k.line});
    if (std::string(k.line).rfind("Header=", 0) == 0) {
      std::string text = test::ReadFileBytes(session);
      text.replace(text.find("Header=-1\r\n"), 11, "");
      session = dir.Write("load.xlf", text);
    }
    EXPECT_EQ(Quillmet(session, log), k.exit) << Joined(test::LogLines(log));
    EXPECT_TRUE(HasLineContaining(test::LogLines(log), k.logText)) << Joined(test::LogLines(log));
    EXPECT_EQ(Rows(*c, "E2E_KEYS"), k.table);
  }
}

// ------------------------------------------------------------------ bad file

TEST(LoadBadFile, SourceValuesRotationAndUnwritablePaths) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  CreateTable(*c, "E2E_BAD");
  const std::string book = dir.File("book.xlsx");
  const std::string badPath = dir.File("book_bad.csv");
  const std::string session = WriteSession(dir, book, "E2E_BAD");
  std::string log = dir.File("load.log");

  // A value the server refuses inside a batch: the bad file holds the row's source values, not SQL.
  test::WriteBook(book,
                  {{"ID", "NAME", "AMOUNT"}, {"1", "Ann", "1"}, {"2", "a name far too long for it", "2"}});
  EXPECT_EQ(Quillmet(session, log), ExitItemFailed);
  const std::string badText = test::ReadFileBytes(badPath);
  EXPECT_EQ(badText,
            "\xEF\xBB\xBF\"ID\",\"NAME\",\"AMOUNT\"\r\n\"2\",\"a name far too long for it\",\"2\"\r\n");
  EXPECT_EQ(Rows(*c, "E2E_BAD"), (TStringList{"1|Ann|1"}));

  // A clean run afterwards keeps the earlier rejects as ".bak".
  test::WriteBook(book, {{"ID", "NAME", "AMOUNT"}, {"3", "Bo", "3"}});
  EXPECT_EQ(Quillmet(session, log), ExitOk);
  EXPECT_FALSE(fs::exists(badPath));
  EXPECT_EQ(test::ReadFileBytes(badPath + ".bak"), badText);

  // Neither next to the workbook nor in the documents folder: the item fails before loading.
  fs::create_directories(badPath);  // a folder where the file should go
  test::WriteLines(dir.File("not-a-folder"), {"x"});
  const char* old = std::getenv("XDG_DOCUMENTS_DIR");
  const std::string saved = old ? old : "";
  ::setenv("XDG_DOCUMENTS_DIR", (dir.File("not-a-folder") + "/docs").c_str(), 1);
  test::WriteBook(book, {{"ID", "NAME", "AMOUNT"}, {"4", "Cy", "4"}, {"5", "Di", "WRONG"}});
  log = dir.File("unwritable.log");
  const int status = Quillmet(session, log);
  if (old)
    ::setenv("XDG_DOCUMENTS_DIR", saved.c_str(), 1);
  else
    ::unsetenv("XDG_DOCUMENTS_DIR");
  EXPECT_EQ(status, ExitItemFailed);
  EXPECT_TRUE(
      HasLineContaining(test::LogLines(log), "The bad file cannot be written: tried " + badPath + " ("))
      << Joined(test::LogLines(log));
  EXPECT_EQ(Rows(*c, "E2E_BAD"), (TStringList{"1|Ann|1", "3|Bo|3"}));
}

// ------------------------------------------------------------------ rows selection

TEST(LoadRowsSelection, SkipAndCountApplyInEveryMode) {
  QM_REQUIRE_TEST_DB(c);
  struct Case {
    const char* name;
    TStringList extra;
    TStringList table;
  } cases[] = {
      {"part without a count loads every row after the skipped ones",
       {"LoadRowsType=Part", "LoadRows=0", "SkipRows=2"},
       {"3|C|3", "4|D|4", "5|E|5"}},
      {"all rows after the skipped ones", {"LoadRowsType=All", "SkipRows=2"}, {"3|C|3", "4|D|4", "5|E|5"}},
      {"part with a count", {"LoadRowsType=Part", "LoadRows=2", "SkipRows=1"}, {"2|B|2", "3|C|3"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    test::TTempDir dir;
    CreateTable(*c, "E2E_ROWS");
    const std::string book = test::WriteBook(dir.File("book.xlsx"), {{"ID", "NAME", "AMOUNT"},
                                                                     {"1", "A", "1"},
                                                                     {"2", "B", "2"},
                                                                     {"3", "C", "3"},
                                                                     {"4", "D", "4"},
                                                                     {"5", "E", "5"}});
    const std::string log = dir.File("load.log");
    EXPECT_EQ(Quillmet(WriteSession(dir, book, "E2E_ROWS", k.extra), log), ExitOk)
        << Joined(test::LogLines(log));
    EXPECT_EQ(Rows(*c, "E2E_ROWS"), k.table);
  }
}

// ------------------------------------------------------------------ cells without data

// A workbook whose sheet "Data" holds the raw <sheetData> given.
std::string WriteRawBook(const std::string& path, const std::string& sheetData) {
  test::TXlsxSpec spec;
  spec.Sheets.push_back({"Data", sheetData, "", false});
  std::ofstream(path, std::ios::binary) << test::BuildXlsx(spec);
  return path;
}

std::string Text(const std::string& ref, const std::string& text) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}
std::string Num(const std::string& ref, const std::string& value) {
  return "<c r=\"" + ref + "\"><v>" + value + "</v></c>";
}
std::string Err(const std::string& ref, const std::string& error) {
  return "<c r=\"" + ref + "\" t=\"e\"><v>" + error + "</v></c>";
}
std::string Row(int r, const std::string& cells) {
  return "<row r=\"" + std::to_string(r) + "\">" + cells + "</row>";
}
const std::string HeaderRow = Row(1, Text("A1", "ID") + Text("B1", "NAME") + Text("C1", "AMOUNT"));

// Points config.ini at a folder of the test for as long as it lives.
struct TConfigHome {
  std::string Saved;
  bool Had = false;
  TConfigHome(const test::TTempDir& dir, const TStringList& lines) {
    fs::create_directories(dir.File("config/Quillmet"));
    test::WriteLines(dir.File("config/Quillmet/config.ini"), lines);
    const char* old = std::getenv("XDG_CONFIG_HOME");
    Had = old != nullptr;
    Saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
  }
  ~TConfigHome() {
    if (Had)
      ::setenv("XDG_CONFIG_HOME", Saved.c_str(), 1);
    else
      ::unsetenv("XDG_CONFIG_HOME");
  }
};

// What a load of sheet data into a fresh table left: the exit status, the table's rows
// and the log's lines. `oldRows` are inserted before the load.
struct TRawLoad {
  int Status = -1;
  TStringList Table, Log;
};
TRawLoad LoadRaw(TUniConnection& c, const std::string& table, const std::string& data,
                 const TStringList& extra, const TStringList& oldRows = {}) {
  test::TTempDir dir;
  CreateTable(c, table);
  for (const std::string& values : oldRows)
    test::Exec(c, "insert into " + Qualified(table) + " values (" + values + ")");
  const std::string book = WriteRawBook(dir.File("book.xlsx"), data);
  const std::string log = dir.File("load.log");
  TRawLoad r;
  r.Status = Quillmet(WriteSession(dir, book, table, extra), log);
  r.Table = Rows(c, table);
  r.Log = test::LogLines(log);
  return r;
}

// Rows whose selected cells are all empty (rows missing from the sheet, or holding
// empty texts) are skipped and counted; SkipRows still counts the sheet's rows, and
// KeepEmptyRows loads them as NULL rows.
TEST(LoadEmptyRows, SkippedCountedAndKeptOnRequest) {
  QM_REQUIRE_TEST_DB(c);
  // Rows 2 and 7 hold data; 3, 5 and 6 are missing; 4 holds an empty text only.
  const std::string data = HeaderRow + Row(2, Num("A2", "1") + Text("B2", "a") + Num("C2", "1")) +
                           Row(4, Text("B4", "")) + Row(7, Num("A7", "2") + Text("B7", "b") + Num("C7", "2"));
  struct Case {
    const char* name;
    TStringList extra;
    TStringList table;
    const char* line;
  } cases[] = {
      {"skipped",
       {},
       {"1|a|1", "2|b|2"},
       "Rows read: 6; written: 2; in the bad file: 0; not reached: 0; empty rows skipped: 4"},
      {"SkipRows counts the empty rows too",
       {"SkipRows=2"},
       {"2|b|2"},
       "Rows read: 4; written: 1; in the bad file: 0; not reached: 0; empty rows skipped: 3"},
      {"kept",
       {"KeepEmptyRows=1"},
       {"1|a|1", "2|b|2", "||", "||", "||", "||"},
       "Rows read: 6; written: 6; in the bad file: 0; not reached: 0"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const TRawLoad r = LoadRaw(*c, "E2E_EMPTY_ROWS", data, k.extra);
    EXPECT_EQ(r.Status, ExitOk) << Joined(r.Log);
    EXPECT_EQ(r.Table, k.table);
    EXPECT_TRUE(test::HasLine(r.Log, k.line)) << Joined(r.Log);
  }
}

// Replace from a sheet without data rows keeps the table and says why; the item is not a success.
TEST(LoadEmptyRows, ReplaceWithoutRowsKeepsTheTable) {
  QM_REQUIRE_TEST_DB(c);
  struct Case {
    const char* name;
    std::string data;
  } cases[] = {
      {"header only", HeaderRow},
      {"header and empty rows", HeaderRow + Row(2, Text("A2", "")) + Row(5, Text("C5", ""))},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const TRawLoad r = LoadRaw(*c, "E2E_EMPTY_REPLACE", k.data, {"LoadType=Replace"}, {"1, 'old', 1"});
    EXPECT_EQ(r.Status, ExitItemFailed) << Joined(r.Log);
    EXPECT_EQ(r.Table, (TStringList{"1|old|1"}));
    EXPECT_TRUE(HasLineContaining(r.Log, "Rolled back (the item read no rows, so the table's rows are kept"))
        << Joined(r.Log);
  }
}

// A sheet without a single cell is an empty sheet, not a missing one: Replace keeps the table.
TEST(LoadEmptyRows, SheetWithoutCellsIsEmptyNotMissing) {
  QM_REQUIRE_TEST_DB(c);
  const TRawLoad r = LoadRaw(*c, "E2E_EMPTY_SHEET", "", {"LoadType=Replace", "Header=0"}, {"1, 'old', 1"});
  EXPECT_NE(r.Status, ExitOk) << Joined(r.Log);
  EXPECT_FALSE(HasLineContaining(r.Log, "No sheet")) << Joined(r.Log);
  EXPECT_TRUE(HasLineContaining(r.Log, "Sheet \"Data\" of ")) << Joined(r.Log);
  EXPECT_TRUE(HasLineContaining(r.Log, " is empty: it holds no cells")) << Joined(r.Log);
  EXPECT_EQ(r.Table, (TStringList{"1|old|1"}));
}

// A number goes in as the spreadsheet shows it (15 significant digits), or with
// every digit of its double under NumberDigits=17.
TEST(LoadNumbers, BinaryNoiseIsRoundedAwayUnlessKept) {
  QM_REQUIRE_TEST_DB(c);
  const std::string data = HeaderRow +
                           Row(2, Num("A2", "1") + Text("B2", "sum") +
                                      "<c r=\"C2\"><f>0.1+0.2</f><v>0.30000000000000004</v></c>") +
                           Row(3, Num("A3", "2") + Text("B3", "integer") + Num("C3", "123456789012345")) +
                           Row(4, Num("A4", "3") + Text("B4", "typed") + Num("C4", "19.99")) +
                           Row(5, Num("A5", "4") + Text("B5", "product") + Num("C5", "114.99999999999999"));
  struct Case {
    const char* name;
    TStringList extra;
    TStringList table;
  } cases[] = {
      {"as shown", {}, {"1|sum|0.3", "2|integer|123456789012345", "3|typed|19.99", "4|product|115"}},
      {"every digit",
       {"NumberDigits=17"},
       {"1|sum|0.30000000000000004", "2|integer|123456789012345", "3|typed|19.99",
        "4|product|114.99999999999999"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const TRawLoad r = LoadRaw(*c, "E2E_NUMBERS", data, k.extra);
    EXPECT_EQ(r.Status, ExitOk) << Joined(r.Log);
    EXPECT_EQ(r.Table, k.table);
  }
  const TRawLoad bad = LoadRaw(*c, "E2E_NUMBERS", data, {"NumberDigits=16"});
  EXPECT_EQ(bad.Status, ExitSessionNotLoaded);
  EXPECT_TRUE(HasLineContaining(bad.Log, "NumberDigits=16 is not valid; valid values: 15"))
      << Joined(bad.Log);
}

// Error cells: as text into text fields (counted, with their places), refused by
// number fields naming the error, or NULL or rejected as the session says.
TEST(LoadErrorCells, PolicyCountsAndMessages) {
  QM_REQUIRE_TEST_DB(c);
  const std::string data = HeaderRow + Row(2, Num("A2", "1") + Err("B2", "#N/A") + Num("C2", "5")) +
                           Row(3, Num("A3", "2") + Text("B3", "x") + Err("C3", "#DIV/0!")) +
                           Row(4, Num("A4", "3") + Text("B4", "y") + Num("C4", "7"));
  struct Case {
    const char* name;
    TStringList extra;
    int exit;
    TStringList table;
    TStringList lines;  // parts of log lines
  } cases[] = {
      {"text",
       {},
       ExitItemFailed,
       {"1|#N/A|5", "3|y|7"},
       {"Rows read: 3; written: 2; in the bad file: 1; not reached: 0; error cells loaded as text: 1",
        "row 2, column B \"NAME\" (#N/A)", "is not a number: the cell holds the error #DIV/0!"}},
      {"null",
       {"ErrorCells=null"},
       ExitOk,
       {"1||5", "2|x|", "3|y|7"},
       {"Rows read: 3; written: 3; in the bad file: 0"}},
      {"reject",
       {"ErrorCells=REJECT"},
       ExitItemFailed,
       {"3|y|7"},
       {"Rows read: 3; written: 1; in the bad file: 2", "the cell holds the error #N/A",
        "the cell holds the error #DIV/0!"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const TRawLoad r = LoadRaw(*c, "E2E_ERROR_CELLS", data, k.extra);
    EXPECT_EQ(r.Status, k.exit) << Joined(r.Log);
    EXPECT_EQ(r.Table, k.table);
    for (const std::string& line : k.lines)
      EXPECT_TRUE(HasLineContaining(r.Log, line)) << line << "\n" << Joined(r.Log);
  }
}

// Error cells count as loaded only in rows that went in: not in rows the server
// refused (in a batch, or row by row), nor in rows rolled back after a periodic commit.
TEST(LoadErrorCells, RefusedAndRolledBackRowsDoNotCount) {
  QM_REQUIRE_TEST_DB(c);
  // Rows 3, 4 and 6 break the table's check (AMOUNT < 100) and hold error cells.
  const std::string data = HeaderRow + Row(2, Num("A2", "1") + Err("B2", "#N/A") + Num("C2", "5")) +
                           Row(3, Num("A3", "2") + Err("B3", "#N/A") + Num("C3", "500")) +
                           Row(4, Num("A4", "3") + Err("B4", "#REF!") + Num("C4", "600")) +
                           Row(5, Num("A5", "4") + Err("B5", "#NUM!") + Num("C5", "7")) +
                           Row(6, Num("A6", "5") + Err("B6", "#NULL!") + Num("C6", "700")) +
                           Row(7, Num("A7", "6") + Text("B7", "z") + Num("C7", "8"));
  const std::string loaded = "row 2, column B \"NAME\" (#N/A); row 5, column B \"NAME\" (#NUM!)";
  struct Case {
    const char* name;
    TStringList session, config;
    std::string account, places;
  } cases[] = {
      {"array batch",
       {},
       {},
       "Rows read: 6; written: 3; in the bad file: 3; not reached: 0; error cells loaded as text: 2",
       loaded},
      {"row by row",
       {"LoadType=Upsert", "UpdateKey=ID"},
       {},
       "Rows read: 6; written: 3 (inserted: 3, updated: 0); in the bad file: 3; not reached: 0; "
       "error cells loaded as text: 2",
       loaded},
      // Committed after row 4; past the error limit at row 6, row 5 is undone and row 7 not reached.
      {"rolled back after a periodic commit",
       {"LoadType=Upsert", "UpdateKey=ID", "ErrorsToAllow=2"},
       {"[Load]", "CommitEvery=3"},
       "Rows read: 6; written: 1; in the bad file: 3; not reached: 1; rolled back: 1; "
       "error cells loaded as text: 1",
       "row 2, column B \"NAME\" (#N/A)"},
  };
  const std::string placesLine = "Cells holding an error went in as their text (ErrorCells=text): ";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    test::TTempDir dir;
    const TConfigHome config(dir, k.config);
    CreateTable(*c, "E2E_ERROR_REFUSED");
    test::Exec(*c, "alter table " + Qualified("E2E_ERROR_REFUSED") + " add check (\"AMOUNT\" < 100)");
    const std::string book = WriteRawBook(dir.File("book.xlsx"), data);
    const std::string log = dir.File("load.log");
    EXPECT_EQ(Quillmet(WriteSession(dir, book, "E2E_ERROR_REFUSED", k.session), log), ExitItemFailed);
    const TStringList lines = test::LogLines(log);
    EXPECT_TRUE(HasLineContaining(lines, k.account)) << Joined(lines);
    std::string places = "(no line)";
    for (const std::string& line : lines)
      if (const size_t at = line.find(placesLine); at != std::string::npos)
        places = line.substr(at + placesLine.size());
    EXPECT_EQ(places, k.places);
  }
}

// ------------------------------------------------------------------ periodic commits and the bad file

// The figures of the last "Committed N rows ..." line of a log: N and its SkipRows; -1 when none.
struct TCommitLine {
  int64_t Rows = -1, SkipRows = -1;
};
TCommitLine LastCommitLine(const TStringList& lines) {
  TCommitLine last;
  for (const std::string& line : lines) {
    const size_t at = line.find("Committed ");
    const size_t skip = line.find("SkipRows=");
    if (at == std::string::npos || skip == std::string::npos) continue;
    last.Rows = std::stoll(line.substr(at + 10));
    last.SkipRows = std::stoll(line.substr(skip + 9));
  }
  return last;
}

// A started load that is frozen (SIGSTOP) and thawed at will, and killed when the
// guard goes, whatever the test did.
struct TFrozenLoad {
  pid_t Child;
  bool Ended = false;
  // Stops the load until it has stopped; false when it ended instead.
  bool Freeze() {
    int status = 0;
    if (Ended || ::kill(Child, SIGSTOP) != 0 || ::waitpid(Child, &status, WUNTRACED) != Child) return false;
    Ended = !WIFSTOPPED(status);
    return !Ended;
  }
  void Thaw() { ::kill(Child, SIGCONT); }
  // Kills the load; its exit status.
  int Kill() {
    if (Ended) return -1;
    Ended = true;
    ::kill(Child, SIGKILL);
    ::kill(Child, SIGCONT);
    return WaitExit(Child);
  }
  ~TFrozenLoad() { Kill(); }
};

// Killed after a periodic commit, the run leaves in the bad file the rows that the
// committed part rejected, and its log's last commit line names the rows in the table:
// a re-run with that line's SkipRows loads every other row once and keeps the bad file
// as ".bak". The load is frozen many times at random moments and the table compared
// with the log each time; a moment when the server ran a COMMIT whose answer the
// program may not have had yet is left out (no program can have logged that commit).
TEST(LoadFaultInjection, KilledAfterACommitKeepsTheRejectedRowsOfTheCommittedPart) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  CreateTable(*c, "E2E_COMMIT_BAD");
  constexpr int rows = 200000;
  std::string data = HeaderRow;
  data.reserve(static_cast<size_t>(rows) * 110);
  for (int r = 2; r <= rows + 1; ++r) {
    const std::string n = std::to_string(r);
    // Rows 2 to 6 carry an amount that no number field takes.
    data += Row(r, Num("A" + n, std::to_string(r - 1)) + Text("B" + n, "n") +
                       (r <= 6 ? Text("C" + n, "WRONG") : Num("C" + n, "1")));
  }
  const std::string book = WriteRawBook(dir.File("book.xlsx"), data);
  const std::string badPath = dir.File("book_bad.csv");
  const TConfigHome config(dir, {"[Load]", "CommitEvery=1000"});
  const std::string log = dir.File("load.log");
  TFrozenLoad load{StartQuillmet(WriteSession(dir, book, "E2E_COMMIT_BAD", {"ErrorsToAllow=0"}), log)};
  ASSERT_GT(load.Child, 0);
  std::string backend = "0";
  int compared = 0;
  TCommitLine line;
  for (int sample = 0;; ++sample) {
    std::this_thread::sleep_for(std::chrono::microseconds(50 * (sample % 7)));
    ASSERT_TRUE(load.Freeze()) << "the load ended before it could be killed\n" << Joined(test::LogLines(log));
    // The load's session is found once it is frozen inside a transaction that wrote rows.
    if (backend == "0") backend = WritingBackend(*c, "E2E_COMMIT_BAD");
    if (backend == "0") {
      load.Thaw();
      continue;
    }
    // Frozen, the program sends nothing more, but the server may still run a COMMIT it
    // sent just before: read the table, then the log, then what the server ran last.
    const std::string count = Count(*c, "E2E_COMMIT_BAD");
    const TCommitLine now = LastCommitLine(test::LogLines(log));
    const std::string query =
        test::Scalar(*c, "select upper(trim(query)) from pg_stat_activity where pid = " + backend);
    if (query.rfind("COMMIT", 0) != 0) {
      line = now;
      ASSERT_EQ(count, std::to_string(std::max<int64_t>(line.Rows, 0)))
          << "a commit that no log line names (the server's last statement: " << query << ")";
      // Enough moments compared (or half the rows in): the load is killed below while
      // frozen at this one.
      if ((++compared >= 150 || line.Rows >= rows / 2) && line.Rows > 0) break;
    }
    load.Thaw();
  }
  ASSERT_EQ(load.Kill(), 128 + SIGKILL);
  ASSERT_GT(line.Rows, 0) << Joined(test::LogLines(log));
  EXPECT_EQ(line.SkipRows, line.Rows + 5);
  const std::string expected =
      "\xEF\xBB\xBF\"ID\",\"NAME\",\"AMOUNT\"\r\n\"1\",\"n\",\"WRONG\"\r\n\"2\",\"n\",\"WRONG\"\r\n"
      "\"3\",\"n\",\"WRONG\"\r\n\"4\",\"n\",\"WRONG\"\r\n\"5\",\"n\",\"WRONG\"\r\n";
  EXPECT_EQ(test::ReadFileBytes(badPath), expected);

  // The re-run with the log's SkipRows goes on after the committed rows (and the 5 rejected
  // before them), rejects nothing, and keeps the bad file as ".bak".
  const std::string rerunLog = dir.File("rerun.log");
  EXPECT_EQ(
      Quillmet(WriteSession(dir, book, "E2E_COMMIT_BAD",
                            {"ErrorsToAllow=0", "SkipRows=" + std::to_string(line.SkipRows)}, "rerun.xlf"),
               rerunLog),
      ExitOk)
      << Joined(test::LogLines(rerunLog));
  EXPECT_EQ(test::ReadFileBytes(badPath + ".bak"), expected);
  EXPECT_FALSE(fs::exists(badPath));
  EXPECT_EQ(Count(*c, "E2E_COMMIT_BAD"), std::to_string(rows - 5));
  EXPECT_EQ(test::Scalar(*c, "select count(distinct \"ID\") from " + Qualified("E2E_COMMIT_BAD")),
            std::to_string(rows - 5));
}

// ------------------------------------------------------------------ moving loaded workbooks

std::string FolderSession(const test::TTempDir& dir, const std::string& table, const TStringList& extra) {
  std::string text =
      "[Load]\r\nConvertType=ExcelSetToTable\r\nSourceType=ExcelSet\r\nDestType=Table\r\nDataFolder=" +
      dir.File("in") + "\r\nFilter=*.xlsx\r\nSheet=Data\r\nHeader=-1\r\nDestTable=" + table + "\r\n" +
      Fields + "\r\n";
  for (const auto& line : extra) text += line + "\r\n";
  return dir.Write("folder.xln", text);
}

// MoveFiles: a move folder that cannot take the files stops the session before
// any workbook; a name already there gets a number; a move that fails after the
// commit is reported, listed and makes the run a failure.
TEST(LoadMoves, FailedMovesAreReportedAndNeverSilent) {
  QM_REQUIRE_TEST_DB(c);
  const std::vector<TStringList> book = {{"ID", "NAME", "AMOUNT"}, {"1", "A", "1"}};
  {
    SCOPED_TRACE("missing move folder");
    test::TTempDir dir;
    CreateTable(*c, "E2E_MOVES");
    fs::create_directories(dir.File("in"));
    test::WriteBook(dir.File("in/orders.xlsx"), book);
    const std::string log = dir.File("load.log");
    EXPECT_EQ(
        Quillmet(FolderSession(dir, "E2E_MOVES", {"MoveFiles=1", "MoveToFolder=" + dir.File("gone")}), log),
        ExitSessionNotLoaded);
    EXPECT_TRUE(
        HasLineContaining(test::LogLines(log), "(MoveToFolder=" + dir.File("gone") + ") does not exist"))
        << Joined(test::LogLines(log));
    EXPECT_EQ(Count(*c, "E2E_MOVES"), "0");
    EXPECT_TRUE(fs::exists(dir.File("in/orders.xlsx")));
  }
  {
    SCOPED_TRACE("name already in the move folder");
    test::TTempDir dir;
    CreateTable(*c, "E2E_MOVES");
    fs::create_directories(dir.File("in"));
    fs::create_directories(dir.File("done"));
    test::WriteBook(dir.File("in/orders.xlsx"), book);
    test::WriteLines(dir.File("done/orders.xlsx"), {"an earlier file"});
    const std::string log = dir.File("load.log");
    EXPECT_EQ(
        Quillmet(FolderSession(dir, "E2E_MOVES", {"MoveFiles=1", "MoveToFolder=" + dir.File("done")}), log),
        ExitOk)
        << Joined(test::LogLines(log));
    EXPECT_TRUE(test::HasLine(test::LogLines(log), "Moved " + dir.File("in/orders.xlsx") + " to " +
                                                       dir.File("done/orders (2).xlsx") + " (" +
                                                       dir.File("done/orders.xlsx") + " was there already)"))
        << Joined(test::LogLines(log));
    EXPECT_FALSE(fs::exists(dir.File("in/orders.xlsx")));
    EXPECT_EQ(test::ReadFileBytes(dir.File("done/orders.xlsx")), "an earlier file\r\n");
    EXPECT_EQ(Count(*c, "E2E_MOVES"), "1");
  }
  {
    SCOPED_TRACE("move failing after the commit");
    test::TTempDir dir;
    CreateTable(*c, "E2E_MOVES");
    fs::create_directories(dir.File("in"));
    fs::create_directories(dir.File("done"));
    // A 252-byte name taken in the move folder (its bad file's name still fits in 255
    // bytes): its numbered name is too long to exist.
    const std::string name = std::string(247, 'o') + ".xlsx";
    test::WriteBook(dir.File("in/" + name), book);
    test::WriteLines(dir.File("done/" + name), {"taken"});
    const std::string log = dir.File("load.log");
    EXPECT_EQ(
        Quillmet(FolderSession(dir, "E2E_MOVES", {"MoveFiles=1", "MoveToFolder=" + dir.File("done")}), log),
        ExitItemFailed)
        << Joined(test::LogLines(log));
    const TStringList lines = test::LogLines(log);
    EXPECT_TRUE(HasLineContaining(lines, "Could not move " + dir.File("in/" + name))) << Joined(lines);
    EXPECT_TRUE(HasLineContaining(lines, "a re-run would load that workbook again")) << Joined(lines);
    EXPECT_TRUE(test::HasLine(lines,
                              "Loaded but not moved 1 files (a re-run would load them again; move or "
                              "remove them before the next run):"))
        << Joined(lines);
    EXPECT_TRUE(fs::exists(dir.File("in/" + name)));
    EXPECT_EQ(Count(*c, "E2E_MOVES"), "1");
  }
}

// ------------------------------------------------------------------ messages

// Rows the server refuses name the column its message names, and the statement
// is logged once, not once per row.
TEST(LoadMessages, ServerRefusalsNameTheColumnAndTheStatementOnce) {
  QM_REQUIRE_TEST_DB(c);
  const std::vector<TStringList> book = {{"ID", "NAME", "AMOUNT"},
                                         {"1", "Ann", "1"},
                                         {"2", "", "2"},
                                         {"3", "", "3"},
                                         {"4", "a name far too long for it", "4"}};
  struct Case {
    const char* name;
    TStringList extra;
    TStringList lines;  // parts of log lines
    int statements;     // lines holding the statement
  } cases[] = {
      // The server names the column of the missing value, not that of the long one.
      {"in a batch",
       {},
       {"row 3, column B \"NAME\": ORA-", "row 4, column B \"NAME\": ORA-", "row 5: ORA-12899"},
       1},
      // Row at a time each refusal is its own message, with its statement.
      {"row at a time",
       {"LoadType=Upsert", "UpdateKey=ID"},
       {"Write Data Error, at row 3, column B \"NAME\"", "Write Data Error, at row 4, column B \"NAME\"",
        "Write Data Error, at row 5\r"},
       3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    test::TTempDir dir;
    test::Exec(*c, "drop table if exists " + Qualified("E2E_REFUSED"));
    test::Exec(*c, "create table " + Qualified("E2E_REFUSED") +
                       " (\"ID\" number(9) primary key, \"NAME\" varchar2(20) not null, \"AMOUNT\" number)");
    const std::string log = dir.File("load.log");
    EXPECT_EQ(
        Quillmet(WriteSession(dir, test::WriteBook(dir.File("book.xlsx"), book), "E2E_REFUSED", k.extra),
                 log),
        ExitItemFailed);
    const std::string text = test::ReadFileBytes(log);
    for (const std::string& line : k.lines)
      EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    int statements = 0;
    const std::string lower = LowerCase(text);
    for (size_t at = lower.find("into \"e2e_refused\""); at != std::string::npos;
         at = lower.find("into \"e2e_refused\"", at + 1))
      ++statements;
    EXPECT_EQ(statements, k.statements) << text;
    EXPECT_EQ(Rows(*c, "E2E_REFUSED"), (TStringList{"1|Ann|1"}));
  }
}

}  // namespace
}  // namespace qm
