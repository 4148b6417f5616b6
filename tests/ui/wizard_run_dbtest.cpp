// A long wizard run on the worker: 200,000 rows of a workbook made by the
// test into a ten-column table. The window's 50 ms timer keeps firing, the
// bar only grows, Stop ends the run within 2 s with nothing of the item
// committed (and the account line says so), also when Stop comes before the
// first row; a frozen server ends the run by the call deadline; closing during
// the run asks, stops, and closes only after the job has ended.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTimer>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "UiWorkbooks.h"
#include "WizardTestSupport.h"
#include "common/UException.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/access/TestDatabase.h"
#include "db/access/UUniConnection.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UTableDestOptions.h"
#include "ui/wizard/UConvertWizardController.h"
#include "ui/wizard/UOutputDlg.h"

namespace qm::ui {
namespace {

constexpr int Rows = 200000;
constexpr int Columns = 10;

class WizardRunDb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Dir = new qm::test::TTempDir(false);
    Book = Dir->File("big.xlsx");
    test::TGrid grid;
    grid.reserve(Rows + 1);
    std::vector<std::string> header;
    for (int c = 0; c < Columns; ++c) header.push_back("C" + std::to_string(c));
    grid.push_back(header);
    for (int r = 1; r <= Rows; ++r) {
      std::vector<std::string> row;
      for (int c = 0; c < Columns; ++c) row.push_back(std::to_string(r * 10 + c));
      grid.push_back(std::move(row));
    }
    test::WriteXlsx(Book, {{"Data", grid}});
  }
  static void TearDownTestSuite() {
    delete Dir;
    Dir = nullptr;
  }

  void SetUp() override {
    if (!Dest.Available()) {
      if (qm::test::RunningInCI()) FAIL() << "QUILLMET_TEST_DB is not set: start scripts/testdb.sh";
      GTEST_SKIP() << "QUILLMET_TEST_DB is not set";
    }
    Connection = Dest.Connection;
    qm::test::Exec(*Connection, "drop table if exists \"WIZ_BIG\"");
    std::string columns;
    for (int c = 0; c < Columns; ++c)
      columns += std::string(c ? ", " : "") + "\"C" + std::to_string(c) + "\" number(12)";
    qm::test::Exec(*Connection, "create table \"WIZ_BIG\" (" + columns + ")");
    std::string fields;
    for (int c = 0; c < Columns; ++c)
      fields += std::string(c ? "|" : "") + "C" + std::to_string(c) + ",NUMBER,,";
    Session = Dir->File("big.xlf");
    std::ofstream(Session) << "[Load]\nConvertType=ExcelToTable\nMapColumns=1\nSourceFile=" << Book
                           << "\nSheet=Data\nHeader=-1\nDestTable=WIZ_BIG\nLoadType=0\nDestFields=" << fields
                           << "\nErrorsToAllow=0\nLogFile=" << Dir->File("big.log") << "\n";
  }

  // A stopped run: nothing in the table, the account says so, "Stopped" once, not "Success", Close enabled.
  void ExpectStoppedWithNothingCommitted(T1To1Wizard& w) {
    EXPECT_EQ(qm::test::Scalar(*Connection, "select count(1) from \"WIZ_BIG\""), "0");
    std::string output = w.RunPage().findChild<QPlainTextEdit*>("memOutput")->toPlainText().toStdString();
    EXPECT_NE(output.find("nothing of this item was committed"), std::string::npos) << output;
    EXPECT_EQ(output.find("Success"), std::string::npos) << output;
    size_t first = output.find("Stopped");
    ASSERT_NE(first, std::string::npos) << output;
    EXPECT_EQ(output.find("Stopped", first + 1), std::string::npos) << "Stopped written twice:\n" << output;
    EXPECT_TRUE(w.RunPage().btnClose->isEnabled());
  }

  static qm::test::TTempDir* Dir;
  static std::string Book;
  std::string Session;
  test::TScriptedPrompts Prompts;
  test::TWizardClasses Classes;
  test::TWizardDestDb Dest;
  TUniConnection* Connection = nullptr;
};

qm::test::TTempDir* WizardRunDb::Dir = nullptr;
std::string WizardRunDb::Book;

TEST_F(WizardRunDb, TimerKeepsFiringBarOnlyGrowsAndStopRollsBackWithinTwoSeconds) {
  T1To1Wizard w;
  ASSERT_EQ(w.LoadSessionFile(Session), w.SummaryStep()) << testing::PrintToString(Prompts.Messages);
  w.Dialog().ShowStep(w.SummaryStep());
  w.Dialog().show();
  QProgressBar* bar = w.RunPage().findChild<QProgressBar*>("pbConvert");

  QElapsedTimer clock;
  qint64 last = 0, longestGap = 0;
  int lastBar = bar->value();
  bool shrank = false, stopping = false;
  QTimer probe;
  probe.setInterval(50);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    qint64 now = clock.elapsed();
    longestGap = std::max(longestGap, now - last);
    last = now;
    // While rows flow; at the end the bar shows what was kept (nothing, after a stop).
    if (!stopping && bar->value() < lastBar) shrank = true;
    lastBar = bar->value();
  });
  clock.start();
  probe.start();
  w.SummaryNext();
  // Well into the rows, then Stop.
  ASSERT_TRUE(
      test::WaitUntil([&] { return bar->value() > bar->maximum() / 10 && bar->maximum() > 0; }, 120000))
      << "the bar did not move";
  QElapsedTimer stopClock;
  stopClock.start();
  stopping = true;
  w.RunPage().btnStop->click();
  ASSERT_TRUE(test::WaitUntil([&] { return !w.Running(); }, 10000));
  qint64 stopTook = stopClock.elapsed();
  probe.stop();

  EXPECT_LE(stopTook, 2000);
  EXPECT_LE(longestGap, test::GuiGapLimitMs()) << "the GUI timer waited " << longestGap << " ms";
  EXPECT_FALSE(shrank);
  ExpectStoppedWithNothingCommitted(w);
}

