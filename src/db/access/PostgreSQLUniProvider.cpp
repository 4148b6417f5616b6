#include "db/access/PostgreSQLUniProvider.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>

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
  std::map<Oid, std::string> CompatTypes;  // OIDs of the compatibility types and orafce's, by name
  ~TPgLink() {
    if (CancelHandle) PQfreeCancel(CancelHandle);
    if (Conn) PQfinish(Conn);
  }
};

std::string TrimMessage(const char* text) {
  return text ? Trim(text) : std::string();
}

[[noreturn]] void RaiseResultError(const PGresult* result, PGconn* conn) {
  std::string state = result ? TrimMessage(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : "";
  std::string primary = result ? TrimMessage(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY)) : "";
  std::string detail = result ? TrimMessage(PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL)) : "";
  if (primary.empty()) primary = TrimMessage(result ? PQresultErrorMessage(result) : nullptr);
  if (primary.empty()) primary = TrimMessage(PQerrorMessage(conn));
  std::string code = OraCodeForSqlState(state);
  // A broken connection, or the server ending the session, is no fault of the statement.
  const bool lost = (conn && PQstatus(conn) != CONNECTION_OK) || state.rfind("08", 0) == 0 ||
                    state == "57P01" || state == "57P02" || state == "57P03";
  // orafce reports a VARCHAR2 overflow as an invalid parameter value.
  if (code.empty() && state == "22023" && primary.find("too long for type") != std::string::npos)
    code = "ORA-12899";
  std::string text = code.empty() ? primary : code + ": " + primary;
  if (!detail.empty()) text += "\n" + detail;
  if (lost)
    throw EConnectionLost(code.empty() ? "ORA-03113: end-of-file on communication channel: " + text : text);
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

// --- statements ------------------------------------------------------------------------

// Leaves pipeline mode after a failure half-way: syncs, drops every pending result, exits.
void AbandonPipeline(PGconn* conn) {
  if (PQpipelineStatus(conn) == PQ_PIPELINE_OFF) return;
  if (PQpipelineSync(conn) == 1) {
    while (PQstatus(conn) == CONNECTION_OK) {
      PGresult* r = PQgetResult(conn);
      if (!r) {
        if (PQexitPipelineMode(conn) == 1) return;
        continue;
      }
      ExecStatusType st = PQresultStatus(r);
      PQclear(r);
      if (st == PGRES_PIPELINE_SYNC && PQexitPipelineMode(conn) == 1) return;
    }
  }
  PQexitPipelineMode(conn);
}

class TPgStatement : public TDbStatement {
 public:
  TPgStatement(std::weak_ptr<TPgLink> link, std::string sql, int paramCount)
      : FLink(std::move(link)), FSql(std::move(sql)), FParamCount(paramCount) {}

