// The main window offscreen: the logged-off state, logoff asking the child
// windows last first, the tab pager's rules, the options, the start
// dialog's recent entries, the worker, the guard, and the start without a display.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QThread>
#include <QToolButton>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "common/UFolders.h"
#include "common/UKeyValueStore.h"
#include "common/ULog.h"
#include "common/UMyIniFile.h"
#include "common/USettings.h"
#include "db/UDBLogon.h"
#include "session/URecentFileList.h"
#include "ui/common/UGuiErrors.h"
#include "ui/common/UWorker.h"
#include "ui/main/UMainController.h"
#include "ui/main/UMainForm.h"
#include "ui/main/UMdiPager.h"
#include "ui/main/UOracleLoadOptionDlg.h"
#include "ui/main/UTextDlg.h"

namespace qm::ui {
namespace {

// A child window that records its close and may refuse it.
class TChild : public QWidget {
 public:
  // The log is kept by reference and must outlive any close of the child; several children share
  // one log, which gives the order in which they were asked.
  TChild(std::vector<std::string>& log, std::string name, bool refuse)
      : FLog(log), FName(std::move(name)), FRefuse(refuse) {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    // Recorded before the decision, so a child that refuses appears in the log too.
    FLog.push_back(FName);
    // An ignored close event makes close() return false and keeps the window open, sub window
    // included.
    if (FRefuse)
      e->ignore();
    else
      e->accept();
  }

