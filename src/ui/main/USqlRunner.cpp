#include "ui/main/USqlRunner.h"

#include <chrono>

#include "common/UFieldType.h"
#include "common/UTextUtils.h"
#include "db/UDBDictionary.h"
#include "db/access/UUniQuery.h"
#include "db/access/UUniScript.h"
#include "ui/main/UDefinedValuesParser.h"

namespace qm::ui {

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
    TUniQuery count(&FConnection);
    count.SetSQL(sql);
    return count.CountRecords();
  }

  std::vector<TSqlColumn> Open(const std::string& sql) override {
    FQuery.Close();
    FQuery.SetSQL(sql);
    FQuery.Open();
    return Columns();
  }

  std::vector<TSqlColumn> Columns() const {
    std::vector<TSqlColumn> columns;
    for (const TFieldDef& def : FQuery.FieldDefs())
      columns.push_back(
          {def.Name, IsBinaryType(def.DataType), IsMemoType(def.DataType), IsNumericType(def.DataType)});
    return columns;
  }

  bool Fetch(int maxRows, std::vector<TSqlRow>& rows) override {
    for (int n = 0; n < maxRows; ++n) {
      if (!FQuery.Active() || FQuery.Eof()) return false;
      TSqlRow row(static_cast<size_t>(FQuery.FieldCount()));
      for (int i = 0; i < FQuery.FieldCount(); ++i) {
        TUniField f = FQuery.Fields(i);
        row[static_cast<size_t>(i)].Null = f.IsNull();
        if (!f.IsNull())
          row[static_cast<size_t>(i)].Text = IsBinaryType(f.DataType()) ? HexText(f.RawText()) : f.AsString();
      }
      rows.push_back(std::move(row));
      FQuery.Next();
    }
    return FQuery.Active() && !FQuery.Eof();
  }

  void Close() override { FQuery.Close(); }
  void Break() override { FConnection.BreakExecution(); }

 private:
  TUniConnection& FConnection;
  TUniQuery FQuery;
  TDBDictionary FDictionary;
};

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
  if (!kind.IsQuery && !result.QueryOpen) result.Info.push_back({seconds + " seconds. ", false});
  if (result.QueryOpen) {
    if (result.Counted) result.Status = std::to_string(result.RecordCount) + " record(s)  ";
    result.Status += seconds + " second(s)";
  }
  return result;
}

std::string TSqlRunner::Substitute(const std::string& sql) {
  TDefinedValuesParser defines;
  defines.CollectDefines(sql);
  std::string text = defines.SubstituteDefines(sql);
  // Each macro is asked once per Run; a retry below reuses the expanded text.
  TUniScript macros;
  macros.SetSQL(text);
  for (const std::string& name : macros.MacroNames())
    macros.SetMacroValue(name, AskValue ? AskValue(name) : "");
  return macros.ExpandedSQL();
}

void TSqlRunner::RunScript(const std::string& sql, TSqlRunResult& result) {
  int64_t total = 0;
  try {
    result.Columns = FBackend.RunScript(sql, [&](int64_t rowsAffected, bool returnsRows) {
      if (returnsRows || rowsAffected <= 0) return;
      total += rowsAffected;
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

void TSqlRunner::RunQuery(const std::string& sql, bool countRows, TSqlRunResult& result) {
  bool reopened = false;
  for (;;) {
    try {
      if (countRows) result.RecordCount = FBackend.CountRows(sql);
      result.Columns = FBackend.Open(sql);
      result.QueryOpen = true;
      result.Counted = countRows;
      return;
    } catch (const std::exception& e) {
      std::string message = e.what();
      if (Trim(message) == "Invalid expression" && !reopened) {
        reopened = true;
        continue;
      }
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
