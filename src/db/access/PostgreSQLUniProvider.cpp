#include "db/access/PostgreSQLUniProvider.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "db/access/USqlLexer.h"

namespace qm {

namespace {

// Type OIDs of PostgreSQL's built-in types (pg_type.dat; fixed across versions).
constexpr Oid BOOLOID = 16, BYTEAOID = 17, NAMEOID = 19, INT8OID = 20, INT2OID = 21, INT4OID = 23,
              TEXTOID = 25, FLOAT4OID = 700, FLOAT8OID = 701, BPCHAROID = 1042, VARCHAROID = 1043,
              DATEOID = 1082, TIMEOID = 1083, TIMESTAMPOID = 1114, TIMESTAMPTZOID = 1184, NUMERICOID = 1700;

struct TResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using TPgResult = std::unique_ptr<PGresult, TResultDeleter>;

// The live connection, shared by the session and (weakly) by its statements,
// so that a statement outliving its session never touches a closed handle.
struct TPgLink {
  PGconn* Conn = nullptr;
  PGcancel* CancelHandle = nullptr;  // for PQcancel from another thread
  bool InTransaction = false;
  int NextStatementId = 0;
  int CallTimeout = 0;                     // seconds one call may take, 0 = no limit
  std::map<Oid, std::string> CompatTypes;  // OIDs of the compatibility types and orafce's, by name
  ~TPgLink() {
    if (CancelHandle) PQfreeCancel(CancelHandle);
    if (Conn) PQfinish(Conn);
  }
};

std::string TrimMessage(const char* text) {
  return text ? Trim(text) : std::string();
}

// The server's error in the program's form (ORA code first, detail on the next line)
// from its SQLSTATE, primary message and detail.
std::string ErrorText(const std::string& state, const std::string& primary, const std::string& detail,
                      bool lost) {
  std::string code = OraCodeForSqlState(state);
  // orafce reports a VARCHAR2 overflow as an invalid parameter value.
  if (code.empty() && state == "22023" && primary.find("too long for type") != std::string::npos)
    code = "ORA-12899";
  std::string text = code.empty() ? primary : code + ": " + primary;
  if (!detail.empty()) text += "\n" + detail;
  if (lost && code.empty()) text = "ORA-03113: end-of-file on communication channel: " + text;
  return text;
}

// The error of a result; `lost` tells whether it means the session is gone or its
// statement was cancelled, which no row caused: a broken connection, the server ending
// the session, a cancel.
std::string ResultErrorText(const PGresult* result, PGconn* conn, bool& lost) {
  std::string state = result ? TrimMessage(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : "";
  std::string primary = result ? TrimMessage(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)) : "";
  std::string detail = result ? TrimMessage(PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL)) : "";
  if (primary.empty()) primary = TrimMessage(result ? PQresultErrorMessage(result) : nullptr);
  if (primary.empty() && conn) primary = TrimMessage(PQerrorMessage(conn));
  lost = !conn || PQstatus(conn) != CONNECTION_OK || state.rfind("08", 0) == 0 || state == "57P01" ||
         state == "57P02" || state == "57P03" || state == "57014";
  return ErrorText(state, primary, detail, lost);
}

[[noreturn]] void RaiseResultError(const PGresult* result, PGconn* conn) {
  bool lost = false;
  std::string text = ResultErrorText(result, conn, lost);
  if (lost) throw EConnectionLost(text);
  throw Exception(text);
}

// --- values -----------------------------------------------------------------------

bool IsBinaryLobType(TFieldType t) {
  return t == TFieldType::ftBlob || t == TFieldType::ftOraBlob || t == TFieldType::ftGraphic ||
         t == TFieldType::ftVarBytes || t == TFieldType::ftBytes || t == TFieldType::ftTypedBinary;
}

std::string HexBytes(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out = "\\x";
  out.reserve(2 + bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// One row's parameter values in libpq's form. The buffers live as long as the
// statement's execution and are reused from row to row: a text that needs no
// conversion is pointed at where it stands, numbers are written into per-parameter
// buffers that keep their capacity, so binding a row costs no allocation.
class TRowValues {
 public:
  void Fill(const TUniParams& params, int position) {
    const size_t n = static_cast<size_t>(params.Count());
    if (FTexts.size() != n) {
      FTexts.resize(n);
      FPointers.resize(n);
    }
    for (size_t i = 0; i < n; ++i) {
      const TUniParam& p = params[static_cast<int>(i)];
      FPointers[i] = ValuePointer(p.Values(position), p.DataType(), FTexts[i]);
    }
  }
  const char* const* Values() const { return FPointers.empty() ? nullptr : FPointers.data(); }

 private:
  // The text form of one value (nullptr for NULL; an empty text is NULL, as in Oracle),
  // using `buffer` only when the value must be converted.
  static const char* ValuePointer(const TParamValue& v, TFieldType type, std::string& buffer) {
    switch (v.Kind()) {
      case TParamValue::TKind::Null:
        return nullptr;
      case TParamValue::TKind::Integer: {
        char digits[24];
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v.AsInteger());
        buffer.assign(digits, ec == std::errc() ? end : digits);
        return buffer.c_str();
      }
      case TParamValue::TKind::Float:
      case TParamValue::TKind::Boolean:
        buffer = v.AsString();
        return buffer.c_str();
      case TParamValue::TKind::String:
        if (v.Text().empty()) return nullptr;
        if (IsValidUtf8(v.Text())) return v.Text().c_str();
        buffer = Cp1252ToUtf8(v.Text());
        return buffer.c_str();
      case TParamValue::TKind::Bytes:
        if (v.Text().empty()) return nullptr;
        if (IsBinaryLobType(type))
          buffer = HexBytes(v.Text());
        else if (type == TFieldType::ftWideMemo || type == TFieldType::ftFixedWideChar)
          buffer = Utf16LEToUtf8(v.Text());
        else if (IsValidUtf8(v.Text()))
          return v.Text().c_str();
        else
          buffer = Cp1252ToUtf8(v.Text());
        return buffer.c_str();
    }
    return nullptr;
  }

  std::vector<std::string> FTexts;
  std::vector<const char*> FPointers;
};

// --- fetched values ------------------------------------------------------------------

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

std::string UnhexBytes(std::string_view text) {
  if (text.size() < 2 || text[0] != '\\' || text[1] != 'x') return std::string(text);
  std::string out;
  out.reserve((text.size() - 2) / 2);
  for (size_t i = 2; i + 1 < text.size(); i += 2)
    out += static_cast<char>(HexValue(text[i]) * 16 + HexValue(text[i + 1]));
  return out;
}

// "12.3400" -> "12.34", "5.000" -> "5" (Oracle returns numbers without padding zeros).
std::string TrimNumber(std::string text) {
  if (text.find('.') == std::string::npos || text.find_first_of("eE") != std::string::npos) return text;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// "2024-01-02 03:04:05+01" -> "2024-01-02 03:04:05 +01:00"
std::string NeutralTimestampTz(const std::string& text) {
  size_t pos = text.find_last_of("+-");
  if (pos == std::string::npos || pos < 19) return text;
  std::string zone = text.substr(pos);
  if (zone.size() == 3) zone += ":00";
  return text.substr(0, pos) + " " + zone;
}

class TPgCursor : public TDbCursor {
 public:
  TPgCursor(TPgResult result, const std::map<Oid, std::string>& compatTypes) : FResult(std::move(result)) {
    const int n = PQnfields(FResult.get());
    for (int i = 0; i < n; ++i) {
      TFieldDef def;
      def.Name = PQfname(FResult.get(), i);
      Oid type = PQftype(FResult.get(), i);
      int mod = PQfmod(FResult.get(), i);
      auto it = compatTypes.find(type);
      Describe(it == compatTypes.end() ? std::string() : it->second, type, mod, def);
      FDefs.push_back(def);
      FTypes.push_back(type);
    }
  }

  const std::vector<TFieldDef>& Columns() const override { return FDefs; }

  bool Fetch(int maxRows, std::vector<std::vector<TFieldValue>>& rows) override {
    const int total = PQntuples(FResult.get());
    const int cols = static_cast<int>(FDefs.size());
    int taken = 0;
    for (; FNext < total && taken < maxRows; ++FNext, ++taken) {
      std::vector<TFieldValue> row(static_cast<size_t>(cols));
      for (int c = 0; c < cols; ++c) {
        if (PQgetisnull(FResult.get(), FNext, c)) continue;
        TFieldValue& v = row[static_cast<size_t>(c)];
        v.Null = false;
        std::string text(PQgetvalue(FResult.get(), FNext, c),
                         static_cast<size_t>(PQgetlength(FResult.get(), FNext, c)));
        v.Data = Convert(c, std::move(text));
      }
      rows.push_back(std::move(row));
    }
    return FNext < total;
  }

 private:
  static void Describe(const std::string& compatName, Oid type, int mod, TFieldDef& def) {
    const std::string& name = compatName;
    auto numberType = [&](const char* dbName) {
      def.DbTypeName = dbName;
      if (mod >= 4) {
        def.Precision = ((mod - 4) >> 16) & 0xffff;
        def.Scale = (((mod - 4) & 0x7ff) ^ 1024) - 1024;
      }
      if (def.Precision > 0 && def.Scale == 0 && def.Precision <= 9)
        def.DataType = TFieldType::ftInteger;
      else if (def.Precision > 0 && def.Scale == 0 && def.Precision <= 18)
        def.DataType = TFieldType::ftLargeint;
      else
        def.DataType = TFieldType::ftFloat;
    };
    if (name == "number" || type == NUMERICOID) return numberType(name == "number" ? "NUMBER" : "numeric");
    if (name == "varchar2" || name == "nvarchar2") {
      def.DbTypeName = UpperCase(name);
      def.DataType = name == "varchar2" ? TFieldType::ftString : TFieldType::ftWideString;
      def.Size = mod > 4 ? mod - 4 : 0;
      return;
    }
    if (name == "clob" || name == "nclob" || name == "long") {
      def.DbTypeName = UpperCase(name);
      def.DataType = TFieldType::ftOraClob;
      return;
    }
    if (name == "blob") {
      def.DbTypeName = "BLOB";
      def.DataType = TFieldType::ftOraBlob;
      return;
    }
    if (name == "raw") {
      def.DbTypeName = "RAW";
      def.DataType = TFieldType::ftVarBytes;
      def.Size = mod > 4 ? mod - 4 : 0;
      return;
    }
    switch (type) {
      case INT2OID:
      case INT4OID:
        def.DbTypeName = "integer";
        def.DataType = TFieldType::ftInteger;
        return;
      case INT8OID:
        def.DbTypeName = "bigint";
        def.DataType = TFieldType::ftLargeint;
        return;
      case FLOAT4OID:
      case FLOAT8OID:
        def.DbTypeName = "double precision";
        def.DataType = TFieldType::ftFloat;
        return;
      case BOOLOID:
        def.DbTypeName = "boolean";
        def.DataType = TFieldType::ftBoolean;
        return;
      case BYTEAOID:
        def.DbTypeName = "bytea";
        def.DataType = TFieldType::ftBlob;
        return;
      case DATEOID:
        def.DbTypeName = "date";
        def.DataType = TFieldType::ftDate;
        return;
      case TIMEOID:
        def.DbTypeName = "time";
        def.DataType = TFieldType::ftTime;
        return;
      case TIMESTAMPOID:
        // Oracle's DATE is timestamp(0) (orafce); any other precision is a TIMESTAMP.
        def.DbTypeName = mod == 0 ? "DATE" : "TIMESTAMP";
        def.DataType = mod == 0 ? TFieldType::ftDateTime : TFieldType::ftTimeStamp;
        return;
      case TIMESTAMPTZOID:
        def.DbTypeName = "TIMESTAMP WITH TIME ZONE";
        def.DataType = TFieldType::ftTimeStampOffset;
        return;
      case BPCHAROID:
        def.DbTypeName = "CHAR";
        def.DataType = TFieldType::ftString;
        def.Size = mod > 4 ? mod - 4 : 0;
        return;
      case VARCHAROID:
      case TEXTOID:
      case NAMEOID:
      default:
        def.DbTypeName = type == VARCHAROID ? "varchar" : "text";
        def.DataType = TFieldType::ftString;
        def.Size = type == VARCHAROID && mod > 4 ? mod - 4 : 0;
        return;
    }
  }

  std::string Convert(int column, std::string text) const {
    switch (FDefs[static_cast<size_t>(column)].DataType) {
      case TFieldType::ftFloat:
      case TFieldType::ftInteger:
      case TFieldType::ftLargeint:
        return TrimNumber(std::move(text));
      case TFieldType::ftOraBlob:
      case TFieldType::ftBlob:
      case TFieldType::ftVarBytes:
        return UnhexBytes(text);
      case TFieldType::ftTimeStampOffset:
        return NeutralTimestampTz(text);
      case TFieldType::ftBoolean:
        return text == "t" ? "1" : "0";
      default:
        return text;
    }
  }

  TPgResult FResult;
  std::vector<TFieldDef> FDefs;
  std::vector<Oid> FTypes;
  int FNext = 0;
};

// --- the wire ----------------------------------------------------------------------------

using TClock = std::chrono::steady_clock;

// What one step of a pipeline is, to read its results back in order. A command answers
// with its results and then a null result; a sync answers with one PGRES_PIPELINE_SYNC.
enum class TStep { Command, Parse, Describe, Row, Sync };

// Rows queued at a time before the pipeline is flushed and the server's answers read.
constexpr size_t QueueChunk = 128;
// A stop signal lets the call in flight finish this long before it is cancelled.
constexpr auto InterruptGrace = std::chrono::milliseconds(TDbCallGuard::GraceMs);
// How long a cancelled call may take to answer before the connection is dropped.
constexpr auto CancelWait = std::chrono::seconds(1);
// The longest single wait on the socket, so that interrupts and deadlines are seen in time.
constexpr int PollSliceMs = 100;

// Drops the connection: its socket closes and nothing more is sent or read on it. The
// server rolls back what the session had not committed.
void DropConnection(TPgLink& link) {
  if (link.Conn) PQfinish(link.Conn);
  link.Conn = nullptr;
  link.InTransaction = false;
}

[[noreturn]] void RaiseLost(TPgLink& link) {
  std::string why = TrimMessage(link.Conn ? PQerrorMessage(link.Conn) : nullptr);
  DropConnection(link);
  throw EConnectionLost("ORA-03113: end-of-file on communication channel" + (why.empty() ? "" : ": " + why));
}

// Asks the server to cancel the running statement without waiting for it here: a server
// whose postmaster is frozen too would never answer, so the request runs on a thread of
// its own with its own handle and ends whenever the server answers or the process exits.
void SendCancel(PGconn* conn) {
  PGcancel* handle = PQgetCancel(conn);
  if (!handle) return;
  std::thread([handle] {
    char why[256];
    PQcancel(handle, why, sizeof why);
    PQfreeCancel(handle);
  }).detach();
}

// One exchange with the server on the non-blocking connection: `send(i)` queues step i
// (exactly one command or sync) and says which kind it is; every result arrives at
// `take(i, kind, result)` as soon as the server sends it. Sending and reading are
// interleaved under poll: rows are queued a chunk at a time and nothing more is queued
// while libpq still holds unsent bytes, and whatever the server answered is read before
// each wait, so neither side's socket buffer fills while the other waits on it. A sync
// closes the exchange when the steps do not end with one.
//
// The call has the connection's CallTimeout from its start. At the deadline, or when a
// stop signal asked for it and the call did not end within the grace, the statement is
// cancelled and the exchange waits one more second for the server's answer; without
// one the connection is dropped. Either way the call then raises EConnectionLost (a
// timeout as ECallTimeout), so that the item ends and rolls back.
void Exchange(TPgLink& link, size_t count, const std::function<TStep(size_t)>& send,
              const std::function<void(size_t, TStep, TPgResult)>& take) {
  if (!link.Conn) throw EConnectionLost("ORA-03114: not connected to ORACLE");
  PGconn* conn = link.Conn;
  TDbCallGuard call;
  const auto deadline = TClock::now() + std::chrono::seconds(link.CallTimeout);
  enum class TEnd { None, Timeout, Interrupt } why = TEnd::None;
  TClock::time_point interruptSeen{}, giveUp{};
  bool interruptNoted = false;
  std::vector<TStep> steps;
  steps.reserve(std::min<size_t>(count + 1, 4096));
  size_t queued = 0, done = 0;

  if (PQenterPipelineMode(conn) != 1) RaiseLost(link);
  try {
    for (;;) {
      if (why == TEnd::None && queued < count) {
        const size_t limit = std::min(count, queued + QueueChunk);
        while (queued < limit) steps.push_back(send(queued++));
      }
      const bool closed = !steps.empty() && steps.back() == TStep::Sync;
      if (!closed && (queued == count || why != TEnd::None)) {
        if (PQpipelineSync(conn) != 1) RaiseLost(link);
        steps.push_back(TStep::Sync);
      }
      const int flushed = PQflush(conn);
      if (flushed < 0 || PQconsumeInput(conn) != 1) RaiseLost(link);
      while (done < steps.size() && !PQisBusy(conn)) {
        PGresult* raw = PQgetResult(conn);
        if (steps[done] == TStep::Sync) {
          if (!raw) break;  // nothing more has arrived yet
          const bool isSync = PQresultStatus(raw) == PGRES_PIPELINE_SYNC;
          PQclear(raw);
          if (isSync) ++done;
          continue;
        }
        if (!raw) {
          ++done;
          continue;
        }
        take(done, steps[done], TPgResult(raw));
      }
      if (PQstatus(conn) != CONNECTION_OK) RaiseLost(link);
      const bool allQueued = queued == count || why != TEnd::None;
      if (allQueued && done == steps.size() && steps.back() == TStep::Sync) break;
      if (flushed == 0 && why == TEnd::None && queued < count) continue;  // room to queue more

      const auto now = TClock::now();
      if (why == TEnd::None) {
        if (TDbCallGuard::Interrupted() && !interruptNoted) {
          interruptNoted = true;
          interruptSeen = now;
        }
        if (interruptNoted && now - interruptSeen >= InterruptGrace)
          why = TEnd::Interrupt;
        else if (link.CallTimeout > 0 && now >= deadline)
          why = TEnd::Timeout;
        if (why != TEnd::None) {
          SendCancel(conn);
          giveUp = now + CancelWait;
          continue;  // closes the pipeline with a sync, then waits for the answer
        }
      } else if (now >= giveUp) {
        break;
      }
      auto until = TClock::time_point::max();
      if (why != TEnd::None)
        until = giveUp;
      else if (interruptNoted)
        until = interruptSeen + InterruptGrace;
      else if (link.CallTimeout > 0)
        until = deadline;
      int waitMs = PollSliceMs;
      if (until != TClock::time_point::max()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        waitMs = static_cast<int>(std::clamp<long long>(left, 0, PollSliceMs));
      }
      pollfd pfd{PQsocket(conn), static_cast<short>(POLLIN | (flushed == 1 ? POLLOUT : 0)), 0};
      if (::poll(&pfd, 1, waitMs) < 0 && errno != EINTR) RaiseLost(link);
    }
  } catch (...) {
    // A pipeline left half-way cannot be resumed: the connection goes.
    if (link.Conn) DropConnection(link);
    throw;
  }
  if (why != TEnd::None && done < steps.size()) DropConnection(link);  // the cancel got no answer
  if (link.Conn) PQexitPipelineMode(conn);
  if (why == TEnd::Timeout) throw ECallTimeout(link.CallTimeout);
  if (why == TEnd::Interrupt) throw EConnectionLost("ORA-01013: user requested cancel of current operation");
}

void SendParams(TPgLink& link, const char* sql, int nParams, const char* const* values) {
  if (PQsendQueryParams(link.Conn, sql, nParams, nullptr, values, nullptr, nullptr, 0) != 1) RaiseLost(link);
}

// Runs one statement with text parameters; returns its last result that carries rows (or null).
TPgResult RunSimple(TPgLink& link, const char* sql, int nParams = 0, const char* const* values = nullptr) {
  TPgResult failure, tuples;
  Exchange(
      link, 1,
      [&](size_t) {
        SendParams(link, sql, nParams, values);
        return TStep::Command;
      },
      [&](size_t, TStep, TPgResult res) {
        const ExecStatusType st = PQresultStatus(res.get());
        if (st == PGRES_FATAL_ERROR) {
          if (!failure) failure = std::move(res);
        } else if (st == PGRES_TUPLES_OK) {
          tuples = std::move(res);
        }
      });
  if (failure) RaiseResultError(failure.get(), link.Conn);
  return tuples;
}

// --- statements ------------------------------------------------------------------------

// The value of row `position` of parameter p as an element of a PostgreSQL array
// literal: NULL, or the text in double quotes with '"' and '\' escaped.
void AppendArrayElement(std::string& out, const char* text) {
  if (!text) {
    out += "NULL";
    return;
  }
  out += '"';
  for (const char* c = text; *c; ++c) {
    if (*c == '"' || *c == '\\') out += '\\';
    out += *c;
  }
  out += '"';
}

// For "INSERT INTO t (cols) VALUES (<exprs>)": the same insert of a whole batch in one
// statement, "INSERT INTO t (cols) SELECT <exprs> FROM unnest($1::T1[], ...) AS
// qm_a(c1, ...)", where each parameter of the tuple reads column k of the unnest.
// The types Tk come later (from the server's description of the single-row statement);
// here the text is split around them. Empty when the statement has another shape.
struct TArrayInsert {
  std::string Head;  // up to and with "FROM unnest("
  std::string Tail;  // from ") AS qm_a(...)" to the end
  static TArrayInsert From(const std::string& sql, const TStringList& names) {
    TArrayInsert a;
    size_t begin = std::string::npos, end = std::string::npos;
    if (names.empty() || !FindInsertValuesTuple(sql, begin, end)) return a;
    // The VALUES keyword before the tuple.
    size_t k = begin;
    while (k > 0 && static_cast<unsigned char>(sql[k - 1]) <= ' ') --k;
    if (k < 6 || !SameText(std::string_view(sql).substr(k - 6, 6), "values")) return a;
    std::string select;
    size_t at = begin + 1;
    const std::string_view tuple(sql.data(), end - 1);
    for (const TSqlMarker& m : FindParamMarkers(tuple)) {
      if (m.Offset < at) return a;  // a parameter outside the tuple
      size_t index = 0;
      while (index < names.size() && !SameText(names[index], m.Name)) ++index;
      if (index == names.size()) return a;
      select.append(sql, at, m.Offset - at);
      select += "qm_a.c" + std::to_string(index + 1);
      at = m.Offset + m.Length;
    }
    select.append(sql, at, end - 1 - at);
    a.Head = sql.substr(0, k - 6) + "select " + select + " from unnest(";
    a.Tail = ") as qm_a(";
    for (size_t i = 0; i < names.size(); ++i) a.Tail += (i ? ", c" : "c") + std::to_string(i + 1);
    a.Tail += ")";
    return a;
  }
  bool Usable() const { return !Head.empty(); }
};

class TPgStatement : public TDbStatement {
 public:
  TPgStatement(std::weak_ptr<TPgLink> link, std::string sql, int paramCount, TArrayInsert arrayInsert)
      : FLink(std::move(link)),
        FSql(std::move(sql)),
        FParamCount(paramCount),
        FArrayInsert(std::move(arrayInsert)) {}

  ~TPgStatement() override {
    auto link = FLink.lock();
    if (!link || !link->Conn || PQstatus(link->Conn) != CONNECTION_OK ||
        PQtransactionStatus(link->Conn) == PQTRANS_INERROR)
      return;
    std::vector<std::string> drops;
    for (const std::string* name : {&FPreparedName, &FArrayName})
      if (!name->empty()) drops.push_back("DEALLOCATE " + *name);
    if (FRowsFunction.Made) {
      drops.push_back("DROP FUNCTION IF EXISTS " + FRowsFunction.Name);
      drops.push_back("DROP SEQUENCE IF EXISTS " + FRowsFunction.Name + "_at");
    }
    for (const std::string& drop : drops) {
      try {
        RunSimple(*link, drop.c_str());
      } catch (const std::exception&) {
        return;  // the connection is going; its statements go with it
      }
    }
  }

  void Prepare() override {
    if (!FPreparedName.empty()) return;
    TPgLink& link = Link();
    std::string name = NewStatementName(link);
    Run(link, name, nullptr, 0, 0, false);
    FPreparedName = name;
  }

  int64_t Execute(const TUniParams& params, int iters, int offset) override {
    TPgLink& link = Link();
    if (iters > 1 && ArrayReady(link, params)) {
      try {
        return RunArray(link, params, iters, offset);
      } catch (const EConnectionLost&) {
        throw;
      } catch (const Exception&) {
        if (!FArraySql.empty()) throw;
        // The server refused the array form itself (a parameter type without an array
        // type, a domain for one): the statement goes row by row from now on.
      }
    }
    // An array execution prepares the statement once, inside its first pipeline, and
    // later batches only execute it; a single execution parses an unnamed statement.
    if (FPreparedName.empty() && iters > 1) {
      return Run(link, NewStatementName(link), &params, iters, offset, false).Rows;
    }
    return Run(link, "", &params, iters, offset, false).Rows;
  }

  // The rows as one all-or-none execution first; when that fails, the rows again on their
  // own (see RunEachRow: under their own savepoints inside a transaction, as their own
  // implicit transactions outside one), bound like the batch, so that exactly the refused
  // rows are left out.
  int64_t ExecuteRows(const TUniParams& params, int iters, int offset,
                      std::vector<TDbRowError>& errors) override {
    errors.clear();
    // After a refused batch the next one goes by runs at once: where bad rows are spread
    // through the rows, nearly every batch has one, and trying it whole first would do
    // its work twice.
    if (!FLastBatchRefused || FArrayName.empty() || iters < 8) {
      try {
        const int64_t rows = Execute(params, iters, offset);
        FLastBatchRefused = false;
        return rows;
      } catch (const EConnectionLost&) {
        throw;
      } catch (const Exception& e) {
        if (iters == 1) {
          errors.push_back({0, e.what()});
          return 0;
        }
      }
    }
    TPgLink& link = Link();
    std::optional<int64_t> rows;
    if (!FArrayName.empty()) rows = RunRowsFunction(link, params, iters, offset, errors);
    if (!rows) {
      if (FPreparedName.empty()) Prepare();
      rows = RunEachRow(link, params, iters, offset, errors);
    }
    FLastBatchRefused = !errors.empty();
    return *rows;
  }

  std::unique_ptr<TDbCursor> Open(const TUniParams& params, int /*fetchRows*/) override {
    TPgLink& link = Link();
    TRunResult r = Run(link, "", &params, 1, 0, true);
    if (!r.Tuples) throw Exception("The statement returns no rows");
    return std::make_unique<TPgCursor>(std::move(r.Tuples), link.CompatTypes);
  }

 private:
  struct TRunResult {
    int64_t Rows = 0;
    TPgResult Tuples;
  };
  // Rows [From, From+Count) of an execution, run as one statement (the single-row one
  // for one row, the array one for more).
  struct TUnit {
    int From;
    int Count;
  };
  // One step of a pipeline that replays a refused batch.
  struct TPlanned {
    TStep Step;
    const char* Text;  // for a command
    size_t Unit;       // for a unit's statement
  };

  TPgLink& Link() {
    auto link = FLink.lock();
    if (!link || !link->Conn) throw Exception("Not connected");
    return *link;
  }

  static std::string NewStatementName(TPgLink& link) {
    return "qm_s" + std::to_string(++link.NextStatementId);
  }

  void SendPrepare(TPgLink& link, const std::string& name, const std::string& sql, int nParams) {
    if (PQsendPrepare(link.Conn, name.c_str(), sql.c_str(), nParams, nullptr) != 1) RaiseLost(link);
  }
  void SendPrepared(TPgLink& link, const std::string& name, int nParams, const char* const* values) {
    if (PQsendQueryPrepared(link.Conn, name.c_str(), nParams, values, nullptr, nullptr, 0) != 1)
      RaiseLost(link);
  }

  // Undoes the statement that failed inside a transaction, back to its savepoint.
  static void UndoStatement(TPgLink& link) {
    if (!link.Conn) return;
    RunSimple(link, "ROLLBACK TO SAVEPOINT qm_statement");
    RunSimple(link, "RELEASE SAVEPOINT qm_statement");
  }

  // Runs a statement's steps as one exchange (one round trip), between SAVEPOINT and
  // RELEASE inside a transaction, so that a failure undoes this statement only, as
  // Oracle does; outside one the exchange is one implicit transaction. `send(i)` sends
  // step i of count; `take` sees every result that is not an error. Raises the first
  // error, after the savepoint is undone and `settle` has run (it notes what was
  // prepared: a prepared statement belongs to the session and outlives the failure).
  // `expected`, when given, may accept the failure: the statement is undone and the call
  // returns false instead of raising.
  bool RunStatement(TPgLink& link, size_t count, const std::function<TStep(size_t)>& send,
                    const std::function<void(TStep, TPgResult&)>& take, const std::function<void()>& settle,
                    const std::function<bool(const PGresult*)>& expected = nullptr) {
    const bool wrap = link.InTransaction;
    const size_t total = count + (wrap ? 2 : 0);
    TPgResult failure;
    Exchange(
        link, total,
        [&](size_t i) {
          if (wrap && (i == 0 || i == total - 1)) {
            SendParams(link, i == 0 ? "SAVEPOINT qm_statement" : "RELEASE SAVEPOINT qm_statement", 0,
                       nullptr);
            return TStep::Command;
          }
          return send(wrap ? i - 1 : i);
        },
        [&](size_t, TStep step, TPgResult res) {
          if (PQresultStatus(res.get()) != PGRES_FATAL_ERROR)
            take(step, res);
          else if (!failure)
            failure = std::move(res);
        });
    settle();
    if (!failure) return true;
    if (wrap) UndoStatement(link);
    if (expected && expected(failure.get())) return false;
    RaiseResultError(failure.get(), link.Conn);
  }

  // Sends, as one pipeline ending in one sync (one round trip): an optional
  // savepoint (inside a transaction, so that a failure undoes this statement
  // only, as Oracle does), the statement's parse (unless it is prepared; named
  // `prepareAs` when given, so that later executions reuse it), one execution of
  // the prepared statement per row, and the savepoint's release. Outside a
  // transaction the pipeline is one implicit transaction: all rows are applied or none.
  TRunResult Run(TPgLink& link, const std::string& prepareAs, const TUniParams* params, int iters, int offset,
                 bool keepTuples) {
    const bool parse = FPreparedName.empty();
    const std::string stmtName = !prepareAs.empty() ? prepareAs : FPreparedName;
    const int nParams = params ? params->Count() : FParamCount;
    const size_t first = parse ? 1 : 0;
    TRunResult out;
    bool parsed = false;
    RunStatement(
        link, first + (params ? static_cast<size_t>(iters) : 0),
        [&](size_t i) {
          if (i < first) {
            SendPrepare(link, stmtName, FSql, nParams);
            return TStep::Parse;
          }
          FRow.Fill(*params, offset + static_cast<int>(i - first));
          SendPrepared(link, stmtName, nParams, FRow.Values());
          return TStep::Row;
        },
        [&](TStep step, TPgResult& res) {
          const ExecStatusType st = PQresultStatus(res.get());
          if (step == TStep::Parse && st == PGRES_COMMAND_OK) {
            parsed = true;
          } else if (step == TStep::Row && (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK)) {
            out.Rows += std::atoll(PQcmdTuples(res.get()));
            if (keepTuples && st == PGRES_TUPLES_OK) out.Tuples = std::move(res);
          }
        },
        [&] {
          if (parsed && !prepareAs.empty() && params) FPreparedName = prepareAs;
        });
    return out;
  }

  // Whether this statement runs a batch as one statement (an INSERT ... VALUES whose
  // parameters' types the server could name). Asked once: the single-row statement is
  // parsed and described, and its parameter types named.
  bool ArrayReady(TPgLink& link, const TUniParams& params) {
    if (!FArrayInsert.Usable() || params.Count() != FParamCount) return false;
    if (!FArraySql.empty()) return true;
    if (FArrayTried) return false;
    FArrayTried = true;
    std::vector<Oid> types;
    // The unnamed statement serves the description only: the batches run the array
    // statement, and the single-row one is prepared when a failed batch is replayed.
    RunStatement(
        link, 2,
        [&](size_t i) {
          if (i == 0) {
            SendPrepare(link, "", FSql, FParamCount);
            return TStep::Parse;
          }
          if (PQsendDescribePrepared(link.Conn, "") != 1) RaiseLost(link);
          return TStep::Describe;
        },
        [&](TStep step, TPgResult& res) {
          if (step == TStep::Describe && PQresultStatus(res.get()) == PGRES_COMMAND_OK)
            for (int i = 0; i < PQnparams(res.get()); ++i) types.push_back(PQparamtype(res.get(), i));
        },
        [] {});
    if (static_cast<int>(types.size()) != FParamCount) return false;
    std::string list = "{";
    for (size_t i = 0; i < types.size(); ++i) list += (i ? "," : "") + std::to_string(types[i]);
    list += "}";
    const char* values[] = {list.c_str()};
    TPgResult names = RunSimple(
        link, "select format_type(t, -1) from unnest($1::oid[]) with ordinality as u(t, n) order by n", 1,
        values);
    if (!names || PQntuples(names.get()) != FParamCount) return false;
    std::string sql = FArrayInsert.Head;
    FArrayTypes.clear();
    for (int i = 0; i < FParamCount; ++i) {
      std::string type = PQgetvalue(names.get(), i, 0);
      if (type == "unknown" || type == "-") type = "text";
      sql += (i ? ", $" : "$") + std::to_string(i + 1) + "::" + type + "[]";
      FArrayTypes.push_back(type);
    }
    FArraySql = sql + FArrayInsert.Tail;
    return true;
  }

  // The values of rows [from, from+count) as one array literal per parameter, kept in slot
  // `slot` (one per statement of a pipeline) until the next call for that slot.
  struct TArrayValues {
    std::vector<std::string> Texts;
    std::vector<const char*> Pointers;
  };
  TArrayValues& ArrayValues(size_t slot, const TUniParams& params, int from, int count) {
    if (FArrays.size() <= slot) FArrays.resize(slot + 1);
    TArrayValues& a = FArrays[slot];
    a.Texts.resize(static_cast<size_t>(FParamCount));
    for (auto& t : a.Texts) t.assign(1, '{');
    for (int r = 0; r < count; ++r) {
      FRow.Fill(params, from + r);
      for (size_t p = 0; p < a.Texts.size(); ++p) {
        if (r) a.Texts[p] += ',';
        AppendArrayElement(a.Texts[p], FRow.Values()[p]);
      }
    }
    a.Pointers.clear();
    for (auto& t : a.Texts) {
      t += '}';
      a.Pointers.push_back(t.c_str());
    }
    return a;
  }

  // Rows [offset, offset+iters) as one statement whose parameters are arrays of the
  // batch's values: all rows are applied or none.
  int64_t RunArray(TPgLink& link, const TUniParams& params, int iters, int offset) {
    const bool parse = FArrayName.empty();
    const std::string name = parse ? NewStatementName(link) : FArrayName;
    TArrayValues& values = ArrayValues(0, params, offset, iters);
    int64_t rows = 0;
    bool parsed = false;
    RunStatement(
        link, parse ? 2 : 1,
        [&](size_t i) {
          if (parse && i == 0) {
            SendPrepare(link, name, FArraySql, FParamCount);
            return TStep::Parse;
          }
          SendPrepared(link, name, FParamCount, values.Pointers.data());
          return TStep::Row;
        },
        [&](TStep step, TPgResult& res) {
          const ExecStatusType st = PQresultStatus(res.get());
          if (step == TStep::Parse && st == PGRES_COMMAND_OK)
            parsed = true;
          else if (step == TStep::Row && st == PGRES_COMMAND_OK)
            rows += std::atoll(PQcmdTuples(res.get()));
        },
        [&] {
          if (parsed)
            FArrayName = name;
          else if (parse)
            FArraySql.clear();
        });
    return rows;
  }

  // --- a refused batch again, on the server ---------------------------------------------

  // The function that replays a refused batch of this INSERT on the server, and the
  // sequence it marks its progress with (a sequence keeps its value when the statement
  // that moved it is rolled back). The batch goes as runs of `qm_run` rows, each one
  // insert under its own subtransaction (an exception block) that counts the rows on the
  // sequence as it reads them. A run refused names the row it stood at: the rows before
  // that one go again as one insert, that row alone, and the next run starts after it.
  // Where the rows before it fail too (a check made when the statement ends, such as a
  // foreign key), the run's rows up to there go one at a time. Rows are applied in their
  // order, and a row is refused only when it fails alone, as row by row.
  // Its arguments are the batch's array literals as text arrays, one per parameter, and
  // the run's size; each value is cast to its parameter's type in its own row, so that a value the type
  // refuses fails that row alone. It returns one row per refused row (its index from 1,
  // SQLSTATE, message and detail) and then one with the count of rows inserted.
  // Made in the session's temporary schema, named after the statement, on first need.
  std::string RowsFunctionSql() const {
    static const std::string unnest = "unnest(";
    const std::string& head = FArrayInsert.Head;
    const std::string sequence = "'" + FRowsFunction.Name + "_at'";
    std::string rows = "(select ";
    std::string slices, names, arguments;
    for (size_t i = 0; i < FArrayTypes.size(); ++i) {
      const std::string k = std::to_string(i + 1);
      rows += (i ? ", qm_t.c" : "qm_t.c") + k + "::" + FArrayTypes[i] + " as c" + k;
      slices += (i ? ", qm_v" : "qm_v") + k + "[qm_lo:qm_hi]";
      names += (i ? ", c" : "c") + k;
      arguments += "qm_v" + k + " text[], ";
    }
    const std::string insert = head.substr(0, head.size() - unnest.size()) + rows + " from unnest(" + slices +
                               ") as qm_t(" + names + ") where nextval(" + sequence + ") > 0) as qm_a";
    // The insert of rows [qm_lo, qm_hi], counted, at an indent.
    auto run = [&](const char* indent) {
      return indent + insert + ";\n" + indent + "GET DIAGNOSTICS qm_done = ROW_COUNT;\n" + indent +
             "qm_total := qm_total + qm_done;\n";
    };
    std::string tag = "$qm_rows$";
    while (insert.find(tag) != std::string::npos) tag.insert(tag.size() - 1, "_");
    return "CREATE OR REPLACE FUNCTION " + FRowsFunction.Name + "(" + arguments +
           "qm_run integer)\n"
           "RETURNS TABLE(qm_row integer, qm_state text, qm_message text, qm_detail text, qm_count bigint)\n"
           "LANGUAGE plpgsql SET plan_cache_mode = force_generic_plan AS " +
           tag +
           "\n#variable_conflict use_column\n"
           "DECLARE\n"
           "  qm_n integer := coalesce(cardinality(qm_v1), 0);\n"
           "  qm_lo integer := 1;\n"
           "  qm_hi integer;\n"
           "  qm_at bigint;\n"
           "  qm_k integer;\n"
           "  qm_upto integer;\n"
           "  qm_done bigint;\n"
           "  qm_total bigint := 0;\n"
           "BEGIN\n"
           "  WHILE qm_lo <= qm_n LOOP\n"
           "    qm_hi := least(qm_lo + qm_run - 1, qm_n);\n"
           "    qm_at := nextval(" +
           sequence +
           ");\n"
           "    BEGIN\n" +
           run("      ") +
           "      qm_lo := qm_hi + 1;\n"
           "    EXCEPTION WHEN OTHERS THEN\n"
           "      qm_k := qm_lo + (currval(" +
           sequence +
           ") - qm_at)::integer - 1;\n"
           "      IF qm_k < qm_lo OR qm_k > qm_hi THEN\n"
           "        qm_k := qm_lo;\n"
           "      END IF;\n"
           "      qm_upto := qm_k;\n"
           "      IF qm_k > qm_lo THEN\n"
           "        qm_hi := qm_k - 1;\n"
           "        BEGIN\n" +
           run("          ") +
           "          qm_lo := qm_k;\n"
           "        EXCEPTION WHEN OTHERS THEN\n"
           "          NULL;\n"
           "        END;\n"
           "      END IF;\n"
           "      FOR qm_i IN qm_lo..qm_upto LOOP\n"
           "        qm_lo := qm_i;\n"
           "        qm_hi := qm_i;\n"
           "        BEGIN\n" +
           run("          ") +
           "        EXCEPTION WHEN OTHERS THEN\n"
           "          GET STACKED DIAGNOSTICS qm_state = RETURNED_SQLSTATE, qm_message = MESSAGE_TEXT,\n"
           "            qm_detail = PG_EXCEPTION_DETAIL;\n"
           "          qm_row := qm_i;\n"
           "          RETURN NEXT;\n"
           "        END;\n"
           "      END LOOP;\n"
           "      qm_lo := qm_upto + 1;\n"
           "    END;\n"
           "  END LOOP;\n"
           "  qm_row := NULL;\n"
           "  qm_state := NULL;\n"
           "  qm_message := NULL;\n"
           "  qm_detail := NULL;\n"
           "  qm_count := qm_total;\n"
           "  RETURN NEXT;\n"
           "END\n" +
           tag;
  }

  // A function takes at most 100 arguments (the server's FUNC_MAX_ARGS).
  static constexpr int MaxFunctionArgs = 100;

  // Rows [offset, offset+iters) of a refused INSERT batch again, in one round trip: the
  // replay function above runs them (inside a transaction, under the statement's
  // savepoint; outside one, as one implicit transaction). Refused rows are listed in
  // errors with the server's message, as if each had gone alone. Empty when the function
  // cannot be made or would take too many arguments (the replay then goes from the client).
  std::optional<int64_t> RunRowsFunction(TPgLink& link, const TUniParams& params, int iters, int offset,
                                         std::vector<TDbRowError>& errors) {
    if (FRowsFunction.Failed || static_cast<int>(FArrayTypes.size()) != FParamCount ||
        FParamCount >= MaxFunctionArgs)
      return std::nullopt;
    // A statement costs the server about as much as six rows, and a refused row about
    // half a run of rows again: runs of sqrt(12n) rows balance the two (110 of 1,000).
    const int run = std::max(1, static_cast<int>(std::lround(std::sqrt(12.0 * iters))));
    const std::string runText = std::to_string(run);
    std::vector<const char*> args = ArrayValues(0, params, offset, iters).Pointers;
    args.push_back(runText.c_str());
    const int nArgs = static_cast<int>(args.size());
    if (FRowsFunction.Name.empty())
      FRowsFunction.Name = "pg_temp.qm_rows_" + std::to_string(++link.NextStatementId);
    std::string call = "SELECT * FROM " + FRowsFunction.Name + "(";
    for (int i = 1; i <= nArgs; ++i) call += (i > 1 ? ", $" : "$") + std::to_string(i);
    call += ")";
    // A function made inside a transaction that was later rolled back is gone: it is
    // made again, once per call.
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (!FRowsFunction.Made && !MakeRowsFunction(link)) return std::nullopt;
      std::vector<TDbRowError> refused;
      int64_t rows = 0;
      const bool ran = RunStatement(
          link, 1,
          [&](size_t) {
            SendParams(link, call.c_str(), nArgs, args.data());
            return TStep::Row;
          },
          [&](TStep, TPgResult& res) {
            if (PQresultStatus(res.get()) != PGRES_TUPLES_OK || PQnfields(res.get()) != 5) return;
            for (int r = 0; r < PQntuples(res.get()); ++r) {
              if (PQgetisnull(res.get(), r, 0)) {
                rows += std::atoll(PQgetvalue(res.get(), r, 4));
                continue;
              }
              refused.push_back({std::atoi(PQgetvalue(res.get(), r, 0)) - 1,
                                 ErrorText(TrimMessage(PQgetvalue(res.get(), r, 1)),
                                           TrimMessage(PQgetvalue(res.get(), r, 2)),
                                           TrimMessage(PQgetvalue(res.get(), r, 3)), false)});
            }
          },
          [] {},
          [&](const PGresult* failure) {
            const char* state = PQresultErrorField(failure, PG_DIAG_SQLSTATE);
            // The function, its sequence or the temporary schema itself is missing.
            static const char* const missing[] = {"42883", "42P01", "3F000"};
            return attempt == 0 && state &&
                   std::any_of(std::begin(missing), std::end(missing),
                               [&](const char* m) { return std::string(state) == m; });
          });
      if (ran) {
        errors = std::move(refused);
        return rows;
      }
      FRowsFunction.Made = false;
    }
    return std::nullopt;
  }

  // Creates the replay function (named already); false (and never tried again) when the server refuses it.
  bool MakeRowsFunction(TPgLink& link) {
    const std::string sequence = "CREATE SEQUENCE IF NOT EXISTS " + FRowsFunction.Name + "_at CACHE 1000";
    const std::string function = RowsFunctionSql();
    const bool made = RunStatement(
        link, 2,
        [&](size_t i) {
          SendParams(link, (i == 0 ? sequence : function).c_str(), 0, nullptr);
          return TStep::Command;
        },
        [](TStep, TPgResult&) {}, [] {},
        [&](const PGresult* failure) {
          bool lost = false;
          ResultErrorText(failure, link.Conn, lost);
          return !lost;
        });
    FRowsFunction.Made = made;
    FRowsFunction.Failed = !made;
    return made;
  }

  // --- a refused batch again, from the client -------------------------------------------

  // The rows of a refused batch again, in their order, each refused row left out and
  // named. Everything runs in one transaction (the caller's, or one of its own that is
  // committed at the end) with savepoints, one round trip at a time:
  //  - rows to go one by one: each is
  //      SAVEPOINT qm_row; <row>; RELEASE SAVEPOINT qm_row; SAVEPOINT qm_row; SYNC;
  //      ROLLBACK TO SAVEPOINT qm_row; RELEASE SAVEPOINT qm_row
  //    A refused row skips the rest of its part up to the sync, and the rollback undoes
  //    it back to the savepoint taken before it; after a row that succeeded the rollback
  //    returns to the savepoint taken after it and undoes nothing.
  //  - then the rest of the batch (for the array statement) as runs of about the square
  //    root of the batch's size, each an array statement under its own savepoint, with
  //    no sync between them: the first run refused stops the round; the runs before it
  //    stand, its rows go one by one in the next round, and the runs after it go again.
  // So a bad row costs one run of rows row by row and one more round trip, and every
  // row is applied in order (a key that repeats in the batch is refused where it repeats).
  int64_t RunEachRow(TPgLink& link, const TUniParams& params, int iters, int offset,
                     std::vector<TDbRowError>& errors) {
    const bool own = !link.InTransaction;
    const bool arrays = !FArrayName.empty() && iters >= 8;
    const int size =
        arrays ? std::max(2, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(iters))))) : 1;
    std::vector<TUnit> singles;
    int pos = 0;  // the first row of the runs still to go
    if (!arrays) {
      for (int r = 0; r < iters; ++r) singles.push_back({r, 1});
      pos = iters;
    }
    int64_t rows = 0;
    bool begun = false, recover = false;
    try {
      for (;;) {
        const bool last = singles.empty() && pos >= iters;
        std::vector<TPlanned>& plan = FPlan;
        std::vector<TUnit>& units = FUnits;
        plan.clear();
        units.clear();
        auto command = [&](const char* text) { plan.push_back({TStep::Command, text, 0}); };
        if (own && !begun) command("BEGIN");
        begun = true;
        if (recover) {
          command("ROLLBACK TO SAVEPOINT qm_row");
          command("RELEASE SAVEPOINT qm_row");
        }
        for (const TUnit& single : singles) {
          command("SAVEPOINT qm_row");
          units.push_back(single);
          plan.push_back({TStep::Row, nullptr, units.size() - 1});
          command("RELEASE SAVEPOINT qm_row");
          command("SAVEPOINT qm_row");
          plan.push_back({TStep::Sync, nullptr, 0});
          command("ROLLBACK TO SAVEPOINT qm_row");
          command("RELEASE SAVEPOINT qm_row");
        }
        singles.clear();
        for (int from = pos; from < iters; from += size) {
          command("SAVEPOINT qm_row");
          units.push_back({from, std::min(size, iters - from)});
          ArrayValues(units.size() - 1, params, offset + from, units.back().Count);
          plan.push_back({TStep::Row, nullptr, units.size() - 1});
          command("RELEASE SAVEPOINT qm_row");
        }
        recover = pos < iters;
        if (recover) command("SAVEPOINT qm_row");
        if (last && own) command("COMMIT");
        plan.push_back({TStep::Sync, nullptr, 0});

        int failedRun = -1;
        rows += RunPlan(link, params, offset, errors, failedRun);
        if (last) break;
        if (failedRun < 0) {
          pos = iters;
        } else {
          const TUnit& run = units[static_cast<size_t>(failedRun)];
          for (int r = 0; r < run.Count; ++r) singles.push_back({run.From + r, 1});
          pos = run.From + run.Count;
        }
      }
    } catch (const EConnectionLost&) {
      throw;
    } catch (...) {
      if (own && begun && link.Conn) {
        try {
          RunSimple(link, "ROLLBACK");
        } catch (const std::exception&) {
        }
      }
      throw;
    }
    return rows;
  }

  // Runs FPlan over FUnits (see RunEachRow) in one exchange: a refused single row is
  // listed in errors, the first refused run in failedRun; returns the rows affected.
  int64_t RunPlan(TPgLink& link, const TUniParams& params, int offset, std::vector<TDbRowError>& errors,
                  int& failedRun) {
    const std::vector<TPlanned>& plan = FPlan;
    const std::vector<TUnit>& units = FUnits;
    const int nParams = params.Count();
    int64_t rows = 0;
    TPgResult failure;  // a step that should not fail did: the replay itself went wrong
    bool lost = false;
    Exchange(
        link, plan.size(),
        [&](size_t i) {
          const TPlanned& p = plan[i];
          if (p.Step == TStep::Sync) {
            if (PQpipelineSync(link.Conn) != 1) RaiseLost(link);
          } else if (p.Step == TStep::Row && units[p.Unit].Count > 1) {
            SendPrepared(link, FArrayName, nParams, FArrays[p.Unit].Pointers.data());
          } else if (p.Step == TStep::Row) {
            FRow.Fill(params, offset + units[p.Unit].From);
            SendPrepared(link, FPreparedName, nParams, FRow.Values());
          } else {
            SendParams(link, p.Text, 0, nullptr);
          }
          return p.Step;
        },
        [&](size_t i, TStep step, TPgResult res) {
          const ExecStatusType st = PQresultStatus(res.get());
          const TUnit* unit = step == TStep::Row ? &units[plan[i].Unit] : nullptr;
          if (st == PGRES_COMMAND_OK) {
            if (unit) rows += std::atoll(PQcmdTuples(res.get()));
          } else if (st == PGRES_FATAL_ERROR && unit) {
            bool gone = false;
            std::string text = ResultErrorText(res.get(), link.Conn, gone);
            if (gone) {
              lost = true;
              if (!failure) failure = std::move(res);
            } else if (unit->Count > 1) {
              if (failedRun < 0) failedRun = static_cast<int>(plan[i].Unit);
            } else {
              errors.push_back({unit->From, text});
            }
          } else if (st == PGRES_FATAL_ERROR || (unit && unit->Count == 1 && st == PGRES_PIPELINE_ABORTED)) {
            // Commands after a refused row or run, and runs after a refused run, are
            // skipped as planned; a savepoint command refused, or a single row skipped,
            // means the replay itself went wrong.
            if (!failure) failure = std::move(res);
          }
        });
    if (failure) {
      if (lost) RaiseResultError(failure.get(), link.Conn);
      if (PQresultStatus(failure.get()) == PGRES_PIPELINE_ABORTED)
        throw Exception(
            "The rows of the batch could not be run one by one: a step of the pipeline was skipped");
      RaiseResultError(failure.get(), link.Conn);
    }
    return rows;
  }

  std::weak_ptr<TPgLink> FLink;
  std::string FSql;
  int FParamCount = 0;
  std::string FPreparedName;
  TRowValues FRow;
  TArrayInsert FArrayInsert;
  bool FArrayTried = false;
  std::string FArraySql;
  std::string FArrayName;
  std::vector<TArrayValues> FArrays;
  std::vector<std::string> FArrayTypes;  // the parameters' types, as the array statement casts them
  struct {
    std::string Name;     // schema-qualified
    bool Made = false;    // created in this session (and not rolled back, as far as known)
    bool Failed = false;  // the server refused to create it
  } FRowsFunction;
  std::vector<TUnit> FUnits;
  bool FLastBatchRefused = false;  // the last ExecuteRows refused rows
  std::vector<TPlanned> FPlan;
};

