#include "dbwrite/UBatchOperateExecutor.h"

#include "common/UException.h"
#include "common/ULog.h"
#include "common/ULogger.h"
#include "convert/UDateFormatParser.h"
#include "convert/UNumberFormatParser.h"
#include "db/UTableStruct.h"
#include "db/access/UUniQuery.h"

namespace qm {

TBatchOperateExecutor::TBatchOperateExecutor() = default;
TBatchOperateExecutor::~TBatchOperateExecutor() = default;

int TBatchOperateExecutor::BatchSizeForWeight(int weight) {
  if (weight < 20) return 1000;
  if (weight < 25) return 800;
  if (weight < 30) return 600;
  if (weight < 35) return 500;
  if (weight < 40) return 400;
  if (weight < 45) return 300;
  if (weight < 50) return 200;
  return 100;
}

// --- prepare ----------------------------------------------------------------------------

void TBatchOperateExecutor::Prepare() {
  if (!FQuery || !FSqlCreator || !FFieldNames)
    throw Exception("The batch writer is not prepared: its statement, SQL builder or fields are missing");
  FQuery->SetSQL(FSqlCreator->GetInsertSqlText(true));
  FInsertTemplate = FSqlCreator->InsertStatementTemplate();
  LoadNullIfs();
  FConverter.Prepare(*FSqlCreator);

  const int fields = static_cast<int>(FFieldNames->size());
  FFieldTypes.clear();
  FBindClasses.clear();
  FParams.clear();
  FDateFormats.clear();
  TTableStruct* structure = FSqlCreator->TableStruct();
  FDateParser = structure ? structure->DateParser() : nullptr;
  int weight = 0;
  for (int i = 0; i < fields; ++i) {
    const TFieldType type = FSqlCreator->FieldType(i);
    const TBindClass bindClass = BindClassOf(type);
    FFieldTypes.push_back(type);
    FBindClasses.push_back(bindClass);
    TUniParam& param = FQuery->ParamByName(FSqlCreator->ParamName(i));
    switch (bindClass) {
      case TBindClass::Integer:
        param.SetDataType(TFieldType::ftInteger);
        break;
      // A large integer keeps all its digits as a 64-bit integer; other numbers go as doubles.
      case TBindClass::Float:
        param.SetDataType(type == TFieldType::ftLargeint ? TFieldType::ftLargeint : TFieldType::ftFloat);
        break;
      case TBindClass::Date:
        param.SetDataType(TFieldType::ftString);
        break;
      default:
        param.SetDataType(type);
        break;
    }
    param.SetParamType(TParamType::ptInput);
    param.SetFixedChar(FSqlCreator->IsFixedCharField(i));
    param.SetNational(FSqlCreator->IsNationalField(i));
    param.SetLobColumn(FSqlCreator->IsLobColumnField(i));
    FParams.push_back(&param);
    FDateFormats.push_back(structure && bindClass == TBindClass::Date
                               ? structure->DateFormats().Value(FieldName(i))
                               : std::string());
    weight += bindClass == TBindClass::Date ? 2 : bindClass == TBindClass::Lob ? 5 : 1;
  }
  FSize = BatchSizeForWeight(weight);
  FQuery->Params().SetValueCount(FSize);
  FQuery->Options().StrictUpdate = false;

  FRowValues.assign(static_cast<size_t>(FSize), std::vector<std::string>(static_cast<size_t>(fields)));
  FRowCells.assign(static_cast<size_t>(FSize), std::vector<TCellValue>(static_cast<size_t>(fields)));
  FRowSet.assign(static_cast<size_t>(FSize), std::vector<char>(static_cast<size_t>(fields), 0));
  FCurrentSet.assign(static_cast<size_t>(fields), 0);
  FBuffered = 0;
  FLastRow = -1;
}

// --- rows -------------------------------------------------------------------------------

void TBatchOperateExecutor::BeginRow() {
  std::fill(FCurrentSet.begin(), FCurrentSet.end(), 0);
}

void TBatchOperateExecutor::SetValue(int row, int i, const std::string& text, const TCellValue& cell) {
  const int s = row % FSize;
  try {
    FRowValues.at(static_cast<size_t>(s)).at(static_cast<size_t>(i)) = text;
    FRowCells[static_cast<size_t>(s)][static_cast<size_t>(i)] = cell;
    BindValue(s, i, text, cell);
    FCurrentSet[static_cast<size_t>(i)] = 1;
  } catch (const std::exception& e) {
    throw Exception("Field " + FieldName(i) + CRLF + e.what());
  }
}

// Binds one value into its array position, as the field value converter makes it. The
// value buffers keep their capacity from batch to batch.
void TBatchOperateExecutor::BindValue(int s, int i, const std::string& text, const TCellValue& cell) {
  TParamValue& value = FParams[static_cast<size_t>(i)]->Values(s);
  value.Clear();
  const TBoundValue& v = FConverter.Convert(i, text, cell);
  switch (v.Kind) {
    case TBoundValue::TKind::Null:
      return;
    case TBoundValue::TKind::Boolean:
      value.SetAsBoolean(v.Boolean);
      return;
    case TBoundValue::TKind::Number:
      if (FBindClasses[static_cast<size_t>(i)] == TBindClass::Integer) {
        if (std::optional<int64_t> n = TryStrToInt64(v.Text)) {
          value.SetAsInteger(*n);
          return;
        }
      }
      value.SetAsString(v.Text);  // exact: the server reads every digit
      return;
    case TBoundValue::TKind::Text:
    case TBoundValue::TKind::Date:
      value.SetAsString(v.Text);
      return;
  }
}

void TBatchOperateExecutor::Write(int row) {
  FLastRow = row;
  const size_t s = static_cast<size_t>(row % FSize);
  // Every position of a batch holds this row's value or NULL, never an earlier row's.
  for (size_t i = 0; i < FCurrentSet.size(); ++i) {
    FRowSet[s][i] = FCurrentSet[i];
    if (!FCurrentSet[i]) FParams[i]->Values(static_cast<int>(s)).Clear();
  }
  std::fill(FCurrentSet.begin(), FCurrentSet.end(), 0);
  FBuffered = static_cast<int>(s) + 1;
  if ((row + 1) % FSize == 0) ExecuteBatch(FSize);
}

void TBatchOperateExecutor::Flush() {
  if (FBuffered > 0) ExecuteBatch(FBuffered);
}

// --- execution and replay ---------------------------------------------------------------

// One array execution in which each row stands alone: the server applies the rows it
// accepts and reports each refused row with its message (Oracle: batch error mode, one
// round trip; the test server: the rows again one by one, bound, each under its own
// savepoint). Nothing is replayed as literal SQL, and no row is applied twice. A lost
// connection is not a row error: it propagates as EConnectionLost.
void TBatchOperateExecutor::ExecuteBatch(int rows) {
  FBuffered = 0;
  std::vector<TDbRowError> statementErrors;
  try {
    FQuery->ExecuteRows(rows, 0);
  } catch (const EConnectionLost&) {
    throw;
  } catch (const std::exception& e) {
    // The statement failed as a whole (nothing applied): every row of the batch is refused.
    for (int k = 0; k < rows; ++k) statementErrors.push_back({k, e.what()});
  }
  const std::vector<TDbRowError>& errors = statementErrors.empty() ? FQuery->RowErrors() : statementErrors;
  if (errors.empty()) return;
  TLogger& log = TLog::Global();
  if (log.IsEnabled(TLogLevel::Debug))
    log.Debug("The database refused " + IntToStr(static_cast<int64_t>(errors.size())) + " of " +
              IntToStr(rows) + " rows of a batch");
  ReportRowErrors(rows, errors);
}

// Records the refused rows of the last execution: their value lists (for the bad file),
// their error texts and the "Write error at index: " failure the conversion loop counts.
void TBatchOperateExecutor::ReportRowErrors(int rows, const std::vector<TDbRowError>& errors) {
  FReplayErrorCount = 0;
  FErrorList.clear();
  FErrorStatement.clear();
  FFailedRowsText.clear();
  FFailedPositions.clear();
  FFailedMessages.clear();
  std::string failures;
  const int firstRow = FLastRow - rows + 1;  // row index of array position 0
  const std::string statement = FQuery->SQL();
  for (const TDbRowError& error : errors) {
    if (error.Row < 0 || error.Row >= rows) continue;
    FFailedRowsText += std::string(CRLF) + ValueList(error.Row);
    ++FReplayErrorCount;
    FFailedPositions.push_back(error.Row);
    FFailedMessages.push_back(error.Message);
    const int rowNumber = firstRow + error.Row + 1;
    RecordError(rowNumber, error.Message, statement);
    failures += " " + IntToStr(rowNumber);
  }
  if (!failures.empty()) throw Exception("Write error at index: " + failures);
}

// The values of the buffered row at array position k as the literals of an insert's
// value list ("'a',12,null"); a value that gives no literal is quoted as it stands.
std::string TBatchOperateExecutor::ValueList(int k) {
  const auto& values = FRowValues[static_cast<size_t>(k)];
  const auto& set = FRowSet[static_cast<size_t>(k)];
  std::vector<TFieldLiteral> literals(FFieldTypes.size());
  try {
    for (size_t i = 0; i < literals.size(); ++i)
      literals[i] =
          set[i] ? FConverter.Literal(static_cast<int>(i), values[i], FRowCells[static_cast<size_t>(k)][i])
                 : TFieldLiteral{};
    return FInsertTemplate.ValueList(literals);
  } catch (const std::exception&) {
    TStringList quoted;
    for (size_t i = 0; i < values.size(); ++i)
      quoted.push_back(set[i] ? TSqlCreator::QuotedLiteral(values[i]) : "null");
    return JoinStrings(quoted, ",");
  }
}

}  // namespace qm