TEST_F(WizardRunDb, StopRightAfterRunWritesNoRow) {
  T1To1Wizard w;
  ASSERT_EQ(w.LoadSessionFile(Session), w.SummaryStep()) << testing::PrintToString(Prompts.Messages);
  w.Dialog().ShowStep(w.SummaryStep());
  w.Dialog().show();
  // The worker is still checking the connection or preparing the item.
  w.SummaryNext();
  ASSERT_TRUE(w.Running());
  w.RunPage().btnStop->click();
  ASSERT_TRUE(test::WaitUntil([&] { return !w.Running(); }, 60000));

  ExpectStoppedWithNothingCommitted(w);
}

// The server's backend frozen in the middle of the rows: with CallTimeout set,
// the run ends by the client-side deadline with nothing committed, and the
// window's timer never waits on the frozen round trip.
TEST_F(WizardRunDb, AFrozenServerEndsTheRunByTheCallDeadline) {
  constexpr int CallTimeout = 2;
  struct TCallTimeoutSetting {
    int Saved = TDatabaseSettings::Instance().CallTimeout;
    ~TCallTimeoutSetting() { TDatabaseSettings::Instance().CallTimeout = Saved; }
  } restore;
  TDatabaseSettings::Instance().CallTimeout = CallTimeout;
  // The deadline is taken when the connection is made.
  Connection->Disconnect();
  Connection->Connect();
  const pid_t backend = std::stoi(qm::test::Scalar(*Connection, "select pg_backend_pid()"));

  T1To1Wizard w;
  ASSERT_EQ(w.LoadSessionFile(Session), w.SummaryStep()) << testing::PrintToString(Prompts.Messages);
  w.Dialog().ShowStep(w.SummaryStep());
  w.Dialog().show();
  QProgressBar* bar = w.RunPage().findChild<QProgressBar*>("pbConvert");
  w.SummaryNext();
  ASSERT_TRUE(test::WaitUntil([&] { return bar->value() > 0; }, 120000)) << "the bar did not move";

  test::TTimerGapProbe probe;
  qint64 took = 0;
  bool ended = false;
  {
    test::TStoppedProcess stopped(backend);
    ASSERT_TRUE(stopped.Stopped());
    QElapsedTimer clock;
    clock.start();
    probe.Start();
    // The deadline, the cancel's wait and the closing lines: well within 20 s.
    ended = test::WaitUntil([&] { return !w.Running(); }, 20000);
    took = clock.elapsed();
    probe.Stop();
  }
  if (!ended) {
    // The server goes on again: stop the run so that the test ends and reports.
    w.RunPage().btnStop->click();
    test::WaitUntil([&] { return !w.Running(); }, 60000);
    FAIL() << "the run did not end by the call deadline";
  }
  EXPECT_GE(took, CallTimeout * 1000 - 500);
  EXPECT_LT(probe.WorstGap(), test::GuiGapLimitMs()) << "the GUI thread waited on the frozen server";
  std::string output = w.RunPage().findChild<QPlainTextEdit*>("memOutput")->toPlainText().toStdString();
  EXPECT_NE(output.find(ECallTimeout::CallTimeoutMessage(CallTimeout)), std::string::npos) << output;
  EXPECT_NE(output.find("Failed"), std::string::npos) << output;
  EXPECT_TRUE(w.RunPage().btnClose->isEnabled());

  // Connected again to the running server: nothing of the item stayed.
  Connection->Disconnect();
  Connection->Connect();
  EXPECT_EQ(qm::test::Scalar(*Connection, "select count(1) from \"WIZ_BIG\""), "0");
}

TEST_F(WizardRunDb, ClosingDuringTheRunAsksStopsAndClosesAfterTheJob) {
  T1To1Wizard w;
  ASSERT_EQ(w.LoadSessionFile(Session), w.SummaryStep());
  w.Dialog().ShowStep(w.SummaryStep());
  w.Dialog().show();
  QProgressBar* bar = w.RunPage().findChild<QProgressBar*>("pbConvert");
  w.SummaryNext();
  ASSERT_TRUE(test::WaitUntil([&] { return bar->value() > 0; }, 120000));
  Prompts.Answers = {true};
  w.Dialog().reject();  // Esc or the close box
  EXPECT_TRUE(w.Dialog().isVisible()) << "closed while the job ran";
  ASSERT_EQ(Prompts.Messages.size(), 1u);
  EXPECT_EQ(Prompts.Messages[0].rfind("question: ", 0), 0u);
  ASSERT_TRUE(test::WaitUntil([&] { return !w.Dialog().isVisible(); }, 10000));
  EXPECT_FALSE(w.Running());
  EXPECT_EQ(qm::test::Scalar(*Connection, "select count(1) from \"WIZ_BIG\""), "0");
}

}  // namespace
}  // namespace qm::ui
