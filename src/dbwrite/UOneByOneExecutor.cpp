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
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

bool IsBooleanTrueText(const std::string& v) {
  const std::string t = LowerCase(Trim(v));
  return t == "true" || t == "1" || t == "-1" || t == "yes";
}

}  // namespace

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
  if (!FHelper) FHelper = std::make_unique<TDBHelper>();
}

bool TOneByOneExecutor::UseTransaction() const { return FHelper && FHelper->UseTransaction(); }

std::string TOneByOneExecutor::StatementText() const { return WithCrLf(FQuery ? FQuery->SQL() : std::string()); }

void TOneByOneExecutor::Prepare() {
  if (!FQuery || !FSqlCreator || !FFieldNames) throw Exception("TOneByOneExecutor: query, SQL creator or fields not set");
  if (!FHelper) SetQuery(FQuery);
  TUniConnection* connection = FQuery->Connection();
  FDateLog.clear();
  FProviderName = connection ? LowerCase(connection->ProviderName()) : "";
  FSize = FHelper->CommitInterval() > 0 ? FHelper->CommitInterval() : 1000;
  FUseUnicode = connection && IsBooleanTrueText(connection->SpecificOptions().Values("UseUnicode"));
  if (UseTransaction() && connection && connection->InTransaction()) connection->Rollback();
  if (FQuery->Prepared()) FQuery->Unprepare();
  FQuery->Options().AutoPrepare = false;
  FQuery->SetSQL(FSqlCreator->GetSqlTextByLoadType());
  LoadNullIfs();
  try {
    bool hasLob = false;
    for (const std::string& name : *FFieldNames) hasLob = hasLob || FSqlCreator->IsLobField(name);
    FPrepared = false;
    if (!hasLob) {
      FQuery->Prepare();
      FPrepared = true;
    }
    if (UseTransaction() && connection) connection->StartTransaction();
    FParams.clear();
    FFieldTypes.clear();
    for (int i = 0; i < static_cast<int>(FFieldNames->size()); ++i) {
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
    FParams[i]->Clear();
    FParams[i]->SetDataType(FFieldTypes[i]);
  }
}

void TOneByOneExecutor::SetValue(int row, int i, const std::string& text) {
  (void)row;
  try {
    BindValue(i, text);
  } catch (const std::exception& e) {
    throw Exception("TOneByOneExecutor.SetValue " + FieldName(i) + CRLF + e.what());
  }
}

void TOneByOneExecutor::BindValue(int i, const std::string& text) {
  TUniParam& param = *FParams.at(static_cast<size_t>(i));
  const TFieldType type = FFieldTypes[static_cast<size_t>(i)];
  const TBindClass bindClass = BindClassOf(type);
  param.Clear();
  param.SetDataType(type);
  if (IsNullForField(i, text)) {
    if (bindClass == TBindClass::Lob) param.SetParamType(TParamType::ptInput);
    return;
  }
  switch (bindClass) {
    case TBindClass::Lob: {
      if (IsCharacterLobType(type) && FUseUnicode) {
        param.SetBlobData(Utf8ToUtf16LE(text), TFieldType::ftWideMemo);
      } else if (type == TFieldType::ftVarBytes) {
        param.SetAsString(text);
      } else {
        // The system's code page is UTF-8 here; a wide memo's content is UTF-16LE by contract.
        param.SetBlobData(type == TFieldType::ftWideMemo ? Utf8ToUtf16LE(text) : text, type);
      }
      param.SetParamType(TParamType::ptInput);
      return;
    }
    case TBindClass::Boolean:
      if (!text.empty() && !SameText(text, "N/A")) param.SetAsBoolean(ReadBooleanText(text));
      return;
    case TBindClass::Integer:
    case TBindClass::Float: {
      const std::string t = Trim(text);
      if (IsEmptyMarker(t)) return;
      const std::string n = FSqlCreator->ParseNumber(i, InnerNumberText(t), "DB");
      if (bindClass == TBindClass::Integer) {
        if (n.size() > 9)
          param.SetAsString(n);
        else
          param.SetAsInteger(ReadIntegerText(n));
      } else if (std::string plain = PlainNumberText(n); !plain.empty()) {
        param.SetAsString(plain);  // exact: a double keeps only 53 bits
      } else {
        param.SetAsFloat(ReadLocaleFloat(n));
      }
      param.SetDataType(type);
      return;
    }
    case TBindClass::Date: {
      const std::string t = Trim(text);
      FDateLog += FieldName(i) + "=>\"" + t + "\"    ";
      if (TSqlCreator::IsNullDateToken(LowerCase(t))) return;
      param.SetAsString(FSqlCreator->GetDateText(FieldName(i), t));
      return;
    }
    case TBindClass::Text:
      if (FUseUnicode) {
        param.SetAsWideString(text);
        param.SetParamType(TParamType::ptInput);
      } else {
        param.SetAsString(text);
      }
      return;
  }
}

void TOneByOneExecutor::Write(int row) {
  FLastRow = row;
  try {
    FQuery->ExecSQL();
    if (UseTransaction() && FSize > 0 && (row + 1) % FSize == 0) {
      FQuery->Connection()->Commit();
      FQuery->Connection()->StartTransaction();
    }
  } catch (const std::exception& e) {
    if (FLastRow <= 20 && !FDateLog.empty())
      TLog::Global().Error("In TUniDBWriter.Write, All Date: " + FDateLog);
    FDateLog.clear();
    throw Exception(StatementText() + CRLF + e.what());
  }
  FDateLog.clear();
}

void TOneByOneExecutor::Finish() {
  TUniConnection* connection = FQuery ? FQuery->Connection() : nullptr;
  if (UseTransaction() && connection && connection->InTransaction()) connection->Commit();
  if (FQuery && FPrepared && FQuery->Prepared()) FQuery->Unprepare();
  FPrepared = false;
  FDateLog.clear();
}

}  // namespace qm
