// Append from a workbook into the test server through the whole load path (Excel
// source and reader, the conversion loop, the table destination's database writer
// with its array batches, the PostgreSQL back end), against the database's own
// cost for the same rows: a plain libpq pipeline of one prepared INSERT per row and
// COPY FROM STDIN (what psql's \copy sends), measured in the same run. Each load also
// reports this process's CPU time per row ("client_us/row"), so that the server's
// share of a load shows. Rows of 5 columns (number, text, decimal, date, text). The
// writer also loads into a table with a primary key, clean and with one row in 1,000
// refused by the server (the cost of finding and naming the refused rows).
// The generated workbook is kept in $QUILLMET_BENCH_DIR (default /tmp).
//
//   scripts/testdb.sh start; eval "$(scripts/testdb.sh env)"
//   QUILLMET_BENCH_ROWS=1000000 build-rel/bench/dbwrite_bench --benchmark_counters_tabular=true
// QUILLMET_BENCH_ROWS sets the row count (default 100000). The writer's "of_libpq" and
// "of_copy" counters are its rate divided by the libpq pipeline's and COPY's rates of the same run.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BenchZip.h"
#include "common/ULocaleProfile.h"
#include "convert/UConvertClasses.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/access/UUniConnection.h"
#include "db/access/UUniQuery.h"
#include "dbwrite/UOracleWriter.h"
#include "engine/UConvertItem.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UGridDataConverter.h"
#include "session/UExcelSourceOptions.h"
#include "session/UTableDestOptions.h"

namespace qm {
namespace {

using TClock = std::chrono::steady_clock;
double Seconds(TClock::time_point since) {
  return std::chrono::duration<double>(TClock::now() - since).count();
}

// CPU seconds (user and system) this process has used so far.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

int BenchRows() {
  std::optional<int64_t> n = TryStrToInt64(Env("QUILLMET_BENCH_ROWS"));
  return n && *n > 0 ? static_cast<int>(*n) : 100000;
}

// --- the rows and their workbook -----------------------------------------------------

constexpr int DistinctNames = 1000;

// Row i (from 1) as the reader renders it: the texts both loads insert.
TStringList RowTexts(int i) {
  const int day = i % 28 + 1;
  return {IntToStr(i), "Customer " + IntToStr(i % DistinctNames), IntToStr(i % 1000) + ".25",
          "2020-01-" + std::string(day < 10 ? "0" : "") + IntToStr(day) + " 10:20:30",
          "note for row " + IntToStr(i)};
}

// The workbook of the rows: a header row, then per row an integer, a shared string,
// a decimal, a date serial shown as "yyyy-mm-dd hh:mm:ss" and an inline string.
// Written once per row count and reused.
std::string Workbook(int rows) {
  const char* dir = std::getenv("QUILLMET_BENCH_DIR");
  const std::string folder = dir && *dir ? dir : "/tmp";
  std::filesystem::create_directories(folder);  // a folder named but not made yet
  const std::string path = folder + "/quillmet_dbwrite_bench_" + IntToStr(rows) + ".xlsx";
  if (std::filesystem::exists(path)) return path;
  const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  std::string sst = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"" + ns + "\">";
  for (int n = 0; n < DistinctNames; ++n) sst += "<si><t>Customer " + IntToStr(n) + "</t></si>";
  sst += "</sst>";
  std::string sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + ns + "\"><sheetData>";
  sheet.reserve(static_cast<size_t>(rows) * 200);
  sheet += "<row r=\"1\">";
  const char* header[] = {"ID", "NAME", "AMOUNT", "D", "NOTE"};
  for (int c = 0; c < 5; ++c)
    sheet +=
        std::string("<c r=\"") + char('A' + c) + "1\" t=\"inlineStr\"><is><t>" + header[c] + "</t></is></c>";
  sheet += "</row>";
  for (int i = 1; i <= rows; ++i) {
    const std::string r = IntToStr(i + 1);
    // 2020-01-01 is serial 43831; 10:20:30 is 37230 seconds of the day.
    const int serial = 43831 + i % 28;
    sheet += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + IntToStr(i) + "</v></c><c r=\"B" + r +
             "\" t=\"s\"><v>" + IntToStr(i % DistinctNames) + "</v></c><c r=\"C" + r + "\"><v>" +
             IntToStr(i % 1000) + ".25</v></c><c r=\"D" + r + "\" s=\"1\"><v>" + IntToStr(serial) +
             ".430902777777778</v></c><c r=\"E" + r + "\" t=\"inlineStr\"><is><t>note for row " +
             IntToStr(i) + "</t></is></c></row>";
  }
  sheet += "</sheetData></worksheet>";
  qm::bench::TBenchZip zip;
  zip.AddOneSheetSkeleton();
  zip.Add("xl/styles.xml",
          "<styleSheet xmlns=\"" + ns +
              "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" "
              "formatCode=\"yyyy\\-mm\\-dd hh:mm:ss\"/></numFmts>"
              "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\"/></cellStyleXfs><cellXfs count=\"2\">"
              "<xf numFmtId=\"0\" xfId=\"0\"/><xf numFmtId=\"164\" xfId=\"0\" applyNumberFormat=\"1\"/>"
              "</cellXfs></styleSheet>");
  zip.Add("xl/sharedStrings.xml", sst);
  zip.Add("xl/worksheets/sheet1.xml", sheet);
  const std::string tmp = path + ".part";
  std::ofstream(tmp, std::ios::binary) << zip.Finish();
  std::filesystem::rename(tmp, path);
  return path;
}

// --- the test server -------------------------------------------------------------------

struct TBenchDb {
  std::unique_ptr<TDBObjectFactory> Factory;
  std::string Schema;
  bool Ready = false;
  std::string Error;
  double LibpqRate = 0;  // rows/s of the libpq pipeline in this run
  double CopyRate = 0;   // rows/s of COPY FROM STDIN in this run

