// A server that stops answering (its backend stopped with SIGSTOP) never
// freezes the main window: Database Information and Logoff run their round
// trips on the worker while the window's 50 ms timer keeps firing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <string>

#include "DbTestEnv.h"
#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "db/UDBLogon.h"
#include "db/access/TestDatabase.h"
#include "ui/common/UWorker.h"
#include "ui/main/UMainController.h"
#include "ui/main/UMainForm.h"

namespace qm::ui {
namespace {

TEST(FrozenServer, TheWindowKeepsItsTimerWhileTheServerIsStopped) {
  test::TTestDb db;
  if (!test::TestDb(db)) GTEST_SKIP() << "no test database (scripts/testdb.sh start)";
  qm::test::TTempDir dir;
  test::TScriptedPrompts prompts;
  RegisterLogonClasses();
  TDBLogon logon("Oracle");
  ASSERT_TRUE(logon.LogonFromParams(
      {"oracle_username=" + db.User, "oracle_password=" + db.Password, "oracle_database=" + db.Database()}));
  TMainForm form;
  TMainController controller(form, logon);
  controller.SetLoggedOn(true);
  const pid_t backend = std::stoi(qm::test::Scalar(logon.Connection(), "select pg_backend_pid()"));

  test::TTimerGapProbe probe;
  std::string info;
  bool loggedOff = false, done = false;
  {
    test::TStoppedProcess stopped(backend);
    ASSERT_TRUE(stopped.Stopped());
    probe.Start();
    QTimer::singleShot(0, [&] {
      info = controller.DatabaseInfoText();
      loggedOff = controller.Logoff();
      done = true;
    });
    EXPECT_TRUE(test::WaitUntil([&] { return done; }, 20000));
    // The window keeps drawing for a while with the server still stopped.
    test::WaitUntil([] { return false; }, 600);
    probe.Stop();
  }
  EXPECT_LT(probe.WorstGap(), test::GuiGapLimitMs()) << "the GUI thread was blocked";
  EXPECT_GE(probe.LastShot(), 500);
  EXPECT_NE(info.find("[Target DB]"), std::string::npos) << info;
  EXPECT_TRUE(loggedOff);
  EXPECT_FALSE(controller.IsLoggedOn());
}

}  // namespace
}  // namespace qm::ui
