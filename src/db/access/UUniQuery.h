// The query of the data-access component: SQL text with ":name" parameters,
// typed binds (one value, or an array of ValueCount values for Execute(n)),
// NULLs and LOB content; ExecSQL/RowsAffected; Open/Next/Eof over the rows
// with their fields. Parameters are numbered from 0 in order of first
// appearance (a repeated name is one parameter); array positions from 0.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/UClassRegistry.h"
#include "common/UDateTimeUtils.h"
#include "common/UFieldType.h"
#include "db/access/UUniConnection.h"

namespace qm {

class TDbStatement;
class TDbCursor;

// One row of an array execution that the server refused: its position from 0 within
// the executed rows, and the server's message.
struct TDbRowError {
  int Row = 0;
  std::string Message;
};

enum class TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput };

// One value of a parameter. The kind says how the value was given; the
// parameter's DataType says how it is bound.
class TParamValue {
 public:
  enum class TKind { Null, String, Integer, Float, Boolean, Bytes };

  TKind Kind() const { return FKind; }
  bool IsNull() const { return FKind == TKind::Null; }
  void Clear() {
    FKind = TKind::Null;
    FText.clear();
  }

  void SetAsString(const std::string& value) {
    FKind = TKind::String;
    FText = value;
  }
  void SetAsInteger(int64_t value) {
    FKind = TKind::Integer;
    FInt = value;
  }
  void SetAsFloat(double value) {
    FKind = TKind::Float;
    FFloat = value;
  }
  void SetAsBoolean(bool value) {
    FKind = TKind::Boolean;
    FInt = value ? 1 : 0;
  }
  // Raw content of a LOB or binary value (bytes, or text in the bound encoding).
  void SetAsBytes(const std::string& bytes) {
    FKind = TKind::Bytes;
    FText = bytes;
  }

  // The value as text: numbers with "." and no locale, booleans "1"/"0", NULL empty.
  std::string AsString() const;
  int64_t AsInteger() const;  // raises for a text that is not an integer
  double AsFloat() const;     // raises for a text that is not a number
  bool AsBoolean() const;
  // The stored text or bytes (String and Bytes kinds).
  const std::string& Text() const { return FText; }

 private:
  TKind FKind = TKind::Null;
  std::string FText;
  int64_t FInt = 0;
  double FFloat = 0;
};

class TUniParam {
 public:
  explicit TUniParam(std::string name) : FName(std::move(name)), FValues(1) {}

  const std::string& Name() const { return FName; }
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType type) { FDataType = type; }
  TParamType ParamType() const { return FParamType; }
  void SetParamType(TParamType type) { FParamType = type; }
  // How the Oracle back end binds texts of this parameter, whatever the values set:
  // FixedChar as CHAR, compared blank-padded with a CHAR or NCHAR column (a key would
  // otherwise never equal a shorter value); National in the national character set
  // (NCHAR, NVARCHAR2 and NCLOB columns).
  bool FixedChar() const { return FFixedChar; }
  void SetFixedChar(bool value) { FFixedChar = value; }
  bool National() const { return FNational; }
  void SetNational(bool value) { FNational = value; }
  // LobColumn: the column is a CLOB, NCLOB or BLOB, so that the Oracle back end sends
  // the values as temporary LOBs (no LONG bind, whose limits MERGE and UPDATE refuse).
  bool LobColumn() const { return FLobColumn; }
  void SetLobColumn(bool value) { FLobColumn = value; }

  // Single-value access (position 0). The typed setters also set DataType:
  // ftString, ftWideString, ftLargeint/ftInteger, ftFloat, ftBoolean.
  void SetAsString(const std::string& value);
  void SetAsWideString(const std::string& utf8);
  void SetAsInteger(int64_t value);
  void SetAsFloat(double value);
  void SetAsBoolean(bool value);
  // NULL; the DataType stays.
  void Clear();
  bool IsNull() const { return FValues[0].IsNull(); }
  std::string AsString() const { return FValues[0].AsString(); }
  int64_t AsInteger() const { return FValues[0].AsInteger(); }
  double AsFloat() const { return FValues[0].AsFloat(); }
  // LOB content from a stream, bound as blobType (ftBlob, ftOraBlob, ftOraClob, ftMemo, ftWideMemo...).
  // Character content is UTF-8, except for ftWideMemo and ftFixedWideChar, whose content is UTF-16LE.
  void LoadFromStream(std::istream& stream, TFieldType blobType);
  // The same from bytes in memory.
  void SetBlobData(const std::string& bytes, TFieldType blobType);

  // Array values for Execute(n): positions 0 .. ValueCount-1.
  int ValueCount() const { return static_cast<int>(FValues.size()); }
  void SetValueCount(int count);
  TParamValue& Values(int i);
  const TParamValue& Values(int i) const;

 private:
  std::string FName;
  TFieldType FDataType = TFieldType::ftUnknown;
  TParamType FParamType = TParamType::ptUnknown;
  bool FFixedChar = false;
  bool FNational = false;
  bool FLobColumn = false;
  std::vector<TParamValue> FValues;
};

