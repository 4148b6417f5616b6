// The process-wide registry of named loggers, and the two memory logs that
// hang on the `Global` logger: the debug trace (TDebugHelper, always) and the
// error collector (TExceptionStat, while the GUI runs).
#pragma once

#include <memory>
#include <set>
#include <string>

#include "common/ULogger.h"

namespace qm {

class TLog {
 public:
  static constexpr const char* GlobalName = "Global";
  static constexpr const char* CmdLineName = "cmdline";
  // The logger of that name, created on first use.
  static TLogger& GetLogger(const std::string& name = GlobalName);
  static TLogger& Global() { return GetLogger(GlobalName); }
};

// The in-memory debug trace (cap 524,288 characters) attached to `Global` at
// start-up; also remembers which files have already been described in it.
class TDebugHelper {
 public:
  static constexpr size_t TraceCap = 524288;
  static TMemoryLogAppender& Trace();
  // Attaches the trace to `Global` once (called at start-up; later calls do nothing).
  static void Attach();
  static std::string Text();
  // Clears the trace and the set of described names.
  static void Clear();
  // True the first time a name is seen since the last Clear.
  static bool MarkDescribed(const std::string& name);
};

// The error collector (cap 1,024 characters, threshold error) attached to
// `Global` while the GUI runs.
class TExceptionStat {
 public:
  static constexpr size_t CollectorCap = 1024;
  static void Start();
  static void Stop();
  static bool IsStarted();
  static bool HasErrors();
  static std::string Text();
  static void Clear();
};

// Hook that shows the exception report when errors were collected; the GUI
// installs it. Called by the session executor with "Convert Has Exception.".
using TErrorReportHook = void (*)(const std::string& text);
void SetErrorReportHook(TErrorReportHook hook);
// When the collector holds errors: call the hook (if any) with the text and clear the collector.
void ReportCollectedErrors(const std::string& text);

}  // namespace qm
