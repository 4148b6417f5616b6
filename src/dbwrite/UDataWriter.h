// The writer side of every conversion: takes rows as texts column by column.
// Calling order: InitBySourceTableStruct / ReadSourceSample while the item is
// prepared; BeforeWork once; per row BeginRecord, SetValue(i) in column order,
// Write; Flush after the last row when IsBatch; AfterWork once. SetValue gets
// the text the source shows and, where the reader knows it, the cell's stored
// value; a writer without typed destinations uses the text. A writer
// reports failure by raising; with IsBatch an exception from Write or Flush
// means the whole buffered batch failed (see BatchErrorCount and friends).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/UClassRegistry.h"
#include "common/UTextUtils.h"
#include "source/UDataReader.h"

namespace qm {

class TTableStruct;

// Up to 10 sample rows of the source, each a list of texts.
using TSampleRows = std::vector<TStringList>;

class TDataWriter : public TObject {
 public:
  ~TDataWriter() override = default;

  // The destination field names in column order.
  virtual TStringList DestFieldNames() const = 0;
  virtual void BeforeWork() {}
  virtual void AfterWork() {}
  virtual void BeginRecord() {}
  virtual void SetValue(int i, const std::string& text) {}
  // Column i with the cell's stored value; the base writes the text.
  virtual void SetValue(int i, const std::string& text, const TCellValue& cell) { SetValue(i, text); }
  virtual void Write() {}
  virtual bool IsBatch() const { return false; }
  virtual std::string FailedRowsText() const { return ""; }
  virtual std::string BatchErrorText() const { return ""; }
  virtual int BatchErrorCount() const { return 0; }
  virtual void Flush() {}
  virtual std::string Description() const { return ""; }
  virtual bool NeedInitBySourceTableStruct() const { return true; }
  virtual void InitBySourceTableStruct(const TTableStruct& tableStruct) {}
  virtual bool NeedReadSourceSample() const { return false; }
  virtual void ReadSourceSample(const TSampleRows& rows) {}
  // Reads what the writer must know of whole source columns before the first row (the
  // day-and-month order of date texts); the reader is rewound by the load afterwards.
  // Raises for columns whose values contradict each other.
  virtual void ReadSourceColumns(TDataReader& reader) {}

  // --- the item's unit of work (a database writer's transaction; file writers
  // keep the defaults). Order per item: BeforeWork (first item), BeginItem,
  // rows, Flush, CommitItem or RollbackItem, AfterWork (last item).
  // Whether RollbackItem undoes the rows written since the last commit.
  virtual bool IsTransactional() const { return false; }
  virtual void BeginItem() {}
  virtual void CommitItem() {}
  // Undoes the item's uncommitted rows; never raises (a lost connection has undone them already).
  virtual void RollbackItem() noexcept {}
  // Commits when the periodic-commit interval is reached and no batch is half
  // built; answers whether it committed. Called after every row. Sends nothing
  // after the commit (the next BeginRecord goes on), so that the caller can log
  // the commit before anything else may block or fail.
  virtual bool CommitIfDue() { return false; }
  // Whether committing the current item would delete the table's old rows (a
  // Replace whose delete no earlier item committed).
  virtual bool DeletesOldRows() const { return false; }
  // Whether the next CommitIfDue will commit.
  virtual bool CommitDue() const { return false; }
  // Rows handed to Write that are buffered and not yet sent (a batch being built).
  virtual int PendingRows() const { return 0; }
  // Positions, from 0, within the last executed batch of the rows that it rejected.
  virtual std::vector<int> FailedBatchPositions() const { return {}; }
  // The server's reason for each of FailedBatchPositions, in the same order.
  virtual std::vector<std::string> FailedBatchMessages() const { return {}; }
  // Rows of the current item that an Update wrote without finding a row with their key.
  virtual int64_t UnmatchedRows() const { return 0; }
  // Rows of the last committed item that an Upsert inserted (the others it updated); -1 when
  // the writer does not count them.
  virtual int64_t InsertedRows() const { return -1; }

  // A check: the writer does everything a load does up to its destination's
  // last step and leaves the destination as it was (a database writer rolls
  // back where it would commit, a file writer creates no file). Set before BeforeWork.
  void SetCheckOnly(bool value) { FCheckOnly = value; }
  bool CheckOnly() const { return FCheckOnly; }

  int WriteColumnCount() const { return static_cast<int>(DestFieldNames().size()); }
  // "Writer: " + Description, for the debug log.
  std::string WriterDescription() const;

 private:
  bool FCheckOnly = false;
};

}  // namespace qm