  ~TPgStatement() override {
    if (FPreparedName.empty()) return;
    if (auto link = FLink.lock(); link && link->Conn && PQstatus(link->Conn) == CONNECTION_OK &&
                                  PQtransactionStatus(link->Conn) != PQTRANS_INERROR) {
      PQclear(PQexec(link->Conn, ("DEALLOCATE " + FPreparedName).c_str()));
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
    // An array execution prepares the statement once, inside its first pipeline, and
    // later batches only execute it; a single execution parses an unnamed statement.
    if (FPreparedName.empty() && iters > 1) {
      return Run(link, NewStatementName(link), &params, iters, offset, false).Rows;
    }
    return Run(link, "", &params, iters, offset, false).Rows;
  }

  // The rows as one all-or-none pipeline first; when that fails, each row again on its
  // own (under its own savepoint inside a transaction, as its own implicit transaction
  // outside one), bound like the batch, so that exactly the refused rows are left out.
  int64_t ExecuteRows(const TUniParams& params, int iters, int offset,
                      std::vector<TDbRowError>& errors) override {
    errors.clear();
    try {
      return Execute(params, iters, offset);
    } catch (const EConnectionLost&) {
      throw;
    } catch (const Exception& e) {
      if (iters == 1) {
        errors.push_back({0, e.what()});
        return 0;
      }
    }
    TPgLink& link = Link();
    if (FPreparedName.empty()) Prepare();
    int64_t rows = 0;
    for (int r = 0; r < iters; ++r) {
      try {
        rows += Run(link, "", &params, 1, offset + r, false).Rows;
      } catch (const EConnectionLost&) {
        throw;
      } catch (const Exception& e) {
        errors.push_back({r, e.what()});
      }
    }
    return rows;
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
  // What each command of a pipeline was, to read its results in order.
  enum class TStep { Savepoint, Parse, Row, Release };

  TPgLink& Link() {
    auto link = FLink.lock();
    if (!link || !link->Conn) throw Exception("Not connected");
    return *link;
  }

  static std::string NewStatementName(TPgLink& link) {
    return "qm_s" + std::to_string(++link.NextStatementId);
  }

  // Sends, as one pipeline ending in one sync (one round trip): an optional
  // savepoint (inside a transaction, so that a failure undoes this statement
  // only, as Oracle does), the statement's parse (unless it is prepared; named
  // `prepareAs` when given, so that later executions reuse it), one execution of
  // the prepared statement per row, and the savepoint's release. Outside a
  // transaction the pipeline is one implicit transaction: all rows are applied or none.
  TRunResult Run(TPgLink& link, const std::string& prepareAs, const TUniParams* params, int iters, int offset,
                 bool keepTuples) {
    PGconn* conn = link.Conn;
    const bool wrap = link.InTransaction;
    const bool parse = FPreparedName.empty();
    const std::string& stmtName = !prepareAs.empty() ? prepareAs : FPreparedName;
    const int nParams = params ? params->Count() : FParamCount;

    if (PQenterPipelineMode(conn) != 1) RaiseResultError(nullptr, conn);
    struct TPipelineGuard {
      PGconn* Conn;
      ~TPipelineGuard() { AbandonPipeline(Conn); }
    } guard{conn};

    std::vector<TStep>& steps = FSteps;
    steps.clear();
    auto sendCommand = [&](const char* text, TStep step) {
      if (PQsendQueryParams(conn, text, 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
        RaiseResultError(nullptr, conn);
      steps.push_back(step);
    };
    if (wrap) sendCommand("SAVEPOINT qm_statement", TStep::Savepoint);
    if (parse) {
      if (PQsendPrepare(conn, stmtName.c_str(), FSql.c_str(), nParams, nullptr) != 1)
        RaiseResultError(nullptr, conn);
      steps.push_back(TStep::Parse);
    }
    if (params) {
      for (int r = 0; r < iters; ++r) {
        FRow.Fill(*params, offset + r);
        if (PQsendQueryPrepared(conn, stmtName.c_str(), nParams, FRow.Values(), nullptr, nullptr, 0) != 1)
          RaiseResultError(nullptr, conn);
        steps.push_back(TStep::Row);
      }
    }
    if (wrap) sendCommand("RELEASE SAVEPOINT qm_statement", TStep::Release);
    if (PQpipelineSync(conn) != 1) RaiseResultError(nullptr, conn);

    TRunResult out;
    TPgResult failure;
    bool parsed = false;
    for (size_t i = 0; i < steps.size(); ++i) {
      while (PGresult* raw = PQgetResult(conn)) {
        TPgResult res(raw);
        ExecStatusType st = PQresultStatus(res.get());
        if (st == PGRES_FATAL_ERROR) {
          if (!failure) failure = std::move(res);
        } else if (steps[i] == TStep::Parse && st == PGRES_COMMAND_OK) {
          parsed = true;
        } else if (steps[i] == TStep::Row && (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK)) {
          out.Rows += std::atoll(PQcmdTuples(res.get()));
          if (keepTuples && st == PGRES_TUPLES_OK) out.Tuples = std::move(res);
        }
      }
    }
    // The sync's own result closes the pipeline.
    while (PGresult* raw = PQgetResult(conn)) {
      TPgResult res(raw);
      if (PQresultStatus(res.get()) == PGRES_PIPELINE_SYNC) break;
    }
    PQexitPipelineMode(conn);
    // A named statement, once parsed, outlives a failed row: prepared statements belong
    // to the session, not to the transaction that the failure rolled back.
    if (parsed && !prepareAs.empty() && params) FPreparedName = prepareAs;
    if (failure) {
      if (wrap)
        TPgResult undo(PQexec(conn, "ROLLBACK TO SAVEPOINT qm_statement; RELEASE SAVEPOINT qm_statement"));
      RaiseResultError(failure.get(), conn);
    }
    return out;
  }

  std::weak_ptr<TPgLink> FLink;
  std::string FSql;
  int FParamCount = 0;
  std::string FPreparedName;
  TRowValues FRow;
  std::vector<TStep> FSteps;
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
    kv.emplace_back("connect_timeout", std::to_string(info.ConnectTimeout > 0 ? info.ConnectTimeout : 15));
    std::string options = "-c datestyle=ISO,YMD -c extra_float_digits=1 -c intervalstyle=iso_8601";
    if (info.KeepAlive > 0) {
      // TCP keep-alive probes find a dead server or a frozen network while a reply is awaited.
      kv.emplace_back("keepalives", "1");
      kv.emplace_back("keepalives_idle", std::to_string(info.KeepAlive * 60));
      kv.emplace_back("keepalives_interval", "10");
      kv.emplace_back("keepalives_count", "3");
    }
    if (info.CallTimeout > 0) {
      // The server ends a statement that runs longer; unacknowledged data ends the connection.
      options += " -c statement_timeout=" + std::to_string(info.CallTimeout * 1000);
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
    link->CancelHandle = PQgetCancel(link->Conn);
    LoadCompatTypes(*link);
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
    if (!paramNames.empty()) text = TranslateParamsToDollar(text, paramNames);
    return std::make_unique<TPgStatement>(FLink, text, static_cast<int>(paramNames.size()));
  }

 private:
  void Simple(const char* command) {
    if (!Connected()) throw Exception("Not connected");
    TPgResult r(PQexec(FLink->Conn, command));
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK) RaiseResultError(r.get(), FLink->Conn);
  }

  static void LoadCompatTypes(TPgLink& link) {
    TPgResult r(
        PQexec(link.Conn,
               "select t.oid, t.typname from pg_type t join pg_namespace n on n.oid = t.typnamespace "
               "where (n.nspname = 'sys' and t.typname in ('number','clob','nclob','blob','raw','long')) "
               "or (n.nspname = 'oracle' and t.typname in ('varchar2','nvarchar2'))"));
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) return;  // a plain PostgreSQL: built-in types only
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
