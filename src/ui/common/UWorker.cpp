/*
 * Runs jobs on a second thread and brings their results back to the GUI thread. Start keeps the
 * completions in GUI-thread fields and hands the job over through FPending under FMutex;
 * ThreadMain takes it, runs it and posts Finish as a queued call, which clears the busy state and
 * then runs the completions. Progress takes a separate path: the job overwrites one slot under
 * FProgressMutex, and DrawProgress reads it from the timer.
 */
#include "ui/common/UWorker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <chrono>

#include "common/UException.h"
#include "ui/common/UGuiErrors.h"

namespace qm::ui {

// --- the job's view -------------------------------------------------------------------

bool TJobContext::StopRequested() const {
  return FWorker.FStopRequested.load();
}

void TJobContext::SetProgress(int64_t position, int64_t total, const std::string& message) {
  std::lock_guard<std::mutex> lock(FWorker.FProgressMutex);
  FWorker.FProgress.Position = position;
  FWorker.FProgress.Total = total;
  FWorker.FProgress.Message = message;
  // DrawProgress compares this number with the last one it drew, so several updates between two
  // ticks cost one redraw.
  ++FWorker.FProgress.Sequence;
}

namespace {
thread_local TJobContext* CurrentContext = nullptr;
}

TJobContext* TJobContext::Current() {
  return CurrentContext;
}

bool TJobContext::RunOnGui(const std::function<void()>& fn) {
  struct TState {
    std::mutex Mutex;
    std::condition_variable Done;
    bool Finished = false;
    bool Abandoned = false;
  };
  // Shared with the posted call, because after an abandoned wait that call may still be queued
  // when this function has returned.
  auto state = std::make_shared<TState>();
  QMetaObject::invokeMethod(
      &FWorker,
      [state, fn] {
        {
          std::lock_guard<std::mutex> lock(state->Mutex);
          if (state->Abandoned) return;
        }
        // fn runs without the mutex, so the waiting thread can still wake and look at FShutdown
        // while fn keeps a prompt open.
        Guard(fn);
        std::lock_guard<std::mutex> lock(state->Mutex);
        state->Finished = true;
        state->Done.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock<std::mutex> lock(state->Mutex);
  // Waits in slices: a worker that is being destroyed never runs the posted call,
  // and a GUI thread that is joining this thread cannot.
  while (!state->Finished) {
    state->Done.wait_for(lock, std::chrono::milliseconds(100));
    if (!state->Finished) {
      std::lock_guard<std::mutex> workerLock(FWorker.FMutex);
      if (FWorker.FShutdown) {
        state->Abandoned = true;
        return false;
      }
    }
  }
  return true;
}

void TJobContext::PostToGui(std::function<void()> fn) {
  QMetaObject::invokeMethod(
      &FWorker, [fn = std::move(fn)] { Guard(fn); }, Qt::QueuedConnection);
}

// --- the worker ---------------------------------------------------------------------

TWorker::TWorker(QObject* parent) : QObject(parent) {
  FTimer.setInterval(ProgressIntervalMs);
  connect(&FTimer, &QTimer::timeout, this, [this] { Guard([this] { DrawProgress(); }); });
  FThread = std::thread([this] { ThreadMain(); });
}

TWorker::~TWorker() {
  FStopRequested = true;
  if (FBusy && FCurrentStop) Guard(FCurrentStop);
  {
    // Set under FMutex so that ThreadMain cannot miss it between testing its condition and going
    // to sleep.
    std::lock_guard<std::mutex> lock(FMutex);
    FShutdown = true;
  }
  FWake.notify_all();
  if (FThread.joinable()) FThread.join();
}

void TWorker::Start(TJob job) {
  if (FBusy) throw Exception("\"" + FTitle + "\" is still running.");
  FBusy = true;
  FTitle = job.Title;
  FCurrentStop = job.OnStop;
  FCurrentDone = std::move(job.OnDone);
  FCurrentFailed = std::move(job.OnFailed);
  FCurrentFinally = std::move(job.OnFinally);
  // Cleared before the job is handed over; cleared later, it could wipe out a Stop meant for this
  // job.
  FStopRequested = false;
  {
    std::lock_guard<std::mutex> lock(FProgressMutex);
    // The sequence counts on from the previous job, so it differs from FDrawnSequence and the
    // DrawProgress below shows the title at once.
    FProgress = TProgress{0, 0, job.Title, FProgress.Sequence + 1};
  }
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FPending = std::move(job);
    // The job reads the settings as they were now: Options OK during it changes the next job.
    FPendingSettings = TRunSettings::Current();
  }
  FWake.notify_all();
  FTimer.start();
  DrawProgress();
  emit busyChanged(true);
}

void TWorker::Stop() {
  if (!FBusy) return;
  FStopRequested = true;
  if (FCurrentStop) FCurrentStop();
}

bool TWorker::WaitIdle(int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (FBusy) {
    if (clock.elapsed() > timeoutMs) return false;
    // FBusy falls only in Finish, which arrives as a queued event, so sleeping alone would never
    // end this loop.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void TWorker::RunAndWait(const std::string& title, std::function<void(TJobContext&)> run) {
  struct TOutcome {
    bool Ended = false;
    std::optional<std::string> Error;
  };
  auto outcome = std::make_shared<TOutcome>();
  TJob job;
  job.Title = title;
  job.Run = std::move(run);
  job.OnFailed = [outcome](const std::string& message) { outcome->Error = message; };
  QEventLoop loop;
  // The completion runs inside loop.exec() below, so the loop outlives it.
  job.OnFinally = [outcome, &loop] {
    outcome->Ended = true;
    loop.quit();
  };
  Start(std::move(job));
  // quit() has no effect on a loop that is not running yet, so exec() would hang if the job had
  // already ended.
  if (!outcome->Ended) loop.exec();
  if (outcome->Error) throw Exception(*outcome->Error);
}

void TWorker::ThreadMain() {
  for (;;) {
    TJob job;
    TRunSettings settings;
    {
      std::unique_lock<std::mutex> lock(FMutex);
      FWake.wait(lock, [this] { return FShutdown || FPending.has_value(); });
      // A job handed over before the shutdown still runs, with its stop flag set by the
      // destructor.
      if (!FPending) return;  // shut down with nothing to do
      job = std::move(*FPending);
      FPending.reset();
      settings = std::move(FPendingSettings);
    }
    std::optional<std::string> error;
    bool aborted = false;
    try {
      TJobContext context(*this);
      TRunSettings::TScope settingsScope(settings);
      CurrentContext = &context;
      // Declared after context and so destroyed before it, also when Run raises: Current() never
      // returns a dead context.
      struct TReset {
        ~TReset() { CurrentContext = nullptr; }
      } reset;
      if (job.Run) job.Run(context);
    } catch (const EAbort& e) {
      error = e.what();
      aborted = true;
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "Unknown error.";
    }
    // The job's objects die here, on the thread that used them.
    job = TJob{};
    QMetaObject::invokeMethod(
        this, [this, error, aborted] { Finish(error, aborted); }, Qt::QueuedConnection);
  }
}

void TWorker::Finish(std::optional<std::string> error, bool aborted) {
  FTimer.stop();
  DrawProgress();
  // The completions move to locals and FBusy falls before they are called, so one of them can
  // Start the next job without its callbacks being overwritten.
  auto done = std::move(FCurrentDone);
  auto failed = std::move(FCurrentFailed);
  auto finally = std::move(FCurrentFinally);
  FCurrentStop = nullptr;
  FBusy = false;
  FTitle.clear();
  if (!error) {
    if (done) Guard(done);
  } else if (failed) {
    Guard([&] { failed(*error); });
  } else if (!aborted) {
    // A stopped job without OnFailed ends silently; other errors are reported.
    ReportGuiException(*error);
  }
  if (finally) Guard(finally);
  // A completion may have started the next job already.
  if (!FBusy) emit busyChanged(false);
}

void TWorker::DrawProgress() {
  TProgress snapshot;
  {
    std::lock_guard<std::mutex> lock(FProgressMutex);
    if (FProgress.Sequence == FDrawnSequence) return;
    // Copied under the lock and emitted after it, so a slow slot does not hold up SetProgress.
    snapshot = FProgress;
  }
  FDrawnSequence = snapshot.Sequence;
  emit progressChanged(snapshot.Position, snapshot.Total, QString::fromStdString(snapshot.Message));
}

}  // namespace qm::ui
