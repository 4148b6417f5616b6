#include "common/ULogger.h"

#include <algorithm>

namespace qm {

void TLogger::AddAppender(TLogAppender* appender) {
  if (appender && std::find(FAppenders.begin(), FAppenders.end(), appender) == FAppenders.end()) {
    FAppenders.push_back(appender);
  }
}

void TLogger::RemoveAppender(TLogAppender* appender) {
  FAppenders.erase(std::remove(FAppenders.begin(), FAppenders.end(), appender), FAppenders.end());
}

bool TLogger::IsEnabled(TLogLevel level) const {
  return std::any_of(FAppenders.begin(), FAppenders.end(), [&](TLogAppender* a) { return a->Accepts(level); });
}

void TLogger::Log(TLogLevel level, const std::string& message) {
  if (!IsEnabled(level)) return;
  const std::string text = LogLevelPrefix(level) + message;
  for (TLogAppender* appender : FAppenders) {
    if (appender->Accepts(level)) appender->Append(text);
  }
}

}  // namespace qm