class TUniParams {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TUniParam& operator[](int i) { return *FItems.at(static_cast<size_t>(i)); }
  const TUniParam& operator[](int i) const { return *FItems.at(static_cast<size_t>(i)); }
  TUniParam& Items(int i) { return (*this)[i]; }
  // Raises "Parameter '<name>' not found" when there is none (name compared without regard to case).
  TUniParam& ParamByName(const std::string& name);
  TUniParam* FindParam(const std::string& name);
  const TUniParam* FindParam(const std::string& name) const;
  // Values per parameter for array execution (1 after a new SQL text).
  int ValueCount() const { return FValueCount; }
  void SetValueCount(int count);

  // Rebuilds the list for new parameter names, keeping the settings and values of names that stay.
  void Rebuild(const TStringList& names);
  void ClearValues();

 private:
  std::vector<std::unique_ptr<TUniParam>> FItems;
  int FValueCount = 1;
};

// A column of an open result.
struct TFieldDef {
  std::string Name;
  TFieldType DataType = TFieldType::ftUnknown;
  int Size = 0;       // characters of a text column, bytes of a binary one, 0 when unknown
  int Precision = 0;  // of a NUMBER, 0 when none was declared
  int Scale = 0;
  std::string DbTypeName;  // the server's type name ("NUMBER", "VARCHAR2", "number", "timestamp"...)
};

// One field value of a fetched row. Values arrive in a neutral text form:
// numbers with "." as separator, dates "yyyy-mm-dd hh:nn:ss[.ffffff]",
// timestamps with offset adding " +hh:mm", LOB and RAW content as raw bytes.
struct TFieldValue {
  bool Null = true;
  std::string Data;
};

class TUniField {
 public:
  TUniField(const TFieldDef* def, const TFieldValue* value) : FDef(def), FValue(value) {}
  const std::string& FieldName() const { return FDef->Name; }
  const std::string& Name() const { return FDef->Name; }
  TFieldType DataType() const { return FDef->DataType; }
  const TFieldDef& Def() const { return *FDef; }
  bool IsNull() const { return !FValue || FValue->Null; }
  // The display text: empty for NULL; numbers with the locale's decimal
  // separator; dates in the locale's short date and long time formats (the
  // time omitted at midnight); text and LOB content as they are.
  std::string AsString() const;
  // The value in the neutral form above (empty for NULL).
  const std::string& RawText() const;
  int64_t AsInteger() const;  // raises for a value that is not an integer
  double AsFloat() const;
  TDateTime AsDateTime() const;  // raises for a value that is not a date
  bool AsBoolean() const;

 private:
  const TFieldDef* FDef;
  const TFieldValue* FValue;
};

struct TUniQueryOptions {
  bool AutoPrepare = false;
  bool StrictUpdate = true;
  bool QueryRecCount = false;
  bool TrimFixedChar = true;
};

class TUniQuery : public TObject {
 public:
  TUniQuery();
  explicit TUniQuery(TUniConnection* connection);
  ~TUniQuery() override;
  TUniQuery(const TUniQuery&) = delete;
  TUniQuery& operator=(const TUniQuery&) = delete;

  TUniConnection* Connection() const { return FConnection; }
  void SetConnection(TUniConnection* connection);  // not owned

  // The statement text. Setting it closes and unprepares the query and rebuilds Params.
  const std::string& SQL() const { return FSQL; }
  void SetSQL(const std::string& text);
  TUniParams& Params() { return FParams; }
  const TUniParams& Params() const { return FParams; }
  TUniParam& ParamByName(const std::string& name) { return FParams.ParamByName(name); }

  TUniQueryOptions& Options() { return FOptions; }
  bool UniDirectional() const { return FUniDirectional; }
  void SetUniDirectional(bool value) { FUniDirectional = value; }
  // Rows fetched per round trip (1 or more).
  int FetchRows() const { return FFetchRows; }
  void SetFetchRows(int rows);
  // "FetchAll" "False": rows are fetched on demand (the default here).
  TSpecificOptions& SpecificOptions() { return FSpecificOptions; }
  bool CachedUpdates() const { return FCachedUpdates; }
  void SetCachedUpdates(bool value) { FCachedUpdates = value; }

