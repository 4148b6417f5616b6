#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "TaskFixtures.h"
#include "common/UException.h"
#include "session/UBatchOptions.h"

namespace qm {
namespace {

using test::TFakeCrontab;

TEST(TaskNames, IdsAreSafeAndMapBack) {
  struct Case {
    const char* Name;
    const char* Id;
  } cases[] = {{"Nightly load", "Nightly_20load"},
               {".hidden", "_2ehidden"},
               {"a/b", "a_2fb"},
               {"x_y", "x_5fy"},
               {"50%", "50_25"},
               {"v1.2-final", "v1.2-final"},
               {"\xc3\xbc", "_c3_bc"},
               {"it's \"done\"", "it_27s_20_22done_22"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TaskIdOfName(c.Name), c.Id);
    EXPECT_EQ(TaskNameOfId(c.Id), c.Name);
  }
  EXPECT_NE(TaskIdOfName("my task"), TaskIdOfName("my_task"));
  EXPECT_THROW(TaskNameOfId("bad_4"), Exception);
}

TEST(TaskCommand, PercentIsEscapedAndPathsAreQuotedSoThatCronRunsTheScript) {
  TFakeCrontab cron;
  const std::string folder = cron.Dir.Path() + "/it's 100% a \"folder\" $HOME";
  std::filesystem::create_directories(folder);
  const std::string script = folder + "/job.sh";
  TFakeCrontab::WriteFile(script, "#!/bin/sh\necho ran\n");
  chmod(script.c_str(), 0755);
  TScheduledTask task = test::ShellTask("t", "");
  const std::string line = CrontabLine(task, script);
  EXPECT_EQ(line, "15 6 * * * " + CronEscape(ShellQuote(script)) + " >/dev/null 2>&1");
  EXPECT_EQ(CronEscape("a%b%%c"), "a\\%b\\%\\%c");
  // What cron does with the command field: "\%" becomes "%", and a bare "%"
  // would end the command; then /bin/sh runs it.
  std::string command = line.substr(std::string("15 6 * * * ").size());
  ASSERT_EQ(command.find(" >/dev/null"), command.size() - std::string(" >/dev/null 2>&1").size());
  command = command.substr(0, command.find(" >/dev/null"));
  std::string unescaped;
  for (size_t i = 0; i < command.size(); ++i) {
    ASSERT_FALSE(command[i] == '%' && (i == 0 || command[i - 1] != '\\')) << "bare % in " << command;
    if (command[i] == '\\' && i + 1 < command.size() && command[i + 1] == '%') continue;
    unescaped += command[i];
  }
  FILE* p = popen(("/bin/sh -c " + ShellQuote(unescaped)).c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[64] = {};
  ASSERT_NE(fgets(buf, sizeof buf, p), nullptr);
  pclose(p);
  EXPECT_STREQ(buf, "ran\n");
}

TEST(TaskCommand, QuillmetNeedsWhatToRun) {
  struct Case {
    const char* Application;
    const char* Parameters;
    bool Accepted;
  } cases[] = {
      {"/usr/bin/quillmet", "", false},
      {"/usr/bin/quillmet", "logfile=/tmp/x.log", false},
      {"/opt/q/own-exe", "loglevel=debug", false},
      {"/usr/bin/quillmet", "session=/data/load.xlf", true},
      {"/usr/bin/quillmet", "\"workspace=/data/my list.txt\"", true},
      {"/usr/bin/quillmet", "sql=/data/fix.sql logfile=/tmp/x.log", true},
      {"/bin/sh", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Application) + " " + c.Parameters);
    TScheduledTask t = test::ShellTask("t", c.Parameters);
    t.Application = c.Application;
    if (c.Accepted)
      EXPECT_NO_THROW(CheckTask(t, "/opt/q/own-exe"));
    else
      EXPECT_THROW(CheckTask(t, "/opt/q/own-exe"), Exception);
  }
  EXPECT_THROW(SplitParameters("session='/a"), Exception);
}

// The wrapper keeps every field through its header lines, and the wrapper's
// run records the command's exit status and appends its output to the log;
// parameters with blanks and quotes reach the program as typed.
TEST(TaskWrapper, RoundTripsAndRecordsTheExitStatus) {
  TFakeCrontab cron;
  TScheduledTask task = test::ShellTask("exit four", "");
  task.Parameters = "-c 'printf \"<%s>\" \"$0\" \"$@\"; exit 4' \"a b\" \"it's\"";
  task.WorkDir = cron.Dir.Path();
  task.Comment = "two\nlines \\ here";
  task.Environment = {{"LANG", "de_DE.UTF-8"}, {"QUILLMET_X", "it's $HOME"}};
  const TTaskScheduler s = cron.Scheduler();
  s.Save(task, false, "");
  const auto back = s.Find(task.Name);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->Parameters, task.Parameters);
  EXPECT_EQ(back->Comment, task.Comment);
  EXPECT_EQ(back->WorkDir, task.WorkDir);
  EXPECT_EQ(back->Environment, task.Environment);
  EXPECT_EQ(back->Trigger, task.Trigger);
  struct stat st {};
  ASSERT_EQ(stat(s.WrapperPath(TaskIdOfName(task.Name)).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  s.Run(task.Name);
  const std::string base = s.StateBase(TaskIdOfName(task.Name));
  std::time_t when = 0;
  int status = -1;
  for (int i = 0; i < 100 && !ReadLastRun(base, when, status); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(status, 4);
  EXPECT_NEAR(static_cast<double>(when), static_cast<double>(std::time(nullptr)), 30.0);
  EXPECT_NE(TFakeCrontab::ReadFile(base + ".log").find("<a b><it's>"), std::string::npos)
      << TFakeCrontab::ReadFile(base + ".log");
  EXPECT_FALSE(std::filesystem::exists(base + ".pid"));
  const auto entries = s.List(std::time(nullptr));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].LastStatus, 4);
  EXPECT_EQ(entries[0].Status, TaskStatusReady);
}

// A table with other people's lines: every byte of them survives adds and
// deletes, and a hand-edited Quillmet line is shown as changed.
TEST(TaskStore, ForeignLinesStayByteIdenticalAndAnEditedLineIsFlagged) {
  TFakeCrontab cron;
  const TTaskScheduler s = cron.Scheduler();
  s.Save(test::ShellTask("edited", "-c true"), false, "");
  const std::string ours = cron.Table();
  const std::string foreign =
      "MAILTO=ops@example.com\n"
      "# backups, keep\n"
      "@daily   /usr/local/bin/backup --all\r\n"
      "0 * * * * date +\\%s >> /tmp/stamp  # percent\n"
      "\n";
  // The task's line edited by hand: 6 became 7.
  std::string edited = ours;
  edited.replace(edited.find("15 6 "), 5, "15 7 ");
  cron.SetTable(foreign + edited);

  s.Save(test::ShellTask("second", "-c true"), false, "");
  const auto entries = s.List(std::time(nullptr));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Task.Name, "edited");
  EXPECT_EQ(entries[0].Status, TaskStatusChanged);
  EXPECT_EQ(entries[1].Status, TaskStatusHasNotRun);
  EXPECT_EQ(cron.Table().substr(0, foreign.size() + edited.size()), foreign + edited);
  // The table before the last write was kept aside.
  EXPECT_EQ(TFakeCrontab::ReadFile(s.Folder() + "crontab.bak"), foreign + edited);

