// Log appenders: where a logger's messages go. An appender takes a message
// whose level is at or above its threshold.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "common/UClassRegistry.h"
#include "common/UTextUtils.h"

namespace qm {

enum class TLogLevel { Debug = 0, Info = 1, Warn = 2, Error = 3, Fatal = 4 };

// "[debug]\t", "[info]\t", "[warn]\t", "[error]\t", "[fatal]\t".
const char* LogLevelPrefix(TLogLevel level);

class TLogAppender : public TObject {
 public:
  TLogLevel Threshold() const { return FThreshold; }
  void SetThreshold(TLogLevel level) { FThreshold = level; }
  void SetDebugThreshold() { FThreshold = TLogLevel::Debug; }
  void SetInfoThreshold() { FThreshold = TLogLevel::Info; }
  void SetErrorThreshold() { FThreshold = TLogLevel::Error; }
  bool Accepts(TLogLevel level) const { return static_cast<int>(level) >= static_cast<int>(FThreshold); }

  virtual void Append(const std::string& text) = 0;

 private:
  TLogLevel FThreshold = TLogLevel::Debug;
};

// Appends each message as one line of a file (through the file line writer).
class TFileLogAppender : public TLogAppender {
 public:
  explicit TFileLogAppender(std::string filePath = "") : FFilePath(std::move(filePath)) {}
  const std::string& FilePath() const { return FFilePath; }
  void SetFilePath(const std::string& path) { FFilePath = path; }
  void Append(const std::string& text) override;

 private:
  std::string FFilePath;
};

// Keeps the messages in memory, each behind its time stamp and a tab. With a
// cap above 0, every 1,001st line checks the whole text against the cap and
// keeps "......" + its last (cap - 6) characters when it is longer.
class TMemoryLogAppender : public TLogAppender {
 public:
  explicit TMemoryLogAppender(size_t capChars = 0) : FCap(capChars) {}
  // Every operation may be called from any thread (the trace is shared by the run and the window).
  void Append(const std::string& text) override;
  // The lines joined by CR LF.
  std::string Text() const;
  TStringList Lines() const;
  bool IsEmpty() const;
  void Clear();
  size_t Cap() const { return FCap; }

 protected:
  // Adds a line as given (the time stamp already in front) and trims.
  void AddLine(const std::string& line);

 private:
  void Trim();
  std::string TextLocked() const;
  mutable std::mutex FLock;
  TStringList FLines;
  size_t FCap;
  int FAppendCount = 0;
};

}  // namespace qm