// --- session ---------------------------------------------------------------------------

class TPgSession : public TDbSession {
 public:
  void Connect(const TDbConnectInfo& info) override {
    std::vector<std::pair<std::string, std::string>> kv;
    if (info.Direct) {
      kv.emplace_back("host", info.Host);
      if (info.Port > 0) kv.emplace_back("port", std::to_string(info.Port));
      kv.emplace_back("dbname", info.Sid);
    } else if (!info.ServiceName.empty()) {
      // A net service name: "host[:port]/database", or a database reached through the PG* environment.
      std::string name = info.ServiceName;
      size_t slash = name.find('/');
      if (slash != std::string::npos) {
        std::string hostPort = name.substr(0, slash);
        size_t colon = hostPort.rfind(':');
        kv.emplace_back("host", colon == std::string::npos ? hostPort : hostPort.substr(0, colon));
        if (colon != std::string::npos) kv.emplace_back("port", hostPort.substr(colon + 1));
        kv.emplace_back("dbname", name.substr(slash + 1));
      } else {
        kv.emplace_back("dbname", name);
      }
    }
    kv.emplace_back("user", info.Username);
    kv.emplace_back("password", info.Password);
    kv.emplace_back("client_encoding", "UTF8");
    kv.emplace_back("application_name", "Quillmet");
    const int connectTimeout = info.ConnectTimeout > 0 ? info.ConnectTimeout : 15;
    kv.emplace_back("connect_timeout", std::to_string(connectTimeout));
    std::string options = "-c datestyle=ISO,YMD -c extra_float_digits=1 -c intervalstyle=iso_8601";
    if (info.KeepAlive > 0) {
      // TCP keep-alive probes find a dead server or a frozen network while a reply is awaited.
      kv.emplace_back("keepalives", "1");
      kv.emplace_back("keepalives_idle", std::to_string(info.KeepAlive * 60));
      kv.emplace_back("keepalives_interval", "10");
      kv.emplace_back("keepalives_count", "3");
    }
    if (info.CallTimeout > 0) {
      // Data the server does not acknowledge for that long ends the connection. The call's
      // own deadline is kept here, on the client: a stopped server never fires a timeout
      // of its own.
      kv.emplace_back("tcp_user_timeout", std::to_string(info.CallTimeout * 1000));
    }
    kv.emplace_back("options", options);
    std::vector<const char*> keys, values;
    for (const auto& [k, v] : kv) {
      keys.push_back(k.c_str());
      values.push_back(v.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);

    auto link = std::make_shared<TPgLink>();
    link->Conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (!link->Conn) throw Exception("ORA-12541: out of memory while connecting");
    if (PQstatus(link->Conn) != CONNECTION_OK) {
      std::string message = TrimMessage(PQerrorMessage(link->Conn));
      const bool denied = message.find("password authentication failed") != std::string::npos;
      throw Exception((denied ? "ORA-01017: " : "ORA-12541: ") + message);
    }
    if (info.Mode != TConnectMode::cmNormal) {
      // SYSDBA/SYSOPER have no counterpart here: accept them for a superuser only.
      const char* super = PQparameterStatus(link->Conn, "is_superuser");
      if (!super || std::string(super) != "on")
        throw Exception("ORA-01031: insufficient privileges (SYSDBA/SYSOPER need a superuser)");
    }
    PQsetNoticeProcessor(
        link->Conn, [](void*, const char*) {}, nullptr);  // notices are not errors
    // Calls send and read under poll, with their deadline (see Exchange).
    if (PQsetnonblocking(link->Conn, 1) != 0)
      throw Exception("ORA-12541: " + TrimMessage(PQerrorMessage(link->Conn)));
    link->CancelHandle = PQgetCancel(link->Conn);
    // The logon's own query belongs to the connect and has its deadline.
    link->CallTimeout = connectTimeout;
    try {
      LoadCompatTypes(*link);
    } catch (const ECallTimeout&) {
      throw Exception("ORA-12170: the server did not answer the logon within " +
                      std::to_string(connectTimeout) + " s (ConnectTimeout)");
    }
    link->CallTimeout = std::max(info.CallTimeout, 0);
    FLink = std::move(link);
  }

  void Disconnect() override { FLink.reset(); }
  bool Connected() const override { return FLink && FLink->Conn && PQstatus(FLink->Conn) == CONNECTION_OK; }

  std::string ServerVersion() override {
    if (!Connected()) return "";
    const char* v = PQparameterStatus(FLink->Conn, "server_version");
    return std::string("PostgreSQL ") + (v ? v : "");
  }

  void StartTransaction() override {
    if (FLink->InTransaction) throw Exception("A transaction is already active");
    Simple("BEGIN");
    FLink->InTransaction = true;
  }
  void Commit() override {
    if (!FLink->InTransaction) return;
    FLink->InTransaction = false;
    Simple("COMMIT");
  }
  void Rollback() override {
    if (!FLink->InTransaction) return;
    FLink->InTransaction = false;
    Simple("ROLLBACK");
  }
  bool InTransaction() const override { return FLink && FLink->InTransaction; }

  // The server stops the running statement with SQLSTATE 57014, reported as ORA-01013.
  // A row's physical address: it names the row version an UPDATE finds.
  std::string RowIdColumn() const override { return "ctid"; }
  bool RowIdMovesOnUpdate() const override { return true; }

  void Cancel() override {
    std::shared_ptr<TPgLink> link = FLink;
    if (!link || !link->CancelHandle) return;
    char why[256];
    PQcancel(link->CancelHandle, why, sizeof why);
  }

  // Refuses what Oracle refuses before the server sees it: bind names Oracle would not
  // take; and reads an empty string literal as NULL, as Oracle does.
  std::unique_ptr<TDbStatement> CreateStatement(const std::string& sql,
                                                const TStringList& paramNames) override {
    if (!Connected()) throw Exception("Not connected");
    for (const std::string& name : paramNames)
      if (std::string why = BindNameError(name); !why.empty()) throw Exception(why);
    std::string text = ReplaceBareKeyword(EmptyLiteralsToNull(sql), "sysdate", "sysdate()");
    TArrayInsert arrayInsert = TArrayInsert::From(text, paramNames);
    if (!paramNames.empty()) text = TranslateParamsToDollar(text, paramNames);
    return std::make_unique<TPgStatement>(FLink, text, static_cast<int>(paramNames.size()),
                                          std::move(arrayInsert));
  }

 private:
  void Simple(const char* command) {
    if (!Connected()) throw Exception("Not connected");
    RunSimple(*FLink, command);
  }

  static void LoadCompatTypes(TPgLink& link) {
    TPgResult r;
    try {
      r = RunSimple(
          link,
          "select t.oid, t.typname from pg_type t join pg_namespace n on n.oid = t.typnamespace "
          "where (n.nspname = 'sys' and t.typname in ('number','clob','nclob','blob','raw','long')) "
          "or (n.nspname = 'oracle' and t.typname in ('varchar2','nvarchar2'))");
    } catch (const EConnectionLost&) {
      throw;
    } catch (const Exception&) {
      return;  // a plain PostgreSQL: built-in types only
    }
    if (!r) return;
    for (int i = 0; i < PQntuples(r.get()); ++i)
      link.CompatTypes[static_cast<Oid>(std::strtoul(PQgetvalue(r.get(), i, 0), nullptr, 10))] =
          PQgetvalue(r.get(), i, 1);
  }

  std::shared_ptr<TPgLink> FLink;
};

}  // namespace

