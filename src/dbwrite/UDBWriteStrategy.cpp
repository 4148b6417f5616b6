/*
 * Supplies what the write strategies share: sorting field types into bind classes, recognising
 * null texts, keeping a bounded error list and reading number and boolean texts. LoadNullIfs must
 * run before IsNullForField can match a field's own null text, since that check reads the cached
 * list by field index. The free functions keep no state between calls, but the two that read
 * locale texts ask for the decimal separator each time.
 */
#include "dbwrite/UDBWriteStrategy.h"

#include "common/UException.h"
#include "common/ULocaleProfile.h"
#include "common/ULog.h"
#include "common/ULogger.h"
#include "convert/UNumberFormatParser.h"
#include "db/USqlCreator.h"
#include "db/UTableStruct.h"

namespace qm {

TBindClass BindClassOf(TFieldType type) {
  using enum TFieldType;
  switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
      return TBindClass::Integer;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftLargeint:
      return TBindClass::Float;
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
    case ftTimeStampOffset:
      return TBindClass::Date;
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
    case ftOraBlob:
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
    case ftWideMemo:
      return TBindClass::Lob;
    case ftBoolean:
      return TBindClass::Boolean;
    default:
      return TBindClass::Text;
  }
}

TDBWriteExecutor::~TDBWriteExecutor() = default;

void TDBWriteExecutor::LoadNullIfs() {
  // Clearing first lets a strategy prepare again. One entry per field name keeps index i aligned;
  // without a table structure the entries are empty and just the general null words count.
  FNullIfs.clear();
  const TTableStruct* s = FSqlCreator ? FSqlCreator->TableStruct() : nullptr;
  if (!FFieldNames) return;
  for (const std::string& name : *FFieldNames)
    FNullIfs.push_back(s ? UpperCase(s->NullIfs().Value(name)) : "");
}

bool TDBWriteExecutor::IsNullForField(int i, const std::string& text) const {
  if (IsNullWord(text)) return true;
  // A negative i turns into a huge size_t and fails the bounds check, so a bad index means no
  // null-if text.
  const size_t f = static_cast<size_t>(i);
  return f < FNullIfs.size() && !FNullIfs[f].empty() && SameText(text, FNullIfs[f]);
}

const std::string& TDBWriteExecutor::FieldName(int i) const {
  // The static empty string outlives the call, so a reference can be returned for a bad index too.
  static const std::string None;
  if (!FFieldNames || i < 0 || static_cast<size_t>(i) >= FFieldNames->size()) return None;
  return (*FFieldNames)[static_cast<size_t>(i)];
}

void TDBWriteExecutor::RecordError(int rowNumber, const std::string& message, const std::string& statement) {
  // The 51st error adds the marker line and raises the count to 51; later calls return below and
  // leave list and statement as they were.
  if (FRecordedErrorCount == MaxRecordedErrors) {
    FErrorList.push_back("Write Error Count>50");
    ++FRecordedErrorCount;
  }
  if (FRecordedErrorCount > MaxRecordedErrors) return;
  // The statement is kept once for all the rows (a batch runs one statement), not
  // repeated in every row's reason.
  FErrorStatement = statement;
  // Not logged here: the number is the writer's own count; the loop logs the reasons
  // with each row's place in the sheet.
  FErrorList.push_back("At: " + IntToStr(rowNumber) + ", " + message);
  ++FRecordedErrorCount;
}

bool ReadBooleanText(const std::string& text) {
  const std::string t = Trim(text);
  if (SameText(t, "true")) return true;
  if (SameText(t, "false")) return false;
  // Integers are tried before decimals: "0" is false here, while "0.5" fails this test and is true
  // by the next.
  if (std::optional<int64_t> n = TryStrToInt64(t)) return *n != 0;
  if (std::optional<double> d = TryStrToFloatDot(t)) return *d != 0;
  return false;
}

std::string InnerNumberText(const std::string& trimmed) {
  const size_t open = trimmed.find('(');
  if (open == std::string::npos) return trimmed;
  const size_t close = trimmed.find(')', open + 1);
  // NumberLong(42) has "(" at 10 and ")" at 13, so 2 characters from 11 give 42; without ")" the
  // rest of the text is taken.
  return Trim(trimmed.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
}

double ReadLocaleFloat(const std::string& text) {
  std::string t = Trim(text);
  const std::string& sep = LocaleProfile().DecimalSeparator;
  if (sep != "." && !sep.empty()) t = ReplaceAll(t, sep, ".");
  std::optional<double> d = TryStrToFloatDot(t);
  if (!d) throw Exception("'" + text + "' is not a valid floating point value");
  return *d;
}

std::string PlainNumberText(std::string_view localeText) {
  std::string t = Trim(localeText);
  const std::string& sep = LocaleProfile().DecimalSeparator;
  if (sep != "." && !sep.empty()) t = ReplaceAll(t, sep, ".");
  return IsNumericLiteral(t) ? t : std::string();
}

int64_t ReadIntegerText(const std::string& text) {
  std::optional<int64_t> n = TryStrToInt64(Trim(text));
  if (!n) throw Exception("'" + text + "' is not a valid integer value");
  return *n;
}

}  // namespace qm