  TBenchDb() {
    if (Env("QUILLMET_TEST_DB").empty()) {
      Error = "QUILLMET_TEST_DB is not set (eval \"$(scripts/testdb.sh env)\")";
      return;
    }
    RegisterConvertClasses();
    RegisterDbClasses();
    RegisterDbWriteClasses();
    Schema = Env("QUILLMET_TEST_DB_SCHEMA").empty() ? Env("QUILLMET_TEST_DB_USER")
                                                    : Env("QUILLMET_TEST_DB_SCHEMA");
    Factory = std::make_unique<TDBObjectFactory>("Oracle");
    TUniConnection& c = Factory->Logon().Connection();
    c.SetBackendName("PostgreSQL");
    c.SetProviderName("Oracle");
    c.SetServer(Env("QUILLMET_TEST_DB"));
    c.SetUsername(Env("QUILLMET_TEST_DB_USER"));
    c.SetPassword(Env("QUILLMET_TEST_DB_PASSWORD"));
    c.SpecificOptions().SetValues("Direct", "True");
    c.Connect();
    for (const char* table : {"BENCH_WRITER", "BENCH_PQ", "BENCH_COPY", "BENCH_KEYED"}) {
      Exec("drop table if exists " + Q(table));
      Exec("create table " + Q(table) + " (\"ID\" number(9)" +
           (std::string(table) == "BENCH_KEYED" ? " primary key" : "") +
           ", \"NAME\" varchar2(30), \"AMOUNT\" number(12,2), \"D\" date, \"NOTE\" varchar2(50))");
    }
    Ready = true;
  }
  std::string Q(const std::string& table) const { return "\"" + Schema + "\".\"" + table + "\""; }
  void Exec(const std::string& sql) {
    TUniQuery q(&Factory->Logon().Connection());
    q.SetSQL(sql);
    q.ExecSQL();
  }
  std::string Scalar(const std::string& sql) {
    TUniQuery q(&Factory->Logon().Connection());
    q.SetSQL(sql);
    q.Open();
    return q.Eof() ? "" : q.Fields(0).RawText();
  }
};

TBenchDb& Db() {
  static TBenchDb db;
  return db;
}

// --- the two loads ----------------------------------------------------------------------

// A plain libpq connection to the test database for the baselines; null when it fails.
PGconn* ConnectLibpq() {
  const std::string conninfo =
      "host=" + Env("QUILLMET_TEST_DB_HOST") + " port=" + Env("QUILLMET_TEST_DB_PORT") +
      " dbname=" + Env("QUILLMET_TEST_DB_NAME") + " user=" + Env("QUILLMET_TEST_DB_USER") +
      " password=" + Env("QUILLMET_TEST_DB_PASSWORD");
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn) == CONNECTION_OK) return conn;
  PQfinish(conn);
  return nullptr;
}

