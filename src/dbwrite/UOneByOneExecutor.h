// The row-at-a-time write strategy: one prepared statement (insert, update or
// upsert) executed per row inside a transaction committed every commit
// interval rows (row index + 1 a multiple of it) and at the end of the run.
// Owns the helper of the connection's kind; fields from 0, rows from 0.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dbwrite/UDBWriteStrategy.h"

namespace qm {

class TDBHelper;
class TUniParam;

class TOneByOneExecutor : public TDBWriteExecutor {
 public:
  TOneByOneExecutor();
  ~TOneByOneExecutor() override;

  void SetQuery(TUniQuery* query) override;
  void Prepare() override;
  void Finish() override;
  // Sets every parameter to NULL, so that a field given no value never keeps the last row's.
  void BeginRow() override;
  using TDBWriteExecutor::SetValue;
  void SetValue(int row, int i, const std::string& text, const TCellValue& cell) override;
  void Write(int row) override;

  bool UseUnicode() const { return FUseUnicode; }

 private:
  bool UseTransaction() const;
  std::string StatementText() const;
  void BindValue(int i, const std::string& text, const TCellValue& cell);

  std::string FDateLog;
  std::string FProviderName;
  bool FUseUnicode = false;
  std::unique_ptr<TDBHelper> FHelper;
  std::vector<TUniParam*> FParams;
  std::vector<TFieldType> FFieldTypes;
  bool FPrepared = false;
};

}  // namespace qm
