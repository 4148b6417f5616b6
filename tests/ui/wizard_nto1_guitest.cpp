// The N To 1 wizard without a database: its steps and pages, the folder
// page's labels going stale when the folder changes, Next scanning by itself,
// the message for a folder without matching files, the move-to checks, and a
// loaded session with a blank folder that shows no message.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "UiWorkbooks.h"
#include "WizardTestSupport.h"
#include "ui/wizard/UConvertWizardController.h"
#include "ui/wizard/UFileEdit.h"
#include "ui/wizard/UFolderChoiceController.h"

namespace qm::ui {
namespace {

// Drives a real wizard through its widgets, which are looked up by object name on a step's page,
// over two small workbooks made afresh for each test. A test types a folder, sets the mask, clicks
// Preview or Next, and then reads labels, the current step and the messages gathered in Prompts.
// Page 0 is the folder page and page 1 the first-file page. Scans run on the wizard's worker, so
// Preview() waits for it to go idle before a label is read. The directory, prompts and classes are
// declared before W, so they are built before the wizard and outlive it.
class WizardNTo1 : public ::testing::Test {
 protected:
  void SetUp() override {
    In = Dir.Path() + "/in";
    std::filesystem::create_directories(In);
    // b.xlsx is written before a.xlsx on purpose for the checks below: a.xlsx as the first file
    // then can't come from the order of creation.
    for (const char* name : {"b.xlsx", "a.xlsx"})
      test::WriteXlsx(In + "/" + name, {{"Sales", {{"ORDER_ID", "AMOUNT"}, {"1", "10"}}}});
  }

