/*
 * Runs one SQL text with named parameters against the connection's session and hands the result
 * back row by row as fields. A new text rebuilds the parameter list; callers then fill values, and
 * executing or opening obtains a server statement lazily, connecting first if needed. Results are
 * held one block at a time: moving past the last row of a block replaces it with the next, so the
 * row store, the row index and the cursor's done flag change together. Each new execution first
 * closes the open result. Edits to fetched rows are cached by row id and later written back
 * through short-lived inner queries in one transaction.
 */
#include "db/access/UUniQuery.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "common/ULocaleProfile.h"
#include "db/access/UDbSession.h"
#include "db/access/USqlLexer.h"

namespace qm {

// --- TParamValue -------------------------------------------------------------

std::string TParamValue::AsString() const {
  switch (FKind) {
    case TKind::Null:
      return "";
    case TKind::String:
    case TKind::Bytes:
      return FText;
    case TKind::Integer:
      return IntToStr(FInt);
    case TKind::Float:
      return FloatToStrDot(FFloat);
    case TKind::Boolean:
      return FInt ? "1" : "0";
  }
  return "";
}

// Floats are rounded half away from zero, so 2.5 gives 3 and -2.5 gives -3. Text must parse as a
// whole number; there is no fallback through a float here, unlike TUniField::AsInteger.
int64_t TParamValue::AsInteger() const {
  switch (FKind) {
    case TKind::Null:
      return 0;
    case TKind::Integer:
    case TKind::Boolean:
      return FInt;
    case TKind::Float:
      return static_cast<int64_t>(std::llround(FFloat));
    default:
      break;
  }
  if (auto v = TryStrToInt64(FText)) return *v;
  throw Exception("'" + FText + "' is not a valid integer value");
}

double TParamValue::AsFloat() const {
  switch (FKind) {
    case TKind::Null:
      return 0;
    case TKind::Integer:
    case TKind::Boolean:
      return static_cast<double>(FInt);
    case TKind::Float:
      return FFloat;
    default:
      break;
  }
  if (auto v = TryStrToFloatDot(Trim(FText))) return *v;
  throw Exception("'" + FText + "' is not a valid floating point value");
}

bool TParamValue::AsBoolean() const {
  switch (FKind) {
    case TKind::Null:
      return false;
    case TKind::Integer:
    case TKind::Boolean:
      return FInt != 0;
    case TKind::Float:
      return FFloat != 0;
    default:
      break;
  }
  // Text that is none of these four words gives false instead of raising, so "2" is false although
  // the Integer value 2 is true.
  std::string t = Trim(FText);
  return SameText(t, "True") || SameText(t, "1") || SameText(t, "Y") || SameText(t, "Yes");
}

// --- TUniParam ---------------------------------------------------------------

void TUniParam::SetAsString(const std::string& value) {
  FValues[0].SetAsString(value);
  FDataType = TFieldType::ftString;
}

void TUniParam::SetAsWideString(const std::string& utf8) {
  FValues[0].SetAsString(utf8);
  FDataType = TFieldType::ftWideString;
}

void TUniParam::SetAsInteger(int64_t value) {
  FValues[0].SetAsInteger(value);
  // The type follows the size of the value: 2147483647 is still bound as ftInteger, 2147483648
  // becomes ftLargeint.
  bool small = value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max();
  FDataType = small ? TFieldType::ftInteger : TFieldType::ftLargeint;
}

void TUniParam::SetAsFloat(double value) {
  FValues[0].SetAsFloat(value);
  FDataType = TFieldType::ftFloat;
}

void TUniParam::SetAsBoolean(bool value) {
  FValues[0].SetAsBoolean(value);
  FDataType = TFieldType::ftBoolean;
}

void TUniParam::Clear() {
  FValues[0].Clear();
}

// Reads from the stream's current position to its end, so a stream that was already read through
// gives an empty value, not NULL.
void TUniParam::LoadFromStream(std::istream& stream, TFieldType blobType) {
  std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  SetBlobData(bytes, blobType);
}

void TUniParam::SetBlobData(const std::string& bytes, TFieldType blobType) {
  FValues[0].SetAsBytes(bytes);
  FDataType = blobType;
}

void TUniParam::SetValueCount(int count) {
  // Counts below 1 become 1, because the single-value methods read and write FValues[0] unchecked.
  // Growing keeps the existing values and adds NULLs; shrinking drops those at the end.
  FValues.resize(static_cast<size_t>(count < 1 ? 1 : count));
}

TParamValue& TUniParam::Values(int i) {
  if (i < 0 || i >= ValueCount())
    throw Exception("Parameter '" + FName + "': value index " + IntToStr(i) + " out of range (ValueCount " +
                    IntToStr(ValueCount()) + ")");
  return FValues[static_cast<size_t>(i)];
}

const TParamValue& TUniParam::Values(int i) const {
  return const_cast<TUniParam*>(this)->Values(i);
}

// --- TUniParams ----------------------------------------------------------------

TUniParam* TUniParams::FindParam(const std::string& name) {
  for (auto& p : FItems)
    if (SameText(p->Name(), name)) return p.get();
  return nullptr;
}

const TUniParam* TUniParams::FindParam(const std::string& name) const {
  return const_cast<TUniParams*>(this)->FindParam(name);
}

TUniParam& TUniParams::ParamByName(const std::string& name) {
  if (TUniParam* p = FindParam(name)) return *p;
  throw Exception("Parameter '" + name + "' not found");
}

void TUniParams::SetValueCount(int count) {
  FValueCount = count < 1 ? 1 : count;
  for (auto& p : FItems) p->SetValueCount(FValueCount);
}

// Moves a parameter whose name stays into the new list, with its type, flags and value, and
// creates the others as NULL.
void TUniParams::Rebuild(const TStringList& names) {
  std::vector<std::unique_ptr<TUniParam>> items;
  for (const std::string& name : names) {
    std::unique_ptr<TUniParam> kept;
    for (auto& old : FItems)
      if (old && SameText(old->Name(), name)) kept = std::move(old);
    items.push_back(kept ? std::move(kept) : std::make_unique<TUniParam>(name));
  }
  FItems = std::move(items);
  // Cuts kept parameters back to position 0, so array sizes have to be set again after a new SQL
  // text.
  SetValueCount(1);
}

void TUniParams::ClearValues() {
  for (auto& p : FItems)
    for (int i = 0; i < p->ValueCount(); ++i) p->Values(i).Clear();
}

// --- TUniField ---------------------------------------------------------------------

namespace {

bool IsNumericType(TFieldType t) {
  switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
    case TFieldType::ftAutoInc:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
    case TFieldType::ftShortint:
    case TFieldType::ftByte:
    case TFieldType::ftLongWord:
    case TFieldType::ftExtended:
    case TFieldType::ftSingle:
      return true;
    default:
      return false;
  }
}

bool IsDateType(TFieldType t) {
  return t == TFieldType::ftDate || t == TFieldType::ftTime || t == TFieldType::ftDateTime ||
         t == TFieldType::ftTimeStamp || t == TFieldType::ftTimeStampOffset ||
         t == TFieldType::ftOraTimeStamp;
}

// Reads exactly count digits at pos. It clears ok on failure but does not set it on success, so a
// caller can make several calls with one flag and test it once.
int Digits(std::string_view s, size_t pos, size_t count, bool& ok) {
  if (pos + count > s.size()) {
    ok = false;
    return 0;
  }
  int v = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (s[i] < '0' || s[i] > '9') {
      ok = false;
      return 0;
    }
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// "yyyy-mm-dd[ hh:nn:ss[.f...]][ +hh:mm]" (the offset is ignored).
std::optional<TDateTime> ParseNeutralDate(std::string_view s) {
  bool ok = true;
  TDateParts p;
  p.Year = Digits(s, 0, 4, ok);
  p.Month = Digits(s, 5, 2, ok);
  p.Day = Digits(s, 8, 2, ok);
  // ok has to be tested first: it proves that the text has at least 10 characters, which makes
  // s[4] and s[7] readable.
  if (!ok || s[4] != '-' || s[7] != '-' || !IsValidDate(p.Year, p.Month, p.Day)) return std::nullopt;
  // A text too short for a full time, or with another separator after the day, is taken as a date
  // alone.
  if (s.size() >= 19 && (s[10] == ' ' || s[10] == 'T')) {
    p.Hour = Digits(s, 11, 2, ok);
    p.Minute = Digits(s, 14, 2, ok);
    p.Second = Digits(s, 17, 2, ok);
    if (!ok) return std::nullopt;
    if (s.size() > 20 && s[19] == '.') {
      // Each digit weighs a tenth of the one before: ".25" gives 2*100 + 5*10 = 250 ms. After the
      // third digit scale is 0, so ".123456" gives 123.
      int ms = 0, scale = 100;
      for (size_t i = 20; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        ms += (s[i] - '0') * scale;
        scale /= 10;
      }
      p.MilliSecond = ms > 999 ? 999 : ms;
    }
  }
  return EncodeDateTime(p);
}

}  // namespace

const std::string& TUniField::RawText() const {
  // The result is a reference, so NULL needs an empty string that outlives the call.
  static const std::string empty;
  return IsNull() ? empty : FValue->Data;
}

std::string TUniField::AsString() const {
  if (IsNull()) return "";
  const std::string& raw = FValue->Data;
  TFieldType t = FDef->DataType;
  if (IsNumericType(t)) {
    const std::string& sep = LocaleProfile().DecimalSeparator;
    return sep == "." ? raw : ReplaceAll(raw, ".", sep);
  }
  if (IsDateType(t)) {
    auto value = ParseNeutralDate(raw);
    // A date text that does not parse is shown as the server sent it instead of raising.
    if (!value) return raw;
    const TLocaleProfile& profile = LocaleProfile();
    // The time of day is the fraction of the value, so a value equal to its floor is midnight.
    double whole = std::floor(*value);
    if (t == TFieldType::ftDate || *value == whole)
      return FormatDateTime(profile.ShortDateFormat, *value, profile);
    return FormatDateTime(profile.ShortDateFormat + " " + profile.LongTimeFormat, *value, profile);
  }
  return raw;
}

int64_t TUniField::AsInteger() const {
  if (IsNull()) return 0;
  const std::string& raw = FValue->Data;
  if (auto v = TryStrToInt64(raw)) return *v;
  // A server may send a whole quantity with decimals; "2.50" fails the integer parse and is
  // rounded to 3 here.
  if (auto f = TryStrToFloatDot(raw)) return static_cast<int64_t>(std::llround(*f));
  throw Exception("'" + raw + "' is not a valid integer value");
}

double TUniField::AsFloat() const {
  if (IsNull()) return 0;
  const std::string& raw = FValue->Data;
  if (auto f = TryStrToFloatDot(raw)) return *f;
  // Date columns convert to the TDateTime number itself.
  if (IsDateType(FDef->DataType))
    if (auto d = ParseNeutralDate(raw)) return *d;
  throw Exception("'" + raw + "' is not a valid floating point value");
}

TDateTime TUniField::AsDateTime() const {
  if (IsNull()) return 0;
  if (auto d = ParseNeutralDate(FValue->Data)) return *d;
  throw Exception("'" + FValue->Data + "' is not a valid date and time");
}

bool TUniField::AsBoolean() const {
  if (IsNull()) return false;
  const std::string t = Trim(FValue->Data);
  // Numbers come first: zero is false and every other number true. The words below cover servers
  // that send booleans as text; a text matching neither is false.
  if (auto f = TryStrToFloatDot(t)) return *f != 0;
  return SameText(t, "t") || SameText(t, "true") || SameText(t, "y") || SameText(t, "yes");
}

// --- TUniQuery ---------------------------------------------------------------------

TUniQuery::TUniQuery() {
  FSpecificOptions.SetValues("FetchAll", "False");
}

TUniQuery::TUniQuery(TUniConnection* connection) : TUniQuery() {
  FConnection = connection;
}

// Defined here because the header only forward-declares TDbStatement and TDbCursor, and unique_ptr
// needs the full types to delete them. FCursor is declared after FStatement, so it is destroyed
// before the statement that opened it.
TUniQuery::~TUniQuery() = default;

void TUniQuery::SetConnection(TUniConnection* connection) {
  // Setting the same connection again keeps the open result and the prepared statement.
  if (connection == FConnection) return;
  Unprepare();
  FConnection = connection;
}

void TUniQuery::SetSQL(const std::string& text) {
  // Has to come before FSQL changes, since the held statement was created from the old text and
  // its parameter names.
  Unprepare();
  FSQL = text;
  FParamNames = ParamNames(FSQL);
  FParams.Rebuild(FParamNames);
}

void TUniQuery::SetFetchRows(int rows) {
  FFetchRows = rows < 1 ? 1 : rows;
}

// Returns the statement for the current text, creating it on first use. Every execution and
// Prepare go through here; CountRecords makes its own.
TDbStatement& TUniQuery::Statement() {
  if (!FConnection) throw Exception("The statement cannot run: no database connection");
  if (!FConnection->Connected()) FConnection->Connect();
  // A statement belongs to the session it was created in. When the connection's generation differs
  // from the one remembered, the old statement is dropped and a new one made from the same text.
  if (!FStatement || FStatementGeneration != FConnection->Generation()) {
    FStatement.reset();
    FStatement = FConnection->Session().CreateStatement(FSQL, FParamNames);
    FStatementGeneration = FConnection->Generation();
  }
  return *FStatement;
}

void TUniQuery::Prepare() {
  Statement().Prepare();
  // Set after the call, so a statement that fails to parse does not count as prepared.
  FExplicitlyPrepared = true;
}

void TUniQuery::Unprepare() {
  // The cursor goes first, while its statement still exists.
  Close();
  FStatement.reset();
  FExplicitlyPrepared = false;
}

bool TUniQuery::Prepared() const {
  return FExplicitlyPrepared && FStatement != nullptr;
}

void TUniQuery::ExecSQL() {
  Close();
  FRowsAffected = 0;
  TDbStatement& stmt = Statement();
  // Prepare fetches the statement through Statement() again; with the generation unchanged it gets
  // the same object, so stmt stays valid.
  if (FOptions.AutoPrepare && !FExplicitlyPrepared) Prepare();
  FRowsAffected = stmt.Execute(FParams, 1, 0);
}

void TUniQuery::Execute(int iters, int offset) {
  CheckArrayRange(iters, offset);
  FRowsAffected = Statement().Execute(FParams, iters, offset);
}

void TUniQuery::ExecuteRows(int iters, int offset) {
  CheckArrayRange(iters, offset);
  FRowsAffected = Statement().ExecuteRows(FParams, iters, offset, FRowErrors);
}

void TUniQuery::CheckArrayRange(int iters, int offset) {
  // Results are cleared before the checks, so a rejected call leaves zero rows affected and no row
  // errors from an earlier run.
  Close();
  FRowsAffected = 0;
  FRowErrors.clear();
  if (iters < 1 || offset < 0)
    throw Exception("Execute: invalid row count " + IntToStr(iters) + " or offset " + IntToStr(offset));
  for (int i = 0; i < FParams.Count(); ++i)
    if (offset + iters > FParams[i].ValueCount())
      throw Exception("Execute: " + IntToStr(iters) + " rows from " + IntToStr(offset) + " exceed the " +
                      IntToStr(FParams[i].ValueCount()) + " values of parameter '" + FParams[i].Name() + "'");
}

void TUniQuery::Open() {
  Close();
  TDbStatement& stmt = Statement();
  FCursor = stmt.Open(FParams, FFetchRows);
  // The columns must be known before the first fetch, because FetchBlock uses them to find the
  // CHAR values to trim.
  FFieldDefs = FCursor->Columns();
  FOpenDone = true;
  FCursorDone = false;
  FRecordCount = 0;
  // Fetching at once makes Eof and Fields correct right after Open, without a first Next.
  FetchBlock();
}

void TUniQuery::SetUpdateTable(const std::string& table, const std::string& rowIdColumn) {
  FUpdateTable = table;
  FRowIdColumn = rowIdColumn;
  // Pending values name rows by ids of the former table, so they are dropped with it.
  FUpdates.clear();
}

void TUniQuery::CacheUpdate(const std::string& rowId, const std::string& column,
                            std::optional<std::string> value) {
  if (FUpdateTable.empty()) throw Exception("The rows of this query cannot be updated");
  for (TCachedUpdate& u : FUpdates)
    if (u.RowId == rowId && u.Column == column) {
      // The cell keeps its place in the list, so editing it again does not change the order in
      // which rows and columns are written.
      u.Value = std::move(value);
      return;
    }
  FUpdates.push_back({rowId, column, std::move(value)});
}

void TUniQuery::ApplyUpdates() {
  // Cleared first, so after a failure or with nothing pending the list is empty rather than left
  // from an earlier call.
  FMovedRowIds.clear();
  if (FUpdates.empty()) return;
  if (!FConnection) throw Exception("The query cannot run: no database connection");
  // One UPDATE per row, its columns in the order they were edited.
  std::vector<std::string> rows;
  for (const TCachedUpdate& u : FUpdates)
    if (std::find(rows.begin(), rows.end(), u.RowId) == rows.end()) rows.push_back(u.RowId);
  const bool moves = FConnection->Session().RowIdMovesOnUpdate();
  std::vector<std::pair<std::string, std::string>> moved;
  // If the caller already has a transaction open, the updates join it, and commit and rollback are
  // left to the caller.
  bool ownTransaction = !FConnection->InTransaction();
  if (ownTransaction) FConnection->StartTransaction();
  try {
    for (const std::string& rowId : rows) {
      std::string sets;
      std::vector<const TCachedUpdate*> values;
      for (const TCachedUpdate& u : FUpdates) {
        if (u.RowId != rowId) continue;
        // The column name comes from the server's description of the result: quoted as it came.
        if (!sets.empty()) sets += ", ";
        // The number in the parameter name is the value's index in values, which the binding loop
        // below relies on. Editing columns NAME and A"B gives "NAME" = :qm_v0, "A""B" = :qm_v1.
        sets += "\"" + ReplaceAll(u.Column, "\"", "\"\"") + "\" = :qm_v" + std::to_string(values.size());
        values.push_back(&u);
      }
      TUniQuery update(FConnection);
      update.SetSQL("update " + FUpdateTable + " set " + sets + " where " + FRowIdColumn + " = :qm_rowid" +
                    (moves ? " returning " + FRowIdColumn : std::string()));
      for (size_t k = 0; k < values.size(); ++k) {
        TUniParam& p = update.ParamByName("qm_v" + std::to_string(k));
        if (values[k]->Value)
          p.SetAsString(*values[k]->Value);
        else
          p.Clear();
      }
      update.ParamByName("qm_rowid").SetAsString(rowId);
      int64_t changed = 0;
      // Where an update changes the row id, the statement returns the new one and is opened like a
      // query; the rows it returns are then the count of rows changed.
      if (moves) {
        update.Open();
        for (; !update.Eof(); update.Next(), ++changed) moved.emplace_back(rowId, update.Fields(0).RawText());
      } else {
        update.ExecSQL();
        changed = update.RowsAffected();
      }
      // The row id must match exactly one row. Zero means that it was deleted or its id has
      // changed, and the exception ends the whole batch.
      if (changed != 1)
        throw Exception("The row of " + FUpdateTable +
                        " being updated is no longer there; nothing was changed");
    }
    if (ownTransaction) FConnection->Commit();
  } catch (...) {
    // Rolls back a transaction started here if it is still open, then passes the original error
    // on. FUpdates is untouched, so the caller can try again.
    if (ownTransaction && FConnection->InTransaction()) FConnection->Rollback();
    throw;
  }
  // Reached only when every row was written; values above holds pointers into FUpdates, so the
  // list must not change earlier.
  FUpdates.clear();
  FMovedRowIds = std::move(moved);
}

int64_t TUniQuery::CountRecords() {
  if (!FConnection) throw Exception("The query cannot run: no database connection");
  // The alias is required by some servers and accepted by Oracle.
  std::unique_ptr<TDbStatement> stmt =
      FConnection->Session().CreateStatement("select count(*) from (" + FSQL + "\n) qm_count", FParamNames);
  std::unique_ptr<TDbCursor> cursor = stmt->Open(FParams, 1);
  std::vector<std::vector<TFieldValue>> rows;
  // Fetch can return true without delivering a row, so it is repeated until a row arrives or the
  // cursor ends.
  while (rows.empty() && cursor->Fetch(1, rows)) {
  }
  if (rows.empty() || rows[0].empty() || rows[0][0].Null) return 0;
  std::optional<int64_t> n = TryStrToInt64(rows[0][0].Data);
  if (!n) throw Exception("Cannot access field 'count(*)' as type Integer");
  return *n;
}

// Drops the result but keeps the statement, the parameters, the affected-row count and the pending
// updates, so the query can be opened again without a new statement.
void TUniQuery::Close() {
  FCursor.reset();
  FOpenDone = false;
  FFieldDefs.clear();
  FRows.clear();
  FRowIndex = 0;
  FCursorDone = false;
  FRecordCount = 0;
}

void TUniQuery::FetchBlock() {
  FRows.clear();
  FRowIndex = 0;
  // Stops at the first block with rows or at the cursor's end. The call that reports the end may
  // still have filled FRows, so those rows are counted and served too.
  while (FRows.empty() && !FCursorDone && FCursor) {
    if (!FCursor->Fetch(FFetchRows, FRows)) FCursorDone = true;
  }
  // Adds up over the blocks: 60 rows fetched 25 at a time give 25, 50, then 60.
  FRecordCount += static_cast<int64_t>(FRows.size());
  if (FOptions.TrimFixedChar) TrimFixedCharValues();
}

void TUniQuery::TrimFixedCharValues() {
  // CHAR and NCHAR values come padded with blanks to the column's length.
  for (size_t c = 0; c < FFieldDefs.size(); ++c) {
    const std::string& type = FFieldDefs[c].DbTypeName;
    // The comparison is exact, so other type names, such as VARCHAR2, keep their trailing blanks.
    if (type != "CHAR" && type != "NCHAR") continue;
    for (auto& row : FRows) {
      std::string& data = row[c].Data;
      size_t end = data.find_last_not_of(' ');
      // "ab  " has its last non-blank at 1 and is cut from 2 on; a value of blanks alone becomes
      // empty but not NULL.
      data.erase(end == std::string::npos ? 0 : end + 1);
    }
  }
}

void TUniQuery::Next() {
  if (!FOpenDone) return;
  // The index stops at the end of the block, so calling Next again at Eof changes nothing.
  if (FRowIndex < FRows.size()) ++FRowIndex;
  if (FRowIndex >= FRows.size() && !FCursorDone) FetchBlock();
}

bool TUniQuery::Eof() const {
  return !FOpenDone || FRowIndex >= FRows.size();
}

// The field points into FFieldDefs and the current block, so it must not be used after a Next that
// fetches a new block, or after Close. Past the last row the value pointer is null and the field
// reads as NULL.
TUniField TUniQuery::Fields(int i) const {
  if (i < 0 || i >= FieldCount()) throw Exception("Field index " + IntToStr(i) + " out of range");
  const TFieldValue* value = nullptr;
  if (FRowIndex < FRows.size() && static_cast<size_t>(i) < FRows[FRowIndex].size())
    value = &FRows[FRowIndex][static_cast<size_t>(i)];
  return TUniField(&FFieldDefs[static_cast<size_t>(i)], value);
}

bool TUniQuery::FindField(const std::string& name) const {
  for (const TFieldDef& d : FFieldDefs)
    if (SameText(d.Name, name)) return true;
  return false;
}

TUniField TUniQuery::FieldByName(const std::string& name) const {
  // When several columns share a name, the first one is returned.
  for (int i = 0; i < FieldCount(); ++i)
    if (SameText(FFieldDefs[static_cast<size_t>(i)].Name, name)) return Fields(i);
  throw Exception("Field '" + name + "' not found");
}

}  // namespace qm
