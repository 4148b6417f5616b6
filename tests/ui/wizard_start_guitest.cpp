// Reaching the 1 To 1 wizard from the main window: the start dialog shows
// only the links whose windows exist, "Import From 1 File To 1 Table" goes
// through "Select Convert Type" to the wizard, and a recent session opens the
// wizard at its summary.
#include <gtest/gtest.h>

#include <QAction>
#include <QCommandLinkButton>
#include <QDialog>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "UiWorkbooks.h"
#include "WizardTestSupport.h"
#include "db/UDBLogon.h"
#include "session/UConvertSessionObjectFactory.h"
#include "ui/main/UMainController.h"
#include "ui/main/UMainForm.h"
#include "ui/main/UStartTaskDlg.h"
#include "ui/wizard/UConvertSessionViewController.h"
#include "ui/wizard/UWizardDlg.h"

namespace qm::ui {
namespace {

// Runs the main window's ways into the wizards with real modal dialogs. A modal dialog blocks the
// call that opens it, so each test first registers a handler with WhenModal and then triggers the
// action. The handler notes what it sees in a local variable and closes the dialog, which lets the
// blocked call return, and the test compares the notes afterwards. If no dialog opens, the
// variable stays empty and the comparison fails.
class WizardStart : public ::testing::Test {
 protected:
  // Runs before each test body, but after the members below have been constructed.
  void SetUp() override { RegisterLogonClasses(); }

  qm::test::TTempDir Dir;
  test::TScriptedPrompts Prompts;
  test::TWizardClasses Classes;
  TDBLogon Logon{"Oracle"};
  TMainForm Form;
  // Built from Form and Logon, so it must be declared after both.
  TMainController Controller{Form, Logon};
};

TEST_F(WizardStart, StartDialogShowsOnlyLinksThatOpenSomething) {
  // The logged-on state is set by hand; the test goes through no logon dialog.
  Controller.SetLoggedOn(true);
  std::vector<std::pair<std::string, bool>> seen;
  test::WhenModal(
      [&](QWidget* w) {
        // isVisible() is true only while the window around the widget is shown too, so the links
        // are read inside the handler, before the dialog closes.
        for (const char* name : {"lnkWizard1To1", "lnkSession1To1", "btnRecent1To1", "lnkWizardNTo1",
                                 "lnkSessionNTo1", "btnRecentNTo1"})
          seen.emplace_back(name, w->findChild<QWidget*>(name)->isVisible());
        // Ends the dialog without choosing a task, so that ShowStartDialog returns.
        static_cast<QDialog*>(w)->reject();
      },
      5000, "StartTaskDlg");
  Controller.ShowStartDialog();
  // The pairs are compared in the order of the name list above, so both lists must be changed
  // together.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"lnkWizard1To1", true},
                                                             {"lnkSession1To1", true},
                                                             {"btnRecent1To1", true},
                                                             {"lnkWizardNTo1", true},
                                                             {"lnkSessionNTo1", true},
                                                             {"btnRecentNTo1", true}}));
}

// Two modal windows follow each other here, so the handlers are nested: the one for the wizard is
// registered while the type selection is still open, since accepting that dialog is what leads to
// the wizard.
TEST_F(WizardStart, ImportActionGoesThroughSelectConvertTypeToTheWizard) {
  Controller.SetLoggedOn(true);
  std::string wizardTitle;
  test::WhenModal(
      [&](QWidget* select) {
        EXPECT_EQ(select->windowTitle().toStdString(), "Select Convert Type");
        test::WhenModal(
            [&](QWidget* wizard) {
              wizardTitle = wizard->windowTitle().toStdString();
              static_cast<QDialog*>(wizard)->reject();
            },
            5000, "ConvertWizard");
        // Accepts the dialog with its preselected type; this has to come after the inner
        // registration.
        static_cast<QDialog*>(select)->accept();
      },
      5000, "SelectSourceFileTypeDlg");
  Form.Action("act1To1")->trigger();
  // The title is that of the step shown, so "Source" means that a new wizard starts at its first
  // page.
  EXPECT_EQ(wizardTitle, "Source");
}

TEST_F(WizardStart, RecentSessionOpensTheWizardAtTheSummary) {
  std::string book = Dir.File("b.xlsx");
  test::WriteXlsx(book, {{"S", {{"ID"}, {"1"}}}});
  std::string session = Dir.File("s.xlf");
  // The temporary stream closes at the end of the statement, so the session is fully on disk
  // before it is opened.
  std::ofstream(session) << "[Load]\nConvertType=ExcelToTable\nSourceFile=" << book
                         << "\nSheet=S\nHeader=-1\nDestTable=T\nLoadType=0\n";
  std::string title;
  test::WhenModal(
      [&](QWidget* wizard) {
        title = wizard->windowTitle().toStdString();
        static_cast<QDialog*>(wizard)->reject();
      },
      5000, "ConvertWizard");
  Controller.OpenRecentSession(TSessionKind::OneToOne, session);
  // A session that names its source, sheet and table skips the earlier pages.
  EXPECT_EQ(title, "Summary");
}

TEST_F(WizardStart, NTo1ActionAndRecentSessionOpenTheFolderWizard) {
  Controller.SetLoggedOn(true);
  std::string title;
  // Used for both openings; it writes to title by reference, so each one replaces the title noted
  // before.
  auto closeWizard = [&](QWidget* wizard) {
    title = wizard->windowTitle().toStdString();
    static_cast<QDialog*>(wizard)->reject();
  };
  test::WhenModal(closeWizard, 5000, "ConvertWizard");
  Form.Action("actNTo1")->trigger();
  EXPECT_EQ(title, "Open Source");

  const std::string folder = Dir.File("in");
  std::filesystem::create_directories(folder);
  // One small workbook that fits the filter *.xlsx, so the folder named by the session is not
  // empty.
  test::WriteXlsx(folder + "/a.xlsx", {{"S", {{"ID"}, {"1"}}}});
  const std::string session = Dir.File("s.xln");
  std::ofstream(session) << "[Load]\nConvertType=ExcelSetToTable\nDataFolder=" << folder
                         << "\nFilter=*.xlsx\nSheet=S\nHeader=-1\nDestTable=T\nLoadType=0\n";
  // Cleared so that the check below can see only a title noted by the second wizard.
  title.clear();
  // Registered again, since this second opening needs a handler waiting before the call blocks.
  test::WhenModal(closeWizard, 5000, "ConvertWizard");
  Controller.OpenRecentSession(TSessionKind::NToOne, session);
  EXPECT_EQ(title, "Summary");
}

}  // namespace
}  // namespace qm::ui
