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
  // A check never truncates: TRUNCATE commits at once, and a check must leave the table as it was.
  FTruncateMode = FReplacePending && FTableStruct->ReplaceByTruncate() && !CheckOnly();
  FTruncated = false;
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

// Replace empties the table once: by default with a delete inside the item's transaction
// when the item begins, undone with it; with ReplaceBy=truncate with a TRUNCATE when the
// item's first row arrives (TRUNCATE commits at once and cannot be undone, so an item that
// reads no rows leaves the table as it was).
void TUniDBWriter::EmptyTableIfDue(bool rowArrived) {
  if (!FReplacePending) return;
  if (!FTruncateMode) {
    if (!rowArrived) EmptyTable(false);
    return;
  }
  if (!rowArrived || FTruncated) return;
  TLog::Global().Info("Replace by truncate: the rows of " + FTableStruct->Table() +
                      " are removed at once and cannot be rolled back");
  FTruncated = true;
  try {
    EmptyTable(true);
  } catch (const EConnectionLost&) {
    throw;
  } catch (const std::exception& e) {
    // A table that others reference (or a missing privilege) refuses TRUNCATE: delete instead.
    TLog::Global().Warn(std::string("TRUNCATE was refused, the rows are deleted instead: ") + e.what());
    EmptyTable(false);
  }
}

void TUniDBWriter::EmptyTable(bool truncate) {
  // Its own query: the strategy keeps its prepared statement on FQuery.
  const std::string text = truncate ? "truncate table " + FSqlCreator->Helper().QualifiedName(
                                                              FTableStruct->Schema(), FTableStruct->Table())
                                    : FSqlCreator->GetDeleteSqlText();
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
  FBeginPending = false;
  FRowsSinceCommit = 0;
  FUnmatched = 0;
  FInserted = -1;
  FItemOpen = true;
  FAnyItemBegun = true;
  EmptyTableIfDue(false);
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
  FBeginPending = false;  // no row came after the last periodic commit: nothing is open
  if (FCountsInserts && FRowsBefore >= 0) {
    const int64_t after = CountTableRows();
    if (after >= 0) FInserted = std::max<int64_t>(after - FRowsBefore, 0);
  }
  Commit();
}

void TUniDBWriter::RollbackItem() noexcept {
  FItemOpen = false;
  FBeginPending = false;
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

bool TUniDBWriter::CommitDue() const {
  return FCommitEvery > 0 && FRowsSinceCommit >= FCommitEvery && PendingRows() == 0;
}

// Nothing is sent to the server after the periodic commit: the next transaction
// begins with the next row (BeginRecord), so that the caller's line about this
// commit reaches its log before any further round trip can block or fail.
bool TUniDBWriter::CommitIfDue() {
  if (!CommitDue()) return false;
  Commit();
  FBeginPending = true;
  return true;
}

void TUniDBWriter::ResumeTransaction() {
  if (!FBeginPending) return;
  TUniConnection* connection = Connection();
  Guarded([&] {
    if (ConnectionLost()) throw EConnectionLost("the connection was closed after a commit");
    if (!connection->InTransaction()) connection->StartTransaction();
  });
  FBeginPending = false;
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
  ResumeTransaction();
  if (FStrategy) EmptyTableIfDue(true);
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
  if (!FStrategy) return "";
  std::string text = JoinStrings(FStrategy->ErrorList(), CRLF);
  if (!text.empty() && !FStrategy->ErrorStatement().empty())
    text += std::string(CRLF) + "The statement: " + FStrategy->ErrorStatement();
  return text;
}

int TUniDBWriter::BatchErrorCount() const {
  return FStrategy ? FStrategy->ReplayErrorCount() : 0;
}

std::string TUniDBWriter::Description() const {
  if (!FTableStruct) return "To Table: ";
  return "To Table: " + FSqlCreator->Helper().QualifiedName(FTableStruct->Schema(), FTableStruct->Table());
}

bool TUniDBWriter::NeedReadSourceSample() const {
  return FTableStruct && FTableStruct->NeedsSample();
}

void TUniDBWriter::ReadSourceSample(const TSampleRows& rows) {
  if (!FTableStruct) return;
  FTableStruct->ReadSourceSample(rows);
  FDateScan.ApplyToDetected(*FTableStruct);
}

void TUniDBWriter::ReadSourceColumns(TDataReader& reader) {
  if (FTableStruct) FDateScan.Scan(*FTableStruct, reader);
}

}  // namespace qm
