// The 1 To 1 wizard without a database: its steps and Back, a session file
// opened at the summary with the loaded values on every step, a workbook
// that moved, the first step's checks, and a run that fails leaving the
// buttons usable again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <fstream>
#include <memory>
#include <string>

#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "UiWorkbooks.h"
#include "WizardTestSupport.h"
#include "session/UConvertSession.h"
#include "session/UConvertSessionObjectFactory.h"
#include "ui/wizard/UConvertWizardController.h"
#include "ui/wizard/UFileEdit.h"
#include "ui/wizard/UOutputDlg.h"

namespace qm::ui {
namespace {

// Every test gets its own directory, workbook, scripted prompts and wizard classes. These are
// fixture members, so they exist before the wizard a test creates in its body and outlive it.
class Wizard1To1 : public ::testing::Test {
 protected:
  void SetUp() override {
    Book = Dir.File("people.xlsx");
    // The session names Sheet2, deliberately not the first sheet, so finding it selected proves
    // that the value came from the file.
    test::WriteXlsx(Book, {{"Sheet1", {{"1", "2"}, {"3", "4"}}},
                           {"Sheet2", {{"USER_ID", "NAME"}, {"1", "Ann"}, {"2", "Bob"}, {"3", "Cy"}}}});
  }

  // The workbook path is a parameter and is not checked here, so a test can write a session that
  // points to a file that does not exist.
  std::string WriteSession(const std::string& workbook) {
    std::string path = Dir.File("people.xlf");
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before its path is returned.
    std::ofstream(path)
        << "[Load]\nConvertType=ExcelToTable\nSourceType=Excel\nDestType=Table\n"
           "Columns=1|2\nSelectedColumnNames=USER_ID|NAME\nMapColumns=1\n"
           "SourceFile="
        << workbook
        << "\nSheet=Sheet2\nHeader=0\nDestTable=PEOPLE\nLoadType=0\nSaveTo=Database Table\n"
           "DestFields=ID,NUMBER,,|FULL_NAME,VARCHAR2,,NULL\nLoadRowsType=All\nErrorsToAllow=7\n";
    return path;
  }

  template <class T>
  T* On(TConvertWizard& w, int step, const char* name) {
    // findChild gives null when the page has no child of that type and name. Callers use the
    // result directly, so both must match a control on that very step.
    return w.Dialog().Page(step)->findChild<T*>(name);
  }

  qm::test::TTempDir Dir;
  test::TScriptedPrompts Prompts;
  test::TWizardClasses Classes;
  std::string Book;
};

TEST_F(Wizard1To1, StepsAndBackOnTheFirstStep) {
  T1To1Wizard w;
  TWizardDlg& d = w.Dialog();
  d.show();
  // An ASSERT, because items 0 and 3 are dereferenced next.
  ASSERT_EQ(d.StepPane()->count(), 4);
  EXPECT_EQ(d.StepPane()->item(0)->text().toStdString(), "Source\nOpen Source");
  EXPECT_EQ(d.StepPane()->item(3)->text().toStdString(), "Convert\nConvert Data");
  EXPECT_EQ(d.CurrentStep(), 0);
  EXPECT_EQ(d.StepPane()->currentRow(), 0);
  EXPECT_EQ(d.windowTitle().toStdString(), "Source");
  EXPECT_FALSE(d.btnBack->isVisible());
  EXPECT_TRUE(d.btnNext->isDefault());

  // Next with no workbook says so and stays.
  d.btnNext->click();
  EXPECT_EQ(d.CurrentStep(), 0);
  // Comparing the whole list also proves that exactly one message was shown.
  EXPECT_EQ(Prompts.Messages, std::vector<std::string>{"info: Please select data file."});
}

TEST_F(Wizard1To1, OpenedSessionStartsAtTheSummaryAndBackShowsTheLoadedValues) {
  T1To1Wizard w;
  // Returns the step to open at; the caller passes it to ShowStep.
  int start = w.LoadSessionFile(WriteSession(Book));
  EXPECT_EQ(start, w.SummaryStep());
  w.Dialog().ShowStep(start);
  w.Dialog().show();
  auto* summary = On<QPlainTextEdit>(w, w.SummaryStep(), "memSummary");
  EXPECT_NE(summary->toPlainText().toStdString().find("From : " + Book), std::string::npos)
      << summary->toPlainText().toStdString();
  // From ErrorsToAllow=7 in the session file.
  EXPECT_EQ(On<QSpinBox>(w, w.SummaryStep(), "edtErrorsToAllow")->value(), 7);

  w.Dialog().btnBack->click();
  ASSERT_EQ(w.Dialog().CurrentStep(), w.DestStep());
  EXPECT_EQ(On<QComboBox>(w, w.DestStep(), "cbbDestTable")->currentText().toStdString(), "PEOPLE");
  auto* grid = On<QTableWidget>(w, w.DestStep(), "grdFields");
  // DestFields holds two entries separated by a bar, and each becomes one row: column 1 shows the
  // source name from SelectedColumnNames, column 2 the table field. Row 0 is therefore USER_ID to
  // ID.
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->item(0, 1)->text().toStdString(), "USER_ID");
  EXPECT_EQ(grid->item(0, 2)->text().toStdString(), "ID");
  EXPECT_EQ(grid->item(1, 2)->text().toStdString(), "FULL_NAME");

