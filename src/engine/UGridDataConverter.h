// The conversion loop over rows and columns: moves the rows of one item's
// reader into its writer, records every rejected row (read, set-value and
// write errors, whole failed batches) in the status and in the bad file, and
// starts and finishes the writer (in N To 1 only at the first and last item).
#pragma once

#include <string>

#include "engine/UIterativeConverter.h"

namespace qm {

class TConvertItem;
class TDataReader;
class TDataWriter;
class TBadFileCreator;

class TGridDataConverter : public TIterativeConverter {
 public:
  // The item is not owned; the session hands it over once.
  void SetItem(TConvertItem* item) { FItem = item; }
  TConvertItem* Item() const { return FItem; }
  // Whether finishing the shared writer (AfterWork) failed in the last run.
  bool FinishFailed() const { return FFinishFailed; }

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

 private:
  // ErrorText := "On record index " + RecNo + ", " + message; OnError; error log line.
  void RecordMessage(const std::string& message);
  void RowError(const std::string& text, const std::string& message, int64_t count);
  void ReadError(const std::string& message);
  void SetValueError(int column, const std::string& value, const std::string& message);
  void WriteError(const std::string& message);

  TConvertItem* FItem = nullptr;
  TDataReader* FReader = nullptr;
  TDataWriter* FWriter = nullptr;
  TBadFileCreator* FBadFileCreator = nullptr;
  int FColumnCount = 0;
  bool FRecordLevelDebug = false;
  bool FFinishFailed = false;
};

}  // namespace qm
