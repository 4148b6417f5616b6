// The writer of a database table through the data-access component: owns a
// query on the destination connection and, from BeforeWork to AfterWork, the
// write strategy that executes the rows (array batches for Append and Replace,
// one statement per row otherwise). The row counter is the index from 0 of the
// next row; Flush (batching only) sets it back to 0 for the next item.
#pragma once

#include <memory>
#include <string>

#include "dbwrite/UDBWriteStrategy.h"
#include "dbwrite/UDBWriter.h"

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
  // an Update or Upsert without a mapped key; empties the table under Replace (truncate,
  // else delete); then makes and prepares the strategy.
  void BeforeWork() override;
  // Finishes and frees the strategy.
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
  // True when a mapped date field's format is "auto detect".
  bool NeedReadSourceSample() const override;
  void ReadSourceSample(const TSampleRows& rows) override;

  const std::string& StrategyName() const { return FStrategyName; }
  TDBWriteExecutor* Strategy() const { return FStrategy.get(); }
  int RowCounter() const { return FRowCounter; }

 protected:
  virtual std::string ChooseStrategy() { return "one_by_one"; }
  virtual void CheckBeforeEmpty() {}
  virtual void AfterEmpty() {}
  virtual void AfterFinish() {}

 private:
  void EmptyTable();

  std::unique_ptr<TDBWriteExecutor> FStrategy;
  std::unique_ptr<TUniQuery> FQuery;
  int FRowCounter = 0;
  std::string FStrategyName = "one_by_one";
};

}  // namespace qm
