// One scheduled task: what it runs, where, when, and the environment it was
// made in. A task is stored as a wrapper script (its fields in header lines)
// in the tasks folder plus one line in the user's crontab under a tag line.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tasks/UTaskTrigger.h"

namespace qm {

struct TScheduledTask {
  std::string Name;
  std::string Application;
  std::string Parameters;
  std::string WorkDir;
  std::string Creator;
  std::string Comment;
  bool Enabled = true;
  int StopAfterMinutes = 0;  // 0 = never stopped
  TTaskTrigger Trigger;
  // Variables exported before the command: cron starts jobs with almost none.
  std::vector<std::pair<std::string, std::string>> Environment;
};

// Task names are free text; ids are file and crontab safe and map back one
// to one: letters, digits, "-" and "." (not first) stay, every other byte is
// "_" and two hex digits.
std::string TaskIdOfName(const std::string& name);
std::string TaskNameOfId(const std::string& id);

// The crontab command field: cron turns an unescaped "%" into a line end.
std::string CronEscape(const std::string& command);

// The parameter words of a parameter text: blanks separate, "..." and '...'
// group (the quotes removed).
std::vector<std::string> SplitParameters(const std::string& parameters);

// Whether application is this program (its own path, or a file named quillmet).
bool IsQuillmetProgram(const std::string& application, const std::string& ownExecutable);

// Raises the first problem: empty name or application, a quillmet run without
// session=, workspace= or sql= parameter, a bad trigger.
void CheckTask(const TScheduledTask& task, const std::string& ownExecutable);

// The variables worth keeping from the current environment: TNS_ADMIN,
// ORACLE_HOME, LD_LIBRARY_PATH, PATH, HOME, QUILLMET_*, XDG_*, LANG, LC_*, TZ.
std::vector<std::pair<std::string, std::string>> CaptureEnvironment();

// The wrapper script; stateBase is the path prefix of its .log, .last and
// .pid files.
std::string WrapperScriptText(const TScheduledTask& task, const std::string& stateBase);
// The task back from a wrapper's header lines; raises when it is not one.
TScheduledTask ParseWrapperScript(const std::string& text);

// The crontab line that starts the wrapper ("#" in front when disabled).
std::string CrontabLine(const TScheduledTask& task, const std::string& wrapperPath);
// The tag line above a task's crontab line.
std::string CrontabTag(const std::string& id);

}  // namespace qm
