/*
 * Turns counts and times into text and passes a status's events on to an outputer. Attach binds
 * the events to virtual handlers, and the log outputer writes its lines through WriteLine, which
 * does nothing while no log file is set. ProgressStep and FormatDuration keep no state, and the
 * progress outputers use them as well.
 */
#include "engine/UOutputer.h"

#include <cmath>
#include <cstdio>

#include "common/UFileLineWriter.h"
#include "common/UTextUtils.h"

namespace qm {

int ProgressStep(int64_t n, int maxStep) {
  int64_t step;
  if (n < 100)
    step = 1;
  else if (n < 1000)
    step = 10;
  else if (n <= 9999)
    step = 100;
  else
    step = (n + 99) / 100;
  // 250000 rows give 2500, cut to 1000 by the default limit; a maxStep of 0 or less sets no limit.
  if (maxStep > 0 && step > maxStep) step = maxStep;
  return static_cast<int>(step);
}

namespace {
std::string TwoDigits(uint64_t v) {
  return v < 10 ? "0" + IntToStr(static_cast<int64_t>(v)) : IntToStr(static_cast<int64_t>(v));
}
}  // namespace

std::string FormatDuration(uint64_t ms, bool withMilliseconds) {
  uint64_t seconds;
  uint64_t millis = 0;
  if (withMilliseconds) {
    seconds = ms / 1000;
    millis = ms % 1000;
  } else {
    // Round to the nearest second, a half going to the even neighbour; the
    // carry moves into the minutes so that no "60" seconds are shown.
    seconds = ms / 1000;
    uint64_t rest = ms % 1000;
    // 59500 ms becomes 60 seconds and shows as 00:01:00, while 58500 ms stays at 00:00:58.
    if (rest > 500 || (rest == 500 && seconds % 2 == 1)) ++seconds;
  }
  uint64_t hours = seconds / 3600;
  uint64_t minutes = seconds % 3600 / 60;
  uint64_t secs = seconds % 60;
  std::string text = TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(secs);
  if (withMilliseconds) {
    std::string z = IntToStr(static_cast<int64_t>(millis));
    // Pads to three digits, so 5 ms shows as .005; millis is below 1000, so the padding count
    // cannot go negative.
    text += "." + std::string(3 - z.size(), '0') + z;
  }
  return text;
}

void TOutputer::WriteLine(const std::string& text) {
  if (!FLogFile.empty()) WriteLineToFile(FLogFile, text);
}

void TConvertOutputer::Attach(TConvertStatus& status) {
  FStatus = &status;
  // The handlers capture this, so the outputer must stay alive as long as the status can fire.
  status.OnError = [this](TConvertStatus& s) { HandleError(s); };
  status.OnMessage = [this](TConvertStatus& s) { HandleMessage(s); };
  status.OnStart = [this](TConvertStatus& s) { HandleStart(s); };
  status.OnEnd = [this](TConvertStatus& s) { HandleEnd(s); };
  status.OnProgress = [this](TConvertStatus& s) { HandleProgress(s); };
}

void TLogConvertOutputer::HandleEnd(TConvertStatus& status) {
  if (!status.SourceDesc.empty() && !status.DestDesc.empty()) {
    WriteLine(status.SourceDesc);
    WriteLine(status.DestDesc);
  }
  std::string line = IntToStr(status.SucceededRows) + " records" +
                     "    Elapsed: " + FormatDuration(status.EndTick - status.StartTick, true);
  if (status.ErrorRows > 0) line += ".  " + IntToStr(status.ErrorRows) + " rows can not convert.";
  WriteLine(line);
}

}  // namespace qm
