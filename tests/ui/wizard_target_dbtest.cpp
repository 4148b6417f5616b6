// The 1 To 1 wizard's target page reads the table and update-key lists on the
// worker: with the server's backend stopped during a read, the window's 50 ms
// timer keeps firing, and the lists are filled once the server answers; a read
// asked while another job runs waits for it.
#include <gtest/gtest.h>
#include <signal.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QTimer>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "OrdersExample.h"
#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "WizardTestSupport.h"
#include "db/access/TestDatabase.h"
#include "ui/common/UWorker.h"
#include "ui/wizard/UConvertWizardController.h"
#include "ui/wizard/UWizardDlg.h"

namespace qm::ui {
namespace {

TEST(WizardTargetDb, CatalogReadsLeaveTheWindowLiveWhileTheServerIsStopped) {
  test::TWizardClasses classes;
  test::TWizardDestDb dest;
  if (!dest.Available()) {
    if (qm::test::RunningInCI()) FAIL() << "QUILLMET_TEST_DB is not set: start scripts/testdb.sh";
    GTEST_SKIP() << "QUILLMET_TEST_DB is not set";
  }
  qm::test::TTempDir dir;
  test::TScriptedPrompts prompts;
  const std::string session = test::PrepareOrdersExample(*dest.Connection, dir);
  ASSERT_FALSE(session.empty());
  const pid_t backend = std::stoi(qm::test::Scalar(*dest.Connection, "select pg_backend_pid()"));

  T1To1Wizard w;
  ASSERT_EQ(w.LoadSessionFile(session), w.SummaryStep()) << testing::PrintToString(prompts.Messages);
  w.Dialog().ShowStep(w.DestStep());
  w.Dialog().show();
  QWidget* page = w.Dialog().Page(w.DestStep());
  auto* tables = page->findChild<QComboBox*>("cbbDestTable");
  auto* keys = page->findChild<QComboBox*>("cbbUpdateKey");
  ASSERT_EQ(tables->currentText().toStdString(), "DEMO_ORDERS");

  struct Case {
    const char* name;
    std::function<void()> act;
    std::function<bool()> filled;
  };
  const Case cases[] = {
      {"Refresh reads the table list",
       [&] { page->findChild<QAbstractButton*>("btnRefreshTables")->click(); },
       [&] { return tables->findText("DEMO_ORDERS") >= 0 && tables->currentText() == "DEMO_ORDERS"; }},
      {"choosing the table reads its update keys",
       [&] {
         keys->clear();
         tables->setCurrentIndex(-1);
         tables->setCurrentIndex(tables->findText("DEMO_ORDERS"));
       },
       [&] { return keys->findText("ORDER_ID") == 0 && keys->findText("AMOUNT") > 0; }},
      {"a read waits for a job that runs on the worker",
       [&] {
         TJob job;
         job.Title = "Other work";
         job.Run = [](TJobContext&) { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
         w.Worker().Start(std::move(job));
         tables->clear();
         page->findChild<QAbstractButton*>("btnRefreshTables")->click();
       },
       [&] { return tables->findText("DEMO_ORDERS") >= 0 && prompts.Messages.empty(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool acted = false;
    test::TTimerGapProbe probe;
    probe.Start();
    ASSERT_EQ(::kill(backend, SIGSTOP), 0);
    // Released from a thread of its own, so that a blocked GUI thread shows as a gap, not a hang.
    std::thread release([backend] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1000));
      ::kill(backend, SIGCONT);
    });
    QTimer::singleShot(0, [&] {
      c.act();
      acted = true;
    });
    const bool done = test::WaitUntil([&] { return acted; }, 20000);
    release.join();
    probe.Stop();
    ASSERT_TRUE(done);
    EXPECT_LE(probe.WorstGap(), test::GuiGapLimitMs()) << "the GUI thread was blocked";
    EXPECT_TRUE(c.filled()) << testing::PrintToString(prompts.Messages);
  }
}

}  // namespace
}  // namespace qm::ui
