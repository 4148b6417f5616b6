// The generic conversion driver: Init, then (unless the item is skipped)
// StartConvert, the row loop and EndConvert, and Finalize in every case (after
// OnFailure when a step raised). The loop stops when the rows end, when Stop
// was called, when the rejected rows pass the error limit (0: no limit) or
// when RecNo passes the row count.
// After every row the status's progress fires and pending events are processed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/UConvertStatus.h"

namespace qm {

class TIterativeConverter {
 public:
  TIterativeConverter();
  virtual ~TIterativeConverter();

  // Runs one item; returns true. Exceptions escape after OnFailure and Finalize.
  bool Execute();
  // May be called from any thread; the loop ends before its next row. The flag
  // stays set until ClearStop, so a Stop that arrives while an item is being
  // prepared still stops it.
  void Stop() { FStopped.store(true, std::memory_order_relaxed); }
  bool Stopped() const { return FStopped.load(std::memory_order_relaxed); }
  // Called by the owner before a run starts.
  void ClearStop() { FStopped.store(false, std::memory_order_relaxed); }
  // Rows the loop began to convert in the current item.
  int64_t RowsStarted() const { return FRowsStarted; }
  // Whether the loop ended because the rows ended (not stopped, not the error limit).
  bool ReachedEnd() const { return FReachedEnd; }
  bool ErrorLimitExceeded() const { return FLimitExceeded; }
  TConvertStatus& Status() { return *FStatus; }
  int DataIndex() const { return FDataIndex; }
  const std::string& StepName() const { return FStepName; }

  int ErrorsToAllow = 0;

  virtual void Init() {}
  virtual void StartConvert();
  virtual void AfterLoop() {}
  virtual void EndConvert();
  virtual void Finalize() {}
  // After a row's ConvertOneRecord, before the progress update.
  virtual void AfterRecord() {}
  // An exception ends the item: called before Finalize, must not raise.
  virtual void OnFailure() noexcept {}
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
  // Whether the rejected rows passed ErrorsToAllow; the first time, says so in the log.
  bool CheckErrorLimit();

  std::unique_ptr<TConvertStatus> FStatus;
  std::atomic<bool> FStopped{false};
  bool FReachedEnd = false;
  bool FLimitExceeded = false;
  int64_t FRowsStarted = 0;
  int FLoggedErrors = 0;
  int FDataIndex = 0;
  std::string FStepName;
};

}  // namespace qm