  s.Delete("second");
  EXPECT_EQ(cron.Table(), foreign + edited);
  s.Delete("edited");
  EXPECT_EQ(cron.Table(), foreign);
  EXPECT_THROW(s.Delete("edited"), Exception);
}

TEST(TaskStore, StatusOfMissingScriptDisabledPastOnceAndRunning) {
  TFakeCrontab cron;
  const TTaskScheduler s = cron.Scheduler();
  TScheduledTask off = test::ShellTask("off", "-c true");
  off.Enabled = false;
  TScheduledTask once = test::ShellTask("once", "-c true");
  once.Trigger.Type = TTriggerType::Once;
  s.Save(off, false, "");
  s.Save(once, false, "");
  s.Save(test::ShellTask("gone", "-c true"), false, "");
  std::filesystem::remove(s.WrapperPath("gone"));
  s.Save(test::ShellTask("busy", "-c true"), false, "");
  TFakeCrontab::WriteFile(s.StateBase("busy") + ".pid", std::to_string(getpid()) + "\n");
  EXPECT_EQ(cron.Table().find("#15 6 * * *"),
            cron.Table().find(CrontabTag("off")) + CrontabTag("off").size() + 1);
  const auto entries = s.List(std::time(nullptr));
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[3].Status, TaskStatusRunning);
  EXPECT_EQ(entries[0].Status, TaskStatusDisabled);
  EXPECT_FALSE(entries[0].NextRun.has_value());
  EXPECT_EQ(entries[1].Status, TaskStatusNoMoreRuns);
  EXPECT_EQ(entries[2].Status, TaskStatusScriptMissing);
  EXPECT_EQ(entries[2].Task.Name, "gone");
}

// A crontab that cannot be read is not an empty one, and a refused write
// leaves the old task as it was.
TEST(TaskStore, FailuresChangeNothing) {
  TFakeCrontab cron;
  const TTaskScheduler s = cron.Scheduler();
  EXPECT_TRUE(s.List(0).empty());  // "no crontab for tester" is an empty table
  s.Save(test::ShellTask("job", "-c true"), false, "");
  const std::string table = cron.Table();
  const std::string script = TFakeCrontab::ReadFile(s.WrapperPath("job"));

  EXPECT_THROW(s.Save(test::ShellTask("job", "-c false"), false, ""), Exception);  // exists, no replace

  cron.FailRead(true);
  try {
    s.Save(test::ShellTask("other", "-c true"), false, "");
    ADD_FAILURE() << "saved over an unreadable crontab";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("cannot open the spool"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("nothing was changed"), std::string::npos) << e.Message();
  }
  EXPECT_THROW(s.List(0), Exception);
  EXPECT_FALSE(std::filesystem::exists(s.WrapperPath("other")));
  cron.FailRead(false);

  cron.FailWrite(true);
  TScheduledTask changed = test::ShellTask("job", "-c false");
  changed.Trigger.StartHour = 9;
  EXPECT_THROW(s.Save(changed, true, ""), Exception);
  EXPECT_THROW(s.Delete("job"), Exception);
  EXPECT_EQ(cron.Table(), table);
  EXPECT_EQ(TFakeCrontab::ReadFile(s.WrapperPath("job")), script);
  cron.FailWrite(false);

  s.Save(changed, true, "");
  EXPECT_EQ(s.Find("job")->Trigger.StartHour, 9);
}

}  // namespace
}  // namespace qm
