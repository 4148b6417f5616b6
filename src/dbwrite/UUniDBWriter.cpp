#include "dbwrite/UUniDBWriter.h"

#include "common/UException.h"
#include "db/UDBHelper.h"
#include "db/access/UUniQuery.h"
#include "dbwrite/UBatchOperateExecutor.h"
#include "dbwrite/UOneByOneExecutor.h"
#include "dbwrite/UTableStruct.h"

namespace qm {

TUniDBWriter::TUniDBWriter() : FQuery(std::make_unique<TUniQuery>()) {}

TUniDBWriter::~TUniDBWriter() = default;

void TUniDBWriter::SetConnection(TUniConnection* connection) { FQuery->SetConnection(connection); }

TUniConnection* TUniDBWriter::Connection() const { return FQuery->Connection(); }

// --- the run ----------------------------------------------------------------------------

void TUniDBWriter::BeforeWork() {
  FRowCounter = 0;
  if (DestFieldNames().empty()) throw Exception("FieldNames is not init.");
  if (Trim(FTableStruct->Table()).empty()) throw Exception("The destination table is not set.");
  CheckBeforeEmpty();
  const std::string loadType = LowerCase(FTableStruct->LoadType());
  if (loadType == "update" || loadType == "upsert") {
    // A missing or unmapped key is refused here: an update without it would change every row.
    FSqlCreator->Prepare();
    loadType == "update" ? FSqlCreator->GetUpdateSqlText() : FSqlCreator->GetUpsertSqlText();
  }
  if (loadType == "replace") EmptyTable();
  FSqlCreator->ClassifyFields();
  FStrategyName = ChooseStrategy();

  std::unique_ptr<TDBWriteExecutor> strategy;
  if (FStrategyName == "batch_operate")
    strategy = std::make_unique<TBatchOperateExecutor>();
  else
    strategy = std::make_unique<TOneByOneExecutor>();
  strategy->SetSqlCreator(FSqlCreator.get());
  strategy->SetFieldNames(&FTableStruct->MappedFields());
  strategy->SetQuery(FQuery.get());
  strategy->Prepare();
  FStrategy = std::move(strategy);
}

void TUniDBWriter::EmptyTable() {
  try {
    FQuery->SetSQL(FSqlCreator->GetTruncateSqlText());
    FQuery->ExecSQL();
  } catch (const std::exception&) {
    // Truncation can be refused (privilege, foreign keys referencing the table): delete instead.
    const std::string text = FSqlCreator->GetDeleteSqlText();
    try {
      FQuery->SetSQL(text);
      FQuery->ExecSQL();
    } catch (const std::exception& e) {
      throw Exception(text + CRLF + e.what());
    }
  }
  AfterEmpty();
}

void TUniDBWriter::AfterWork() {
  std::unique_ptr<TDBWriteExecutor> strategy = std::move(FStrategy);
  if (strategy) strategy->Finish();
  AfterFinish();
}

void TUniDBWriter::BeginRecord() {
  if (FStrategy) FStrategy->BeginRow();
}

void TUniDBWriter::SetValue(int i, const std::string& text) { SetValue(i, text, TCellValue()); }

void TUniDBWriter::SetValue(int i, const std::string& text, const TCellValue& cell) {
  if (!FStrategy) throw Exception("TUniDBWriter.SetValue: the writer is not started");
  FStrategy->SetValue(FRowCounter, i, text, cell);
}

void TUniDBWriter::Write() {
  if (!FStrategy) throw Exception("TUniDBWriter.Write: the writer is not started");
  struct TAdvance {
    int& Counter;
    ~TAdvance() { ++Counter; }
  } advance{FRowCounter};
  FStrategy->Write(FRowCounter);
}

void TUniDBWriter::Flush() {
  struct TReset {
    int& Counter;
    ~TReset() { Counter = 0; }
  } reset{FRowCounter};
  if (FStrategy) FStrategy->Flush();
}

std::string TUniDBWriter::FailedRowsText() const { return FStrategy ? FStrategy->FailedRowsText() : ""; }

std::string TUniDBWriter::BatchErrorText() const {
  return FStrategy ? JoinStrings(FStrategy->ErrorList(), CRLF) : "";
}

int TUniDBWriter::BatchErrorCount() const { return FStrategy ? FStrategy->ReplayErrorCount() : 0; }

std::string TUniDBWriter::Description() const {
  if (!FTableStruct) return "To Table: ";
  return "To Table: " + FSqlCreator->Helper().QualifiedName(FTableStruct->Schema(), FTableStruct->Table());
}

bool TUniDBWriter::NeedReadSourceSample() const {
  if (!FTableStruct) return false;
  for (const std::string& field : FTableStruct->MappedFields()) {
    std::optional<std::string> format = FTableStruct->DateFormats().Find(field);
    if (format && SameText(Trim(*format), "auto detect")) return true;
  }
  return false;
}

void TUniDBWriter::ReadSourceSample(const TSampleRows& rows) {
  if (FTableStruct) FTableStruct->ReadSourceSample(rows);
}

}  // namespace qm
