// A folder session loaded over several connections by the built program against the
// test database: every row once, each workbook's account and moves, lines that tell
// the items apart, a kill in the middle and the re-run, and the sessions refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "app/AppFixtures.cpp"
#include "db/access/TestDatabase.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

constexpr int Books = 8;
constexpr int RowsPerBook = 50000;

std::string Qualified(const std::string& table) {
  return "\"" + test::TestDbConfig().Schema + "\".\"" + table + "\"";
}

void CreateTable(TUniConnection& c, const std::string& table, const std::string& key = "") {
  test::Exec(c, "drop table if exists " + Qualified(table));
  test::Exec(c, "create table " + Qualified(table) + " (\"ID\" number(9)" + key +
                    ", \"NAME\" varchar2(20), \"AMOUNT\" number)");
}

std::string Scalar(TUniConnection& c, const std::string& what, const std::string& table) {
  return test::Scalar(c, "select " + what + " from " + Qualified(table));
}

// Workbook k (from 0) of the folder: IDs k * RowsPerBook + 1 and on. Built once per
// test program and copied where a test needs it.
const std::string& BookBytes(int k) {
  static std::map<int, std::string> built;
  auto& bytes = built[k];
  if (!bytes.empty()) return bytes;
  std::string data =
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ID</t></is></c>"
      "<c r=\"B1\" t=\"inlineStr\"><is><t>NAME</t></is></c>"
      "<c r=\"C1\" t=\"inlineStr\"><is><t>AMOUNT</t></is></c></row>";
  for (int r = 1; r <= RowsPerBook; ++r) {
    const std::string n = std::to_string(r + 1);
    data += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + std::to_string(k * RowsPerBook + r) +
            "</v></c><c r=\"B" + n + "\" t=\"inlineStr\"><is><t>book " + std::to_string(k) +
            "</t></is></c><c r=\"C" + n + "\"><v>" + std::to_string(r % 1000) + ".5</v></c></row>";
  }
  test::TXlsxSpec spec;
  spec.Sheets.push_back({"Data", data, "", false});
  spec.Deflate = true;
  bytes = test::BuildXlsx(spec);
  return bytes;
}

std::string BookPath(const test::TTempDir& dir, int k) {
  return dir.File("in/book" + std::to_string(k) + ".xlsx");
}

// The folder in/ with the eight workbooks, moved to done/ once loaded, and its session.
std::string MakeFolder(const test::TTempDir& dir, const std::string& table, const TStringList& extra = {}) {
  fs::create_directories(dir.File("in"));
  fs::create_directories(dir.File("done"));
  for (int k = 0; k < Books; ++k) std::ofstream(BookPath(dir, k), std::ios::binary) << BookBytes(k);
  std::string text =
      "[Load]\r\nConvertType=ExcelSetToTable\r\nSourceType=ExcelSet\r\nDestType=Table\r\nDataFolder=" +
      dir.File("in") + "\r\nFilter=*.xlsx\r\nSheet=Data\r\nHeader=-1\r\nDestTable=" + table +
      "\r\nDestFields=ID,NUMBER,,|NAME,VARCHAR2,,|AMOUNT,NUMBER,,\r\nMoveFiles=1\r\nMoveToFolder=" +
      dir.File("done") + "\r\n";
  for (const auto& line : extra) text += line + "\r\n";
  return dir.Write("folder.xln", text);
}

// connections 0: no connections parameter (config.ini decides).
TStringList Args(const std::string& session, const std::string& log, int connections) {
  TStringList args = {"session=" + session, "logfile=" + log};
  if (connections > 0) args.push_back("connections=" + std::to_string(connections));
  return test::With(args, test::TestDbLogonParams());
}