  w.Dialog().btnBack->click();
  ASSERT_EQ(w.Dialog().CurrentStep(), w.SourceStep());
  EXPECT_EQ(On<TFileEdit>(w, 0, "edtDataFile")->FileName(), Book);
  EXPECT_EQ(On<QComboBox>(w, 0, "cbbSheet")->currentText().toStdString(), "Sheet2");
  EXPECT_FALSE(On<QCheckBox>(w, 0, "chkHeader")->isChecked());
  // The options still hold what the file says.
  EXPECT_EQ(w.Session().CurrentSourceOptions().SheetName(), "Sheet2");
  EXPECT_EQ(w.Session().Misc().ErrorsToAllow, 7);
}

TEST_F(Wizard1To1, AWorkbookThatMovedOpensAtTheSourceStep) {
  // Only the path is made; no file is created under it.
  std::string gone = Dir.File("moved-away.xlsx");
  T1To1Wizard w;
  int start = w.LoadSessionFile(WriteSession(gone));
  EXPECT_EQ(start, w.SourceStep());
  EXPECT_EQ(On<TFileEdit>(w, 0, "edtDataFile")->FileName(), gone);
  bool named = false;
  // One message naming the path is enough; other prompts may come before or after it.
  for (const std::string& m : Prompts.Messages) named = named || m.find(gone) != std::string::npos;
  EXPECT_TRUE(named) << testing::PrintToString(Prompts.Messages);
  // The other steps are loaded.
  EXPECT_EQ(On<QComboBox>(w, w.DestStep(), "cbbDestTable")->currentText().toStdString(), "PEOPLE");
  EXPECT_EQ(w.Session().Misc().ErrorsToAllow, 7);
}

TEST_F(Wizard1To1, AFailingRunLeavesTheRunStepUsable) {
  T1To1Wizard w;
  w.Dialog().ShowStep(w.LoadSessionFile(WriteSession(Book)));
  w.Dialog().show();
  Prompts.Messages.clear();
  // Starts the run directly, without a click on the summary's Next button, and moves to the run
  // step.
  w.SummaryNext();
  TOutputDlg& run = w.RunPage();
  EXPECT_EQ(w.Dialog().CurrentStep(), w.RunStep());
  // The run is still going when SummaryNext returns, so the buttons can be judged only once
  // Running turns false. The limit is 20 seconds.
  ASSERT_TRUE(test::WaitUntil([&] { return !w.Running(); }, 20000));
  EXPECT_TRUE(run.btnBack->isEnabled());
  EXPECT_TRUE(run.btnClose->isEnabled());
  EXPECT_TRUE(run.btnSaveSession->isEnabled());
  // Stop is the opposite of the other buttons: once the run has ended there is nothing left to
  // stop.
  EXPECT_FALSE(run.btnStop->isEnabled());
  std::string output = run.findChild<QPlainTextEdit*>("memOutput")->toPlainText().toStdString();
  EXPECT_NE(output.find("Converting..."), std::string::npos) << output;

  // Back reaches the summary, and the session runs again from there.
  run.btnBack->click();
  EXPECT_EQ(w.Dialog().CurrentStep(), w.SummaryStep());
  // The second start shows that a failed run leaves no state behind that would block the next one.
  w.SummaryNext();
  EXPECT_EQ(w.Dialog().CurrentStep(), w.RunStep());
  ASSERT_TRUE(test::WaitUntil([&] { return !w.Running(); }, 20000));
  EXPECT_TRUE(run.btnBack->isEnabled());
}

// The names of the controls Tab visits (a grid is one stop: Tab leaves it) from the first focused one until
// it comes back (at most 40).
TEST_F(Wizard1To1, TabFollowsTheLayoutOfEachStep) {
  T1To1Wizard w;
  TWizardDlg& d = w.Dialog();
  d.ShowStep(w.LoadSessionFile(WriteSession(Book)));
  d.show();
  // Qt gives keyboard focus only to widgets in the active window, so Tab could not be followed
  // before the activation has taken effect.
  QApplication::setActiveWindow(&d);
  ASSERT_TRUE(test::WaitUntil([&] { return QApplication::activeWindow() == &d; }, 2000));
  struct Case {
    int step;
    const char* start;
    std::vector<std::string> cycle;
  };
  // A name listed twice in a row, such as edtDataFile or edtLogFile, means that Tab stops twice
  // within that one control. The source step has no btnBack because the button is hidden on the
  // first step.
  const std::vector<Case> cases = {
      {w.SourceStep(),
       "edtDataFile",
       {"edtDataFile", "edtDataFile", "cbbSheet", "chkHeader", "grdSheet", "btnNext", "btnCancel"}},
      {w.DestStep(),
       "cbbDestSchema",
       {"cbbDestSchema", "cbbDestTable", "btnRefreshTables", "cbbLoadType", "rgSaveTo", "grdFields",
        "btnSelectAll", "btnSelectNone", "btnBack", "btnNext", "btnCancel"}},
      {w.SummaryStep(),
       "cbbConvertRows",
       {"cbbConvertRows", "edtErrorsToAllow", "edtLogFile", "edtLogFile", "btnBack", "btnNext", "btnCancel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    d.ShowStep(c.step);
    // The start control is looked up on the step's own page, but the cycle goes on through the
    // dialog's buttons, which is why they end each list.
    EXPECT_EQ(test::TabCycle(d.Page(c.step)->findChild<QWidget*>(c.start)), c.cycle);
  }
}

TEST_F(Wizard1To1, ARefusedSessionFileSaysWhy) {
  std::string path = Dir.File("bad.xlf");
  // LoadType=7 is the value that the load refuses; the workbook named here does exist, so a
  // missing file cannot be the reason.
  std::ofstream(path) << "[Load]\nConvertType=ExcelToTable\nSourceFile=" << Book << "\nLoadType=7\n";
  T1To1Wizard w;
  try {
    w.LoadSessionFile(path);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    std::string text = e.what();
    // A result of 0 from rfind with start position 0 means that the text begins with this prefix.
    // The general message thus takes the first line and the cause follows it.
    EXPECT_EQ(text.rfind("Can not load session\n", 0), 0u) << text;
    EXPECT_NE(text.find("LoadType=7 is not valid"), std::string::npos) << text;
  }
}

TEST_F(Wizard1To1, UnknownStepPageIsRefused) {
  try {
    // The two arguments come back in the message in the same order, joined by a slash.
    NewWizardDlg("Csv", "Source");
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Error ItemType/DlgType: Csv/Source");
  }
}

}  // namespace
}  // namespace qm::ui
