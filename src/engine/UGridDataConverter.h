// The conversion loop over rows and columns: moves the rows of one item's
// reader into its writer, records every rejected row (read, set-value and
// write errors, whole failed batches) in the status and in the bad file, and
// starts and finishes the writer (in N To 1 only at the first and last item).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/UTextUtils.h"
#include "engine/UIterativeConverter.h"

namespace qm {

class TConvertItem;
class TDataReader;
class TDataWriter;
class TBadFileCreator;

// What became of an item's rows:
// Read = Written + InBadFile + NotReached + RolledBack + Unmatched + EmptySkipped.
struct TItemAccount {
  bool Counted = false;          // the item got as far as counting its rows
  int64_t Read = 0;              // rows of the item (the rows selection of the sheet)
  int64_t Written = 0;           // rows in the destination: committed (table) or written (file)
  int64_t InBadFile = 0;         // rows rejected into the bad file
  int64_t RolledBack = 0;        // rows written and then undone with the item's transaction
  int64_t NotReached = 0;        // rows the loop never got to
  int64_t Unmatched = 0;         // Update: rows whose key matched no row of the table
  int64_t Inserted = -1;         // Upsert: written rows that were inserted (the rest updated); -1: not known
  int64_t EmptySkipped = 0;      // rows whose selected cells were all empty, not loaded
  int64_t ErrorCellsAsText = 0;  // cells holding an error (#N/A) that went in as their text
  TStringList ErrorCellPlaces;   // the first few of them: place and error
  bool Transactional = false;
  bool Committed = false;      // the item's transaction was committed at its end
  bool Checked = false;        // a check: "written" are the rows that would be, and nothing was committed
  std::string RollbackReason;  // why the item's end was rolled back (empty: committed or failed)
  int64_t SkipForRerun = -1;   // SkipRows that makes a re-run go on after the committed rows
  // "Success" only when every row read was written (rows without data are not loaded).
  bool AllWritten() const { return Counted && Written + EmptySkipped == Read; }
};

class TGridDataConverter : public TIterativeConverter {
 public:
  TGridDataConverter();
  ~TGridDataConverter() override;

  // The item is not owned; the session hands it over once.
  void SetItem(TConvertItem* item) { FItem = item; }
  TConvertItem* Item() const { return FItem; }
  // Whether finishing the shared writer (AfterWork) failed in the last run.
  bool FinishFailed() const { return FFinishFailed; }
  // The account of the last item run (also after a failure).
  const TItemAccount& Account() const { return FAccount; }

  void Init() override;
  void StartConvert() override;
  void AfterLoop() override;
  void EndConvert() override;
  void Finalize() override;
  bool SkipEmpty() override;
  bool HasNext() override;
  void Next() override;
  void ConvertOneRecord() override;
  bool IsForwardOnly() const override;
  void CalcTotalRows() override;
  int RecNo() const override;
  void AfterRecord() override;
  void OnFailure() noexcept override;

 private:
  // Rows handed to the writer and not rejected.
  int64_t RowsAccepted();
  void CloseAccount(bool committed);
  // Records the commit that just returned and says "Committed N rows of this item ...".
  void LogCommit();
  // Commits the item, or rolls it back when it did not run to its end or every row was rejected.
  void EndTransaction();
  // Copies the rows a batch rejected to the bad file; answers their places in the source.
  std::vector<std::string> WriteBatchRejects(bool includeCurrent);
  // A lost connection ends the item: rolls back and raises the message users see.
  [[noreturn]] void ConnectionLost(const std::exception& e);
  // ErrorText := message; OnError; error log line. For the item's start and end, not a row:
  // row-level errors name the row and column as the source shows them (SourcePlace).
  void RecordMessage(const std::string& message);
  void RowError(const std::string& text, const std::string& message, int64_t count);
  void ReadError(const std::string& message);
  void SetValueError(int column, const std::string& value, const std::string& message);
  void WriteError(const std::string& message);
  // ", column B "NAME"" for the column whose field a server message names; empty when none.
  std::string ColumnNamedIn(const std::string& message) const;
  // Reads the row's selected cells into FRowTexts/FRowCells; false after a read error.
  bool ReadRow();
  // Whether every selected cell of the row read last is empty (added columns do not count).
  bool RowIsEmpty() const;
  // Applies the session's cell rules (error cells, number digits) to cell i of the row
  // read last; false when the rules reject the row (the error is recorded).
  bool ApplyCellRules(int i);
  // The error cells of the row read last (place and error), to be counted once it is written.
  void NoteErrorCells();
  // Counts the noted error cells of the rows that were written: all of them, or for a
  // batch all but those at its refused positions (from 0 in the batch); clears the notes.
  void CountErrorCells(const std::vector<int>& refused = {});

  TConvertItem* FItem = nullptr;
  TDataReader* FReader = nullptr;
  TDataWriter* FWriter = nullptr;
  TBadFileCreator* FBadFileCreator = nullptr;
  int FColumnCount = 0;
  bool FRecordLevelDebug = false;
  bool FFinishFailed = false;
  bool FInTransaction = false;
  bool FFlushing = false;
  int64_t FItemRows = 0;             // the item's row count when it started
  int64_t FCommittedAccepted = 0;    // accepted rows already committed by periodic commits
  int64_t FCommittedStarted = 0;     // rows started when that commit happened
  std::vector<int> FBatchRecNos;     // source positions of the rows buffered in the writer's batch
  struct TRowCells;                  // the current row's cells, as the source shows and stores them
  std::unique_ptr<TRowCells> FRow;   // kept from row to row, so that reading a row allocates nothing
  int64_t FEmptySkipped = 0;         // rows of the item skipped as empty
  int64_t FErrorCellsAsText = 0;     // error cells of the item's written rows loaded as their text
  TStringList FErrorCellPlaces;      // the first few of them
  int64_t FCommittedErrorCells = 0;  // ... of the rows already committed by periodic commits
  TStringList FCommittedErrorCellPlaces;
  // The error cells of the rows handed to the writer whose fate is not known yet (a
  // batch being built), one entry per row in the batch's order; empty texts for rows
  // without error cells.
  std::vector<TStringList> FPendingErrorCells;
  TItemAccount FAccount;
};

}  // namespace qm
