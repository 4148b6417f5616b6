/*
 * Writes rows one at a time by binding each cell to a parameter of a single statement. SetQuery
 * picks the helper for the connection's kind, and Prepare builds the statement, readies the
 * converter and caches the parameters. Then each row goes through BeginRow, SetValue for its
 * fields and Write; Finish releases the statement. FParams and FFieldTypes run parallel in field
 * order, and the date log gathers one row's date texts until Write clears it.
 */
#include "dbwrite/UOneByOneExecutor.h"

#include "common/UException.h"
#include "common/ULog.h"
#include "common/ULogger.h"
#include "convert/UNumberFormatParser.h"
#include "db/UDBHelper.h"
#include "db/UDBObjectFactory.h"
#include "db/USqlCreator.h"
#include "db/access/UUniQuery.h"

namespace qm {

namespace {

// Lines of a statement text ended by CR LF, as error texts show it.
std::string WithCrLf(const std::string& text) {
  // Only a bare LF gains a CR: "a\nb" becomes "a\r\nb", while an existing CR LF stays as it is.
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// Any other text counts as false, an empty one included.
bool IsBooleanTrueText(const std::string& v) {
  const std::string t = LowerCase(Trim(v));
  return t == "true" || t == "1" || t == "-1" || t == "yes";
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares TDBHelper,
// and unique_ptr needs the complete type to delete it.
TOneByOneExecutor::TOneByOneExecutor() = default;
TOneByOneExecutor::~TOneByOneExecutor() = default;

void TOneByOneExecutor::SetQuery(TUniQuery* query) {
  TDBWriteExecutor::SetQuery(query);
  FHelper.reset();
  if (query && query->Connection()) {
    try {
      FHelper = CreateDBHelper(DBKindName(query->Connection()->ProviderName()));
    } catch (const std::exception&) {
      FHelper.reset();  // a kind without a helper of its own speaks the base dialect
    }
  }
  // After this call FHelper is never null, whatever the query or its connection.
  if (!FHelper) FHelper = std::make_unique<TDBHelper>();
}

bool TOneByOneExecutor::UseTransaction() const {
  return FHelper && FHelper->UseTransaction();
}

std::string TOneByOneExecutor::StatementText() const {
  return WithCrLf(FQuery ? FQuery->SQL() : std::string());
}

void TOneByOneExecutor::Prepare() {
  if (!FQuery || !FSqlCreator || !FFieldNames)
    throw Exception("The row writer is not prepared: its statement, SQL builder or fields are missing");
  if (!FHelper) SetQuery(FQuery);
  TUniConnection* connection = FQuery->Connection();
  FDateLog.clear();
  FProviderName = connection ? LowerCase(connection->ProviderName()) : "";
  // A helper without a positive commit interval gets 1000 rows.
  FSize = FHelper->CommitInterval() > 0 ? FHelper->CommitInterval() : 1000;
  FUseUnicode = connection && IsBooleanTrueText(connection->SpecificOptions().Values("UseUnicode"));
  // The old statement is released before its text is replaced.
  if (FQuery->Prepared()) FQuery->Unprepare();
  FQuery->Options().AutoPrepare = false;
  FQuery->SetSQL(FSqlCreator->GetSqlTextByLoadType());
  LoadNullIfs();
  FConverter.Prepare(*FSqlCreator);
  try {
    bool hasLob = false;
    // A single LOB field is enough to leave the statement unprepared here.
    for (const std::string& name : *FFieldNames) hasLob = hasLob || FSqlCreator->IsLobField(name);
    FPrepared = false;
    if (!hasLob) {
      FQuery->Prepare();
      FPrepared = true;
    }
    // The writer owns the item's transaction (started before this, committed by it).
    if (UseTransaction() && connection && !connection->InTransaction()) connection->StartTransaction();
    FParams.clear();
    FFieldTypes.clear();
    for (int i = 0; i < static_cast<int>(FFieldNames->size()); ++i) {
      // The parameters exist only once the SQL is set. The pointers kept below belong to the
      // query, so they must be fetched again whenever its text changes.
      TUniParam& param = FQuery->ParamByName(FSqlCreator->ParamName(i));
      param.SetFixedChar(FSqlCreator->IsFixedCharField(i));
      param.SetNational(FSqlCreator->IsNationalField(i));
      param.SetLobColumn(FSqlCreator->IsLobColumnField(i));
      FParams.push_back(&param);
      FFieldTypes.push_back(FSqlCreator->FieldType(i));
    }
  } catch (const std::exception& e) {
    throw Exception(StatementText() + CRLF + e.what());
  }
}

void TOneByOneExecutor::BeginRow() {
  for (size_t i = 0; i < FParams.size(); ++i) {
    // The type is set after the clearing, so that a NULL still goes out with its column's type.
    FParams[i]->Clear();
    FParams[i]->SetDataType(FFieldTypes[i]);
  }
}

void TOneByOneExecutor::SetValue(int row, int i, const std::string& text, const TCellValue& cell) {
  (void)row;
  try {
    BindValue(i, text, cell);
  } catch (const std::exception& e) {
    // Puts the field's name in front, since errors from binding itself do not carry it.
    throw Exception("Field " + FieldName(i) + CRLF + e.what());
  }
}

void TOneByOneExecutor::BindValue(int i, const std::string& text, const TCellValue& cell) {
  TUniParam& param = *FParams.at(static_cast<size_t>(i));
  const TFieldType type = FFieldTypes[static_cast<size_t>(i)];
  const TBindClass bindClass = BindClassOf(type);
  param.Clear();
  param.SetDataType(type);
  // The raw text is logged before conversion, so the log shows what the source held.
  if (bindClass == TBindClass::Date) FDateLog += FieldName(i) + "=>\"" + Trim(text) + "\"    ";
  const TBoundValue& v = FConverter.Convert(i, text, cell);
  switch (v.Kind) {
    case TBoundValue::TKind::Null:
      if (bindClass == TBindClass::Lob) param.SetParamType(TParamType::ptInput);
      return;
    case TBoundValue::TKind::Boolean:
      param.SetAsBoolean(v.Boolean);
      return;
    case TBoundValue::TKind::Number:
      // Nine characters at most, so the value fits 32 bits: "999999999" goes as an integer.
      // "1234567890", "1.5" and "1e5" go as text below.
      if (bindClass == TBindClass::Integer && v.Text.size() <= 9) {
        if (std::optional<int64_t> n = TryStrToInt64(v.Text)) {
          param.SetAsInteger(*n);
          param.SetDataType(type);
          return;
        }
      }
      param.SetAsString(v.Text);  // exact: a double keeps only 53 bits
      param.SetDataType(type);
      return;
    case TBoundValue::TKind::Date:
      // The text is already in the layout that the field's expression in the statement reads.
      param.SetAsString(v.Text);
      return;
    case TBoundValue::TKind::Text:
      break;
  }
  switch (bindClass) {
    case TBindClass::Lob: {
      // With Unicode on, a character LOB goes as UTF-16LE under the wide memo type, whatever its
      // own type.
      if (IsCharacterLobType(type) && FUseUnicode) {
        param.SetBlobData(Utf8ToUtf16LE(v.Text), TFieldType::ftWideMemo);
      } else if (type == TFieldType::ftVarBytes) {
        param.SetAsString(v.Text);
      } else {
        // The system's code page is UTF-8 here; a wide memo's content is UTF-16LE by contract.
        param.SetBlobData(type == TFieldType::ftWideMemo ? Utf8ToUtf16LE(v.Text) : v.Text, type);
      }
      param.SetParamType(TParamType::ptInput);
      return;
    }
    default:
      if (FUseUnicode) {
        param.SetAsWideString(v.Text);
        param.SetParamType(TParamType::ptInput);
      } else {
        param.SetAsString(v.Text);
      }
      return;
  }
}

void TOneByOneExecutor::Write(int row) {
  FLastRow = row;
  try {
    FQuery->ExecSQL();
  } catch (const std::exception& e) {
    // Rows count from 0, so rows 0 to 20 can log their dates; the limit keeps a long run of
    // refused rows from flooding the log.
    if (FLastRow <= 20 && !FDateLog.empty())
      TLog::Global().Error("The row was refused; its date values: " + FDateLog);
    FDateLog.clear();
    throw Exception(StatementText() + CRLF + e.what());
  }
  // Cleared on success as well as on failure, so one row's dates never show up under the next.
  FDateLog.clear();
}

void TOneByOneExecutor::Finish() {
  // Unprepares only what Prepare itself prepared.
  if (FQuery && FPrepared && FQuery->Prepared()) FQuery->Unprepare();
  FPrepared = false;
  FDateLog.clear();
}

}  // namespace qm