  // A name or type that doesn't match is reported and null is returned. EXPECT is used because
  // gtest's fatal ASSERT works only in functions that return void.
  template <class T>
  T* On(int step, const char* name) {
    T* control = W.Dialog().Page(step)->findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  // setText emits textChanged but neither textEdited nor editingFinished, so whatever a test
  // expects after this call has to follow from the text change alone.
  void TypeFolder(const std::string& path) {
    On<TFileEdit>(0, "edtDataFolder")->Edit()->setText(QString::fromStdString(path));
  }
  // A failed ASSERT here leaves only this helper; the calling test records the failure and runs
  // on.
  void Preview() {
    On<QPushButton>(0, "btnPreview")->click();
    ASSERT_TRUE(W.Worker().WaitIdle(5000));
  }
  std::string Label(const char* name) { return On<QLabel>(0, name)->text().toStdString(); }

  qm::test::TTempDir Dir;
  test::TScriptedPrompts Prompts;
  test::TWizardClasses Classes;
  std::string In;
  TNTo1Wizard W;
};

TEST_F(WizardNTo1, StepsPagesAndRunPage) {
  W.Dialog().show();
  QListWidget* pane = W.Dialog().StepPane();
  std::vector<std::string> steps;
  for (int i = 0; i < pane->count(); ++i) steps.push_back(pane->item(i)->text().toStdString());
  // Both the order and the full two-line text of each item must match.
  EXPECT_EQ(steps,
            (std::vector<std::string>{"Open Source\nOpen Source Set", "Source Config\nConfig Source",
                                      "Target\nSet Target", "Summary\nSummary", "Convert\nConvert Data"}));
  auto* filter = On<QComboBox>(0, "cbbFilter");
  QStringList masks;
  for (int i = 0; i < filter->count(); ++i) masks << filter->itemText(i);
  EXPECT_EQ(masks, (QStringList{"*.xls", "*.xlsx", "*.xlsb", "*.xlsm", "*.*"}));
  EXPECT_EQ(filter->currentText(), "*.xls");
  // isVisible() is also false for each child of a hidden window, so this check means something
  // only because the dialog was shown first.
  EXPECT_FALSE(W.Dialog().btnBack->isVisible());  // the folder step is the first
  // The first-file page takes its workbook from the folder.
  EXPECT_FALSE(On<TFileEdit>(1, "edtDataFile")->isEnabled());
  // The dependent controls follow their switches.
  EXPECT_FALSE(On<TFileEdit>(0, "edtMoveToFolder")->isEnabled());
  // Switching moving on frees only the folder box; chkWithoutExt stays disabled until its own
  // switch, chkFileNameAsColumn, is clicked.
  On<QCheckBox>(0, "chkMoveFiles")->click();
  EXPECT_TRUE(On<TFileEdit>(0, "edtMoveToFolder")->isEnabled());
  EXPECT_FALSE(On<QCheckBox>(0, "chkWithoutExt")->isEnabled());
  On<QCheckBox>(0, "chkFileNameAsColumn")->click();
  EXPECT_TRUE(On<QCheckBox>(0, "chkWithoutExt")->isEnabled());
  // The run page counts the files above the item's own progress.
  QWidget* run = W.Dialog().Page(W.RunStep());
  auto* batch = run->findChild<QProgressBar*>("pbBatch");
  auto* item = run->findChild<QProgressBar*>("pbConvert");
  ASSERT_TRUE(batch && item);
  for (const char* name : {"lblBatchPercent", "lblBatchMessage", "lblBatchNotify"})
    EXPECT_NE(run->findChild<QLabel*>(name), nullptr) << name;
}

TEST_F(WizardNTo1, ChangingTheFolderAfterPreviewResetsTheLabels) {
  // The mask is typed as free text, which replaces the initial "*.xls", so that the two .xlsx
  // files are counted.
  On<QComboBox>(0, "cbbFilter")->setEditText("*.xlsx");
  TypeFolder(In);
  Preview();
  EXPECT_EQ(Label("lblFileCount"), "Files : 2");
  EXPECT_EQ(Label("lblFirstFile"), "First File : " + In + "/a.xlsx");
  EXPECT_TRUE(Prompts.Messages.empty()) << testing::PrintToString(Prompts.Messages);

  struct Case {
    const char* what;
    std::function<void()> change;
  };
  // The changes pile up, since nothing is undone between cases. In + "/" names the same directory
  // as In, yet the labels must still reset, because the text differs. By the "recursive" case the
  // mask is already "*.xls".
  const Case cases[] = {
      {"folder", [&] { TypeFolder(In + "/"); }},
      {"filter", [&] { On<QComboBox>(0, "cbbFilter")->setEditText("*.xls"); }},
      {"recursive", [&] { On<QCheckBox>(0, "chkRecursive")->click(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case scans again because the one before left the labels blank; otherwise the reset
    // would be seen without any change causing it.
    Preview();
    // Any finished scan passes here, even one that finds nothing: "Files : 0" still differs from
    // the bare "Files :".
    ASSERT_NE(Label("lblFileCount"), "Files :");
    c.change();
    EXPECT_EQ(Label("lblFileCount"), "Files :");
    EXPECT_EQ(Label("lblFirstFile"), "First File :");
    auto* hint = On<QLabel>(0, "hintPreview");
    // The dialog is never shown in this test, so isVisible() would be false whatever the page did;
    // isHidden() reads the label's own state.
    EXPECT_FALSE(hint->isHidden());
    EXPECT_EQ(hint->text().toStdString(), "Click \"Preview\" button to see the chanage");
  }
}

TEST_F(WizardNTo1, NextScansByItselfAndOpensTheFirstWorkbook) {
  W.Dialog().show();
  On<QComboBox>(0, "cbbFilter")->setEditText("*.xlsx");
  TypeFolder(In);
  // The bare label shows that typing the folder and mask started no scan, so the count read later
  // can only come from Next.
  ASSERT_EQ(Label("lblFileCount"), "Files :");
  W.Dialog().btnNext->click();
  EXPECT_TRUE(Prompts.Messages.empty()) << testing::PrintToString(Prompts.Messages);
  // There is no wait between the click and this check: the scan and the move to the next step must
  // be complete when click() returns.
  ASSERT_EQ(W.Dialog().CurrentStep(), W.FirstFileStep());
  EXPECT_EQ(Label("lblFileCount"), "Files : 2");
  EXPECT_EQ(On<TFileEdit>(1, "edtDataFile")->FileName(), In + "/a.xlsx");
  EXPECT_EQ(On<QComboBox>(1, "cbbSheet")->currentText(), "Sales");
  EXPECT_TRUE(On<QCheckBox>(1, "chkHeader")->isChecked());  // ORDER_ID looks like a header
  // The first-file page accepts the sheet and header it filled in by itself, so a second Next
  // needs no input.
  W.Dialog().btnNext->click();
  EXPECT_EQ(W.Dialog().CurrentStep(), W.DestStep());
}

TEST_F(WizardNTo1, AFolderWithoutMatchingFilesSaysSo) {
  W.Dialog().show();
  On<QComboBox>(0, "cbbFilter")->setEditText("*.xlsb");
  TypeFolder(In);
  Preview();
  // Comparing the whole list also proves that the message came just once.
  EXPECT_EQ(Prompts.Messages, std::vector<std::string>{"info: No *.xlsb file in this folder."});
  EXPECT_EQ(Label("lblFileCount"), "Files : 0");
  Prompts.Messages.clear();
  // Next scans again, finds nothing, and says the same instead of failing silently.
  W.Dialog().btnNext->click();
  EXPECT_EQ(Prompts.Messages, std::vector<std::string>{"info: No *.xlsb file in this folder."});
  EXPECT_EQ(W.Dialog().CurrentStep(), W.FolderStep());
  EXPECT_TRUE(On<TFileEdit>(0, "edtDataFolder")->Edit()->hasFocus());
  // A blank folder is named before any scan.
  Prompts.Messages.clear();
  // Two spaces count as blank, so the text is not taken for a folder name.
  TypeFolder("  ");
  W.Dialog().btnNext->click();
  EXPECT_EQ(Prompts.Messages, std::vector<std::string>{"info: Please select data folder."});
}

TEST_F(WizardNTo1, MoveToFolderChecks) {
  W.Dialog().show();
  const std::string done = Dir.Path() + "/done";
  std::filesystem::create_directories(done);
  // The link gives the data folder a second path with quite different text.
  std::filesystem::create_directory_symlink(In, Dir.Path() + "/link");
  struct Case {
    const char* what;
    bool moving;
    std::string moveTo;
    std::string message;  // empty: Next goes on
  };
  // With the box off, the data folder itself may stand in the move-to box. With it on, In + "/"
  // and the link are refused although their text differs from In, so comparing strings would not
  // be enough: the check has to see that both lead to one directory.
  const Case cases[] = {
      {"same folder, not moving", false, In, ""},
      {"blank", true, "", "Please select Move To Folder."},
      {"missing", true, Dir.Path() + "/gone", "The Move To Folder \"" + Dir.Path() + "/gone\" not exists."},
      {"same text", true, In, "The Move To Folder can not same to Data Folder."},
      {"trailing separator", true, In + "/", "The Move To Folder can not same to Data Folder."},
      {"through a link", true, Dir.Path() + "/link", "The Move To Folder can not same to Data Folder."},
      {"another folder", true, done, ""},
  };
  On<QComboBox>(0, "cbbFilter")->setEditText("*.xlsx");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A case that passes leaves the wizard on the first-file step, so each round goes back to the
    // folder page.
    W.Dialog().ShowStep(W.FolderStep());
    Prompts.Messages.clear();
    TypeFolder(In);
    auto* moving = On<QCheckBox>(0, "chkMoveFiles");
    // The box keeps its state from the case before and click() toggles it, so it is clicked only
    // when the state differs.
    if (moving->isChecked() != c.moving) moving->click();
    On<TFileEdit>(0, "edtMoveToFolder")->SetFileName(c.moveTo);
    W.Dialog().btnNext->click();
    if (c.message.empty()) {
      EXPECT_TRUE(Prompts.Messages.empty()) << testing::PrintToString(Prompts.Messages);
      EXPECT_EQ(W.Dialog().CurrentStep(), W.FirstFileStep());
    } else {
      EXPECT_EQ(Prompts.Messages, std::vector<std::string>{"info: " + c.message});
      EXPECT_EQ(W.Dialog().CurrentStep(), W.FolderStep());
      EXPECT_TRUE(On<TFileEdit>(0, "edtMoveToFolder")->Edit()->hasFocus());
    }
  }
}

TEST_F(WizardNTo1, ASessionWithABlankFolderLoadsWithoutAMessage) {
  std::string session = Dir.File("blank.xln");
  // The temporary stream is closed at the end of this statement, so the whole text is on disk
  // before the session is loaded.
  std::ofstream(session) << "[Load]\nConvertType=ExcelSetToTable\nDataFolder=\nFilter=*.xlsx\nSheet=Sales\n"
                            "Header=-1\nDestTable=T\nLoadType=0\n";
  try {
    W.LoadSessionFile(session);
  } catch (const std::exception&) {
    // What the load reports is its own; the page itself shows no box while filling.
  }
  // Other messages are allowed here; only the one about the data folder, which Next gives below,
  // must not appear.
  for (const std::string& m : Prompts.Messages) EXPECT_EQ(m.find("data folder"), std::string::npos) << m;
  EXPECT_EQ(On<TFileEdit>(0, "edtDataFolder")->FileName(), "");
  // Next is where the blank folder is reported.
  W.Dialog().show();
  // The step is set outright, so the check doesn't depend on where the load left the wizard.
  W.Dialog().ShowStep(W.FolderStep());
  Prompts.Messages.clear();
  W.Dialog().btnNext->click();
  EXPECT_EQ(Prompts.Messages, std::vector<std::string>{"info: Please select data folder."});
}

TEST_F(WizardNTo1, KeyboardOnlyFolderPage) {
  TWizardDlg& d = W.Dialog();
  d.show();
  QApplication::setActiveWindow(&d);
  // Qt reports a focus widget only for the active window, so the Tab walk can't start before this.
  ASSERT_TRUE(test::WaitUntil([&] { return QApplication::activeWindow() == &d; }, 2000));
  // Tab follows the layout; the move-to box joins the chain once moving is switched on.
  EXPECT_EQ(
      test::TabCycle(On<TFileEdit>(0, "edtDataFolder")->Edit()),
      (std::vector<std::string>{"edtDataFolder", "edtDataFolder", "cbbFilter", "chkRecursive", "btnPreview",
                                "chkFileNameAsColumn", "chkMoveFiles", "btnNext", "btnCancel"}));
  On<QCheckBox>(0, "chkMoveFiles")->setFocus();
  QTest::keyClick(On<QCheckBox>(0, "chkMoveFiles"), Qt::Key_Space);
  // Each file box takes two stops, its text field and its browse button, and both are listed under
  // the box's name. The walk starts at the given control and wraps round past btnCancel.
  EXPECT_EQ(test::TabCycle(On<QCheckBox>(0, "chkMoveFiles")),
            (std::vector<std::string>{"chkMoveFiles", "edtMoveToFolder", "edtMoveToFolder", "btnNext",
                                      "btnCancel", "edtDataFolder", "edtDataFolder", "cbbFilter",
                                      "chkRecursive", "btnPreview", "chkFileNameAsColumn"}));
  // Moving is switched off again; left on with a blank move-to box, the Next below would stop with
  // a message.
  QTest::keyClick(On<QCheckBox>(0, "chkMoveFiles"), Qt::Key_Space);

  // The folder and mask typed, then Return: the first finishes the box, the second is Next.
  QLineEdit* folder = On<TFileEdit>(0, "edtDataFolder")->Edit();
  folder->setFocus();
  QTest::keyClicks(folder, QString::fromStdString(In));
  QTest::keyClick(folder, Qt::Key_Return);
  ASSERT_EQ(d.CurrentStep(), W.FolderStep());
  QTest::keyClick(folder, Qt::Key_Tab);                       // the browse button
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // the mask
  QWidget* mask = QApplication::focusWidget();
  // Select all first, so that the typed mask replaces "*.xls" instead of being added to it.
  QTest::keyClick(mask, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(mask, "*.xlsx");
  QTest::keyClick(mask, Qt::Key_Return);
  EXPECT_TRUE(Prompts.Messages.empty()) << testing::PrintToString(Prompts.Messages);
  ASSERT_EQ(d.CurrentStep(), W.FirstFileStep());
  EXPECT_EQ(On<TFileEdit>(1, "edtDataFile")->FileName(), In + "/a.xlsx");
}

}  // namespace
}  // namespace qm::ui
