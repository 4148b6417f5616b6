/*
 * Drives the wizard, the task list and the properties dialog for scheduled tasks through their
 * real widgets, found by object name, and checks what reaches the crontab. A click or key goes
 * from the window to the task controller and its scheduler, which works on a fake crontab, so
 * tests compare the table text and can make reads or writes fail. Questions and errors go to the
 * scripted prompts: answers are set before the action and messages are read after it. Modal
 * windows block their caller, so the code that closes them is registered before they are opened.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "UiTestSupport.h"
#include "tasks/TaskFixtures.h"
#include "ui/main/UMainForm.h"
#include "ui/tasks/UTaskController.h"
#include "ui/tasks/UTaskListForm.h"
#include "ui/tasks/UTaskPropsDlg.h"
#include "ui/tasks/UTaskWizard.h"
#include "ui/tasks/UTriggerEditor.h"

namespace qm::ui {
namespace {

// Each test gets a new instance and with it an empty crontab, its own controller and an empty
// message list.
class TaskWindows : public ::testing::Test {
 protected:
  qm::test::TFakeCrontab Cron;
  // Tasks is initialised from Cron, so Cron has to be declared before it: members are constructed
  // in the order of declaration.
  TTaskController Tasks{Cron.Scheduler()};
  test::TScriptedPrompts Prompts;

  // A missing widget is recorded with its name and the null pointer is still returned. ASSERT_NE
  // cannot be used here, because it returns without a value.
  template <class T>
  static T* Child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  // A wizard on the Task Name page for /bin/sh.
  std::unique_ptr<TTaskWizard> WizardAtName(const char* name, int triggerIndex) {
    auto w = std::make_unique<TTaskWizard>(Tasks, "/bin/sh");
    Child<QLineEdit>(w.get(), "edtParameters")->setText("-c true");
    Child<QPushButton>(w.get(), "btnNext")->click();
    EXPECT_EQ(w->CurrentPage(), TTaskWizard::PageTaskName);
    Child<QLineEdit>(w.get(), "edtTaskName")->setText(name);
    // The tests use index 2 for weekly, 3 for monthly and 4 for system startup. An empty name is
    // allowed here, and Next then stays disabled.
    Child<QComboBox>(w.get(), "cbTriggerType")->setCurrentIndex(triggerIndex);
    return w;
  }
};

TEST_F(TaskWindows, WizardRefusesQuillmetWithoutWhatToRun) {
  TTaskWizard w(Tasks, "/usr/bin/quillmet");
  auto* next = Child<QPushButton>(&w, "btnNext");
  // The parameters are still empty, so Next must stay on the first page and give one message that
  // names the accepted parameters.
  next->click();
  EXPECT_EQ(w.CurrentPage(), TTaskWizard::PageCustomData);
  ASSERT_EQ(Prompts.Messages.size(), 1u);
  EXPECT_NE(Prompts.Messages[0].find("session=, workspace= or sql="), std::string::npos)
      << Prompts.Messages[0];
  Child<QLineEdit>(&w, "edtParameters")->setText("session=/data/load.xlf");
  next->click();
  EXPECT_EQ(w.CurrentPage(), TTaskWizard::PageTaskName);
  // The task name is not appended to the parameters.
  EXPECT_EQ(w.Task().Parameters, "session=/data/load.xlf");
}

TEST_F(TaskWindows, WizardNextNeedsANameAndWeekdaysOrMonths) {
  // Each case names the trigger's index in the combo box and the one check box that is enough to
  // complete its details page.
  struct Case {
    const char* What;
    int Trigger;
    const char* Check;  // the box that makes the details complete
  } cases[] = {{"weekly", 2, "cbWeekday3"}, {"monthly", 3, "cbMonth5"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto w = WizardAtName("", c.Trigger);
    auto* next = Child<QPushButton>(w.get(), "btnNext");
    // The name is empty, so Next is disabled on the name page. On the details page it is disabled
    // again until a weekday or a month is ticked.
    EXPECT_FALSE(next->isEnabled());
    Child<QLineEdit>(w.get(), "edtTaskName")->setText("job");
    EXPECT_TRUE(next->isEnabled());
    next->click();
    ASSERT_EQ(w->CurrentPage(), TTaskWizard::PageTriggerDetails);
    EXPECT_FALSE(next->isEnabled());
    Child<QCheckBox>(w.get(), c.Check)->setChecked(true);
    EXPECT_TRUE(next->isEnabled());
    next->click();
    EXPECT_EQ(w->CurrentPage(), TTaskWizard::PageFinish);
    // The same button serves as Next and Finish; the ampersand marks its Alt key.
    EXPECT_EQ(next->text(), "&Finish");
  }
}

TEST_F(TaskWindows, WizardStartUpSkipsTheDetailsBothWays) {
  // Startup has no details to fill in, so Next goes from the name straight to the last page and
  // Back returns straight to the name.
  auto w = WizardAtName("boot", 4);
  Child<QPushButton>(w.get(), "btnNext")->click();
  EXPECT_EQ(w->CurrentPage(), TTaskWizard::PageFinish);
  EXPECT_EQ(Child<QLabel>(w.get(), "lblSchedule")->text(), "At system startup");
  Child<QPushButton>(w.get(), "btnBack")->click();
  EXPECT_EQ(w->CurrentPage(), TTaskWizard::PageTaskName);
}

// Replacing asks first; No stays on the name page. Finish failing keeps the
// old task and the wizard; Finish succeeding replaces it.
TEST_F(TaskWindows, WizardReplacePromptAndFinishFailingLeavesTheOldTask) {
  Tasks.Scheduler().Save(qm::test::ShellTask("job", "-c true"), false, "");
  // The crontab text and the wrapper script are both kept for comparison, because a task consists
  // of the two and a failed save must leave neither changed.
  const std::string table = Cron.Table();
  const std::string script = qm::test::TFakeCrontab::ReadFile(Tasks.Scheduler().WrapperPath("job"));

  auto w = WizardAtName("job", 1);
  auto* next = Child<QPushButton>(w.get(), "btnNext");
  // One answer is set for each click. After No the wizard is still on the name page, so the next
  // click asks again and gets Yes.
  Prompts.Answers = {false};
  next->click();
  EXPECT_EQ(w->CurrentPage(), TTaskWizard::PageTaskName);
  ASSERT_FALSE(Prompts.Messages.empty());
  EXPECT_EQ(Prompts.Messages.back(),
            "question: A task with the name job already exists.  Do you want to replace it?");
  Prompts.Answers = {true};
  next->click();
  ASSERT_EQ(w->CurrentPage(), TTaskWizard::PageTriggerDetails);
  next->click();
  ASSERT_EQ(w->CurrentPage(), TTaskWizard::PageFinish);
  EXPECT_EQ(Cron.Table(), table);  // nothing written before Finish

  // From here the fake crontab refuses writes, so Finish fails after the user has already agreed
  // to the replacement.
  Cron.FailWrite(true);
  next->click();
  EXPECT_FALSE(w->result() == QDialog::Accepted);
  EXPECT_EQ(w->CurrentPage(), TTaskWizard::PageFinish);
  EXPECT_NE(Prompts.Messages.back().find("not allowed"), std::string::npos) << Prompts.Messages.back();
  EXPECT_EQ(Cron.Table(), table);
  EXPECT_EQ(qm::test::TFakeCrontab::ReadFile(Tasks.Scheduler().WrapperPath("job")), script);

  // The same wizard is used again without entering anything anew, which shows that the failed
  // Finish lost none of its input.
  Cron.FailWrite(false);
  next->click();
  EXPECT_EQ(w->result(), QDialog::Accepted);
  EXPECT_EQ(w->SavedName(), "job");
  EXPECT_NE(Cron.Table(), table);
  // One task in the list means that the old one was replaced and not joined by a second.
  EXPECT_EQ(Tasks.List().size(), 1u);
}

TEST_F(TaskWindows, WizardKeyboardAltNAltBAndReturn) {
  TTaskWizard w(Tasks, "/bin/sh");
  w.show();
  // Alt shortcuts belong to a window and work while it is the active one, so the test stops here
  // if activation fails.
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  // A mnemonic clicks its button after a short animation.
  QTest::keyClick(w.windowHandle(), Qt::Key_N, Qt::AltModifier);
  EXPECT_TRUE(test::WaitUntil([&] { return w.CurrentPage() == TTaskWizard::PageTaskName; }, 2000));
  QTest::keyClicks(Child<QLineEdit>(&w, "edtTaskName"), "keys");
  // Return acts before keyClick comes back, so the page is checked at once, unlike after the Alt
  // keys.
  QTest::keyClick(Child<QLineEdit>(&w, "edtTaskName"), Qt::Key_Return);
  EXPECT_EQ(w.CurrentPage(), TTaskWizard::PageTriggerDetails);
  QTest::keyClick(w.windowHandle(), Qt::Key_B, Qt::AltModifier);
  EXPECT_TRUE(test::WaitUntil([&] { return w.CurrentPage() == TTaskWizard::PageTaskName; }, 2000));
}

// Delete of three tasks where one was removed meanwhile by another program:
// two go, the third is named in one message.
TEST_F(TaskWindows, DeleteOfThreeWithOneFailingReportsIt) {
  for (const char* n : {"a", "b", "c"}) Tasks.Scheduler().Save(qm::test::ShellTask(n, "-c true"), false, "");
  TTaskListForm form(Tasks);
  ASSERT_EQ(form.List()->topLevelItemCount(), 3);
  // The selection is made while the list still shows all three tasks, so the delete also tries the
  // one that has gone by then.
  form.List()->selectAll();
  // "b" leaves the crontab behind the window's back.
  std::string table = Cron.Table();
  const std::string tag = CrontabTag("b") + "\n";
  const size_t at = table.find(tag);
  // A task takes two lines, its tag and its schedule. The search for the line end starts behind
  // the tag, so both lines go. With the tag at 10, 2 characters long with its line end, and the
  // next line end at 16, the length is 16 + 1 - 10 = 7.
  table.erase(at, table.find('\n', at + tag.size()) + 1 - at);
  Cron.SetTable(table);
  Prompts.Answers = {true};
  form.ActionNamed("actDelete")->trigger();
  EXPECT_EQ(Prompts.Messages.front(), "question: Are you sure you want to delete the selected task(s)?");
  // The question and one error make two messages: the failure of "b" neither stops the delete nor
  // brings a message box of its own.
  ASSERT_EQ(Prompts.Messages.size(), 2u);
  EXPECT_EQ(Prompts.Messages[1], "error: These tasks could not be deleted:\nb: There is no task b");
  // The list is read again after the delete, so "b" disappears as well although its delete failed.
  EXPECT_EQ(form.List()->topLevelItemCount(), 0);
  EXPECT_TRUE(Tasks.List().empty());
}

TEST_F(TaskWindows, ListShowsStatusRunFailuresAndKeys) {
  Tasks.Scheduler().Save(qm::test::ShellTask("one", "-c true"), false, "");
  Tasks.Scheduler().Save(qm::test::ShellTask("two", "-c true"), false, "");
  // The crontab entry stays and its script is gone. The task is therefore still listed, with a
  // status that tells so.
  std::filesystem::remove(Tasks.Scheduler().WrapperPath("two"));
  TTaskListForm form(Tasks);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QTreeWidget* list = form.List();
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_EQ(list->topLevelItem(0)->text(4), "Has not run");
  // The time and the start date come from the ShellTask fixture.
  EXPECT_EQ(list->topLevelItem(0)->text(1), "At 06:15 every day, starting 2027-01-01");
  EXPECT_EQ(list->topLevelItem(1)->text(4), "Script missing");

  list->setFocus();
  list->setCurrentItem(list->topLevelItem(0));
  QTest::keyClick(list, Qt::Key_Down);
  EXPECT_EQ(list->currentItem(), list->topLevelItem(1));
  form.ActionNamed("actRun")->trigger();
  ASSERT_FALSE(Prompts.Messages.empty());
  // rfind with position 0 tests for a prefix. The reason after "two: " is left open.
  EXPECT_EQ(Prompts.Messages.back().rfind("error: These tasks could not be started:\ntwo: ", 0), 0u)
      << Prompts.Messages.back();

  // Delete asks; No keeps everything.
  list->setFocus();
  list->setCurrentItem(list->topLevelItem(1));
  // No answer was set for this question, and the two remaining rows show that this counts as No.
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(Prompts.Messages.back(), "question: Are you sure you want to delete the selected task(s)?");
  EXPECT_EQ(list->topLevelItemCount(), 2);

  // F5 shows a task added meanwhile.
  Tasks.Scheduler().Save(qm::test::ShellTask("three", "-c true"), false, "");
  // The task was saved past the window, so the third row can come from the refresh.
  QTest::keyClick(list, Qt::Key_F5);
  EXPECT_EQ(list->topLevelItemCount(), 3);

  // Return opens the properties of the current task.
  list->setCurrentItem(list->topLevelItem(0));
  // The key press below returns after the dialog has closed. The handler sets this flag and
  // rejects the dialog; if no dialog came, the flag would stay false.
  bool opened = false;
  test::WhenModal(
      [&](QWidget* dlg) {
        opened = true;
        static_cast<QDialog*>(dlg)->reject();
      },
      5000, "PropsDlg");
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_TRUE(opened);
}

TEST_F(TaskWindows, PropertiesSaveTheScheduleAndKeepTheDialogWhenRefused) {
  Tasks.Scheduler().Save(qm::test::ShellTask("job", "-c true"), false, "");
  TTaskPropsDlg dlg(Tasks, Tasks.List().at(0));
  auto* kind = Child<QComboBox>(&dlg, "cbSchedule");
  kind->setCurrentIndex(2);  // weekly
  Child<QCheckBox>(&dlg, "cbWeekday1")->setChecked(true);
  Child<QCheckBox>(&dlg, "cbWeekday5")->setChecked(true);
  Cron.FailWrite(true);
  auto* ok = dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
  ok->click();
  EXPECT_NE(dlg.result(), QDialog::Accepted);
  EXPECT_NE(Prompts.Messages.back().find("The task was not saved"), std::string::npos);
  // The refused save leaves the stored task on its daily trigger, while the dialog keeps the
  // weekly choice for the next OK.
  EXPECT_EQ(Tasks.Find("job")->Trigger.Type, TTriggerType::Daily);
  Cron.FailWrite(false);
  ok->click();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  const TScheduledTask saved = *Tasks.Find("job");
  EXPECT_EQ(saved.Trigger.Type, TTriggerType::Weekly);
  // Weekday n is bit n: day 1 gives 2 and day 5 gives 32, together 34. The crontab line names the
  // same days as 1,5.
  EXPECT_EQ(saved.Trigger.DaysOfWeek, 2u | 32u);
  // Minute 15 and hour 6 were not touched in the dialog and must come through the change of
  // schedule unchanged.
  EXPECT_NE(Cron.Table().find("15 6 * * 1,5 "), std::string::npos) << Cron.Table();
}

}  // namespace
}  // namespace qm::ui

namespace qm::ui {
namespace {

// The banner names what keeps tasks from running; a missing crontab command
// also leaves the list empty instead of guessing.
TEST_F(TaskWindows, BannerWhenTheCrontabCommandIsMissingOrRefused) {
  // A null Command stands for the fixture's fake crontab, which is then told to refuse reads. The
  // first case names a path that does not exist.
  struct Case {
    const char* Command;
    bool FailRead;
    const char* Says;
  } cases[] = {{"/nonexistent/crontab", false, "install cron"}, {nullptr, true, "cannot open the spool"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Says);
    Cron.FailRead(c.FailRead);
    // A controller of its own is built for each case, since the fixture's one is tied to the
    // working command.
    TTaskController tasks(
        TTaskScheduler(Cron.Dir.Path() + "/tasks", TCrontab(c.Command ? c.Command : Cron.Command, "")));
    TTaskListForm form(tasks);
    auto* banner = form.findChild<QLabel*>("lblBanner");
    ASSERT_NE(banner, nullptr);
    // The form is not shown, so isVisible() would be false in either case; isHidden() tells
    // whether the label itself was hidden.
    EXPECT_FALSE(banner->isHidden());
    EXPECT_NE(banner->text().toStdString().find(c.Says), std::string::npos) << banner->text().toStdString();
    EXPECT_EQ(form.List()->topLevelItemCount(), 0);
  }
}

// "Scheduled Tasks" in the main window opens the task list over the
// crontab command the environment names.
TEST_F(TaskWindows, MainWindowActionOpensTheTaskList) {
  // The environment belongs to the whole process, so the variable is removed again after the
  // action to keep it out of later tests.
  setenv("QUILLMET_CRONTAB", Cron.Command.c_str(), 1);
  Tasks.Scheduler().Save(qm::test::ShellTask("job", "-c true"), false, "");
  TMainForm form;
  QAction* action = form.findChild<QAction*>("actScheduledTasks");
  ASSERT_NE(action, nullptr);
  EXPECT_TRUE(action->isVisible());
  // The value -1 tells a window that did not open from one that opened with an empty list.
  int rows = -1;
  test::WhenModal(
      [&](QWidget* w) {
        rows = static_cast<TTaskListForm*>(w)->List()->topLevelItemCount();
        static_cast<QDialog*>(w)->reject();
      },
      5000, "TaskListForm");
  action->trigger();
  unsetenv("QUILLMET_CRONTAB");
  // A fresh per-user tasks folder: the crontab's task has no script there.
  EXPECT_EQ(rows, 1);
}

}  // namespace
}  // namespace qm::ui
