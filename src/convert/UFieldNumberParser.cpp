#include "convert/UFieldNumberParser.h"

#include "common/ULog.h"
#include "common/ULogger.h"

namespace qm {

void TFieldNumberParser::Reset(size_t fieldCount) {
  FNumberFormats.assign(fieldCount, TNumberFormat::nfUndefined);
}

std::string TFieldNumberParser::ParseNumber(int i, const std::string& text, const std::string& mode) {
  const size_t f = static_cast<size_t>(i);
  if (f >= FNumberFormats.size()) FNumberFormats.resize(f + 1, TNumberFormat::nfUndefined);
  if (FNumberFormats[f] == TNumberFormat::nfUndefined) {
    FNumberFormats[f] = FNumberParser.Classify(text);
    TLogger& log = TLog::Global();
    if (log.IsEnabled(TLogLevel::Debug))
      log.Debug("Number layout of the field " + (f < FFieldNames.size() ? FFieldNames[f] : IntToStr(i)) +
                " => " + NumberFormatName(FNumberFormats[f]));
  }
  return FNumberParser.Convert(text, FNumberFormats[f], mode);
}

}  // namespace qm
