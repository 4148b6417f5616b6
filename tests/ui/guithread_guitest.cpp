// What the GUI thread never does: wait on a round trip or on a worker that
// waits on it. The engine's hooks answer through the job's RunOnGui (and give
// up when the window goes away while one waits); a job run with RunAndWait
// keeps the window's timers on time; logoff's disconnect runs as a job.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "common/UException.h"
#include "common/ULog.h"
#include "common/USettings.h"
#include "db/UDBLogon.h"
#include "ui/common/UWorker.h"
#include "ui/main/UDesktopRunner.h"
#include "ui/main/UMainController.h"
#include "ui/main/UMainForm.h"

namespace qm::ui {
namespace {

using namespace std::chrono_literals;

// Ends the test program when a step hangs: a deadlock must fail, not stall the run.
class TWatchdog {
 public:
  explicit TWatchdog(std::chrono::seconds limit)
      : FThread([this, limit] {
          auto until = std::chrono::steady_clock::now() + limit;
          while (!FDone && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
          if (!FDone) {
            std::fprintf(stderr, "watchdog: the GUI thread hung (deadlock)\n");
            std::_Exit(3);
          }
        }) {}
  ~TWatchdog() {
    FDone = true;
    FThread.join();
  }

 private:
  std::atomic<bool> FDone{false};
  std::thread FThread;
};

class GuiHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallGuiHooks();
    TExceptionStat::Start();
  }
  void TearDown() override {
    TExceptionStat::Stop();
    RemoveGuiHooks();
  }
  // A job that reports the collected errors through the engine's hook.
  static TJob ReportingJob(std::atomic<bool>& returned) {
    TJob job;
    job.Title = "Reporting";
    job.Run = [&returned](TJobContext&) {
      TLog::Global().Error("collected error");
      ReportCollectedErrors("the error report");
      returned = true;
    };
    return job;
  }
  test::TScriptedPrompts Prompts;
};

TEST_F(GuiHooks, AHookFromAJobIsAnsweredOnTheGuiThread) {
  TMainForm form;
  std::atomic<bool> returned{false};
  form.Worker().Start(ReportingJob(returned));
  ASSERT_TRUE(form.Worker().WaitIdle(10000));
  EXPECT_TRUE(returned);
  EXPECT_EQ(Prompts.Messages, std::vector<std::string>{"error: the error report"});
}

TEST_F(GuiHooks, ClosingTheWindowWhileAHookWaitsEndsWithoutDeadlock) {
  auto form = std::make_unique<TMainForm>();
  std::atomic<bool> returned{false};
  form->Worker().Start(ReportingJob(returned));
  // The GUI thread does not turn its event loop: the hook's call waits while the window goes.
  std::this_thread::sleep_for(200ms);
  {
    TWatchdog watchdog(20s);
    form.reset();
  }
  EXPECT_TRUE(returned);
  QApplication::processEvents();
  EXPECT_TRUE(Prompts.Messages.empty());  // nothing is shown once the window is gone
}

TEST(RunAndWait, TheWindowStaysLiveAndTheJobsErrorComesBack) {
  TWorker worker;
  test::TTimerGapProbe probe;
  probe.Start();
  bool onWorker = false;
  worker.RunAndWait("Waiting for the server", [&](TJobContext&) {
    onWorker = QThread::currentThread() != qApp->thread();
    std::this_thread::sleep_for(1s);
  });
  probe.Stop();
  EXPECT_TRUE(onWorker);
  EXPECT_GE(probe.LastShot(), 900);  // the timer fired until the end
  EXPECT_LT(probe.WorstGap(), test::GuiGapLimitMs());
  EXPECT_FALSE(worker.Busy());
  try {
    worker.RunAndWait("Failing", [](TJobContext&) { throw Exception("ORA-03113: end-of-file on channel"); });
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "ORA-03113: end-of-file on channel");
  }
}

// Options OK while a job runs changes the next job, not the running one.
TEST(WorkerSettings, AJobReadsTheSettingsInForceWhenItStarted) {
  ResetSettings();
  TDBImportSettings::Instance().DefaultFieldType = "varchar2(100)";
  TWorker worker;
  std::atomic<bool> changed{false};
  std::string seen;
  TJob job;
  job.Run = [&](TJobContext&) {
    while (!changed) std::this_thread::sleep_for(1ms);
    seen = TDBImportSettings::Instance().DefaultFieldType;
  };
  worker.Start(std::move(job));
  TDBImportSettings::Instance().DefaultFieldType = "clob";
  changed = true;
  ASSERT_TRUE(worker.WaitIdle(10000));
  EXPECT_EQ(seen, "varchar2(100)");
  worker.RunAndWait("next", [&](TJobContext&) { seen = TDBImportSettings::Instance().DefaultFieldType; });
  EXPECT_EQ(seen, "clob");
  ResetSettings();
}

TEST(MainWindowRoundTrips, LogoffDisconnectsOnTheWorker) {
  RegisterLogonClasses();
  qm::test::TTempDir dir;
  test::TScriptedPrompts prompts;
  TDBLogon logon("Oracle");
  TMainForm form;
  TMainController controller(form, logon);
  std::vector<std::string> jobs;
  QObject::connect(&form.Worker(), &TWorker::busyChanged, [&](bool busy) {
    if (busy) jobs.push_back(form.Worker().Title());
  });
  EXPECT_TRUE(controller.Logoff());
  EXPECT_EQ(jobs, std::vector<std::string>{"Disconnecting ..."});
}

}  // namespace
}  // namespace qm::ui