void BM_LibpqPipelinePreparedInsert(benchmark::State& state) {
  TBenchDb& db = Db();
  if (!db.Ready) return state.SkipWithError(db.Error.c_str());
  const int n = BenchRows();
  std::vector<TStringList> rows;
  rows.reserve(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) rows.push_back(RowTexts(i));
  PGconn* conn = ConnectLibpq();
  if (!conn) return state.SkipWithError("libpq connection failed");
  const std::string insert =
      "insert into " + db.Q("BENCH_PQ") + " values ($1, $2, $3, to_date($4,'YYYY-MM-DD HH24:MI:SS'), $5)";
  PQclear(PQprepare(conn, "ins", insert.c_str(), 5, nullptr));
  int errors = 0;
  double seconds = 0, cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PQclear(PQexec(conn, ("truncate table " + db.Q("BENCH_PQ")).c_str()));
    state.ResumeTiming();
    const TClock::time_point start = TClock::now();
    const double cpuStart = ProcessCpuSeconds();
    PQenterPipelineMode(conn);
    // Batches of 1000 rows, each ended by a sync (one implicit transaction, as a writer
    // batch is one auto-committed execution) and drained before the next.
    for (size_t start = 0; start < rows.size(); start += 1000) {
      const size_t end = std::min(rows.size(), start + 1000);
      for (size_t k = start; k < end; ++k) {
        const TStringList& row = rows[k];
        const char* values[5] = {row[0].c_str(), row[1].c_str(), row[2].c_str(), row[3].c_str(),
                                 row[4].c_str()};
        PQsendQueryPrepared(conn, "ins", 5, values, nullptr, nullptr, 0);
      }
      PQpipelineSync(conn);
      for (;;) {
        PGresult* r = PQgetResult(conn);
        if (!r) continue;
        const ExecStatusType st = PQresultStatus(r);
        PQclear(r);
        if (st == PGRES_PIPELINE_SYNC) break;
        if (st != PGRES_COMMAND_OK) ++errors;
      }
    }
    PQexitPipelineMode(conn);
    seconds += Seconds(start);
    cpu += ProcessCpuSeconds() - cpuStart;
  }
  PQfinish(conn);
  if (errors) return state.SkipWithError("libpq insert failed");
  state.counters["client_us/row"] = cpu * 1e6 / (static_cast<double>(state.iterations()) * n);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate);
  db.LibpqRate = static_cast<double>(state.iterations()) * n / seconds;
}

// The writer's Append of the workbook into `table`. With `refused`, the table has a
// primary key on ID and holds, before each load, a row of its own for one ID in 1,000
// (ID 500, 1500, ...): the server refuses those rows of the workbook, as a load with one
// bad row in 1,000 meets them, and they go to the bad file.
void WriterAppend(benchmark::State& state, const char* table, bool refused) {
  TBenchDb& db = Db();
  if (!db.Ready) return state.SkipWithError(db.Error.c_str());
  const int n = BenchRows();
  const std::string workbook = Workbook(n);
  TScopedLocaleProfile profile(TLocaleProfile::EnglishUS());
  int64_t loaded = 0;
  const int64_t taken = refused ? (n + 500) / 1000 : 0;  // IDs 500, 1500, ... up to n
  double seconds = 0, cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    db.Exec("truncate table " + db.Q(table));
    if (refused)
      db.Exec("insert into " + db.Q(table) +
              " (\"ID\", \"NAME\") select g, 'taken' from generate_series(500, " + IntToStr(n) + ", 1000) g");
    TExcelSourceOptions source;
    source.SetSourceFile(workbook);
    source.Header = true;
    TTableDestOptions dest(db.Factory.get());
    dest.SchemaOptions.DestSchema = db.Schema;
    dest.TableOptions.DestTable = table;
    dest.TableOptions.LoadType = "Append";
    for (const char* field : {"ID", "NAME", "AMOUNT", "D", "NOTE"})
      dest.AddItemFromFile({field, std::string(field) == "D" ? "yyyy-mm-dd hh24:mi:ss" : "", "", false});
    TConvertTypeOptions type("ExcelToTable");
    TConvertRowsSelectOptions select;
    TConvertMiscOptions misc;
    misc.ErrorsToAllow = 0;  // no limit: every refused row goes to the bad file
    TConvertItem item;
    item.ConvertTypeOptions = &type;
    item.SourceOptions = &source;
    item.DestOptions = &dest;
    item.RowsSelectOptions = &select;
    item.MiscOptions = &misc;
    TGridDataConverter converter;
    converter.SetItem(&item);
    state.ResumeTiming();
    const TClock::time_point start = TClock::now();
    const double cpuStart = ProcessCpuSeconds();
    converter.Execute();
    seconds += Seconds(start);
    cpu += ProcessCpuSeconds() - cpuStart;
    state.PauseTiming();
    loaded = converter.Status().SucceededRows;
    if (converter.Status().ErrorRows != taken || loaded != n - taken)
      return state.SkipWithError(("the writer rejected " + IntToStr(converter.Status().ErrorRows) +
                                  " rows (not " + IntToStr(taken) + ") and wrote " + IntToStr(loaded) + ": " +
                                  converter.Status().ErrorText)
                                     .c_str());
    state.ResumeTiming();
  }
  // Every row arrived, and (when the libpq pipeline ran first) both loads wrote the same content.
  // (The rows the table held before are the ones that differ.)
  const std::string count = db.Scalar("select count(1) from " + db.Q(table));
  const std::string differing = db.LibpqRate > 0
                                    ? db.Scalar("select count(1) from (select * from " + db.Q(table) +
                                                " except select * from " + db.Q("BENCH_PQ") + ") d")
                                    : IntToStr(taken);
  if (differing != IntToStr(taken) || count != IntToStr(n))
    return state.SkipWithError(("tables differ: " + differing + " rows, " + count + " loaded").c_str());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate);
  if (db.LibpqRate > 0)
    state.counters["of_libpq"] = static_cast<double>(state.iterations()) * n / seconds / db.LibpqRate;
  if (db.CopyRate > 0)
    state.counters["of_copy"] = static_cast<double>(state.iterations()) * n / seconds / db.CopyRate;
  state.counters["client_us/row"] = cpu * 1e6 / (static_cast<double>(state.iterations()) * n);
}