std::string OraCodeForSqlState(const std::string& sqlState) {
  static const std::map<std::string, std::string> codes = {
      {"22001", "ORA-12899"},  // value too long for the column
      {"23505", "ORA-00001"},  // unique constraint violated
      {"42P01", "ORA-00942"},  // table or view does not exist
      {"23502", "ORA-01400"},  // cannot insert NULL
      {"23503", "ORA-02291"},  // parent key not found
      {"23514", "ORA-02290"},  // check constraint violated
      {"42703", "ORA-00904"},  // invalid identifier
      {"42601", "ORA-00900"},  // invalid SQL statement
      {"22P02", "ORA-01722"},  // invalid number
      {"22003", "ORA-01438"},  // value larger than the precision allows
      {"22007", "ORA-01861"},  // literal does not match the format
      {"22008", "ORA-01861"},  // date/time field out of range
      {"22012", "ORA-01476"},  // divisor is zero
      {"42501", "ORA-01031"},  // insufficient privileges
      {"42P07", "ORA-00955"},  // name is already used by an existing object
      {"40P01", "ORA-00060"},  // deadlock
      {"57014", "ORA-01013"},  // user requested cancel
  };
  auto it = codes.find(sqlState);
  return it == codes.end() ? std::string() : it->second;
}

std::unique_ptr<TDbSession> TPostgreSQLUniProvider::CreateSession() const {
  return std::make_unique<TPgSession>();
}

}  // namespace qm
