// The worker of one main window: a thread that runs long engine work (connect,
// load, query, fetch, download, folder scan) as jobs, one at a time, so that
// the window never freezes and nothing the job uses is freed under it.
// A job has a title, an optional Stop, reports progress into a coalescing slot
// that a 50 ms GUI timer draws, and hands its result or its exception back to
// the GUI thread, where its completion runs guarded.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "common/USettings.h"

namespace qm::ui {

class TWorker;

// What a running job sees of its worker (used on the worker thread).
class TJobContext {
 public:
  explicit TJobContext(TWorker& worker) : FWorker(worker) {}
  bool StopRequested() const;
  // Stores the latest counters; the GUI timer draws them (total 0: busy bar).
  void SetProgress(int64_t position, int64_t total, const std::string& message = "");
  // Runs fn on the GUI thread and waits for it (a prompt the job needs answered).
  // Returns false when the worker is going away: fn is then not run, or its
  // result is dropped, so fn must own what it touches (capture by value).
  bool RunOnGui(const std::function<void()>& fn);
  // Runs fn on the GUI thread later (an output line, a log message).
  void PostToGui(std::function<void()> fn);
  // The context of the job running on the calling thread; nullptr off a worker.
  // Engine hooks (a prompt, a message) reach the GUI through it.
  static TJobContext* Current();

 private:
  TWorker& FWorker;
};

struct TJob {
  std::string Title;
  // On the worker thread.
  std::function<void(TJobContext&)> Run;
  // On the GUI thread when Stop is pressed (for example: cancel the statement
  // in flight); a job without it cannot be stopped.
  std::function<void()> OnStop;
  // On the GUI thread after Run returned.
  std::function<void()> OnDone;
  // On the GUI thread after Run raised; without it the error is reported
  // (logged, shown). EAbort (a stop) is passed here too.
  std::function<void(const std::string& message)> OnFailed;
  // On the GUI thread after OnDone or OnFailed.
  std::function<void()> OnFinally;
};

class TWorker : public QObject {
  Q_OBJECT

 public:
  explicit TWorker(QObject* parent = nullptr);
  // Asks the running job to stop and waits for the thread to end.
  ~TWorker() override;

  bool Busy() const { return FBusy; }
  const std::string& Title() const { return FTitle; }
  // Starts a job; raises "... is still running." when one runs.
  void Start(TJob job);
  bool CanStop() const { return FBusy && static_cast<bool>(FCurrentStop); }
  // Sets the job's stop flag and runs its OnStop (GUI thread).
  void Stop();
  // Processes events until no job runs; false after timeoutMs.
  bool WaitIdle(int timeoutMs);
  // Runs one job and keeps the GUI thread's events flowing until it ended (the
  // window stays live); raises the job's error. For a short round trip whose
  // caller needs its result, such as a disconnect before the logon dialog.
  void RunAndWait(const std::string& title, std::function<void(TJobContext&)> run);

  static constexpr int ProgressIntervalMs = 50;

 signals:
  void busyChanged(bool busy);
  void progressChanged(qint64 position, qint64 total, const QString& message);

 private:
  friend class TJobContext;
  struct TProgress {
    int64_t Position = 0;
    int64_t Total = 0;
    std::string Message;
    uint64_t Sequence = 0;
  };

  void ThreadMain();
  void Finish(std::optional<std::string> error, bool aborted);
  void DrawProgress();

  std::thread FThread;
  std::mutex FMutex;
  std::condition_variable FWake;
  std::optional<TJob> FPending;   // handed to the thread
  TRunSettings FPendingSettings;  // the settings in force when the job started
  bool FShutdown = false;
  std::atomic<bool> FStopRequested{false};

  std::mutex FProgressMutex;
  TProgress FProgress;
  uint64_t FDrawnSequence = 0;
  QTimer FTimer;

  // GUI-thread state of the running job.
  bool FBusy = false;
  std::string FTitle;
  std::function<void()> FCurrentStop, FCurrentDone, FCurrentFinally;
  std::function<void(const std::string&)> FCurrentFailed;
};

}  // namespace qm::ui
