// The generic conversion driver: Init, then (unless the item is skipped)
// StartConvert, the row loop and EndConvert, and Finalize in every case. The
// loop stops when the rows end, when Stop was called, when the rejected rows
// pass the error limit (0: no limit) or when RecNo passes the row count.
// After every row the status's progress fires and pending events are processed.
#pragma once

#include <memory>
#include <string>

#include "engine/UConvertStatus.h"

namespace qm {

class TIterativeConverter {
 public:
  TIterativeConverter();
  virtual ~TIterativeConverter();

  // Runs one item; returns true. Exceptions escape after Finalize.
  bool Execute();
  void Stop() { FStopped = true; }
  bool Stopped() const { return FStopped; }
  TConvertStatus& Status() { return *FStatus; }
  int DataIndex() const { return FDataIndex; }
  const std::string& StepName() const { return FStepName; }

  int ErrorsToAllow = 0;

  virtual void Init() {}
  virtual void StartConvert();
  virtual void AfterLoop() {}
  virtual void EndConvert();
  virtual void Finalize() {}
  virtual bool SkipEmpty() { return false; }
  virtual bool HasNext() = 0;
  virtual void Next() = 0;
  virtual void ConvertOneRecord() = 0;
  virtual bool IsForwardOnly() const { return FStatus->TotalRows == -1; }
  virtual void CalcTotalRows() = 0;
  virtual int RecNo() const = 0;

 protected:
  // The progress update after a row: SucceededRows := RecNo - ErrorRows - extra (not below 0).
  void UpdateProgress(int extra);
  // Logs an error text for the first 5 errors of a run only.
  void LogRowError(const std::string& message);

 private:
  void RowLoop();
  bool ShouldStop();

  std::unique_ptr<TConvertStatus> FStatus;
  bool FStopped = false;
  int FLoggedErrors = 0;
  int FDataIndex = 0;
  std::string FStepName;
};

}  // namespace qm
