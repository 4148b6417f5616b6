/*
 * Filters messages by level, puts the level prefix and the calling thread's tag in front, and
 * delivers them under the logger's lock.
 */
#include "common/ULogger.h"

#include <algorithm>

namespace qm {

namespace {
thread_local std::string GThreadLogTag;
}  // namespace

void SetThreadLogTag(std::string tag) {
  GThreadLogTag = std::move(tag);
}

const std::string& ThreadLogTag() {
  return GThreadLogTag;
}

void TLogger::AddAppender(TLogAppender* appender) {
  std::lock_guard<std::mutex> lock(FLock);
  // Null and repeated appenders are ignored, so one appender never gets a message twice.
  if (appender && std::find(FAppenders.begin(), FAppenders.end(), appender) == FAppenders.end()) {
    FAppenders.push_back(appender);
  }
}

void TLogger::RemoveAppender(TLogAppender* appender) {
  std::lock_guard<std::mutex> lock(FLock);
  FAppenders.erase(std::remove(FAppenders.begin(), FAppenders.end(), appender), FAppenders.end());
}

std::vector<TLogAppender*> TLogger::Appenders() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FAppenders;
}

bool TLogger::IsEnabled(TLogLevel level) const {
  std::lock_guard<std::mutex> lock(FLock);
  return std::any_of(FAppenders.begin(), FAppenders.end(),
                     [&](TLogAppender* a) { return a->Accepts(level); });
}

void TLogger::Log(TLogLevel level, const std::string& message) {
  if (!IsEnabled(level)) return;
  const std::string text = LogLevelPrefix(level) + GThreadLogTag + message;
  // IsEnabled has released this non-recursive lock by now, so the list may have changed and each
  // appender is asked again. An Append that logs to the same logger would deadlock here.
  std::lock_guard<std::mutex> lock(FLock);
  for (TLogAppender* appender : FAppenders) {
    if (appender->Accepts(level)) appender->Append(text);
  }
}

}  // namespace qm
