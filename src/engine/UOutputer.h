// Outputers turn a run into visible output: lines (a log file, the run
// page's memo), progress displays and one report per item. The command line
// uses TLogConvertOutputer; the GUI implements TProgressMonitor, TOutputSink
// and TBatchOutputer with widgets and reuses the logic here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/UConvertStatus.h"

namespace qm {

// --- formatting shared by the outputers

// Redraw step for a total of n rows: 1 below 100, 10 below 1000, 100 up to
// 9999, n / 100 rounded up beyond; never above maxStep.
int ProgressStep(int64_t totalRows, int maxStep = 1000);
// "hh:mm:ss" (seconds rounded half to even), or "hh:mm:ss.zzz"; hours above
// 99 keep all their digits.
std::string FormatDuration(uint64_t ms, bool withMilliseconds);

// --- line outputers

class TOutputer {
 public:
  virtual ~TOutputer() = default;
  virtual void Attach(TConvertStatus& status) = 0;
  virtual void Reset() {}
  // Appends "[time] " + text to the log file when one is set.
  virtual void WriteLine(const std::string& text);
  void SetLogFile(const std::string& path) { FLogFile = path; }
  const std::string& LogFile() const { return FLogFile; }

 private:
  std::string FLogFile;
};

class TConvertOutputer : public TOutputer {
 public:
  // Binds the status's OnError, OnMessage, OnStart, OnEnd and OnProgress.
  void Attach(TConvertStatus& status) override;
  virtual void HandleError(TConvertStatus& status) = 0;
  virtual void HandleMessage(TConvertStatus& status) = 0;
  virtual void HandleStart(TConvertStatus& status) = 0;
  virtual void HandleEnd(TConvertStatus& status) = 0;
  virtual void HandleProgress(TConvertStatus& status) = 0;
  TConvertStatus* Status() const { return FStatus; }

 private:
  TConvertStatus* FStatus = nullptr;
};

// The command line's outputer: everything goes to the log file.
class TLogConvertOutputer : public TConvertOutputer {
 public:
  explicit TLogConvertOutputer(const std::string& logFile = "") { SetLogFile(logFile); }
  void HandleError(TConvertStatus& status) override { WriteLine(status.ErrorText); }
  void HandleMessage(TConvertStatus& status) override { WriteLine(status.StatusMessage); }
  void HandleStart(TConvertStatus&) override {}
  // Source and destination lines, then rows, elapsed time and rejected rows.
  void HandleEnd(TConvertStatus& status) override;
  void HandleProgress(TConvertStatus&) override {}
};

// --- progress displays

class TProgressMonitor {
 public:
  virtual ~TProgressMonitor() = default;
  virtual void SetTotal(int64_t n) = 0;
  virtual void Progress(int64_t n) = 0;
  virtual void Finish(int64_t n) = 0;
  virtual void Reset() = 0;
  virtual void SetNotify(const std::string& text) = 0;
  virtual void SetMessage(const std::string& text) = 0;
};

// Shows nothing (downloads at session load).
class TMockProgressMonitor : public TProgressMonitor {
 public:
  void SetTotal(int64_t) override {}
  void Progress(int64_t) override {}
  void Finish(int64_t) override {}
  void Reset() override {}
  void SetNotify(const std::string&) override {}
  void SetMessage(const std::string&) override {}
};

// --- per-item reports (N To 1 runs)

class TBatchOutputer {
 public:
  virtual ~TBatchOutputer() = default;
  virtual void SetItem(const std::string& name) = 0;
  virtual void SetStatus(const std::string& word) = 0;
  virtual void SetRows(int64_t n) = 0;
  virtual void SetDest(const std::string& text) = 0;
  virtual void Start() = 0;
  virtual void SetItemCount(int n) = 0;
  virtual void Finish(int64_t totalRecords) = 0;
  virtual void SetNotify(const std::string& text) = 0;
};

}  // namespace qm