 private:
  std::vector<std::string>& FLog;
  std::string FName;
  bool FRefuse;
};

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override { RegisterLogonClasses(); }
  qm::test::TTempDir Dir;
  test::TScriptedPrompts Prompts;
  TDBLogon Logon{"Oracle"};
  TMainForm Form;
  // Declared after Form and Logon, which it is built on, and therefore destroyed before them.
  TMainController Controller{Form, Logon};
};

// Qt reports a hidden action as disabled; the state it takes when its window
// is built and the action shown is what the logon sets.
bool EnabledWhenShown(QAction* action) {
  if (action->isVisible()) return action->isEnabled();
  // Shown for just long enough to read the state, then hidden again, so later visibility checks
  // see the action as it was.
  action->setVisible(true);
  bool enabled = action->isEnabled();
  action->setVisible(false);
  return enabled;
}

const char* const LoggedOnSet[] = {
    "actLogoff", "actQuery", "actOpen1To1Session", "actOpenNTo1Session", "actOpenSql",
    "act1To1",   "actNTo1",  "actCreateBatchFile", "actSelectTask"};

TEST_F(MainWindow, LoggedOffStateMenusAndHiddenActions) {
  EXPECT_EQ(Form.windowTitle(), "Quillmet");
  EXPECT_TRUE(Form.Action("actLogon")->isEnabled());
  EXPECT_TRUE(Form.Action("actExit")->isEnabled());
  for (const char* a : LoggedOnSet) EXPECT_FALSE(EnabledWhenShown(Form.Action(a))) << a;
  EXPECT_FALSE(Form.SelectTaskButton()->isEnabled());
  EXPECT_FALSE(Form.SchemaCombo()->isEnabled());
  // Windows of later work exist but are hidden.
  for (const char* a : {"actViewTableData"}) EXPECT_FALSE(Form.Action(a)->isVisible()) << a;
  for (const char* a :
       {"act1To1", "actOpen1To1Session", "actNTo1", "actOpenNTo1Session", "actCreateBatchFile"})
    EXPECT_TRUE(Form.Action(a)->isVisible()) << a;
  EXPECT_EQ(Form.Action("actAbout")->text(), "&About Quillmet");
  // Every top menu has a mnemonic.
  QStringList menus;
  // The ampersand marks the Alt letter, so "&Options" answers to Alt+O. The whole list is
  // compared: an added, missing or moved menu fails.
  for (QAction* m : Form.menuBar()->actions()) menus << m->text();
  EXPECT_EQ(menus, (QStringList{"&File", "&Database", "&Tools", "&Options", "&Window", "&Help"}));
  EXPECT_FALSE(Form.Action("actCascade")->isEnabled());
  // An unknown action name throws instead of giving a null pointer, so a misspelt name in these
  // tests shows up at once.
  EXPECT_THROW(Form.Action("actNoSuch"), Exception);
}

TEST_F(MainWindow, LogoffClosesChildrenLastFirstAndStopsAtARefusal) {
  struct Case {
    const char* name;
    // Index into the names a, b, c. With 1, c closes, b is asked and refuses, and a is not asked
    // at all: the log holds c and b, two windows are left and Logoff returns false.
    int refusing;  // -1: none
    std::vector<std::string> asked;
    int left;
    bool loggedOff;
  };
  const Case cases[] = {
      {"all agree", -1, {"c", "b", "a"}, 0, true},
      {"the middle refuses", 1, {"c", "b"}, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) Form.Pager().AddForm(new TChild(log, names[i], i == c.refusing), names[i]);
    EXPECT_EQ(Controller.Logoff(), c.loggedOff);
    EXPECT_EQ(log, c.asked);
    EXPECT_EQ(Form.Pager().Count(), c.left);
    if (c.loggedOff) {
      EXPECT_EQ(Form.windowTitle(), "Quillmet -- Not Logged On");
    }
    // Deleted rather than closed, as the refusing child would turn a close away. This has to
    // happen within the round, because the children refer to the log that ends with it, and the
    // next case counts from zero.
    for (QMdiSubWindow* w : Form.MdiArea().subWindowList()) delete w;
    QApplication::processEvents();
  }
  EXPECT_TRUE(Form.Action("actLogon")->isEnabled());
}

TEST_F(MainWindow, PagerActivatesCloseNeighbourAndRenamesAsTyped) {
  std::vector<std::string> log;
  auto add = [&](const char* n) { return Form.Pager().AddForm(new TChild(log, n, false), n); };
  QMdiSubWindow* first = add("one");
  add("two");
  add("three");
  // A newly added window becomes the active one, here the third, at index 2.
  EXPECT_EQ(Form.Pager().ActiveIndex(), 2);
  EXPECT_TRUE(Form.Action("actCascade")->isEnabled());

  // Closing the first activates the last.
  first->close();
  QApplication::processEvents();
  ASSERT_EQ(Form.Pager().Count(), 2);
  // With "one" gone, "two" moves to index 0 and "three" to index 1, so the active index is 1
  // although the active window is the same as before.
  EXPECT_EQ(Form.Pager().ActiveIndex(), 1);
  EXPECT_EQ(Form.Pager().TabCaption(1), "three");
  // Pager and MDI area must agree on the active window.
  EXPECT_EQ(Form.MdiArea().activeSubWindow()->windowTitle(), "three");

  // Closing another activates the one before it.
  Form.Pager().Activate(1);
  Form.MdiArea().activeSubWindow()->close();
  QApplication::processEvents();
  EXPECT_EQ(Form.Pager().Count(), 1);
  EXPECT_EQ(Form.Pager().ActiveIndex(), 0);

  struct Case {
    const char* typed;
    const char* caption;
  };
  // The cases build on each other: the two blank names leave "two" in place, so the one that
  // really renames comes last. Blanks around a real name are kept, not trimmed.
  const Case renames[] = {{"   ", "two"}, {"", "two"}, {"  x ", "  x "}};
  for (const Case& r : renames) {
    SCOPED_TRACE(r.typed);
    Form.Pager().RenameTab(0, r.typed);
    EXPECT_EQ(Form.Pager().TabCaption(0).toStdString(), r.caption);
    EXPECT_EQ(Form.Pager().ChildAt(0)->windowTitle().toStdString(), r.caption);
  }
  Form.MdiArea().closeAllSubWindows();
  QApplication::processEvents();
  EXPECT_EQ(Form.Pager().Count(), 0);
  // The form is not shown in this test, so isVisible() would be false in any case; isVisibleTo()
  // tells whether the tab bar itself has been hidden.
  EXPECT_FALSE(Form.findChild<QTabBar*>("pgcChild")->isVisibleTo(&Form));
  EXPECT_FALSE(Form.Action("actCascade")->isEnabled());
}

TEST_F(MainWindow, TileHorizontallyStacksAndVerticallySetsSideBySide) {
  std::vector<std::string> log;
  Form.resize(900, 600);
  Form.show();
  QMdiSubWindow* a = Form.Pager().AddForm(new TChild(log, "a", false), "a");
  QMdiSubWindow* b = Form.Pager().AddForm(new TChild(log, "b", false), "b");
  // Read after resize and show, since the expected rectangles are derived from the real size of
  // the viewport.
  const QRect area = Form.MdiArea().viewport()->rect();
  Form.Action("actTileHorizontally")->trigger();
  EXPECT_EQ(a->geometry(), QRect(0, 0, area.width(), area.height() / 2));
  // The halves come from integer division: in a viewport 501 pixels high, a would be 250 high and
  // b would start at 250. Which window takes the odd pixel is left open, as b's height is not
  // checked.
  EXPECT_EQ(b->geometry().top(), area.height() / 2);
  EXPECT_EQ(b->geometry().width(), area.width());
  Form.Action("actTileVertically")->trigger();
  EXPECT_EQ(a->geometry(), QRect(0, 0, area.width() / 2, area.height()));
  EXPECT_EQ(b->geometry().left(), area.width() / 2);
  EXPECT_EQ(b->geometry().height(), area.height());
  Form.hide();
}

TEST_F(MainWindow, OptionsStoredAsTypedAndInForceWithoutRestart) {
  TOracleLoadOptionDlg dialog;
  Controller.FillOptions(dialog);
  EXPECT_EQ(dialog.DefaultFieldType(), "nvarchar2(255)");
  dialog.SetDateLanguage("klingon");  // typed, not in the list
  dialog.SetFieldTypes({"varchar2(10)"}, "varchar2(4000 char)");
  dialog.SetNotCreateEmptyExportFile(true);
  ASSERT_TRUE(Controller.StoreOptions(dialog));
  // A reader of its own proves that the values reached the file; the Instance() checks below cover
  // the copies in memory.
  TIniFile ini(ConfigIniPath());
  EXPECT_EQ(ini.ReadString("Oracle", "NLS_DATE_LANGUAGE", ""), "klingon");
  EXPECT_EQ(ini.ReadString("DBImport", "DefaultFieldType", ""), "varchar2(4000 char)");
  EXPECT_EQ(ini.ReadString("DBExport", "NotCreateEmptyExportFile", ""), "1");
  EXPECT_EQ(TOracleSettings::Instance().NLS_DATE_LANGUAGE, "klingon");
  EXPECT_EQ(TDBImportSettings::Instance().DefaultFieldType, "varchar2(4000 char)");
  EXPECT_TRUE(TDBExportSettings::Instance().NotCreateEmptyExportFile);

  // A config.ini that cannot be written: an error naming it, nothing changed in memory.
  std::filesystem::remove(ConfigIniPath());
  // A directory in the file's place cannot be opened for writing, even by root, whom permission
  // bits would not stop. The file has to be removed first to free the name.
  std::filesystem::create_directory(ConfigIniPath());
  dialog.SetDateLanguage("GERMAN");
  EXPECT_FALSE(Controller.StoreOptions(dialog));
  ASSERT_FALSE(Prompts.Messages.empty());
  EXPECT_NE(Prompts.Messages.back().find(ConfigIniPath()), std::string::npos) << Prompts.Messages.back();
  // Still the value from the first store: "GERMAN" must not take effect in memory when it could
  // not be saved.
  EXPECT_EQ(TOracleSettings::Instance().NLS_DATE_LANGUAGE, "klingon");
  // The settings are shared by the whole process, so the values stored here would otherwise reach
  // later tests.
  ResetSettings();
}

TEST_F(MainWindow, RecentSessionThatIsGoneIsReportedAndLeavesTheList) {
  std::string kept = Dir.Write("kept.xlf", "[Session]\n");
  // Just a path: no file is written there, which is what makes this entry the missing one.
  std::string gone = Dir.File("gone.xlf");
  TRecentFileList list("SessionList");
  list.Add(kept);
  list.Add(gone);
  QString requested;
  // A plain functor connection runs directly on emission, so the path is known as soon as
  // OpenRecentSession returns.
  QObject::connect(&Controller, &TMainController::sessionFileRequested,
                   [&](TSessionKind, const QString& p) { requested = p; });
  // Caught by hand rather than with EXPECT_THROW because the message, path included, is checked as
  // well.
  try {
    Controller.OpenRecentSession(TSessionKind::OneToOne, gone);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Can not find file: " + gone);
  }
  EXPECT_EQ(list.Items(), TStringList{kept});
  Controller.OpenRecentSession(TSessionKind::OneToOne, kept);
  EXPECT_EQ(requested.toStdString(), kept);
}

TEST_F(MainWindow, StartDialogSettingWrittenAtOnce) {
  EXPECT_TRUE(Controller.Settings().ShowLaunch);  // absent value: shown
  // Set up before ShowStartDialog, which would otherwise wait on a dialog that nobody closes.
  test::WhenModal([](QWidget* dialog) {
    // The box says the opposite of ShowLaunch: ticked is stored as "-1" and means do not show,
    // unticked is "0". Three clicks go on, off, on, so the dialog ends with "-1" and ShowLaunch
    // false, and rejecting it does not take that back.
    auto* box = dialog->findChild<QAbstractButton*>("chkNotShowLaunch");
    box->click();
    // Written while the dialog is still open.
    EXPECT_EQ(RegReadString(ProductRegistryKey, "NotShowLaunch"), "-1");
    box->click();
    EXPECT_EQ(RegReadString(ProductRegistryKey, "NotShowLaunch"), "0");
    box->click();
    static_cast<QDialog*>(dialog)->reject();
  });
  Controller.ShowStartDialog();
  EXPECT_FALSE(Controller.Settings().ShowLaunch);
  // Loaded afresh, to show that the choice is in the store and not just in the controller's copy.
  TAppSettings read;
  read.Load();
  EXPECT_FALSE(read.ShowLaunch);
}

TEST_F(MainWindow, DatabaseInformationIsEmptyWithoutConnectionAndCopiesItsText) {
  EXPECT_EQ(Controller.DatabaseInfoText(), "");
  TDBInfoDlg dialog;
  dialog.SetText("[Target DB]\nDB Type: Oracle\nVersion: 19c\n");
  dialog.findChild<QAbstractButton*>("btnCopy")->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "[Target DB]\nDB Type: Oracle\nVersion: 19c\n");
}

