/*
 * Runs a conversion as a worker job and shows its progress without letting the worker touch a
 * widget. The outputer's monitor and line sink both write into a TRunDisplay under its lock, and a
 * timer tick on the GUI thread takes that state and draws it. InitUI has to come before
 * ExecuteSession, since it creates the outputer and the timer, and a worker and a session have to
 * be set by then. The folder variant adds a second display for the file count, which is drawn in
 * the same tick.
 */
#include "ui/wizard/UConvertSessionExecuteController.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "engine/UProgressOutputer.h"
#include "session/UConvertSession.h"
#include "session/UConvertSessionExecutor.h"
#include "session/UTableDestOptions.h"
#include "ui/common/UQtText.h"

namespace qm::ui {

// The state the run reports from the worker thread, drawn on the GUI thread.
class TRunDisplay : public TOutputSink {
 public:
  struct TState {
    int64_t Maximum = 100, Position = 0;
    std::string Percent, Message, Notify;
    bool Reset = false;
    std::vector<std::string> Lines;
  };

  void AddLine(const std::string& text) override {
    std::lock_guard<std::mutex> lock(FLock);
    FState.Lines.push_back(text);
  }
  // Lines still queued belong to the output being cleared, so they are dropped; lines added later
  // stay queued and are drawn after the memo is emptied.
  void ResetOutput() override {
    std::lock_guard<std::mutex> lock(FLock);
    FState.Reset = true;
    FState.Lines.clear();
  }
  // The callable runs with the lock held, and std::mutex is not recursive, so it must not call
  // another method of this display.
  template <class F>
  void Change(F&& f) {
    std::lock_guard<std::mutex> lock(FLock);
    f(FState);
  }
  // The state drawn since the last take; lines and the reset are handed over once.
  TState Take() {
    // The bar numbers and label texts are left in place, so a tick without news draws the same
    // values again.
    std::lock_guard<std::mutex> lock(FLock);
    TState out = FState;
    FState.Lines.clear();
    FState.Reset = false;
    return out;
  }
  int64_t Maximum() {
    std::lock_guard<std::mutex> lock(FLock);
    return FState.Maximum;
  }

 private:
  std::mutex FLock;
  TState FState;
};

namespace {

class TRunMonitor : public TGUIProgressMonitor {
 public:
  explicit TRunMonitor(TRunDisplay& display) : FDisplay(display) {}

 protected:
  void SetBarMaximum(int64_t max) override {
    FDisplay.Change([&](TRunDisplay::TState& s) { s.Maximum = max; });
  }
  int64_t BarMaximum() const override { return FDisplay.Maximum(); }
  void SetBarPosition(int64_t position) override {
    FDisplay.Change([&](TRunDisplay::TState& s) { s.Position = position; });
  }
  void ShowPercent(const std::string& text) override {
    FDisplay.Change([&](TRunDisplay::TState& s) { s.Percent = text; });
  }
  void ShowMessage(const std::string& text) override {
    FDisplay.Change([&](TRunDisplay::TState& s) { s.Message = text; });
  }
  void ShowNotify(const std::string& text) override {
    FDisplay.Change([&](TRunDisplay::TState& s) { s.Notify = text; });
  }

