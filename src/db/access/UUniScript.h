// The script runner of the data-access component: splits a text into
// statements (";" ends a statement outside quotes and comments; a PL/SQL
// block or a CREATE of a program unit ends at a line holding only "/"),
// substitutes "&name" macros, and runs the statements in order on a
// connection, stopping at the first that fails. Lines count from 1.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/UClassRegistry.h"
#include "common/UTextUtils.h"
#include "db/access/UUniConnection.h"

namespace qm {

class TUniQuery;

struct TScriptStatement {
  std::string Text;  // without its terminator, trimmed
  int StartLine = 1;
};

// Splits a script. Comments ("--" to the line end, "/* */") stay inside the
// statement they belong to; a piece holding only comments and blanks is dropped.
// A line between statements that is a SQL*Plus command (SET, PROMPT, REM, WHENEVER,
// SPOOL, EXIT, QUIT, DEFINE...; not SET TRANSACTION/ROLE/CONSTRAINTS) is skipped, so
// scripts written for SQL*Plus run unchanged.
std::vector<TScriptStatement> SplitScript(std::string_view text);

// A "&name" macro of a script: its name and, once given, its value.
struct TScriptMacro {
  std::string Name;
  std::string Value;
  bool HasValue = false;
};

// What one statement of a run did: the rows it changed (the server's count) and
// whether it is a query (its first word "select" or "with"), whose count is rows returned.
struct TScriptStatementResult {
  std::string Text;
  int StartLine = 1;
  int64_t RowsAffected = 0;
  bool ReturnsRows = false;
};

class TUniScript : public TObject {
 public:
  // Called with the failing statement and the server's message before the run stops.
  using TErrorEvent = std::function<void(const std::string& statement, const std::string& message)>;

  TUniScript();
  explicit TUniScript(TUniConnection* connection);

  TUniConnection* Connection() const { return FConnection; }
  // The query (not owned) in which a statement that returns rows is opened
  // instead of being run; the last such statement stays open. Without one,
  // such a statement runs and its rows are dropped.
  TUniQuery* DataSet() const { return FDataSet; }
  void SetDataSet(TUniQuery* query) { FDataSet = query; }
  void SetConnection(TUniConnection* connection) { FConnection = connection; }  // not owned

  // The script text. Setting it lists its macros afresh (values of names that stay are kept).
  const std::string& SQL() const { return FSQL; }
  void SetSQL(const std::string& text);

  // "&name" macros found outside quotes and comments, in order of first appearance.
  const std::vector<TScriptMacro>& Macros() const { return FMacros; }
  TStringList MacroNames() const;
  // Gives a macro its value. Raises "Macro '<name>' not found" for a name the text does not hold.
  void SetMacroValue(const std::string& name, const std::string& value);
  // The text with every macro that has a value replaced by it; a macro without a value stays as written.
  std::string ExpandedSQL() const;

  TErrorEvent OnError;
  // Called after each statement that ran without error, in order.
  std::function<void(const TScriptStatementResult&)> OnStatementDone;

  // Runs every statement in order. The first failing statement calls OnError
  // and raises its message; statements after it are not run.
  void Execute();
  // Statements run by the last Execute, the failing one included.
  int ExecutedCount() const { return FExecutedCount; }
  // What each statement of the last Execute that succeeded did.
  const std::vector<TScriptStatementResult>& Results() const { return FResults; }

 private:
  TUniConnection* FConnection = nullptr;
  TUniQuery* FDataSet = nullptr;
  std::string FSQL;
  std::vector<TScriptMacro> FMacros;
  int FExecutedCount = 0;
  std::vector<TScriptStatementResult> FResults;
};

}  // namespace qm
