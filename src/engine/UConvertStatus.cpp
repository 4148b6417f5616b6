/*
 * Resets and times one run of the conversion loop and fires its events after the fields are set,
 * so a handler sees the new values.
 */
#include "engine/UConvertStatus.h"

#include "common/UDateTimeUtils.h"

namespace qm {

void TConvertStatus::Start() {
  SucceededRows = 0;
  ErrorRows = 0;
  StatusMessage.clear();
  ErrorText.clear();
  StartTick = GetTickCount();
  Fire(OnStart);
}

void TConvertStatus::End() {
  EndTick = GetTickCount();
  Fire(OnEnd);
}

void TConvertStatus::FixTotal() {
  if (TotalRows != SucceededRows && ErrorRows == 0) TotalRows = SucceededRows;
}

uint64_t TConvertStatus::Elapsed() const {
  return GetTickCount() - StartTick;
}

}  // namespace qm
