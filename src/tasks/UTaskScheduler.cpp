#include "tasks/UTaskScheduler.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/UException.h"
#include "common/UFolders.h"

extern char** environ;

namespace qm {

namespace {

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes through a temporary file and a rename, mode 0700 (it is run).
void WriteScript(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::remove(tmp.c_str());
      throw Exception("Cannot write \"" + path + "\"");
    }
  }
  if (chmod(tmp.c_str(), 0700) != 0 || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    throw Exception("Cannot write \"" + path + "\": " + std::strerror(errno));
  }
}

bool ProcessAlive(const std::string& pidFile) {
  const auto text = ReadFile(pidFile);
  if (!text) return false;
  const long pid = std::atol(text->c_str());
  return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

}  // namespace

bool ReadLastRun(const std::string& stateBase, std::time_t& when, int& status) {
  const auto text = ReadFile(stateBase + ".last");
  long long t = 0;
  if (!text || std::sscanf(text->c_str(), "%lld %d", &t, &status) != 2) return false;
  when = static_cast<std::time_t>(t);
  return true;
}

TTaskScheduler::TTaskScheduler(std::string folder, TCrontab crontab)
    : Folder_(IncludeTrailingPathDelimiter(folder)), Crontab_(std::move(crontab)) {}

TTaskScheduler TTaskScheduler::ForCurrentUser() {
  const std::string folder = EnsureFolder(GetUserFolder() + "tasks");
  chmod(folder.c_str(), 0700);
  return TTaskScheduler(
      folder, TCrontab(DefaultCrontabCommand(), IncludeTrailingPathDelimiter(folder) + "crontab.bak"));
}

std::vector<TTaskEntry> TTaskScheduler::List(std::time_t now) const {
  const TCrontabTable table(Crontab_.Read());
  std::vector<TTaskEntry> out;
  for (const std::string& id : table.TaskIds()) {
    TTaskEntry e;
    e.Id = id;
    const auto script = ReadFile(WrapperPath(id));
    std::optional<TScheduledTask> task;
    if (script) {
      try {
        task = ParseWrapperScript(*script);
      } catch (const Exception&) {
      }
    }
    if (!task) {
      e.Task.Name = TaskNameOfId(id);
      e.Status = TaskStatusScriptMissing;
      out.push_back(e);
      continue;
    }
    e.Task = *task;
    std::time_t last = 0;
    if (ReadLastRun(StateBase(id), last, e.LastStatus)) e.LastRun = last;
    e.NextRun = e.Task.Enabled ? NextRunTime(e.Task.Trigger, now) : std::nullopt;
    if (table.TaskLine(id) != CrontabLine(e.Task, WrapperPath(id)))
      e.Status = TaskStatusChanged;
    else if (ProcessAlive(StateBase(id) + ".pid"))
      e.Status = TaskStatusRunning;
    else if (!e.Task.Enabled)
      e.Status = TaskStatusDisabled;
    else if (!e.NextRun && e.Task.Trigger.Type != TTriggerType::AtStartup)
      e.Status = TaskStatusNoMoreRuns;
    else if (!e.LastRun)
      e.Status = TaskStatusHasNotRun;
    else
      e.Status = TaskStatusReady;
    out.push_back(e);
  }
  return out;
}

bool TTaskScheduler::Exists(const std::string& name) const {
  const std::string id = TaskIdOfName(name);
  for (const std::string& i : TCrontabTable(Crontab_.Read()).TaskIds())
    if (i == id) return true;
  return false;
}

std::optional<TScheduledTask> TTaskScheduler::Find(const std::string& name) const {
  const auto script = ReadFile(WrapperPath(TaskIdOfName(name)));
  if (!script) return std::nullopt;
  return ParseWrapperScript(*script);
}

void TTaskScheduler::Save(const TScheduledTask& task, bool replace, const std::string& ownExecutable) const {
  CheckTask(task, ownExecutable);
  const std::string id = TaskIdOfName(task.Name);
  // Read first: a crontab that cannot be read stops the save before anything is written.
  TCrontabTable table(Crontab_.Read());
  if (table.TaskLine(id) && !replace)
    throw Exception("A task with the name " + task.Name + " already exists");
  const std::string path = WrapperPath(id);
  const std::string line = CrontabLine(task, path);
  const auto previous = ReadFile(path);
  WriteScript(path, WrapperScriptText(task, StateBase(id)));
  table.SetTask(id, line);
  try {
    Crontab_.Write(table.Text());
  } catch (...) {
    if (previous)
      WriteScript(path, *previous);
    else
      std::remove(path.c_str());
    throw;
  }
}

void TTaskScheduler::Delete(const std::string& name) const {
  const std::string id = TaskIdOfName(name);
  TCrontabTable table(Crontab_.Read());
  if (!table.RemoveTask(id)) throw Exception("There is no task " + name);
  Crontab_.Write(table.Text());
  std::remove(WrapperPath(id).c_str());
  std::remove((StateBase(id) + ".last").c_str());
  std::remove((StateBase(id) + ".pid").c_str());
}

void TTaskScheduler::Run(const std::string& name) const {
  const std::string path = WrapperPath(TaskIdOfName(name));
  if (access(path.c_str(), X_OK) != 0)
    throw Exception("The script of task " + name + " is missing: \"" + path + "\"");
  // The environment is built before fork: the child may only exec.
  std::vector<std::string> env{"QUILLMET_TASK_FORCE=1"};
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "QUILLMET_TASK_FORCE=", 20) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t child = fork();
  if (child < 0) throw Exception("Cannot start task " + name + ": " + std::strerror(errno));
  if (child == 0) {
    // The grandchild runs on in its own session; the child ends at once so
    // that nothing is left to reap.
    if (fork() == 0) {
      setsid();
      execle("/bin/sh", "sh", path.c_str(), static_cast<char*>(nullptr), envp.data());
      _exit(127);
    }
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace qm
