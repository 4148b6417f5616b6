// The array write strategy: rows collect in the parameters' value arrays and
// each batch goes to the server as one array execution in which each row
// stands alone: the server applies the good rows and names the refused ones
// with their messages, which are rejected. The raw values of the buffered rows
// are kept for the refused rows' value lists. Rows from 0; array positions row
// mod size.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/USqlCreator.h"
#include "db/access/UUniQuery.h"
#include "dbwrite/UDBWriteStrategy.h"

namespace qm {

class TUniParam;
class TDateFormatParser;

class TBatchOperateExecutor : public TDBWriteExecutor {
 public:
  TBatchOperateExecutor();
  ~TBatchOperateExecutor() override;

  // The batch size for the weight of the fields (date 2, LOB 5, others 1).
  static int BatchSizeForWeight(int weight);

  void Prepare() override;
  void BeginRow() override;
  using TDBWriteExecutor::SetValue;
  void SetValue(int row, int i, const std::string& text, const TCellValue& cell) override;
  void Write(int row) override;
  // Executes the rows buffered since the last execution.
  void Flush() override;

  int BufferedRows() const { return FBuffered; }

 private:
  void BindValue(int position, int i, const std::string& text, const TCellValue& cell);
  void ExecuteBatch(int rows);
  void ReportRowErrors(int rows, const std::vector<TDbRowError>& errors);
  std::string ValueList(int k);

  std::vector<TFieldType> FFieldTypes;
  std::vector<TBindClass> FBindClasses;
  std::vector<TUniParam*> FParams;
  // The date format of each date field and the structure's date parser (not owned).
  TStringList FDateFormats;
  TDateFormatParser* FDateParser = nullptr;
  std::string FScratch;  // a trimmed value, reused from value to value
  TSqlStatementTemplate FInsertTemplate;
  // Raw values of the buffered rows by array position, and which fields each row set.
  std::vector<std::vector<std::string>> FRowValues;
  std::vector<std::vector<TCellValue>> FRowCells;  // the cells behind FRowValues, for the refused rows
  std::vector<std::vector<char>> FRowSet;
  std::vector<char> FCurrentSet;
  int FBuffered = 0;
};

}  // namespace qm
