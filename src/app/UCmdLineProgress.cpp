#include "app/UCmdLineProgress.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "common/UEngineHooks.h"
#include "common/UFolders.h"
#include "common/UTextUtils.h"
#include "db/access/UDbSession.h"
#include "engine/UGridDataConverter.h"
#include "session/UConvertSessionExecutor.h"

namespace qm {

namespace {

// 1234567 as "1,234,567": the progress line is for people, not parsers.
std::string Grouped(int64_t v) {
  std::string digits = IntToStr(v < 0 ? -v : v);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return v < 0 ? "-" + out : out;
}

}  // namespace

// ------------------------------------------------------------ progress line

std::string TCmdLineProgress::LineText(const std::string& label, int64_t rowsDone, int64_t totalRows,
                                       uint64_t elapsedMs) {
  std::string text = label + ": " + Grouped(rowsDone);
  if (totalRows >= 0) text += " of " + Grouped(totalRows);
  text += " rows";
  // A rate over less than half a second says more about start-up than about the load.
  const bool rateKnown = elapsedMs >= 500 && rowsDone > 0;
  if (rateKnown) text += ", " + Grouped(static_cast<int64_t>(rowsDone * 1000 / elapsedMs)) + " rows/s";
  text += ", " + FormatDuration(elapsedMs, false) + " elapsed";
  if (rateKnown && totalRows >= rowsDone) {
    const uint64_t leftMs =
        static_cast<uint64_t>(static_cast<double>(totalRows - rowsDone) * elapsedMs / rowsDone);
    text += ", about " + FormatDuration(leftMs, false) + " left";
  }
  return text;
}

void TCmdLineProgress::StartItem(const std::string& label, int64_t totalRows) {
  FLabel = label;
  FTotal = totalRows;
  FStart = TClock::now();
  FLastDraw = FStart;
  Draw(0);
}

void TCmdLineProgress::Update(int64_t rowsDone) {
  const TClock::time_point now = TClock::now();
  if (now - FLastDraw < RedrawInterval) return;
  FLastDraw = now;
  Draw(rowsDone);
}

void TCmdLineProgress::FinishItem(int64_t rowsDone) {
  Draw(rowsDone);
  FOut << "\n" << std::flush;
  FDrawnWidth = 0;
}

void TCmdLineProgress::Clear() {
  if (FDrawnWidth == 0) return;
  FOut << "\r" << std::string(FDrawnWidth, ' ') << "\r" << std::flush;
  FDrawnWidth = 0;
}

void TCmdLineProgress::Draw(int64_t rowsDone) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - FStart).count();
  const std::string text = LineText(FLabel, rowsDone, FTotal, static_cast<uint64_t>(elapsed));
  // A shorter line than the last one leaves its tail: blank it out.
  std::string pad = text.size() < FDrawnWidth ? std::string(FDrawnWidth - text.size(), ' ') : std::string();
  FOut << "\r" << text << pad << std::flush;
  FDrawnWidth = text.size();
}

std::string ProgressItemLabel(const std::string& sourceDescription) {
  std::string text = sourceDescription;
  const std::string prefix = "From File: ";
  if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
  const size_t sheetAt = text.rfind(" Sheet ");
  if (sheetAt == std::string::npos) return ExtractFileName(text);
  return ExtractFileName(text.substr(0, sheetAt)) + " [" + text.substr(sheetAt + 7) + "]";
}

// ------------------------------------------------------------ outputer

TCmdLineOutputer::TCmdLineOutputer(std::unique_ptr<TOutputer> inner, TCmdLineProgress* progress)
    : FInner(std::move(inner)), FProgress(progress) {}

void TCmdLineOutputer::WriteLine(const std::string& text) {
  if (FProgress) FProgress->Clear();
  FInner->WriteLine(text);
}

void TCmdLineOutputer::Attach(TConvertStatus& status) {
  FInner->Attach(status);
  // Chain after the log-file outputer's handlers, which stay as they were.
  TConvertStatusEvent start = status.OnStart, progress = status.OnProgress, end = status.OnEnd;
  status.OnStart = [this, start](TConvertStatus& s) {
    if (start) start(s);
    if (FProgress) FProgress->StartItem(ProgressItemLabel(s.SourceDesc), s.TotalRows);
  };
  status.OnProgress = [this, progress](TConvertStatus& s) {
    if (progress) progress(s);
    if (FProgress) FProgress->Update(s.SucceededRows + s.ErrorRows);
  };
  status.OnEnd = [this, end](TConvertStatus& s) {
    if (FProgress) FProgress->FinishItem(s.SucceededRows + s.ErrorRows);
    if (end) end(s);
  };
}

// ------------------------------------------------------------ stop signals

namespace {

std::atomic<int> GStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");
// The hook runs on every thread that loads, so the target and the once-flag are atomic.
std::atomic<TSessionExecutor*> GStopTarget{nullptr};
std::atomic<bool> GStopIssued{false};

// Runs in the signal handler: only async-signal-safe calls.
extern "C" void OnStopSignal(int signal) {
  int none = 0;
  if (GStopSignal.compare_exchange_strong(none, signal)) {
    // A database call in flight that does not end by itself soon is cancelled.
    RequestDbCallInterrupt();
    static const char first[] = "\nStopping after the current batch; a second signal ends the run at once.\n";
    ssize_t ignored = ::write(STDERR_FILENO, first, sizeof first - 1);
    (void)ignored;
    return;
  }
  static const char second[] = "\nSecond signal: ending at once.\n";
  ssize_t ignored = ::write(STDERR_FILENO, second, sizeof second - 1);
  (void)ignored;
  // Ended by the signal itself: the shell sees 128 + its number, and the
  // database server rolls back what was not committed.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// The engine's event hook, called after every row by each thread that loads.
void StopWhenSignalled() {
  if (GStopSignal.load() == 0 || GStopIssued.load()) return;
  TSessionExecutor* target = GStopTarget.load();
  if (!target || GStopIssued.exchange(true)) return;
  // The executor keeps the flag until its run ends, wherever the run is.
  target->Stop();
}

}  // namespace

void InstallStopSignals() {
  GStopSignal.store(0);
  GStopIssued.store(false);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  // Neither handler runs inside the other: the first signal is always recorded first.
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  // A read or write that the signal interrupts goes on: the run stops at a row boundary.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  SetProcessEventsHook(StopWhenSignalled);
}

void RemoveStopSignals() {
  SetProcessEventsHook({});
  ::signal(SIGINT, SIG_DFL);
  ::signal(SIGTERM, SIG_DFL);
  GStopTarget = nullptr;
}

int StopSignal() {
  return GStopSignal.load();
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "signal " + IntToStr(signal);
  }
}

void SetStopTarget(TSessionExecutor* executor) {
  GStopTarget.store(executor);
  GStopIssued.store(false);
  // A signal that came before this executor existed stops it before its first row.
  StopWhenSignalled();
}

}  // namespace qm