void BM_WriterAppendFromXlsx(benchmark::State& state) {
  WriterAppend(state, "BENCH_WRITER", false);
}
// The same load into a table with a primary key, clean and with one refused row in 1,000.
void BM_WriterAppendKeyed(benchmark::State& state) {
  WriterAppend(state, "BENCH_KEYED", false);
}
void BM_WriterAppendKeyedOneBadIn1000(benchmark::State& state) {
  WriterAppend(state, "BENCH_KEYED", true);
}

// The same rows through COPY FROM STDIN, the server's fastest way in (psql's \copy).
void BM_CopyFromStdin(benchmark::State& state) {
  TBenchDb& db = Db();
  if (!db.Ready) return state.SkipWithError(db.Error.c_str());
  const int n = BenchRows();
  std::string data;
  for (int i = 1; i <= n; ++i) {
    const TStringList row = RowTexts(i);
    data += row[0] + '\t' + row[1] + '\t' + row[2] + '\t' + row[3] + '\t' + row[4] + '\n';
  }
  PGconn* conn = ConnectLibpq();
  if (!conn) return state.SkipWithError("libpq connection failed");
  bool failed = false;
  double seconds = 0, cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    PQclear(PQexec(conn, ("truncate table " + db.Q("BENCH_COPY")).c_str()));
    state.ResumeTiming();
    const TClock::time_point start = TClock::now();
    const double cpuStart = ProcessCpuSeconds();
    PGresult* r = PQexec(conn, ("copy " + db.Q("BENCH_COPY") + " from stdin").c_str());
    failed = failed || PQresultStatus(r) != PGRES_COPY_IN;
    PQclear(r);
    for (size_t at = 0; !failed && at < data.size(); at += 1 << 16)
      failed = PQputCopyData(conn, data.data() + at,
                             static_cast<int>(std::min<size_t>(1 << 16, data.size() - at))) != 1;
    failed = PQputCopyEnd(conn, nullptr) != 1 || failed;
    while (PGresult* done = PQgetResult(conn)) {
      failed = failed || PQresultStatus(done) != PGRES_COMMAND_OK;
      PQclear(done);
    }
    seconds += Seconds(start);
    cpu += ProcessCpuSeconds() - cpuStart;
  }
  PQfinish(conn);
  if (failed) return state.SkipWithError("COPY failed");
  if (db.Scalar("select count(1) from (select * from " + db.Q("BENCH_COPY") + " except select * from " +
                db.Q("BENCH_PQ") + ") d") != "0")
    return state.SkipWithError("COPY wrote other rows than the INSERT pipeline");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate);
  state.counters["client_us/row"] = cpu * 1e6 / (static_cast<double>(state.iterations()) * n);
  db.CopyRate = static_cast<double>(state.iterations()) * n / seconds;
}

// The libpq pipeline runs first: its table is the reference the other tables are checked against.
BENCHMARK(BM_LibpqPipelinePreparedInsert)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CopyFromStdin)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WriterAppendFromXlsx)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WriterAppendKeyed)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_WriterAppendKeyedOneBadIn1000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace qm
