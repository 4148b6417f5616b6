// The seam between the data-access component and its back ends. A provider
// (TUniProvider, made by name) opens sessions; a session runs statements and
// one transaction; a statement executes with bound values or opens a cursor
// whose rows arrive in blocks. Parameters are numbered from 0; array
// positions from 0.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/UClassRegistry.h"
#include "common/UTextUtils.h"
#include "db/access/UUniConnection.h"
#include "db/access/UUniQuery.h"

namespace qm {

// Where and how to connect, resolved from the connection's properties.
struct TDbConnectInfo {
  std::string Username;
  std::string Password;
  bool Direct = false;  // host, port and SID/database given
  std::string Host;
  int Port = 0;
  std::string Sid;             // SID, service name (ByServiceName) or database name (PostgreSQL)
  bool ByServiceName = false;  // direct connect by service name ("host:port/service")
  std::string ServiceName;     // client connect: the net service name
  TConnectMode Mode = TConnectMode::cmNormal;
  int ConnectTimeout = 0;          // seconds to reach the listener and log on, 0 = the client's default
  int CallTimeout = 0;             // seconds one round trip may take, 0 = no limit
  int KeepAlive = 0;               // minutes between probes of an idle connection, 0 = none
  bool KeepAliveExplicit = false;  // KeepAlive was set, not taken from the default
  std::string DateLanguage = "AMERICAN";  // NLS_DATE_LANGUAGE of the session (month and day names)
};

// Resolves the connection's Server ("host:port:sid", "host:port/service" or a net
// service name), Port, Database, "Direct"/"ConnectMode" options and the timeouts of
// the "ConnectTimeout", "CallTimeout" and "KeepAlive" options (else the database settings).
TDbConnectInfo ResolveConnectInfo(const TUniConnection& connection);

class TDbCursor {
 public:
  virtual ~TDbCursor() = default;
  virtual const std::vector<TFieldDef>& Columns() const = 0;
  // Appends up to maxRows rows; returns false once the rows are exhausted (rows may still have been
  // appended).
  virtual bool Fetch(int maxRows, std::vector<std::vector<TFieldValue>>& rows) = 0;
};

class TDbStatement {
 public:
  virtual ~TDbStatement() = default;
  // Parses the statement on the server (optional before Execute/Open).
  virtual void Prepare() = 0;
  // Runs rows [offset, offset+iters) of the parameters' values as one all-or-none
  // array execution; returns the rows affected.
  virtual int64_t Execute(const TUniParams& params, int iters, int offset) = 0;
  // Runs rows [offset, offset+iters) as one array execution in which each row stands
  // alone: the rows the server accepts are applied once, each refused row is listed in
  // errors (in row order) with the server's message. Returns the rows affected.
  // Raises EConnectionLost when the connection breaks, and the server's error when
  // the statement itself fails (every row unapplied).
  virtual int64_t ExecuteRows(const TUniParams& params, int iters, int offset,
                              std::vector<TDbRowError>& errors) = 0;
  // Runs a query with position 0 of the parameters and returns its rows.
  virtual std::unique_ptr<TDbCursor> Open(const TUniParams& params, int fetchRows) = 0;
};

class TDbSession {
 public:
  virtual ~TDbSession() = default;
  virtual void Connect(const TDbConnectInfo& info) = 0;
  virtual void Disconnect() = 0;
  virtual bool Connected() const = 0;
  virtual std::string ServerVersion() = 0;
  virtual void StartTransaction() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  virtual bool InTransaction() const = 0;
  // Asks the server to stop the statement running on this session, from any thread; the
  // running call then fails with "ORA-01013". Does nothing when nothing runs.
  virtual void Cancel() = 0;
  // The column that names a stored row of a table for an UPDATE of that row
  // alone, as it is written in a select list ("ROWID"; servers without it
  // name their own row address).
  virtual std::string RowIdColumn() const { return "ROWID"; }
  // Whether an UPDATE gives the row a new row id (a server that writes a new
  // row version): the update then returns the new id.
  virtual bool RowIdMovesOnUpdate() const { return false; }
  // A statement for an SQL text with ":name" markers; paramNames lists the
  // distinct names in order of first appearance (the query's Params order).
  virtual std::unique_ptr<TDbStatement> CreateStatement(const std::string& sql,
                                                        const TStringList& paramNames) = 0;
};

// A database call in flight: while one lives, RequestDbCallInterrupt (a stop signal's
// handler) asks the call to give up. A provider that waits on its socket sees it through
// Interrupted and cancels the statement itself after a short grace (so that a batch
// about to end still ends); for a provider whose calls block, the guard is given the
// call's cancel (a break of the blocking call), which a watcher thread runs when the
// call is still in flight half a second after the request. Either way the call then
// fails and the item ends. A request that comes while no call is in flight is dropped:
// the caller's own stop flags stop the work between calls.
class TDbCallGuard {
 public:
  TDbCallGuard() noexcept;
  // cancel: called at most once, from another thread, while this guard lives.
  explicit TDbCallGuard(std::function<void()> cancel);
  ~TDbCallGuard();
  TDbCallGuard(const TDbCallGuard&) = delete;
  TDbCallGuard& operator=(const TDbCallGuard&) = delete;
  // Whether an interrupt was asked for since the outermost call began.
  static bool Interrupted() noexcept;
  // How long a call may go on after the request before it is cancelled.
  static constexpr int GraceMs = 500;

 private:
  std::function<void()> FCancel;
};
// Async-signal-safe: only lock-free atomics.
void RequestDbCallInterrupt() noexcept;

// Base of the provider classes made by name ("OracleUniProvider.TOracleUniProvider",
// "PostgreSQLUniProvider.TPostgreSQLUniProvider").
class TUniProvider : public TObject {
 public:
  virtual std::string GetProviderName() const = 0;
  virtual std::unique_ptr<TDbSession> CreateSession() const = 0;
};

// The qualified class name of a back end's provider: "Oracle" -> "OracleUniProvider.TOracleUniProvider".
std::string ProviderClassName(const std::string& backendName);

// Registers the provider classes and the component's own classes by name.
void RegisterDataAccessClasses();

}  // namespace qm
