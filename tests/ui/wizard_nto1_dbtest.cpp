// The N To 1 wizard end to end: the monthly example folder into DEMO_SALES
// with the loaded workbooks moved, one row of the second workbook refused by
// the table, walked from the folder page to the run with Next.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "WizardTestSupport.h"
#include "common/UTextUtils.h"
#include "db/UUniSqlExecutor.h"
#include "db/access/TestDatabase.h"
#include "ui/wizard/UConvertWizardController.h"
#include "ui/wizard/UFileEdit.h"

namespace qm::ui {
namespace {

namespace fs = std::filesystem;

const std::string ExamplesDir = std::string(QUILLMET_TEST_DATA_DIR) + "/../../examples";

class WizardNTo1Db : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Dest.Available()) {
      if (qm::test::RunningInCI()) FAIL() << "QUILLMET_TEST_DB is not set: start scripts/testdb.sh";
      GTEST_SKIP() << "QUILLMET_TEST_DB is not set";
    }
    TUniConnection& c = *Dest.Connection;
    qm::test::Exec(c, "drop table if exists \"DEMO_SALES\"");
    TUniSqlExecutor runner(&c);
    ASSERT_TRUE(runner.Run(qm::test::ReadFileBytes(ExamplesDir + "/monthly.sql")));
    // Receipt 5017 is a row of the second workbook: the table refuses it.
    qm::test::Exec(c, "alter table \"DEMO_SALES\" add constraint \"NO_5017\" check (\"RECEIPT_NO\" <> 5017)");
    In = Dir.Path() + "/in";
    Done = Dir.Path() + "/done";
    fs::create_directories(In);
    fs::create_directories(Done);
    for (const char* month : {"01", "02", "03"}) {
      std::string name = std::string("sales-2026-") + month + ".xlsx";
      fs::copy_file(ExamplesDir + "/monthly/" + name, In + "/" + name);
    }
    Session = Dir.File("monthly.xln");
    test::WriteMonthlySession(ExamplesDir, In, Done, Session);
  }

  std::string Scalar(const std::string& sql) { return qm::test::Scalar(*Dest.Connection, sql); }

  qm::test::TTempDir Dir;
  test::TScriptedPrompts Prompts;
  test::TWizardClasses Classes;
  test::TWizardDestDb Dest;
  std::string In, Done, Session;
};

TEST_F(WizardNTo1Db, MonthlyFolderLoadsMovesTheGoodFilesAndKeepsTheBadRow) {
  TNTo1Wizard w;
  TWizardDlg& d = w.Dialog();
  ASSERT_EQ(w.LoadSessionFile(Session), w.SummaryStep()) << testing::PrintToString(Prompts.Messages);
  d.ShowStep(w.SummaryStep());
  d.show();
  // Back to the folder page: the loaded folder, its files and the move are shown.
  for (int i = 0; i < 3; ++i) d.btnBack->click();
  ASSERT_EQ(d.CurrentStep(), w.FolderStep());
  QWidget* folder = d.Page(w.FolderStep());
  EXPECT_EQ(folder->findChild<TFileEdit*>("edtDataFolder")->FileName(), In);
  EXPECT_EQ(folder->findChild<QLabel*>("lblFileCount")->text().toStdString(), "Files : 3");
  EXPECT_TRUE(folder->findChild<QCheckBox*>("chkMoveFiles")->isChecked());
  EXPECT_EQ(folder->findChild<TFileEdit*>("edtMoveToFolder")->FileName(), Done);
  // Next through every step to the run.
  for (int step : {w.FirstFileStep(), w.DestStep(), w.SummaryStep(), w.RunStep()}) {
    d.btnNext->click();
    ASSERT_EQ(d.CurrentStep(), step) << testing::PrintToString(Prompts.Messages);
  }
  ASSERT_TRUE(test::WaitUntil([&] { return !w.Running(); }, 60000));
  QWidget* run = d.Page(w.RunStep());
  std::string output = run->findChild<QPlainTextEdit*>("memOutput")->toPlainText().toStdString();

  auto* batch = run->findChild<QProgressBar*>("pbBatch");
  EXPECT_EQ(batch->maximum(), 3);
  EXPECT_EQ(batch->value(), 3);
  const std::string batchMessage = run->findChild<QLabel*>("lblBatchMessage")->text().toStdString();
  EXPECT_EQ(batchMessage.rfind("3 files / 3 files", 0), 0u) << batchMessage;
  for (const char* line :
       {"Total 3 files", "Converted 3 files", "Succeeded 2 files", "Failed (partly) 1 files"})
    EXPECT_NE(output.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n" << output;

  // The two good workbooks moved; the second stays, beside its bad file with the refused row.
  EXPECT_TRUE(fs::exists(Done + "/sales-2026-01.xlsx"));
  EXPECT_TRUE(fs::exists(Done + "/sales-2026-03.xlsx"));
  EXPECT_FALSE(fs::exists(Done + "/sales-2026-02.xlsx"));
  EXPECT_TRUE(fs::exists(In + "/sales-2026-02.xlsx"));
  EXPECT_FALSE(fs::exists(In + "/sales-2026-01.xlsx"));
  std::string bad = qm::test::ReadFileBytes(In + "/sales-2026-02_bad.csv");
  EXPECT_NE(bad.find("5017"), std::string::npos) << bad;
  EXPECT_EQ(bad.find("5016"), std::string::npos) << bad;
  // Every other row is in the table.
  EXPECT_EQ(Scalar("select count(1) from \"DEMO_SALES\""), "44");
  EXPECT_EQ(Scalar("select count(1) from \"DEMO_SALES\" where \"RECEIPT_NO\" = 5016"), "1");
}

}  // namespace
}  // namespace qm::ui
