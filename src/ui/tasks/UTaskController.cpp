/*
 * Passes the task windows' requests to the scheduler it holds and adds what comes from the running
 * process: the current time, the environment and the path of the executable. Single calls let
 * exceptions through to the window, whereas RunTasks and DeleteTasks catch them per task and
 * return text, so one failing task does not stop the rest. Problem first reads the crontab and
 * only then looks through /proc for a daemon.
 */
#include "ui/tasks/UTaskController.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/UException.h"
#include "session/UBatchOptions.h"

namespace qm::ui {

namespace {

// Whether a cron daemon runs: a process named cron or crond.
bool CronDaemonRuns() {
  // With the error code, a /proc that cannot be opened gives an empty walk and the answer false
  // instead of an exception.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Process directories have all-digit names: 42 passes, self and meminfo do not. A process that
    // ends meanwhile fails the read below and is passed over.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string c;
    if (std::getline(comm, c) && (c == "cron" || c == "crond")) return true;
  }
  return false;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += (out.empty() ? "" : "\n") + l;
  return out;
}

}  // namespace

TTaskController::TTaskController(TTaskScheduler scheduler) : Scheduler_(std::move(scheduler)) {}

std::unique_ptr<TTaskController> TTaskController::ForCurrentUser() {
  return std::make_unique<TTaskController>(TTaskScheduler::ForCurrentUser());
}

std::vector<TTaskEntry> TTaskController::List() const {
  return Scheduler_.List(std::time(nullptr));
}

bool TTaskController::Exists(const std::string& name) const {
  return Scheduler_.Exists(name);
}

std::optional<TScheduledTask> TTaskController::Find(const std::string& name) const {
  return Scheduler_.Find(name);
}

// The task is a copy, so the caller's object keeps its own environment. Saving an existing task
// again also replaces the environment it was saved with.
void TTaskController::Save(TScheduledTask task, bool replace) const {
  task.Environment = CaptureEnvironment();
  Scheduler_.Save(task, replace, OwnExecutable());
}

std::string TTaskController::RunTasks(const std::vector<std::string>& names) const {
  std::vector<std::string> failed;
  for (const std::string& n : names) {
    try {
      Scheduler_.Run(n);
    } catch (const Exception& e) {
      failed.push_back(n + ": " + e.Message());
    }
  }
  return failed.empty() ? "" : "These tasks could not be started:\n" + JoinLines(failed);
}

std::string TTaskController::DeleteTasks(const std::vector<std::string>& names) const {
  std::vector<std::string> failed;
  for (const std::string& n : names) {
    try {
      Scheduler_.Delete(n);
    } catch (const Exception& e) {
      failed.push_back(n + ": " + e.Message());
    }
  }
  return failed.empty() ? "" : "These tasks could not be deleted:\n" + JoinLines(failed);
}

std::string TTaskController::Problem() const {
  try {
    Scheduler_.Crontab().Read();
  } catch (const Exception& e) {
    const std::string m = e.Message();
    // Shells report a command they cannot find with exit status 127; other crontab errors are
    // returned with their own message.
    if (m.find("status 127") != std::string::npos)
      return "The crontab command \"" + Scheduler_.Crontab().Command() +
             "\" was not found: install cron (apt-get install cron) to schedule tasks.";
    return m;
  }
  if (!CronDaemonRuns()) return "No cron daemon is running: scheduled tasks will not start until cron runs.";
  return "";
}

std::string TTaskController::OwnExecutable() const {
  return RunningExecutablePath();
}

std::string TTaskController::UserName() {
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
  if (const char* u = std::getenv("USER")) return u;
  return "";
}

std::string TTaskController::HostName() {
  // The zeroed buffer is one byte longer than the length passed, so the text stays terminated even
  // when a long name is cut off.
  char buf[256] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return "localhost";
  return buf;
}

}  // namespace qm::ui
