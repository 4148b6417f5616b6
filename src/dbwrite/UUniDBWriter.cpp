#include "dbwrite/UUniDBWriter.h"

#include <algorithm>
#include <charconv>

#include "common/UException.h"
#include "common/ULog.h"
#include "common/USettings.h"
#include "db/UDBHelper.h"
#include "db/UTableStruct.h"
#include "db/access/UUniConnection.h"
#include "db/access/UUniQuery.h"
#include "dbwrite/UBatchOperateExecutor.h"
#include "dbwrite/UOneByOneExecutor.h"

namespace qm {

TUniDBWriter::TUniDBWriter() : FQuery(std::make_unique<TUniQuery>()) {}

TUniDBWriter::~TUniDBWriter() = default;

void TUniDBWriter::SetConnection(TUniConnection* connection) {
  FQuery->SetConnection(connection);
}

TUniConnection* TUniDBWriter::Connection() const {
  return FQuery->Connection();
}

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
  // The old rows go inside the item's transaction (BeginItem), never before it:
  // a truncate would commit on its own and a failed load would leave the table empty.
  FReplacePending = loadType == "replace";
  FCountsMatches = loadType == "update";
  FCountsInserts = loadType == "upsert";
  FItemOpen = false;
  FAnyItemBegun = false;
  // A check sees the whole item in one transaction: a periodic commit would make its rows permanent.
  FCommitEvery = CheckOnly() ? 0 : TLoadSettings::Instance().CommitEvery;
  FRowsSinceCommit = 0;
  FSqlCreator->ClassifyFields();
  FStrategyName = ChooseStrategy();
  StartStrategy();
}

void TUniDBWriter::StartStrategy() {
  FStrategy.reset();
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
  FRowCounter = 0;
  FGeneration = Connection() ? Connection()->Generation() : 0;
}

void TUniDBWriter::EmptyTable() {
  // Its own query: the strategy keeps its prepared statement on FQuery.
  const std::string text = FSqlCreator->GetDeleteSqlText();
  try {
    TUniQuery query(Connection());
    query.SetSQL(text);
    query.ExecSQL();
  } catch (const EConnectionLost&) {
    throw;
  } catch (const std::exception& e) {
    if (ConnectionLost()) throw EConnectionLost(e.what());
    throw Exception(text + CRLF + e.what());
  }
  AfterEmpty();
}

void TUniDBWriter::AfterWork() {
  // A caller that drives the writer without items gets one implicit item, committed here.
  if (FItemOpen)
    CommitItem();
  else if (!FAnyItemBegun && FReplacePending) {
    BeginItem();
    CommitItem();
  }
  std::unique_ptr<TDBWriteExecutor> strategy = std::move(FStrategy);
  if (strategy) strategy->Finish();
  AfterFinish();
}

// --- the item's transaction -------------------------------------------------------------

bool TUniDBWriter::ConnectionLost() const {
  TUniConnection* connection = Connection();
  return !connection || !connection->Connected() || connection->Generation() != FGeneration;
}

template <class F>
void TUniDBWriter::Guarded(F&& step) {
  try {
    step();
  } catch (const EConnectionLost&) {
    throw;
  } catch (const std::exception& e) {
    if (ConnectionLost()) throw EConnectionLost(e.what());
    throw;
  }
}

void TUniDBWriter::BeginItem() {
  TUniConnection* connection = Connection();
  if (!connection)
    throw Exception("The load cannot start: there is no connection to the destination database");
  // An earlier item may have lost the connection: this item starts on a new one.
  if (!connection->Connected()) connection->Connect();
  if (!FStrategy || connection->Generation() != FGeneration) StartStrategy();
  Guarded([&] {
    if (!connection->InTransaction()) connection->StartTransaction();
  });
  FRowsSinceCommit = 0;
  FUnmatched = 0;
  FInserted = -1;
  FItemOpen = true;
  FAnyItemBegun = true;
  if (FReplacePending) EmptyTable();
  FRowsBefore = FCountsInserts ? CountTableRows() : -1;
}

