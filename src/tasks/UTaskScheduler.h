// The scheduled tasks of the current user: listed from the crontab and the
// wrapper scripts of the tasks folder, saved, deleted and run.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "tasks/UCrontab.h"
#include "tasks/UScheduledTask.h"

namespace qm {

inline constexpr const char* TaskStatusReady = "Ready";
inline constexpr const char* TaskStatusRunning = "Running";
inline constexpr const char* TaskStatusDisabled = "Disabled";
inline constexpr const char* TaskStatusHasNotRun = "Has not run";
inline constexpr const char* TaskStatusNoMoreRuns = "No more runs";
inline constexpr const char* TaskStatusChanged = "Changed outside Quillmet";
inline constexpr const char* TaskStatusScriptMissing = "Script missing";

struct TTaskEntry {
  std::string Id;
  TScheduledTask Task;  // Name only when the script is missing
  std::string Status;
  std::optional<std::time_t> NextRun;
  std::optional<std::time_t> LastRun;
  int LastStatus = 0;
};

class TTaskScheduler {
 public:
  // folder holds the wrapper scripts and their state files (made mode 0700).
  TTaskScheduler(std::string folder, TCrontab crontab);
  // The per-user tasks folder and the default crontab command.
  static TTaskScheduler ForCurrentUser();

  std::vector<TTaskEntry> List(std::time_t now) const;
  bool Exists(const std::string& name) const;
  std::optional<TScheduledTask> Find(const std::string& name) const;
  // Writes the task (replacing one of the same name only with replace). On a
  // failure the wrapper and the crontab are as they were.
  void Save(const TScheduledTask& task, bool replace, const std::string& ownExecutable) const;
  void Delete(const std::string& name) const;
  // Starts the wrapper now, past its guard, detached from this process.
  void Run(const std::string& name) const;

  std::string WrapperPath(const std::string& id) const { return Folder_ + id + ".sh"; }
  std::string StateBase(const std::string& id) const { return Folder_ + id; }
  const std::string& Folder() const { return Folder_; }
  const TCrontab& Crontab() const { return Crontab_; }

 private:
  std::string Folder_;
  TCrontab Crontab_;
};

// "Last Run Time" of a state base: the time and exit status of the last run.
bool ReadLastRun(const std::string& stateBase, std::time_t& when, int& status);

}  // namespace qm
