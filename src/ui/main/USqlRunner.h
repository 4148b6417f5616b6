// The query window's Run, without Qt: DEFINE substitution, "&name" macros
// (asked once per Run, kept for a retry), the verdict query/script, the
// script's running "Affected" total, the two retry rules of a query, and the
// texts of the info panel and the status line. Everything here runs on the
// worker thread; the database is reached through a TSqlBackend, whose real
// form works on the logged-on connection. Rows count from 0.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qm {
class TUniConnection;
}

namespace qm::ui {

struct TSqlColumn {
  std::string Name;
  bool Binary = false;   // RAW or BLOB: shown as upper-case hexadecimal
  bool Memo = false;     // a character LOB: opens in the cell viewer
  bool Numeric = false;  // right-aligned in the grid
};

// A new value of a cell of an editable result, for the row with that id.
struct TSqlEdit {
  std::string RowId;
  std::string Column;
  bool Null = false;
  std::string Value;
};

struct TSqlCell {
  bool Null = true;
  std::string Text;  // the display text (hexadecimal for binary columns)
};
using TSqlRow = std::vector<TSqlCell>;

// What the window's Run needs of the database. Every call but Break runs on
// the worker; Break comes from the GUI thread while a call runs.
class TSqlBackend {
 public:
  virtual ~TSqlBackend() = default;
  // Whether the statement's rows may be counted before it is opened.
  virtual bool CanCount(const std::string& sql) = 0;
  // Runs a script's statements in order; onStatement gets each one's changed
  // rows and whether it returned rows. A statement that returns rows is opened
  // instead (the last one stays open for Fetch): its columns are returned,
  // none when no statement returned rows. Raises the failing statement's message.
  virtual std::vector<TSqlColumn> RunScript(
      const std::string& sql,
      const std::function<void(int64_t rowsAffected, bool returnsRows)>& onStatement) = 0;
  // The number of rows the query returns.
  virtual int64_t CountRows(const std::string& sql) = 0;
  // Opens the query (closing the one before) and returns its columns.
  virtual std::vector<TSqlColumn> Open(const std::string& sql) = 0;
  // Appends up to maxRows rows of the open query; false once no row is left.
  // Rows of an editable result carry their row id as one cell after the columns.
  virtual bool Fetch(int maxRows, std::vector<TSqlRow>& rows) = 0;
  // Whether the open query's rows are those of one table, named by row ids.
  virtual bool Editable() const { return false; }
  // Writes the edits in one transaction, all or none; raises the server's
  // message. Returns the rows whose id the write changed (old id, new id).
  virtual std::vector<std::pair<std::string, std::string>> ApplyEdits(const std::vector<TSqlEdit>& edits) {
    if (!edits.empty()) throw std::runtime_error("Read-only result");
    return {};
  }
  virtual void Close() = 0;
  // Cancels the call in flight on the server; it then fails with ORA-01013.
  virtual void Break() = 0;
};

// The backend over a connection (not owned): TUniScript, TUniQuery and the catalog.
std::unique_ptr<TSqlBackend> MakeConnectionSqlBackend(TUniConnection& connection);

struct TInfoLine {
  std::string Text;
  bool Error = false;  // shown in red
};

struct TSqlRunResult {
  std::vector<TInfoLine> Info;  // the info panel, "Executing..." already removed
  bool QueryOpen = false;
  bool Editable = false;
  std::vector<TSqlColumn> Columns;
  bool Counted = false;
  int64_t RecordCount = 0;
  long long ElapsedMs = 0;
  std::string Status;  // the status line
};

// A select whose rows come from one table (one FROM item, no join, set
// operator, grouping, DISTINCT or subquery), rewritten to return the row-id
// column first as QM_ROWID; nullopt for any other text.
struct TOneTableSelect {
  std::string Table;  // as written after FROM
  std::string Sql;    // the rewritten select
};
std::optional<TOneTableSelect> OneTableSelect(const std::string& sql, const std::string& rowIdColumn);

class TSqlRunner {
 public:
  // Asks the value of a "&name" macro; the empty text when the user cancels.
  using TAskValue = std::function<std::string(const std::string& name)>;
  // The running "Executing... <n> Affected" text of a script.
  using TProgress = std::function<void(const std::string& text)>;
  // Milliseconds of a steady clock (a test gives its own).
  using TClock = std::function<long long()>;

  explicit TSqlRunner(TSqlBackend& backend);

  TAskValue AskValue;
  TProgress Progress;
  TClock Clock;

  // Runs sql (the editor's selection or its whole text). A query is left
  // open on the backend for the grid to fetch.
  TSqlRunResult Run(const std::string& sql);

 private:
  std::string Substitute(const std::string& sql);
  void RunScript(const std::string& sql, TSqlRunResult& result);
  void RunQuery(const std::string& sql, bool countRows, TSqlRunResult& result);

  TSqlBackend& FBackend;
};

}  // namespace qm::ui
