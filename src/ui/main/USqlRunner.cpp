/*
 * Runs the text of a query window on a database connection and gathers its columns, messages and
 * timing. Run expands defines and macros, classifies the expanded text, then either opens it as
 * one query, with an optional row count, or executes it as a script that totals the affected rows.
 * Both paths share one query object in the backend, so a new run closes the earlier result, and
 * Fetch later reads from whatever that object has open. For a plain select from one table, Open
 * puts a row id column in front so that cells can be edited.
 */
#include "ui/main/USqlRunner.h"

#include <cctype>
#include <chrono>

#include "common/UFieldType.h"
#include "common/UTextUtils.h"
#include "db/UDBDictionary.h"
#include "db/access/UUniQuery.h"
#include "db/access/UUniScript.h"
#include "ui/main/UDefinedValuesParser.h"

namespace qm::ui {

// --- results of one table ----------------------------------------------------------------

namespace {

// Begin and End are offsets into the original text, End exclusive, so a rewrite can copy the
// source with its own case and spacing. A quoted name keeps its quotes and case in Lower, so
// "from" in quotes is not taken for the keyword.
struct TToken {
  std::string Lower;  // the token lower-cased ("" for a string literal)
  size_t Begin, End;
  bool Name;  // an identifier, plain or quoted
};

// Words, quoted names, string literals and single punctuation characters; comments dropped.
std::vector<TToken> Tokens(const std::string& sql) {
  std::vector<TToken> out;
  size_t i = 0;
  auto isWord = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
  };
  while (i < sql.size()) {
    char c = sql[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (sql.compare(i, 2, "--") == 0) {
      // Without a line break find returns npos, and min turns that into the end of the text.
      i = std::min(sql.size(), sql.find('\n', i));
    } else if (sql.compare(i, 2, "/*") == 0) {
      size_t e = sql.find("*/", i + 2);
      // A comment that is never closed takes the rest of the text.
      i = e == std::string::npos ? sql.size() : e + 2;
    } else if (c == '\'' || c == '"') {
      size_t e = i + 1;
      // A doubled quote is part of the literal: in 'it''s' the search stops at 3, sees another
      // quote at 4, resumes at 5 and ends at 6, giving one token from 0 to 7.
      for (;;) {
        e = sql.find(c, e);
        if (e == std::string::npos || e + 1 >= sql.size() || sql[e + 1] != c) break;
        e += 2;
      }
      e = e == std::string::npos ? sql.size() : e + 1;
      out.push_back({c == '"' ? sql.substr(i, e - i) : std::string(), i, e, c == '"'});
      i = e;
    } else if (isWord(c)) {
      size_t e = i;
      while (e < sql.size() && isWord(sql[e])) ++e;
      std::string w = sql.substr(i, e - i);
      for (char& ch : w) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // A word that starts with a digit, such as 1e5, is no name and so cannot pass for a table or
      // an alias.
      out.push_back({w, i, e, !std::isdigit(static_cast<unsigned char>(c))});
      i = e;
    } else {
      out.push_back({std::string(1, c), i, i + 1, false});
      ++i;
    }
  }
  return out;
}

bool IsOneOf(const std::string& w, std::initializer_list<const char*> words) {
  for (const char* x : words)
    if (w == x) return true;
  return false;
}

}  // namespace

std::optional<TOneTableSelect> OneTableSelect(const std::string& sql, const std::string& rowIdColumn) {
  std::vector<TToken> t = Tokens(sql);
  while (!t.empty() && t.back().Lower == ";") t.pop_back();
  // The shortest text that fits has four tokens: select, an item, from and a table.
  if (t.size() < 4 || t[0].Lower != "select" || IsOneOf(t[1].Lower, {"distinct", "unique", "all"})) return {};
  size_t from = 0;
  for (size_t i = 1; i < t.size(); ++i) {
    const std::string& w = t[i].Lower;
    // The words are matched wherever they stand, so an unquoted column called start also ends the
    // attempt. That costs only editing, since Open then runs the text as written.
    if (w == "select" || IsOneOf(w, {"union", "intersect", "minus", "except", "join", "group", "having",
                                     "connect", "start", "model", "pivot", "unpivot", "with"}))
      return {};
    if (w == "from") {
      // A second from means a subquery or a call such as extract(year from d); the scan cannot
      // tell which one names the table, so it gives up.
      if (from) return {};
      from = i;
    }
  }
  if (!from || from + 1 >= t.size() || !t[from + 1].Name) return {};
  size_t i = from + 1;
  size_t nameEnd = t[i].End;
  // An owner and table, as in hr.emp, are taken together as the table name.
  if (i + 2 < t.size() && t[i + 1].Lower == "." && t[i + 2].Name) {
    i += 2;
    nameEnd = t[i].End;
  }
  std::string table = sql.substr(t[from + 1].Begin, nameEnd - t[from + 1].Begin);
  std::string qualifier = table;
  ++i;
  // An alias must replace the table name as qualifier, because SQL does not accept the table name
  // once an alias is given. The listed words start the next clause and are no alias.
  if (i < t.size() && t[i].Name &&
      !IsOneOf(t[i].Lower, {"where", "order", "for", "fetch", "offset", "limit"})) {
    if (t[i].Lower == "as" && i + 1 < t.size()) ++i;
    qualifier = sql.substr(t[i].Begin, t[i].End - t[i].Begin);
    ++i;
  }
  // Anything else after the table, such as the comma before a second one, rules the rewrite out.
  if (i < t.size() && !IsOneOf(t[i].Lower, {"where", "order", "for", "fetch", "offset", "limit"})) return {};
  // A bare "*" cannot stand beside another column: it is qualified.
  std::string list = from == 2 && t[1].Lower == "*" ? qualifier + ".*"
                                                    : sql.substr(t[1].Begin, t[from - 1].End - t[1].Begin);
  return TOneTableSelect{table, sql.substr(0, t[1].Begin) + qualifier + "." + rowIdColumn + " as QM_ROWID, " +
                                    list + " " + sql.substr(t[from].Begin)};
}

// --- the backend over a connection -------------------------------------------------------

namespace {

bool IsBinaryType(TFieldType t) {
  return t == TFieldType::ftVarBytes || t == TFieldType::ftBytes || t == TFieldType::ftBlob ||
         t == TFieldType::ftOraBlob;
}

bool IsNumericType(TFieldType t) {
  return t == TFieldType::ftInteger || t == TFieldType::ftLargeint || t == TFieldType::ftSmallint ||
         t == TFieldType::ftFloat || t == TFieldType::ftBCD || t == TFieldType::ftFMTBcd;
}

bool IsMemoType(TFieldType t) {
  return t == TFieldType::ftMemo || t == TFieldType::ftWideMemo || t == TFieldType::ftOraClob;
}

// Two digits per byte, high half first: bytes 10 and 255 give "0AFF". The loop reads unsigned
// char, as a negative value would index outside the digits.
std::string HexText(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

class TConnectionSqlBackend : public TSqlBackend {
 public:
  explicit TConnectionSqlBackend(TUniConnection& connection) : FConnection(connection), FQuery(&connection) {
    FDictionary.SetConnection(&connection);
    FQuery.SpecificOptions().SetValues("FetchAll", "False");
    FQuery.SetCachedUpdates(true);
    FQuery.Options().TrimFixedChar = false;
    FQuery.SetFetchRows(200);
  }

  bool CanCount(const std::string& sql) override { return FDictionary.CanCount(sql); }

  std::vector<TSqlColumn> RunScript(const std::string& sql,
                                    const std::function<void(int64_t, bool)>& onStatement) override {
    // The script works through FQuery, so a statement that returns rows leaves it open for Fetch.
    FQuery.Close();
    TUniScript script(&FConnection);
    script.SetDataSet(&FQuery);
    script.SetSQL(sql);
    script.OnStatementDone = [&](const TScriptStatementResult& r) {
      onStatement(r.RowsAffected, r.ReturnsRows);
    };
    script.Execute();
    return FQuery.Active() ? Columns() : std::vector<TSqlColumn>{};
  }

  int64_t CountRows(const std::string& sql) override {
    // A query object of its own keeps the count from touching the result held in FQuery.
    TUniQuery count(&FConnection);
    count.SetSQL(sql);
    return count.CountRecords();
  }

  std::vector<TSqlColumn> Open(const std::string& sql) override {
    FQuery.Close();
    // Editing is switched off first and on again only after the rewritten select has opened, so a
    // failed attempt leaves no update table behind.
    FQuery.SetUpdateTable("", "");
    FEditable = false;
    if (std::optional<TOneTableSelect> one = OneTableSelect(sql, FConnection.RowIdColumn())) {
      try {
        // An error here is not reported. The text is run again below as written, so a statement
        // that is itself wrong fails there with the message for the user's own SQL.
        FQuery.SetSQL(one->Sql);
        FQuery.Open();
        FQuery.SetUpdateTable(one->Table, FConnection.RowIdColumn());
        FEditable = true;
        return Columns();
      } catch (const std::exception&) {
        // The server refused the row ids (a view, a remote table): the rows stay read-only.
      }
    }
    FQuery.SetSQL(sql);
    FQuery.Open();
    return Columns();
  }

  bool Editable() const override { return FEditable; }

  std::vector<std::pair<std::string, std::string>> ApplyEdits(const std::vector<TSqlEdit>& edits) override {
    if (!FEditable) throw std::runtime_error("Read-only result");
    // Only the edits passed in may be written, so updates left from before are dropped.
    FQuery.CancelUpdates();
    for (const TSqlEdit& e : edits)
      FQuery.CacheUpdate(e.RowId, e.Column, e.Null ? std::nullopt : std::optional<std::string>(e.Value));
    try {
      FQuery.ApplyUpdates();
    } catch (...) {
      // The failed updates are removed here and the error passed on; the model still has its own
      // list, from which a later post can send them again.
      FQuery.CancelUpdates();
      throw;
    }
    return FQuery.MovedRowIds();
  }

  std::vector<TSqlColumn> Columns() const {
    std::vector<TSqlColumn> columns;
    bool skip = FEditable;  // the row id comes first and is not shown
    for (const TFieldDef& def : FQuery.FieldDefs())
      if (skip)
        skip = false;
      else
        columns.push_back(
            {def.Name, IsBinaryType(def.DataType), IsMemoType(def.DataType), IsNumericType(def.DataType)});
    return columns;
  }

  // Appends up to maxRows rows and returns whether more remain. With 700 rows and blocks of 500,
  // the first call adds 500 and returns true, the second adds 200 and returns false.
  bool Fetch(int maxRows, std::vector<TSqlRow>& rows) override {
    for (int n = 0; n < maxRows; ++n) {
      if (!FQuery.Active() || FQuery.Eof()) return false;
      // The row id (first when editable) goes after the shown columns.
      const int first = FEditable ? 1 : 0;
      TSqlRow row;
      row.reserve(static_cast<size_t>(FQuery.FieldCount()));
      for (int i = first; i < FQuery.FieldCount(); ++i) {
        TUniField f = FQuery.Fields(i);
        TSqlCell cell;
        cell.Null = f.IsNull();
        if (!f.IsNull()) cell.Text = IsBinaryType(f.DataType()) ? HexText(f.RawText()) : f.AsString();
        row.push_back(std::move(cell));
      }
      // The model takes the id from the cell past the last shown column, so this must be pushed
      // after all the others.
      if (FEditable) row.push_back({false, FQuery.Fields(0).RawText()});
      rows.push_back(std::move(row));
      FQuery.Next();
    }
    return FQuery.Active() && !FQuery.Eof();
  }

  void Close() override { FQuery.Close(); }
  // This acts on the connection because the statement in progress may belong to a script or to the
  // separate count query, not to FQuery.
  void Break() override { FConnection.BreakExecution(); }

 private:
  // Borrowed, not owned: the connection must outlive the backend.
  TUniConnection& FConnection;
  TUniQuery FQuery;
  TDBDictionary FDictionary;
  bool FEditable = false;
};

// A steady clock is not moved by changes to the system time; its value has meaning only as a
// difference between two readings.
long long SteadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::unique_ptr<TSqlBackend> MakeConnectionSqlBackend(TUniConnection& connection) {
  return std::make_unique<TConnectionSqlBackend>(connection);
}

// --- Run --------------------------------------------------------------------------------------

TSqlRunner::TSqlRunner(TSqlBackend& backend) : Clock(SteadyMs), FBackend(backend) {}

TSqlRunResult TSqlRunner::Run(const std::string& sql) {
  TSqlRunResult result;
  long long start = Clock();
  bool canCount = FBackend.CanCount(sql);
  std::string text = Substitute(sql);
  TSqlTextKind kind = ClassifySqlText(text, canCount);
  if (kind.IsQuery)
    RunQuery(text, kind.CountRows, result);
  else
    RunScript(text, result);
  result.ElapsedMs = Clock() - start;
  std::string seconds = SecondsText(result.ElapsedMs);
  // A script without a result reports its time in the info list, an open result in the status
  // text. A query that failed shows its message alone.
  if (!kind.IsQuery && !result.QueryOpen) result.Info.push_back({seconds + " seconds. ", false});
  if (result.QueryOpen) {
    if (result.Counted) result.Status = std::to_string(result.RecordCount) + " record(s)  ";
    result.Status += seconds + " second(s)";
  }
  return result;
}

std::string TSqlRunner::Substitute(const std::string& sql) {
  TDefinedValuesParser defines;
  // Defines are collected from the whole text before any is replaced, and macros are looked for
  // only in the outcome, so a define's value may itself contain a macro.
  defines.CollectDefines(sql);
  std::string text = defines.SubstituteDefines(sql);
  // Each macro is asked once per Run; a retry below reuses the expanded text.
  TUniScript macros;
  macros.SetSQL(text);
  // With no AskValue callback set, each macro expands to an empty text.
  for (const std::string& name : macros.MacroNames())
    macros.SetMacroValue(name, AskValue ? AskValue(name) : "");
  return macros.ExpandedSQL();
}

void TSqlRunner::RunScript(const std::string& sql, TSqlRunResult& result) {
  // Declared outside the try so that a script that fails midway still reports the rows its earlier
  // statements affected.
  int64_t total = 0;
  try {
    result.Columns = FBackend.RunScript(sql, [&](int64_t rowsAffected, bool returnsRows) {
      // Statements that return rows or report zero or less add nothing: counts of 3, -1, 0 and 2
      // total 5.
      if (returnsRows || rowsAffected <= 0) return;
      total += rowsAffected;
      // A script of single-row inserts reports at 1000, 2000 and so on, not after each statement.
      if (total % 1000 == 0 && Progress) Progress("Executing... " + std::to_string(total) + " Affected");
    });
    // A statement that returned rows is the result the grid shows.
    result.QueryOpen = !result.Columns.empty();
  } catch (const std::exception& e) {
    result.Info.push_back({e.what(), true});
    result.Info.push_back({"", true});
  }
  result.Info.push_back({std::to_string(total) + " Affected", false});
}

// Tries until the query opens or an error is final. Each of the two reasons to retry can apply
// once, so there are at most three attempts.
void TSqlRunner::RunQuery(const std::string& sql, bool countRows, TSqlRunResult& result) {
  bool reopened = false;
  for (;;) {
    try {
      // The count runs before the open and in the same try, so if it fails no result has been
      // opened yet.
      if (countRows) result.RecordCount = FBackend.CountRows(sql);
      result.Columns = FBackend.Open(sql);
      result.QueryOpen = true;
      result.Editable = FBackend.Editable();
      result.Counted = countRows;
      return;
    } catch (const std::exception& e) {
      std::string message = e.what();
      if (Trim(message) == "Invalid expression" && !reopened) {
        // Without this flag a server that keeps giving the same answer would hold the loop
        // forever.
        reopened = true;
        continue;
      }
      // These messages are put down to the count, not the query. The next attempt only opens it,
      // Counted stays false, and the status shows the time without a number of records.
      if (countRows && (message.rfind("23", 0) == 0 ||
                        message.rfind("Cannot access field 'count(*)' as type Integer", 0) == 0)) {
        countRows = false;
        continue;
      }
      result.Info.push_back({message, true});
      return;
    }
  }
}

}  // namespace qm::ui
