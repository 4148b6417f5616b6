/*
 * Turns accepted messages into stored text, either as lines of a file or as time-stamped lines in
 * memory. In the memory log, public calls take the lock and then use helpers that expect it to be
 * held, because the mutex is not recursive.
 */
#include "common/ULogAppender.h"

#include "common/UDateTimeUtils.h"
#include "common/UFileLineWriter.h"
#include "common/ULocaleProfile.h"

namespace qm {

const char* LogLevelPrefix(TLogLevel level) {
  switch (level) {
    case TLogLevel::Debug:
      return "[debug]\t";
    case TLogLevel::Info:
      return "[info]\t";
    case TLogLevel::Warn:
      return "[warn]\t";
    case TLogLevel::Error:
      return "[error]\t";
    case TLogLevel::Fatal:
      return "[fatal]\t";
  }
  return "";
}

void TFileLogAppender::Append(const std::string& text) {
  WriteLineToFile(FFilePath, text);
}

void TMemoryLogAppender::Append(const std::string& text) {
  // The fixed English profile keeps time stamps alike whatever locale profile is installed.
  AddLine(FormatDateTime(LogTimeFormat, Now(), TLocaleProfile::EnglishUS()) + "\t" + text);
}

void TMemoryLogAppender::AddLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(FLock);
  FLines.push_back(line);
  Trim();
}

std::string TMemoryLogAppender::TextLocked() const {
  return JoinStrings(FLines, "\r\n");
}

std::string TMemoryLogAppender::Text() const {
  std::lock_guard<std::mutex> lock(FLock);
  return TextLocked();
}

TStringList TMemoryLogAppender::Lines() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FLines;
}

bool TMemoryLogAppender::IsEmpty() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FLines.empty();
}

void TMemoryLogAppender::Clear() {
  std::lock_guard<std::mutex> lock(FLock);
  FLines.clear();
  FAppendCount = 0;
}

void TMemoryLogAppender::Trim() {
  if (FCap == 0) return;
  // Joining and counting the whole text is costly, so it is not done per line; between checks the
  // text may exceed the cap.
  if (++FAppendCount <= 1000) return;
  FAppendCount = 0;
  std::string text = TextLocked();
  if (CodePointCount(text) <= FCap) return;
  // Leaves room for the six dots: a cap of 1024 keeps 1018 characters, so a text of 3000 loses its
  // first 1982. The cut may fall inside a line.
  size_t keep = FCap - 6;
  size_t total = CodePointCount(text);
  std::string tail = text.substr(CodePointOffset(text, total - keep));
  FLines = SplitLines("......" + tail);
}

}  // namespace qm