TEST(Worker, ProgressIsCoalescedAndResultsComeBackOnTheGuiThread) {
  TWorker worker;
  std::vector<qint64> drawn;
  QObject::connect(&worker, &TWorker::progressChanged,
                   [&](qint64 p, qint64, const QString&) { drawn.push_back(p); });
  std::thread::id jobThread;
  bool doneOnGui = false;
  TJob job;
  job.Title = "Counting";
  // Captures locals of the test by reference, so the worker has to be idle before the test leaves
  // their scope.
  job.Run = [&](TJobContext& c) {
    jobThread = std::this_thread::get_id();
    for (int i = 1; i <= 200000; ++i) c.SetProgress(i, 200000);
  };
  job.OnDone = [&] { doneOnGui = QThread::currentThread() == QCoreApplication::instance()->thread(); };
  worker.Start(std::move(job));
  EXPECT_TRUE(worker.Busy());
  EXPECT_THROW(worker.Start(TJob{}), Exception);  // one job at a time
  // OnDone is expected on this very thread, so it can run just because WaitIdle lets it while
  // waiting.
  ASSERT_TRUE(worker.WaitIdle(10000));
  EXPECT_NE(jobThread, std::this_thread::get_id());
  EXPECT_TRUE(doneOnGui);
  ASSERT_FALSE(drawn.empty());
  // Intermediate values may be dropped, but the final one has to arrive, or a bar would stop short
  // of the end.
  EXPECT_EQ(drawn.back(), 200000);
  EXPECT_LT(drawn.size(), 1000u);  // coalesced, not one draw per row

  // An exception of the job is handed back; a stop reaches the job.
  std::string failure;
  TJob failing;
  // Polls for the stop every millisecond and ends by throwing, so without the Stop() below the
  // wait would time out.
  failing.Run = [](TJobContext& c) {
    while (!c.StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    throw Exception("stopped here");
  };
  // Atomic, so the check holds whichever thread calls OnStop.
  std::atomic<bool> stopCalled{false};
  failing.OnStop = [&] { stopCalled = true; };
  failing.OnFailed = [&](const std::string& m) { failure = m; };
  worker.Start(std::move(failing));
  EXPECT_TRUE(worker.CanStop());
  worker.Stop();
  ASSERT_TRUE(worker.WaitIdle(10000));
  EXPECT_TRUE(stopCalled);
  // A job that throws after a stop still ends in OnFailed, with the exception's own text.
  EXPECT_EQ(failure, "stopped here");
}

TEST(Guard, ExceptionIsLoggedShownAndDoesNotEscape) {
  test::TScriptedPrompts prompts;
  TMemoryLogAppender appender;
  appender.SetErrorThreshold();
  // The global log keeps a pointer to this local object, which must be taken out again before the
  // test ends.
  TLog::Global().AddAppender(&appender);
  Guard([] { throw Exception("boom in a slot"); });
  Guard([] { throw EAbort(); });  // a stop is no error
  TLog::Global().RemoveAppender(&appender);
  // Exactly one message for two guarded calls: the EAbort one leaves no prompt.
  EXPECT_EQ(prompts.Messages, std::vector<std::string>{"error: boom in a slot"});
  EXPECT_NE(appender.Text().find("[error]\tboom in a slot"), std::string::npos) << appender.Text();
}

TEST(DesktopStart, WithoutDisplayOneLineAndStatusOne) {
  std::string exe = std::string(QUILLMET_BINARY_DIR) + "/src/quillmet";
  ASSERT_TRUE(FileExists(exe)) << exe;
  qm::test::TTempDir dir(false);
  std::string out = dir.File("out.txt");
  // All three variables are removed because the child would otherwise inherit a display or a
  // forced Qt platform from the test run. The configuration goes to the temporary folder, and 2>&1
  // stands after the redirection so that both streams end up in the file.
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME=" + dir.Path() +
                    " " + exe + " >" + out + " 2>&1";
  int status = std::system(cmd.c_str());
  // system() returns a wait status, not the exit code: on Linux an exit with 1 arrives as 256 and
  // has to be unpacked by the macros.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Counts line ends over both output streams, so an extra warning from a library would fail the
  // test too.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("needs a graphical display"), std::string::npos) << text;
}

}  // namespace
}  // namespace qm::ui
