// A folder session of eight workbooks of 50,000 rows each (ID, NAME, AMOUNT) loaded
// by the built quillmet program into the test server with 1, 2 and 4 connections;
// each run's wall time, from the start of the program to its exit (logon, reading,
// writing, commits), is the measured time, and rows_per_s is the folder's rows over it.
// The workbooks are written once to $QUILLMET_BENCH_DIR (default /tmp); the table is
// emptied before each run. The program is $QUILLMET_PROGRAM, else ../src/quillmet
// beside this benchmark's folder.
//
//   scripts/testdb.sh start; eval "$(scripts/testdb.sh env)"
//   build/bench/session_connections_bench
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchZip.h"

extern char** environ;

namespace qm {
namespace {

constexpr int Books = 8;
constexpr int RowsPerBook = 50000;
constexpr const char* Table = "BENCH_CONNECTIONS";

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string Folder() {
  const std::string dir = Env("QUILLMET_BENCH_DIR").empty() ? "/tmp" : Env("QUILLMET_BENCH_DIR");
  return dir + "/quillmet_connections_bench";
}

// Workbook k: IDs k * RowsPerBook + 1 and on, written unless it is there already.
void WriteBook(int k, const std::string& path) {
  if (std::filesystem::exists(path)) return;
  const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  std::string sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + ns +
                      "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ID</t></is></c>"
                      "<c r=\"B1\" t=\"inlineStr\"><is><t>NAME</t></is></c>"
                      "<c r=\"C1\" t=\"inlineStr\"><is><t>AMOUNT</t></is></c></row>";
  for (int r = 1; r <= RowsPerBook; ++r) {
    const std::string n = std::to_string(r + 1);
    sheet += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + std::to_string(k * RowsPerBook + r) +
             "</v></c><c r=\"B" + n + "\" t=\"inlineStr\"><is><t>name " + std::to_string(r % 997) +
             "</t></is></c><c r=\"C" + n + "\"><v>" + std::to_string(r % 1000) + ".5</v></c></row>";
  }
  sheet += "</sheetData></worksheet>";
  bench::TBenchZip zip;
  zip.AddOneSheetSkeleton();
  zip.Add("xl/worksheets/sheet1.xml", sheet);
  const std::string tmp = path + ".part";
  std::ofstream(tmp, std::ios::binary) << zip.Finish();
  std::filesystem::rename(tmp, path);
}

std::string Schema() {
  return Env("QUILLMET_TEST_DB_SCHEMA").empty() ? Env("QUILLMET_TEST_DB_USER")
                                                : Env("QUILLMET_TEST_DB_SCHEMA");
}

// Runs one statement on the test server; false (and the reason in error) when it fails.
bool Exec(const std::string& sql, std::string& error) {
  const std::string info = "host=" + Env("QUILLMET_TEST_DB_HOST") + " port=" + Env("QUILLMET_TEST_DB_PORT") +
                           " dbname=" + Env("QUILLMET_TEST_DB_NAME") +
                           " user=" + Env("QUILLMET_TEST_DB_USER") +
                           " password=" + Env("QUILLMET_TEST_DB_PASSWORD");
  PGconn* c = PQconnectdb(info.c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(c, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) error = PQresultErrorMessage(r);
    PQclear(r);
  } else {
    error = PQerrorMessage(c);
  }
  PQfinish(c);
  return ok;
}

std::string Program() {
  if (!Env("QUILLMET_PROGRAM").empty()) return Env("QUILLMET_PROGRAM");
  return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "src/quillmet").string();
}

// Runs the program and returns its exit status (-1 when it could not start or was signalled).
int Run(const std::vector<std::string>& args) {
  const std::string program = Program();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

void BM_FolderOverConnections(benchmark::State& state) {
  if (Env("QUILLMET_TEST_DB").empty()) {
    state.SkipWithError("QUILLMET_TEST_DB is not set (eval \"$(scripts/testdb.sh env)\")");
    return;
  }
  const std::string folder = Folder();
  std::filesystem::create_directories(folder + "/in");
  for (int k = 0; k < Books; ++k) WriteBook(k, folder + "/in/book" + std::to_string(k) + ".xlsx");
  const std::string session = folder + "/folder.xln";
  std::ofstream(session, std::ios::binary)
      << "[Load]\r\nConvertType=ExcelSetToTable\r\nSourceType=ExcelSet\r\nDestType=Table\r\nDataFolder="
      << folder << "/in\r\nFilter=*.xlsx\r\nSheet=Data\r\nHeader=-1\r\nDestTable=" << Table
      << "\r\nDestFields=ID,NUMBER,,|NAME,VARCHAR2,,|AMOUNT,NUMBER,,\r\n";
  const std::string qualified = "\"" + Schema() + "\".\"" + Table + "\"";
  std::string error;
  if (!Exec("drop table if exists " + qualified + "; create table " + qualified +
                " (\"ID\" number(9), \"NAME\" varchar2(20), \"AMOUNT\" number)",
            error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::vector<std::string> args = {"session=" + session,
                                         "logfile=" + folder + "/load.log",
                                         "connections=" + std::to_string(state.range(0)),
                                         "oracle_username=" + Env("QUILLMET_TEST_DB_USER"),
                                         "oracle_password=" + Env("QUILLMET_TEST_DB_PASSWORD"),
                                         "oracle_database=" + Env("QUILLMET_TEST_DB")};
  double seconds = 0;
  for (auto _ : state) {
    if (!Exec("truncate table " + qualified, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    const auto start = std::chrono::steady_clock::now();
    const int status = Run(args);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) {
      state.SkipWithError(
          ("quillmet exited with " + std::to_string(status) + "; see " + folder + "/load.log").c_str());
      return;
    }
    state.SetIterationTime(elapsed);
    seconds += elapsed;
  }
  state.counters["rows_per_s"] =
      static_cast<double>(Books) * RowsPerBook * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(BM_FolderOverConnections)
    ->ArgName("connections")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qm