// One MERGE per row either inserts or updates and reports one row changed either way; the
// table's row count taken at the item's start and again before its commit, both inside the
// item's transaction, tells how many rows the item added. Exact unless another session adds
// or deletes rows of the same table while the item runs. The counts only serve the report: one
// that cannot be read (a privilege missing, say) is left out (-1) and the load goes on.
int64_t TUniDBWriter::CountTableRows() {
  const std::string text = "select count(*) from " +
                           FSqlCreator->Helper().QualifiedName(FTableStruct->Schema(), FTableStruct->Table());
  std::string count;
  try {
    TUniQuery query(Connection());
    query.SetSQL(text);
    query.Open();
    count = Trim(query.Fields(0).RawText());
  } catch (const EConnectionLost&) {
    throw;
  } catch (const std::exception& e) {
    if (ConnectionLost()) throw EConnectionLost(e.what());
    TLog::Global().Warn("Upsert: inserted and updated rows are not counted: " + text + ": " + e.what());
    return -1;
  }
  int64_t rows = 0;
  const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), rows);
  return ec == std::errc() && end == count.data() + count.size() ? rows : -1;
}

void TUniDBWriter::Commit() {
  TUniConnection* connection = Connection();
  Guarded([&] {
    if (ConnectionLost()) throw EConnectionLost("the connection was closed before the commit");
    if (!connection->InTransaction()) return;
    if (CheckOnly())
      connection->Rollback();
    else
      connection->Commit();
  });
  // Replace's delete was undone with a check's rollback: the next item deletes again.
  if (CheckOnly()) {
    FRowsSinceCommit = 0;
    return;
  }
  FReplacePending = false;
  FRowsSinceCommit = 0;
}

void TUniDBWriter::CommitItem() {
  FItemOpen = false;
  if (FCountsInserts && FRowsBefore >= 0) {
    const int64_t after = CountTableRows();
    if (after >= 0) FInserted = std::max<int64_t>(after - FRowsBefore, 0);
  }
  Commit();
}

void TUniDBWriter::RollbackItem() noexcept {
  FItemOpen = false;
  try {
    TUniConnection* connection = Connection();
    if (connection && connection->InTransaction()) connection->Rollback();
  } catch (const std::exception&) {
    // A broken connection has rolled the transaction back on the server already.
  }
  FRowsSinceCommit = 0;
  // Rows buffered for a batch belong to the undone item: the next item prepares a fresh strategy.
  FStrategy.reset();
  FRowCounter = 0;
}

bool TUniDBWriter::CommitIfDue() {
  if (FCommitEvery <= 0 || FRowsSinceCommit < FCommitEvery || PendingRows() > 0) return false;
  Commit();
  TUniConnection* connection = Connection();
  Guarded([&] { connection->StartTransaction(); });
  return true;
}

int TUniDBWriter::PendingRows() const {
  if (!FStrategy || !IsBatch() || FStrategy->Size() <= 0) return 0;
  return FRowCounter % FStrategy->Size();
}

std::vector<int> TUniDBWriter::FailedBatchPositions() const {
  return FStrategy ? FStrategy->FailedPositions() : std::vector<int>{};
}

std::vector<std::string> TUniDBWriter::FailedBatchMessages() const {
  return FStrategy ? FStrategy->FailedMessages() : std::vector<std::string>{};
}

void TUniDBWriter::BeginRecord() {
  if (!FItemOpen && FStrategy) BeginItem();
  if (FStrategy) FStrategy->BeginRow();
}

void TUniDBWriter::SetValue(int i, const std::string& text) {
  SetValue(i, text, TCellValue());
}

void TUniDBWriter::SetValue(int i, const std::string& text, const TCellValue& cell) {
  if (!FStrategy) throw Exception("A value was given to the table writer before the load started");
  FStrategy->SetValue(FRowCounter, i, text, cell);
}

void TUniDBWriter::Write() {
  if (!FStrategy) throw Exception("A row was given to the table writer before the load started");
  struct TAdvance {
    int& Counter;
    ~TAdvance() { ++Counter; }
  } advance{FRowCounter};
  ++FRowsSinceCommit;
  Guarded([&] { FStrategy->Write(FRowCounter); });
  // Update runs one statement per row: a statement that changed no row found no key.
  if (FCountsMatches && !IsBatch() && FQuery->RowsAffected() == 0) ++FUnmatched;
}

void TUniDBWriter::Flush() {
  struct TReset {
    int& Counter;
    ~TReset() { Counter = 0; }
  } reset{FRowCounter};
  if (FStrategy) Guarded([&] { FStrategy->Flush(); });
}

std::string TUniDBWriter::FailedRowsText() const {
  return FStrategy ? FStrategy->FailedRowsText() : "";
}

std::string TUniDBWriter::BatchErrorText() const {
  return FStrategy ? JoinStrings(FStrategy->ErrorList(), CRLF) : "";
}

int TUniDBWriter::BatchErrorCount() const {
  return FStrategy ? FStrategy->ReplayErrorCount() : 0;
}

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
