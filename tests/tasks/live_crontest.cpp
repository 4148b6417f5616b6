// The crontab store against Debian's cron: a task every minute appears in
// "crontab -l" and, within two minutes, has a last run with the job's exit
// status. Starts cron for the test when none runs and this is root (cron
// must run as root); otherwise it is skipped, saying what it needs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "TestTempDir.h"
#include "tasks/UTaskScheduler.h"

namespace qm {
namespace {

bool CronRuns() {
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream comm(e.path() / "comm");
    std::string c;
    if (std::getline(comm, c) && (c == "cron" || c == "crond")) return true;
  }
  return false;
}

class TCronDaemon {
 public:
  TCronDaemon() {
    if (CronRuns()) return;
    if (getuid() != 0 || access("/usr/sbin/cron", X_OK) != 0) return;
    Pid_ = fork();
    if (Pid_ == 0) {
      execl("/usr/sbin/cron", "cron", "-f", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~TCronDaemon() {
    if (Pid_ > 0) {
      kill(Pid_, SIGTERM);
      waitpid(Pid_, nullptr, 0);
    }
  }
  bool Running() const {
    for (int i = 0; i < 50; ++i) {
      if (CronRuns()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  pid_t Pid_ = -1;
};

TEST(LiveCron, AMinuteTaskRunsAndRecordsItsStatus) {
  test::TTempDir dir;
  const TTaskScheduler s(dir.Path(), TCrontab("crontab", dir.Path() + "/crontab.bak"));
  TCronDaemon cron;
  if (!cron.Running())
    GTEST_SKIP() << "needs a running cron daemon (apt-get install cron; cron starts as root)";
  const std::string before = s.Crontab().Read();

  TScheduledTask task;
  task.Name = "quillmet cron test " + std::to_string(getpid());
  task.Application = "/bin/sh";
  task.Parameters = "-c 'echo from cron; exit 4'";
  task.Trigger.Type = TTriggerType::Daily;
  task.Trigger.RepeatInterval = 1;
  task.Trigger.RepeatDuration = 1440;
  task.Environment = CaptureEnvironment();
  s.Save(task, false, "");
  const std::string id = TaskIdOfName(task.Name);
  const std::string listed = s.Crontab().Read();
  EXPECT_NE(listed.find(CrontabTag(id) + "\n0-59 0-23 * * * "), std::string::npos) << listed;

  std::optional<TTaskEntry> ran;
  for (int i = 0; i < 150 && !ran; ++i) {
    for (const TTaskEntry& e : s.List(std::time(nullptr)))
      if (e.Id == id && e.LastRun) ran = e;
    if (!ran) std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  s.Delete(task.Name);
  EXPECT_EQ(s.Crontab().Read(), before);
  ASSERT_TRUE(ran.has_value()) << "no run within 150 s";
  EXPECT_EQ(ran->LastStatus, 4);
  std::ifstream log(s.StateBase(id) + ".log");
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("from cron"), std::string::npos) << text;
}

}  // namespace
}  // namespace qm