 private:
  TRunDisplay& FDisplay;
};

void DrawProgress(const TRunDisplay::TState& s, QProgressBar* bar, QLabel* percent, QLabel* message,
                  QLabel* notify) {
  // The bar takes int; large totals are scaled.
  int64_t max = std::max<int64_t>(s.Maximum, 0), pos = std::clamp<int64_t>(s.Position, 0, max);
  // Example: a Maximum of 5,000,000,000 gives scale 10, so the bar gets 500,000,000, and a
  // Position of 2,500,000,000 becomes 250,000,000.
  int scale = 1;
  while (max / scale > 1000000000) scale *= 10;
  // The maximum goes first because QProgressBar ignores a value outside its current range.
  bar->setMaximum(static_cast<int>(max / scale));
  bar->setValue(static_cast<int>(pos / scale));
  percent->setText(Q(s.Percent));
  message->setText(Q(s.Message));
  message->setToolTip(Q(s.Message));
  notify->setText(Q(s.Notify));
}

}  // namespace

TConvertSessionExecuteController::TConvertSessionExecuteController()
    : FDisplay(std::make_unique<TRunDisplay>()), FExecutor(std::make_unique<TConvertSessionExecutor>()) {}

// Members go in reverse order of declaration: the timer, then the executor, the outputer it points
// to, and last the display that the outputer writes to.
TConvertSessionExecuteController::~TConvertSessionExecuteController() = default;

void TConvertSessionExecuteController::InitUI(TUIPackage* package) {
  FPackage = CastPackage<TConvertExecuteUIPackage>(package);
  FOutputer =
      std::make_unique<TProgressConvertOutputer>(std::make_unique<TRunMonitor>(*FDisplay), FDisplay.get());
  FExecutor->SetOutputer(FOutputer.get());
  FTimer = std::make_unique<QTimer>();
  FTimer->setInterval(TWorker::ProgressIntervalMs);
  // The memo is the connection's context object, so Qt drops the connection when the memo is
  // deleted.
  QObject::connect(FTimer.get(), &QTimer::timeout, FPackage->memOutput, [this] { Flush(); });
}

void TConvertSessionExecuteController::SetSession(TConvertSession* session) {
  TExecuteController::SetSession(session);
  FExecutor->SetSession(session);
}

TOutputSink& TConvertSessionExecuteController::Output() {
  return *FDisplay;
}

void TConvertSessionExecuteController::Flush() {
  if (!FPackage) return;
  TRunDisplay::TState s = FDisplay->Take();
  QPlainTextEdit* memo = FPackage->memOutput;
  if (s.Reset) memo->clear();
  if (!s.Lines.empty()) {
    QStringList lines;
    for (const std::string& l : s.Lines) lines << Q(l);
    memo->appendPlainText(lines.join('\n'));
    // Drop the oldest lines beyond the limit, in one edit.
    int excess = memo->document()->blockCount() - OutputLineLimit;
    if (excess > 0) {
      // With 20,150 blocks excess is 150: the first 150 are removed and the notice is put on top,
      // which leaves 20,001. A next batch of 10 lines gives an excess of 11, so the old notice
      // goes out with the 10 oldest lines.
      QTextCursor cursor(memo->document());
      cursor.movePosition(QTextCursor::Start);
      cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, excess);
      cursor.removeSelectedText();
      std::string where = FOutputer->LogFile().empty() ? std::string("the log") : FOutputer->LogFile();
      cursor.movePosition(QTextCursor::Start);
      cursor.insertText("... earlier lines are in " + QString::fromStdString(where) + "\n");
    }
    memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
  }
  DrawProgress(s, FPackage->pbConvert, FPackage->lblPercent, FPackage->lblMessage, FPackage->lblNotify);
  FlushMore();
}

void TConvertSessionExecuteController::ExecuteSession(std::function<void()> done) {
  if (!FWorker) throw Exception("The run has no worker");
  TConvertSession* session = Session();
  FRunning = true;
  FTimer->start();
  TJob job;
  job.Title = "Convert Data";
  job.Run = [this, session](TJobContext& context) {
    TDBObjectFactory* factory = DestDBObjectFactory();
    FOutputer->SetLogFile(session->Misc().LogFile);
    FOutputer->Reset();
    // Without a destination factory the connection check is skipped. A failed connection ends the
    // job here, before the executor is started.
    if (factory && !factory->Logon().EnsureConnected()) return;
    // A Stop pressed while the connection was checked ends the run before it
    // starts; the account says that no row was touched.
    if (context.StopRequested()) {
      FDisplay->AddLine("Stopped");
      FDisplay->AddLine(
          "Rows read: 0; written: 0; stopped before the first row, nothing of this item was committed");
      return;
    }
    FOutputer->WriteLine("Converting...");
    FExecutor->Execute();
  };
  job.OnStop = [this] { FExecutor->Stop(); };
  job.OnFailed = [this](const std::string& message) { FDisplay->AddLine(message); };
  // The timer is stopped first and one last Flush draws what was queued since its last tick, so
  // done finds the memo complete.
  job.OnFinally = [this, done] {
    FRunning = false;
    FTimer->stop();
    Flush();
    if (done) done();
  };
  FWorker->Start(std::move(job));
}

void TConvertSessionExecuteController::Stop() {
  if (FRunning && FWorker) FWorker->Stop();
}

// ------------------------------------------------------------ folder imports

TNItemConvertSessionExecuteController::TNItemConvertSessionExecuteController()
    : FBatchDisplay(std::make_unique<TRunDisplay>()) {}

TNItemConvertSessionExecuteController::~TNItemConvertSessionExecuteController() = default;

void TNItemConvertSessionExecuteController::InitUI(TUIPackage* package) {
  // The base part comes first: it sets the package that Flush checks before it reaches FlushMore.
  TConvertSessionExecuteController::InitUI(package);
  FBatchPackage = CastPackage<TNItemConvertExecuteUIPackage>(package);
  auto monitor = std::make_unique<TRunMonitor>(*FBatchDisplay);
  monitor->UnitWord = "files";
  FBatchOutputer = std::make_unique<TProgressBatchOutputer>(std::move(monitor));
  Executor().SetBatchOutputer(FBatchOutputer.get());
}

// Only the bar and the labels are drawn; this display is no line sink, as the batch outputer gets
// just the monitor.
void TNItemConvertSessionExecuteController::FlushMore() {
  TRunDisplay::TState s = FBatchDisplay->Take();
  DrawProgress(s, FBatchPackage->pbBatch, FBatchPackage->lblBatchPercent, FBatchPackage->lblBatchMessage,
               FBatchPackage->lblBatchNotify);
}

}  // namespace qm::ui
