// The writer of a database table through the data-access component: owns a
// query on the destination connection and, from BeforeWork to AfterWork, the
// write strategy that executes the rows (array batches for Append and Replace,
// one statement per row otherwise). The row counter is the index from 0 of the
// next row; Flush (batching only) sets it back to 0 for the next item.
// Each item runs in one transaction (BeginItem ... CommitItem/RollbackItem);
// Replace deletes the old rows inside the first item's transaction that gets
// committed, so a failed or killed load leaves them in place. [Load] CommitEvery
// (config.ini) > 0 commits after that many rows at the next batch boundary and
// sends nothing more until the next row, which begins the next transaction.
// A statement that fails because the connection broke raises EConnectionLost.
// A check (CheckOnly) rolls back wherever a load commits and never commits
// periodically, so that Replace's delete and the rows are undone every time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbwrite/UDBWriteStrategy.h"
#include "dbwrite/UDBWriter.h"
#include "dbwrite/UDateColumnScan.h"

namespace qm {

class TUniConnection;
class TUniQuery;

class TUniDBWriter : public TDBWriter {
 public:
  TUniDBWriter();
  ~TUniDBWriter() override;

  // The destination connection (not owned), given when the writer is made.
  void SetConnection(TUniConnection* connection);
  TUniConnection* Connection() const;
  TUniQuery& Query() { return *FQuery; }

  // Refuses an empty mapping ("FieldNames is not init."), what the kind cannot write,
  // an Update or Upsert without a mapped key; then makes and prepares the strategy.
  // Replace's delete waits for the item's transaction (BeginItem).
  void BeforeWork() override;
  // Commits an item still open (callers that begin no items get one implicit item,
  // begun at the first row), then finishes and frees the strategy.
  void AfterWork() override;
  void BeginRecord() override;
  void SetValue(int i, const std::string& text) override;
  void SetValue(int i, const std::string& text, const TCellValue& cell) override;
  // The strategy writes the row; the row counter advances even when that raises.
  void Write() override;
  bool IsBatch() const override { return FStrategyName == "batch_operate"; }
  std::string FailedRowsText() const override;
  std::string BatchErrorText() const override;
  int BatchErrorCount() const override;
  void Flush() override;
  std::string Description() const override;
  bool NeedInitBySourceTableStruct() const override { return false; }
  // True when a mapped date field's format is "auto detect" or empty.
  bool NeedReadSourceSample() const override;
  // The detected formats, then what the whole columns showed (ReadSourceColumns) applied:
  // the day-and-month order, and typed date cells read by their stored value.
  void ReadSourceSample(const TSampleRows& rows) override;
  // Scans the date fields whose format is detected ("auto detect", empty, "detect per
  // record") over every row: which hold typed date cells, which texts, and the order
  // of their day-and-month texts. Raises when texts of one column prove both orders.
  void ReadSourceColumns(TDataReader& reader) override;

  bool IsTransactional() const override { return true; }
  // Starts the item's transaction (reconnecting and preparing the strategy again
  // when the connection was lost before); under Replace deletes the old rows in it
  // until a commit has made that delete permanent.
  void BeginItem() override;
  void CommitItem() override;
  void RollbackItem() noexcept override;
  bool CommitIfDue() override;
  bool CommitDue() const override;
  bool DeletesOldRows() const override { return FReplacePending; }
  int PendingRows() const override;
  std::vector<int> FailedBatchPositions() const override;
  std::vector<std::string> FailedBatchMessages() const override;
  int64_t UnmatchedRows() const override { return FUnmatched; }
  // Upsert: rows the committed item inserted (the rest of its written rows were updated).
  int64_t InsertedRows() const override { return FInserted; }
  // Rows written since the last commit; the periodic-commit interval (0: none).
  int64_t RowsSinceCommit() const { return FRowsSinceCommit; }
  void SetCommitEvery(int64_t rows) { FCommitEvery = rows < 0 ? 0 : rows; }

  const std::string& StrategyName() const { return FStrategyName; }
  TDBWriteExecutor* Strategy() const { return FStrategy.get(); }
  int RowCounter() const { return FRowCounter; }

 protected:
  virtual std::string ChooseStrategy() { return "one_by_one"; }
  virtual void CheckBeforeEmpty() {}
  virtual void AfterEmpty() {}
  virtual void AfterFinish() {}

 private:
  void EmptyTableIfDue(bool rowArrived);
  void EmptyTable(bool truncate);
  void StartStrategy();
  void Commit();
  // Begins the transaction that a periodic commit left to the next row.
  void ResumeTransaction();
  // select count(*) of the destination table on its own query; -1 when it cannot be read.
  int64_t CountTableRows();
  // Whether the connection broke (closed, or replaced by a new session) since the item began.
  bool ConnectionLost() const;
  // Runs a strategy step; a failure on a broken connection becomes EConnectionLost.
  template <class F>
  void Guarded(F&& step);

  std::unique_ptr<TDBWriteExecutor> FStrategy;
  std::unique_ptr<TUniQuery> FQuery;
  int FRowCounter = 0;
  std::string FStrategyName = "one_by_one";
  bool FReplacePending = false;  // Replace's delete is not yet committed
  bool FTruncateMode = false;    // Replace empties by TRUNCATE at the first row (ReplaceBy=truncate)
  bool FTruncated = false;       // ... and has done so in this run
  int64_t FCommitEvery = 0;
  int64_t FRowsSinceCommit = 0;
  bool FBeginPending = false;   // a periodic commit ended the transaction; the next row begins one
  uint64_t FGeneration = 0;     // the connection's session the strategy was prepared on
  bool FCountsMatches = false;  // Update: a row that changes nothing found no key
  bool FItemOpen = false;       // an item's transaction is open
  bool FAnyItemBegun = false;   // since BeforeWork
  int64_t FUnmatched = 0;
  bool FCountsInserts = false;  // Upsert: count the rows the item adds
  int64_t FRowsBefore = -1;     // the table's rows when the item began
  int64_t FInserted = -1;       // rows the committed item added; -1: not counted
  TDateColumnScan FDateScan;    // what the date columns of the item showed
};

}  // namespace qm
