// A named logger hands each message to its appenders, in the order they were
// attached, when the message's level is at or above the appender's threshold.
// The logger does not own its appenders. Loggers may be used from several
// threads: the appender list and each message's delivery are under one lock.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "common/ULogAppender.h"

namespace qm {

// The tag that starts every message logged on the calling thread (empty: none). A thread
// that runs one item of several loading side by side sets it to the item's name, so that
// the trace lines of items running together can be told apart.
void SetThreadLogTag(std::string tag);
const std::string& ThreadLogTag();

class TLogger {
 public:
  explicit TLogger(std::string name) : FName(std::move(name)) {}
  const std::string& Name() const { return FName; }

  void AddAppender(TLogAppender* appender);
  void RemoveAppender(TLogAppender* appender);
  // A copy of the list, so that callers never walk it while another thread changes it.
  std::vector<TLogAppender*> Appenders() const;

  void Log(TLogLevel level, const std::string& message);
  void Debug(const std::string& message) { Log(TLogLevel::Debug, message); }
  void Info(const std::string& message) { Log(TLogLevel::Info, message); }
  void Warn(const std::string& message) { Log(TLogLevel::Warn, message); }
  void Error(const std::string& message) { Log(TLogLevel::Error, message); }
  void Fatal(const std::string& message) { Log(TLogLevel::Fatal, message); }
  // Whether any appender would take a message of this level (to skip building costly texts).
  bool IsEnabled(TLogLevel level) const;

 private:
  std::string FName;
  mutable std::mutex FLock;
  std::vector<TLogAppender*> FAppenders;
};

}  // namespace qm