// Starts the program without waiting for it, its standard error into errFile; -1 when it cannot start.
pid_t Start(const TStringList& args, const std::string& errFile) {
  const std::string program = test::QuillmetPath();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

// Workbooks still in the folder (not moved).
int LeftInFolder(const test::TTempDir& dir) {
  int left = 0;
  for (int b = 0; b < Books; ++b) left += fs::exists(BookPath(dir, b)) ? 1 : 0;
  return left;
}

int WaitExit(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Joined(const TStringList& lines) {
  return JoinStrings(lines, "\n");
}

std::string Prefix(const test::TTempDir& dir, int k) {
  return "Item " + std::to_string(k + 1) + " of " + std::to_string(Books) + " (" + BookPath(dir, k) + "): ";
}

// Every row once: as many rows as IDs, and every ID of the eight workbooks.
void ExpectEveryRowOnce(TUniConnection& c, const std::string& table) {
  const std::string all = std::to_string(Books * RowsPerBook);
  EXPECT_EQ(Scalar(c, "count(*)", table), all);
  EXPECT_EQ(Scalar(c, "count(distinct \"ID\")", table), all);
  EXPECT_EQ(Scalar(c, "min(\"ID\")", table), "1");
  EXPECT_EQ(Scalar(c, "max(\"ID\")", table), all);
}

TEST(FolderConnections, FourConnectionsLoadEveryRowOnceWithEachItemsOwnLines) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  const std::string table = "E2E_CONN4";
  CreateTable(*c, table);
  const std::string session = MakeFolder(dir, table);
  const std::string log = dir.File("load.log");
  const test::TRunResult run = test::RunCaptured(test::QuillmetPath(), Args(session, log, 4));
  const TStringList lines = test::LogLines(log);
  ASSERT_EQ(run.Status, 0) << run.Err << Joined(lines);
  ExpectEveryRowOnce(*c, table);

  // The run's own lines frame the items' lines, each of which names its item.
  auto at = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  const auto start = at("Start Convert over 4 connections: 8 workbooks");
  const auto total = at("Total Convert Records: " + std::to_string(Books * RowsPerBook));
  ASSERT_LT(start, total) << Joined(lines);
  std::map<int, std::vector<std::string>> byItem;
  for (auto i = start + 1; i < total; ++i) {
    bool named = false;
    for (int k = 0; k < Books; ++k) {
      const std::string p = Prefix(dir, k);
      if (lines[i].rfind(p, 0) == 0) {
        byItem[k].push_back(lines[i].substr(p.size()));
        named = true;
      }
    }
    EXPECT_TRUE(named) << "line without its item: " << lines[i];
  }
  // Each item's account and move, and items that ran side by side: some item
  // started before an earlier one ended.
  bool overlapped = false;
  std::ptrdiff_t firstEnd = static_cast<std::ptrdiff_t>(lines.size());
  for (int k = 0; k < Books; ++k) {
    SCOPED_TRACE(k);
    const auto& own = byItem[k];
    EXPECT_TRUE(test::HasLine(own, "Rows read: 50000; written: 50000; in the bad file: 0; not reached: 0"))
        << Joined(own);
    const std::string moved = dir.File("done/book" + std::to_string(k) + ".xlsx");
    EXPECT_TRUE(test::HasLine(own, "Moved " + BookPath(dir, k) + " to " + moved)) << Joined(own);
    EXPECT_TRUE(fs::exists(moved));
    EXPECT_FALSE(fs::exists(BookPath(dir, k)));
    overlapped = overlapped || at(Prefix(dir, k) + "Start Convert") < firstEnd;
    firstEnd = std::min(firstEnd, at(Prefix(dir, k) + "End Convert"));
  }
  EXPECT_TRUE(overlapped) << "the items ran one after another";
  EXPECT_TRUE(test::HasLine(lines, "Succeeded 8 files")) << Joined(lines);
}

// Killed (SIGKILL) or stopped (SIGINT) with some workbooks committed and others in
// flight, over several connections or one: every committed workbook has been moved and no other left rows
// behind; the re-run loads the rest once.
TEST(FolderConnections, KilledOrStoppedRunAndReRunLoadEveryRowOnce) {
  QM_REQUIRE_TEST_DB(c);
  struct Case {
    const char* name;
    int signal;
    int status;
    int connections;
  } cases[] = {{"kill -9", SIGKILL, 128 + SIGKILL, 4},
               {"SIGINT", SIGINT, 128 + SIGINT, 4},
               {"kill -9, one connection", SIGKILL, 128 + SIGKILL, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    test::TTempDir dir;
    const std::string table = "E2E_CONN_KILL";
    CreateTable(*c, table);
    const std::string session = MakeFolder(dir, table);
    const std::string log = dir.File("load.log");
    const std::string err = dir.File("err");
    const pid_t pid = Start(Args(session, log, k.connections), err);
    ASSERT_GT(pid, 0);
    // Until the first workbook is moved (committed).
    bool moved = false;
    for (int i = 0; i < 6000 && !moved; ++i) {
      for (int b = 0; b < Books; ++b)
        moved = moved || fs::exists(dir.File("done/book" + std::to_string(b) + ".xlsx"));
      int status = 0;
      ASSERT_NE(::waitpid(pid, &status, WNOHANG), pid) << "the run ended before the signal";
      if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(moved) << Joined(test::LogLines(log));
    ::kill(pid, k.signal);
    ASSERT_EQ(WaitExit(pid), k.status) << test::ReadFileBytes(err) << Joined(test::LogLines(log));
    const int left = LeftInFolder(dir);
    EXPECT_GT(left, 0) << "every workbook was done before the signal";
    if (k.signal == SIGINT) {
      const TStringList lines = test::LogLines(log);
      EXPECT_TRUE(test::HasLine(lines, "Stopped")) << Joined(lines);
    }

    // The dead client's transactions end on the server; then the table holds the rows
    // of the moved workbooks only.
    for (int i = 0; i < 100; ++i) {
      if (test::Scalar(*c,
                       "select count(*) from pg_stat_activity where application_name = 'Quillmet' and pid <> "
                       "pg_backend_pid()") == "0")
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(Scalar(*c, "count(*)", table), std::to_string((Books - left) * RowsPerBook));
    const std::string rerunLog = dir.File("rerun.log");
    const test::TRunResult rerun = test::RunCaptured(test::QuillmetPath(), Args(session, rerunLog, 4));
    EXPECT_EQ(rerun.Status, 0) << rerun.Err << Joined(test::LogLines(rerunLog));
    ExpectEveryRowOnce(*c, table);
    EXPECT_TRUE(test::HasLine(test::LogLines(rerunLog), "Total " + std::to_string(left) + " files"))
        << Joined(test::LogLines(rerunLog));
  }
}

// The server ends one connection in the middle of its workbook: that workbook is
// rolled back and stays in the folder, the others load; the re-run loads it once.
TEST(FolderConnections, LostConnectionEndsItsWorkbookAlone) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  const std::string table = "E2E_CONN_LOST";
  CreateTable(*c, table);
  const std::string session = MakeFolder(dir, table);
  const std::string log = dir.File("load.log");
  const pid_t pid = Start(Args(session, log, 4), dir.File("err"));
  ASSERT_GT(pid, 0);
  const std::string writing =
      "select coalesce(max(a.pid), 0) from pg_locks l join pg_stat_activity a on a.pid = l.pid "
      "where a.application_name = 'Quillmet' and l.mode = 'RowExclusiveLock' and l.relation = '" +
      Qualified(table) + "'::regclass";
  std::string backend = "0";
  for (int i = 0; i < 60000 && backend == "0"; ++i) {
    backend = test::Scalar(*c, writing);
    int status = 0;
    ASSERT_NE(::waitpid(pid, &status, WNOHANG), pid) << "the run ended before a connection was cut";
  }
  ASSERT_NE(backend, "0");
  EXPECT_EQ(test::Scalar(*c, "select case when pg_terminate_backend(" + backend + ") then 'yes' end"), "yes");
  EXPECT_EQ(WaitExit(pid), 4);
  const TStringList lines = test::LogLines(log);
  int lost = 0;
  for (const auto& line : lines)
    lost +=
        line.rfind("Item ", 0) == 0 && line.find("): Database connection lost after ") != std::string::npos;
  EXPECT_EQ(lost, 1) << Joined(lines);
  EXPECT_TRUE(test::HasLine(lines, "Failed (partly) 1 files")) << Joined(lines);
  EXPECT_EQ(LeftInFolder(dir), 1);
  EXPECT_EQ(Scalar(*c, "count(*)", table), std::to_string((Books - 1) * RowsPerBook));

  const std::string rerunLog = dir.File("rerun.log");
  const test::TRunResult rerun = test::RunCaptured(test::QuillmetPath(), Args(session, rerunLog, 4));
  EXPECT_EQ(rerun.Status, 0) << rerun.Err << Joined(test::LogLines(rerunLog));
  ExpectEveryRowOnce(*c, table);
}

// Sessions whose items cannot load side by side are refused before anything runs.
TEST(FolderConnections, SessionsThatCannotRunSideBySideAreRefused) {
  QM_REQUIRE_TEST_DB(c);
  struct Case {
    const char* name;
    const char* key;  // of the table
    TStringList extra;
    const char* words;
  } cases[] = {
      {"replace", "", {"LoadType=Replace"}, "Replace deletes the old rows in the same transaction"},
      {"update without a unique key",
       "",
       {"LoadType=Update", "UpdateKey=ID"},
       "needs the update key ID to be the primary or a unique key of table E2E_CONN_NO"},
      {"SQL file",
       "",
       {"SaveTo=SQL File", "SaveToSqlFile=/tmp/quillmet-never-written.sql"},
       "an SQL file is written by one connection"},
  };
  fs::remove("/tmp/quillmet-never-written.sql");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    test::TTempDir dir;
    const std::string table = "E2E_CONN_NO";
    CreateTable(*c, table, k.key);
    test::Exec(*c, "insert into " + Qualified(table) + " values (1, 'old', 1)");
    const std::string session = MakeFolder(dir, table, k.extra);
    const std::string log = dir.File("load.log");
    const test::TRunResult run = test::RunCaptured(test::QuillmetPath(), Args(session, log, 2));
    EXPECT_EQ(run.Status, 3) << run.Err;
    const TStringList lines = test::LogLines(log);
    bool said = false;
    for (const auto& line : lines)
      said = said || (line.find("cannot load over 2 connections") != std::string::npos &&
                      line.find(k.words) != std::string::npos &&
                      line.find("Nothing was loaded") != std::string::npos);
    EXPECT_TRUE(said) << Joined(lines);
    EXPECT_EQ(Scalar(*c, "count(*)", table), "1");
    EXPECT_EQ(LeftInFolder(dir), Books);
  }
  EXPECT_FALSE(fs::exists("/tmp/quillmet-never-written.sql"));
}

// Update by the table's primary key runs side by side: each row updated once. The
// number of connections comes from config.ini here, and the trace lines of the load
// (loglevel=debug) name their item too.
TEST(FolderConnections, UpdateByPrimaryKeyRunsSideBySide) {
  QM_REQUIRE_TEST_DB(c);
  test::TTempDir dir;
  const std::string table = "E2E_CONN_UPD";
  CreateTable(*c, table, " primary key");
  test::Exec(*c, "insert into " + Qualified(table) + " select g, 'old', 0 from generate_series(1, " +
                     std::to_string(Books * RowsPerBook) + ") g");
  const std::string session = MakeFolder(dir, table, {"LoadType=Update", "UpdateKey=ID"});
  fs::create_directories(dir.File("config/Quillmet"));
  test::WriteLines(dir.File("config/Quillmet/config.ini"), {"[Load]", "Connections=3"});
  const std::string log = dir.File("load.log");
  const test::TRunResult run =
      test::RunCaptured(test::QuillmetPath(), test::With(Args(session, log, 0), {"loglevel=debug"}));
  const TStringList lines = test::LogLines(log);
  ASSERT_EQ(run.Status, 0) << run.Err << Joined(lines);
  const auto start = std::find(lines.begin(), lines.end(), "Start Convert over 3 connections: 8 workbooks");
  ASSERT_NE(start, lines.end()) << Joined(lines);
  int traced = 0;
  for (auto it = start; it != lines.end() && it->rfind("Total Convert Records: ", 0) != 0; ++it) {
    if (it->rfind("[debug]\t", 0) != 0) continue;
    ++traced;
    EXPECT_EQ(it->rfind("[debug]\tItem ", 0), 0u) << *it;
  }
  EXPECT_GT(traced, Books) << Joined(lines);
  ExpectEveryRowOnce(*c, table);
  EXPECT_EQ(test::Scalar(*c, "select count(*) from " + Qualified(table) + " where \"NAME\" = 'old'"), "0");
}

}  // namespace
}  // namespace qm