  // --- cached updates of one table's rows -------------------------------------
  // The table the rows come from (as written in SQL) and the row-id column's
  // expression that names each row (the session's RowIdColumn); empty: the
  // rows cannot be written back.
  void SetUpdateTable(const std::string& table, const std::string& rowIdColumn);
  bool CanUpdate() const { return !FUpdateTable.empty(); }
  // Keeps a new value (nullopt: NULL) of a column of the row with that id
  // until ApplyUpdates or CancelUpdates; a later value of the same cell wins.
  void CacheUpdate(const std::string& rowId, const std::string& column, std::optional<std::string> value);
  int UpdatesPending() const { return static_cast<int>(FUpdates.size()); }
  // Writes every cached value in one transaction (one UPDATE per row): all or
  // none. A failure (the server's message, or a row that is no longer there)
  // rolls back, raises, and keeps the cached values.
  void ApplyUpdates();
  // The rows whose id the last ApplyUpdates changed: old id, new id.
  const std::vector<std::pair<std::string, std::string>>& MovedRowIds() const { return FMovedRowIds; }
  void CancelUpdates() { FUpdates.clear(); }

  // --- statements ----------------------------------------------------------
  // Parses the statement on the server once; later executions reuse it until Unprepare or a new text.
  void Prepare();
  void Unprepare();
  bool Prepared() const;
  // Runs the statement once with position 0 of every parameter.
  void ExecSQL();
  // Runs the statement as one array execution of iters rows taken from
  // positions offset .. offset+iters-1. All rows are applied or none.
  void Execute(int iters, int offset = 0);
  // Runs iters rows from offset as one array execution in which each row stands alone:
  // the server applies the rows it accepts (once) and refuses the others, which
  // RowErrors lists (position from 0 within the executed rows, the server's message).
  // Raises EConnectionLost when the connection breaks, and the server's error when
  // the statement fails as a whole.
  void ExecuteRows(int iters, int offset = 0);
  const std::vector<TDbRowError>& RowErrors() const { return FRowErrors; }
  // Rows changed by the last ExecSQL/Execute.
  int64_t RowsAffected() const { return FRowsAffected; }

  // --- result rows -----------------------------------------------------------
  // Opens the query's rows and moves to the first (Eof when there is none).
  void Open();
  void Close();
  bool Active() const { return FCursor != nullptr || FOpenDone; }
  void Next();
  bool Eof() const;
  // The number of rows the query's text returns, asked of the server as a
  // count over it (with the parameters' position 0); the query stays as it is.
  int64_t CountRecords();
  // Rows fetched so far (all of them once Eof is reached).
  int64_t RecordCount() const { return FRecordCount; }
  int FieldCount() const { return static_cast<int>(FFieldDefs.size()); }
  TUniField Fields(int i) const;
  // Raises "Field '<name>' not found" (compared without regard to case).
  TUniField FieldByName(const std::string& name) const;
  bool FindField(const std::string& name) const;
  const std::vector<TFieldDef>& FieldDefs() const { return FFieldDefs; }

 private:
  TDbStatement& Statement();
  // Closes, clears the results of the last execution and checks the rows against the value arrays.
  void CheckArrayRange(int iters, int offset);
  void FetchBlock();
  void TrimFixedCharValues();

  struct TCachedUpdate {
    std::string RowId, Column;
    std::optional<std::string> Value;
  };

  TUniConnection* FConnection = nullptr;
  std::string FSQL;
  std::string FUpdateTable, FRowIdColumn;
  std::vector<TCachedUpdate> FUpdates;
  std::vector<std::pair<std::string, std::string>> FMovedRowIds;
  TStringList FParamNames;
  TUniParams FParams;
  TUniQueryOptions FOptions;
  TSpecificOptions FSpecificOptions;
  bool FUniDirectional = false;
  bool FCachedUpdates = false;
  int FFetchRows = 25;
  int64_t FRowsAffected = 0;
  std::vector<TDbRowError> FRowErrors;
  std::unique_ptr<TDbStatement> FStatement;
  uint64_t FStatementGeneration = 0;
  bool FExplicitlyPrepared = false;

  std::unique_ptr<TDbCursor> FCursor;
  bool FOpenDone = false;
  std::vector<TFieldDef> FFieldDefs;
  std::vector<std::vector<TFieldValue>> FRows;  // the current block of fetched rows
  size_t FRowIndex = 0;
  bool FCursorDone = false;
  int64_t FRecordCount = 0;
};

}  // namespace qm
