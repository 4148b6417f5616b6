// Append through the database writer (array batches) against the database's
// own cost for the same rows: a plain libpq pipeline of one prepared INSERT per
// row, measured in the same run on the test server. Rows of 5 columns
// (number, text, decimal, date, text) given as texts, as a reader gives them.
//
//   eval "$(scripts/testdb.sh env)"; build/bench/dbwrite_bench --benchmark_counters_tabular=true
// QUILLMET_BENCH_ROWS sets the row count (default 100000).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "convert/UConvertClasses.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/access/UUniConnection.h"
#include "db/access/UUniQuery.h"
#include "dbwrite/UDBTableStruct.h"
#include "dbwrite/UOracleWriter.h"

namespace qm {
namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

int BenchRows() {
  std::optional<int64_t> n = TryStrToInt64(Env("QUILLMET_BENCH_ROWS"));
  return n && *n > 0 ? static_cast<int>(*n) : 100000;
}

const std::vector<TStringList>& Rows() {
  static const std::vector<TStringList> rows = [] {
    std::vector<TStringList> r;
    const int n = BenchRows();
    r.reserve(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i)
      r.push_back({IntToStr(i), "name " + IntToStr(i), IntToStr(i % 1000) + ".25",
                   "2020-01-" + std::string(i % 28 + 1 < 10 ? "0" : "") + IntToStr(i % 28 + 1) + " 10:20:30",
                   "note for row " + IntToStr(i)});
    return r;
  }();
  return rows;
}

struct TBenchDb {
  std::unique_ptr<TDBObjectFactory> Factory;
  std::string Schema;
  bool Ready = false;
  std::string Error;

  TBenchDb() {
    if (Env("QUILLMET_TEST_DB").empty()) {
      Error = "QUILLMET_TEST_DB is not set (eval \"$(scripts/testdb.sh env)\")";
      return;
    }
    RegisterConvertClasses();
    RegisterDbClasses();
    RegisterDbWriteClasses();
    Schema = Env("QUILLMET_TEST_DB_SCHEMA").empty() ? Env("QUILLMET_TEST_DB_USER") : Env("QUILLMET_TEST_DB_SCHEMA");
    Factory = std::make_unique<TDBObjectFactory>("Oracle");
    TUniConnection& c = Factory->Logon().Connection();
    c.SetBackendName("PostgreSQL");
    c.SetProviderName("Oracle");
    c.SetServer(Env("QUILLMET_TEST_DB"));
    c.SetUsername(Env("QUILLMET_TEST_DB_USER"));
    c.SetPassword(Env("QUILLMET_TEST_DB_PASSWORD"));
    c.SpecificOptions().SetValues("Direct", "True");
    c.Connect();
    for (const char* table : {"BENCH_WRITER", "BENCH_PQ"}) {
      Exec("drop table if exists " + Q(table));
      Exec("create table " + Q(table) +
           " (\"ID\" number(9), \"NAME\" varchar2(30), \"AMOUNT\" number(12,2), \"D\" date, \"NOTE\" varchar2(50))");
    }
    Ready = true;
  }
  std::string Q(const std::string& table) const { return "\"" + Schema + "\".\"" + table + "\""; }
  void Exec(const std::string& sql) {
    TUniQuery q(&Factory->Logon().Connection());
    q.SetSQL(sql);
    q.ExecSQL();
  }
};

TBenchDb& Db() {
  static TBenchDb db;
  return db;
}

void BM_WriterAppend(benchmark::State& state) {
  TBenchDb& db = Db();
  if (!db.Ready) return state.SkipWithError(db.Error.c_str());
  const auto& rows = Rows();
  for (auto _ : state) {
    state.PauseTiming();
    db.Exec("truncate table " + db.Q("BENCH_WRITER"));
    TDBTableStruct structure;
    structure.SetFactory(db.Factory.get());
    structure.SetSchema(db.Schema);
    structure.SetTable("BENCH_WRITER");
    structure.FillStruct();
    structure.SetLoadType("Append");
    structure.DateFormats().SetValue("D", "YYYY-MM-DD HH24:MI:SS");
    TOracleWriter writer;
    writer.SetConnection(&db.Factory->Logon().Connection());
    writer.SetTableStruct(&structure);
    state.ResumeTiming();
    writer.BeforeWork();
    for (const TStringList& row : rows) {
      writer.BeginRecord();
      for (size_t i = 0; i < row.size(); ++i) writer.SetValue(static_cast<int>(i), row[i]);
      writer.Write();
    }
    writer.Flush();
    writer.AfterWork();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}

void BM_LibpqPipelinePreparedInsert(benchmark::State& state) {
  TBenchDb& db = Db();
  if (!db.Ready) return state.SkipWithError(db.Error.c_str());
  const std::string conninfo = "host=" + Env("QUILLMET_TEST_DB_HOST") + " port=" + Env("QUILLMET_TEST_DB_PORT") +
                               " dbname=" + Env("QUILLMET_TEST_DB_NAME") + " user=" + Env("QUILLMET_TEST_DB_USER") +
                               " password=" + Env("QUILLMET_TEST_DB_PASSWORD");
  PGconn* conn = PQconnectdb(conninfo.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    PQfinish(conn);
    return state.SkipWithError("libpq connection failed");
  }
  const auto& rows = Rows();
  const std::string insert = "insert into " + db.Q("BENCH_PQ") +
                             " values ($1, $2, $3, to_date($4,'YYYY-MM-DD HH24:MI:SS'), $5)";
  PQclear(PQprepare(conn, "ins", insert.c_str(), 5, nullptr));
  for (auto _ : state) {
    state.PauseTiming();
    PQclear(PQexec(conn, ("truncate table " + db.Q("BENCH_PQ")).c_str()));
    state.ResumeTiming();
    PQenterPipelineMode(conn);
    // Chunks of 1000 rows, each ended by a sync (one implicit transaction, as a writer batch is
    // one auto-committed execution) and drained before the next, so the blocking socket never
    // fills up in both directions.
    int errors = 0;
    for (size_t start = 0; start < rows.size(); start += 1000) {
      const size_t end = std::min(rows.size(), start + 1000);
      for (size_t k = start; k < end; ++k) {
        const TStringList& row = rows[k];
        const char* values[5] = {row[0].c_str(), row[1].c_str(), row[2].c_str(), row[3].c_str(), row[4].c_str()};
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
    if (errors) state.SkipWithError("libpq insert failed");
  }
  PQfinish(conn);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}

BENCHMARK(BM_WriterAppend)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LibpqPipelinePreparedInsert)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace qm
