// The run part of the run step: the session executor and its progress
// outputer, run as one worker job with Stop. The engine reports from the
// worker thread into a locked progress state and a line queue; a 50 ms GUI
// timer draws the bar and labels and appends the queued lines to the memo in
// batches, keeping its last OutputLineLimit lines (the log file keeps all).
#pragma once

#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/common/UWorker.h"
#include "ui/wizard/UDataConvertController.h"
#include "ui/wizard/UPartUIPackages.h"

namespace qm {
class TOutputSink;
class TConvertSessionExecutor;
class TProgressConvertOutputer;
class TProgressBatchOutputer;
}  // namespace qm

namespace qm::ui {

class TRunDisplay;

class TConvertSessionExecuteController : public TExecuteController {
 public:
  static constexpr int OutputLineLimit = 20000;

  TConvertSessionExecuteController();
  ~TConvertSessionExecuteController() override;

  void InitUI(TUIPackage* package) override;
  void SetSession(TConvertSession* session) override;
  // The worker the run goes to (not owned).
  void SetWorker(TWorker* worker) { FWorker = worker; }
  // Starts the run as a job; done runs on the GUI thread when it has ended (also after an error).
  void ExecuteSession(std::function<void()> done) override;
  void Stop() override;
  bool Running() const { return FRunning; }
  // Draws what the run reported so far (the timer does it every 50 ms).
  void Flush();
  // Where the run's lines go (from any thread); drawn by Flush.
  TOutputSink& Output();

 protected:
  // Draws what the subclass adds to the page (Flush calls it).
  virtual void FlushMore() {}
  TConvertSessionExecutor& Executor() const { return *FExecutor; }

 private:
  TWorker* FWorker = nullptr;
  TConvertExecuteUIPackage* FPackage = nullptr;
  std::unique_ptr<TRunDisplay> FDisplay;
  std::unique_ptr<TProgressConvertOutputer> FOutputer;
  std::unique_ptr<TConvertSessionExecutor> FExecutor;
  std::unique_ptr<QTimer> FTimer;
  bool FRunning = false;
};

// The run of a folder import: the files' progress line (one step per workbook)
// above the item's progress.
class TNItemConvertSessionExecuteController : public TConvertSessionExecuteController {
 public:
  TNItemConvertSessionExecuteController();
  ~TNItemConvertSessionExecuteController() override;
  void InitUI(TUIPackage* package) override;

 protected:
  void FlushMore() override;

 private:
  TNItemConvertExecuteUIPackage* FBatchPackage = nullptr;
  std::unique_ptr<TRunDisplay> FBatchDisplay;
  std::unique_ptr<TProgressBatchOutputer> FBatchOutputer;
};

class TNullItemMapController : public TItemMapController {
 public:
  void SourceChanged() override {}
  void DestChanged() override {}
  void AfterRun() override {}
};

}  // namespace qm::ui
