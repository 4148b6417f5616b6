/*
 * Creates loggers by name on first request and hangs two memory appenders on the Global one. The
 * loggers and the trace are allocated once and not freed, so references to them stay valid even
 * while static objects are destroyed at exit. The error collector exists only between Start and
 * Stop, and its queries answer as empty outside that span.
 */
#include "common/ULog.h"

#include <map>
#include <mutex>

namespace qm {

namespace {

struct TLogState {
  std::mutex Lock;
  std::map<std::string, std::unique_ptr<TLogger>> Loggers;
};

TLogState& LogState() {
  static TLogState* state = new TLogState();  // lives until the process ends
  return *state;
}

struct TDebugState {
  TMemoryLogAppender Trace{TDebugHelper::TraceCap};
  // A load on the desktop's worker and the GUI thread (Clear) may touch the set at once.
  std::mutex DescribedLock;
  std::set<std::string> Described;
  bool Attached = false;
};

TDebugState& DebugState() {
  static TDebugState* state = new TDebugState();
  return *state;
}

std::unique_ptr<TMemoryLogAppender>& Collector() {
  static std::unique_ptr<TMemoryLogAppender>* collector = new std::unique_ptr<TMemoryLogAppender>();
  return *collector;
}

TErrorReportHook& ReportHook() {
  static TErrorReportHook hook = nullptr;
  return hook;
}

}  // namespace

TLogger& TLog::GetLogger(const std::string& name) {
  auto& s = LogState();
  std::lock_guard lock(s.Lock);
  // A new name gets an empty slot that is filled under the same lock, so two threads asking at
  // once receive the same logger.
  auto& slot = s.Loggers[name];
  if (!slot) slot = std::make_unique<TLogger>(name);
  return *slot;
}

TMemoryLogAppender& TDebugHelper::Trace() {
  return DebugState().Trace;
}

void TDebugHelper::Attach() {
  auto& s = DebugState();
  if (s.Attached) return;
  s.Trace.SetDebugThreshold();
  TLog::Global().AddAppender(&s.Trace);
  s.Attached = true;
}

std::string TDebugHelper::Text() {
  return DebugState().Trace.Text();
}

void TDebugHelper::Clear() {
  DebugState().Trace.Clear();
  std::lock_guard lock(DebugState().DescribedLock);
  DebugState().Described.clear();
}

bool TDebugHelper::MarkDescribed(const std::string& name) {
  std::lock_guard lock(DebugState().DescribedLock);
  // insert reports whether the name was new, which makes the test and the marking one step under
  // the lock.
  return DebugState().Described.insert(name).second;
}

void TExceptionStat::Start() {
  if (Collector()) return;
  Collector() = std::make_unique<TMemoryLogAppender>(CollectorCap);
  // Set before attaching, because a new appender starts at Debug and would take lines of lower
  // levels.
  Collector()->SetErrorThreshold();
  TLog::Global().AddAppender(Collector().get());
}

void TExceptionStat::Stop() {
  if (!Collector()) return;
  // Detach before destroying, since the logger keeps only a raw pointer.
  TLog::Global().RemoveAppender(Collector().get());
  Collector().reset();
}

bool TExceptionStat::IsStarted() {
  return Collector() != nullptr;
}

bool TExceptionStat::HasErrors() {
  return Collector() && !Collector()->IsEmpty();
}

std::string TExceptionStat::Text() {
  return Collector() ? Collector()->Text() : "";
}

void TExceptionStat::Clear() {
  if (Collector()) Collector()->Clear();
}

void SetErrorReportHook(TErrorReportHook hook) {
  ReportHook() = hook;
}

void ReportCollectedErrors(const std::string& text) {
  if (!TExceptionStat::HasErrors()) return;
  if (ReportHook()) ReportHook()(text);
  // Cleared after the hook returns, so the hook can still read the collected lines.
  TExceptionStat::Clear();
}

}  // namespace qm
