// The script that the "Create Batch File" dialog writes, run as a user would:
// it starts the program with the session, whose TargetDB section now holds the
// logon, loads examples/orders.xlsx into DEMO_ORDERS and exits 0.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QPushButton>
#include <cstdlib>
#include <string>

#include "OrdersExample.h"
#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "WizardTestSupport.h"
#include "db/UOracleDBLogonOption.h"
#include "db/access/TestDatabase.h"
#include "ui/wizard/UBatchFileCreateController.h"
#include "ui/wizard/UBatchFileCreateDlg.h"

namespace qm::ui {
namespace {

TEST(BatchFileDb, TheWrittenScriptLoadsTheSessionAndExitsZero) {
  test::TWizardDestDb dest;
  if (!dest.Available()) {
    if (qm::test::RunningInCI()) FAIL() << "QUILLMET_TEST_DB is not set: start scripts/testdb.sh";
    GTEST_SKIP() << "QUILLMET_TEST_DB is not set";
  }
  qm::test::TTempDir dir;
  test::TScriptedPrompts prompts;
  const std::string session = test::PrepareOrdersExample(*dest.Connection, dir);
  ASSERT_FALSE(session.empty());

  const qm::test::TTestDbConfig c = qm::test::TestDbConfig();
  TOracleDBLogonOption logon;
  logon.LoadFromParams(
      {"oracle_username=" + c.User, "oracle_password=" + c.Password, "oracle_database=" + c.Server});
  TLogonBatchFileCreator creator;
  creator.SetDestLogon(&logon);
  creator.SetExecutablePath(std::string(QUILLMET_BINARY_DIR) + "/src/quillmet");
  SetBatchFileCreator(&creator);
  InstallBatchFileDialogFactory();
  TBatchFileDialogAdapter::RunDialog = [](TLogonBatchFileCreateDlg& dlg) {
    dlg.findChild<QPushButton*>("btnOK")->click();
  };
  // The script is run below, by the test, not shown.
  const auto show = TBatchFileDialogAdapter::ShowScript;
  TBatchFileDialogAdapter::ShowScript = [](const std::string&) {};
  const bool written = ShowBatchFileDialog(session);
  TBatchFileDialogAdapter::ShowScript = show;
  TBatchFileDialogAdapter::RunDialog = [](TLogonBatchFileCreateDlg& dlg) { dlg.exec(); };
  SetBatchFileCreator(nullptr);
  TLogonBatchFileCreator::SetDialogFactory(nullptr);
  ASSERT_TRUE(written) << testing::PrintToString(prompts.Messages);

  const std::string script = dir.File("orders.sh");
  int status = std::system((script + " >/dev/null 2>&1").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << qm::test::ReadFileBytes(dir.File("orders.log"));
  EXPECT_EQ(qm::test::Scalar(*dest.Connection, "select count(1) from \"DEMO_ORDERS\""), "40");
}

}  // namespace
}  // namespace qm::ui
