/*
 * Reads and replaces a user's crontab by running an external command, and edits its text in memory
 * as a list of lines. The text TCrontab::Read returns can be parsed into a TCrontabTable, changed
 * there by task id, and handed back as a whole to TCrontab::Write. A task takes two neighbouring
 * lines, a tag comment carrying its id and the cron line right after it; other lines pass through
 * unchanged. Failures of the command or of the temporary files raise qm::Exception.
 */
#include "tasks/UCrontab.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/UException.h"
#include "common/UFolders.h"
#include "common/UMyIniFile.h"
#include "tasks/UScheduledTask.h"

namespace qm {

namespace {

const char* const TagPrefix = "# Quillmet task: ";

// Status stays -1 until the child has been waited for; afterwards it is the exit code, or 128 plus
// the signal number.
struct TCommandResult {
  int Status = -1;
  std::string Out, Err;
};

// Reads up to end of file; a read error other than EINTR also ends it, and what was read so far is
// returned.
std::string ReadAll(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// Runs program with args, no shell between; standard error goes to a file so
// that a full pipe cannot block the child.
TCommandResult RunCommand(const std::string& program, const std::vector<std::string>& args) {
  char errName[] = "/tmp/quillmet-crontab-XXXXXX";
  const int errFd = mkstemp(errName);
  if (errFd < 0) throw Exception("Cannot run \"" + program + "\": " + std::strerror(errno));
  // The open descriptor keeps the file usable without its name, so it vanishes once both processes
  // have closed it.
  unlink(errName);
  int out[2];
  if (pipe(out) != 0) {
    close(errFd);
    throw Exception("Cannot run \"" + program + "\": " + std::strerror(errno));
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(errFd, 2);
    close(out[0]);
    close(out[1]);
    close(errFd);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(program.c_str(), argv.data());
    std::fprintf(stderr, "%s: %s\n", program.c_str(), std::strerror(errno));
    // _exit skips the parent's exit handlers and stdio buffers, which fork copied. Status 127 is
    // the shell's convention for a command that could not be run.
    _exit(127);
  }
  // The parent must drop its write end, or ReadAll would never see the end of the pipe.
  close(out[1]);
  TCommandResult r;
  if (pid < 0) {
    close(out[0]);
    close(errFd);
    throw Exception("Cannot run \"" + program + "\": " + std::strerror(errno));
  }
  // Drained before waitpid: a child with more output than the pipe holds would otherwise block and
  // never exit.
  r.Out = ReadAll(out[0]);
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by SIGKILL (9) gives 137.
  r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  // The child wrote through a duplicate of this descriptor, which shares its file offset, so the
  // offset now stands at the end of the text.
  lseek(errFd, 0, SEEK_SET);
  r.Err = ReadAll(errFd);
  close(errFd);
  while (!r.Err.empty() && (r.Err.back() == '\n' || r.Err.back() == '\r')) r.Err.pop_back();
  return r;
}

}  // namespace

// The environment variable wins over the ini file, and an empty value in either counts as unset.
std::string DefaultCrontabCommand() {
  if (const char* env = std::getenv("QUILLMET_CRONTAB"); env && *env) return env;
  const std::string ini = ConfigIniPath();
  if (FileExists(ini)) {
    TIniFile file(ini);
    const std::string value = file.ReadString("Tasks", "Crontab", "");
    if (!value.empty()) return value;
  }
  return "crontab";
}

TCrontab::TCrontab(std::string command, std::string backupPath)
    : Command_(std::move(command)), BackupPath_(std::move(backupPath)) {}

std::string TCrontab::Read() const {
  const TCommandResult r = RunCommand(Command_, {"-l"});
  if (r.Status == 0) return r.Out;
  // A user without a crontab makes the command fail too; this message tells that case, an empty
  // table, from a real failure.
  if (r.Err.find("no crontab for") != std::string::npos) return "";
  throw Exception("The crontab could not be read (\"" + Command_ + " -l\" ended with status " +
                  std::to_string(r.Status) + (r.Err.empty() ? "" : ": " + r.Err) + "); nothing was changed");
}

void TCrontab::Write(const std::string& text) const {
  // Read even when no backup is wanted: if the current table can't be read, this raises before
  // anything is replaced.
  const std::string previous = Read();
  if (!BackupPath_.empty()) {
    std::ofstream backup(BackupPath_, std::ios::binary | std::ios::trunc);
    backup << previous;
    if (!backup.flush()) throw Exception("Cannot write \"" + BackupPath_ + "\"; the crontab was not changed");
  }
  char name[] = "/tmp/quillmet-crontab-new-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) throw Exception(std::string("Cannot write the new crontab: ") + std::strerror(errno));
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  // A short file must not be installed, as it would drop the crontab's last lines.
  if (done != text.size()) {
    unlink(name);
    throw Exception("Cannot write the new crontab; it was not changed");
  }
  const TCommandResult r = RunCommand(Command_, {name});
  unlink(name);
  if (r.Status != 0)
    throw Exception("The crontab was not changed (\"" + Command_ + "\" ended with status " +
                    std::to_string(r.Status) + (r.Err.empty() ? "" : ": " + r.Err) + ")");
}

// Each line keeps its own line end, so Text gives back the same bytes: "a\nb" becomes "a\n" and
// "b". No stored line is empty.
TCrontabTable::TCrontabTable(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string::npos ? text.size() : nl + 1;
    Lines_.push_back(text.substr(pos, end - pos));
    pos = end;
  }
}

std::string TCrontabTable::Text() const {
  std::string out;
  for (const std::string& l : Lines_) out += l;
  return out;
}

static std::string WithoutEnd(const std::string& line) {
  std::string l = line;
  while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
  return l;
}

std::vector<std::string> TCrontabTable::TaskIds() const {
  std::vector<std::string> ids;
  // A tag on the very last line has no task line after it and is not counted; TagIndex uses the
  // same bound.
  for (size_t i = 0; i + 1 < Lines_.size(); ++i) {
    const std::string l = WithoutEnd(Lines_[i]);
    if (l.rfind(TagPrefix, 0) == 0) ids.push_back(l.substr(std::strlen(TagPrefix)));
  }
  return ids;
}

// Gives the first match when an id occurs twice. A result of 0 or more guarantees that line i + 1
// exists, which TaskLine, SetTask and RemoveTask rely on.
int TCrontabTable::TagIndex(const std::string& id) const {
  for (size_t i = 0; i + 1 < Lines_.size(); ++i)
    if (WithoutEnd(Lines_[i]) == CrontabTag(id)) return static_cast<int>(i);
  return -1;
}

std::optional<std::string> TCrontabTable::TaskLine(const std::string& id) const {
  const int i = TagIndex(id);
  if (i < 0) return std::nullopt;
  return WithoutEnd(Lines_[static_cast<size_t>(i) + 1]);
}

// Replaces the task's line in place, or appends tag and line at the end. The line is passed
// without its line end, which is added here.
void TCrontabTable::SetTask(const std::string& id, const std::string& line) {
  const int i = TagIndex(id);
  if (i >= 0) {
    Lines_[static_cast<size_t>(i) + 1] = line + "\n";
    return;
  }
  // A last line without its line end gets one, or cron would join the lines.
  if (!Lines_.empty() && Lines_.back().back() != '\n') Lines_.back() += "\n";
  Lines_.push_back(CrontabTag(id) + "\n");
  Lines_.push_back(line + "\n");
}

bool TCrontabTable::RemoveTask(const std::string& id) {
  const int i = TagIndex(id);
  if (i < 0) return false;
  // The end of the range is exclusive, so this removes the tag and its task line.
  Lines_.erase(Lines_.begin() + i, Lines_.begin() + i + 2);
  return true;
}

}  // namespace qm
