#include "engine/UIterativeConverter.h"

#include "common/UEngineHooks.h"
#include "common/ULog.h"
#include "common/UTextUtils.h"

namespace qm {

TIterativeConverter::TIterativeConverter() : FStatus(std::make_unique<TConvertStatus>()) {}
TIterativeConverter::~TIterativeConverter() = default;

bool TIterativeConverter::Execute() {
  FRowsStarted = 0;
  FReachedEnd = false;
  FLimitExceeded = false;
  try {
    Init();
    if (!SkipEmpty()) {
      StartConvert();
      RowLoop();
      EndConvert();
    } else {
      // A skipped item converted nothing; the counters must not show the
      // previous item's rows to the caller that adds them up.
      FStatus->TotalRows = 0;
      FStatus->SucceededRows = 0;
      FStatus->ErrorRows = 0;
    }
  } catch (...) {
    OnFailure();
    Finalize();
    throw;
  }
  // Stands outside the try block, so an exception from Finalize itself does not lead to OnFailure
  // and a second Finalize.
  Finalize();
  return true;
}

void TIterativeConverter::StartConvert() {
  FLoggedErrors = 0;
  CalcTotalRows();
  FStatus->Start();
}

void TIterativeConverter::EndConvert() {
  if (!Stopped()) FStatus->FixTotal();
  FStatus->End();
}

void TIterativeConverter::RowLoop() {
  FDataIndex = 0;
  FStepName = "HasNext";
  for (;;) {
    if (!HasNext()) {
      FReachedEnd = true;
      break;
    }
    if (ShouldStop()) break;
    FStepName = "ConvertOneRecord";
    ++FRowsStarted;
    ConvertOneRecord();
    AfterRecord();
    FStepName = "DoAfterConvertSome";
    UpdateProgress(0);
    ProcessPendingEvents();
    FStepName = "Next";
    Next();
    ++FDataIndex;
  }
  AfterLoop();
  // The last row, or the rows of the last batch that the server refused, can pass the limit
  // too: the item then ends as one stopped by it, whichever row it was.
  CheckErrorLimit();
}

bool TIterativeConverter::CheckErrorLimit() {
  if (FLimitExceeded) return true;
  if (ErrorsToAllow <= 0 || FStatus->ErrorRows <= ErrorsToAllow) return false;
  FLimitExceeded = true;
  FStatus->StatusMessage = "Maximum error count (" + IntToStr(ErrorsToAllow) + ") exceeded. ";
  TLog::Global().Info(FStatus->StatusMessage);
  FStatus->FireMessage();
  return true;
}

bool TIterativeConverter::ShouldStop() {
  if (Stopped()) return true;
  if (CheckErrorLimit()) return true;
  if (!IsForwardOnly() && RecNo() > FStatus->TotalRows) {
    FReachedEnd = true;
    return true;
  }
  return false;
}

void TIterativeConverter::UpdateProgress(int extra) {
  int64_t done = static_cast<int64_t>(RecNo()) - FStatus->ErrorRows - extra;
  FStatus->SucceededRows = done < 0 ? 0 : done;
  FStatus->FireProgress();
}

void TIterativeConverter::LogRowError(const std::string& message) {
  if (FLoggedErrors < 5) {
    ++FLoggedErrors;
    TLog::Global().Error(message);
  }
}

}  // namespace qm
