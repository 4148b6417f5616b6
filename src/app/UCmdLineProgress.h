// What a command-line run shows while it works and how it is stopped:
// TCmdLineProgress draws one progress line on a terminal (item, rows done and
// total, rows per second, elapsed time, estimate), redrawn a few times a
// second; TCmdLineOutputer puts it between the executor and the log-file
// outputer; the stop signals (SIGINT, SIGTERM) ask the running executor to
// stop after the current batch, and a second signal ends the process at once.
// Main thread only, except the signal handler, which only records the signal.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "engine/UOutputer.h"

namespace qm {

class TSessionExecutor;

class TCmdLineProgress {
 public:
  using TClock = std::chrono::steady_clock;

  // Draws on out (standard error of a terminal, or what progress=yes chose).
  explicit TCmdLineProgress(std::ostream& out) : FOut(out) {}

  // A new item: its label and total rows (-1 while unknown).
  void StartItem(const std::string& label, int64_t totalRows);
  // A new label for the running item; its start time and total stay.
  void SetLabel(const std::string& label) { FLabel = label; }
  // Rows done so far; redraws when the last drawing is older than the interval.
  void Update(int64_t rowsDone);
  // The item's last state, then a line end so the next output starts clean.
  void FinishItem(int64_t rowsDone);
  // Wipes the line before other text goes to the same stream.
  void Clear();

  // The line for a state (no carriage return): "orders.xlsx [Orders]: 51,000 of
  // 200,000 rows, 12,750 rows/s, 00:00:04 elapsed, about 00:00:12 left".
  static std::string LineText(const std::string& label, int64_t rowsDone, int64_t totalRows,
                              uint64_t elapsedMs);

  // Redraws at most this often.
  static constexpr std::chrono::milliseconds RedrawInterval{250};

 private:
  void Draw(int64_t rowsDone);

  std::ostream& FOut;
  std::string FLabel;
  int64_t FTotal = -1;
  TClock::time_point FStart{};
  TClock::time_point FLastDraw{};
  size_t FDrawnWidth = 0;
};

// Passes every line and event to the log-file outputer and shows the progress
// (when a progress display is given).
class TCmdLineOutputer : public TOutputer {
 public:
  // inner: owned; progress: not owned, may be null.
  TCmdLineOutputer(std::unique_ptr<TOutputer> inner, TCmdLineProgress* progress);
  void Attach(TConvertStatus& status) override;
  void Reset() override { FInner->Reset(); }
  void WriteLine(const std::string& text) override;

 private:
  std::unique_ptr<TOutputer> FInner;
  TCmdLineProgress* FProgress;
};

// The label of an item for the progress line, from its source description
// ("From File: /data/orders.xlsx Sheet Orders" gives "orders.xlsx [Orders]").
std::string ProgressItemLabel(const std::string& sourceDescription);

// --- stop signals

// Installs the SIGINT and SIGTERM handlers of a session run. The first signal
// is recorded (and a line saying so goes to standard error); the executor
// given to SetStopTarget is stopped from the engine's event hook, on whichever
// thread runs a load (a folder loaded over several connections has one per lane), after the row it is at, so
// the current batch is written and the transaction settled as usual. A database call in flight that has not
// ended half a second after the signal (a frozen server, a long statement) is cancelled, and the item ends
// and rolls back as after a lost connection. A second signal ends the process at once.
void InstallStopSignals();
// Puts the default handlers back and removes the engine hook.
void RemoveStopSignals();
// The number of the first stop signal received, 0 when none.
int StopSignal();
// "SIGINT", "SIGTERM", or "signal <n>".
std::string SignalName(int signal);
// The executor that a stop signal stops (not owned; null when none runs).
void SetStopTarget(TSessionExecutor* executor);

}  // namespace qm
