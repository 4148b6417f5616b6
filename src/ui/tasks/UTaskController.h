// What the task windows ask of the scheduled-task store: the list, save,
// run and delete (several at once, with every failure gathered into one
// message), the program's own path and whether cron can run the tasks at all.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tasks/UTaskScheduler.h"

namespace qm::ui {

class TTaskController {
 public:
  explicit TTaskController(TTaskScheduler scheduler);
  // The per-user tasks folder and the user's crontab.
  static std::unique_ptr<TTaskController> ForCurrentUser();

  std::vector<TTaskEntry> List() const;  // raises when the crontab cannot be read
  bool Exists(const std::string& name) const;
  std::optional<TScheduledTask> Find(const std::string& name) const;
  // Saves the task with the environment of this process (cron gives almost none).
  void Save(TScheduledTask task, bool replace) const;
  // Empty when every task ran (or was deleted); else one line per failure.
  std::string RunTasks(const std::vector<std::string>& names) const;
  std::string DeleteTasks(const std::vector<std::string>& names) const;

  // Why scheduled tasks would not run: no crontab command, crontab refused
  // for the user, no cron daemon running. Empty when all is well.
  std::string Problem() const;

  std::string OwnExecutable() const;
  static std::string UserName();
  static std::string HostName();
  const TTaskScheduler& Scheduler() const { return Scheduler_; }

 private:
  TTaskScheduler Scheduler_;
};

}  // namespace qm::ui
